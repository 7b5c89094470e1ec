// The code window's text: UTF-8 bytes with "\n" line ends in a gap buffer, the start of
// every line, and the history that undo and redo walk.
//
// A file of any size the window's limit admits stays about the size of its text: the
// bytes once (and the gap, an eighth of them at most beyond a fixed slack), four bytes
// per line for its start, and the undo history. Edits near each other cost no more
// than the bytes they move: the gap moves between them, and the line starts after an
// edit carry its length difference as one pending step (the step moves with the edits
// instead of every later start being rewritten). Only an edit that adds or removes
// line ends moves the line table itself.
//
// Offsets count bytes from the start of the text; callers keep them on character
// boundaries (TextBuffer::isBoundary). Nothing here knows about windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lvx::openlx {

// The largest text the buffer holds (the windows' limits are 32-bit byte counts).
inline constexpr int32_t kMaxTextBytes = 0x7FFFFFFE;

// What one edit did: at `at`, `removed` bytes became `inserted` bytes; the lines from
// `line` (the line holding `at`) on were touched, `removedLines` line ends went and
// `insertedLines` came.
struct TextChange {
  int32_t at = 0;
  int32_t removed = 0;
  int32_t inserted = 0;
  int32_t line = 0;
  int32_t removedLines = 0;
  int32_t insertedLines = 0;
};

// How an edit joins the history: typing and erasing one character after another merge
// into one step, as a user undoes them; everything else is a step of its own.
enum class EditKind : uint8_t { Other, Typing, Erasing };

class TextBuffer {
 public:
  TextBuffer();

  int32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Lines: one more than the line ends the text holds.
  int32_t lineCount() const { return static_cast<int32_t>(starts_.size()); }
  int32_t lineStart(int32_t line) const {
    const int32_t s = starts_[static_cast<std::size_t>(line)];
    return line > stepLine_ ? s + step_ : s;
  }
  // Where a line's text ends (before its line end).
  int32_t lineEnd(int32_t line) const {
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : size_;
  }
  int32_t lineLength(int32_t line) const { return lineEnd(line) - lineStart(line); }
  // The line that holds `offset` (the last line for the end of the text).
  int32_t lineOf(int32_t offset) const;

  char at(int32_t offset) const {
    return offset < gapStart_ ? data_[static_cast<std::size_t>(offset)]
                              : data_[static_cast<std::size_t>(offset + gapLength())];
  }
  // Whether `offset` starts a character (or is the end of the text).
  bool isBoundary(int32_t offset) const {
    return offset <= 0 || offset >= size_ ||
           (static_cast<unsigned char>(at(offset)) & 0xC0) != 0x80;
  }
  // The boundary at or before `offset`, and the one after it.
  int32_t boundaryAtOrBefore(int32_t offset) const;
  int32_t nextBoundary(int32_t offset) const;
  int32_t previousBoundary(int32_t offset) const;

  // Bytes [begin, end) into `out` (replacing what it held), and as a new string.
  void copy(int32_t begin, int32_t end, std::string& out) const;
  std::string text(int32_t begin, int32_t end) const;
  std::string text() const { return text(0, size_); }
  // The whole text in one piece, valid until the next edit (the gap moves to the end).
  std::string_view contiguous();

  // "\r\n" and lone "\r" become "\n", in place.
  static void normaliseLineEnds(std::string& text);

  // Replaces the whole text and forgets the history. Line ends "\r\n" and "\r" become
  // "\n"; a text beyond kMaxTextBytes throws std::length_error.
  void setText(std::string text);
  // Replaces [begin, end) with `with`, as one step of the history.
  TextChange replace(int32_t begin, int32_t end, std::string_view with,
                     EditKind kind = EditKind::Other);

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  // Undoes (or redoes) the last step; the change it made, and where the caret goes (after
  // what the step puts back).
  TextChange undo(int32_t* caret);
  TextChange redo(int32_t* caret);
  // The next edit starts a step of its own, even when it would merge.
  void closeStep() { mergeable_ = false; }

 private:
  struct Step {
    int32_t at;
    std::string removed;
    std::string inserted;
    EditKind kind;
  };

  int32_t gapLength() const { return static_cast<int32_t>(data_.size()) - size_; }
  void moveGap(int32_t to);
  void reserveGap(int32_t bytes);
  TextChange apply(int32_t begin, int32_t end, std::string_view with);
  void moveStep(int32_t line);
  void record(int32_t at, std::string removed, std::string_view inserted, EditKind kind);

  std::string data_;  // text before the gap, the gap, text after it
  int32_t gapStart_ = 0;
  int32_t size_ = 0;
  // starts_[i] is where line i starts; those after stepLine_ are short by step_.
  std::vector<int32_t> starts_;
  int32_t stepLine_ = 0;
  int32_t step_ = 0;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool mergeable_ = false;
};

}  // namespace lvx::openlx
