// A `!` statement runs once while the program compiles. A run error it leaves is shown
// as the run error it is, when it happens: the report of a run, and the diagnostic
// naming its line. The program compiles on and runs, and the exit status is that of
// a reported run error.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

std::string report(const std::string& function) {
  return "\n\nLumvex表达式运行错误！\n实数表达式名称：  所在模块：-1\n实数函数名：" + function +
         "  错误代码：1\n";
}

struct Case {
  const char* label;
  const char* function;  // the function whose run error it is
  bool limitedMemory;    // run with 4 GB of address space
};

TEST(BangStatement, ItsRunErrorIsReportedAndTheProgramRuns) {
  const Case cases[] = {
      {"a built-in's error", "max", false},
      // The recursion stack of 2^31 - 1 reals cannot be had.
      {"out of memory", "SetRealStackMax", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow memory does not fit in a limited address space.
    if (c.limitedMemory) continue;
#endif
    TempDir dir;
    const std::string call = std::string(c.function) + (c.limitedMemory ? "(2147483647)" : "()");
    const auto file = dir.write("bang.alx", "1;\n!" + call + ";\n2;\n");
    ChildOptions options({"--print", file.string()}, dir.str());
    if (c.limitedMemory) {
      options.program = "/bin/sh";
      options.args = {"-c", "ulimit -v 4000000 && exec \"$0\" --print \"$1\"",
                      autoMlxPath().string(), file.string()};
    }
    const ChildResult r = runAutoMlx(options);
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, report(c.function) + "\n1\n2\n");
    EXPECT_NE(r.err.find("bang.alx:2: run error in " + std::string(c.function) + " (code 1)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(messageBoxesIn(r.err), "");
    EXPECT_EQ(r.status, 2);
  }
}

}  // namespace
}  // namespace lvx::autorun::test
