// The machine-code tier against the interpreter: every expression is compiled twice,
// one copy kept in the interpreter and one translated at its first run, and both
// copies must give the same bit pattern, the same parameters afterwards and the same
// run error for every argument. Besides a table of hand-written expressions, a
// generator writes random well-formed ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "exec.h"
#include "expr.h"
#include "jit.h"
#include "keytree.h"
#include "loop_rounds.h"
#include "lumvex32.h"
#include "registry.h"
#include "run_error.h"

namespace lvx {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class JitTier : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(InitLumvex());
    const double pi = 3.141592653589793;
    ASSERT_EQ(SetConst(8, "pi", &pi), 0);
    void* h = nullptr;
    int32_t pm, b, e;
    double* p;
    ASSERT_EQ(RealCom("jitsq(t)= t * t", 0, &h, &pm, &p, &b, &e), 0);
  }
  void TearDown() override { FreeLumvex(); }

  // One compiled copy with its parameter array.
  template <class T>
  struct Copy {
    ExprRecord* e = nullptr;
    T* para = nullptr;
    int32_t paraMax = -1;
  };

  template <class T>
  static int32_t compile(const std::string& source, Copy<T>& c) {
    int32_t b = 0, end = 0;
    void* h = nullptr;
    int32_t r;
    if constexpr (std::is_same_v<T, double>)
      r = RealCom(source.c_str(), 0, &h, &c.paraMax, &c.para, &b, &end);
    else
      r = IntCom(source.c_str(), 0, &h, &c.paraMax, &c.para, &b, &end);
    c.e = static_cast<ExprRecord*>(h);
    return r;
  }

  template <class T>
  static T run(const Copy<T>& c) {
    if constexpr (std::is_same_v<T, double>)
      return RealCal(c.e, c.para);
    else
      return IntCal(c.e, c.para);
  }

  static bool translated(const ExprRecord* e) { return e->Words[kJitWord] > kJitThreshold; }

  // Runs `source` in both tiers for every argument row; returns false (after the
  // failures) when the translated copy was refused. The second copy starts with the
  // run count `start` (the threshold: translated at its first run).
  template <class T>
  static bool same(const std::string& source, const std::vector<std::vector<T>>& rows,
                   intptr_t start = kJitThreshold) {
    Copy<T> slow, fast;
    const int32_t r1 = compile(source, slow);
    takeRunError();  // folding constants may raise one (x % 0)
    const int32_t r2 = compile(source, fast);
    takeRunError();
    if (r1 != r2) ADD_FAILURE() << "compiles differently: " << source;
    if (r1 != 0 || r2 != 0) {
      if (r1 == LVX_COMPILE_RUN_ERROR_PENDING || r1 == 0) return true;
      ADD_FAILURE() << "does not compile (" << r1 << ", " << r2 << "): " << source;
      return true;
    }
    slow.e->Words[kJitWord] = kJitNever;
    fast.e->Words[kJitWord] = start;
    for (const auto& row : rows) {
      for (int32_t k = 0; k <= slow.paraMax && k < static_cast<int32_t>(row.size()); ++k)
        slow.para[k] = fast.para[k] = row[static_cast<std::size_t>(k)];
      const T a = run(slow);
      const TakenRunError ea = takeRunError();
      const T b = run(fast);
      const TakenRunError eb = takeRunError();
      EXPECT_EQ(std::memcmp(&a, &b, sizeof(T)), 0)
          << source << "  args " << (row.empty() ? T{} : row[0]) << ": interpreter " << a
          << ", machine code " << b;
      EXPECT_EQ(ea, eb) << source << ": run errors " << ea.name << "/" << ea.code << " vs "
                        << eb.name << "/" << eb.code;
      for (int32_t k = 0; k <= slow.paraMax; ++k)
        EXPECT_EQ(std::memcmp(&slow.para[k], &fast.para[k], sizeof(T)), 0)
            << source << ": parameter " << k;
    }
    const bool ok = translated(fast.e);
    DeleteFor(std::is_same_v<T, double> ? LVX_REAL : LVX_INT, slow.e);
    DeleteFor(std::is_same_v<T, double> ? LVX_REAL : LVX_INT, fast.e);
    return ok;
  }
};

const std::vector<std::vector<double>> kRealRows = {
    {0, 0},    {1.5, -2.25},  {-0.0, 3}, {2, 0},    {-7.75, 0.1}, {1e300, 1e-300},
    {kNan, 1}, {kInf, -kInf}, {3, 3},    {-1, 0.5}, {100, 55},    {0.3, 1e-9}};
const std::vector<std::vector<int32_t>> kIntRows = {
    {0, 0}, {7, 2},  {-7, 2}, {7, -2},  {INT32_MIN, -1}, {INT32_MAX, 1},
    {5, 0}, {-1, 3}, {13, 5}, {100, 7}, {1, 1},          {INT32_MIN, 1}};

