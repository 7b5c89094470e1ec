// The colouring state each line of the code window starts in, as the line scanner
// leaves it at the end of the line before (an open block comment or string goes on).
//
// States are found when asked for, scanning forward from the last line known; an edit
// forgets the states from its line on, and the scan that follows stops as soon as a
// line after the edit starts in the state it had before, so typing near the top of a
// large file does not scan the rest of it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvx/openlx/syntax_scan.h"
#include "lvx/openlx/text_buffer.h"

namespace lvx::openlx {

class SyntaxLines {
 public:
  // The state `line` of `text` starts in.
  int startState(const TextBuffer& text, int32_t line);
  // Follows an edit of the text, or a new text.
  void changed(const TextChange& change);
  void reset();

 private:
  int scanLine(const TextBuffer& text, int32_t line, int state);

  std::vector<int32_t> states_{0};  // states_[i]: where line i starts; right below valid_
  int32_t valid_ = 1;
  int32_t dirtyEnd_ = 0;  // lines from here on are as they were when their state was found
  std::string bytes_;     // scratch, kept so that scanning does not allocate per line
  std::u16string units_;
  std::vector<SyntaxSpan> spans_;
};

// `utf8` as UTF-16 into `out` (replacing what it held); a malformed sequence becomes
// U+FFFD.
void utf8ToUtf16(std::string_view utf8, std::u16string& out);

}  // namespace lvx::openlx
