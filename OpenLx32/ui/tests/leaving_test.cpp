// Leaving the editor with a script window open: the editor's window goes, the script
// window stays and keeps working until the user closes it, and only then does the
// shutdown end and the application's loop with it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "editor_fixture.h"
#include "lvx/openlx/workspace.h"
#include "lvx/platform/regstore.h"

namespace lvx::openlx::ui {
namespace {

QWidget* scriptWindow(const char* title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title)) return w;
  }
  return nullptr;
}

// Runs the application's loop as the program does, until it quits; false when it had
// not quit after 20 s (a safety net: it is then quit).
bool runApplication() {
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  limit.start(20000);
  QApplication::exec();
  return !timedOut;
}

TEST_F(EditorWindowTest, AScriptWindowOutlivesTheEditorsWindowUntilTheUserClosesIt) {
  const fs::path bin(LVX_BIN_DIR);
  std::ofstream(temp_ / "w.olx") << "#LOAD{\"" << (bin / "LxData32.so").string() << "\" \""
                                 << (bin / "LxFunWin32.so").string() << "\"}";
  ASSERT_TRUE(
      platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, (temp_ / "w.olx").string()));
  start(R"lx(LxFunWin("Stay", 0, 0, 300, 200, FFW_EDIT, "out", 1, 10, 10, 250, 80, "",
      FFW_BUTTON, "Go", 10, 120, 60, 24, "2+2", "out");)lx");
  editor_->window().show();
  editor_->command(kCmdCompute);
  waitForEngine();
  const char* title = "Stay - LxFunWin V2.0";
  ASSERT_NE(scriptWindow(title), nullptr) << output();

  // The application's loop runs as in the program; the user closes the editor's window,
  // presses the script window's button, reads its result and closes it.
  enum Stage { kCloseEditor, kPressButton, kReadResult, kCloseScriptWindow, kWaitForEnd };
  Stage stage = kCloseEditor;
  bool stayedAfterEditor = false, worked = false, timedOut = false;
  QTimer steps;
  QObject::connect(&steps, &QTimer::timeout, [&] {
    QWidget* script = scriptWindow(title);
    switch (stage) {
      case kCloseEditor:
        editor_->window().close();
        stage = kPressButton;
        break;
      case kPressButton:
        stayedAfterEditor = script && !editor_->window().isVisible();
        if (!stayedAfterEditor) {
          QCoreApplication::quit();
          break;
        }
        QTest::mouseClick(script->findChild<QPushButton*>("Go"), Qt::LeftButton);
        stage = kReadResult;
        break;
      case kReadResult:
        if (script && script->findChild<QPlainTextEdit*>("out")->toPlainText() == "\n4") {
          worked = true;
          stage = kCloseScriptWindow;
        }
        break;
      case kCloseScriptWindow:
        // The shutdown waits for the user meanwhile.
        EXPECT_TRUE(editor_->session().running());
        script->close();
        stage = kWaitForEnd;
        break;
      case kWaitForEnd:
        break;
    }
  });
  steps.start(20);
  timedOut = !runApplication();
  steps.stop();

  EXPECT_TRUE(stayedAfterEditor);
  EXPECT_TRUE(worked);
  EXPECT_EQ(stage, kWaitForEnd);
  EXPECT_FALSE(timedOut);
  // The loop ended with the shutdown: the libraries are freed, the session is down.
  EXPECT_FALSE(editor_->session().running());
  EXPECT_EQ(scriptWindow(title), nullptr);
  EXPECT_TRUE(boxes_->boxes().empty());
}

// A program whose free section never ends: leaving the editor still ends the
// application's loop, the section stopped as the monitor's Esc stops a run.
TEST_F(EditorWindowTest, LeavingEndsAFreeSectionThatNeverEnds) {
  start("(:static,free)= if(free, while(1, 0)), 1;");
  editor_->window().show();
  editor_->command(kCmdCompute);
  waitForEngine();
  ASSERT_NE(output().find('1'), std::string::npos) << output();
  QTimer::singleShot(0, &editor_->window(), [this] { editor_->window().close(); });
  const bool timedOut = !runApplication();
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(editor_->session().running());
  if (timedOut) editor_->session().stopRun();  // lets the fixture's shutdown end
}

}  // namespace
}  // namespace lvx::openlx::ui
