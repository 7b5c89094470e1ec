// Which sections of a workspace text the editor reads, and what it reads from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lvx/openlx/workspace_text.h"

namespace lvx::openlx {
namespace {

using Strings = std::vector<std::string>;

TEST(WorkspaceText, PathAndLoadTakeTheFirstBodyVerbatim) {
  struct Case {
    std::string text;
    std::optional<std::string> path, load;
  };
  const Case cases[] = {
      {"#PATH{ /tmp/a b }", " /tmp/a b ", std::nullopt},
      {"#PATH \t\r\n {/x}#PATH{/y}", "/x", std::nullopt},
      {"#LOAD{\"a.dll\"}#LOAD{\"b.dll\"}", std::nullopt, "\"a.dll\""},
      {"#LOAD\r\n{ <c> \"a\" }", std::nullopt, " <c> \"a\" "},
      {"#path{/x} #Load{a}", std::nullopt, std::nullopt},
      {"#PATHS{/x} #LOADX{a}", std::nullopt, std::nullopt},
      {"#PATH x {/x}", std::nullopt, std::nullopt},
      {"#PATH{/open", "/open", std::nullopt},
      {"#PATH{}", "", std::nullopt},
      {std::string("#PATH{/a\0b}", 11), "/a", std::nullopt},
  };
  for (const Case& c : cases) {
    const WorkspaceSections s = scanWorkspace(c.text);
    EXPECT_EQ(s.path, c.path) << c.text;
    EXPECT_EQ(s.load, c.load) << c.text;
  }
}

TEST(WorkspaceText, ListSectionsCollectEveryEntryInOrder) {
  const WorkspaceSections s = scanWorkspace(
      "text before #INT{\"i1\" \"\" <\"not\"> \"i2\"} between\n"
      "#INTEGER{\"no\"} #REAL {\"r1\"}\n#COMPLEX\t{\"c1\"\n\"c2\"}\n"
      "#MODULE{\"a*x.lx\" \"b\"} #INT{\"i3\"} #MODULE{\"c*y.lx\"}");
  EXPECT_EQ(s.intFiles, (Strings{"i1", "i2", "i3"}));
  EXPECT_EQ(s.realFiles, (Strings{"r1"}));
  EXPECT_EQ(s.complexFiles, (Strings{"c1", "c2"}));
  EXPECT_EQ(s.modules, (Strings{"a*x.lx", "b", "c*y.lx"}));
}

TEST(WorkspaceText, BodiesEndAtTheFirstBraceEvenInQuotes) {
  struct Case {
    std::string text;
    Strings modules;
  };
  const Case cases[] = {
      {"#MODULE{\"a}b\" \"c\"}", {}},        // the body is `"a`, an open quote
      {"#MODULE{\"a\" <x } \"b\"}", {"a"}},  // the brace inside the comment ends it
      {"#MODULE{\"a\" <open comment \"b\"}", {"a"}},
      {"#MODULE{\"a\" \"open", {"a"}},
      {"#MODULE{\"a\" \"b\"", {"a", "b"}},  // a body without its brace
      {"#MODULE{\"\" \"\"}", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanWorkspace(c.text).modules, c.modules) << c.text;
}

TEST(WorkspaceText, CommandSectionsKeepTheirTitlesVerbatim) {
  const WorkspaceSections s = scanWorkspace(
      "#COMMAND(Tools ){\"a*a.lx\" \"b*b.lx\"}\n#COMMAND (){ }\n"
      "#COMMAND(No brace) x{\"z*z\"}\n#COMMAND(工具)\r\n{\"c*c.lx\"}\n#COMMAND{\"n*n\"}");
  const std::vector<WorkspaceCommandSection> expected = {
      {"Tools ", {"a*a.lx", "b*b.lx"}}, {"", {}}, {"工具", {"c*c.lx"}}};
  EXPECT_EQ(s.commands, expected);
}

TEST(WorkspaceText, EntriesSkipCommentsAndEmptyPairs) {
  EXPECT_EQ(quotedEntries("<a \"b\"> \"c\" x \"\" \"d e\" <"), (Strings{"c", "d e"}));
  EXPECT_EQ(quotedEntries("\"<x>\""), (Strings{"<x>"}));
}

}  // namespace
}  // namespace lvx::openlx
