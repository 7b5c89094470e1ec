// The auto-runner with a display.
#include "gui.h"

#include <QApplication>
#include <thread>

#include "lvx/host/qt/application.h"
#include "lvx/host/qt/gui_thread.h"
#include "lvx/host/qt/run_monitor.h"
#include "texts.h"

namespace lvx::autorun::gui {
namespace {

// The auto-runner's monitor: its texts, and five busy checks before the window may
// be shown (about ten periods).
constexpr host::MonitorTexts kMonitorTexts{text::kMonitorTitle, text::kMonitorLine1,
                                           text::kMonitorLine2, text::kMonitorConfirm};
constexpr int kBusyChecks = 5;

}  // namespace

int runOnGuiThread(int& argc, char** argv, const std::function<int()>& job) {
  host::qt::Application application(argc, argv);
  return job();
}

int runOnEngineThread(int& argc, char** argv,
                      const std::function<int(const ExecutionHooks& hooks)>& job) {
  host::qt::Application application(argc, argv);
  QObject* gui = &application.app();
  host::qt::RunMonitor monitor(gui, kMonitorTexts, kBusyChecks);
  const ExecutionHooks hooks{[&](LvxUseLumvex gate, Runner& runner) {
                               monitor.begin(gate, [&runner] { runner.requestStop(); });
                             },
                             [&] { monitor.end(); }};
  int result = 0;
  std::thread engine([&] {
    result = job(hooks);
    host::qt::onGuiThread(gui, [] { QCoreApplication::quit(); });
  });
  QApplication::exec();
  engine.join();
  return result;
}

}  // namespace lvx::autorun::gui
