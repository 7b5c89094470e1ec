// The code window's text: edits, line starts, the history, and the colouring states of
// its lines, each checked against a plain string that takes the same edits.
#include "lvx/openlx/text_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lvx/openlx/syntax_lines.h"

namespace lvx::openlx {
namespace {

std::vector<int32_t> startsOf(const std::string& text) {
  std::vector<int32_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(static_cast<int32_t>(i + 1));
  return starts;
}

void expectSame(const TextBuffer& buffer, const std::string& model) {
  ASSERT_EQ(buffer.text(), model);
  const std::vector<int32_t> starts = startsOf(model);
  ASSERT_EQ(buffer.lineCount(), static_cast<int32_t>(starts.size()));
  for (std::size_t i = 0; i < starts.size(); ++i) {
    ASSERT_EQ(buffer.lineStart(static_cast<int32_t>(i)), starts[i]) << "line " << i;
    ASSERT_EQ(buffer.lineOf(starts[i]), static_cast<int32_t>(i));
  }
}

TEST(TextBuffer, LineEndsOfAFileBecomeLineFeeds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc\n"},
      {"\r\r\n\n", "\n\n\n"},
      {"no ends", "no ends"},
      {"", ""},
      {"\r", "\n"},
  };
  for (const auto& c : cases) {
    TextBuffer b;
    b.setText(c.in);
    expectSame(b, c.out);
  }
}

TEST(TextBuffer, LineOfEveryOffsetAndLineEnds) {
  TextBuffer b;
  b.setText("ab\n\ncd");
  const int32_t lines[] = {0, 0, 0, 1, 2, 2, 2};
  for (int32_t o = 0; o <= b.size(); ++o)
    EXPECT_EQ(b.lineOf(o), lines[o]) << o;
  EXPECT_EQ(b.lineEnd(0), 2);
  EXPECT_EQ(b.lineEnd(1), 3);
  EXPECT_EQ(b.lineEnd(2), 6);
  EXPECT_EQ(b.lineLength(1), 0);
}

TEST(TextBuffer, CharacterBoundariesStepOverWholeCharacters) {
  TextBuffer b;
  b.setText("a中😀b");  // 1 + 3 + 4 + 1 bytes
  EXPECT_EQ(b.nextBoundary(0), 1);
  EXPECT_EQ(b.nextBoundary(1), 4);
  EXPECT_EQ(b.nextBoundary(4), 8);
  EXPECT_EQ(b.previousBoundary(8), 4);
  EXPECT_EQ(b.previousBoundary(4), 1);
  EXPECT_EQ(b.boundaryAtOrBefore(6), 4);
  EXPECT_FALSE(b.isBoundary(2));
  EXPECT_TRUE(b.isBoundary(9));
}

TEST(TextBuffer, RandomEditsUndoAndRedoMatchAPlainString) {
  std::mt19937 rng(12345);
  const std::string pieces[] = {"", "x", "\n", "ab\ncd", "\n\n", "中文", "long piece of text\n"};
  TextBuffer b;
  std::string model = "first\nsecond\nthird";
  b.setText(model);
  std::vector<std::string> history{model};
  for (int round = 0; round < 3000; ++round) {
    const int32_t size = b.size();
    const int32_t begin = std::uniform_int_distribution<int32_t>(0, size)(rng);
    const int32_t end = std::min(size, begin + std::uniform_int_distribution<int32_t>(0, 8)(rng));
    const std::string& with = pieces[rng() % std::size(pieces)];
    const TextChange c = b.replace(begin, end, with, EditKind::Other);
    EXPECT_EQ(c.line, static_cast<int32_t>(startsOf(model.substr(0, begin)).size()) - 1);
    EXPECT_EQ(c.insertedLines, static_cast<int32_t>(startsOf(with).size()) - 1);
    model.replace(begin, end - begin, with);
    history.push_back(model);
    if (round % 97 == 0) expectSame(b, model);
  }
  expectSame(b, model);
  // Back through every step, and forward again.
  for (std::size_t i = history.size() - 1; i-- > 0;) {
    int32_t caret = -1;
    b.undo(&caret);
    if (i % 301 == 0) expectSame(b, history[i]);
  }
  EXPECT_FALSE(b.canUndo());
  expectSame(b, history.front());
  while (b.canRedo())
    b.redo(nullptr);
  expectSame(b, model);
}

TEST(TextBuffer, TypingAndErasingMergeIntoOneStepUntilALineEnd) {
  TextBuffer b;
  b.setText("");
  b.replace(0, 0, "a", EditKind::Typing);
  b.replace(1, 1, "b", EditKind::Typing);
  b.replace(2, 2, "\n", EditKind::Typing);
  b.replace(3, 3, "c", EditKind::Typing);
  b.replace(4, 4, "d", EditKind::Typing);
  int32_t caret = -1;
  b.undo(&caret);
  EXPECT_EQ(b.text(), "ab\n");
  EXPECT_EQ(caret, 3);
  b.undo(&caret);
  EXPECT_EQ(b.text(), "ab");
  b.undo(&caret);
  EXPECT_EQ(b.text(), "");
  b.redo(&caret);
  EXPECT_EQ(b.text(), "ab");
  EXPECT_EQ(caret, 2);

  // Backspace twice and Delete twice: two steps, the erased text back in place.
  b.setText("012345");
  b.replace(2, 3, "", EditKind::Erasing);
  b.replace(1, 2, "", EditKind::Erasing);
  EXPECT_EQ(b.text(), "0345");
  b.closeStep();
  b.replace(1, 2, "", EditKind::Erasing);
  b.replace(1, 2, "", EditKind::Erasing);
  EXPECT_EQ(b.text(), "05");
  b.undo(&caret);
  EXPECT_EQ(b.text(), "0345");
  b.undo(&caret);
  EXPECT_EQ(b.text(), "012345");
  EXPECT_EQ(caret, 3);
  // A new edit forgets what could be redone.
  b.replace(0, 0, "z");
  EXPECT_FALSE(b.canRedo());
}

TEST(TextBuffer, ContiguousTextAndCopiesAcrossTheGap) {
  TextBuffer b;
  b.setText("hello world");
  b.replace(5, 5, ",");
  std::string piece;
  b.copy(3, 9, piece);
  EXPECT_EQ(piece, "lo, wo");
  EXPECT_EQ(b.contiguous(), "hello, world");
  b.replace(0, 1, "J");
  EXPECT_EQ(b.text(), "Jello, world");
}

// The colouring states after edits are those of a scan from the top.
TEST(SyntaxLines, StatesAfterEditsAreThoseOfAFreshScan) {
  std::mt19937 rng(777);
  const std::string pieces[] = {"/*", "*/", "\"", "\n", "x=1;\n", "// c\n", "a", "\\"};
  TextBuffer b;
  std::string start;
  for (int i = 0; i < 200; ++i)
    start += i % 7 == 0 ? "/* open\n" : i % 11 == 0 ? "*/ x\n" : "y = \"s\" + 2;\n";
  b.setText(start);
  SyntaxLines lines;
  for (int round = 0; round < 400; ++round) {
    const int32_t at = std::uniform_int_distribution<int32_t>(0, b.size())(rng);
    const int32_t end = std::min(b.size(), at + static_cast<int32_t>(rng() % 4));
    lines.changed(b.replace(at, end, pieces[rng() % std::size(pieces)]));
    const int32_t probe = std::uniform_int_distribution<int32_t>(0, b.lineCount() - 1)(rng);
    const int got = lines.startState(b, probe);
    SyntaxLines fresh;
    ASSERT_EQ(got, fresh.startState(b, probe)) << "round " << round << " line " << probe;
  }
  SyntaxLines fresh;
  for (int32_t i = 0; i < b.lineCount(); ++i)
    ASSERT_EQ(lines.startState(b, i), fresh.startState(b, i)) << i;
}

TEST(SyntaxLines, Utf8BecomesUtf16WithMalformedBytesReplaced) {
  std::u16string out;
  utf8ToUtf16("a中😀", out);
  EXPECT_EQ(out, u"a中😀");
  utf8ToUtf16("\xE4\xB8x\xFF", out);
  EXPECT_EQ(out, u"\uFFFD\uFFFDx\uFFFD");
}

}  // namespace
}  // namespace lvx::openlx
