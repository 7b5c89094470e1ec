// A plain-text view for texts of any size the code window's limit admits: the text in
// a TextBuffer, drawn a screen of lines at a time (a line of megabytes only where it
// shows), never laid out whole. Editing as users know it from text fields: the caret
// and selection by keys and mouse, words, pages, the clipboard (and the X11 selection),
// input methods, text dropped on it, undo and redo.
//
// The view keeps a limit on the text's length in bytes of UTF-8: what the user types,
// pastes, drops or composes is refused as a whole when the text would outgrow it, and the view
// calls limitReached. One range of the text can be marked (the code window's compile
// error); the mark follows edits around it.
//
// The view has no signals: its owner hears of changes through the callbacks.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lvx/openlx/text_buffer.h"
#include "text_metrics.h"

namespace lvx::openlx::ui {

// A coloured part of a line, in UTF-16 units of the line.
struct ColourSpan {
  int start;
  int length;
  QColor colour;
  bool bold;
};

// Lines longer than this (bytes) are drawn piece by piece and without colours.
inline constexpr int32_t kWholeLineBytes = 16384;

class CodeView : public QAbstractScrollArea {
 public:
  explicit CodeView(QWidget* parent = nullptr);
  ~CodeView() override;

  const TextBuffer& buffer() const { return text_; }
  std::string text() const { return text_.text(); }
  // The whole text in one piece, valid until the next edit.
  std::string_view contiguousText() { return text_.contiguous(); }
  // A new text: the caret at its start, no mark, nothing to undo.
  void setPlainText(std::string text);
  bool isEmpty() const { return text_.empty(); }

  int32_t byteLimit() const { return limit_; }
  void setByteLimit(int32_t limit) { limit_ = limit; }
  int32_t textBytes() const { return text_.size(); }

  // The caret and the selection (the anchor is the selection's other end).
  int32_t cursorPosition() const { return cursor_; }
  int32_t anchorPosition() const { return anchor_; }
  int32_t selectionStart() const { return std::min(cursor_, anchor_); }
  int32_t selectionEnd() const { return std::max(cursor_, anchor_); }
  bool hasSelection() const { return cursor_ != anchor_; }
  std::string selectedText() const { return text_.text(selectionStart(), selectionEnd()); }
  // Selects [anchor, cursor) (snapped to characters) and shows the caret.
  void select(int32_t anchor, int32_t cursor);
  void setCursorPosition(int32_t offset) { select(offset, offset); }
  void moveToEnd() { setCursorPosition(text_.size()); }

  // Replaces the selection with `utf8` as the user's edit: refused (false) beyond the
  // limit.
  bool insertText(std::string_view utf8, EditKind kind = EditKind::Other);
  // Replaces the selection whatever the limit (searches and programs check it first).
  void replaceSelection(std::string_view utf8);
  void deleteSelection();

  bool canUndo() const { return text_.canUndo(); }
  bool canRedo() const { return text_.canRedo(); }
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void selectAll() { select(0, text_.size()); }

  // The marked range (empty: none).
  void setMark(int32_t start, int32_t end);
  void clearMark() { setMark(0, 0); }
  int32_t markStart() const { return markStart_; }
  int32_t markEnd() const { return markEnd_; }

  void ensureCursorVisible();
  // The caret's rectangle in the viewport.
  QRect cursorRect() const;
  int32_t firstVisibleLine() const;
  int lineHeight() const { return metrics_.lineHeight(); }
  // The x of byte `offset` in the viewport.
  int viewportX(int32_t offset) const;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Told after every change of the text (setPlainText included).
  std::function<void()> onTextChanged;
  // Told after every change of the text, the selection or what can be undone.
  std::function<void()> onStateChanged;
  // Asked for a context menu at a global position.
  std::function<void(const QPoint&)> onContextMenu;

 protected:
  // An edit of the user was refused because of the limit.
  virtual void limitReached() {}
  // The colours of `line` (its text in `units`), empty for none.
  virtual void lineColours(int32_t line, std::u16string_view units, std::vector<ColourSpan>& out);
  // After an edit, before the view repaints.
  virtual void textEdited(const TextChange& change);
  virtual void scrolled() {}

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  struct LinePaint;
  void edit(int32_t begin, int32_t end, std::string_view with, EditKind kind);
  void afterChange(const TextChange& change, int32_t caret);
  void moveCursor(int32_t offset, bool keepAnchor);
  bool moveByKey(QKeyEvent* event);
  bool editByKey(QKeyEvent* event);
  int32_t wordStart(int32_t offset) const;
  int32_t wordEnd(int32_t offset) const;
  int32_t offsetAtPoint(const QPoint& point);
  int32_t visibleRows() const;
  void updateScrollBars();
  void restartBlink();
  void stateChanged();
  void copyToSelectionClipboard();
  void paintLine(QPainter& painter, int32_t line, int y, const QRect& area);

  TextBuffer text_;
  mutable TextMetrics metrics_;
  int32_t cursor_ = 0;
  int32_t anchor_ = 0;
  qreal preferredX_ = -1;  // the x up and down keep, -1: the caret's
  int32_t limit_ = 30000;
  int32_t markStart_ = 0;
  int32_t markEnd_ = 0;
  QString preedit_;  // an input method's text being composed
  int preeditCursor_ = 0;
  bool blinkOn_ = true;
  bool dragging_ = false;
  QPoint dragPoint_;
  QBasicTimer blink_;
  QBasicTimer dragScroll_;
  std::vector<ColourSpan> spans_;  // scratch for painting
  std::u16string units_;
  std::string bytes_;
};

}  // namespace lvx::openlx::ui