// Hand-written expressions: every instruction the tier translates, the run errors
// the interpreter raises inside them, and the expression set of the benchmark.
TEST_F(JitTier, RealExpressionsGiveTheInterpretersBits) {
  const char* kSources[] = {
      "(x,y)= y + x",
      "(x,y)= 2 * (y + x)",
      "(x,y)= ((1.23 * x^2) / y) - 123.123",
      "(x,y)= (y + x / y) * (x - y / x)",
      "(x,y)= x / ((x + y) + (x - y)) / y",
      "(x,y)= 1 - ((x * y) + (y / x)) - 3",
      "(x,y)= (5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)",
      "(x,y)= 1.1*x^1 + 2.2*y^2 - 3.3*x^3 + 4.4*y^15 - 5.5*x^23 + 6.6*y^55",
      "(x,y)= sin(2 * x) + cos(pi / y)",
      "(x,y)= sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333)",
      "(x,y)= x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y",
      "(x,y)= min(max(-1.0, sin(2 * pi * x) + cos(y / 2 * pi)), 1.0)",
      "(x,y)= which((y + (x * 2.2)) <= (x + y + 1.1), x - y, x * y) + 2 * pi / x",
      "(x,y)= [x > y] + [x >= y] * 2 + [x < y] * 4 + [x <= y] * 8 + [x == y] * 16 + [x != y] * 32",
      "(x,y)= (x > y) + (x >= y) * 2 + (x < y) * 4 + (x <= y) * 8 + (x == y) * 16 + (x != y) * 32",
      "(x,y)= (x & y) + (x | y) * 2 + (!x) * 4 + (!y) * 8",
      "(x,y)= -x - (-y)",
      "(x,y)= sqrt(x) + exp(y) + ln(abs(x)) + lg(abs(y)) + int(x * 3.3) + abs(-y)",
      "(x,y)= tan(x) + asin(y) + acos(y) + atan(x) + sinh(y) + cosh(y) + tanh(x)",
      "(x,y:a,b)= a = x, b = a * y, a = a + b, x = a, y++, a",
      "(x,y:k,s)= k = 0, s = 0, while(k < 10, s = s + x * k, k++), s + k",
      "(x,y:k,s)= k = 0, s = 0, while(1, k++, if(k > 5, break()), if(k == 2, continue()), s = s + "
      "y), s",
      "(x,y:s)= s = 0, until(s = s + 1, s >= 4), s * x",
      "(x,y)= which(x > 0, 1, x < 0, -1)",
      "(x,y)= which(x > 0, 1, x < 0, -1, 0)",
      // The values of which meet in a register, with others waiting below them.
      "(x,y)= x * 3 + which(x > y, x, y) * which(y > 0, sin(y), x - 1) - which(x, 2, y, 3, 4)",
      "(x,y)= which(x > 0, which(y > 0, x + y, x - y), which(y < x, y, x * y)) / (1 + y * y)",
      "(x,y:k,s)= k = 0, s = 0, while(k < 5, s = s + which(k > 2, x, y, k), k++), s",
      "(x,y)= max(which(x > y, x, y), 3) + which(0, 1, x)",
      // Logic over comparisons (0 or 1 already) and over other values.
      ("(x,y)= ((x > y) & (y > 0)) * 3 + ((x < 1) | (y == x)) + (!(x != y)) - ((x > y) + 1 & (y > "
       "0))"),
      "(x,y)= (x & y) + (x | (y < 0)) + ((x >= 0) & (!y)) + ((-(x > y)) | 0)",
      "(x,y)= if(x > y, x = y), x",
      "(x,y:a)= a = x, a--, --a, ++a, a++, a",
      "(x,y: static,s)= s = s + x, s",
      // Loops over parameters, automatic and static variables, all kept in registers
      // by code that calls nothing, written back when the run ends.
      "(x,y: static,n)= n++, y = 5, while(y > 0, y--, x = x * 2), n + x",
      "(x,y:i,s)= i = 0, s = 0, until(s = s + (++i) * x, i >= 5), y = y - 1, s + y",
      "(x,y:i)= i = 0, while(i < 3, i++, if(i == 2, continue()), x = x + i), x - i",
      "(x,y)= sum(\"jitsq\", x, x + 10, 1)",
      "(x,y)= SimpIntegrate(0, 1, 1e-6, \"jitsq\") * y",
      "(x,y)= fmod(x, y)",
      "(x,y)= ((x))",
      "(x,y:a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p)= a=x,b=a+y,c=b*a,d=c-b,e=d/c,f=e+d,g=f*e,"
      "h=g-f,i=h+g,j=i*h,k=j-i,l=k+j,m=l*k,n=m-l,o=n+m,p=o*n,"
      "a+(b+(c+(d+(e+(f+(g+(h+(i+(j+(k+(l+(m+(n+(o+p))))))))))))))",
  };
  for (const char* s : kSources)
    EXPECT_TRUE(same<double>(s, kRealRows)) << "not translated: " << s;
}

