// Without a workspace, a program brings its own libraries: computing a text with a
// #LOAD section loads them (as the auto-runner finds them), says so in the output
// window and keeps them for later computes until a workspace is applied or the
// libraries are reloaded. With a workspace open only the workspace decides. And a
// compile error at a function of a library that is not loaded names the library.
#include <string>
#include <vector>

#include "lvx/host/library_set.h"
#include "lvx/openlx/texts.h"
#include "workspace_fixture.h"

namespace lvx::openlx::test {
namespace {

using Strings = std::vector<std::string>;

// The utility library and the data-object library it needs, as the examples load them;
// shl is a function of the utility library.
const std::string kLoadUtilities = "/* #LOAD{\"LxData32.dll\" \"olx32.dll\"} */\n";
const std::string kShl = "i: shl(1, 4);\n";
const std::string kShlResult = "\r\ni: 16";

std::string loadLine(const std::string& quotedPaths) {
  return text::kLoadProgramLibraries + quotedPaths + "\r\n";
}
const std::string kLoadsUtilities = loadLine("\"LxData32.dll\" \"olx32.dll\"");

const std::string kShlUnknown =
    "\r\n编译错误：不可识别函数名。\r\n"
    "函数“shl”属于扩展动态库olx32.dll，请先用#LOAD{\"LxData32.dll\" \"olx32.dll\"}加载该库。"
    "olx32.dll须在LxData32.dll之后加载。\r\n";

class ProgramLibraries : public WorkspaceTest {
 protected:
  int32_t libraries() { return session_.libraries()->count(); }
  // The names of the module records, newest first.
  Strings names() const {
    Strings n;
    for (const ModuleRecord& r : modules_)
      n.push_back(r.name);
    return n;
  }
};

TEST_F(ProgramLibraries, ComputingAProgramLoadsTheLibrariesItNamesOnce) {
  // A temporary module compiled with the libraries: it would go if they were loaded
  // again.
  EXPECT_EQ(command(kCmdComputeAsTemporaryModule, kLoadUtilities + kShl),
            kLoadsUtilities + kShlResult);
  EXPECT_EQ(libraries(), 2);
  EXPECT_EQ(names(), Strings{"1"});
  for (int32_t id : {kCmdCompute, kCmdComputeAsTemporaryModule, kCmdCompute}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(command(id, kLoadUtilities + kShl), kShlResult);
  }
  // A program without a #LOAD section runs with what is loaded.
  EXPECT_EQ(command(kCmdCompute, kShl), kShlResult);
  EXPECT_EQ(libraries(), 2);
  EXPECT_EQ(names(), (Strings{"2", "1"}));
  const ModuleRecord* first = modules_.findName("1");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->handle, nullptr);
  EXPECT_EQ(fs::current_path(), temp_);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ProgramLibraries, TheLibrariesOfTheWholeTextServeItsSelectionAndItsClipboardText) {
  main_.selStart = static_cast<int32_t>(kLoadUtilities.size());
  main_.selEnd = static_cast<int32_t>((kLoadUtilities + kShl).size());
  EXPECT_EQ(command(kCmdComputeSelection, kLoadUtilities + kShl),
            text::kComputeSelection + kLoadsUtilities + kShlResult);
  workspace_.runCommand(kCmdReloadLibraries);
  EXPECT_EQ(libraries(), 0);
  main_.clipboard = ClipboardText{ClipboardText::State::Text, kLoadUtilities + kShl};
  EXPECT_EQ(command(kCmdComputeClipboard, ""),
            text::kComputeClipboard + kLoadsUtilities + kShlResult);
  EXPECT_EQ(libraries(), 2);
}

TEST_F(ProgramLibraries, AnotherListReplacesTheLibrariesAndTheModulesCompiledWithThem) {
  const std::string dataOnly = "/* #LOAD{\"LxData32.dll\"} */\n";
  EXPECT_EQ(command(kCmdComputeAsTemporaryModule, dataOnly + "1+1"),
            loadLine("\"LxData32.dll\"") + "\r\n2");
  EXPECT_EQ(names(), Strings{"1"});
  EXPECT_EQ(command(kCmdCompute, dataOnly + kShl), kShlUnknown);
  EXPECT_EQ(command(kCmdCompute, kLoadUtilities + kShl), kLoadsUtilities + kShlResult);
  EXPECT_TRUE(modules_.empty());
  EXPECT_EQ(libraries(), 2);
}

TEST_F(ProgramLibraries, PathsAreTakenAgainstTheProgramDirectory) {
  // "./" names the current directory, which is the program's (bin/) while they load.
  EXPECT_EQ(command(kCmdCompute, "/* #LOAD{\"./LxData32.dll\" \"./olx32.dll\"} */\n" + kShl),
            loadLine("\"./LxData32.dll\" \"./olx32.dll\"") + kShlResult);
  EXPECT_EQ(libraries(), 2);
  EXPECT_EQ(fs::current_path(), temp_);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ProgramLibraries, LibrariesThatFailAreReportedOnceAsTheEditorReportsThem) {
  const std::string program = "/* #LOAD{\"LxData32.dll\" \"nosuch.dll\" \"olx32.dll\"} */\n1";
  EXPECT_EQ(command(kCmdCompute, program),
            loadLine("\"LxData32.dll\" \"nosuch.dll\" \"olx32.dll\"") + "\r\n1");
  EXPECT_EQ(command(kCmdCompute, program), "\r\n1");
  EXPECT_EQ(boxes(), (std::vector<Box>{{"nosuch.dll", "OpenLX：加载动态库失败！"}}));
  EXPECT_EQ(libraries(), 2);
}

TEST_F(ProgramLibraries, WithAWorkspaceTheProgramsListIsIgnored) {
  openWorkspace("w.olx", "#MODULE{\"m.lx\"}");
  workspace_.apply();
  EXPECT_EQ(command(kCmdCompute, kLoadUtilities + kShl), kShlUnknown);
  EXPECT_EQ(libraries(), 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ProgramLibraries, TheyStayUntilAWorkspaceIsAppliedOrTheLibrariesAreReloaded) {
  const struct {
    const char* name;
    std::function<void()> action;
    int32_t left;  // libraries held afterwards
  } cases[] = {
      {"reload extension libraries", [this] { workspace_.runCommand(kCmdReloadLibraries); }, 0},
      {"reload all", [this] { workspace_.runCommand(kCmdReloadAll); }, 0},
      {"another workspace",
       [this] {
         openCurrent("w.olx", "#LOAD{\"" LVX_PROBE_A "\"}");
         workspace_.runCommand(kCmdSetWorkspace);
       },
       1},
      {"closing it", [this] { workspace_.runCommand(kCmdCloseWorkspace); }, 0},
      {"reload commands (not the libraries)", [this] { workspace_.runCommand(kCmdReloadCommands); },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool workspaceOpen = workspace_.isOpen();
    // Loaded here unless a workspace is open, and loaded again after any change.
    command(kCmdCompute, kLoadUtilities + kShl);
    EXPECT_EQ(libraries(), workspaceOpen ? 1 : 2);
    c.action();
    EXPECT_EQ(libraries(), c.left);
    if (!workspace_.isOpen()) {
      EXPECT_EQ(command(kCmdCompute, kLoadUtilities + kShl),
                (c.left == 2 ? "" : kLoadsUtilities) + kShlResult);
    }
  }
  presenter_.clear();
}

TEST_F(ProgramLibraries, AFunctionOfALibraryNotLoadedIsNamedWithItsLibrary) {
  const struct {
    std::string source;
    std::string output;
  } cases[] = {
      {kShl, kShlUnknown},
      {"(:a)= a.NewRealArray(3);",
       "\r\n编译错误：不可识别函数名。\r\n"
       "函数“NewRealArray”属于扩展动态库LxData32.dll，请先用#LOAD{\"LxData32.dll\"}加载该库。\r\n"},
      // Any other unknown function has the error line only.
      {"NoSuchFunction(1);", "\r\n编译错误：不可识别函数名。\r\n"},
      {"NoSuchVariable + 1;", "\r\n编译错误：不可识别变量名。\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(command(kCmdCompute, c.source), c.output);
  }
  EXPECT_EQ(libraries(), 0);
}

}  // namespace
}  // namespace lvx::openlx::test
