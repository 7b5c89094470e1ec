// Plain-text edits with a byte limit.
#include "limited_edit.h"

#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace lvx::openlx::ui {

// Each edit is measured before it happens. The three input handlers work out the text about to
// come in, admits compares the resulting length with the limit, and only an admitted edit goes on
// to the base class. The expected length travels in pendingBytes_ until the document reports the
// change, when the handler connected in the constructor moves it into bytes_. A change that came
// without such an announcement, an undo for example, leaves bytes_ at -1, and textBytes then
// counts the whole document again.
QString insertedByKey(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return QStringLiteral("\n");
  if (event.key() == Qt::Key_Tab && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return QStringLiteral("\t");
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return {};
  const QString text = event.text();
  if (text.isEmpty()) return {};
  for (QChar c : text)
    if (!c.isPrint() && c != QLatin1Char('\t')) return {};
  return text;
}

QString toWindowText(const char* text) {
  QString s = QString::fromUtf8(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

int32_t utf8Length(const QString& text) {
  // UTF-16 to UTF-8 lengths without building the UTF-8 text.
  int64_t bytes = 0;
  const qsizetype n = text.size();
  const QChar* p = text.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < n &&
               QChar::isLowSurrogate(p[i + 1].unicode())) {
      // A pair is two UTF-16 units but one character of four bytes, so its second unit is skipped.
      // A surrogate without its partner falls to the last case and counts three.
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return static_cast<int32_t>(bytes);
}

LimitedEdit::LimitedEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
  // Any change the window did not admit itself is counted again when asked.
  connect(document(), &QTextDocument::contentsChange, this, [this] {
    bytes_ = pendingBytes_;
    pendingBytes_ = -1;
  });
}

int32_t LimitedEdit::textBytes() const {
  if (bytes_ < 0) {
    int64_t total = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
      total += utf8Length(b.text()) + 1;  // and the line end
    // The last block has no line end, so one byte too many was added: an empty document has one
    // empty block and gives 0 + 1 - 1 = 0.
    bytes_ = static_cast<int32_t>(total - 1);
  }
  return bytes_;
}

void LimitedEdit::limitReached() {
  limit_ += kLimitStep;
}

bool LimitedEdit::admits(const QString& added) {
  // A selection's line ends come as paragraph separators: one byte each in the text.
  const QString selection = textCursor().selectedText();
  // U+2029 takes three bytes in UTF-8, so taking off two for each separator leaves the one byte of
  // "\n".
  const int32_t selected =
      utf8Length(selection) - 2 * static_cast<int32_t>(selection.count(QChar::ParagraphSeparator));
  const int64_t after = static_cast<int64_t>(textBytes()) - selected + utf8Length(added);
  if (after > limit_) {
    // This edit stays refused although the limit grows; the larger limit serves the next attempt.
    limitReached();
    return false;
  }
  pendingBytes_ = static_cast<int32_t>(after);
  return true;
}

void LimitedEdit::keyPressEvent(QKeyEvent* event) {
  const QString added = insertedByKey(*event);
  if (!added.isNull() && !isReadOnly() && !admits(added)) return;
  QPlainTextEdit::keyPressEvent(event);
  // A key that was admitted but changed nothing leaves its length behind; cleared here, it cannot
  // be taken for the result of a later change.
  pendingBytes_ = -1;
}

void LimitedEdit::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText() && !admits(source->text())) return;
  QPlainTextEdit::insertFromMimeData(source);
  pendingBytes_ = -1;
}

void LimitedEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && !admits(event->commitString())) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
  pendingBytes_ = -1;
}

}  // namespace lvx::openlx::ui