TEST_F(JitTier, IntegerExpressionsGiveTheInterpretersBits) {
  const char* kSources[] = {
      "(x,y)= x + y",
      "(x,y)= x - y * 3",
      "(x,y)= x * y",
      "(x,y)= x / y",
      "(x,y)= x % y",
      "(x,y)= (x > y) + (x >= y) * 2 + (x < y) * 4 + (x <= y) * 8 + (x == y) * 16 + (x != y) * 32",
      "(x,y)= (x & y) + (x | y) * 2 + (!x) * 4",
      "(x,y)= (-x) + abs(y) + sqrt(abs(x)) + exp(y % 5) + ln(abs(x) + 1) + lg(abs(y) + 1)",
      "(x,y:k,s)= k = 0, s = 0, while(k < 10, s = s + x * k, k++), s + k",
      "(x,y:s)= s = 0, until(s = s + 1, s >= 4), s * x",
      "(x,y)= which(x > 0, 1, x < 0, -1)",
      "(x,y)= which(x > y, x / y, y % x)",
      "(x,y)= x * 3 + which(x > y, x, y) * which(y > 0, y % 7, x - 1) - which(x, 2, y, 3, 4)",
      "(x,y:k,s)= k = 0, s = 0, while(k < 5, s = s + which(k > 2, x, y, k), k++), s",
      ("(x,y)= ((x > y) & (y > 0)) * 3 + ((x < 1) | (y == x)) + (!(x != y)) - ((x > y) + 1 & (y > "
       "0))"),
      "(x,y)= (x & y) + (x | (y < 0)) + ((x >= 0) & (!y)) + ((-(x > y)) | 0)",
      "(x,y:a)= a = x, a--, --a, ++a, a++, y = a, a",
      "(x,y: static,s)= s = s + x, s",
      "(x,y)= max(x, y) - min(x, y)",
      "(x,y: static,n)= n++, y = 5, while(y > 0, y--, x = x * 2), n + x",
      "(x,y:k,s)= k = 0, s = 0, until(s = s + (++k) * x, k >= 5), y = y - 1, s + y",
  };
  for (const char* s : kSources)
    EXPECT_TRUE(same<int32_t>(s, kIntRows)) << "not translated: " << s;
}

// Division and remainder by a constant are a multiplication and shifts: every divisor
// size and sign against random and edge dividends (the extremes, around multiples).
TEST_F(JitTier, IntegerDivisionByConstantsGivesTheInterpretersBits) {
  const int32_t kDivisors[] = {1,     2,       3,          5,         6,    7,     10,
                               16,    25,      100,        641,       1000, 65535, 65536,
                               99991, 1 << 20, 1000000007, INT32_MAX, -2,   -3,    -7,
                               -16,   -1000,   -65536,     -INT32_MAX};
  std::vector<int32_t> divisors(std::begin(kDivisors), std::end(kDivisors));
  for (int32_t d = -70; d <= 70; ++d) {
    if (d != 0 && d != -1) divisors.push_back(d);
  }
  std::mt19937 rng(1234);
  for (const int32_t d : divisors) {
    std::vector<std::vector<int32_t>> rows;
    for (int32_t x : {0, 1, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1})
      rows.push_back({x, 0});
    for (int64_t k : {-3, -2, -1, 1, 2, 3, 1000})
      for (int64_t off : {-1, 0, 1}) {
        const int64_t x = k * d + off;
        if (x >= INT32_MIN && x <= INT32_MAX) rows.push_back({static_cast<int32_t>(x), 0});
      }
    for (int i = 0; i < 500; ++i)
      rows.push_back({static_cast<int32_t>(rng()), 0});
    const std::string divisor = d < 0 ? "(" + std::to_string(d) + ")" : std::to_string(d);
    EXPECT_TRUE(same<int32_t>("(x,y)= x / " + divisor, rows)) << d;
    EXPECT_TRUE(same<int32_t>("(x,y)= x % " + divisor, rows)) << d;
    EXPECT_TRUE(same<int32_t>("(x,y)= (x + y) / " + divisor + " - x % " + divisor, rows)) << d;
  }
}

// When both operands are NaN, the result is the first operand's NaN in both tiers,
// whatever order a compiler would pick for a commutative operation.
TEST_F(JitTier, TwoNaNsGiveTheFirstOperandsNaN) {
  const double negative = -std::numeric_limits<double>::quiet_NaN();
  double payload;
  const uint64_t bits = 0x7FF8000000012345ull;
  std::memcpy(&payload, &bits, sizeof payload);
  const std::vector<std::vector<double>> rows = {
      {negative, kNan}, {kNan, negative}, {payload, negative}, {negative, payload}};
  for (const char* s : {"(x,y)= x + y", "(x,y)= x - y", "(x,y)= x * y", "(x,y)= x / y",
                        "(x,y)= -x + x", "(x,y)= (y * 2) * (x + 1)"})
    EXPECT_TRUE(same<double>(s, rows)) << s;
  Copy<double> c;
  ASSERT_EQ(compile("(x,y)= x + y", c), 0);
  c.e->Words[kJitWord] = kJitNever;
  for (const auto& row : rows) {
    c.para[0] = row[0];
    c.para[1] = row[1];
    const double r = run(c);
    EXPECT_EQ(std::memcmp(&r, &row[0], sizeof r), 0);
  }
  DeleteFor(LVX_REAL, c.e);
}

// More values wait on the stack than there are registers: the deepest go to their
// slots and come back.
TEST_F(JitTier, DeeplyNestedExpressionsSpillAndReloadTheirValues) {
  std::string real = "x", integer = "x";
  for (int i = 1; i <= 40; ++i) {
    const std::string k = std::to_string(i);
    real = "(x * " + k + ".5 - (y + " + k + ") / (" + real + "))";
    integer = "(x * " + k + " - (y + " + k + " + " + integer + "))";
  }
  EXPECT_TRUE(same<double>("(x,y)= " + real, kRealRows));
  EXPECT_TRUE(same<int32_t>("(x,y)= " + integer, kIntRows));
}

