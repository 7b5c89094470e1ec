// The auto-runner with a display.
#include "gui.h"

#include <QApplication>

#if defined(LVX_HAVE_XCB)
#include <xcb/xcb.h>
#endif
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "monitor.h"
#include "monitor_window.h"
#include "qt_msgbox.h"

namespace lvx::autorun::gui {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The application object with the Qt message boxes installed while it lives.
class Session {
 public:
  Session(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setQuitOnLastWindowClosed(false);
    previous_ = platform::setPresenter(makeQtPresenter(&app_));
  }
  ~Session() { platform::setPresenter(std::move(previous_)); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  QApplication& app() { return app_; }

 private:
  QApplication app_;
  platform::Presenter previous_;
};

void onGuiThread(QObject* gui, std::function<void()> work) {
  QMetaObject::invokeMethod(gui, std::move(work), Qt::QueuedConnection);
}

void onGuiThreadAndWait(QObject* gui, const std::function<void()>& work) {
  QMetaObject::invokeMethod(gui, work, Qt::BlockingQueuedConnection);
}

// The run monitor of one run: the counting, its threads and the window, wired to the
// runner through its execution hooks.
class Monitor {
 public:
  explicit Monitor(QObject* gui)
      : gui_(gui),
        logic_([this](int32_t code) { return gate_.load()(code); },
               MonitorLogic::Window{[this] { onGuiThread(gui_, [this] { showWindow(); }); },
                                    [this] { onGuiThread(gui_, [this] { closeWindow(); }); }}),
        threads_(logic_),
        window_(createMonitorWindow(logic_, [this] { stopRun(); })) {}

  ExecutionHooks hooks() {
    return ExecutionHooks{[this](LvxUseLumvex gate, Runner& runner) { starts(gate, runner); },
                          [this] { ends(); }};
  }

 private:
  // Engine thread.
  void starts(LvxUseLumvex gate, Runner& runner) {
    if (!gate) return;  // nothing to watch the program with
    gate_ = gate;
    onGuiThreadAndWait(gui_, [&] {
      runner_ = &runner;
      logic_.runStarts();
    });
    threads_.start();
  }

  void ends() {
    threads_.stop();
    onGuiThreadAndWait(gui_, [this] {
      logic_.runEnds();
      runner_ = nullptr;
      closeWindow();
    });
  }

  // GUI thread.
  void showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
  }

  void closeWindow() {
    if (window_->isVisible()) window_->close();
  }

  void stopRun() {
    if (runner_) runner_->requestStop();
  }

  QObject* gui_;
  std::atomic<LvxUseLumvex> gate_{nullptr};
  MonitorLogic logic_;
  MonitorThreads threads_;
  std::unique_ptr<QWidget> window_;
  Runner* runner_ = nullptr;  // GUI thread only: the runner while its program runs
};

}  // namespace

bool displayAvailable() {
  if (isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
  if (!isSet("DISPLAY")) return false;
#if defined(LVX_HAVE_XCB)
  // A display that cannot be reached counts as none: the run goes to the console
  // instead of failing in the window system.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return reachable;
#else
  return true;
#endif
}

int runOnGuiThread(int& argc, char** argv, const std::function<int()>& job) {
  Session session(argc, argv);
  return job();
}

int runOnEngineThread(int& argc, char** argv,
                      const std::function<int(const ExecutionHooks& hooks)>& job) {
  Session session(argc, argv);
  QObject* gui = &session.app();
  Monitor monitor(gui);
  int result = 0;
  std::thread engine([&] {
    result = job(monitor.hooks());
    onGuiThread(gui, [] { QCoreApplication::quit(); });
  });
  QApplication::exec();
  engine.join();
  return result;
}

}  // namespace lvx::autorun::gui
