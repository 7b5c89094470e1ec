// The auto-runner with a display.
#include "gui.h"

#include <QApplication>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "lvx/host/engine_session.h"
#include "lvx/host/qt/application.h"
#include "lvx/host/qt/gui_thread.h"
#include "lvx/host/qt/run_monitor.h"
#include "lvx/platform/library.h"
#include "lvx/platform/msgbox.h"
#include "texts.h"

namespace lvx::autorun::gui {
namespace {

// The auto-runner's monitor: its texts, and five busy checks before the window may
// be shown (about ten periods).
constexpr host::MonitorTexts kMonitorTexts{text::kMonitorTitle, text::kMonitorLine1,
                                           text::kMonitorLine2, text::kMonitorConfirm};
constexpr int kBusyChecks = 5;

// Windows of libraries (LxFunWin32) run programs of their own after the file's program
// has ended, until the libraries are freed at shutdown. The monitor keeps watching
// them, so it holds the engine and the module compiler loaded until it has stopped,
// and stops a run through the engine's run-error record itself.
class EngineHold {
 public:
  EngineHold() {
    std::error_code ec;
    const auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    engine_ = platform::loadLibrary((dir / host::kEngineFile).c_str());
    compiler_ = platform::loadLibrary((dir / host::kModuleCompilerFile).c_str());
    setRunErr_ = reinterpret_cast<decltype(setRunErr_)>(platform::findSymbol(engine_, "SetRunErr"));
  }
  ~EngineHold() {
    if (compiler_) platform::freeLibrary(compiler_);
    if (engine_) platform::freeLibrary(engine_);
  }
  EngineHold(const EngineHold&) = delete;
  EngineHold& operator=(const EngineHold&) = delete;

  bool holds() const { return engine_ && compiler_ && setRunErr_; }
  void stop() const { setRunErr_(LVX_ERR_STOP, text::kUserStop, 0, 0, nullptr); }

 private:
  void* engine_ = nullptr;
  void* compiler_ = nullptr;
  decltype(&::SetRunErr) setRunErr_ = nullptr;
};

}  // namespace

int runOnGuiThread(int& argc, char** argv, const std::function<int()>& job) {
  host::qt::Application application(argc, argv);
  return job();
}

// The console's message boxes while it lives, then the ones it replaced.
class ConsoleBoxes {
 public:
  explicit ConsoleBoxes(bool on) : on_(on) {
    if (on_) replaced_ = platform::setPresenter({});
  }
  ~ConsoleBoxes() {
    if (on_) platform::setPresenter(std::move(replaced_));
  }
  ConsoleBoxes(const ConsoleBoxes&) = delete;
  ConsoleBoxes& operator=(const ConsoleBoxes&) = delete;

 private:
  bool on_;
  platform::Presenter replaced_;
};

int runOnEngineThread(int& argc, char** argv, bool consoleBoxes,
                      const std::function<int(const ExecutionHooks& hooks)>& job) {
  host::qt::Application application(argc, argv);
  const ConsoleBoxes boxes(consoleBoxes);
  QObject* gui = &application.app();
  const EngineHold hold;
  host::qt::RunMonitor monitor(gui, kMonitorTexts, kBusyChecks);
  LvxUseLumvex watched = nullptr;
  const ExecutionHooks hooks{[&](LvxUseLumvex gate, Runner& runner) {
                               watched = gate;
                               monitor.begin(gate, [&runner] { runner.requestStop(); });
                             },
                             [&] {
                               if (!hold.holds()) {
                                 monitor.end();
                                 return;
                               }
                               // The runner goes away before the libraries are freed.
                               monitor.begin(watched, [&hold] { hold.stop(); });
                             }};
  int result = 0;
  std::thread engine([&] {
    result = job(hooks);
    monitor.end();
    host::qt::onGuiThread(gui, [] { QCoreApplication::quit(); });
  });
  QApplication::exec();
  engine.join();
  return result;
}

}  // namespace lvx::autorun::gui