TEST_F(JitTier, CallsOfOtherExpressionsAndRecursionGoThroughTheInterpreter) {
  auto define = [](int kind, const char* source) {
    void* h = nullptr;
    int32_t pm, b, e;
    void* p;
    return kind == LVX_REAL ? RealCom(source, 0, &h, &pm, reinterpret_cast<double**>(&p), &b, &e)
                            : IntCom(source, 0, &h, &pm, reinterpret_cast<int32_t**>(&p), &b, &e);
  };
  ASSERT_EQ(define(LVX_REAL, "fib(n)= which(n < 2, n, fib(n - 1) + fib(n - 2))"), 0);
  ASSERT_EQ(define(LVX_REAL, "twice(a, b)= a = 2 * a, b = a + 1, a + b"), 0);
  ASSERT_EQ(define(LVX_INT, "isq(n)= n * n"), 0);
  ASSERT_EQ(define(LVX_INT, "ifib(n)= which(n < 2, n, ifib(n - 1) + ifib(n - 2))"), 0);
  const std::vector<std::vector<double>> rows = {{0, 1}, {1, 2}, {10, 3}, {15, -1}};
  EXPECT_TRUE(same<double>("(x,y)= fib(x) + y", rows));
  EXPECT_TRUE(same<double>("(x,y:a,b)= a = x, b = y, twice(&a, &b) + a * 100 + b", rows));
  EXPECT_TRUE(same<double>("(x,y)= isq(x) + ifib(y)", rows));
  EXPECT_TRUE(same<int32_t>("(x,y)= isq(x) + ifib(y % 16)", kIntRows));
}

TEST_F(JitTier, AStopEndsAGeneratedLoopAtTheSameInstruction) {
  // A loop that never ends by itself: a pending run error (here from `which`) ends it
  // where the interpreter ends it, with the same value.
  EXPECT_TRUE(
      same<double>("(x,y:k)= k = 0, while(1, k++, if(k == 1000, which(0, 1))), k", kRealRows));
  EXPECT_TRUE(same<int32_t>("(x,y:k)= k = 0, until(k++, if(k == 77, x / 0), 0), k", kIntRows));
  EXPECT_TRUE(same<double>("(x,y:k)= k = 0, while(1, k++, if(k > 50, which(0, 1)), continue()), k",
                           kRealRows));
}

// An activation that loops long enough is translated while it runs and goes on in the
// code at the target of the loop jump it is making: the copy that starts uncounted runs
// fewer times than the threshold, so only its loops can have translated it. At every
// kind of loop jump (LOOP, CONTINUE, UNTIL), with values waiting below the loop, in
// nested loops, in code that keeps variables in registers, keeps its evaluation stack
// in its frame (libm), calls functions and expressions, and ends with a run error.
TEST_F(JitTier, AnActivationThatLoopsGoesOnInTheCodeAtTheLoopsTarget) {
  const char* const kReal[] = {
      "(x,y:k,s)= k = 0, s = 0, while(k < 10, s = s + x * k, k++), s + y",
      "(x,y:k,s)= k = 0, s = 0, while(k < 10, s = s + sin(x + k), k++), s",
      "(x,y:k,s)= k = 0, s = 0, x + 2 * (y - while(k < 7, s = s * y + 1, k++) + s)",
      "(x,y:k,s)= k = 0, s = 0, cos(x) + 2 * (y - while(k < 7, s = s * sin(y) + 1, k++) + s)",
      "(x,y:i,j,s)= i = 0, s = 0, while(i < 4, j = 0, while(j < 3, s = s * x + j, j++), i++), s",
      "(x,y:k,s)= k = 0, s = 0, until(k++, if(k == 3, continue()), s = s + k * y, k >= 6), s",
      "(x,y:k,s)= k = 0, s = 0, while(k < 8, k++, if(k == 2 | k == 5, continue()), s = s + k), s",
      "(x,y:k)= k = 0, while(1, k++, if(k > 6, break())), k * x",
      "(x,y:k,s)= k = 0, s = 0, while(k < 5, s = s + dim(x, k) + jitsq(k), k++), s",
      "(x,y:k)= k = 0, while(1, k++, if(k == 5, which(0, 1))), k + x",
  };
  const char* const kInt[] = {
      "(x,y:k,s)= k = 0, s = 0, while(k < 9, s = s + x % (k + 1), k++), s",
      "(x,y:k,s)= k = 0, s = 0, while(k < 9, s = s + 100 / (y - k), k++), s",
      ("(x,y:i,j,s)= i = 0, s = 0, until(j = 0, until(s = s * 3 + i - j, j++, j > 2), i++, i > 3), "
       "s"),
      "(x,y:k,s)= k = 0, s = 0, x * (y + while(k < 6, k++, if(k == 4, continue()), s = s + k)) + s",
  };
  for (const uintptr_t rounds : {1u, 2u, 5u}) {
    LoopRounds hot(rounds);
    for (const char* source : kReal)
      EXPECT_TRUE(same<double>(source, kRealRows, 0)) << source << ", rounds " << rounds;
    for (const char* source : kInt)
      EXPECT_TRUE(same<int32_t>(source, kIntRows, 0)) << source << ", rounds " << rounds;
  }
}

