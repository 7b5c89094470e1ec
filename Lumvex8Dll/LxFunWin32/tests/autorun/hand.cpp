// A test library that plays the user's hand in a host that shows script windows with no
// one to look at them (Qt's offscreen platform): a program presses a window's button
// and has an edit field tell on standard output what it shows, line by line.
//
//   ProbeEcho("out")    from now on every text of the field "out" is written to standard
//                       output as "out: TEXT", its line breaks as "|"
//   ProbeClick("Go")    clicks the push button "Go", as the user would
//
// Both look for the control in every open window and act on the GUI thread after the
// calling program has gone on; they return 0.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "lvx/toolkit/arguments.h"
#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/registration.h"

namespace {

namespace tk = lvx::toolkit;

lvx::dll::Engine g_engine;

// Queues `work` for the GUI thread.
void later(std::function<void()> work) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
}

template <class T>
T* find(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (T* found = top->findChild<T*>(name)) return found;
  }
  return nullptr;
}

void tell(const QString& name, QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char('|'));
  const std::string line = (name + QStringLiteral(": ") + text).toStdString() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

QString nameOf(double arg, void* hCall) {
  const char* s = tk::stringArg(g_engine, hCall, arg);
  return QString::fromUtf8(s ? s : "");
}

double LVX_CALL ProbeEcho(int32_t, double* x, void* hCall) {
  const QString name = nameOf(x[0], hCall);
  later([name] {
    if (auto* multi = find<QPlainTextEdit>(name)) {
      QObject::connect(multi, &QPlainTextEdit::textChanged, multi,
                       [name, multi] { tell(name, multi->toPlainText()); });
    } else if (auto* line = find<QLineEdit>(name)) {
      QObject::connect(line, &QLineEdit::textChanged, line,
                       [name](const QString& text) { tell(name, text); });
    }
  });
  return 0;
}

double LVX_CALL ProbeClick(int32_t, double* x, void* hCall) {
  const QString name = nameOf(x[0], hCall);
  later([name] {
    if (auto* button = find<QAbstractButton>(name)) button->click();
  });
  return 0;
}

tk::RegistrationRow g_functions[] = {
    tk::functionRow("ProbeEcho", &ProbeEcho, 0),
    tk::functionRow("ProbeClick", &ProbeClick, 0),
    tk::endRow(),
};

int32_t initialise(void* hEngine) {
  lvx::dll::Engine e;
  if (!e.bind(hEngine, {"GetForStr", "SetFunction", "DeleteConstOrFunction"})) return 0;
  g_engine = e;
  tk::registerTable(g_engine, g_functions, "ProbeHand");
  return 1;
}

int32_t release() {
  tk::unregisterTable(g_engine, g_functions);
  return 1;
}

}  // namespace

LVX_DEFINE_LIBRARY_ENTRY(initialise, release)
