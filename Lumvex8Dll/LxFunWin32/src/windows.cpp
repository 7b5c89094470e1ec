// Opening, closing and releasing windows; the worker threads; calls on the GUI thread.
#include <QApplication>
#include <QThread>
#include <chrono>

#include "library.h"
#include "lvx/host/qt/gui_thread.h"
#include "script_window.h"

namespace lvx::funwin {

// The thread runs loop() on this object, so the Worker must stay where it is until join() has
// returned. Jobs run one at a time, in the order push() queued them.
void Worker::start(Job job) {
  thread_ = std::thread([this, job = std::move(job)] { loop(job); });
}

void Worker::push(int32_t button) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    jobs_.push_back(button);
  }
  wake_.notify_one();
}

void Worker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Buttons still waiting are dropped. A job already running isn't interrupted; loop() sees
    // stop_ once that job returns.
    jobs_.clear();
  }
  wake_.notify_one();
}

void Worker::join() {
  if (thread_.joinable()) thread_.join();
}

void Worker::loop(Job job) {
  for (;;) {
    int32_t button = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) break;
      button = jobs_.front();
      jobs_.pop_front();
    }
    try {
      job(button);
    } catch (...) {
      // A run that failed for want of memory is dropped; the window stays usable.
    }
  }
  // Set after the last job, so waitForWorker() can poll it and its join() then has next to nothing
  // left to wait for.
  finished_ = true;
}

namespace {

bool onGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Waits for the worker of `record` to end; on the GUI thread the windows go on
// working meanwhile (the user closes the window there).
void waitForWorker(WindowRecord& record) {
  if (onGuiThread()) {
    // A plain join here would block event handling, and a worker waiting in onGui() for this
    // thread would never finish.
    while (!record.worker.finished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  record.worker.join();
}

}  // namespace

void onGui(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (onGuiThread()) {
    work();
  } else {
    host::qt::onGuiThreadAndWait(app, work);
  }
}

bool guiAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool openWindow(WindowRecord& record) {
  if (!guiAvailable()) return false;
  onGui([&record] {
    record.widget = new ScriptWindow(record);
    record.widget->show();
  });
  if (!record.widget) return false;
  // The worker starts once the widget exists and keeps a reference to the record, so the record
  // must not move or be freed before releaseWindow() has joined the thread.
  record.worker.start([&record](int32_t button) { runButton(record, button); });
  return true;
}

void closeWindow(WindowRecord& record) {
  onGui([&record] {
    if (record.widget && record.widget->isVisible()) record.widget->close();
  });
  record.closed = true;
  record.worker.stop();
}

void releaseWindow(std::unique_ptr<WindowRecord> record) {
  if (record->d.autoClose && !record->closed) closeWindow(*record);
  // Once this returns no job runs, so the ids, the output target and the widget can be given up
  // without a button run still using them.
  waitForWorker(*record);
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.listLock);
    for (const auto& b : record->d.buttons)
      s.ids.erase(b.id);
    for (const auto& e : record->d.edits)
      s.ids.erase(e.id);
    for (const auto& c : record->d.statics)
      s.ids.erase(c.id);
    for (const auto& c : record->d.bitmaps)
      s.ids.erase(c.id);
  }
  {
    std::lock_guard<std::mutex> lock(s.outputLock);
    if (s.outputWindow == record.get()) {
      s.outputWindow = nullptr;
      s.outputEdit = -1;
    }
  }
  ScriptWindow* widget = record->widget;
  if (widget) onGui([widget] { delete widget; });
}

// Relies on the set's ascending order: the first gap is the smallest free id. {1, 2, 4} stops at 4
// and gives 3; {1, 2} also gives 3; an empty set gives 1.
int32_t takeId(std::set<int32_t>& ids) {
  int32_t id = 1;
  for (int32_t used : ids) {
    if (used != id) break;
    ++id;
  }
  ids.insert(id);
  return id;
}

}  // namespace lvx::funwin