// A recursion that runs its loop after its own recursive call: every activation begins
// interpreted, the innermost translates the expression at its loop, and the outer ones,
// recursive activations in frames of the recursion stack, go on in the code at theirs,
// with the automatic variable t they set before the call.
TEST_F(JitTier, RecursiveActivationsBegunInTheInterpreterGoOnInTheCodeAtTheirLoops) {
  int32_t size = 0;
  ASSERT_EQ(setStackMax(LVX_REAL, 1000, &size), 0);
  ASSERT_EQ(setStackMax(LVX_INT, 1000, &size), 0);
  const LoopRounds hot(2);
  for (const int kind : {LVX_REAL, LVX_INT}) {
    const char* const source =
        kind == LVX_REAL ? "$(n:k,s,t)= t = 2 * n + 1, s = which(n < 1, 0, $(n - 1)), k = 0, "
                           "while(k < 3, s = s * 0.5 + k * t, k++), s + t"
                         : "$(n:k,s,t)= t = 2 * n + 1, s = which(n < 1, 0, $(n - 1)), k = 0, "
                           "until(s = s * 3 + k * t, k++, k >= 3), s + t";
    // A fresh pair for every depth: only a first run begins untranslated.
    for (int n = 1; n <= 6; n += 5) {
      ExprRecord* copies[2] = {};
      for (int c = 0; c < 2; ++c) {
        std::string text = source;
        const std::string name = std::string(kind == LVX_REAL ? "rloop" : "iloop") +
                                 std::to_string(n) + (c == 0 ? "i" : "m");
        for (std::size_t at; (at = text.find('$')) != std::string::npos;)
          text.replace(at, 1, name);
        void* h = nullptr;
        int32_t pm, b, e;
        void* p;
        ASSERT_EQ(kind == LVX_REAL
                      ? RealCom(text.c_str(), 0, &h, &pm, reinterpret_cast<double**>(&p), &b, &e)
                      : IntCom(text.c_str(), 0, &h, &pm, reinterpret_cast<int32_t**>(&p), &b, &e),
                  0)
            << text;
        copies[c] = static_cast<ExprRecord*>(h);
      }
      copies[0]->Words[kJitWord] = kJitNever;
      copies[1]->Words[kJitWord] = 0;
      if (kind == LVX_REAL) {
        double a[1] = {double(n)}, b[1] = {double(n)};
        const double slow = RealCal(copies[0], a), fast = RealCal(copies[1], b);
        EXPECT_EQ(std::memcmp(&slow, &fast, sizeof slow), 0) << n << ": " << slow << ", " << fast;
      } else {
        int32_t a[1] = {n}, b[1] = {n};
        EXPECT_EQ(IntCal(copies[0], a), IntCal(copies[1], b)) << n;
      }
      EXPECT_EQ(takeRunError(), TakenRunError{});
      EXPECT_TRUE(translated(copies[1])) << "translated at the innermost loop";
      EXPECT_EQ(copies[1]->Code[kRunState], 0);
      EXPECT_EQ(engine().realStack.top, 1);
      EXPECT_EQ(engine().intStack.top, 1);
    }
  }
}

// Code that calls nothing and has no loop is run from RealCal and IntCal without the
// run count; a host's stop pending before the run still refuses it, as it refuses an
// interpreted one, and stays pending.
TEST_F(JitTier, AStopPendingRefusesCodeRunDirectly) {
  struct Case {
    const char* source;
    intptr_t direct;  // the flag that lets a host run it directly, 0 none
  };
  const Case kCases[] = {
      {"(x,y)= x * y + 1", kJitDirect},
      {"(x,y)= which(x > y, sin(x), sqrt(y))", kJitDirect},  // libm and error routines
      {"(x,y:k)= k = 0, while(k < 3, k++), k + x", 0},       // reads the pending error
      {"(x,y)= max(x, y)", kJitGuardedDirect},               // computed in place
      {"(x,y)= max(x, y) + dim(x, y)", 0},                   // a registered function
  };
  for (const Case& c : kCases) {
    Copy<double> slow, fast;
    ASSERT_EQ(compile(c.source, slow), 0);
    ASSERT_EQ(compile(c.source, fast), 0);
    slow.e->Words[kJitWord] = kJitNever;
    fast.e->Words[kJitWord] = kJitThreshold;
    slow.para[0] = fast.para[0] = 2;
    slow.para[1] = fast.para[1] = 3;
    const double expected = run(slow);
    EXPECT_EQ(run(fast), expected) << c.source;
    EXPECT_EQ(fast.e->Words[kJitWord] & (kJitDirect | kJitGuardedDirect), c.direct) << c.source;
    for (const Copy<double>* copy : {&slow, &fast}) {
      SetRunErr(LVX_ERR_STOP, "halt", 0, 0, nullptr);
      EXPECT_EQ(run(*copy), 0.0) << c.source;
      EXPECT_EQ(takeRunError().kind, LVX_ERR_STOP) << c.source;
      EXPECT_EQ(run(*copy), expected) << c.source;  // taken between runs: it runs again
    }
    DeleteFor(LVX_REAL, slow.e);
    DeleteFor(LVX_REAL, fast.e);
  }
}

