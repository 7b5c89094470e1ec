// The code window's text view.
#include "code_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

#include "limited_edit.h"
#include "lvx/openlx/syntax_lines.h"

namespace lvx::openlx::ui {
namespace {

// The X11 selection takes a selection up to this size (bytes); a larger one would
// stall the window on every change of it.
constexpr int32_t kMaxSelectionCopy = 16 << 20;

QString fromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s) {
  const QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What a word is made of, for Ctrl+arrows and double clicks.
enum class CharClass { Space, Word, Mark, LineEnd };

CharClass classOf(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == '\n') return CharClass::LineEnd;
  if (c == ' ' || c == '\t') return CharClass::Space;
  if (u >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
      (c >= 'A' && c <= 'Z'))
    return CharClass::Word;
  return CharClass::Mark;
}

enum class Move {
  NextChar,
  PreviousChar,
  NextWord,
  PreviousWord,
  NextLine,
  PreviousLine,
  NextPage,
  PreviousPage,
  StartOfLine,
  EndOfLine,
  StartOfText,
  EndOfText,
};

struct MoveKey {
  QKeySequence::StandardKey move;
  QKeySequence::StandardKey select;
  Move what;
};

constexpr MoveKey kMoveKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::NextChar},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::PreviousChar},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::NextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::PreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::NextLine},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::PreviousLine},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::NextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::PreviousPage},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::StartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::EndOfLine},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Move::StartOfLine},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, Move::EndOfLine},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::StartOfText},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::EndOfText},
};

// The editing keys the view takes before any shortcut of the window.
constexpr QKeySequence::StandardKey kEditKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};

bool isViewKey(QKeyEvent* event) {
  for (const MoveKey& k : kMoveKeys)
    if (event->matches(k.move) || event->matches(k.select)) return true;
  for (QKeySequence::StandardKey k : kEditKeys)
    if (event->matches(k)) return true;
  return event->key() == Qt::Key_Backspace || !insertedByKey(*event).isNull();
}

}  // namespace

CodeView::CodeView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  metrics_.setFont(font());
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);  // positions then come in the viewport's terms
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  limit_ = kInitialTextLimit;
  updateScrollBars();
}

CodeView::~CodeView() = default;

void CodeView::setPlainText(std::string text) {
  const TextChange all{0, text_.size(), 0, 0, text_.lineCount() - 1, 0};
  text_.setText(std::move(text));
  metrics_.reset();
  TextChange change = all;
  change.inserted = text_.size();
  change.insertedLines = text_.lineCount() - 1;
  markStart_ = markEnd_ = 0;
  preedit_.clear();
  textEdited(change);
  cursor_ = anchor_ = 0;
  preferredX_ = -1;
  updateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  if (onTextChanged) onTextChanged();
  stateChanged();
}

void CodeView::select(int32_t anchor, int32_t cursor) {
  anchor_ = text_.boundaryAtOrBefore(anchor);
  cursor_ = text_.boundaryAtOrBefore(cursor);
  preferredX_ = -1;
  ensureCursorVisible();
  restartBlink();
  viewport()->update();
  stateChanged();
}

void CodeView::moveCursor(int32_t offset, bool keepAnchor) {
  cursor_ = text_.boundaryAtOrBefore(offset);
  if (!keepAnchor) anchor_ = cursor_;
  ensureCursorVisible();
  restartBlink();
  viewport()->update();
  if (keepAnchor) copyToSelectionClipboard();
  stateChanged();
}

void CodeView::edit(int32_t begin, int32_t end, std::string_view with, EditKind kind) {
  TextChange change;
  try {
    change = text_.replace(begin, end, with, kind);
  } catch (const std::bad_alloc&) {
    QApplication::beep();
    return;
  } catch (const std::length_error&) {
    QApplication::beep();
    return;
  }
  afterChange(change, begin + static_cast<int32_t>(with.size()));
}

