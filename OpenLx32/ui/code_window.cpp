// The code window.
#include "code_window.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "gui_call.h"
#include "limited_edit.h"
#include "lvx/openlx/syntax_lines.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::ui {
namespace {

// The margin left of the text, painted by the code window.
class LineNumberMargin : public QWidget {
 public:
  explicit LineNumberMargin(CodeEdit* code) : QWidget(code), code_(code) {}
  QSize sizeHint() const override { return QSize(code_->lineNumberWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { code_->paintLineNumbers(event); }

 private:
  CodeEdit* code_;
};

int digitsOf(int32_t lines) {
  int digits = 1;
  for (int32_t n = std::max(1, lines); n >= 10; n /= 10)
    ++digits;
  return std::max(digits, 3);
}

}  // namespace

CodeEdit::CodeEdit(QWidget* parent) : CodeView(parent), lineNumbers_(new LineNumberMargin(this)) {
  updateMargin();
}

int32_t CodeEdit::textLength() const {
  return onGui(this, [this] { return textBytes(); });
}

int32_t CodeEdit::limit() const {
  return onGui(this, [this] { return byteLimit(); });
}

void CodeEdit::setLimit(int32_t limit) {
  onGui(this, [this, limit] { setByteLimit(limit); });
}

void CodeEdit::limitReached() {
  platform::messageBox(window(), text::kCodeLimitReached, text::kCaption, platform::MB_OK);
  setByteLimit(byteLimit() + kLimitStep);
}

std::string CodeEdit::text() const {
  return onGui(this, [this] { return CodeView::text(); });
}

void CodeEdit::setText(const std::string& text) {
  onGui(this, [this, &text] { setPlainText(text); });
}

void CodeEdit::byteSelection(int32_t* start, int32_t* end) const {
  onGui(this, [this, start, end] {
    *start = selectionStart();
    *end = selectionEnd();
  });
}

void CodeEdit::selectBytes(int32_t start, int32_t end) {
  onGui(this, [this, start, end] { select(start, end); });
}

void CodeEdit::markError(int32_t start, int32_t end) {
  onGui(this, [this, start, end] { setMark(start, end); });
}

void CodeEdit::clearErrorMark() {
  onGui(this, [this] { clearMark(); });
}

std::vector<ColourSpan> CodeEdit::coloursOf(int32_t line) {
  std::string bytes;
  std::u16string units;
  buffer().copy(buffer().lineStart(line), buffer().lineEnd(line), bytes);
  utf8ToUtf16(bytes, units);
  std::vector<ColourSpan> spans;
  lineColours(line, units, spans);
  return spans;
}

void CodeEdit::lineColours(int32_t line, std::u16string_view units, std::vector<ColourSpan>& out) {
  highlighter_.colours(buffer(), line, units, out);
}

void CodeEdit::textEdited(const TextChange& change) {
  highlighter_.changed(change);
  if (digitsOf(buffer().lineCount()) != marginDigits_) updateMargin();
  lineNumbers_->update();
}

void CodeEdit::scrolled() {
  lineNumbers_->update();
}

int CodeEdit::lineNumberWidth() const {
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digitsOf(buffer().lineCount()) +
         textGap();
}

int CodeEdit::textGap() const {
  // Between the numbers and the text: a digit's width, so that a line that starts with
  // digits is never read as one number with its line number.
  return fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void CodeEdit::updateMargin() {
  marginDigits_ = digitsOf(buffer().lineCount());
  setViewportMargins(lineNumberWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  lineNumbers_->setGeometry(QRect(area.left(), area.top(), lineNumberWidth(), area.height()));
}

void CodeEdit::changeEvent(QEvent* event) {
  CodeView::changeEvent(event);
  // The margin follows the font's digits.
  if (event->type() == QEvent::FontChange) updateMargin();
}

void CodeEdit::resizeEvent(QResizeEvent* event) {
  CodeView::resizeEvent(event);
  const QRect area = contentsRect();
  lineNumbers_->setGeometry(QRect(area.left(), area.top(), lineNumberWidth(), area.height()));
}

void CodeEdit::paintLineNumbers(QPaintEvent* event) {
  QPainter painter(lineNumbers_);
  const int numbers = lineNumbers_->width() - textGap();
  painter.fillRect(event->rect(), palette().base());
  painter.fillRect(event->rect().intersected(QRect(0, 0, numbers, lineNumbers_->height())),
                   QColor(240, 240, 240));
  painter.setPen(QColor(210, 210, 210));
  painter.drawLine(numbers - 1, event->rect().top(), numbers - 1, event->rect().bottom());
  painter.setPen(QColor(130, 130, 130));
  painter.setFont(font());
  const int width = numbers - 4;
  const int lh = lineHeight();
  const int32_t first = firstVisibleLine();
  for (int32_t line = first; line < buffer().lineCount(); ++line) {
    const int top = (line - first) * lh;
    if (top > event->rect().bottom()) break;
    if (top + lh >= event->rect().top())
      painter.drawText(0, top, width, lh, Qt::AlignRight, QString::number(line + 1));
  }
}

}  // namespace lvx::openlx::ui
