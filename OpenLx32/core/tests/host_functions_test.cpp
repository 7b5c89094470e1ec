// The editor's host functions as programs call them: registration, clear,
// SetOpenLxPath and the window limits.
#include <cmath>
#include <limits>

#include "core_fixture.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::test {
namespace {

using HostFunctionsTest = CoreTest;

// A second set of the functions finds every name taken: each is shown, in registration
// order, and none is deleted when that set goes.
TEST_F(HostFunctionsTest, RefusedNamesAreShownInOrderAndNeverDeleted) {
  startReal();
  {
    HostFunctions second(windows(), kBinDir);
    EXPECT_FALSE(second.registerAll(engine()));
    std::vector<Box> expected;
    for (const char* name : HostFunctions::names()) {
      expected.push_back({name, text::kRegisterFunctionFailedCaption,
                          platform::MB_OK | platform::MB_ICONQUESTION, nullptr});
    }
    EXPECT_EQ(boxes(), expected);
    second.unregisterAll(engine());
  }
  output_.text = "kept";
  EXPECT_EQ(run("clear()"), 0);
  EXPECT_EQ(output_.text, "");
}

TEST_F(HostFunctionsTest, ClearEmptiesTheOutputWindowWhateverTheArguments) {
  startReal();
  for (const char* call : {"clear()", "clear(1, \"text\", 3)"}) {
    output_.text = "results";
    EXPECT_EQ(run(call), 0) << call;
    EXPECT_EQ(output_.text, "") << call;
  }
  EXPECT_EQ(output_.clears, 2);
}

TEST_F(HostFunctionsTest, SetOpenLxPathMakesTheProgramDirectoryCurrent) {
  startReal();
  fs::current_path(temp_);
  EXPECT_EQ(run("SetOpenLxPath()"), 0);
  EXPECT_EQ(fs::current_path(), kBinDir);
}

struct LimitCase {
  const char* label;
  int32_t length;  // the window's text
  int32_t cap;     // 0, or the most the window settles on at the first setLimit
  double request;
  int32_t expected;  // the limit afterwards, also the result
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c) {
  return os << c.label;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class WindowLimit : public CoreTest, public ::testing::WithParamInterface<LimitCase> {};

// The same rule for both windows: 0 only reads; anything else is set, but never below
// the text length + 10, even when the window first settles lower.
TEST_P(WindowLimit, SetsTheLimitNeverBelowTheTextPlusTen) {
  const LimitCase& c = GetParam();
  startReal();
  for (const char* function : {"SetCodeWinMax", "SetOutWinMax"}) {
    SCOPED_TRACE(function);
    const bool code = function == std::string("SetCodeWinMax");
    TextWindow& window = code ? static_cast<TextWindow&>(code_) : output_;
    code_.length = c.length;
    code_.limitValue = 30000;
    output_.text.assign(static_cast<std::size_t>(c.length), 'x');
    output_.limitValue = 30000;
    output_.cap = code ? 0 : c.cap;
    if (code && c.cap != 0) continue;  // the fake code window settles where it is told

    void* handle = compile(std::string("f(x)=") + function + "(x)");
    ASSERT_NE(handle, nullptr);
    double x = c.request;
    EXPECT_EQ(engine().RealCal(handle, &x), c.expected);
    EXPECT_EQ(window.limit(), c.expected);
    engine().DeleteFor(LVX_REAL, handle);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, WindowLimit,
    ::testing::Values(LimitCase{"zero_reads_only", 500, 0, 0, 30000},
                      LimitCase{"one_on_500_chars", 500, 0, 1, 510},
                      LimitCase{"above_the_floor", 500, 0, 1000, 1000},
                      LimitCase{"truncated_below_the_floor", 500, 0, 509.9, 510},
                      LimitCase{"truncated_at_the_floor", 500, 0, 510.7, 510},
                      LimitCase{"negative", 500, 0, -5, 510},
                      LimitCase{"empty_window", 0, 0, 3, 10},
                      LimitCase{"larger_than_before", 0, 0, 100000, 100000},
                      LimitCase{"not_a_number_reads_only", 500, 0, kNaN, 30000},
                      LimitCase{"huge", 0, 0, 1e12, std::numeric_limits<int32_t>::max()},
                      LimitCase{"window_settles_below_the_floor", 500, 505, 1, 510},
                      LimitCase{"window_settles_above_the_floor", 500, 700, 1000, 700}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

TEST_F(HostFunctionsTest, WithoutWindowsTheFunctionsDoNothing) {
  EditorSession bare(EditorWindows{});
  ASSERT_TRUE(bare.start({"x.olx"}, kProgram));
  for (const char* call : {"clear()", "SetCodeWinMax(100)", "SetOutWinMax(0)"}) {
    void* handle = nullptr;
    int32_t paraMax = 0, b = 0, e = 0;
    double* para = nullptr;
    ASSERT_EQ(bare.engine().RealCom(call, 1, &handle, &paraMax, &para, &b, &e), 0) << call;
    EXPECT_EQ(bare.engine().RealCal(handle, nullptr), 0) << call;
    bare.engine().DeleteFor(LVX_REAL, handle);
  }
}

}  // namespace
}  // namespace lvx::openlx::test
