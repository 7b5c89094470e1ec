// Ctrl+C and free sections: a program's free sections run when the auto-runner deletes
// its expressions at the end, and the user's stop ends them too, whether it came while
// the program ran (its report has taken it by then) or while the free section runs.
// The process then ends by itself, after the first Ctrl+C.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

struct Tier {
  const char* label;
  const char* setting;  // LUMVEX_JIT
};
const Tier kTiers[] = {{"interpreter", "LUMVEX_JIT=0"}, {"machine_code", "LUMVEX_JIT=2"}};

struct Case {
  const char* label;
  const char* source;
  std::string running;  // what --print has shown once the moment for Ctrl+C has come
  bool endsWithStopReport;
  int status;
};

// Runs the case in a tier: Ctrl+C once `running` is shown, then the process must end
// by itself. The bound only keeps a broken build from hanging the test.
void expectCtrlCEnds(const Case& c, const Tier& tier) {
  SCOPED_TRACE(std::string(c.label) + ", " + tier.label);
  TempDir dir;
  const auto file = dir.write("free.alx", c.source);
  ChildOptions options({"--print", file.string()}, dir.str());
  options.environment = {tier.setting};
  Child child(options);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForOutput(c.running, milliseconds(30000)))
      << "the program did not get there; output so far: " << child.outSoFar();
  child.signal(SIGINT);
  const ChildResult r = child.finish(milliseconds(20000));
  ASSERT_FALSE(r.timedOut) << "the process did not end after Ctrl+C; output: " << r.out;
  EXPECT_EQ(r.signal, 0) << "the auto-runner was killed by the signal";
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.rfind(c.running, 0), 0u) << r.out;
  if (c.endsWithStopReport) {
    ASSERT_GE(r.out.size(), kStopReport.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kStopReport.size()), kStopReport) << r.out;
  }
  EXPECT_EQ(messageBoxesIn(r.err), "");
}

// The run is stopped while its loop goes on; the free section, which would loop as
// well, must not keep the process alive after the report.
TEST(FreeSectionStop, ARunStoppedByCtrlCEndsItsFreeSectionsToo) {
  const Case cases[] = {
      {"the same loop", "7;\n(:static,free,s)= while(1, s=s+1), s;\n", "\n7", true, 2},
      {"a loop only when freed", "7;\n(:static,free)= if(free, while(1, 0)), while(1, 0);\n", "\n7",
       true, 2},
  };
  for (const Case& c : cases) {
    for (const Tier& tier : kTiers)
      expectCtrlCEnds(c, tier);
  }
}

// The run ends by itself and its results are shown; a free section then loops while the
// auto-runner shuts down. The first Ctrl+C ends it, also when it takes the stop itself
// with err(). (The results were reported, no run error was: the exit status is 0.)
TEST(FreeSectionStop, CtrlCEndsAFreeSectionThatLoopsDuringShutdown) {
  const Case cases[] = {
      {"loops", "(:static,free)= if(free, while(1, 0)), 1;\n", "\n1\n", false, 0},
      {"takes the stop", "(:static,free)= if(free, while(1, err())), 1;\n", "\n1\n", false, 0},
  };
  for (const Case& c : cases) {
    for (const Tier& tier : kTiers)
      expectCtrlCEnds(c, tier);
  }
}

}  // namespace
}  // namespace lvx::autorun::test
