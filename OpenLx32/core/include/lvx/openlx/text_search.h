// Find and replace over the code window's text, from the current selection on.
//
// The scan starts at the selection's start and moves by whole characters (a multi-byte
// UTF-8 character is stepped over at once). Without match case only ASCII letters
// fold; every other byte, multi-byte characters included, compares exactly. With whole
// word, a match must stand between the start of the text or a space, tab, carriage
// return or line feed and the end of the text or one of those four; punctuation does
// not delimit a word.
//
// Modes:
// - Find: the first match that is not exactly the current selection is selected.
// - Replace: a match that is exactly the current selection is replaced, the caret put
//   after the inserted text, and the next match is selected as Find does; any other
//   match is only selected.
// - ReplaceAll: every match from the selection's start to the end of the text is
//   replaced, each search going on after the text just inserted. When the window did
//   not take a replacement whole (its text limit), the next match lies before the end
//   the replacement should have had: the run stops there instead of going round again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lvx::openlx {

// The text window a search works on. Offsets count bytes of the UTF-8 text.
class SearchTarget {
 public:
  virtual ~SearchTarget() = default;
  virtual std::string text() const = 0;
  // The selection, start not after end (equal: only the caret).
  virtual void selection(int32_t* start, int32_t* end) const = 0;
  // Gives the window the focus, selects [start, end) and brings it into view.
  virtual void select(int32_t start, int32_t end) = 0;
  // Replaces the selection with `text` and puts the caret after what was inserted. The
  // window may take less than the whole text (or nothing) when its limit is reached.
  virtual void replaceSelection(const std::string& text) = 0;
};

enum class SearchMode { Find = 1, Replace = 2, ReplaceAll = 3 };

struct SearchOptions {
  bool wholeWord = false;
  bool matchCase = false;
};

// How a search ended.
enum class SearchEnd {
  Selected,              // a match is selected
  EndOfText,             // nothing (more) found up to the end of the text
  ReplaceAllIncomplete,  // a replacement did not land whole
  NoMemory,              // a copy of the text could not be made
};

// The byte length of the character that starts with `lead` (1 for anything that does
// not start a multi-byte UTF-8 character).
int32_t characterLength(unsigned char lead) noexcept;

// The first match of `what` in `text` at or after `from` (a character boundary), as
// [begin, end); nothing when there is none or `what` is empty.
std::optional<std::pair<int32_t, int32_t>> findMatch(std::string_view text, int32_t from,
                                                     std::string_view what,
                                                     const SearchOptions& options) noexcept;

// Runs one search in `mode` on `target`. `replacement` is used by the replacing modes.
SearchEnd runSearch(SearchTarget& target, SearchMode mode, const std::string& what,
                    const std::string& replacement, const SearchOptions& options);

// Shows the box that ends a search (nothing for Selected), owned by `owner`.
void reportSearchEnd(SearchEnd end, void* owner);

}  // namespace lvx::openlx
