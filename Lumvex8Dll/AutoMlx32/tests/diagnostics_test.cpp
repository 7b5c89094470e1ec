// What a user at the console learns about errors: compile errors as FILE:LINE:COL with
// the source line and a caret under the error, in the program file or in a module file
// it uses; run errors with the statement's line and an English sentence for the code;
// and the command line's options.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

// Runs `AutoMlx32 --print main.alx` in `dir`.
ChildResult printRun(const TempDir& dir, const TempDir& config) {
  return runAutoMlx({{"--print", "main.alx"}, config.str(), dir.str()});
}

// Standard error without the message boxes' lines: the diagnostics alone.
std::string diagnosticsIn(const std::string& err) {
  std::string boxes = messageBoxesIn(err);
  std::string rest = err;
  if (!boxes.empty()) {
    const auto at = rest.rfind(boxes);
    if (at != std::string::npos) rest.erase(at, boxes.size());
  }
  return rest;
}

// `AutoMlx32 --print` on a folder holding `source` as main.alx.
ChildResult printMain(const std::string& source) {
  TempDir dir, config;
  dir.write("main.alx", source);
  return printRun(dir, config);
}

TEST(Diagnostics, CompileErrorsSayWhereTheyAre) {
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  const std::string unknownName =
      "error: 不可识别变量名。 (unknown variable name (not a parameter, automatic, module or "
      "shared variable))\n";
  const Case cases[] = {
      {"an unknown name on the third line", "1;\n2;\nf(x) = x + y;\n",
       "main.alx:3:12: " + unknownName + "f(x) = x + y;\n           ^\n"},
      // Columns count characters; the caret stands under x in a terminal, where each
      // Chinese character takes two cells.
      {"after Chinese text", "\"中文\"+x;\n",
       "main.alx:1:6: " + unknownName + "\"中文\"+x;\n       ^\n"},
      {"the last character of the file", "1+2*",
       "main.alx:1:4: error: 不正确的运算方式或其他语法错误。 (syntax error: two operands or two "
       "operators in a row, or an operand missing)\n1+2*\n   ^\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = printMain(c.source);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(diagnosticsIn(r.err).substr(0, c.expected.size()), c.expected) << r.err;
    // Standard output is as it always was: the message alone.
    EXPECT_EQ(r.out.find("main.alx"), std::string::npos);
  }
}

TEST(Diagnostics, AnErrorInAUsedModuleNamesItsFileAndLine) {
  TempDir dir, config;
  dir.write("main.alx", "1;\n#USE# lib/m.alx;\nh(1)\n");
  dir.write("lib/m.alx", "// 模块\n~h(x)=x+\n");
  const ChildResult r = printRun(dir, config);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 1);
  const std::string module = (dir.path() / "lib" / "m.alx").string();
  const std::string d = diagnosticsIn(r.err);
  EXPECT_EQ(d.rfind(module + ":2:", 0), 0u) << d;  // first the module's own line
  EXPECT_NE(d.find("~h(x)=x+\n"), std::string::npos) << d;
  EXPECT_NE(d.find("main.alx:2:1: note: "), std::string::npos) << d;
  EXPECT_NE(d.find("#USE# lib/m.alx;\n^~~~"), std::string::npos) << d;
}