// Translated code places a recursion into itself without the executor's routine; it
// must refuse exactly where the interpreter refuses: at the recursion stack's maximum,
// and once a host's stop is recorded (here by a function at depth 3), with the same
// results, the same run errors and the recursion stack back at its bottom afterwards.
TEST_F(JitTier, ARecursionIntoItselfIsRefusedWhereTheInterpreterRefusesIt) {
  auto halt = [](int32_t, double* x, void*) -> double {
    if (x[0] == 3) SetRunErr(LVX_ERR_STOP, "halt", 0, 0, nullptr);
    return x[0];
  };
  ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "halt", reinterpret_cast<void*>(+halt), 0), 0);
  struct Case {
    int kind;
    const char* source;  // `@` is the expression's own name
    int32_t stackMax;
    double depth;
    const char* error;  // the run error both tiers end with
  };
  const Case kCases[] = {
      // automatic variables written before the call and read after it, values waiting
      {LVX_REAL,
       "@(n:a,b)= a = n * 10, b = n + 0.25, which(n < 1, 0.5, 1 + (2 + @(n - 1)) * a - b)", 100, 8,
       ""},
      {LVX_REAL, "@(n:k)= k = n * 10, which(n < 1, 0.5, @(n - 1) + k)", 100, 40, "StackOverFlow"},
      {LVX_REAL, "@(n:k)= k = n, which(n < 1, 0, halt(n) + @(n - 1) * 2 + k)", 1000, 8, "halt"},
      {LVX_REAL, "@(n)= which(n < 2, n, @(n - 1) + @(n - 2))", 200, 12, ""},
      {LVX_INT, "@(n:k)= k = n * 3, which(n < 1, 7, @(n - 1) - k)", 100, 9, ""},
      {LVX_INT, "@(n:k)= k = n * 3, which(n < 1, 7, @(n - 1) - k)", 100, 60, "StackOverFlow"},
  };
  int named = 0;
  for (const Case& c : kCases) {
    int32_t size = 0;
    releaseStacks();
    ASSERT_EQ(setStackMax(c.kind, c.stackMax, &size), 0);
    double results[2];
    TakenRunError errors[2];
    for (int tier = 0; tier < 2; ++tier) {
      std::string source = c.source;
      const std::string name = "self" + std::to_string(named++);
      for (std::size_t at; (at = source.find('@')) != std::string::npos;)
        source.replace(at, 1, name);
      void* h = nullptr;
      int32_t pm, b, e;
      void* para = nullptr;
      const int32_t r =
          c.kind == LVX_REAL
              ? RealCom(source.c_str(), 0, &h, &pm, reinterpret_cast<double**>(&para), &b, &e)
              : IntCom(source.c_str(), 0, &h, &pm, reinterpret_cast<int32_t**>(&para), &b, &e);
      ASSERT_EQ(r, 0) << source;
      auto* rec = static_cast<ExprRecord*>(h);
      rec->Words[kJitWord] = tier == 0 ? kJitNever : kJitThreshold;
      if (c.kind == LVX_REAL) {
        static_cast<double*>(para)[0] = c.depth;
        results[tier] = RealCal(h, static_cast<double*>(para));
        EXPECT_EQ(engine().realStack.top, 1) << source;
      } else {
        static_cast<int32_t*>(para)[0] = static_cast<int32_t>(c.depth);
        results[tier] = IntCal(h, static_cast<int32_t*>(para));
        EXPECT_EQ(engine().intStack.top, 1) << source;
      }
      errors[tier] = takeRunError();
      EXPECT_EQ(translated(rec), tier == 1) << source;
    }
    EXPECT_EQ(results[0], results[1]) << c.source << " at depth " << c.depth;
    EXPECT_EQ(errors[0].name, c.error) << c.source << " at depth " << c.depth;
    EXPECT_EQ(errors[0], errors[1])
        << c.source << ": " << errors[0].name << " vs " << errors[1].name;
  }
  releaseStacks();
}

// x^2 and x^1 skip pow where its result is provably the product or x itself; the rest
// (about one square in ten, and every special value) still calls pow. Random values
// over most binades (squares that overflow, are subnormal or very small included),
// exact midpoints (odd integers between 2^26.5 and 2^27, whose squares need 54 bits),
// powers of two, zeros, infinities and NaN; with more values held in registers across
// the call in the longer expressions.
TEST_F(JitTier, SquaresFirstPowersAndHalvingsGiveTheInterpretersBits) {
  std::vector<std::vector<double>> rows;
  std::mt19937_64 rng(271828);
  // Most binades, then as many rows again with |x| in [2^-16, 2^17), where squares
  // take the narrower margin (pow differs from x*x for about one value in 1,200 there).
  for (int i = 0; i < 80000; ++i) {
    double v[2];
    for (double& d : v) {
      const uint64_t binade = i < 40000 ? 423 + rng() % 1200 : 1023 - 16 + rng() % 33;
      const uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull) | (binade << 52);
      std::memcpy(&d, &bits, sizeof d);
    }
    rows.push_back({v[0], v[1]});
  }
  for (double odd = 94906267; odd < 134217728; odd += 2 * 1234567)
    rows.push_back({odd, -odd});
  for (double special : {0.0, -0.0, 1.0, -2.0, 0x1p-540, 0x1p600, kInf, -kInf, kNan, 5e-324})
    rows.push_back({special, special});
  const char* kSources[] = {
      "(x,y)= x^2",
      "(x,y)= x^1",
      "(x,y)= (x * y - 0.5)^2 + y^1",
      "(x,y:a)= a = x + 1, (y - x)^2 * a + (x * 3)^2 - (a * y)^1 / (x + y)",
      "(x,y)= sin(x)^2 + cos(y) * (x - y)^2",  // the code calls libm as well
      // Division by a power of two is a product with its reciprocal.
      "(x,y)= x / 2 - y / 0.125 + x / (-1024) + y / 3 + x / 9.5367431640625e-07",
      "(x,y)= (x / 4) * (y / 0.5)",
  };
  for (const char* s : kSources)
    EXPECT_TRUE(same<double>(s, rows)) << "not translated: " << s;
}

