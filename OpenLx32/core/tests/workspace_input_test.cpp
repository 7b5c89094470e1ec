// Broken workspace and constant files: each is reported with its own box, the rest is
// read, and the editor goes on with its engine and the texts it holds.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lvx/openlx/texts.h"
#include "lvx/platform/regstore.h"
#include "workspace_fixture.h"

namespace lvx::openlx::test {
namespace {

using Strings = std::vector<std::string>;

// "// 中文注释" and "X 中文" written in GBK.
const std::string kGbkComment = "// \xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD";
const std::string kGbkError = "X \xD6\xD0\xCE\xC4";
// "#COMMAND(工具){"运行*c.lx"}" written in GBK.
const std::string kGbkWorkspace = "#COMMAND(\xB9\xA4\xBE\xDF){\"\xD4\xCB\xD0\xD0*c.lx\"}";

// Keeps one unsaved file open behind each test, so a broken workspace or constant file can be
// shown to cost the user neither the typed text nor the engine.
class WorkspaceInput : public WorkspaceTest {
 protected:
  void SetUp() override {
    // Must come first: the base starts the session and makes the temporary folder current before a
    // file is opened there.
    WorkspaceTest::SetUp();
    // A file the user is working on, changed and not saved.
    openCurrent("keep.lx", "on disk");
    // Makes the held text differ from the disk: store(true) hands the window's "typed" to the open
    // file while keep.lx still holds "on disk". A file read again from disk would therefore show
    // up in the check below.
    editor_.text = "typed";
    files_.store(true);
    // Drops the boxes of the setup, since the tests compare the whole list of boxes.
    presenter_.clear();
  }
  // Called after each break. An ASSERT in a helper leaves only the helper, so the caller goes on;
  // here it keeps a null text from being dereferenced, and `what` names the case that failed.
  void expectEditorGoesOn(const std::string& what) {
    const std::string* kept = files_.findText(path("keep.lx"));
    ASSERT_NE(kept, nullptr) << what;
    EXPECT_EQ(*kept, "typed") << what;
    EXPECT_DOUBLE_EQ(run("1+2"), 3.0) << what;
  }
};

TEST_F(WorkspaceInput, BrokenConstantFilesAreReportedAndTheRestIsRead) {
  struct File {
    std::string name;
    std::optional<std::string> bytes;  // none: the file does not exist
  };
  struct Case {
    std::string what;
    std::string sections;  // read with the test's folder as #PATH
    std::vector<File> files;
    std::vector<Box> boxes;
    std::vector<std::pair<std::string, int32_t>> defined;  // integer constants
    Strings undefined;
  };
  // 300 bytes is over the path limit. The entry gets two boxes, one for its length and one for the
  // failed opening, and ok.txt after it is still read.
  const std::string longName(300, 'p');
  // The start of the box text for a bad definition. The offending line is appended to it, so the
  // cases that expect such a box put their bad lines in e.txt.
  const std::string errorLine = "文件：" + path("e.txt").string() + "\r\n\r\n常量：";
  // Strings with zero bytes are built with an explicit length, because a plain literal would end
  // at the first zero. In b1.txt the zero comes first, so A1 is not defined; in b2.txt the line of
  // control bytes is passed over without a box and B2 becomes 4. In the open quote case the
  // closing brace ends the section, so open.txt is not read but the next #INT is. A definition may
  // carry a minus but not a plus: P2 becomes -5 while "P1 = +5" gets a box.
  const Case cases[] = {
      {"missing",
       "#INT{\"gone.txt\" \"ok.txt\"}",
       {{"gone.txt", std::nullopt}, {"ok.txt", "K1 = 1"}},
       {note(path("gone.txt").string(), text::kOpenFileFailed)},
       {{"K1", 1}},
       {}},
      {"empty", "#INT{\"e.txt\"}", {{"e.txt", ""}}, {}, {}, {}},
      {"binary: a zero byte ends the text, control bytes start no definition",
       "#INT{\"b1.txt\" \"b2.txt\" \"b3.txt\"}",
       {{"b1.txt", std::string("\0A1 = 1\n", 8)},
        {"b2.txt", "\x01\x02\x7f=3\nB2 = 4\n"},
        {"b3.txt", std::string("\xFF\xFE\0\0C3 = 5", 8)}},
       {},
       {{"B2", 4}},
       {"A1", "C3"}},
      {"GBK text is read as its characters",
       "#INT{\"e.txt\"}",
       {{"e.txt", kGbkComment + "\r\nG1 = 7\r\n" + kGbkError + "\r\n"}},
       {{errorLine + "X 中文", text::kConstDefinitionCaption, platform::MB_OK, editor_.owner()}},
       {{"G1", 7}},
       {}},
      {"too long a path is reported, then used as written",
       "#INT{\"" + longName + "\" \"ok.txt\"}",
       {{"ok.txt", "K2 = 2"}},
       {note(longName, text::kModulePathTooLong), note(longName, text::kOpenFileFailed)},
       {{"K2", 2}},
       {}},
      {"an open quote ends the section",
       "#INT{\"ok.txt\" \"open.txt} #INT{\"ok2.txt\"}",
       {{"ok.txt", "K3 = 3"}, {"open.txt", "U1 = 1"}, {"ok2.txt", "K4 = 4"}},
       {},
       {{"K3", 3}, {"K4", 4}},
       {"U1"}},
      {"an open comment ends the section",
       "#INT{<no end \"c.txt\"}",
       {{"c.txt", "U2 = 1"}},
       {},
       {},
       {"U2"}},
      {"definitions that are wrong are shown and skipped",
       "#INT{\"e.txt\"}",
       {{"e.txt", "P1 = +5\nP2 = -5\nP3\n"}},
       {{errorLine + "P1 = +5", text::kConstDefinitionCaption, platform::MB_OK, editor_.owner()},
        {errorLine + "P3", text::kConstDefinitionCaption, platform::MB_OK, editor_.owner()}},
       {{"P2", -5}},
       {"P1", "P3"}},
  };
  for (const Case& c : cases) {
    for (const File& f : c.files) {
      std::error_code ec;
      // Cases reuse names such as e.txt and ok.txt, so an earlier case's file goes first. The
      // error code form does not throw, and a file without bytes then stays missing.
      fs::remove(path(f.name), ec);
      if (f.bytes) writeFile(path(f.name), *f.bytes);
    }
    // The #PATH section makes the short names in the cases resolve in the temporary folder.
    openWorkspace("w.olx", "#PATH{" + temp_.string() + "}" + c.sections);
    presenter_.clear();
    workspace_.runCommand(kCmdReloadAll);  // a fresh engine for every case
    // The comparison covers order and number as well, so an empty list means that the broken file
    // is passed over silently.
    EXPECT_EQ(boxes(), c.boxes) << c.what;
    for (const auto& [name, value] : c.defined)
      EXPECT_EQ(runInt(name), value) << c.what << ": " << name;
    // Uses compile() because a null result is wanted here; runInt() would record a failure for a
    // source that does not compile.
    for (const std::string& name : c.undefined)
      EXPECT_EQ(compile(name), nullptr) << c.what << ": " << name;
    expectEditorGoesOn(c.what);
  }
}

TEST_F(WorkspaceInput, ABrokenDefaultWorkspaceLeavesTheEditorWithItsFile) {
  struct Case {
    std::string what;
    std::string value;                 // the registry value; "~/" is the test's folder
    std::optional<std::string> bytes;  // what the file holds; none: it does not exist
    bool starts;
    bool opened;  // a workspace is open afterwards
    std::vector<CommandMenuSection> menu;
    std::vector<Box> boxes;  // "~/" in a text is the test's folder
  };
  // The leading slash makes it absolute, and with 301 bytes it is too long. This is the one case
  // where the start itself is refused.
  const std::string longPath = "/" + std::string(300, 'w');
  // An empty or binary file still counts as an open workspace, only without sections. The binary
  // text is 22 bytes long with the zero first, so its #COMMAND is not seen. In the open quote case
  // T keeps "c" and loses "d", while U is listed with no entries because the open comment swallows
  // them.
  const Case cases[] = {
      {"missing",
       "~/gone.olx",
       std::nullopt,
       true,
       false,
       {},
       {note("~/gone.olx", text::kOpenFileFailed),
        {"~/gone.olx", text::kWorkspaceOpenFailedCaption, platform::MB_OK, nullptr}}},
      {"empty", "~/w.olx", "", true, true, {}, {}},
      {"binary", "~/w.olx", std::string("\0#COMMAND(T){\"c*c.lx\"}", 22), true, true, {}, {}},
      {"GBK", "~/w.olx", kGbkWorkspace, true, true, {{"工具", {"运行"}}}, {}},
      {"open quote and comment",
       "~/w.olx",
       "#COMMAND(T){\"c*c.lx\" \"d*d.lx} #COMMAND(U){<\"e*e.lx\"}",
       true,
       true,
       {{"T", {"c"}}, {"U", {}}},
       {}},
      {"absolute path too long",
       longPath,
       std::nullopt,
       false,
       false,
       {},
       {{longPath, text::kModulePathTooLong, platform::MB_OK, nullptr}}},
  };
  // Replaces only a leading "~/", so "~/w.olx" becomes the file in the temporary folder and
  // longPath passes unchanged.
  const auto here = [&](std::string s) {
    if (s.rfind("~/", 0) == 0) s = (temp_ / s.substr(2)).string();
    return s;
  };
  writeFile(path("f.lx"), "2+2");
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(path("w.olx"), ec);
    if (c.bytes) writeFile(here(c.value), *c.bytes);
    // Has to be stored before openAtStart(), which takes the workspace's path from this value.
    platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, here(c.value));
    // The open files outlive a restart of the session. Without this reset isOpen() could answer
    // for the workspace of the case before.
    files_.workspace() = OpenFile{};
    session_.shutdown();
    ASSERT_TRUE(session_.start({path("f.lx").string()}, kProgram)) << c.what;
    presenter_.clear();
    EXPECT_EQ(workspace_.openAtStart(), c.starts) << c.what;
    std::vector<Box> expected = c.boxes;
    for (Box& b : expected)
      b.text = here(b.text);
    EXPECT_EQ(boxes(), expected) << c.what;
    EXPECT_EQ(workspace_.isOpen(), c.opened) << c.what;
    // A refused start makes no promise about the current file or the menu.
    if (!c.starts) continue;
    ASSERT_NE(files_.current(), nullptr) << c.what;
    EXPECT_EQ(files_.current()->path, path("f.lx")) << c.what;
    EXPECT_EQ(editor_.text, "2+2") << c.what;
    presenter_.clear();
    // Opening at the start only loads the text; the menu is compared after apply() has read the
    // sections.
    workspace_.apply();
    EXPECT_EQ(menu_.sections, c.menu) << c.what;
    EXPECT_DOUBLE_EQ(run("1+2"), 3.0) << c.what;
  }
}