TEST(Diagnostics, AFunctionOfALibraryNotLoadedNamesTheLibraryAndHowToLoadIt) {
  const std::string unknown = "不可识别函数名。";
  const struct {
    const char* name;
    std::string source;
    std::string hint;  // what follows the error line on standard output ("" none)
    std::string gloss;
  } cases[] = {
      {"a library that needs LxData32", "f(x)=x^2-2;\nHalfSolve(\"f\", 0, 2, 0.1, 1e-9, 0, 1);\n",
       "函数“HalfSolve”属于扩展动态库olx32.dll，请先用#LOAD{\"LxData32.dll\" \"olx32.dll\"}"
       "加载该库。olx32.dll须在LxData32.dll之后加载。",
       "HalfSolve is a function of the extension library olx32.dll: load it with "
       "#LOAD{\"LxData32.dll\" \"olx32.dll\"}; olx32.dll needs LxData32.dll loaded first"},
      {"LxData32 itself, in a member call", "(:a)= a.NewRealArray(3);\n",
       "函数“NewRealArray”属于扩展动态库LxData32.dll，请先用#LOAD{\"LxData32.dll\"}加载该库。",
       "NewRealArray is a function of the extension library LxData32.dll: load it with "
       "#LOAD{\"LxData32.dll\"}"},
      {"the ODE library", "rkt1(0);\n",
       "函数“rkt1”属于扩展动态库dyneq32.dll，请先用#LOAD{\"LxData32.dll\" \"dyneq32.dll\"}"
       "加载该库。dyneq32.dll须在LxData32.dll之后加载。",
       "rkt1 is a function of the extension library dyneq32.dll"},
      {"a name no library registers", "NoSuchFunction(1);\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = printMain(c.source);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 1);
    // Standard output, as the editor's output window shows it.
    EXPECT_EQ(r.out, compileError(unknown) + (c.hint.empty() ? "" : c.hint + "\n"));
    // Standard error: a note at the name, after the error.
    const std::string d = diagnosticsIn(r.err);
    const std::size_t error = d.find(": error: " + unknown);
    ASSERT_NE(error, std::string::npos) << d;
    const std::size_t note = d.find(": note: ");
    if (c.hint.empty()) {
      EXPECT_EQ(note, std::string::npos) << d;
      continue;
    }
    ASSERT_NE(note, std::string::npos) << d;
    EXPECT_GT(note, error);
    EXPECT_NE(d.find("note: " + c.hint + " (" + c.gloss), std::string::npos) << d;
  }
}

TEST(Diagnostics, RunErrorsNameTheStatementAndExplainTheCode) {
  TempDir dir, config;
  // The error happens inside g, which the fourth line calls.
  dir.write("main.alx", "1;\n\ni: g(x) = x / 0;\ni: g(3);\n");
  ChildResult r = printRun(dir, config);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 2);
  std::string d = diagnosticsIn(r.err);
  EXPECT_EQ(d.rfind("main.alx:3: run error in / (code 1): ", 0), 0u) << d;
  EXPECT_NE(d.find("\ni: g(x) = x / 0;\n"), std::string::npos) << d;

  // In a module file: that file and its line.
  dir.write("main.alx", "#USE# m.alx;\nf(2);\n");
  dir.write("m.alx", "\n~f(x) = sum(\"nosuch\", 0, 1, x);\n");
  r = printRun(dir, config);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 2);
  d = diagnosticsIn(r.err);
  EXPECT_EQ(d.rfind((dir.path() / "m.alx").string() + ":2: run error in sum (code 2)", 0), 0u) << d;

  // Without any run error nothing is added.
  dir.write("main.alx", "1+1");
  r = printRun(dir, config);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Options, HelpVersionAndUnknownOptions) {
  TempDir config;
  ChildResult r = runAutoMlx({{"--help"}, config.str()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: AutoMlx32", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");

  r = runAutoMlx({{"--version"}, config.str()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Lumvex formula engine"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Lumvex module compiler"), std::string::npos) << r.out;

  for (const char* option : {"-x", "--prin", "--print=1", "-"}) {
    SCOPED_TRACE(option);
    r = runAutoMlx({{option, "file.alx"}, config.str()});
    if (std::string(option) == "-") {
      // A lone "-" is a file name, as usual.
      EXPECT_NE(r.status, 64);
      continue;
    }
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("unknown option ") + option), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: AutoMlx32"), std::string::npos);
  }

  // After "--" a name that starts with '-' is the file.
  TempDir dir;
  dir.write("-odd.alx", "6*7");
  r = runAutoMlx({{"--print", "--", "-odd.alx"}, config.str(), dir.str()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n42\n");
}

}  // namespace
}  // namespace lvx::autorun::test
