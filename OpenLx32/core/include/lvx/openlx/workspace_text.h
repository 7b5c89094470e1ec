// The sections of a workspace text, as the editor finds them.
//
// Section keywords are upper case and matched exactly: `#PATH`, `#LOAD`, `#INT`, `#REAL`,
// `#COMPLEX`, `#MODULE` and `#COMMAND(title)`. Between a keyword (for `#COMMAND`, its
// closing parenthesis) and the opening brace any number of spaces, tabs, carriage
// returns and line feeds may stand; anything else there means the keyword does not
// start a section (so `#INTEGER{` is no `#INT` section). A body ends at the first `}`
// after its `{`, even inside quotes, or at the end of the text. Every other character
// of the text is ignored.
//
// In every body but `#PATH`'s, text from `<` to the next `>` is a comment and only the
// texts between pairs of double quotes are entries; an empty pair is skipped. A comment
// or a quote that is not closed ends the body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvx::openlx {

struct WorkspaceCommandSection {
  std::string title;                 // everything between the parentheses, verbatim
  std::vector<std::string> entries;  // "name*path" entries, in order
  bool operator==(const WorkspaceCommandSection&) const = default;
};

struct WorkspaceSections {
  std::optional<std::string> path;  // the first #PATH body, verbatim
  std::optional<std::string> load;  // the first #LOAD body, verbatim (a library list)
  // The entries of every section of each kind, in text order.
  std::vector<std::string> intFiles;
  std::vector<std::string> realFiles;
  std::vector<std::string> complexFiles;
  std::vector<std::string> modules;
  std::vector<WorkspaceCommandSection> commands;
};

// Reads every section of `text` (a NUL byte ends it).
WorkspaceSections scanWorkspace(std::string_view text);

// The entries of a section body (comments and empty pairs left out).
std::vector<std::string> quotedEntries(std::string_view body);

}  // namespace lvx::openlx
