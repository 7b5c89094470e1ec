// The code window's text.
#include "lvx/openlx/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace lvx::openlx {
namespace {

// Room the gap gets beyond what an insertion needs, besides an eighth of the text.
constexpr int32_t kGapSlack = 4096;

// True for bytes of the form 10xxxxxx, which in UTF-8 come only second or later in a character;
// the boundary methods step over them.
bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// "\r\n" and lone "\r" become "\n", in place.
void TextBuffer::normaliseLineEnds(std::string& text) {
  // Text without a "\r" returns here untouched. From the first one on, the write index `to` never
  // passes the read index `from`, so nothing unread is overwritten: "a\r\n\rb" becomes "a\n\nb".
  std::size_t from = text.find('\r');
  if (from == std::string::npos) return;
  std::size_t to = from;
  for (; from < text.size(); ++from) {
    const char c = text[from];
    if (c == '\r') {
      text[to++] = '\n';
      if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
    } else {
      text[to++] = c;
    }
  }
  text.resize(to);
}

TextBuffer::TextBuffer() : starts_{0} {}

int32_t TextBuffer::lineOf(int32_t offset) const {
  // The last line that starts at or before `offset`.
  int32_t lo = 0;
  int32_t hi = lineCount() - 1;
  while (lo < hi) {
    // Rounded up, because `lo = mid` must make progress: with lo 0 and hi 1, rounding down would
    // give mid 0 and loop for ever.
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (lineStart(mid) <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int32_t TextBuffer::boundaryAtOrBefore(int32_t offset) const {
  offset = std::clamp(offset, 0, size_);
  // The end of the text counts as a boundary and must not be read with at(). For "é" (C3 A9),
  // offset 1 goes back to 0 and offset 2 stays.
  while (offset > 0 && offset < size_ && isContinuation(at(offset)))
    --offset;
  return offset;
}

int32_t TextBuffer::nextBoundary(int32_t offset) const {
  if (offset >= size_) return size_;
  ++offset;
  while (offset < size_ && isContinuation(at(offset)))
    ++offset;
  return offset;
}

int32_t TextBuffer::previousBoundary(int32_t offset) const {
  if (offset <= 0) return 0;
  --offset;
  while (offset > 0 && isContinuation(at(offset)))
    --offset;
  return offset;
}

void TextBuffer::copy(int32_t begin, int32_t end, std::string& out) const {
  // Out-of-range offsets are clamped and a reversed range becomes empty, so the two copies below
  // stay within the text.
  begin = std::clamp(begin, 0, size_);
  end = std::clamp(end, begin, size_);
  out.resize(static_cast<std::size_t>(end - begin));
  char* to = out.data();
  if (begin < gapStart_) {
    const int32_t n = std::min(end, gapStart_) - begin;
    std::memcpy(to, data_.data() + begin, static_cast<std::size_t>(n));
    to += n;
    begin += n;
  }
  if (begin < end) {
    // A byte behind the gap lies gapLength() further on in data_ than its offset says. A range
    // across the gap takes both copies, `begin` having moved up to gapStart_.
    std::memcpy(to, data_.data() + begin + gapLength(), static_cast<std::size_t>(end - begin));
  }
}

std::string TextBuffer::text(int32_t begin, int32_t end) const {
  std::string out;
  copy(begin, end, out);
  return out;
}

std::string_view TextBuffer::contiguous() {
  // With the gap at the end, the whole text is one run at the front of data_. The view holds only
  // until the next change to the buffer.
  moveGap(size_);
  return {data_.data(), static_cast<std::size_t>(size_)};
}

void TextBuffer::setText(std::string text) {
  // Before the size check, so that the limit applies to the text as it is kept. Whatever can throw
  // comes before the first member is assigned, and a refused text leaves the old one in place.
  normaliseLineEnds(text);
  if (text.size() > static_cast<std::size_t>(kMaxTextBytes)) throw std::length_error("text");
  std::vector<int32_t> starts;
  starts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  starts.push_back(0);
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(
                                         p, '\n', text.size() - (p - text.data())))) != nullptr;) {
    // The start is the byte after the "\n". A final "\n" thus opens an empty last line: "a\nb\n"
    // gives the starts 0, 2 and 4.
    ++p;
    starts.push_back(static_cast<int32_t>(p - text.data()));
  }
  size_ = static_cast<int32_t>(text.size());
  data_ = std::move(text);
  gapStart_ = size_;
  starts_ = std::move(starts);
  stepLine_ = 0;
  step_ = 0;
  // The recorded offsets belong to the old text and would be wrong in the new one.
  undo_.clear();
  redo_.clear();
  mergeable_ = false;
}

void TextBuffer::moveGap(int32_t to) {
  const int32_t gap = gapLength();
  char* d = data_.data();
  if (to < gapStart_) {
    // The bytes between `to` and the gap go to the gap's far end: with a gap of 2, "abcd__ef"
    // moved to 1 becomes "a__bcdef". The ranges may overlap, hence memmove.
    std::memmove(d + to + gap, d + to, static_cast<std::size_t>(gapStart_ - to));
  } else if (to > gapStart_) {
    std::memmove(d + gapStart_, d + gapStart_ + gap, static_cast<std::size_t>(to - gapStart_));
  }
  gapStart_ = to;
}

void TextBuffer::reserveGap(int32_t bytes) {
  if (gapLength() >= bytes) return;
  if (static_cast<int64_t>(size_) + bytes > kMaxTextBytes) throw std::length_error("text");
  // An eighth of the text on top keeps regrowth rare during many small insertions: 8000 bytes and
  // a request for 10 give 13106.
  const int64_t wanted = static_cast<int64_t>(size_) + bytes + size_ / 8 + kGapSlack;
  const auto capacity = static_cast<std::size_t>(std::min<int64_t>(wanted, kMaxTextBytes));
  std::string grown(capacity, '\0');
  const std::size_t after = static_cast<std::size_t>(size_ - gapStart_);
  std::memcpy(grown.data(), data_.data(), static_cast<std::size_t>(gapStart_));
  // The part behind the gap stays flush with the end of data_, so all the new room falls into the
  // gap.
  std::memcpy(grown.data() + capacity - after, data_.data() + data_.size() - after, after);
  data_ = std::move(grown);
}

void TextBuffer::moveStep(int32_t line) {
  // Starts up to `line` become exact; those after it carry the step.
  if (step_ != 0) {
    for (int32_t i = stepLine_ + 1; i <= line; ++i)
      starts_[static_cast<std::size_t>(i)] += step_;
    for (int32_t i = line + 1; i <= stepLine_; ++i)
      starts_[static_cast<std::size_t>(i)] -= step_;
  }
  stepLine_ = line;
}

// Needs 0 <= begin <= end <= size_, and `with` must not view this buffer's own bytes, which move
// here. Replacing "b\nc" in "ab\ncd\nef" by "X" gives delta -2: the starts 0, 3, 6 become 0, 6 and
// the second reads as 4.
TextChange TextBuffer::apply(int32_t begin, int32_t end, std::string_view with) {
  const auto n = static_cast<int32_t>(with.size());
  if (static_cast<int64_t>(size_) - (end - begin) + n > kMaxTextBytes)
    throw std::length_error("text");
  TextChange change;
  change.at = begin;
  change.removed = end - begin;
  change.inserted = n;
  change.line = lineOf(begin);
  const int32_t last = lineOf(end);
  change.removedLines = last - change.line;
  reserveGap(n);  // before anything changes, so that running out of memory changes nothing

  // The lines' starts: those inside the removed range go, those of the inserted text
  // come, and the later ones move by the length difference through the step.
  std::vector<int32_t> added;
  for (int32_t i = 0; i < n; ++i)
    if (with[static_cast<std::size_t>(i)] == '\n') added.push_back(begin + i + 1);
  change.insertedLines = static_cast<int32_t>(added.size());
  moveStep(change.line);
  const int32_t delta = n - (end - begin);
  // The new starts are exact but will lie behind the step's line, where reading adds the step. The
  // coming total is taken off beforehand.
  for (int32_t& s : added)
    s -= step_ + delta;
  const auto first = starts_.begin() + change.line + 1;
  // Equal counts need no shifting of the later starts; typing within a line takes this way with
  // nothing to copy.
  if (change.removedLines == change.insertedLines) {
    std::copy(added.begin(), added.end(), first);
  } else {
    starts_.erase(first, first + change.removedLines);
    starts_.insert(starts_.begin() + change.line + 1, added.begin(), added.end());
  }
  step_ += delta;

  // The bytes: the removed ones join the gap, the inserted ones fill it from its start.
  moveGap(begin);
  size_ -= end - begin;
  if (n > 0) std::memcpy(data_.data() + gapStart_, with.data(), with.size());
  gapStart_ += n;
  size_ += n;
  return change;
}

void TextBuffer::record(int32_t at, std::string removed, std::string_view inserted, EditKind kind) {
  redo_.clear();
  const bool lineEnd = inserted.find('\n') != std::string_view::npos;
  // A line end neither joins the last step nor lets the next edit join it, so undo goes back at
  // most a line of typing at a time.
  if (mergeable_ && !undo_.empty() && undo_.back().kind == kind && !lineEnd) {
    Step& last = undo_.back();
    const auto lastEnd = last.at + static_cast<int32_t>(last.inserted.size());
    if (kind == EditKind::Typing && removed.empty() && lastEnd == at) {
      last.inserted.append(inserted);
      return;
    }
    if (kind == EditKind::Erasing && inserted.empty() && last.inserted.empty()) {
      // Backspace at 4 and then at 3: 3 + 1 equals the old 4, so the byte goes in front.
      if (at + static_cast<int32_t>(removed.size()) == last.at) {  // Backspace
        last.removed.insert(0, removed);
        last.at = at;
        return;
      }
      if (at == last.at) {  // Delete
        last.removed += removed;
        return;
      }
    }
  }
  undo_.push_back(Step{at, std::move(removed), std::string(inserted), kind});
  mergeable_ = kind != EditKind::Other && !lineEnd;
}

TextChange TextBuffer::replace(int32_t begin, int32_t end, std::string_view with, EditKind kind) {
  begin = std::clamp(begin, 0, size_);
  end = std::clamp(end, begin, size_);
  // Taken before apply() turns these bytes into gap. The history is written after it, so a
  // throwing apply() records nothing.
  std::string removed = text(begin, end);
  const TextChange change = apply(begin, end, with);
  record(begin, std::move(removed), with, kind);
  return change;
}

TextChange TextBuffer::undo(int32_t* caret) {
  mergeable_ = false;
  if (undo_.empty()) {
    if (caret) *caret = 0;
    return {};
  }
  // The step leaves the history only once it is applied: a failed one stays.
  const Step& step = undo_.back();
  const TextChange change =
      apply(step.at, step.at + static_cast<int32_t>(step.inserted.size()), step.removed);
  // Read before the move below, which may empty the step's strings. The caret lands behind the
  // restored text.
  if (caret) *caret = step.at + static_cast<int32_t>(step.removed.size());
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  return change;
}

TextChange TextBuffer::redo(int32_t* caret) {
  // Typing after a redo starts a step of its own instead of growing the one just redone.
  mergeable_ = false;
  if (redo_.empty()) {
    if (caret) *caret = 0;
    return {};
  }
  // The step leaves the history only once it is applied: a failed one stays.
  const Step& step = redo_.back();
  const TextChange change =
      apply(step.at, step.at + static_cast<int32_t>(step.removed.size()), step.inserted);
  if (caret) *caret = step.at + static_cast<int32_t>(step.inserted.size());
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  return change;
}

}  // namespace lvx::openlx
