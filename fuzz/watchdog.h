// The fuzz targets' watchdog: it records a host's stop in a piece of work (a run, a
// deletion) that goes on for longer than a limit, as a user who waits that long would,
// so that endless programs end instead of being reported as hangs. The fuzzer's own
// -timeout then catches work that does not end after the stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lvx::fuzz {

class Watchdog {
 public:
  // `stop` records the stop (SetRunErr with run error 6).
  Watchdog(std::chrono::milliseconds limit, void (*stop)()) : limit_(limit), stop_(stop) {}

  // The thread lives as long as the process.
  void start() {
    std::thread([this] { watch(); }).detach();
  }

  void begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    fired_ = false;
    deadline_ = std::chrono::steady_clock::now() + limit_;
    wake_.notify_one();
  }

  // No stop is recorded after this returns: the stop is recorded under the same lock.
  void end() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }

 private:
  std::chrono::milliseconds limit_;
  void (*stop_)();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool fired_ = false;
  std::chrono::steady_clock::time_point deadline_;

  [[noreturn]] void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!running_ || fired_) {
        wake_.wait(lock);
      } else if (std::chrono::steady_clock::now() >= deadline_) {
        stop_();
        fired_ = true;
      } else {
        wake_.wait_until(lock, deadline_);
      }
    }
  }
};

}  // namespace lvx::fuzz
