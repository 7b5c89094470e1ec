// The editor's engine thread: every compile, run and reload job runs on it, one after
// the other, never on the GUI thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lvx::openlx::ui {

class EngineThread {
 public:
  using Job = std::function<void()>;

  EngineThread();
  // Runs the jobs still queued, then ends the thread.
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Queues `job` unless a job is queued or running already; false when refused.
  bool tryPost(Job job);
  // Queues `job` behind whatever is there; false once the thread is stopping.
  bool post(Job job);
  // Queues `job` and waits until it has run (nothing once the thread is stopping).
  // Not from the engine thread itself.
  void runAndWait(Job job);
  // Whether a job is queued or running.
  bool busy() const;
  // Runs the jobs still queued and ends the thread (also done by the destructor).
  void stop();

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool running_ = false;  // a job is running
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lvx::openlx::ui