// A function record never changes while an expression names it, but code computing
// max or min in place still checks that the record names them. With the record
// pointed elsewhere (changed here behind the engine's back), the call goes out as any
// other, inside the run state and run count an entry from the interpreter sets up: a
// function that runs the calling expression again meets it running, in both tiers.
ExprRecord* g_reentered = nullptr;
void* g_reenteredPara = nullptr;
int g_reentries = 0;
template <class T>
T LVX_CALL reenteringMax(int32_t m, T* x, void*) {
  T inner = 0;
  if (g_reentries++ == 0) {
    auto* para = static_cast<T*>(g_reenteredPara);
    const T saved = para[0];
    para[0] = 100;
    if constexpr (std::is_same_v<T, double>)
      inner = RealCal(g_reentered, para);
    else
      inner = IntCal(g_reentered, para);
    para[0] = saved;
  }
  return x[0] + 10 * x[m] + inner;
}

template <class T>
void checkReplacedMax(const std::vector<const char*>& sources) {
  constexpr bool kReal = std::is_same_v<T, double>;
  KeyEntry* key = engine().keys.find("max", 3, kReal ? LVX_REAL_FUNC : LVX_INT_FUNC);
  ASSERT_NE(key, nullptr);
  auto* rec = static_cast<FuncRecord*>(key->value);
  void* const builtin = rec->entry;
  for (const char* source : sources) {
    JitTier::Copy<T> slow, fast;
    ASSERT_EQ(JitTier::compile(source, slow), 0);
    ASSERT_EQ(JitTier::compile(source, fast), 0);
    slow.e->Words[kJitWord] = kJitNever;
    fast.e->Words[kJitWord] = kJitThreshold;
    slow.para[0] = fast.para[0] = 1;
    slow.para[1] = fast.para[1] = 2;
    EXPECT_EQ(JitTier::run(fast), JitTier::run(slow)) << source;  // translated, max in place
    ASSERT_TRUE(JitTier::translated(fast.e));
    rec->entry = reinterpret_cast<void*>(&reenteringMax<T>);
    T results[2];
    TakenRunError errors[2];
    int i = 0;
    for (const JitTier::Copy<T>* copy : {&slow, &fast}) {
      copy->para[0] = 3;
      copy->para[1] = 5;
      g_reentered = copy->e;
      g_reenteredPara = copy->para;
      g_reentries = 0;
      results[i] = JitTier::run(*copy);
      errors[i] = takeRunError();
      EXPECT_EQ(copy->e->Code[kRunState], 0) << source;
      EXPECT_EQ(engine().runDepth.load(), 0) << source;
      ++i;
    }
    rec->entry = builtin;
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(T)), 0)
        << source << ": interpreter " << results[0] << ", machine code " << results[1];
    EXPECT_EQ(errors[0], errors[1]) << source;
    DeleteFor(kReal ? LVX_REAL : LVX_INT, slow.e);
    DeleteFor(kReal ? LVX_REAL : LVX_INT, fast.e);
  }
}

TEST_F(JitTier, MaxInPlaceCallsAReplacedFunctionAsTheInterpreterDoes) {
  // Values computed before the call wait in registers (x * 3 - y / 7, and the
  // arguments), which the call must not lose.
  checkReplacedMax<double>({"(x,y)= max(x, y) * 2",
                            "(x,y:k)= k = 0, while(k < 2, k++), max(x, y, k)",
                            "(x,y)= x * 3 - y / 7 + max(x - 1, y, x * y) * 2 - (x + y)",
                            "(x,y)= max(x, y, 1, 2, 3, x + y)"});
  checkReplacedMax<int32_t>({"(x,y)= max(x, y) * 2",
                             "(x,y)= x * 3 - y / 7 + max(x - 1, y, x * y) * 2 - (x + y)",
                             "(x,y)= max(x, y, 1, 2, 3, x + y)"});
}

// SimpIntegrate, sum, pro, DataSum and DataPro translate the expression they evaluate
// and call its code straight at every point: the same points in the same order as the
// interpreter (a static counter makes every evaluation count in the result; not for
// SimpIntegrate, which would then never settle).
TEST_F(JitTier, BuiltInsEvaluateTranslatedPointsAsTheInterpreterDoes) {
  auto define = [](const std::string& source, intptr_t word) {
    void* h = nullptr;
    int32_t pm, b, e;
    double* p;
    EXPECT_EQ(RealCom(source.c_str(), 0, &h, &pm, &p, &b, &e), 0) << source;
    if (h) static_cast<ExprRecord*>(h)->Words[kJitWord] = word;
  };
  for (const auto& [name, word] : {std::pair<std::string, intptr_t>{"gi", kJitNever},
                                   std::pair<std::string, intptr_t>{"gm", intptr_t{0}}}) {
    define(name + "(t)= sin(t) * t + t^2", word);
    define(name + "1(t: static, n)= n++, sin(t) * t + t^2 + n * 1e-9", word);
    define(name + "2(u, v: static, n)= n++, u * v - u / (v + 3) + n", word);
  }
  const char* kCalls[] = {
      "()= SimpIntegrate(0, 10, 1e-10, \"$\")",
      "()= sum(\"$1\", 0, 9.999, 0.001)",
      "()= pro(\"$1\", 0.5, 1.5, 0.25)",
      "()= sum(\"$2\", 0, 3, 0.5, -1, 1, 0.25)",
      "()= DataSum(\"$2\", 1, 2, 3, 4, 5, 6) + DataPro(\"$2\", 1, 2, 3, 4)",
  };
  for (const char* call : kCalls) {
    double results[2];
    for (int k = 0; k < 2; ++k) {
      std::string source = call;
      for (std::size_t at; (at = source.find('$')) != std::string::npos;)
        source.replace(at, 1, k == 0 ? "gi" : "gm");
      Copy<double> c;
      ASSERT_EQ(compile(source, c), 0) << source;
      c.e->Words[kJitWord] = kJitNever;
      results[k] = run(c);
      EXPECT_EQ(takeRunError(), TakenRunError{}) << source;
      DeleteFor(LVX_REAL, c.e);
    }
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(double)), 0)
        << call << ": interpreter " << results[0] << ", machine code " << results[1];
  }
}

