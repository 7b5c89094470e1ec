// The run monitor's counting, driven one round at a time against a fake engine gate.
#include <gtest/gtest.h>

#include <string>

#include "lvx/host/monitor.h"
#include "lvx/platform/msgbox.h"

namespace lvx::host {
namespace {

// The module compiler's gate as the monitor sees it: a program may hold the engine,
// the host may be writing output.
struct FakeEngine {
  bool programHolds = false;
  bool hostWriting = false;
  bool monitorHolds = false;  // taken by the monitor or the prober
  int takes = 0;

  int32_t use(int32_t code) {
    switch (code) {
      case 0:
        monitorHolds = false;
        return 0;
      case 1:
      case 2:
        // The prober's wait is not modelled: tests call probe() only when it gets through.
        if (programHolds || monitorHolds) return 1;
        monitorHolds = true;
        ++takes;
        return 0;
      case 5:
        return hostWriting ? 0 : 1;
      default:
        return 0;
    }
  }
};

class MonitorTest : public ::testing::Test {
 protected:
  FakeEngine engine;
  int showRequests = 0;
  int closeRequests = 0;
  // The window closes as the GUI closes it: through windowClosed().
  // The auto-runner's monitor: five busy checks only count.
  static constexpr MonitorTexts kTexts{"AutoMlx：Lumvex 运行监视器", "line 1", "line 2",
                                       "确定退出Lumvex运行吗？"};
  MonitorLogic logic = makeLogic(5);

  MonitorLogic makeLogic(int busyChecks) {
    return MonitorLogic{[this](int32_t code) { return engine.use(code); },
                        MonitorLogic::Window{[this] { ++showRequests; },
                                             [this] {
                                               ++closeRequests;
                                               logic.windowClosed();
                                             }},
                        kTexts, busyChecks};
  }

  void checks(int n) {
    for (int i = 0; i < n; ++i)
      logic.check();
  }
};

// Busy checks 1-5 only count; the 6th records the prober counter, the 12th finds it
// still and shows the window.
TEST_F(MonitorTest, ShownAfterTwoShownTestsWithAStillProber) {
  logic.probe();  // the prober ran before the program took the engine
  engine.programHolds = true;
  checks(11);
  EXPECT_EQ(showRequests, 0);
  EXPECT_FALSE(logic.windowShown());
  logic.check();
  EXPECT_EQ(showRequests, 1);
  EXPECT_TRUE(logic.windowShown());
  checks(24);  // already shown: never asked for again
  EXPECT_EQ(showRequests, 1);
  EXPECT_FALSE(engine.monitorHolds);
}

// The editor's monitor: two busy checks only count, so the window comes after six
// periods instead of twelve.
TEST_F(MonitorTest, FewerBusyChecksShowTheWindowSooner) {
  MonitorLogic editor = makeLogic(2);
  editor.probe();
  engine.programHolds = true;
  for (int i = 0; i < 5; ++i)
    editor.check();
  EXPECT_EQ(showRequests, 0);
  editor.check();
  EXPECT_EQ(showRequests, 1);
}

TEST_F(MonitorTest, AProberThatGetsThroughKeepsTheWindowHidden) {
  engine.programHolds = true;
  for (int i = 0; i < 40; ++i) {
    logic.check();
    if (i % 6 == 3) {  // the program lets go of the engine now and then
      engine.programHolds = false;
      logic.probe();
      engine.programHolds = true;
    }
  }
  EXPECT_EQ(showRequests, 0);
  EXPECT_EQ(logic.proberCount(), 7u);
}

TEST_F(MonitorTest, HiddenWhileTheHostWritesOutput) {
  engine.programHolds = true;
  engine.hostWriting = true;
  checks(24);
  EXPECT_EQ(showRequests, 0);
  engine.hostWriting = false;
  checks(5);
  EXPECT_EQ(showRequests, 0);
  logic.check();  // the next shown-test: the counter has stood still throughout
  EXPECT_EQ(showRequests, 1);
}

TEST_F(MonitorTest, AFreeEngineIsReleasedAtOnceAndClosesTheWindow) {
  engine.programHolds = true;
  checks(12);
  ASSERT_TRUE(logic.windowShown());
  engine.programHolds = false;
  logic.check();
  EXPECT_FALSE(engine.monitorHolds);
  EXPECT_EQ(engine.takes, 1);
  EXPECT_EQ(closeRequests, 1);
  EXPECT_FALSE(logic.windowShown());
  EXPECT_EQ(logic.period(), 1500);
  logic.check();  // nothing shown: nothing to close
  EXPECT_EQ(closeRequests, 1);
  EXPECT_EQ(logic.period(), 1500);
}

TEST_F(MonitorTest, AFreeEngineStartsTheBusyCountAgain) {
  engine.programHolds = true;
  checks(11);
  engine.programHolds = false;
  logic.check();
  engine.programHolds = true;
  checks(5);
  EXPECT_EQ(showRequests, 0);
}

TEST_F(MonitorTest, EveryCloseGrowsThePeriodByHalf) {
  EXPECT_EQ(logic.period(), 1000);
  for (const int32_t expected : {1500, 2250, 3375, 5062}) {
    logic.windowClosed();
    EXPECT_EQ(logic.period(), expected);
  }
}

class EscapeTest : public MonitorTest {
 protected:
  platform::ScriptedPresenter boxes;
  int stops = 0;
  bool escape() {
    return logic.escape(nullptr, [this] { ++stops; });
  }
};

TEST_F(EscapeTest, OkStopsTheRunAndThePeriodIs1500AfterTheClose) {
  logic.runStarts();
  logic.windowClosed();
  logic.windowClosed();
  ASSERT_EQ(logic.period(), 2250);
  boxes.answer(platform::IDOK);
  EXPECT_TRUE(escape());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(logic.period(), 1000);
  logic.windowClosed();  // the window closes after the stop
  EXPECT_EQ(logic.period(), 1500);

  const auto shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "确定退出Lumvex运行吗？");
  EXPECT_EQ(shown[0].caption, "AutoMlx：Lumvex 运行监视器");
  EXPECT_EQ(shown[0].type, platform::MB_OKCANCEL | platform::MB_ICONQUESTION);
}

TEST_F(EscapeTest, CancelLeavesTheRunAndThePeriodAlone) {
  logic.runStarts();
  logic.windowClosed();
  boxes.answer(platform::IDCANCEL);
  EXPECT_FALSE(escape());
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(logic.period(), 1500);
}

TEST_F(EscapeTest, NoStopOnceTheProgramHasEnded) {
  logic.runStarts();
  logic.runEnds();
  boxes.answer(platform::IDOK);
  EXPECT_FALSE(escape());
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(logic.period(), 1000);
}

// A library's window runs a button's program: the host did not start it, but it holds
// the engine, so Esc stops it; the free engine is given back at once.
TEST_F(EscapeTest, ARunTheHostDidNotStartIsStoppedWhileItHoldsTheEngine) {
  engine.programHolds = true;
  boxes.answer(platform::IDOK);
  EXPECT_TRUE(escape());
  EXPECT_EQ(stops, 1);
  engine.programHolds = false;
  boxes.answer(platform::IDOK);
  EXPECT_FALSE(escape());
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(engine.monitorHolds);
}

}  // namespace
}  // namespace lvx::host
