// A stop requested by a host (run error 6) ends any program: it holds while the run
// goes on, every new activation is refused at once, and taking the record inside the
// run does not lift it. Any other pending error leaves calls running as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kinds_fixture.h"

namespace lvx {
namespace {

// step(): counts its calls. At call number g_stopAt it records run error g_kind the
// way a host's monitor does (replacing whatever is pending); with g_takeAfter it then
// takes the record itself, as the script function err() would.
int64_t g_steps = 0;
int64_t g_stopAt = 0;
int32_t g_kind = LVX_ERR_STOP;
bool g_takeAfter = false;
int32_t g_taken = 0;
double LVX_CALL hostStep(int32_t, double*, void* hCall) {
  if (++g_steps == g_stopAt) {
    SetRunErr(g_kind, "halt", 0, 0, hCall);
    if (g_takeAfter) {
      const char* name;
      int32_t code, exprKind;
      void* handle;
      GetRunErr(&g_taken, &name, &code, &exprKind, &handle);
    }
  }
  return 1;
}

// step() of the other kinds: the same count and the same stop.
int32_t LVX_CALL hostIntStep(int32_t m, int32_t*, void* hCall) {
  return static_cast<int32_t>(hostStep(m, nullptr, hCall));
}
Complex LVX_CALL hostComplexStep(int32_t m, Complex*, void* hCall) {
  return Complex{hostStep(m, nullptr, hCall), 0};
}

// The statics the release callback was given, by call.
struct Released {
  int32_t kind;
  void* first;
  int32_t count;
};
std::vector<Released> g_released;
void LVX_CALL onRelease(int32_t kind, void* first, int32_t count) {
  g_released.push_back({kind, first, count});
}

class Stop : public KindsFixture {
 protected:
  void SetUp() override {
    KindsFixture::SetUp();
    g_steps = 0;
    g_stopAt = 0;
    g_kind = LVX_ERR_STOP;
    g_takeAfter = false;
    g_taken = 0;
    g_released.clear();
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "step", reinterpret_cast<void*>(&hostStep), -1), 0);
    ASSERT_EQ(SetFunction(LVX_INT_FUNC, "step", reinterpret_cast<void*>(&hostIntStep), -1), 0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "step", reinterpret_cast<void*>(&hostComplexStep), -1),
              0);
    valueOf(LVX_REAL, "SetRealStackMax(100000)");  // room for deep recursion
  }
  void TearDown() override {
    ExMsgWithLumvex(LVX_MSG_CLEAR_RELEASE, nullptr, nullptr, nullptr);
    KindsFixture::TearDown();
  }
};

struct Case {
  const char* label;
  std::vector<const char*> defs;
  const char* run;
  int64_t stopAt;
  int64_t maxSteps;  // no more calls of step() than this
};

// Programs that would run for ages (or for ever) end soon after the stop.
TEST_F(Stop, EndsEveryProgramSoonAfterIt) {
  const Case cases[] = {
      {"two branches", {"fib(n)=which(n<2, n, step()+fib(n-1)+fib(n-2))"}, "fib(60)", 500, 500},
      // The recursion overflows its stack first: the stop replaces that error and
      // still ends the branching.
      {"after an overflow",
       {"SetRealStackMax(1000)", "f(x)=step()+f(x+1)+f(x+1)"},
       "f(0)",
       20000,
       20000},
      {"endless loop", {}, "while(1, step())", 100, 100},
      {"loop in a callee", {"g(x)=while(1, step()), x"}, "g(1)+g(2)", 7, 7},
      {"a built-in's loop", {"h(x)=step()*x"}, "sum(\"h\", 1, 1e9, 1)", 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* def : c.defs) {
      // Definitions are compiled; anything else (a setting) is run.
      if (std::string(def).find(")=") != std::string::npos) {
        okK(LVX_REAL, def);
      } else {
        valueOf(LVX_REAL, def);
      }
    }
    g_steps = 0;
    g_stopAt = c.stopAt;
    valueOf(LVX_REAL, c.run);
    EXPECT_LE(g_steps, c.maxSteps);
    EXPECT_EQ(TestRunErr(), LVX_ERR_STOP);
    const RunErr err = takeRunError();
    EXPECT_EQ(err.kind, LVX_ERR_STOP);
    EXPECT_STREQ(err.name, "halt");
    EXPECT_EQ(TestRunErr(), 0);  // taken after the run: gone
  }
}

