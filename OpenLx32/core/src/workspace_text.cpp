// Finding the sections of a workspace text.
#include "lvx/openlx/workspace_text.h"

#include <functional>

namespace lvx::openlx {
namespace {

// Line breaks count as blanks, so the `{` of a section may stand on a later line than its keyword.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns text.size() when nothing but blanks is left, so callers compare the result with the size
// before they index with it.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at]))
    ++at;
  return at;
}

// The body that starts at `open` (the position after the `{`): up to the first `}` or
// the end of the text. `next` receives the position after the body.
std::string_view bodyAt(std::string_view text, std::size_t open, std::size_t* next) {
  const std::size_t close = text.find('}', open);
  // An unclosed body runs to the end, and `next` at the text's size ends the caller's search.
  // `open` may equal the size when the `{` is the last character; substr then gives an empty view.
  if (close == std::string_view::npos) {
    *next = text.size();
    return text.substr(open);
  }
  *next = close + 1;
  return text.substr(open, close - open);
}

// Calls `visit` with the body of every section `keyword{...}` in order.
void forEachSection(std::string_view text, std::string_view keyword,
                    const std::function<void(std::string_view)>& visit) {
  std::size_t at = 0;
  // The keyword is matched anywhere, without a check for word ends; the brace test below sorts out
  // longer words. In `#INTX{` the character after `#INT` is X, so this is no `#INT` section.
  while ((at = text.find(keyword, at)) != std::string_view::npos) {
    const std::size_t brace = skipBlanks(text, at + keyword.size());
    if (brace < text.size() && text[brace] == '{') {
      std::size_t next = 0;
      visit(bodyAt(text, brace + 1, &next));
      // Going on behind the body keeps a keyword that stands inside it from opening a section of
      // its own in this walk.
      at = next;
    } else {
      at += keyword.size();
    }
  }
}

// Every `#COMMAND(title){...}` section in order.
void forEachCommandSection(std::string_view text,
                           const std::function<void(std::string_view, std::string_view)>& visit) {
  constexpr std::string_view kKeyword = "#COMMAND";
  std::size_t at = 0;
  while ((at = text.find(kKeyword, at)) != std::string_view::npos) {
    // Moved past the keyword before any test, so each `continue` below resumes behind it and
    // cannot find the same one again.
    at += kKeyword.size();
    const std::size_t open = skipBlanks(text, at);
    if (open >= text.size() || text[open] != '(') continue;
    const std::size_t close = text.find(')', open + 1);
    // Every later section would need a `)` too, and none is left, so the whole walk can end here.
    if (close == std::string_view::npos) return;
    const std::size_t brace = skipBlanks(text, close + 1);
    if (brace >= text.size() || text[brace] != '{') continue;
    std::size_t next = 0;
    const std::string_view body = bodyAt(text, brace + 1, &next);
    // The title is passed without its parentheses but with its inner blanks: `( a )` gives " a ".
    visit(text.substr(open + 1, close - open - 1), body);
    at = next;
  }
}

void appendEntries(std::vector<std::string>& to, std::string_view body) {
  for (std::string& e : quotedEntries(body))
    to.push_back(std::move(e));
}

}  // namespace

// Collects the texts between pairs of double quotes. A `<...>` stretch is jumped over with the
// quotes in it, an empty pair adds nothing, and an unclosed `<` or quote ends the walk with what
// was found so far. For example, `<"x"> "a" "" "b` gives the single entry a.
std::vector<std::string> quotedEntries(std::string_view body) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < body.size()) {
    const char c = body[at];
    if (c == '<') {
      const std::size_t end = body.find('>', at + 1);
      if (end == std::string_view::npos) break;
      at = end + 1;
    } else if (c == '"') {
      const std::size_t end = body.find('"', at + 1);
      if (end == std::string_view::npos) break;
      if (end > at + 1) entries.emplace_back(body.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      ++at;
    }
  }
  return entries;
}

WorkspaceSections scanWorkspace(std::string_view text) {
  const std::size_t nul = text.find('\0');
  // Cut before the first walk, so that no section or unclosed body reaches past a zero byte.
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  WorkspaceSections s;
  forEachSection(text, "#PATH", [&](std::string_view body) {
    // The first section wins; later ones are passed over.
    if (!s.path) s.path = std::string(body);
  });
  forEachSection(text, "#LOAD", [&](std::string_view body) {
    if (!s.load) s.load = std::string(body);
  });
  // Unlike the path and load texts, the file lists grow with every section of their keyword, in
  // text order.
  forEachSection(text, "#INT", [&](std::string_view body) { appendEntries(s.intFiles, body); });
  forEachSection(text, "#REAL", [&](std::string_view body) { appendEntries(s.realFiles, body); });
  forEachSection(text, "#COMPLEX",
                 [&](std::string_view body) { appendEntries(s.complexFiles, body); });
  forEachSection(text, "#MODULE", [&](std::string_view body) { appendEntries(s.modules, body); });
  forEachCommandSection(text, [&](std::string_view title, std::string_view body) {
    // Each section adds a command of its own, even when its title repeats or its body holds no
    // quoted entry.
    s.commands.push_back({std::string(title), quotedEntries(body)});
  });
  return s;
}

}  // namespace lvx::openlx
