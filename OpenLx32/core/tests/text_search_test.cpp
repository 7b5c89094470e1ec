// Find and replace over a text window: the match rules, the three modes and how each
// search ends.
#include <gtest/gtest.h>

#include <string>

#include "lvx/openlx/text_search.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::test {
namespace {

// A text window in memory; an edit that would make the text longer than `limit` bytes
// (when not 0) is refused whole, as the code window refuses it.
class FakeTarget : public SearchTarget {
 public:
  std::string content;
  int32_t start = 0, end = 0;
  int32_t limit = 0;
  int selects = 0;

  std::string text() const override { return content; }
  void selection(int32_t* s, int32_t* e) const override {
    *s = start;
    *e = end;
  }
  void select(int32_t s, int32_t e) override {
    ++selects;
    start = s;
    end = e;
  }
  void replaceSelection(const std::string& with) override {
    if (limit != 0 && content.size() - static_cast<std::size_t>(end - start) + with.size() >
                          static_cast<std::size_t>(limit)) {
      return;
    }
    content.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), with);
    start = end = start + static_cast<int32_t>(with.size());
  }
};

struct SearchCase {
  const char* label;
  std::string text;
  int32_t start, end;  // the selection before
  SearchMode mode;
  std::string what, with;
  SearchOptions options;
  // After:
  SearchEnd result;
  std::string textAfter;  // "" for the text unchanged
  int32_t startAfter, endAfter;
};

std::ostream& operator<<(std::ostream& os, const SearchCase& c) {
  return os << c.label;
}

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, EndsAsExpected) {
  const SearchCase& c = GetParam();
  FakeTarget target;
  target.content = c.text;
  target.start = c.start;
  target.end = c.end;
  EXPECT_EQ(runSearch(target, c.mode, c.what, c.with, c.options), c.result);
  EXPECT_EQ(target.content, c.textAfter.empty() ? c.text : c.textAfter);
  EXPECT_EQ(target.start, c.startAfter);
  EXPECT_EQ(target.end, c.endAfter);
}

constexpr SearchMode kFind = SearchMode::Find;
constexpr SearchMode kReplace = SearchMode::Replace;
constexpr SearchMode kAll = SearchMode::ReplaceAll;
constexpr SearchOptions kPlain{false, false};
constexpr SearchOptions kWord{true, false};
constexpr SearchOptions kCase{false, true};
constexpr SearchOptions kWordCase{true, true};
constexpr SearchEnd kSelected = SearchEnd::Selected;
constexpr SearchEnd kEnd = SearchEnd::EndOfText;

