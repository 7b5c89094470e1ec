// The code window and the output window.
#include "text_windows.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "gui_call.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::ui {
namespace {

// How much a limit grows when the output window is full.
constexpr int32_t kLimitStep = 1000;

void setUpEdit(QPlainTextEdit& edit) {
  edit.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setFrameShape(QFrame::NoFrame);
}

int32_t byteLength(const QString& text) {
  return static_cast<int32_t>(text.toUtf8().size());
}

// The character position in `text` of byte offset `bytes` of its UTF-8 form.
int charPosition(const QString& text, int32_t bytes) {
  const QByteArray utf8 = text.toUtf8();
  bytes = std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(utf8.size()));
  return static_cast<int>(QString::fromUtf8(utf8.constData(), bytes).size());
}

}  // namespace

QString toWindowText(const char* text) {
  QString s = QString::fromUtf8(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// --- the code window ---

CodeEdit::CodeEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setUpEdit(*this);
}

int32_t CodeEdit::textLength() const {
  return onGui(this, [this] { return byteLength(toPlainText()); });
}

int32_t CodeEdit::limit() const {
  return onGui(this, [this] { return limit_; });
}

void CodeEdit::setLimit(int32_t limit) {
  onGui(this, [this, limit] { limit_ = limit; });
}

std::string CodeEdit::text() const {
  return onGui(this, [this] { return toPlainText().toStdString(); });
}

void CodeEdit::setText(const std::string& text) {
  onGui(this, [this, &text] { setPlainText(toWindowText(text.c_str())); });
}

void CodeEdit::byteSelection(int32_t* start, int32_t* end) const {
  onGui(this, [this, start, end] {
    const QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    *start = byteLength(text.left(cursor.selectionStart()));
    *end = byteLength(text.left(cursor.selectionEnd()));
  });
}

void CodeEdit::selectBytes(int32_t start, int32_t end) {
  onGui(this, [this, start, end] {
    const QString text = toPlainText();
    QTextCursor cursor(document());
    cursor.setPosition(charPosition(text, start));
    cursor.setPosition(charPosition(text, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
  });
}

// --- the output window ---

OutputEdit::OutputEdit(std::function<void()> stopRun, QWidget* parent)
    : QPlainTextEdit(parent), stopRun_(std::move(stopRun)) {
  setUpEdit(*this);
  // What the user types counts too; appends keep the count themselves.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { length_ = -1; });
}

int32_t OutputEdit::textLength() const {
  return onGui(this, [this] {
    auto* self = const_cast<OutputEdit*>(this);
    if (self->length_ < 0) self->length_ = byteLength(toPlainText());
    return length_;
  });
}

int32_t OutputEdit::limit() const {
  return onGui(this, [this] { return limit_; });
}

void OutputEdit::setLimit(int32_t limit) {
  onGui(this, [this, limit] { limit_ = limit; });
}

void OutputEdit::append(const char* text) {
  onGui(this, [this, text] { appendOnGui(text); });
}

void OutputEdit::clear() {
  onGui(this, [this] {
    QPlainTextEdit::clear();
    length_ = 0;
  });
}

void OutputEdit::appendOnGui(const char* text) {
  const QString added = toWindowText(text);
  const int32_t bytes = byteLength(added);
  const int32_t before = textLength();
  if (before + bytes > limit_) {
    // The user may stop the program that fills the window; either way the window
    // grows until the text fits, and nothing written is lost.
    if (platform::messageBox(window(), text::kOutputLimitReached, text::kCaption,
                             platform::MB_OKCANCEL) == platform::IDOK &&
        stopRun_) {
      stopRun_();
    }
    while (before + bytes > limit_)
      limit_ += kLimitStep;
  }
  moveCursor(QTextCursor::End);
  insertPlainText(added);
  ensureCursorVisible();
  length_ = before + bytes;
}

}  // namespace lvx::openlx::ui
