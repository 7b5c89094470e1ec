// Sizes computed from a program's numbers never overflow: a huge n or k, each function
// in turn, gets the code of its check (n beyond what a derivative expression's
// parameters can count is refused as n < 2 is), with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dyneq_fixture.h"

namespace lvx::test {
namespace {

// The initial-value functions by the shape of their argument lists.
struct Shape {
  const char* name;
  bool wholeInterval;  // k and z follow h
  bool hasEps;
  int32_t yPer;  // y holds this many times n elements
};
const Shape kInitialValue[] = {
    {"elr1", true, false, 1}, {"elr2", false, true, 4},   {"wity", true, false, 2},
    {"rkt1", true, false, 2}, {"rkt2", false, true, 5},   {"gil1", false, true, 5},
    {"gil2", true, true, 5},  {"mrsn", true, true, 6},    {"pbs1", false, true, 6},
    {"pbs2", true, true, 6},  {"gjfq", true, true, 9},    {"adms", true, true, 9},
    {"hamg", true, true, 13}, {"tnr1", false, false, 14}, {"tnr2", true, false, 14},
};

struct Huge {
  const char* what;
  const char* n;
  const char* k;
  int32_t code;
  bool wholeIntervalOnly = false;
};

// With the two-equation derivative "osc", y of yPer * 2 elements and z of 2 x 3.
const Huge kInitialValueCases[] = {
    {"n the largest 32-bit number", "2147483647", "3", 1},
    {"2n + 1 past 32 bits", "1073741824", "3", 1},
    {"2n + 1 the largest 32-bit number", "1073741823", "3", 4},
    {"n past 32 bits", "4294967298", "3", 1},
    {"n negative and huge", "-2147483648", "3", 1},
    {"k the largest 32-bit number", "2", "2147483647", 8, true},
    {"k past 32 bits", "2", "2147483648", 7, true},
};

class HugeSizes : public DyneqFixture {
 protected:
  void SetUp() override {
    DyneqFixture::SetUp();
    if (HasFatalFailure()) return;
    define("osc(t,y1,y2,d1,d2)= d1=y2, d2=-y1");
    define("oscj(t,y1,y2,a11,a12,a21,a22)= a11=0, a12=1, a21=-1, a22=0");
    define("c(x,u,v,w,r)= u=1, v=0, w=1, r=0");
  }

  // Runs `call` (a header with parameters y and z) on fresh arrays: the run error it
  // records must be (2, name, code), and y and z must stay as they were.
  void expectRefused(const std::string& source, int32_t ySize, const std::string& name,
                     int32_t code) {
    const double y = array(ySize);
    const double z = matrix(2, 3);
    Err err;
    EXPECT_EQ(call(source, {y, z}, &err), 0) << source;
    EXPECT_EQ(err.kind, LVX_ERR_REAL) << source;
    EXPECT_EQ(err.name, name) << source;
    EXPECT_EQ(err.code, code) << source;
    EXPECT_EQ(elementsOf(y), std::vector<double>(static_cast<std::size_t>(ySize), 0)) << source;
    EXPECT_EQ(elementsOf(z), std::vector<double>(6, 0)) << source;
  }
};

TEST_F(HugeSizes, InitialValueFunctionsRefuseThemWithTheirCodes) {
  for (const Shape& fn : kInitialValue) {
    for (const Huge& c : kInitialValueCases) {
      if (c.wholeIntervalOnly && !fn.wholeInterval) continue;
      SCOPED_TRACE(std::string(fn.name) + ": " + c.what);
      std::string source = std::string("(y,z)= ") + fn.name + "(" + c.n + ",\"osc\",0,y,0.1";
      if (fn.wholeInterval) source += std::string(",") + c.k + ",z";
      if (fn.hasEps) source += ",1e-6";
      expectRefused(source + ")", fn.yPer * 2, fn.name, c.code);
    }
  }
}

// gear: its Jacobian expression has n (n + 1) + 1 parameters, so n goes up to 46340;
// dfte: y must hold 9n values, counted in 64 bits.
TEST_F(HugeSizes, GearAndDfteRefuseThemWithTheirCodes) {
  struct Case {
    const char* what;
    std::string source;  // y is the first array, z the second
    const char* name;
    int32_t code;
  };
  const auto gear = [](const char* n, const char* k) {
    // y serves as both y0 and tout: every case ends in the checks.
    return std::string("(y,z)= gear(") + n + ",\"osc\",\"oscj\",0,1,1e-6,0.5,0.01,1e-6,y," + k +
           ",y,z)";
  };
  const auto dfte = [](const char* n) {
    return std::string("(y,z)= dfte(\"c\",0,1,0,1,") + n + ",y)";
  };
  const Case cases[] = {
      {"gear: n the largest 32-bit number", gear("2147483647", "3"), "gear", 1},
      {"gear: n (n + 1) + 1 past 32 bits", gear("46341", "3"), "gear", 1},
      {"gear: n (n + 1) + 1 within 32 bits", gear("46340", "3"), "gear", 4},
      {"gear: 2n + 1 past 32 bits", gear("1073741824", "3"), "gear", 1},
      {"gear: k the largest 32-bit number", gear("2", "2147483647"), "gear", 8},
      {"gear: k past 32 bits", gear("2", "4294967296"), "gear", 7},
      {"dfte: n the largest 32-bit number", dfte("2147483647"), "dfte", 7},
      {"dfte: 9n past 32 bits", dfte("238609295"), "dfte", 7},
      {"dfte: n past 32 bits", dfte("4294967298"), "dfte", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(c.source, 18, c.name, c.code);
  }
}

}  // namespace
}  // namespace lvx::test
