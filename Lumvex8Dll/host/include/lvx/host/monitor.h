// The run monitor: watches a long run and offers a window from which the user can
// stop it. Everything here is free of any window system; the window itself is drawn
// by the GUI front end, which the monitor reaches through the callbacks it is given.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lvx::host {

// The module compiler's UseLumvex (codes LVX_GATE_...).
using Gate = std::function<int32_t(int32_t code)>;

// The texts of one host's monitor: the window's title (also the caption of the
// question), its two lines and the question Esc asks.
struct MonitorTexts {
  const char* title;
  const char* line1;
  const char* line2;
  const char* confirm;
};

// The monitor's counting: period, busy checks, the prober counter and the
// shown-test. The monitor thread calls check(), the prober thread probe(), the
// window's thread windowClosed() and escape(); none of them waits or sleeps.
class MonitorLogic {
 public:
  static constexpr int32_t kInitialPeriod = 1000;  // milliseconds

  struct Window {
    std::function<void()> show;   // asks for the window (it is not shown yet)
    std::function<void()> close;  // asks to close the window (it is shown)
  };

  // `busyChecks`: how many busy checks only count before a shown-test.
  MonitorLogic(Gate gate, Window window, MonitorTexts texts, int busyChecks);

  // A program starts: the run can be stopped from the window from now on.
  void runStarts();
  // The program has ended: a stop confirmed later does nothing.
  void runEnds();

  // One round of the monitor thread, after its wait.
  void check();
  // One round of the prober thread, after its wait. Blocks while a program holds the
  // engine.
  void probe();

  // Esc in the window: asks the user; on OK (while the run still goes on) calls stop,
  // sets the period back to its start value and returns true: the caller then closes
  // the window. `owner` is the window, for the question box.
  bool escape(void* owner, const std::function<void()>& stop);
  // Every close of the window passes here: the period grows by half.
  void windowClosed();

  int32_t period() const { return period_.load(); }
  const MonitorTexts& texts() const { return texts_; }
  bool windowShown() const { return shown_.load(); }
  uint32_t proberCount() const { return prober_.load(); }

 private:
  // Whether a program holds the engine now (the gate is taken and given back at once
  // when it is free).
  bool engineHeld();
  Gate gate_;
  Window window_;
  MonitorTexts texts_;
  int busyChecks_;
  std::atomic<int32_t> period_{kInitialPeriod};
  std::atomic<uint32_t> prober_{0};
  std::atomic<bool> shown_{false};
  std::atomic<bool> running_{false};
  // Monitor thread only.
  int busy_ = 0;
  bool remembered_ = false;  // no shown-test has recorded the counter yet
  uint32_t rememberedCount_ = 0;
};

// A manual-reset event.
class ManualResetEvent {
 public:
  void set();
  void reset();
  // Waits until the event is set or `ms` milliseconds have passed.
  void waitFor(int32_t ms);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The monitor thread and the prober thread over a MonitorLogic.
class MonitorThreads {
 public:
  explicit MonitorThreads(MonitorLogic& logic) : logic_(logic) {}
  ~MonitorThreads() { stop(); }
  MonitorThreads(const MonitorThreads&) = delete;
  MonitorThreads& operator=(const MonitorThreads&) = delete;

  void start();
  // Sets the stop flag, wakes both threads and waits for them.
  void stop();

 private:
  void monitorLoop();
  void proberLoop();

  MonitorLogic& logic_;
  ManualResetEvent event_;
  std::atomic<bool> stop_{false};
  std::thread monitor_;
  std::thread prober_;
};

}  // namespace lvx::host
