// The output window.
#include "output_window.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <climits>
#include <utility>

#include "gui_call.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::ui {

OutputEdit::OutputEdit(std::function<void()> stopRun, QWidget* parent)
    : LimitedEdit(parent), stopRun_(std::move(stopRun)) {
  // The user may type into the window too: its length is then counted on the GUI thread.
  connect(document(), &QTextDocument::contentsChanged, this, [this] { shownBytes_ = -1; });
}

int32_t OutputEdit::textLength() const {
  auto* self = const_cast<OutputEdit*>(this);
  return onGui(this, [self] {
    self->flush();
    return self->textBytes();
  });
}

int32_t OutputEdit::limit() const {
  return onGui(this, [this] { return byteLimit(); });
}

void OutputEdit::setLimit(int32_t limit) {
  onGui(this, [this, limit] {
    flush();
    setByteLimit(limit);
    publish();
  });
}

void OutputEdit::publish() {
  shownBytes_ = textBytes();
  shownLimit_ = byteLimit();
}

void OutputEdit::append(const char* text) {
  QString added = toWindowText(text);
  const int32_t bytes = utf8Length(added);
  {
    std::lock_guard lock(mutex_);
    const int32_t shown = shownBytes_;
    // Beyond kMaxPendingBytes the writer waits for the window below.
    if (shown >= 0 && int64_t{shown} + pendingBytes_ + bytes <= shownLimit_ &&
        int64_t{pendingBytes_} + bytes <= kMaxPendingBytes) {
      pending_ += added;
      pendingBytes_ += bytes;
      if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
      }
      return;
    }
  }
  // It may not fit, or too much waits already: what waits goes first, then this text
  // (with the limit box when it does not fit), while the writer waits.
  onGui(this, [this, &added, bytes] {
    flush();
    addNow(std::move(added), bytes);
  });
}

void OutputEdit::flush() {
  QString batch;
  int32_t bytes = 0;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    bytes = pendingBytes_;
    pendingBytes_ = 0;
    flushPosted_ = false;
  }
  if (!batch.isEmpty()) addNow(std::move(batch), bytes);
}

int32_t OutputEdit::breakLongLines(QString& added) const {
  int line = document()->lastBlock().length() - 1;  // the window's last line so far
  int32_t breaks = 0;
  QString out;
  qsizetype copied = 0;
  for (qsizetype i = 0; i < added.size(); ++i) {
    if (added[i] == QLatin1Char('\n')) {
      line = 0;
      continue;
    }
    // A surrogate pair stays in one line.
    if (line >= kMaxLineChars && !added[i].isLowSurrogate()) {
      out.append(QStringView(added).mid(copied, i - copied)).append(QLatin1Char('\n'));
      copied = i;
      line = 0;
      ++breaks;
    }
    ++line;
  }
  if (breaks == 0) return 0;
  out.append(QStringView(added).mid(copied));
  added = std::move(out);
  return breaks;
}

void OutputEdit::addNow(QString added, int32_t bytes) {
  bytes += breakLongLines(added);
  const int32_t before = textBytes();
  if (int64_t{before} + bytes > byteLimit()) {
    // The user may stop the program that fills the window; either way the window
    // grows until the text fits, and nothing written is lost.
    limitReached();
    while (int64_t{before} + bytes > byteLimit()) {
      if (byteLimit() > INT32_MAX - kLimitStep) {
        // No window text is longer than the 32-bit count: what does not fit stops the
        // program, as the limit box's OK does.
        if (stopRun_) stopRun_();
        publish();
        return;
      }
      setByteLimit(byteLimit() + kLimitStep);
    }
  }
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(added);
  setKnownBytes(before + bytes);
  publish();
  moveCursor(QTextCursor::End);
  ensureCursorVisible();
}

void OutputEdit::limitReached() {
  if (platform::messageBox(window(), text::kOutputLimitReached, text::kCaption,
                           platform::MB_OKCANCEL) == platform::IDOK &&
      stopRun_) {
    stopRun_();
  }
  LimitedEdit::limitReached();
  publish();
}

void OutputEdit::clear() {
  onGui(this, [this] {
    {
      std::lock_guard lock(mutex_);
      pending_.clear();
      pendingBytes_ = 0;
    }
    QPlainTextEdit::clear();
    setKnownBytes(0);
    publish();
  });
}

}  // namespace lvx::openlx::ui