TEST_F(WorkspaceInput, AStoreThatCannotBeWrittenIsReported) {
  // The store's folder would have to be made below a plain file.
  writeFile(path("blocker"), "");
  // A directory cannot be made below a plain file, so both commands fail when they write, each
  // with its own box.
  setenv("LUMVEX_CONFIG_HOME", path("blocker/config").c_str(), 1);
  workspace_.runCommand(kCmdSetDefaultWorkspace);
  workspace_.runCommand(kCmdClearDefaultWorkspace);
  setenv("LUMVEX_CONFIG_HOME", path("config").c_str(), 1);
  EXPECT_EQ(boxes(),
            (std::vector<Box>{note(text::kDefaultWorkspaceNotSaved), note(text::kRegistryFailed)}));
  expectEditorGoesOn("store");
}

TEST_F(WorkspaceInput, TheClosedWorkspaceHeadsTheOpenFilesAndTheCurrentFileStays) {
  openWorkspace("w.olx", "#MODULE{\"m\"}");
  workspace_.runCommand(kCmdReloadAll);
  // Makes sure a module record exists, so that the empty list after closing proves it was
  // released.
  ASSERT_EQ(records().size(), 1u);
  presenter_.clear();
  workspace_.runCommand(kCmdCloseWorkspace);
  ASSERT_EQ(files_.openFiles().size(), 2u);
  // The closed workspace goes in front of keep.lx although keep.lx was opened first.
  EXPECT_EQ(files_.openFiles()[0]->path, path("w.olx"));
  EXPECT_EQ(files_.openFiles()[1]->path, path("keep.lx"));
  ASSERT_NE(files_.current(), nullptr);
  EXPECT_EQ(files_.current()->path, path("keep.lx"));
  EXPECT_TRUE(modules_.empty());
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kWorkspaceClosed)}));
  expectEditorGoesOn("closed");
}

}  // namespace
}  // namespace lvx::openlx::test
