// What the editor's core asks of its windows. The window system implements these
// interfaces; the core never draws anything itself.
#pragma once

#include <cstdint>
#include <functional>

namespace lvx::openlx {

// A text window with a limit on the length of its text (in bytes).
class TextWindow {
 public:
  virtual ~TextWindow() = default;
  virtual int32_t textLength() const = 0;
  virtual int32_t limit() const = 0;
  // Asks for a new limit; the window may settle on another one (limit() tells).
  virtual void setLimit(int32_t limit) = 0;
};

// The output window: results, messages and run-error reports are appended to it.
class OutputSink : public TextWindow {
 public:
  virtual void append(const char* text) = 0;
  virtual void clear() = 0;
};

// The code window, in which the user writes the program.
class CodeWindow : public TextWindow {};

// The run monitor's window. Both calls come from the monitor's own thread and must not
// wait for the window: the window is opened and closed on the window system's thread.
// Whenever the window goes away, for whatever reason, its owner tells the monitor
// (MonitorLogic::windowClosed()); Esc in it goes to MonitorLogic::escape().
class MonitorWindow {
 public:
  virtual ~MonitorWindow() = default;
  virtual void show() = 0;
  virtual void close() = 0;
};

// The windows of one editor. Any of them may be missing (null): what would go to it
// is dropped.
struct EditorWindows {
  OutputSink* output = nullptr;
  CodeWindow* code = nullptr;
  MonitorWindow* monitor = nullptr;
  // The window that has the focus, as the owner of boxes that a running program
  // raises (null: none).
  std::function<void*()> focusOwner;

  void* owner() const { return focusOwner ? focusOwner() : nullptr; }
};

}  // namespace lvx::openlx