TEST_F(Stop, TakingItInsideTheRunDoesNotLetTheProgramGoOn) {
  okK(LVX_REAL, "fib(n)=which(n<2, n, step()+fib(n-1)+fib(n-2))");
  g_stopAt = 300;
  g_takeAfter = true;
  valueOf(LVX_REAL, "fib(60)");
  EXPECT_EQ(g_taken, LVX_ERR_STOP);  // what was taken
  EXPECT_EQ(g_steps, 300);
  EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP);  // still pending until the run ended
}

TEST_F(Stop, OtherErrorsLeaveCallsRunning) {
  okK(LVX_REAL, "down(n)=which(n<1, 0, step()+down(n-1))");
  g_kind = LVX_ERR_REAL;
  g_stopAt = 3;
  valueOf(LVX_REAL, "down(10)");
  EXPECT_EQ(g_steps, 10);
  EXPECT_EQ(takeRunError().kind, LVX_ERR_REAL);
}

// While a run goes on, nothing replaces a host's stop; between runs it is an ordinary
// record that SetRunErr replaces.
TEST_F(Stop, ItIsReplacedOnlyBetweenRuns) {
  SetRunErr(LVX_ERR_STOP, "halt", 0, 0, nullptr);
  SetRunErr(LVX_ERR_REAL, "other", 1, 0, nullptr);
  EXPECT_EQ(TestRunErr(), LVX_ERR_REAL);
  takeRunError();
  // A stop pending before a run refuses its first activation.
  ExprRecord* e = okK(LVX_REAL, "2*3+step()");
  SetRunErr(LVX_ERR_STOP, "halt", 0, 0, nullptr);
  EXPECT_TRUE(sameZ(runK(LVX_REAL, e), {0, 0}));
  EXPECT_EQ(g_steps, 0);
  EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP);
  EXPECT_TRUE(sameZ(runK(LVX_REAL, e), {7, 0}));
}

// A monitor thread records stops while the running thread raises, reads and takes
// errors: every field of the record is written from both sides, and every run ends.
TEST_F(Stop, RecordedFromAnotherThreadAtAnyMoment) {
  okK(LVX_REAL, "fib(n)=which(n<2, n, fib(n-1)+fib(n-2))");
  okK(LVX_REAL, "spin(x)=while(1, x=x+1), x");
  ExprRecord* runs[] = {okK(LVX_REAL, "fib(18)+max()"), okK(LVX_REAL, "spin(0)")};
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 300);
    while (!done) {
      SetRunErr(LVX_ERR_STOP, "monitor", 0, 0, nullptr);
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
  });
  for (int i = 0; i < 400; ++i) {
    runK(LVX_REAL, runs[i % 2]);  // spin(0) ends only through a stop
    const RunErr err = takeRunError();
    EXPECT_TRUE(err.kind == LVX_ERR_STOP || err.kind == LVX_ERR_REAL || err.kind == 0) << err.kind;
  }
  done = true;
  monitor.join();
}

// take(): takes the record, as the script function err() does; its first call tells
// that the loop runs.
std::atomic<bool> g_looping{false};
double LVX_CALL hostTake(int32_t, double*, void*) {
  g_looping.store(true, std::memory_order_relaxed);
  const char* name;
  int32_t kind, code, exprKind;
  void* handle;
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  return 0;
}

// The running thread takes and raises records in every round while another thread
// records a stop at a moment of its own: the stop is never lost to the running
// thread's own writes, and the loop ends.
TEST_F(Stop, AStopFromAnotherThreadIsNeverLostToTheRunsOwnRecords) {
  ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "take", reinterpret_cast<void*>(&hostTake), -1), 0);
  constexpr int kRounds = 10000000;
  const std::string bound = std::to_string(kRounds);
  ExprRecord* loops[] = {
      // max() without arguments raises its run error in every round, take() takes it.
      okK(LVX_REAL, "(:n)= n=0, while(n<" + bound + ", n=n+1, max(), take()), n"),
      okK(LVX_REAL, "(:n)= n=0, while(n<" + bound + ", n=n+1, take()), n"),
  };
  ASSERT_TRUE(loops[0] && loops[1]);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pause(0, 40);
  for (int i = 0; i < 300; ++i) {
    g_looping = false;
    const int wait = pause(random);
    std::thread monitor([wait] {
      while (!g_looping.load(std::memory_order_relaxed))
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(wait));
      SetRunErr(LVX_ERR_STOP, "monitor", 0, 0, nullptr);
    });
    const double rounds = runK(LVX_REAL, loops[i % 2]).re;
    monitor.join();
    EXPECT_LT(rounds, kRounds) << "round " << i << ": the stop was lost";
    EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP) << "round " << i;
    if (HasFailure()) break;
  }
}

