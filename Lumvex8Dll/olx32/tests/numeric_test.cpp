// The numerical methods of olx32 run from compiled real expressions: simp2 and MultiInt
// against closed forms, HalfSolve and GradSolve on known roots and minima with real
// arrays of LxData32, every run-error code, and a stop set from another thread.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "olx_fixture.h"

namespace lvx::test {
namespace {

const double kE = std::exp(1.0);
const double kPi = std::acos(-1.0);

// The host function `tick()`: counts its calls and returns 0; expressions add it to be
// counted. When the count reaches g_pauseAt it waits, inside the computation, until
// the stop test's monitor thread has set its run error.
std::atomic<int64_t> g_ticks{0};
std::atomic<int64_t> g_pauseAt{-1};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_resume{false};
double LVX_CALL tick(int32_t, double*, void*) {
  if (g_ticks.fetch_add(1) + 1 == g_pauseAt.load()) {
    g_paused = true;
    while (!g_resume.load())
      std::this_thread::yield();
  }
  return 0;
}

class Numeric : public OlxFixture {
 protected:
  void SetUp() override {
    OlxFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(e.SetFunction(LVX_REAL_FUNC, "tick", reinterpret_cast<void*>(&tick), -1), 0);
    g_ticks = 0;
    g_pauseAt = -1;
    g_paused = false;
    g_resume = false;
  }

