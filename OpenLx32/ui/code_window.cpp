// The code window.
#include "code_window.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

#include "gui_call.h"
#include "highlighter.h"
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

// The character position in `text` of byte offset `bytes` of its UTF-8 form.
int charPosition(const QString& text, int32_t bytes) {
  const QByteArray utf8 = text.toUtf8();
  bytes = std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(utf8.size()));
  return static_cast<int>(QString::fromUtf8(utf8.constData(), bytes).size());
}

}  // namespace

CodeEdit::CodeEdit(QWidget* parent)
    : LimitedEdit(parent), lineNumbers_(new LineNumberMargin(this)) {
  new Highlighter(document());  // the document owns it
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0)
      lineNumbers_->scroll(0, dy);
    else
      lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
  });
  setViewportMargins(lineNumberWidth(), 0, 0, 0);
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
  LimitedEdit::limitReached();
}

std::string CodeEdit::text() const {
  return onGui(this, [this] { return toPlainText().toStdString(); });
}

void CodeEdit::setText(const std::string& text) {
  onGui(this, [this, &text] {
    clearErrorMark();
    setPlainText(toWindowText(text.c_str()));
  });
}

void CodeEdit::byteSelection(int32_t* start, int32_t* end) const {
  onGui(this, [this, start, end] {
    const QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    *start = utf8Length(text.left(cursor.selectionStart()));
    *end = utf8Length(text.left(cursor.selectionEnd()));
  });
}

QTextCursor CodeEdit::byteRange(int32_t start, int32_t end) const {
  const QString text = toPlainText();
  QTextCursor cursor(document());
  cursor.setPosition(charPosition(text, start));
  cursor.setPosition(charPosition(text, end), QTextCursor::KeepAnchor);
  return cursor;
}

void CodeEdit::selectBytes(int32_t start, int32_t end) {
  onGui(this, [this, start, end] {
    setTextCursor(byteRange(start, end));
    ensureCursorVisible();
  });
}

void CodeEdit::markError(int32_t start, int32_t end) {
  onGui(this, [this, start, end] {
    errorMark_ = byteRange(start, end);
    updateExtraSelections();
  });
}

void CodeEdit::clearErrorMark() {
  onGui(this, [this] {
    if (errorMark_.isNull()) return;
    errorMark_ = QTextCursor();
    updateExtraSelections();
  });
}

void CodeEdit::updateExtraSelections() {
  QList<QTextEdit::ExtraSelection> marks;
  if (!errorMark_.isNull() && errorMark_.hasSelection()) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = errorMark_;
    mark.format.setBackground(QColor(255, 205, 205));
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(QColor(200, 0, 0));
    marks.append(mark);
  }
  setExtraSelections(marks);
}

int CodeEdit::lineNumberWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
    ++digits;
  digits = std::max(digits, 3);
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + textGap();
}

int CodeEdit::textGap() const {
  // Between the numbers and the text: a digit's width, so that a line that starts with
  // digits is never read as one number with its line number.
  return fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void CodeEdit::changeEvent(QEvent* event) {
  LimitedEdit::changeEvent(event);
  // The margin follows the font's digits.
  if (event->type() == QEvent::FontChange) setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

void CodeEdit::resizeEvent(QResizeEvent* event) {
  LimitedEdit::resizeEvent(event);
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
  const int lineHeight = fontMetrics().height();
  QTextBlock block = firstVisibleBlock();
  int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = static_cast<int>(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      painter.drawText(0, top, width, lineHeight, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    top += height;
    block = block.next();
  }
}

}  // namespace lvx::openlx::ui
