// The colouring state at the start of each line.
#include "lvx/openlx/syntax_lines.h"

#include <algorithm>

namespace lvx::openlx {

void utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  out.resize(utf8.size());
  char16_t* to = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *to++ = c;
      ++p;
      continue;
    }
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (c >= 0xF8) length = 0;
    char32_t code = length == 4 ? (c & 0x07) : length == 3 ? (c & 0x0F) : (c & 0x1F);
    bool ok = length > 0 && end - p >= length;
    for (int i = 1; ok && i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    if (!ok) {
      *to++ = 0xFFFD;
      ++p;
      continue;
    }
    p += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(code);
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

int SyntaxLines::scanLine(const TextBuffer& text, int32_t line, int state) {
  text.copy(text.lineStart(line), text.lineEnd(line), bytes_);
  utf8ToUtf16(bytes_, units_);
  return scanSyntaxLine(units_, state, spans_);
}

int SyntaxLines::startState(const TextBuffer& text, int32_t line) {
  line = std::clamp(line, 0, text.lineCount() - 1);
  while (valid_ <= line) {
    const int state = scanLine(text, valid_ - 1, states_[static_cast<std::size_t>(valid_ - 1)]);
    if (static_cast<std::size_t>(valid_) < states_.size()) {
      if (valid_ >= dirtyEnd_ && states_[static_cast<std::size_t>(valid_)] == state) {
        // Past the edits and in the state it had: the lines after it are as they were.
        valid_ = static_cast<int32_t>(states_.size());
        continue;
      }
      states_[static_cast<std::size_t>(valid_)] = state;
    } else {
      states_.push_back(state);
    }
    ++valid_;
  }
  return states_[static_cast<std::size_t>(line)];
}

void SyntaxLines::changed(const TextChange& change) {
  const auto first = static_cast<std::size_t>(change.line) + 1;
  if (first < states_.size()) {
    const std::size_t gone = std::min<std::size_t>(change.removedLines, states_.size() - first);
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(first),
                  states_.begin() + static_cast<std::ptrdiff_t>(first + gone));
    states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(first),
                   static_cast<std::size_t>(change.insertedLines), -1);
  }
  valid_ = std::min(valid_, change.line + 1);
  if (dirtyEnd_ > change.line)
    dirtyEnd_ = std::max(change.line, dirtyEnd_ + change.insertedLines - change.removedLines);
  dirtyEnd_ = std::max(dirtyEnd_, change.line + change.insertedLines + 1);
}

void SyntaxLines::reset() {
  states_.assign(1, 0);
  valid_ = 1;
  dirtyEnd_ = 0;
}

}  // namespace lvx::openlx
