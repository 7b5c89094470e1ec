// The run monitor of a GUI host: the monitor's counting and threads (lvx/host/monitor.h)
// with its window, which shows two lines of text and offers to stop the program on Esc.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "lumvex_dll.h"
#include "lvx/host/monitor.h"

class QWidget;

namespace lvx::host::qt {

// Creates the (hidden) monitor window over `logic`, titled and drawn with its texts;
// `stop` records the user's stop. Every close of the window is reported to the logic.
std::unique_ptr<QWidget> createMonitorWindow(MonitorLogic& logic, std::function<void()> stop);

class RunMonitor {
 public:
  // Lives on the GUI thread of `gui`; `busyChecks` as for MonitorLogic.
  RunMonitor(QObject* gui, MonitorTexts texts, int busyChecks);
  ~RunMonitor();
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  // Engine thread: a program starts under the gate; Esc (confirmed) calls `stop` on
  // the GUI thread until end(). Starts the monitor threads.
  void begin(LvxUseLumvex gate, std::function<void()> stop);
  // Engine thread: the program has ended. Stops the threads and closes the window.
  void end();

 private:
  void showWindow();
  void closeWindow();

  QObject* gui_;
  std::atomic<LvxUseLumvex> gate_{nullptr};
  MonitorLogic logic_;
  MonitorThreads threads_;
  std::unique_ptr<QWidget> window_;
  std::function<void()> stop_;  // GUI thread only: set while a program runs
};

}  // namespace lvx::host::qt
