// A host's library set against the real engine and real probe libraries: what a list
// loads, what each failure shows, and the order of the probes' init and free calls.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace lvx::hosttest {
namespace {

INSTANTIATE_TEST_SUITE_P(Hosts, EachHost, ::testing::Values(kEditor, kAutoRunner),
                         [](const ::testing::TestParamInfo<Host>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(EachHost, InitialisesInListOrderAndFreesInReverse) {
  const std::pair<std::string, std::string> orders[] = {{"a", "b"}, {"b", "a"}};
  for (const auto& [first, second] : orders) {
    SCOPED_TRACE(first + " then " + second);
    const std::string& pathFirst = first == "a" ? kProbeA : kProbeB;
    const std::string& pathSecond = first == "a" ? kProbeB : kProbeA;
    g_journal.clear();
    LibrarySet set = makeSet();
    set.loadList(" " + quoted(pathFirst) + "\r\n\t" + quoted(pathSecond) + " ");

    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(set.handles(), (std::vector{handleOf(pathFirst), handleOf(pathSecond)}));
    EXPECT_EQ(g_journal, (Strings{first + ":1", second + ":1"}));
    EXPECT_EQ(registeredProbes(), (Strings{"a", "b"}));

    set.freeAll();
    EXPECT_EQ(set.count(), 0);
    EXPECT_TRUE(set.handles().empty());
    EXPECT_EQ(g_journal, (Strings{first + ":1", second + ":1", second + ":0", first + ":0"}));
    EXPECT_TRUE(registeredProbes().empty());
    EXPECT_FALSE(isLoaded(kProbeA));
    EXPECT_FALSE(isLoaded(kProbeB));
    set.freeAll();  // nothing left to free
    EXPECT_EQ(g_journal.size(), 4u);
  }
  EXPECT_EQ(boxes(), std::vector<Box>{});
}

TEST_P(EachHost, DestroyingTheSetFreesWhatItHolds) {
  {
    LibrarySet set = makeSet();
    set.loadList(quoted(kProbeA) + quoted(kProbeB));
    EXPECT_EQ(set.count(), 2);
  }
  EXPECT_EQ(g_journal, (Strings{"a:1", "b:1", "b:0", "a:0"}));
  EXPECT_TRUE(registeredProbes().empty());
}

TEST_P(EachHost, CommentsAndQuotesDecideWhatIsNamed) {
  const std::string a = quoted(kProbeA);
  const std::string b = quoted(kProbeB);
  const std::string bOpen = "\"" + kProbeB;
  const struct {
    std::string list;
    Strings loaded;
  } cases[] = {
      {"", {}},
      {" \r\n\t", {}},
      {kProbeA, {}},  // a path without quotes is no entry
      {"<" + a + ">", {}},
      {"<>" + a, {"a"}},
      {"<first " + a + " note>" + b + "<" + a + ">", {"b"}},
      {a + "<" + b + ">" + b, {"a", "b"}},
      {a + " > " + b, {"a", "b"}},            // a lone '>' is an ordinary character
      {a + " <never closed " + b, {"a"}},     // '<' without '>' ends the list
      {a + " " + bOpen, {"a"}},               // a quote without its closing quote too
      {a + " " + bOpen + " <x> ", {"a"}},     // ... even with a comment after it
      {a + std::string(1, '\0') + b, {"a"}},  // the text ends at a NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    g_journal.clear();
    LibrarySet set = makeSet();
    set.loadList(c.list);
    Strings inits;
    for (const std::string& name : c.loaded)
      inits.push_back(name + ":1");
    EXPECT_EQ(g_journal, inits);
    EXPECT_EQ(set.count(), static_cast<int32_t>(c.loaded.size()));
    EXPECT_EQ(registeredProbes(), c.loaded);
  }
  EXPECT_EQ(boxes(), std::vector<Box>{});
}

TEST_P(EachHost, ReportsEveryPathThatDoesNotLoadAndGoesOn) {
  const std::string textFile = (temp_ / "notes.txt").string();
  std::ofstream(textFile) << "#LOAD{ \"x\" }\n";
  const Strings bad = {
      (temp_ / "missing.so").string(),
      "no/such/folder/lib.so",
      "lvx_host_test_no_such_library.dll",  // the ".so" that is tried after it is missing too
      textFile,
      temp_.string(),  // a folder
      "",              // an empty pair of quotes
      "<x>.so",        // inside quotes '<' is part of the path
  };
  std::string list;
  std::vector<Box> expected;
  for (const std::string& path : bad) {
    list += quoted(path) + " ";
    expected.push_back({path, host().loadFailed});
  }
  LibrarySet set = makeSet();
  set.loadList(list + quoted(kProbeA));

  EXPECT_EQ(boxes(), expected);
  EXPECT_EQ(set.count(), 1);
  EXPECT_EQ(g_journal, (Strings{"a:1"}));
}

TEST_P(EachHost, ReportsALibraryWithoutEntryPointAndUnloadsIt) {
  LibrarySet set = makeSet();
  set.loadList(quoted(kProbeNoEntry) + quoted(kProbeA));

  EXPECT_EQ(boxes(), (std::vector<Box>{{kProbeNoEntry, host().notExtension}}));
  EXPECT_FALSE(isLoaded(kProbeNoEntry));
  EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeA)});
}