void CodeView::afterChange(const TextChange& change, int32_t caret) {
  // The mark follows the text around it; what it covered and is gone leaves it.
  if (markEnd_ > markStart_) {
    const int32_t delta = change.inserted - change.removed;
    const auto follow = [&](int32_t p) {
      if (p <= change.at) return p;
      if (p >= change.at + change.removed) return p + delta;
      return change.at;
    };
    markStart_ = follow(markStart_);
    markEnd_ = follow(markEnd_);
    if (markEnd_ <= markStart_) markStart_ = markEnd_ = 0;
  }
  metrics_.changed(text_, change);
  textEdited(change);
  cursor_ = anchor_ = text_.boundaryAtOrBefore(caret);
  preferredX_ = -1;
  updateScrollBars();
  ensureCursorVisible();
  restartBlink();
  viewport()->update();
  if (onTextChanged) onTextChanged();
  stateChanged();
}

void CodeView::textEdited(const TextChange&) {}

void CodeView::lineColours(int32_t, std::u16string_view, std::vector<ColourSpan>& out) {
  out.clear();
}

bool CodeView::insertText(std::string_view utf8, EditKind kind) {
  const int64_t after = static_cast<int64_t>(text_.size()) - (selectionEnd() - selectionStart()) +
                        static_cast<int64_t>(utf8.size());
  if (after > limit_) {
    limitReached();
    return false;
  }
  edit(selectionStart(), selectionEnd(), utf8, kind);
  return true;
}

void CodeView::replaceSelection(std::string_view utf8) {
  edit(selectionStart(), selectionEnd(), utf8, EditKind::Other);
}

void CodeView::deleteSelection() {
  if (hasSelection()) edit(selectionStart(), selectionEnd(), {}, EditKind::Other);
}

void CodeView::undo() {
  if (!text_.canUndo()) return;
  int32_t caret = 0;
  try {
    const TextChange change = text_.undo(&caret);
    afterChange(change, caret);
  } catch (const std::exception&) {
    QApplication::beep();
  }
}

void CodeView::redo() {
  if (!text_.canRedo()) return;
  int32_t caret = 0;
  try {
    const TextChange change = text_.redo(&caret);
    afterChange(change, caret);
  } catch (const std::exception&) {
    QApplication::beep();
  }
}

void CodeView::copy() {
  if (hasSelection()) QApplication::clipboard()->setText(fromUtf8(selectedText()));
}

void CodeView::cut() {
  if (!hasSelection()) return;
  copy();
  deleteSelection();
}

void CodeView::paste() {
  const QString clip = QApplication::clipboard()->text();
  if (clip.isEmpty()) return;
  std::string utf8 = toUtf8(clip);
  TextBuffer::normaliseLineEnds(utf8);
  insertText(utf8);
}

void CodeView::copyToSelectionClipboard() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!hasSelection() || !clipboard->supportsSelection()) return;
  if (selectionEnd() - selectionStart() > kMaxSelectionCopy) return;
  clipboard->setText(fromUtf8(selectedText()), QClipboard::Selection);
}

void CodeView::setMark(int32_t start, int32_t end) {
  start = text_.boundaryAtOrBefore(start);
  end = text_.boundaryAtOrBefore(end);
  if (end <= start) start = end = 0;
  if (start == markStart_ && end == markEnd_) return;
  markStart_ = start;
  markEnd_ = end;
  viewport()->update();
}

void CodeView::stateChanged() {
  if (onStateChanged) onStateChanged();
}

// Where things are on the screen.

int32_t CodeView::visibleRows() const {
  return std::max(1, viewport()->height() / metrics_.lineHeight());
}

int32_t CodeView::firstVisibleLine() const {
  return verticalScrollBar()->value();
}

int CodeView::viewportX(int32_t offset) const {
  const qreal x = metrics_.xOf(text_, text_.lineOf(offset), offset);
  return static_cast<int>(std::floor(x)) - horizontalScrollBar()->value();
}

QRect CodeView::cursorRect() const {
  const int32_t line = text_.lineOf(cursor_);
  const int y = (line - firstVisibleLine()) * metrics_.lineHeight();
  int x = viewportX(cursor_);
  if (!preedit_.isEmpty())
    x += static_cast<int>(
        QFontMetricsF(metrics_.font()).horizontalAdvance(preedit_.left(preeditCursor_)));
  return QRect(x, y, 2, metrics_.lineHeight());
}

