// What the compile-and-run commands ask of the main window, beyond EditorWindows: the
// code window's text, selection and modified flag, the status bar, the cursor, the
// clipboard and the path of the current file. Byte offsets count bytes of the UTF-8
// text; the window maps them to its characters.
#pragma once

#include <cstdint>
#include <string>

namespace lvx::openlx {

struct ClipboardText {
  enum class State { Text, NoText, OpenFailed, Unreadable };
  State state = State::NoText;
  std::string text;  // for State::Text
};

class ComputeWindows {
 public:
  virtual ~ComputeWindows() = default;

  // The main window, as owner of the commands' message boxes.
  virtual void* mainWindow() const = 0;

  // The code window.
  virtual std::string codeText() const = 0;
  virtual bool codeModified() const = 0;
  virtual void setCodeModified(bool modified) = 0;
  virtual void focusCode() = 0;
  // The selection as byte offsets, start before end (equal when nothing is selected).
  virtual void codeSelection(int32_t* start, int32_t* end) const = 0;
  // Selects the bytes from `start` up to, not including, `end` (both within the text,
  // start < end) and scrolls them into view. Must not mark the text as changed.
  virtual void selectCode(int32_t start, int32_t end) = 0;

  // The status bar's text (the window ignores it while the bars are hidden).
  virtual void setStatus(const char* text) = 0;
  // The wait cursor (true) or the arrow (false).
  virtual void setWaitCursor(bool wait) = 0;
  // The clipboard's plain text.
  virtual ClipboardText clipboardText() = 0;
  // The full path of the file the code window shows; empty while it has none.
  virtual std::string currentPath() const = 0;
};

}  // namespace lvx::openlx