TEST_P(EachHost, ARefusedInitLeavesNothingAndIsNeverFreed) {
  {
    LibrarySet set = makeSet();
    set.loadList(quoted(kProbeRefuses) + quoted(kProbeA));

    EXPECT_EQ(boxes(), (std::vector<Box>{{kProbeRefuses, host().initFailed}}));
    EXPECT_FALSE(isLoaded(kProbeRefuses));
    EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeA)});
    set.freeAll();
  }
  EXPECT_EQ(g_journal, (Strings{"refuses:1", "a:1", "a:0"}));
}

TEST_P(EachHost, ALibraryNamedTwiceIsLoadedOnce) {
  const std::string dir = fs::path(kProbeA).parent_path().string();
  const std::string name = fs::path(kProbeA).stem().string();
  const Strings secondNames = {
      kProbeA, dir + "/../" + fs::path(dir).filename().string() + "/" + name + ".so",
      dir + "/" + name + ".dll",  // old lists name ".dll" files
  };
  for (const std::string& second : secondNames) {
    SCOPED_TRACE(second);
    presenter_.clear();
    g_journal.clear();
    LibrarySet set = makeSet();
    set.loadList(quoted(kProbeA) + " " + quoted(second));

    EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeA)});
    EXPECT_EQ(g_journal, (Strings{"a:1"}));
    EXPECT_EQ(boxes(), duplicateBoxes(second));
    set.freeAll();
    EXPECT_EQ(g_journal, (Strings{"a:1", "a:0"}));
    EXPECT_FALSE(isLoaded(kProbeA));  // the second load's reference was given back
  }
}

TEST_P(EachHost, TheModuleCompilerNamedInTheListIsIgnored) {
  // The test stands in for the host: it loaded the "module compiler" itself.
  LibrarySet::Handle moduleCompiler = platform::loadLibrary(kProbeA.c_str());
  ASSERT_NE(moduleCompiler, nullptr);
  {
    LibrarySet set = makeSet(moduleCompiler);
    set.loadList(quoted(kProbeA) + quoted(kProbeB));

    EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeB)});
    EXPECT_EQ(g_journal, (Strings{"b:1"}));
    EXPECT_EQ(boxes(), duplicateBoxes(kProbeA));
    set.freeAll();
    EXPECT_EQ(g_journal, (Strings{"b:1", "b:0"}));
    EXPECT_TRUE(isLoaded(kProbeA));  // the host's own reference is untouched
  }
  platform::freeLibrary(moduleCompiler);
  EXPECT_FALSE(isLoaded(kProbeA));
}

TEST_P(EachHost, ANewListReplacesTheSetInTheEditorAndAddsToItInTheAutoRunner) {
  const bool editor = host().kind == HostKind::Editor;
  LibrarySet set = makeSet();
  set.loadList(quoted(kProbeA));
  set.loadList(quoted(kProbeB));
  if (editor) {
    EXPECT_EQ(g_journal, (Strings{"a:1", "a:0", "b:1"}));
    EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeB)});
  } else {
    EXPECT_EQ(g_journal, (Strings{"a:1", "b:1"}));
    EXPECT_EQ(set.handles(), (std::vector{handleOf(kProbeA), handleOf(kProbeB)}));
  }

  // A list naming both again: the editor starts over, the auto-runner has them already.
  g_journal.clear();
  set.loadList(quoted(kProbeA) + quoted(kProbeB));
  if (editor) {
    EXPECT_EQ(g_journal, (Strings{"b:0", "a:1", "b:1"}));
  } else {
    EXPECT_EQ(g_journal, Strings{});
  }
  EXPECT_EQ(set.handles(), (std::vector{handleOf(kProbeA), handleOf(kProbeB)}));
  EXPECT_EQ(boxes(), std::vector<Box>{});

  // An empty list: the editor is left with no library.
  g_journal.clear();
  set.loadList("<no libraries>");
  EXPECT_EQ(g_journal, editor ? (Strings{"b:0", "a:0"}) : Strings{});
  EXPECT_EQ(set.count(), editor ? 0 : 2);
}

