// The code window: the text of the current source file, coloured as the language reads
// it, with line numbers in a margin on its left and the range of the last compile error
// marked until the next compile.
// Every call of the CodeWindow interface may come from the engine thread; it is carried
// out on the GUI thread.
#pragma once

#include <string>
#include <utility>

#include "code_view.h"
#include "highlighter.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx::ui {

class CodeEdit : public CodeView, public CodeWindow {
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
  // The marked range (equal ends when nothing is marked).
  std::pair<int32_t, int32_t> errorMark() const { return {markStart(), markEnd()}; }

  // The colours of a line as the window draws them.
  std::vector<ColourSpan> coloursOf(int32_t line);

  // The margin with the line numbers, and the blank part of it next to the text.
  int lineNumberWidth() const;
  int textGap() const;
  void paintLineNumbers(QPaintEvent* event);

 protected:
  void limitReached() override;
  void lineColours(int32_t line, std::u16string_view units, std::vector<ColourSpan>& out) override;
  void textEdited(const TextChange& change) override;
  void scrolled() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateMargin();

  QWidget* lineNumbers_;
  Highlighter highlighter_;
  int marginDigits_ = 0;
};

}  // namespace lvx::openlx::ui
