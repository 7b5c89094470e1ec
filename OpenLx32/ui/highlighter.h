// The code window's colouring over the core's line scanner. Each line starts in the
// state its previous line left, so opening or closing a block comment or a string
// re-colours the lines after it.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "code_view.h"
#include "lvx/openlx/syntax_lines.h"
#include "lvx/openlx/syntax_scan.h"

namespace lvx::openlx::ui {

class Highlighter {
 public:
  Highlighter();

  // How one kind of text looks (its span's start and length unused).
  const ColourSpan& look(SyntaxKind kind) const { return looks_[static_cast<std::size_t>(kind)]; }

  // The colours of `line` of `text`, whose UTF-16 units are `units`.
  void colours(const TextBuffer& text, int32_t line, std::u16string_view units,
               std::vector<ColourSpan>& out);
  // Follows an edit of the text, or a new text.
  void changed(const TextChange& change) { lines_.changed(change); }
  // The state `line` starts in.
  int startState(const TextBuffer& text, int32_t line) { return lines_.startState(text, line); }

 private:
  std::array<ColourSpan, kSyntaxKindCount> looks_;
  SyntaxLines lines_;
  std::vector<SyntaxSpan> spans_;  // kept between lines, so scanning does not allocate
};

}  // namespace lvx::openlx::ui