TEST_P(EachHost, AnExplicitModeOverridesTheHostsRule) {
  LibrarySet set = makeSet();
  set.loadList(quoted(kProbeA), ListMode::Append);
  set.loadList(quoted(kProbeA) + quoted(kProbeB), ListMode::Append);
  EXPECT_EQ(g_journal, (Strings{"a:1", "b:1"}));
  EXPECT_EQ(boxes(), duplicateBoxes(kProbeA));

  set.loadList(quoted(kProbeB), ListMode::Replace);
  EXPECT_EQ(g_journal, (Strings{"a:1", "b:1", "b:0", "a:0", "b:1"}));
  EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeB)});
}

TEST_P(EachHost, RelativePathsAreTakenAgainstTheCurrentDirectory) {
  const fs::path probeDir = fs::path(kProbeA).parent_path();
  const std::string fromParent =
      probeDir.filename().string() + "/" + fs::path(kProbeA).filename().string();
  const std::string fromProbeDir = "./" + fs::path(kProbeB).filename().string();

  LibrarySet set = makeSet();
  fs::current_path(probeDir.parent_path());
  set.loadList(quoted(fromParent), ListMode::Append);
  fs::current_path(probeDir);
  set.loadList(quoted(fromProbeDir), ListMode::Append);
  EXPECT_EQ(set.handles(), (std::vector{handleOf(kProbeA), handleOf(kProbeB)}));
  EXPECT_EQ(boxes(), std::vector<Box>{});
  set.freeAll();

  // Elsewhere the same texts name nothing; the box shows them as written.
  fs::current_path(temp_);
  set.loadList(quoted(fromParent) + quoted(fromProbeDir));
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{fromParent, host().loadFailed}, {fromProbeDir, host().loadFailed}}));
}

TEST_P(EachHost, AProgramsListIsTakenAgainstTheProgramDirectoryWhichIsThenLeft) {
  const fs::path probeDir = fs::path(kProbeA).parent_path();
  const std::string relative = "./" + fs::path(kProbeA).filename().string();
  // A bare name too, which the system alone would not find there; ".dll" is ".so" here.
  const std::string bare = fs::path(kProbeB).stem().string() + ".dll";
  fs::current_path(temp_);
  LibrarySet set = makeSet();
  set.loadProgramList(quoted(relative) + quoted(bare), probeDir);
  EXPECT_EQ(set.handles(), (std::vector{handleOf(kProbeA), handleOf(kProbeB)}));
  EXPECT_EQ(fs::current_path(), temp_);
  EXPECT_EQ(boxes(), std::vector<Box>{});
  set.freeAll();

  // Elsewhere they name nothing; the boxes show them as written.
  set.loadProgramList(quoted(relative) + quoted(bare), temp_);
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(boxes(), (std::vector<Box>{{relative, host().loadFailed}, {bare, host().loadFailed}}));
}

TEST_P(EachHost, TheSetKnowsTheListItWasLoadedFromWhileItHoldsWhatItLoaded) {
  const bool editor = host().kind == HostKind::Editor;
  const std::string list = " " + quoted(kProbeA) + " <and> " + quoted(kProbeB);
  LibrarySet set = makeSet();
  EXPECT_EQ(set.list(), "");
  // The editor's lists replace the set, the auto-runner's add to it.
  set.loadList(list);
  EXPECT_EQ(set.list(), editor ? list : "");
  set.loadList(list, ListMode::Replace);
  EXPECT_EQ(set.list(), list);
  set.loadList(quoted(kProbeA), ListMode::Append);
  EXPECT_EQ(set.list(), "");
  set.loadList(list + std::string(1, '\0') + "after the end", ListMode::Replace);
  EXPECT_EQ(set.list(), list);
  set.freeAll();
  EXPECT_EQ(set.list(), "");
  presenter_.clear();
}

TEST(LibraryPaths, AreTheQuotedTextsOutsideComments) {
  const struct {
    std::string list;
    Strings paths;
  } cases[] = {
      {"", {}},
      {" \"LxData32.dll\"\r\n\t\"olx32.dll\" ", {"LxData32.dll", "olx32.dll"}},
      {"<\"commented.dll\"> \"a b.dll\" \"\"", {"a b.dll", ""}},
      {"\"a\" <never closed \"b\"", {"a"}},
      {"\"a\" \"open", {"a"}},
      {std::string("\"a\"\0\"b\"", 7), {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(host::libraryPaths(c.list), c.paths);
  }
}

}  // namespace
}  // namespace lvx::hosttest