  // A new zero-filled real array of LxData32 (its handle) and its elements.
  double array(const std::string& sizes) {
    Err err;
    const double h = real("NewRealArray(" + sizes + ")", &err);
    EXPECT_EQ(err.kind, 0) << sizes;
    return h;
  }
  static double* elements(double handle) { return objectAt(handle).reals(); }
};

// ---- simp2 ----

struct DoubleIntegral {
  const char* what;
  const char* y1;
  const char* y2;
  const char* f;
  double a, b, eps, want, tolerance;
};

class Simp2Integrals : public Numeric, public ::testing::WithParamInterface<DoubleIntegral> {};

TEST_P(Simp2Integrals, MatchClosedForm) {
  const DoubleIntegral& c = GetParam();
  define(std::string("lo(x)=") + c.y1);
  define(std::string("up(x)=") + c.y2);
  define(std::string("f(x,y)=") + c.f);
  Err err;
  const double v = call("(a,b,eps)=simp2(a,b,\"lo\",\"up\",\"f\",eps)", {c.a, c.b, c.eps}, &err);
  EXPECT_EQ(err.kind, 0);
  EXPECT_NEAR(v, c.want, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, Simp2Integrals,
    ::testing::Values(
        // x*y over the triangle 0 <= y <= x <= 1.
        DoubleIntegral{"triangle_xy", "0", "x", "x*y", 0, 1, 1e-10, 1.0 / 8, 1e-12},
        // x + y between the parabola y = x^2 and the line y = x.
        DoubleIntegral{"lens_poly", "x*x", "x", "x+y", 0, 1, 1e-10, 0.15, 1e-12},
        // x^2 y^3 + 1 over -1 <= x <= 2, x - 1 <= y <= 2x + 1: the inner integral is
        // (15x^6 + 36x^5 + 18x^4 + 12x^3)/4 + x + 2, the outer 14319/70 + 15/2.
        DoubleIntegral{"trapezoid_poly", "x-1", "2*x+1", "x^2*y^3+1", -1, 2, 1e-12,
                       14319.0 / 70 + 7.5, 1e-8},
        // exp(x+y) over the triangle 0 <= y <= x <= 1: (e-1)^2/2.
        DoubleIntegral{"triangle_exp", "0", "x", "exp(x+y)", 0, 1, 1e-10, (kE - 1) * (kE - 1) / 2,
                       1e-10},
        // exp(-y) under the parabola y = x^2 on [0,2] (reversed x limits negate):
        // integral of 1 - exp(-x^2) is 2 - sqrt(pi)/2 erf(2).
        DoubleIntegral{"parabola_exp_reversed", "0", "x*x", "exp(-y)", 2, 0, 1e-10,
                       -(2 - std::sqrt(kPi) / 2 * std::erf(2.0)), 1e-9},
        // The unit disc's area, with limits -sqrt(1-x^2) .. sqrt(1-x^2).
        DoubleIntegral{"disc_area", "-sqrt(1-x*x)", "sqrt(1-x*x)", "1", -1, 1, 1e-7, kPi, 1e-5}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Numeric, Simp2EvaluatesAtLeastSixteenSubintervalsPerLevel) {
  // A constant integrand converges at once; both levels still halve up to n = 16:
  // outer 2 + (1+2+4+8) = 17 inner integrals, each 2 + 15 integrand calls.
  define("lo(x)=0");
  define("up(x)=1");
  define("f(x,y)=tick()+2");
  Err err;
  EXPECT_NEAR(real("simp2(0,3,\"lo\",\"up\",\"f\",1)", &err), 6, 1e-12);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(g_ticks.load(), 17 * 17);
}

// Each level of a recursion through simp2 evaluates once before the error at the
// bottom ends them all: the work grows with the depth, not exponentially.
TEST_F(Numeric, Simp2StopsEvaluatingOnceARecursionThroughItFails) {
  define("lo(x)=0");
  define("up(x)=1");
  define("deep(x,y)=tick()+simp2(0,1,\"lo\",\"up\",\"deep\",0.1)");
  for (const int depthLimit : {200, 400, 2000}) {
    Err err;
    real("SetRealStackMax(" + std::to_string(depthLimit) + ")", &err);
    ASSERT_EQ(err.kind, 0);
    g_ticks = 0;
    EXPECT_EQ(real("simp2(0,1,\"lo\",\"up\",\"deep\",0.1)", &err), 0) << depthLimit;
    EXPECT_EQ(err.name, "StackOverFlow") << depthLimit;
    EXPECT_LE(g_ticks.load(), depthLimit) << depthLimit;
  }
}

// ---- MultiInt ----

struct MultiCase {
  const char* what;
  std::vector<std::string> defs;
  const char* call;
  double want, tolerance;
};

class MultiIntegrals : public Numeric, public ::testing::WithParamInterface<MultiCase> {};

TEST_P(MultiIntegrals, MatchClosedForm) {
  const MultiCase& c = GetParam();
  for (const std::string& d : c.defs)
    define(d);
  Err err;
  EXPECT_NEAR(real(c.call, &err), c.want, c.tolerance) << c.call;
  EXPECT_EQ(err.kind, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, MultiIntegrals,
    ::testing::Values(
        // The ten-digit weights add up to 2.0000000001, so a constant shows them.
        MultiCase{"weights_1d", {"one(x)=1"}, "MultiInt(1,0,1,\"one\",2)", 1.00000000005, 1e-14},
        MultiCase{"weights_2d",
                  {"z(x)=0", "u(x)=1", "one(x,y)=1"},
                  "MultiInt(2,0,1,\"z\",\"u\",\"one\",3,2)",
                  1.00000000005 * 1.00000000005,
                  1e-14},
        MultiCase{"sine_1d", {"s(x)=sin(x)"}, "MultiInt(1,0,3.141592653589793,\"s\",4)", 2, 1e-8},
        // x*y*z over 0 <= z <= y <= x <= 1: 1/48.
        MultiCase{"triple_poly",
                  {"z0(x)=0", "yx(x)=x", "z1(x,y)=0", "zy(x,y)=y", "g(x,y,z)=x*y*z"},
                  "MultiInt(3,0,1,\"z0\",\"yx\",\"z1\",\"zy\",\"g\",2,2,2)",
                  1.0 / 48,
                  1e-9},
        // exp(x+y+z) over 0 <= z <= x + y, 0 <= y <= x, 0 <= x <= 1: the integral of
        // e^(4x)/2 - 3e^(2x)/2 + e^x over [0, 1].
        MultiCase{"triple_exp",
                  {"z0(x)=0", "yx(x)=x", "z1(x,y)=0", "zxy(x,y)=x+y", "g(x,y,z)=exp(x+y+z)"},
                  "MultiInt(3,0,1,\"z0\",\"yx\",\"z1\",\"zxy\",\"g\",4,4,4)",
                  (std::exp(4.0) - 1) / 8 - 0.75 * (kE * kE - 1) + (kE - 1),
                  1e-8},
        // The unit ball's volume with x1 in [-1,1]: 4 pi / 3 (slow near the rim).
        MultiCase{"ball",
                  {"lo2(x)=-sqrt(1-x*x)", "up2(x)=sqrt(1-x*x)", "lo3(x,y)=-sqrt(abs(1-x*x-y*y))",
                   "up3(x,y)=sqrt(abs(1-x*x-y*y))", "one(x,y,z)=1"},
                  "MultiInt(3,-1,1,\"lo2\",\"up2\",\"lo3\",\"up3\",\"one\",8,8,8)",
                  4 * kPi / 3,
                  1e-3}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Numeric, MultiIntEvaluatesLimitsPerOuterNode) {
  // Dimension 2's limits are evaluated once per node of dimension 1 (5 * k1 times),
  // the integrand once per point (25 * k1 * k2).
  define("lo(x)=tick()");
  define("up(x)=1");
  define("f(x,y)=x+y");
  Err err;
  EXPECT_NEAR(real("MultiInt(2,0,1,\"lo\",\"up\",\"f\",3,2)", &err), 1, 1e-8);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(g_ticks.load(), 5 * 3);
}

// ---- HalfSolve ----

TEST_F(Numeric, HalfSolveFindsAllRootsOfACubic) {
  define("p(x)=(x-1)*(x-2)*(x-3)");
  const double r = array("5");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"p\",0,4,0.3,1e-11,r,5)", {r}, &err), 3);
  EXPECT_EQ(err.kind, 0);
  const double* v = elements(r);
  EXPECT_NEAR(v[0], 1, 1e-9);
  EXPECT_NEAR(v[1], 2, 1e-9);
  EXPECT_NEAR(v[2], 3, 1e-9);
  EXPECT_EQ(v[3], 0);  // untouched
}

TEST_F(Numeric, HalfSolveStopsAtTheMaximumNumberOfRoots) {
  define("p(x)=(x-1)*(x-2)*(x-3)");
  const double r = array("1");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"p\",0,4,0.3,1e-11,r,1)", {r}, &err), 1);
  EXPECT_EQ(err.kind, 0);
  EXPECT_NEAR(elements(r)[0], 1, 1e-9);
}

TEST_F(Numeric, HalfSolveTakesScanPointRootsAsTheyAre) {
  // With step 0.25 from 0 the scan meets 1, 2 and 3 exactly (also the end b = 3);
  // bisection would only approach them.
  define("p(x)=(x-1)*(x-2)*(x-3)");
  const double r = array("4");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"p\",0,3,0.25,1e-12,r,4)", {r}, &err), 3);
  EXPECT_EQ(err.kind, 0);
  const double* v = elements(r);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
}