// "正弦" is 6 bytes, "值" 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, Search,
    ::testing::Values(SearchCase{"find_from_caret", "a sin b sin", 0, 0, kFind, "sin", "", kPlain,
                                 kSelected, "", 2, 5},
                      SearchCase{"find_starts_at_selection_start", "sin sin", 1, 1, kFind, "sin",
                                 "", kPlain, kSelected, "", 4, 7},
                      SearchCase{"find_next_skips_the_selected_match", "sin sin", 0, 3, kFind,
                                 "sin", "", kPlain, kSelected, "", 4, 7},
                      SearchCase{"only_match_selected_ends", "x sin y", 2, 5, kFind, "sin", "",
                                 kPlain, kEnd, "", 2, 5},
                      SearchCase{"nothing_found_keeps_selection", "abc", 1, 2, kFind, "z", "",
                                 kPlain, kEnd, "", 1, 2},
                      SearchCase{"empty_find_text_finds_nothing", "abc", 0, 0, kFind, "", "",
                                 kPlain, kEnd, "", 0, 0},
                      SearchCase{"case_folds_ascii", "a SIN", 0, 0, kFind, "sIn", "", kPlain,
                                 kSelected, "", 2, 5},
                      SearchCase{"only_letters_fold", "a[b {b", 0, 0, kFind, "{B", "", kPlain,
                                 kSelected, "", 4, 6},
                      SearchCase{"find_next_overlapping_match", "aaa", 0, 2, kFind, "aa", "",
                                 kPlain, kSelected, "", 1, 3},
                      SearchCase{"match_case_exact", "SIN sin", 0, 0, kFind, "sin", "", kCase,
                                 kSelected, "", 4, 7},
                      SearchCase{"chinese_text", "值=正弦(x)", 0, 0, kFind, "正弦", "", kPlain,
                                 kSelected, "", 4, 10},
                      SearchCase{"multibyte_letters_never_fold", "ÄB äb", 0, 0, kFind, "äb", "",
                                 kPlain, kSelected, "", 4, 7},
                      SearchCase{"scan_steps_over_whole_characters", "正弦", 0, 0, kFind, "\xa3",
                                 "", kPlain, kEnd, "", 0, 0},
                      SearchCase{"whole_word_between_blanks", "sinh sin\tsin", 0, 0, kFind, "sin",
                                 "", kWord, kSelected, "", 5, 8},
                      SearchCase{"whole_word_at_line_start_and_end", "x\r\nsin", 0, 0, kFind, "sin",
                                 "", kWord, kSelected, "", 3, 6},
                      SearchCase{"whole_word_parenthesis_breaks", "sin(x) sin,1", 0, 0, kFind,
                                 "sin", "", kWord, kEnd, "", 0, 0},
                      SearchCase{"whole_word_punctuation_before", "(sin x", 0, 0, kFind, "sin", "",
                                 kWordCase, kEnd, "", 0, 0},
                      SearchCase{"whole_word_chinese", "正弦函数 正弦", 0, 0, kFind, "正弦", "",
                                 kWord, kSelected, "", 13, 19},
                      SearchCase{"replace_with_nothing_selected_selects", "a sin b sin", 0, 0,
                                 kReplace, "sin", "cos", kPlain, kSelected, "", 2, 5},
                      SearchCase{"replace_selected_then_selects_next", "a sin b sin", 2, 5,
                                 kReplace, "sin", "cos", kPlain, kSelected, "a cos b sin", 8, 11},
                      SearchCase{"replace_last_ends_after_it", "a sin b", 2, 5, kReplace, "SIN",
                                 "正弦", kPlain, kEnd, "a 正弦 b", 8, 8},
                      SearchCase{"replace_by_longer_text_holding_the_find_text", "x x", 0, 1,
                                 kReplace, "x", "xx", kPlain, kSelected, "xx x", 3, 4},
                      SearchCase{"replace_all_whole_text", "sin+sin*sin", 0, 0, kAll, "sin", "cos",
                                 kPlain, kEnd, "cos+cos*cos", 11, 11},
                      SearchCase{"replace_all_from_the_middle", "sin+sin*sin", 4, 4, kAll, "sin",
                                 "f", kPlain, kEnd, "sin+f*f", 7, 7},
                      SearchCase{"replace_all_with_text_holding_the_find_text", "a a", 0, 0, kAll,
                                 "a", "aa", kPlain, kEnd, "aa aa", 5, 5},
                      SearchCase{"replace_all_with_nothing", "a,b,c", 0, 0, kAll, ",", "", kPlain,
                                 kEnd, "abc", 2, 2},
                      SearchCase{"replace_all_whole_words_only", "x xy x", 0, 0, kAll, "x", "正",
                                 kWord, kEnd, "正 xy 正", 10, 10},
                      SearchCase{"replace_all_nothing_to_replace", "abc", 1, 1, kAll, "z", "y",
                                 kPlain, kEnd, "", 1, 1}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.label); });

// A window that does not take a replacement (its limit is reached) leaves the match in
// place: replace all stops there instead of finding it again and again.
TEST(SearchLimit, ReplaceAllStopsWhenAReplacementDidNotLand) {
  FakeTarget target;
  target.content = "a a a";
  target.limit = 7;
  EXPECT_EQ(runSearch(target, kAll, "a", "bbb", kPlain), SearchEnd::ReplaceAllIncomplete);
  EXPECT_EQ(target.content, "bbb a a");
  EXPECT_EQ(target.start, 4);
  EXPECT_EQ(target.end, 5);
}

TEST(SearchFindMatch, StartsAtACharacterAndStepsOverWholeOnes) {
  EXPECT_EQ(findMatch("ab正ab", 2, "AB", kPlain), (std::pair<int32_t, int32_t>{5, 7}));
  EXPECT_EQ(findMatch("ab", 2, "b", kPlain), std::nullopt);
  EXPECT_EQ(characterLength(0xE6), 3);
  EXPECT_EQ(characterLength('a'), 1);
  EXPECT_EQ(characterLength(0xF0), 4);
  EXPECT_EQ(characterLength(0x80), 1);
}

TEST(SearchReport, EachEndHasItsBox) {
  platform::ScriptedPresenter presenter;
  int owner = 0;
  for (const SearchEnd end : {SearchEnd::Selected, SearchEnd::EndOfText,
                              SearchEnd::ReplaceAllIncomplete, SearchEnd::NoMemory}) {
    reportSearchEnd(end, &owner);
  }
  const std::vector<platform::MessageBoxRequest> shown = presenter.boxes();
  ASSERT_EQ(shown.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {text::kEndOfText, text::kFindCaption},
      {text::kReplaceAllIncomplete, text::kFindCaption},
      {text::kFindNoMemory, text::kCaption}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].first);
    EXPECT_EQ(shown[i].caption, expected[i].second);
    EXPECT_EQ(shown[i].owner, &owner);
  }
}

}  // namespace
}  // namespace lvx::openlx::test
