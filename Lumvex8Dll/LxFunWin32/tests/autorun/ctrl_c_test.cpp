// Ctrl+C in the auto-runner while a script window's button runs a program that never
// ends: the run stops with the user's run error, whose report the button's output
// field shows, and the window stays open (it does not close by itself); a second
// Ctrl+C then ends the process at once. In every tier of the engine. The auto-runner
// runs as a child process with Qt's offscreen platform as its display, and a test
// library presses the button and tells what the output field shows.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

// Generous: a run that does not stop outlives it; a stop comes at once.
constexpr milliseconds kLimit(30000);

std::string program() {
  return std::string("/* #LOAD{\"LxData32.dll\" \"LxFunWin32.dll\" \"") + LVX_HAND_SO +
         "\"} */\n"
         "LxFunWin(\"Loop\", 10, 10, 320, 200,\n"
         "    FFW_EDIT, \"out\", 1, 10, 10, 300, 100, \"\",\n"
         "    FFW_BUTTON, \"Go\", 10, 120, 60, 24, \"7; while(1, 0); 8\", \"out\");\n"
         "ProbeEcho(\"out\");\n"
         "ProbeClick(\"Go\");\n";
}

TEST(CtrlC, StopsAButtonRunAndTheWindowStays) {
  const struct {
    const char* tier;
    std::vector<std::string> environment;
  } tiers[] = {
      {"interpreter", {"LUMVEX_JIT=0"}},
      {"default", {}},
      {"machine code from the first run", {"LUMVEX_JIT=2"}},
  };
  for (const auto& t : tiers) {
    SCOPED_TRACE(t.tier);
    TempDir dir, config;
    dir.write("loop.alx", program());
    ChildOptions options({"--print", "loop.alx"}, config.str(), dir.str());
    options.environment = t.environment;
    options.environment.push_back("QT_QPA_PLATFORM=offscreen");
    Child child(options);
    ASSERT_TRUE(child.started());
    // The button's program has given its first result and loops.
    ASSERT_TRUE(child.waitForOutput("out: |7\n", kLimit)) << child.outSoFar();

    child.signal(SIGINT);
    EXPECT_TRUE(child.waitForOutput("错误描述：AutoMlx：用户中断了Lumvex运行。", kLimit))
        << "the button run did not stop; output so far: " << child.outSoFar();

    // The window was not made to close by itself: the process waits for the user, and
    // the second Ctrl+C ends it.
    child.signal(SIGINT);
    const ChildResult r = child.finish(kLimit);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGINT);
    // Nothing after the stopped loop ran.
    EXPECT_EQ(r.out.find("|8"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace lvx::autorun::test
