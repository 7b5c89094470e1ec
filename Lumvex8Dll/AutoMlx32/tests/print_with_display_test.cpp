// `AutoMlx32 --print` where there is a display (Qt's offscreen platform stands in for
// one): a script that runs programs must never wait for a click, so the message boxes
// are written to standard error and answered with their default button, while the
// windows of the script-window library still open.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

const std::string kOffscreen = "QT_QPA_PLATFORM=offscreen";

// Long enough for any of these runs; a box that waits for a click outlives it.
constexpr milliseconds kLimit(30000);

TEST(PrintWithDisplay, BoxesGoToStandardErrorAndAnswerWithTheirDefaultButton) {
  const struct {
    const char* name;
    std::string source;
    int status;
    std::string out;
    std::string box;
  } cases[] = {
      {"the compile error's box", "1+;\n", 1, compileError("单目运算符+、-、!错误。"),
       box("AutoMlx", "源程序中有错误，请用其他Lumvex程序检查这个错误！")},
      // MB_YESNO (4): the default button is Yes (6), which the program prints.
      {"a program's question",
       "/* #LOAD{\"LxData32.dll\" \"olx32.dll\"} */\n"
       "MessageBox(\"Go on?\", \"Question\", 4);\n",
       0, "\n6\n", box("Question", "Go on?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, config;
    dir.write("main.alx", c.source);
    ChildOptions options({"--print", "main.alx"}, config.str(), dir.str());
    options.environment = {kOffscreen};
    const ChildResult r = runAutoMlx(options, kLimit);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << "a box waited for a click";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
  }
}

TEST(PrintWithDisplay, ScriptWindowsStillOpen) {
  // The window closes by itself when the library is freed at the end of the run.
  const std::string program =
      "/* #LOAD{\"LxData32.dll\" \"LxFunWin32.dll\"} */\n"
      "LxFunWin(\"W\", 10, 10, 200, 100, AUTOCLOSEWINDOW, FFW_STATIC, \"s\", 5, 5, 50, 20);\n";
  const std::string noWindow = box("LxFunWin", "创建窗口失败！");
  TempDir dir, config;
  dir.write("main.alx", program);

  ChildOptions withDisplay({"--print", "main.alx"}, config.str(), dir.str());
  withDisplay.environment = {kOffscreen};
  ChildResult r = runAutoMlx(withDisplay, kLimit);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n0\n");
  EXPECT_EQ(r.err.find(noWindow), std::string::npos) << r.err;

  // Without a display the same program has no window to open.
  r = runAutoMlx({{"--print", "main.alx"}, config.str(), dir.str()}, kLimit);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(noWindow), std::string::npos) << r.err;
}

}  // namespace
}  // namespace lvx::autorun::test
