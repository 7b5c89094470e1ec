// The code window's colouring over its text: each line gets the colours of its
// numbers, strings, comments, directives, keywords and functions on the right ranges,
// and an edit that opens or closes a block comment re-colours the lines after it.
#include "highlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lvx/openlx/syntax_lines.h"
#include "test_app.h"

namespace lvx::openlx::ui {
namespace {

class HighlighterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }

  // One letter per UTF-16 unit of line `n`, by the colour it gets: N number, S string,
  // C comment, D directive, K keyword, F function, ? a colour of no kind, blank none.
  std::string marks(int32_t n) {
    std::string bytes;
    std::u16string units;
    text_.copy(text_.lineStart(n), text_.lineEnd(n), bytes);
    utf8ToUtf16(bytes, units);
    std::vector<ColourSpan> spans;
    highlighter_.colours(text_, n, units, spans);
    std::string m(units.size(), ' ');
    for (const ColourSpan& r : spans) {
      char letter = '?';
      for (int k = 0; k < kSyntaxKindCount; ++k) {
        const ColourSpan& look = highlighter_.look(static_cast<SyntaxKind>(k));
        if (r.colour == look.colour && r.bold == look.bold) letter = "NSCDKF"[k];
      }
      for (int p = r.start; p < r.start + r.length; ++p)
        m.at(static_cast<std::size_t>(p)) = letter;
    }
    return m;
  }

  void setText(const char* text) {
    const TextChange all{0, text_.size(), 0, 0, text_.lineCount() - 1, 0};
    text_.setText(text);
    TextChange change = all;
    change.inserted = text_.size();
    change.insertedLines = text_.lineCount() - 1;
    highlighter_.changed(change);
  }
  void replace(int32_t begin, int32_t end, const char* with) {
    highlighter_.changed(text_.replace(begin, end, with));
  }

  std::vector<std::string> allMarks() {
    std::vector<std::string> all;
    for (int32_t n = 0; n < text_.lineCount(); ++n)
      all.push_back(marks(n));
    return all;
  }

  TextBuffer text_;
  Highlighter highlighter_;
};

TEST_F(HighlighterTest, EveryLineGetsTheFormatsOfItsText) {
  setText(
      "#MODULE# i: x=sin(1.5); // 注释\n"
      "while(正, \"s\\\"\") /* open\n"
      "still 2 /* inner */\n"
      "end */ 3e-2i");
  const std::vector<std::string> expected = {
      "DDDDDDDD DD   FFF NNN   CCCCC",
      "KKKKK    SSSSS  CCCCCCC",
      "CCCCCCCCCCCCCCCCCCC",
      "CCCCCC NNNNN",
  };
  EXPECT_EQ(allMarks(), expected);
  EXPECT_EQ(highlighter_.startState(text_, 2), 1);  // the comment goes on
  EXPECT_EQ(highlighter_.startState(text_, 3), 1);
}

TEST_F(HighlighterTest, OpeningAndClosingACommentRecoloursTheLinesAfterIt) {
  setText("1 /* a\nsin(2)\n3 */ 4\n5");
  const std::vector<std::string> commented = {"N CCCC", "CCCCCC", "CCCC N", "N"};
  ASSERT_EQ(allMarks(), commented);

  // Removing "/*" from the first line leaves the lines after it outside any comment
  // (the "*/" on the third line is then a stray mark with no colour).
  replace(2, 4, "");
  EXPECT_EQ(allMarks(), (std::vector<std::string>{"N   ", "FFF N ", "N    N", "N"}));

  // Typing it back comments them out again.
  replace(2, 2, "/*");
  EXPECT_EQ(allMarks(), commented);

  // A quote opening a string that does not close carries it on to the following
  // lines; closing it on the second line gives the rest back.
  replace(0, 0, "\"");
  EXPECT_EQ(allMarks(), (std::vector<std::string>{"SSSSSSS", "SSSSSS", "SSSSSS", "S"}));
  replace(text_.lineEnd(1), text_.lineEnd(1), "\"");
  EXPECT_EQ(allMarks(), (std::vector<std::string>{"SSSSSSS", "SSSSSSS", "N    N", "N"}));
}

}  // namespace
}  // namespace lvx::openlx::ui
