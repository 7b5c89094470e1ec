// The window tests' main: the Qt application lives on the main thread for the whole
// run, and the tests run on a second thread, the way a GUI host runs its programs on an
// engine thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int result = 1;
  std::thread tests([&] {
    result = RUN_ALL_TESTS();
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  tests.join();
  return result;
}
