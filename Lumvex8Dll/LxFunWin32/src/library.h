// The script-window library's state: the bound engine, the module compiler's
// functions, the list of windows (oldest first) with the process-wide control ids, and
// the run state of button runs.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "description.h"
#include "lumvex_dll.h"
#include "lvx/toolkit/arguments.h"

class QWidget;

namespace lvx::funwin {

class ScriptWindow;

// The thread that performs a window's button runs, one after the other, until the
// window is closed.
class Worker {
 public:
  using Job = std::function<void(int32_t button)>;

  void start(Job job);
  // Queues a run of the push button `button` (GUI thread).
  void push(int32_t button);
  // No further runs: the thread ends after the run it is in, if any.
  void stop();
  bool finished() const { return finished_.load(); }
  bool isCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  bool stopping() const { return stop_.load(); }
  void join();

 private:
  void loop(Job job);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int32_t> jobs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
};

struct WindowRecord {
  WindowDescription d;
  // The pictures of the bitmap controls, by index of d.bitmaps (null: nothing drawn),
  // read on the thread that opens the window, never on the GUI thread, and handed to
  // the window's labels when it is made.
  std::vector<QImage> pictures;
  ScriptWindow* widget = nullptr;  // lives on the GUI thread until the record is released
  std::atomic<bool> closed{false};
  Worker worker;
};

struct State {
  dll::Engine e;
  toolkit::DataTypes data;
  LvxUseLumvex useLumvex = nullptr;
  LvxComModule comModule = nullptr;
  LvxExeModule exeModule = nullptr;
  LvxDeleteModule deleteModule = nullptr;

  std::mutex listLock;  // windows and ids
  std::vector<std::unique_ptr<WindowRecord>> windows;
  std::set<int32_t> ids;

  std::mutex runLock;  // one button run at a time in the process
  // Set while a button runs (its worker thread only writes them).
  std::atomic<WindowRecord*> running{nullptr};
  std::string runSource;  // the running button's source after replacement
  void* lastModule = nullptr;

  std::mutex outputLock;  // the output field of the last button run
  WindowRecord* outputWindow = nullptr;
  int32_t outputEdit = -1;
};

State& state();

inline const dll::Engine& engine() {
  return state().e;
}

// Runs `work` on the GUI thread and waits for it (directly when already there).
void onGui(const std::function<void()>& work);
// True when a Qt application runs whose windows can be shown.
bool guiAvailable();

// Creates the window of `record` on the GUI thread and starts its worker; false when
// there is no GUI to show it on.
bool openWindow(WindowRecord& record);
// Releases a window: closes it when it is auto-close, waits for its worker (a window
// that is not auto-close: until the user has closed it), frees its ids and widgets.
void releaseWindow(std::unique_ptr<WindowRecord> record);
// Closes a window as the user would.
void closeWindow(WindowRecord& record);

// The smallest positive id not in use (list lock held).
int32_t takeId(std::set<int32_t>& ids);

// A button run on the worker thread of `window`.
void runButton(WindowRecord& window, int32_t button);

// Writes `text` to the output field of the last button run ("\r\n" as line breaks).
void appendToOutput(const char* text);
void clearOutput();
// The running window's edit field `name`, set to `text`; nothing without a run.
void setRunningEdit(const std::string& name, const std::string& text);

}  // namespace lvx::funwin