TEST_F(Numeric, HalfSolveRootAtTheStartAndSignChangeRoots) {
  // sin on [0, 10]: 0 is the start point itself; pi, 2pi, 3pi need bisection.
  define("s(x)=sin(x)");
  const double r = array("10");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"s\",0,10,0.7,1e-12,r,10)", {r}, &err), 4);
  EXPECT_EQ(err.kind, 0);
  const double* v = elements(r);
  EXPECT_EQ(v[0], 0);
  for (int i = 1; i < 4; ++i)
    EXPECT_NEAR(v[i], i * kPi, 1e-10) << i;
}

TEST_F(Numeric, HalfSolveStepBelowTheResolutionOfXEnds) {
  // 1e20 + 1 == 1e20: the scan cannot move and ends without a root.
  define("c(x)=1");
  const double r = array("2");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"c\",1e20,2e20,1,1e-9,r,2)", {r}, &err), 0);
  EXPECT_EQ(err.kind, 0);
}

TEST_F(Numeric, HalfSolveTinyPrecisionStillEndsTheBisection) {
  // eps far below the spacing of doubles near sqrt(2): the bisection stops when the
  // interval can no longer be halved.
  define("q(x)=x*x-2");
  const double r = array("1");
  Err err;
  EXPECT_EQ(call("(r)=HalfSolve(\"q\",0,3,1,1e-300,r,1)", {r}, &err), 1);
  EXPECT_EQ(err.kind, 0);
  EXPECT_NEAR(elements(r)[0], std::sqrt(2.0), 1e-15);
}