// A free section that counts its steps: `loop` steps at most (automatic n), its
// statics a and b lying before `free`.
std::string freeSection(const char* name, int loop) {
  return std::string(name) + "(:n,static,a,b,free)= if(free, n=0, while(n<" + std::to_string(loop) +
         ", n=n+1, step())), 0";
}

// Deleting expressions after a host's stop (a program torn down after its run was
// stopped, and the report took the stop): their free sections do not run, whatever
// they would do; their statics go to the release callback, as an invalid expression's
// do. Once the host records the record anew (a compile starts), free sections run
// again.
TEST_F(Stop, ATakenStopEndsTheFreeSectionsOfTheTeardown) {
  ExMsgWithLumvex(LVX_MSG_SET_RELEASE, reinterpret_cast<void*>(&onRelease), nullptr, nullptr);
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    g_steps = 0;
    g_released.clear();
    ExprRecord* stopped = okK(kind, freeSection("stopped", 10000000));
    ExprRecord* later = okK(kind, freeSection("later", 2));
    ASSERT_TRUE(stopped && later);
    SetRunErr(LVX_ERR_STOP, "halt", 0, 0, nullptr);
    EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP);  // the report takes it
    void* statics = static_cast<char*>(stopped->Data) + 2 * elementSize(kind);
    DeleteFor(kind, stopped);
    EXPECT_EQ(g_steps, 0);
    ASSERT_EQ(g_released.size(), 1u);
    EXPECT_EQ(g_released[0].kind, kind);
    EXPECT_EQ(g_released[0].first, statics);
    EXPECT_EQ(g_released[0].count, 2);
    EXPECT_EQ(TestRunErr(), 0);  // nothing is made pending
    // The next compile clears the record as it starts: the stop is over.
    SetRunErr(LVX_ERR_NONE, "", 0, 0, nullptr);
    DeleteFor(kind, later);
    EXPECT_EQ(g_steps, 2);
    EXPECT_EQ(g_released.size(), 1u);
  }
}

// A stop recorded while a free section runs (a host tearing the engine down) ends it
// as it ends a run: its loop leaves at the next test, even when the section takes the
// record itself as err() does. The free sections of the deletions that follow do not
// run, and the stop is still pending at the end.
TEST_F(Stop, AStopDuringAFreeSectionEndsItAndTheRestOfTheTeardown) {
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    for (bool take : {false, true}) {
      SCOPED_TRACE(std::string(kindLabel(kind)) + (take ? ", taken inside" : ""));
      g_steps = 0;
      g_stopAt = 3;
      g_takeAfter = take;
      ExprRecord* first = okK(kind, freeSection("first", 100000));
      ExprRecord* second = okK(kind, freeSection("second", 100000));
      ASSERT_TRUE(first && second);
      DeleteFor(kind, first);
      EXPECT_EQ(g_steps, 3);
      DeleteFor(kind, second);
      EXPECT_EQ(g_steps, 3);
      EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP);
      SetRunErr(LVX_ERR_NONE, "", 0, 0, nullptr);
    }
  }
}

// Only a stop ends free sections: after another error was taken, a free section runs
// as before, with its variable set to 1.
TEST_F(Stop, OtherErrorsLeaveFreeSectionsRunning) {
  ExprRecord* e = okK(LVX_REAL, freeSection("f", 5));
  ASSERT_NE(e, nullptr);
  SetRunErr(LVX_ERR_REAL, "other", 1, 0, nullptr);
  EXPECT_EQ(takeRunError().kind, LVX_ERR_REAL);
  DeleteFor(LVX_REAL, e);
  EXPECT_EQ(g_steps, 5);
  EXPECT_EQ(TestRunErr(), 0);
}

}  // namespace
}  // namespace lvx