void CodeView::updateScrollBars() {
  const int32_t rows = visibleRows();
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, text_.lineCount() - rows));
  v->setPageStep(rows);
  v->setSingleStep(1);
  QScrollBar* h = horizontalScrollBar();
  const qreal room = metrics_.widest(text_) + 2 * metrics_.spaceWidth() - viewport()->width();
  h->setRange(0, static_cast<int>(std::clamp<qreal>(std::ceil(room), 0, INT_MAX / 2)));
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(std::max(1, static_cast<int>(metrics_.spaceWidth())));
}

void CodeView::ensureCursorVisible() {
  const int32_t line = text_.lineOf(cursor_);
  const int32_t rows = visibleRows();
  QScrollBar* v = verticalScrollBar();
  if (line < v->value())
    v->setValue(line);
  else if (line >= v->value() + rows)
    v->setValue(line - rows + 1);
  QScrollBar* h = horizontalScrollBar();
  const qreal x = metrics_.xOf(text_, line, cursor_);
  const int width = viewport()->width();
  const qreal margin = metrics_.spaceWidth() * 4;
  if (x < h->value()) {
    h->setValue(static_cast<int>(std::max<qreal>(0, x - margin)));
  } else if (x + 2 > h->value() + width) {
    if (x + 2 + margin > h->maximum() + width)  // an edit may have widened the line
      h->setMaximum(static_cast<int>(std::min<qreal>(INT_MAX / 2, x + 2 + margin - width)));
    h->setValue(static_cast<int>(x + 2 + margin) - width);
  }
}

int32_t CodeView::offsetAtPoint(const QPoint& point) {
  const int row = point.y() < 0 ? -1 - (-point.y() - 1) / metrics_.lineHeight()
                                : point.y() / metrics_.lineHeight();
  const int32_t line =
      std::clamp<int64_t>(static_cast<int64_t>(firstVisibleLine()) + row, 0, text_.lineCount() - 1);
  return metrics_.offsetAt(text_, line, point.x() + horizontalScrollBar()->value());
}

// Words.

int32_t CodeView::wordEnd(int32_t offset) const {
  const int32_t n = text_.size();
  if (offset >= n) return n;
  const CharClass c = classOf(text_.at(offset));
  if (c == CharClass::LineEnd) return offset + 1;
  while (offset < n && classOf(text_.at(offset)) == c)
    ++offset;
  while (offset < n && classOf(text_.at(offset)) == CharClass::Space)
    ++offset;
  return offset;
}

int32_t CodeView::wordStart(int32_t offset) const {
  if (offset <= 0) return 0;
  while (offset > 0 && classOf(text_.at(offset - 1)) == CharClass::Space)
    --offset;
  if (offset > 0 && classOf(text_.at(offset - 1)) == CharClass::LineEnd) return offset - 1;
  const CharClass c = offset > 0 ? classOf(text_.at(offset - 1)) : CharClass::Space;
  while (offset > 0 && classOf(text_.at(offset - 1)) == c)
    --offset;
  return offset;
}

// Keys.

bool CodeView::moveByKey(QKeyEvent* event) {
  for (const MoveKey& k : kMoveKeys) {
    const bool selecting = event->matches(k.select);
    if (!selecting && !event->matches(k.move)) continue;
    const int32_t line = text_.lineOf(cursor_);
    const int32_t rows = visibleRows();
    int32_t to = cursor_;
    bool vertical = false;
    switch (k.what) {
      case Move::NextChar:
        to = hasSelection() && !selecting ? selectionEnd() : text_.nextBoundary(cursor_);
        break;
      case Move::PreviousChar:
        to = hasSelection() && !selecting ? selectionStart() : text_.previousBoundary(cursor_);
        break;
      case Move::NextWord:
        to = wordEnd(cursor_);
        break;
      case Move::PreviousWord:
        to = wordStart(cursor_);
        break;
      case Move::NextLine:
      case Move::PreviousLine:
      case Move::NextPage:
      case Move::PreviousPage: {
        vertical = true;
        const int32_t step = k.what == Move::NextLine       ? 1
                             : k.what == Move::PreviousLine ? -1
                             : k.what == Move::NextPage     ? rows
                                                            : -rows;
        if (preferredX_ < 0) preferredX_ = metrics_.xOf(text_, line, cursor_);
        const auto target = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{line} + step, 0, text_.lineCount() - 1));
        if (target == line)
          to = step > 0 ? text_.lineEnd(line) : text_.lineStart(line);
        else
          to = metrics_.offsetAt(text_, target, preferredX_);
        if (k.what == Move::NextPage || k.what == Move::PreviousPage)
          verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
        break;
      }
      case Move::StartOfLine:
        to = text_.lineStart(line);
        break;
      case Move::EndOfLine:
        to = text_.lineEnd(line);
        break;
      case Move::StartOfText:
        to = 0;
        break;
      case Move::EndOfText:
        to = text_.size();
        break;
    }
    const qreal keep = preferredX_;
    moveCursor(to, selecting);
    if (vertical) preferredX_ = keep;
    return true;
  }
  return false;
}

