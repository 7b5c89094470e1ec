// The code window and the output window: plain-text edits in a fixed-width font with
// the byte limits the editor's core works with. Every call may come from the engine
// thread; it is carried out on the GUI thread.
#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <string>

#include "lvx/openlx/windows.h"

namespace lvx::openlx::ui {

// The limit both windows start with (bytes).
inline constexpr int32_t kInitialTextLimit = 30000;

// Text as the windows hold it: line ends become "\n".
QString toWindowText(const char* text);

class CodeEdit : public QPlainTextEdit, public CodeWindow {
 public:
  explicit CodeEdit(QWidget* parent = nullptr);

  int32_t textLength() const override;
  int32_t limit() const override;
  void setLimit(int32_t limit) override;

  // The text as UTF-8, and replacing it.
  std::string text() const;
  void setText(const std::string& text);
  // The selection as byte offsets of the UTF-8 text; selecting a byte range.
  void byteSelection(int32_t* start, int32_t* end) const;
  void selectBytes(int32_t start, int32_t end);

 private:
  int32_t limit_ = kInitialTextLimit;
};

class OutputEdit : public QPlainTextEdit, public OutputSink {
 public:
  // `stopRun` is called when the user answers the limit box with OK.
  explicit OutputEdit(std::function<void()> stopRun, QWidget* parent = nullptr);

  int32_t textLength() const override;
  int32_t limit() const override;
  void setLimit(int32_t limit) override;
  void append(const char* text) override;
  void clear() override;

 private:
  void appendOnGui(const char* text);

  std::function<void()> stopRun_;
  int32_t limit_ = kInitialTextLimit;
  int32_t length_ = 0;  // bytes of UTF-8 text held
};

}  // namespace lvx::openlx::ui
