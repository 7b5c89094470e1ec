// Find and replace over the code window's text.
#include "lvx/openlx/text_search.h"

#include <algorithm>
#include <new>

#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx {
namespace {

bool isWordDelimiter(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char foldAscii(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether `what` stands at `at` in `text`.
bool matchesAt(std::string_view text, std::size_t at, std::string_view what,
               bool matchCase) noexcept {
  if (text.size() - at < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k) {
    const char a = text[at + k], b = what[k];
    if (matchCase ? a != b : foldAscii(a) != foldAscii(b)) return false;
  }
  return true;
}

}  // namespace

int32_t characterLength(unsigned char lead) noexcept {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  return 1;
}

std::optional<std::pair<int32_t, int32_t>> findMatch(std::string_view text, int32_t from,
                                                     std::string_view what,
                                                     const SearchOptions& options) noexcept {
  if (what.empty() || from < 0) return std::nullopt;
  std::size_t j = static_cast<std::size_t>(from);
  while (j < text.size()) {
    const bool startsWord = !options.wholeWord || j == 0 || isWordDelimiter(text[j - 1]);
    if (startsWord && matchesAt(text, j, what, options.matchCase)) {
      const std::size_t i = j + what.size();
      if (!options.wholeWord || i == text.size() || isWordDelimiter(text[i])) {
        return std::pair{static_cast<int32_t>(j), static_cast<int32_t>(i)};
      }
    }
    j += static_cast<std::size_t>(characterLength(static_cast<unsigned char>(text[j])));
  }
  return std::nullopt;
}

SearchEnd runSearch(SearchTarget& target, SearchMode mode, const std::string& what,
                    const std::string& replacement, const SearchOptions& options) {
  try {
    // Where the last replacement of a replace-all run should have ended.
    int64_t replacedEnd = 0;
    for (;;) {
      const std::string text = target.text();
      int32_t start = 0, end = 0;
      target.selection(&start, &end);
      const auto length = static_cast<int32_t>(text.size());
      start = std::clamp(start, 0, length);
      end = std::clamp(end, start, length);

      int32_t from = start;
      std::optional<std::pair<int32_t, int32_t>> match;
      for (;;) {
        match = findMatch(text, from, what, options);
        // Find skips the match that is selected already; the other modes act on it.
        if (!match || mode != SearchMode::Find || match->first != start || match->second != end) {
          break;
        }
        from = match->first + characterLength(static_cast<unsigned char>(text[match->first]));
      }
      if (!match) return SearchEnd::EndOfText;
      const auto [j, i] = *match;

      if (mode == SearchMode::ReplaceAll) {
        if (j < replacedEnd) return SearchEnd::ReplaceAllIncomplete;
        target.select(j, i);
        target.replaceSelection(replacement);
        replacedEnd = static_cast<int64_t>(j) + static_cast<int64_t>(replacement.size());
        continue;
      }
      if (mode == SearchMode::Replace && j == start && i == end) {
        target.replaceSelection(replacement);
        mode = SearchMode::Find;
        continue;
      }
      target.select(j, i);
      return SearchEnd::Selected;
    }
  } catch (const std::bad_alloc&) {
    return SearchEnd::NoMemory;
  }
}

void reportSearchEnd(SearchEnd end, void* owner) {
  switch (end) {
    case SearchEnd::Selected:
      return;
    case SearchEnd::EndOfText:
      platform::messageBox(owner, text::kEndOfText, text::kFindCaption, platform::MB_OK);
      return;
    case SearchEnd::ReplaceAllIncomplete:
      platform::messageBox(owner, text::kReplaceAllIncomplete, text::kFindCaption, platform::MB_OK);
      return;
    case SearchEnd::NoMemory:
      platform::messageBox(owner, text::kFindNoMemory, text::kCaption, platform::MB_OK);
      return;
  }
}

}  // namespace lvx::openlx