// ---- GradSolve ----

struct MinimumCase {
  const char* what;
  const char* f;
  int n;
  std::vector<double> start;
  double rel, eps;
  std::vector<double> where;
  double value;
};

class GradMinimum : public Numeric, public ::testing::WithParamInterface<MinimumCase> {};

TEST_P(GradMinimum, ReachesTheMinimum) {
  const MinimumCase& c = GetParam();
  define(c.f);
  const double r = array(std::to_string(3 * c.n));
  double* v = elements(r);
  for (int j = 0; j < c.n; ++j)
    v[j] = c.start[j];
  Err err;
  const double k =
      call("(r,rel,eps)=GradSolve(\"f\",r,1e-7,0.5,0.5,eps,rel,100000)", {r, c.rel, c.eps}, &err);
  EXPECT_EQ(err.kind, 0);
  EXPECT_GE(k, 2);
  EXPECT_LT(k, 100000);
  for (int j = 0; j < c.n; ++j)
    EXPECT_NEAR(v[j], c.where[j], 1e-3) << j;
  EXPECT_NEAR(v[c.n], c.value, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Quadratics, GradMinimum,
    ::testing::Values(
        // Relative criterion: stops when f hardly changes; minimum value 3.
        MinimumCase{"relative_2d", "f(x,y)=(x-1)^2+2*(y+2)^2+3", 2, {0, 0}, 1, 1e-12, {1, -2}, 3},
        // Absolute criterion: stops when |f| <= eps; minimum value 0.
        MinimumCase{"absolute_3d",
                    "f(x,y,z)=(x-1)^2+(y-2)^2+(z+1)^2",
                    3,
                    {4, -3, 2},
                    0,
                    1e-9,
                    {1, 2, -1},
                    0},
        MinimumCase{"absolute_1d", "f(x)=(x-5)^2", 1, {-3}, -1, 1e-10, {5}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Numeric, GradSolveWithOneIterationTakesOneStep) {
  // From (0,0) the gradient of (x-1)^2+(y+2)^2 is about (-2, 4): one step of length
  // t = 0.5 along (2, -4)/sqrt(20).
  define("f(x,y)=(x-1)^2+(y+2)^2");
  const double r = array("6");
  Err err;
  EXPECT_EQ(call("(r)=GradSolve(\"f\",r,1e-8,0.5,0.5,1e-12,0,1)", {r}, &err), 1);
  EXPECT_EQ(err.kind, 0);
  const double* v = elements(r);
  const double dx = 0.5 * 2 / std::sqrt(20.0), dy = -0.5 * 4 / std::sqrt(20.0);
  EXPECT_NEAR(v[0], dx, 1e-6);
  EXPECT_NEAR(v[1], dy, 1e-6);
  EXPECT_NEAR(v[2], (dx - 1) * (dx - 1) + (dy + 2) * (dy + 2), 1e-6);
}

TEST_F(Numeric, GradSolveBacktracksAnOvershootingStep) {
  // t = 10 from x = 0 towards the minimum at 1 overshoots (f(10) > f(0)); halving
  // gives 5, 2.5, 1.25 (accepted: f(1.25) < f(0)).
  define("f(x)=(x-1)^2");
  const double r = array("3");
  Err err;
  EXPECT_EQ(call("(r)=GradSolve(\"f\",r,1e-9,10,0.5,1e-12,0,1)", {r}, &err), 1);
  EXPECT_EQ(err.kind, 0);
  EXPECT_NEAR(elements(r)[0], 1.25, 1e-12);
  EXPECT_NEAR(elements(r)[1], 0.0625, 1e-12);
}

TEST_F(Numeric, GradSolveStopsAtAZeroGradient) {
  // A flat objective: no descent direction; x stays, r[n] = f(x), no iteration done.
  define("f(x,y)=7+0*x*y");
  const double r = array("6");
  double* v = elements(r);
  v[0] = 2;
  v[1] = 3;
  Err err;
  EXPECT_EQ(call("(r)=GradSolve(\"f\",r,1e-6,0.5,0.5,1e-12,1,50)", {r}, &err), 0);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 3);
  EXPECT_EQ(v[2], 7);
}

// ---- run errors ----

struct ErrorCase {
  const char* what;
  const char* call;  // parameters: r (a 1-D array of 6), s (2-D), t (a string), u (1-D of 2)
  const char* name;
  int32_t code;
  double result;
};

class NumericErrors : public Numeric, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(NumericErrors, ReportCodeAndResult) {
  const ErrorCase& c = GetParam();
  define("y1(x)=0");
  define("y2(x)=x");
  define("f1(x)=x-1");
  define("f2(x,y)=x*y");
  define("f3(x,y,z)=x");
  define("c0()=1");
  define("mod(x)= x=x+1, x");
  define("mod2(x,y)= y=x, x");
  const double r = array("6");
  const double s = array("2,3");
  const double u = array("2");
  Err strErr;
  const double t = real("NewString(20)", &strErr);
  ASSERT_EQ(strErr.kind, 0);
  Err err;
  const double v = call(std::string("(r,s,t,u)=") + c.call, {r, s, t, u}, &err);
  EXPECT_EQ(err.kind, 2) << c.call;
  EXPECT_EQ(err.name, c.name) << c.call;
  EXPECT_EQ(err.code, c.code) << c.call;
  EXPECT_EQ(v, c.result) << c.call;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Codes, NumericErrors,
    ::testing::Values(
        ErrorCase{"simp2_bad_offset", "simp2(0,1,\"y1\",5000,\"f2\",1e-6)", "simp2", 1, 0},
        ErrorCase{"simp2_negative_offset", "simp2(0,1,-1,\"y2\",\"f2\",1e-6)", "simp2", 1, 0},
        ErrorCase{"simp2_not_found", "simp2(0,1,\"y1\",\"y2\",\"nope\",1e-6)", "simp2", 2, 0},
        ErrorCase{"simp2_modifies", "simp2(0,1,\"y1\",\"mod\",\"f2\",1e-6)", "simp2", 3, 3},
        ErrorCase{"simp2_limit_params", "simp2(0,1,\"y1\",\"f2\",\"f2\",1e-6)", "simp2", 4, 0},
        ErrorCase{"simp2_integrand_params", "simp2(0,1,\"y1\",\"y2\",\"f1\",1e-6)", "simp2", 4, 0},
        ErrorCase{"simp2_eps_zero", "simp2(0,1,\"y1\",\"y2\",\"f2\",0)", "simp2", 5, 0},
        ErrorCase{"simp2_eps_negative", "simp2(0,1,\"y1\",\"y2\",\"f2\",-1)", "simp2", 5, 0},
        ErrorCase{"multi_no_argument", "MultiInt()", "MultiInt", 1, 0},
        ErrorCase{"multi_wrong_count", "MultiInt(2,0,1,\"y1\",\"y2\",\"f2\",3)", "MultiInt", 1, 0},
        ErrorCase{"multi_dimension_zero", "MultiInt(0,1)", "MultiInt", 1, 0},
        ErrorCase{"multi_dimension_negative", "MultiInt(-1,0,1,\"f1\",2)", "MultiInt", 1, 0},
        ErrorCase{"multi_dimension_huge", "MultiInt(1e300,0,1,\"f1\",2)", "MultiInt", 1, 0},
        ErrorCase{"multi_bad_offset", "MultiInt(2,0,1,\"y1\",900,\"f2\",3,3)", "MultiInt", 3, 0},
        ErrorCase{"multi_not_found", "MultiInt(2,0,1,\"y1\",\"y2\",\"nope\",3,3)", "MultiInt", 4,
                  0},
        ErrorCase{"multi_modifies", "MultiInt(2,0,1,\"y1\",\"y2\",\"mod2\",3,3)", "MultiInt", 5, 0},
        ErrorCase{"multi_limit_params", "MultiInt(2,0,1,\"f2\",\"y2\",\"f2\",3,3)", "MultiInt", 6,
                  0},
        ErrorCase{"multi_integrand_params", "MultiInt(2,0,1,\"y1\",\"y2\",\"f3\",3,3)", "MultiInt",
                  6, 0},
        ErrorCase{"multi_count_one", "MultiInt(2,0,1,\"y1\",\"y2\",\"f2\",3,1)", "MultiInt", 7, 0},
        ErrorCase{"multi_count_negative", "MultiInt(1,0,1,\"f1\",-5)", "MultiInt", 7, 0},
        ErrorCase{"half_bad_offset", "HalfSolve(777,0,4,0.1,1e-9,r,2)", "HalfSolve", 1, 0},
        ErrorCase{"half_not_found", "HalfSolve(\"nope\",0,4,0.1,1e-9,r,2)", "HalfSolve", 2, 0},
        ErrorCase{"half_params", "HalfSolve(\"f2\",0,4,0.1,1e-9,r,2)", "HalfSolve", 3, 0},
        ErrorCase{"half_modifies", "HalfSolve(\"mod\",0,4,0.1,1e-9,r,2)", "HalfSolve", 4, 0},
        ErrorCase{"half_a_not_below_b", "HalfSolve(\"f1\",4,4,0.1,1e-9,r,2)", "HalfSolve", 5, 0},
        ErrorCase{"half_step_zero", "HalfSolve(\"f1\",0,4,0,1e-9,r,2)", "HalfSolve", 5, 0},
        ErrorCase{"half_eps_negative", "HalfSolve(\"f1\",0,4,0.1,-1,r,2)", "HalfSolve", 5, 0},
        ErrorCase{"half_m_zero", "HalfSolve(\"f1\",0,4,0.1,1e-9,r,0)", "HalfSolve", 5, 0},
        ErrorCase{"half_garbage_handle", "HalfSolve(\"f1\",0,4,0.1,1e-9,12345,2)", "HalfSolve", 6,
                  0},
        ErrorCase{"half_string_object", "HalfSolve(\"f1\",0,4,0.1,1e-9,t,2)", "HalfSolve", 6, 0},
        ErrorCase{"half_two_dimensions", "HalfSolve(\"f1\",0,4,0.1,1e-9,s,2)", "HalfSolve", 7, 0},
        ErrorCase{"half_too_small", "HalfSolve(\"f1\",0,4,0.1,1e-9,u,3)", "HalfSolve", 8, 0},
        ErrorCase{"half_m_huge", "HalfSolve(\"f1\",0,4,0.1,1e-9,r,1e300)", "HalfSolve", 8, 0},
        ErrorCase{"grad_bad_offset", "GradSolve(-3,r,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 1, 0},
        ErrorCase{"grad_not_found", "GradSolve(\"nope\",r,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 2,
                  0},
        ErrorCase{"grad_modifies", "GradSolve(\"mod2\",r,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 3, 0},
        ErrorCase{"grad_no_parameter", "GradSolve(\"c0\",r,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 4,
                  0},
        ErrorCase{"grad_d_zero", "GradSolve(\"f2\",r,0,1,0.5,1e-9,1,10)", "GradSolve", 5, 0},
        ErrorCase{"grad_t_zero", "GradSolve(\"f2\",r,1e-6,0,0.5,1e-9,1,10)", "GradSolve", 5, 0},
        ErrorCase{"grad_q_zero", "GradSolve(\"f2\",r,1e-6,1,0,1e-9,1,10)", "GradSolve", 5, 0},
        ErrorCase{"grad_q_one", "GradSolve(\"f2\",r,1e-6,1,1,1e-9,1,10)", "GradSolve", 5, 0},
        ErrorCase{"grad_eps_zero", "GradSolve(\"f2\",r,1e-6,1,0.5,0,1,10)", "GradSolve", 5, 0},
        ErrorCase{"grad_m_zero", "GradSolve(\"f2\",r,1e-6,1,0.5,1e-9,1,0)", "GradSolve", 5, 0},
        ErrorCase{"grad_garbage_handle", "GradSolve(\"f2\",99,1e-6,1,0.5,1e-9,1,10)", "GradSolve",
                  6, 0},
        ErrorCase{"grad_string_object", "GradSolve(\"f2\",t,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 6,
                  0},
        ErrorCase{"grad_two_dimensions", "GradSolve(\"f2\",s,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 7,
                  0},
        ErrorCase{"grad_too_small", "GradSolve(\"f2\",u,1e-6,1,0.5,1e-9,1,10)", "GradSolve", 8, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// NaN where a number is compared with its limit is refused like a bad value.
struct NaNCase {
  const char* what;
  const char* call;  // parameter: r (1-D array of 6), n (NaN)
  const char* name;
  int32_t code;
};

class NumericNaN : public Numeric, public ::testing::WithParamInterface<NaNCase> {};

TEST_P(NumericNaN, IsRefused) {
  const NaNCase& c = GetParam();
  define("y1(x)=0");
  define("y2(x)=x");
  define("f1(x)=x-1");
  define("f2(x,y)=x*y");
  const double r = array("6");
  Err err;
  EXPECT_EQ(call(std::string("(r,n)=") + c.call, {r, kNaN}, &err), 0);
  EXPECT_EQ(err.kind, 2);
  EXPECT_EQ(err.name, c.name);
  EXPECT_EQ(err.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumericNaN,
    ::testing::Values(NaNCase{"simp2_eps", "simp2(0,1,\"y1\",\"y2\",\"f2\",n)", "simp2", 5},
                      NaNCase{"multi_count", "MultiInt(1,0,1,\"f1\",n)", "MultiInt", 7},
                      NaNCase{"multi_dimension", "MultiInt(n,0,1,\"f1\",2)", "MultiInt", 1},
                      NaNCase{"half_a", "HalfSolve(\"f1\",n,4,0.1,1e-9,r,2)", "HalfSolve", 5},
                      NaNCase{"half_step", "HalfSolve(\"f1\",0,4,n,1e-9,r,2)", "HalfSolve", 5},
                      NaNCase{"half_m", "HalfSolve(\"f1\",0,4,0.1,1e-9,r,n)", "HalfSolve", 5},
                      NaNCase{"grad_d", "GradSolve(\"f2\",r,n,1,0.5,1e-9,1,10)", "GradSolve", 5},
                      NaNCase{"grad_q", "GradSolve(\"f2\",r,1e-6,1,n,1e-9,1,10)", "GradSolve", 5},
                      NaNCase{"grad_m", "GradSolve(\"f2\",r,1e-6,1,0.5,1e-9,1,n)", "GradSolve", 5}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Numeric, NaNLimitsGiveANaNIntegral) {
  define("y1(x)=0");
  define("y2(x)=1");
  define("f2(x,y)=x+y");
  define("f1(x)=x");
  Err err;
  EXPECT_TRUE(std::isnan(call("(n)=simp2(n,1,\"y1\",\"y2\",\"f2\",1e-9)", {kNaN}, &err)));
  EXPECT_EQ(err.kind, 0);
  EXPECT_TRUE(std::isnan(call("(n)=MultiInt(1,0,n,\"f1\",3)", {kNaN}, &err)));
  EXPECT_EQ(err.kind, 0);
}

TEST_F(Numeric, ARunErrorOfTheIntegrandEndsTheComputation) {
  // NewRealArray(0) raises its run error in the first integrand call; nothing after
  // it is evaluated and the first error stays.
  define("y1(x)=0");
  define("y2(x)=1");
  define("bad2(x,y)=tick()+NewRealArray(0)");
  define("bad1(x)=tick()+NewRealArray(0)");
  const double r = array("6");
  struct Case {
    const char* call;
    double result;
  };
  for (const Case& c : {Case{"simp2(0,1,\"y1\",\"y2\",\"bad2\",1e-9)", 0},
                        Case{"MultiInt(2,0,1,\"y1\",\"y2\",\"bad2\",5,5)", 0},
                        Case{"HalfSolve(\"bad1\",0,4,0.1,1e-9,r,2)", -1},
                        Case{"GradSolve(\"bad2\",r,1e-6,1,0.5,1e-9,1,10)", -1}}) {
    g_ticks = 0;
    Err err;
    EXPECT_EQ(call(std::string("(r)=") + c.call, {r}, &err), c.result) << c.call;
    EXPECT_EQ(err.kind, 2) << c.call;
    EXPECT_EQ(err.name, "NewRealArray") << c.call;
    EXPECT_LE(g_ticks.load(), 2) << c.call;  // the calls before the next look
  }
}

// ---- a stop from the host ----

struct StopCase {
  const char* what;
  std::vector<std::string> defs;
  const char* call;  // parameter: r (1-D array of 6)
  double result;
};

class NumericStop : public Numeric, public ::testing::WithParamInterface<StopCase> {};

TEST_P(NumericStop, EndsALongComputation) {
  const StopCase& c = GetParam();
  for (const std::string& d : c.defs)
    define(d);
  const double r = array("6");
  constexpr int64_t kPause = 1000;
  g_pauseAt = kPause;
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    while (!g_paused.load() && !done.load())
      std::this_thread::yield();
    if (done.load()) return;  // ended before the pause: the checks below fail
    e.SetRunErr(LVX_ERR_STOP, "stop", 0, 0, nullptr);
    g_resume = true;
  });
  Err err;
  const double v = call(std::string("(r)=") + c.call, {r}, &err);
  done = true;
  monitor.join();
  EXPECT_EQ(err.kind, 6);
  EXPECT_EQ(err.name, "stop");
  EXPECT_EQ(v, c.result);
  // Nothing more was evaluated once the stop was seen.
  EXPECT_LE(g_ticks.load(), kPause + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, NumericStop,
    ::testing::Values(
        // Each of these would run for days: a rough integrand with an unreachable
        // precision, huge counts, a tiny scan step, a descent whose |f| never
        // drops below eps.
        StopCase{"simp2",
                 {"lo(x)=0", "up(x)=1", "f(x,y)=tick()+sqrt(abs(sin(1000*x*y)))"},
                 "simp2(0,1,\"lo\",\"up\",\"f\",1e-300)",
                 0},
        StopCase{"MultiInt",
                 {"lo(x)=0", "up(x)=1", "f(x,y)=tick()+x*y"},
                 "MultiInt(2,0,1,\"lo\",\"up\",\"f\",1e9,1e9)",
                 0},
        StopCase{"HalfSolve", {"f(x)=tick()+1"}, "HalfSolve(\"f\",0,1e9,1e-6,1e-9,r,6)", -1},
        StopCase{"GradSolve",
                 {"f(x,y)=tick()+abs(x-0.3)+abs(y+0.7)+5"},
                 "GradSolve(\"f\",r,1e-6,1,0.5,1e-9,0,1e18)",
                 -1}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace lvx::test
