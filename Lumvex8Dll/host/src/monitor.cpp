// The run monitor's counting and its two threads.
#include "lvx/host/monitor.h"

#include <utility>

#include "lumvex_dll.h"
#include "lvx/platform/msgbox.h"

namespace lvx::host {

MonitorLogic::MonitorLogic(Gate gate, Window window, MonitorTexts texts, int busyChecks)
    : gate_(std::move(gate)), window_(std::move(window)), texts_(texts), busyChecks_(busyChecks) {}

void MonitorLogic::runStarts() {
  running_ = true;
}

void MonitorLogic::runEnds() {
  running_ = false;
}

bool MonitorLogic::engineHeld() {
  if (gate_(LVX_GATE_TRY) != 0) return true;
  gate_(LVX_GATE_RELEASE);
  return false;
}

void MonitorLogic::check() {
  if (gate_(LVX_GATE_TRY) == 0) {
    // Nobody holds the engine: no program is running.
    gate_(LVX_GATE_RELEASE);
    if (shown_) window_.close();
    busy_ = 0;
    return;
  }
  if (++busy_ <= busyChecks_) return;
  // A still prober counter means the prober has waited for the engine since the last
  // shown-test: the program has held it all that time. The window stays hidden while
  // the host writes output.
  const uint32_t count = prober_;
  if (gate_(LVX_GATE_INTERRUPTIBLE) != 0 && remembered_ && count == rememberedCount_ && !shown_) {
    shown_ = true;
    window_.show();
  }
  busy_ = 0;
  remembered_ = true;
  rememberedCount_ = count;
}

void MonitorLogic::probe() {
  if (gate_(LVX_GATE_WAIT) == 0) {
    ++prober_;
    gate_(LVX_GATE_RELEASE);
  }
}

bool MonitorLogic::escape(void* owner, const std::function<void()>& stop) {
  const int answer = platform::messageBox(owner, texts_.confirm, texts_.title,
                                          platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
  // The program may have ended while the question was open. A run the host did not
  // start (a library's window runs a button's program) holds the engine all the same.
  if (answer != platform::IDOK || (!running_ && !engineHeld())) return false;
  stop();
  period_ = kInitialPeriod;
  return true;
}

void MonitorLogic::windowClosed() {
  period_ = period_ * 3 / 2;
  shown_ = false;
}

void ManualResetEvent::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void ManualResetEvent::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

void ManualResetEvent::waitFor(int32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return set_; });
}

void MonitorThreads::start() {
  if (monitor_.joinable()) return;
  stop_ = false;
  event_.reset();
  monitor_ = std::thread([this] { monitorLoop(); });
}

void MonitorThreads::stop() {
  if (!monitor_.joinable()) return;
  stop_ = true;
  event_.set();
  monitor_.join();
}

void MonitorThreads::monitorLoop() {
  prober_ = std::thread([this] { proberLoop(); });
  while (!stop_) {
    event_.waitFor(logic_.period());
    if (stop_) break;
    logic_.check();
  }
  prober_.join();
}

void MonitorThreads::proberLoop() {
  while (!stop_) {
    event_.waitFor(logic_.period());
    if (stop_) break;
    logic_.probe();
  }
}

}  // namespace lvx::host
