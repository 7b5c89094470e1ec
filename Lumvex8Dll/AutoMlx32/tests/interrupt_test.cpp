// Ctrl+C while a program runs: the auto-runner records its stop as run error 6, every
// running loop leaves at its next test, and the run ends with the report of that error.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

// Each program first prints 7 (the sign that it runs), then loops for ever.
struct LoopCase {
  const char* label;
  const char* source;
  std::string afterStop;  // what --print shows after the 7 when the loop was running
  // What it shows when the stop comes after the statement started but before the
  // looping function was entered (the refused call gives 0); empty: no such moment.
  std::string beforeEntry = {};
};

std::ostream& operator<<(std::ostream& os, const LoopCase& c) {
  return os << c.label;
}

class InterruptTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(InterruptTest, StopsTheRunWithTheUsersRunError) {
  const LoopCase& c = GetParam();
  TempDir dir;
  const auto file = dir.write("loop.alx", c.source);
  Child child({{"--print", file.string()}, dir.str(), ""});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForOutput("\n7", milliseconds(30000)))
      << "the program did not start; output so far: " << child.outSoFar();

  child.signal(SIGINT);
  // The stop takes effect at once; the bound only keeps a broken build from hanging.
  const ChildResult r = child.finish(milliseconds(10000));
  ASSERT_FALSE(r.timedOut) << "the program did not stop";
  EXPECT_EQ(r.signal, 0) << "the auto-runner was killed by the signal";
  // The stop may come before the looping statement starts (it then does not run) or
  // while it runs (it gives its value); either way nothing after it runs.
  // With the function call there is a third moment (wide when expressions are translated
  // at their first run): the statement runs, the call is refused.
  EXPECT_TRUE(r.out == "\n7" + kStopReport || r.out == "\n7" + c.afterStop + kStopReport ||
              (!c.beforeEntry.empty() && r.out == "\n7" + c.beforeEntry + kStopReport))
      << r.out;
  EXPECT_EQ(messageBoxesIn(r.err), "");
  EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, InterruptTest,
    ::testing::Values(
        // A stopped while() leaves its condition as its value.
        LoopCase{"while", "7;\nwhile(1, 0);\n", "\n1"},
        // A stopped until() gives 0.
        LoopCase{"until", "7;\nuntil(0, 0);\n", "\n0"},
        // A loop in a called function; the statements after it do not run.
        LoopCase{"in_a_function",
                 "7;\nspin(n)= while(n>0, n=n+1, continue()), n;\nspin(1)>0;\n-1;\n", "\n1", "\n0"},
        // Integration that can never reach its precision: it tests for the stop itself
        // and then gives 0.
        LoopCase{"in_a_builtin", "7;\nsquare(x)=x*x;\nSimpIntegrate(0, 1, -1, \"square\");\n",
                 "\n0"}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lvx::autorun::test
