// The code window: the text of the current source file, coloured as the language reads
// it, with line numbers in a margin on its left and the range of the last compile error
// marked until the next compile.
// Every call of the CodeWindow interface may come from the engine thread; it is carried
// out on the GUI thread.
#pragma once

#include <QTextCursor>
#include <string>

#include "limited_edit.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx::ui {

class CodeEdit : public LimitedEdit, public CodeWindow {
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

  // Marks a compile error's byte range; the mark follows the text as it is edited
  // around it, and goes with clearErrorMark or a new text.
  void markError(int32_t start, int32_t end);
  void clearErrorMark();
  // The marked range in characters (empty when nothing is marked).
  QTextCursor errorMark() const { return errorMark_; }

  // The margin with the line numbers, and the blank part of it next to the text.
  int lineNumberWidth() const;
  int textGap() const;
  void paintLineNumbers(QPaintEvent* event);

 protected:
  void limitReached() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QTextCursor byteRange(int32_t start, int32_t end) const;
  void updateExtraSelections();

  QWidget* lineNumbers_;
  QTextCursor errorMark_;
};

}  // namespace lvx::openlx::ui