bool CodeView::editByKey(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    if (hasSelection())
      deleteSelection();
    else
      edit(wordStart(cursor_), cursor_, {}, EditKind::Other);
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    if (hasSelection())
      deleteSelection();
    else
      edit(cursor_, wordEnd(cursor_), {}, EditKind::Other);
  } else if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
    const bool back = event->key() == Qt::Key_Backspace;
    if (hasSelection())
      deleteSelection();
    else if (back && cursor_ > 0)
      edit(text_.previousBoundary(cursor_), cursor_, {}, EditKind::Erasing);
    else if (!back && cursor_ < text_.size())
      edit(cursor_, text_.nextBoundary(cursor_), {}, EditKind::Erasing);
  } else if (const QString added = insertedByKey(*event); !added.isNull()) {
    insertText(toUtf8(added), added == QLatin1String("\n") ? EditKind::Other : EditKind::Typing);
  } else {
    return false;
  }
  return true;
}

void CodeView::keyPressEvent(QKeyEvent* event) {
  if (moveByKey(event) || editByKey(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool CodeView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (isViewKey(key)) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    // Tab inserts a tab here instead of moving the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void CodeView::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) insertText(toUtf8(event->commitString()), EditKind::Typing);
  preedit_ = event->preeditString();
  preeditCursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& a : event->attributes())
    if (a.type == QInputMethodEvent::Cursor) preeditCursor_ = a.start;
  viewport()->update();
  event->accept();
}

QVariant CodeView::inputMethodQuery(Qt::InputMethodQuery query) const {
  const int32_t line = text_.lineOf(cursor_);
  const bool shortLine = text_.lineLength(line) <= kWholeLineBytes;
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return metrics_.font();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
      return shortLine ? fromUtf8(text_.text(text_.lineStart(line), text_.lineEnd(line)))
                       : QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      const int32_t at = query == Qt::ImCursorPosition ? cursor_ : anchor_;
      if (!shortLine || text_.lineOf(at) != line) return 0;
      return static_cast<int>(fromUtf8(text_.text(text_.lineStart(line), at)).size());
    }
    case Qt::ImCurrentSelection:
      return selectionEnd() - selectionStart() <= kMaxSelectionCopy ? fromUtf8(selectedText())
                                                                    : QString();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// The mouse.

void CodeView::mousePressEvent(QMouseEvent* event) {
  const int32_t at = offsetAtPoint(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    dragging_ = true;
    moveCursor(at, event->modifiers() & Qt::ShiftModifier);
  } else if (event->button() == Qt::MiddleButton &&
             QApplication::clipboard()->supportsSelection()) {
    const QString clip = QApplication::clipboard()->text(QClipboard::Selection);
    moveCursor(at, false);
    if (!clip.isEmpty()) {
      std::string utf8 = toUtf8(clip);
      TextBuffer::normaliseLineEnds(utf8);
      insertText(utf8);
    }
  }
  event->accept();
}

void CodeView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  dragPoint_ = event->position().toPoint();
  moveCursor(offsetAtPoint(dragPoint_), true);
  const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height();
  if (outside && !dragScroll_.isActive())
    dragScroll_.start(50, this);
  else if (!outside)
    dragScroll_.stop();
}

void CodeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = false;
    dragScroll_.stop();
    copyToSelectionClipboard();
  }
}

void CodeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int32_t at = offsetAtPoint(event->position().toPoint());
  const int32_t n = text_.size();
  int32_t begin = at;
  int32_t end = at;
  if (at < n && classOf(text_.at(at)) != CharClass::LineEnd) {
    const CharClass c = classOf(text_.at(at));
    while (begin > 0 && classOf(text_.at(begin - 1)) == c)
      --begin;
    while (end < n && classOf(text_.at(end)) == c)
      ++end;
  }
  select(begin, end);
  copyToSelectionClipboard();
}

void CodeView::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  event->accept();
}

void CodeView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void CodeView::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) return;
  // The caret shows where the text will land.
  moveCursor(offsetAtPoint(event->position().toPoint()), false);
  event->acceptProposedAction();
}

void CodeView::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText()) return;
  moveCursor(offsetAtPoint(event->position().toPoint()), false);
  std::string utf8 = toUtf8(event->mimeData()->text());
  TextBuffer::normaliseLineEnds(utf8);
  if (insertText(utf8)) event->acceptProposedAction();
  setFocus();
}

void CodeView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    blinkOn_ = !blinkOn_;
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
  } else if (event->timerId() == dragScroll_.timerId()) {
    QScrollBar* v = verticalScrollBar();
    v->setValue(v->value() + (dragPoint_.y() < 0 ? -1 : 1));
    moveCursor(offsetAtPoint(dragPoint_), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void CodeView::restartBlink() {
  blinkOn_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void CodeView::focusInEvent(QFocusEvent* event) {
  restartBlink();
  viewport()->update();
  QAbstractScrollArea::focusInEvent(event);
}

void CodeView::focusOutEvent(QFocusEvent* event) {
  blink_.stop();
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(event);
}

void CodeView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    metrics_.setFont(font());
    updateScrollBars();
    viewport()->update();
  }
}

void CodeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void CodeView::scrollContentsBy(int, int) {
  viewport()->update();
  scrolled();
}

// Painting.

void CodeView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, palette().base());
  painter.setFont(metrics_.font());
  const int lh = metrics_.lineHeight();
  const int32_t first = firstVisibleLine() + std::max(0, area.top() / lh);
  for (int32_t line = first; line < text_.lineCount(); ++line) {
    const int y = (line - firstVisibleLine()) * lh;
    if (y > area.bottom()) break;
    paintLine(painter, line, y, area);
  }
}