// Random well-formed expressions over x and y.
class Generator {
 public:
  Generator(uint32_t seed, bool real) : rng_(seed), real_(real) {}

  std::string expression(int depth) {
    const int pick = static_cast<int>(rng_() % (depth <= 0 ? 3 : 14));
    switch (pick) {
      case 0:
        return number();
      case 1:
        return "x";
      case 2:
        return "y";
      case 3:
      case 4:
      case 5:
        return "(" + expression(depth - 1) + binary() + expression(depth - 1) + ")";
      case 6:
        return "(" + expression(depth - 1) + compare() + expression(depth - 1) + ")";
      case 7:
        return "(-" + expression(depth - 1) + ")";
      case 8:
        return "(!" + expression(depth - 1) + ")";
      case 9:
        return function() + "(" + expression(depth - 1) + ")";
      case 10:
        return "which(" + expression(depth - 1) + ", " + expression(depth - 1) + ", " +
               expression(depth - 1) + ", " + expression(depth - 1) + ", " + expression(depth - 1) +
               ")";
      case 11:
        return "(" + expression(depth - 1) + (rng_() % 2 ? " & " : " | ") + expression(depth - 1) +
               ")";
      case 12:
        return std::string(rng_() % 2 ? "max(" : "min(") + expression(depth - 1) + ", " +
               expression(depth - 1) + ")";
      default:
        return "(a = " + expression(depth - 1) + ", a * " + expression(depth - 1) + ")";
    }
  }

 private:
  std::string number() {
    static const char* kReal[] = {"0", "1", "2", "0.5", "3.25", "(-1.5)", "1e10", "7", "1e-5"};
    static const char* kInt[] = {"0", "1", "2", "3", "7", "100", "65536", "2147483647"};
    return real_ ? kReal[rng_() % 9] : kInt[rng_() % 8];
  }
  std::string binary() {
    static const char* kOps[] = {" + ", " - ", " * ", " / ", " ^ ", " % "};
    return real_ ? kOps[rng_() % 5] : kOps[rng_() % 6 == 4 ? 5 : rng_() % 4];
  }
  std::string compare() {
    static const char* kOps[] = {" > ", " >= ", " < ", " <= ", " == ", " != "};
    return kOps[rng_() % 6];
  }
  std::string function() {
    static const char* kReal[] = {"sin", "cos",  "sqrt", "exp",  "ln",   "lg",   "abs", "int",
                                  "tan", "atan", "sinh", "tanh", "asin", "acos", "cosh"};
    static const char* kInt[] = {"abs", "sqrt", "exp", "ln", "lg"};
    return real_ ? kReal[rng_() % 15] : kInt[rng_() % 5];
  }

  std::mt19937 rng_;
  bool real_;
};

TEST_F(JitTier, RandomRealExpressions) {
  Generator g(20261218, true);
  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    const std::string source = "(x,y:a)= " + g.expression(4);
    if (!same<double>(source, kRealRows)) ++refused;
  }
  EXPECT_EQ(refused, 0);
}

TEST_F(JitTier, RandomIntegerExpressions) {
  Generator g(4242, false);
  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    const std::string source = "(x,y:a)= " + g.expression(4);
    if (!same<int32_t>(source, kIntRows)) ++refused;
  }
  EXPECT_EQ(refused, 0);
}

TEST_F(JitTier, FreeingAnExpressionFreesItsCode) {
  const JitStats before = jitStats();
  for (int i = 0; i < 2000; ++i) {
    void* h = nullptr;
    int32_t pm, b, e;
    double* p;
    ASSERT_EQ(RealCom("(x)= sin(x) * x + 1", 0, &h, &pm, &p, &b, &e), 0);
    static_cast<ExprRecord*>(h)->Words[kJitWord] = kJitThreshold;
    p[0] = i;
    EXPECT_EQ(RealCal(h, p), std::sin(double(i)) * i + 1);
    EXPECT_TRUE(translated(static_cast<ExprRecord*>(h)));
    DeleteFor(LVX_REAL, h);
  }
  const JitStats after = jitStats();
  EXPECT_EQ(after.translations - before.translations, 2000u);
  EXPECT_LE(after.codeBytes, before.codeBytes);
}

TEST_F(JitTier, AnExpressionIsTranslatedOnceItIsHot) {
  void* h = nullptr;
  int32_t pm, b, e;
  double* p;
  ASSERT_EQ(RealCom("(x)= x * 2", 0, &h, &pm, &p, &b, &e), 0);
  auto* rec = static_cast<ExprRecord*>(h);
  if (jitMode() != 1) GTEST_SKIP() << "the tier is set to translate at once or never";
  for (intptr_t i = 0; i < kJitThreshold; ++i) {
    p[0] = static_cast<double>(i);
    EXPECT_EQ(RealCal(h, p), 2.0 * static_cast<double>(i));
  }
  EXPECT_FALSE(translated(rec));
  EXPECT_EQ(RealCal(h, p), 2.0 * static_cast<double>(kJitThreshold - 1));
  EXPECT_TRUE(translated(rec));
}

}  // namespace
}  // namespace lvx