void CodeView::paintLine(QPainter& painter, int32_t line, int y, const QRect& area) {
  const int32_t start = text_.lineStart(line);
  const int32_t end = text_.lineEnd(line);
  const int lh = metrics_.lineHeight();
  const int xoff = horizontalScrollBar()->value();
  const int width = viewport()->width();
  // What of the line shows: all of it, or for a long line the part in view.
  int32_t from = start;
  int32_t to = end;
  if (end - start > kWholeLineBytes) {
    from = text_.previousBoundary(std::max(start, metrics_.offsetAt(text_, line, xoff)));
    to = metrics_.offsetAt(text_, line, static_cast<qreal>(xoff) + width);
    for (int i = 0; i < 2; ++i)
      to = std::min(end, text_.nextBoundary(to));
  }
  const qreal fromX = from == start ? 0 : metrics_.xOf(text_, line, from);
  text_.copy(from, to, bytes_);
  utf8ToUtf16(bytes_, units_);
  if (end - start <= kWholeLineBytes)
    lineColours(line, units_, spans_);
  else
    spans_.clear();

  // A range of the line as x positions in the viewport; a range that goes on past the
  // line's end covers a space's width for the line end.
  const auto rangeX = [&](int32_t b, int32_t e, qreal* x1, qreal* x2) {
    if (e <= b || b > end || e <= start) return false;
    *x1 = metrics_.xOf(text_, line, std::max(b, start)) - xoff;
    *x2 = metrics_.xOf(text_, line, std::min(e, end)) - xoff;
    if (e > end) *x2 += metrics_.spaceWidth();
    return true;
  };
  qreal mx1 = 0, mx2 = 0;
  const bool marked = rangeX(markStart_, markEnd_, &mx1, &mx2);
  if (marked) painter.fillRect(QRectF(mx1, y, mx2 - mx1, lh), QColor(255, 205, 205));
  qreal sx1 = 0, sx2 = 0;
  const bool selected = hasSelection() && rangeX(selectionStart(), selectionEnd(), &sx1, &sx2);
  const QRectF selectionRect(sx1, y, sx2 - sx1, lh);
  if (selected) painter.fillRect(selectionRect, palette().highlight());

  // The text in runs of one colour, each drawn where the measure puts it.
  const auto drawRuns = [&](const QColor* only) {
    qreal lx = fromX;  // x from the line's start
    std::size_t span = 0;
    int i = 0;
    const int n = static_cast<int>(units_.size());
    const QFont plain = metrics_.font();
    QFont bold = plain;
    bold.setBold(true);
    while (i < n && lx - xoff < width) {
      while (span < spans_.size() && spans_[span].start + spans_[span].length <= i)
        ++span;
      const bool inSpan = span < spans_.size() && spans_[span].start <= i;
      const int runEnd = inSpan                 ? spans_[span].start + spans_[span].length
                         : span < spans_.size() ? spans_[span].start
                                                : n;
      const bool tab = units_[static_cast<std::size_t>(i)] == u'\t';
      int j = i;
      qreal nx = lx;
      while (j < std::min(runEnd, n)) {
        char32_t c = units_[static_cast<std::size_t>(j)];
        int units = 1;
        if (QChar::isHighSurrogate(c) && j + 1 < n &&
            QChar::isLowSurrogate(units_[static_cast<std::size_t>(j + 1)])) {
          c = QChar::surrogateToUcs4(static_cast<char16_t>(c),
                                     units_[static_cast<std::size_t>(j + 1)]);
          units = 2;
        }
        if ((c == U'\t') != tab) break;  // tabs are runs of their own
        nx = metrics_.xAfter(c, nx);
        j += units;
        if (tab) break;
      }
      if (nx - xoff > 0 && !tab) {
        painter.setPen(only ? *only : inSpan ? spans_[span].colour : palette().text().color());
        painter.setFont(inSpan && spans_[span].bold ? bold : plain);
        painter.drawText(QPointF(lx - xoff, y + metrics_.ascent()),
                         QString(reinterpret_cast<const QChar*>(units_.data() + i), j - i));
      }
      lx = nx;
      i = j;
    }
  };
  if (selected) {
    painter.save();
    painter.setClipRegion(QRegion(area).subtracted(QRegion(selectionRect.toAlignedRect())));
    drawRuns(nullptr);
    painter.setClipRect(selectionRect.intersected(QRectF(area)));
    const QColor on = palette().highlightedText().color();
    drawRuns(&on);
    painter.restore();
  } else {
    drawRuns(nullptr);
  }
  if (marked) {
    // A red wave under the marked range.
    QPen pen(QColor(200, 0, 0));
    pen.setWidthF(1);
    painter.setPen(pen);
    const qreal base = y + lh - 2;
    QPolygonF wave;
    for (qreal x = mx1; x <= mx2; x += 2)
      wave << QPointF(x, base + (static_cast<int>((x - mx1) / 2) % 2 == 0 ? 0 : -2));
    painter.drawPolyline(wave);
  }

  // The caret, and what an input method is composing at it.
  if (text_.lineOf(cursor_) == line && (cursor_ >= start && cursor_ <= end)) {
    const qreal cx = metrics_.xOf(text_, line, cursor_) - xoff;
    if (!preedit_.isEmpty()) {
      const QFontMetricsF fm(metrics_.font());
      const QRectF box(cx, y, fm.horizontalAdvance(preedit_), lh);
      painter.fillRect(box, palette().base());
      QFont underlined = metrics_.font();
      underlined.setUnderline(true);
      painter.setFont(underlined);
      painter.setPen(palette().text().color());
      painter.drawText(QPointF(cx, y + metrics_.ascent()), preedit_);
    }
    if (hasFocus() && blinkOn_) painter.fillRect(cursorRect(), palette().text());
  }
}

}  // namespace lvx::openlx::ui
