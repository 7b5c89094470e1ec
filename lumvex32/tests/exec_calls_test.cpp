// The executors' calls: same-kind calls and recursion on the recursion stacks,
// registered functions, re-entry, calls between kinds, and how runs end on run errors.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exec_fixture.h"

namespace lvx {
namespace {

using test::Assembler;

// ---- host functions the listings call ----

struct SeenCall {
  int32_t m;
  std::vector<Complex> args;
  int8_t kind;
  void* handle;
};
std::vector<SeenCall> g_seen;

// Records what it receives, changes its second argument to 99 and returns 42.
template <class T>
T LVX_CALL recordCall(int32_t m, T* args, void* hCall) {
  const auto* ctx = static_cast<const LvxCallContext*>(hCall);
  SeenCall seen{m, {}, ctx->kind, ctx->handle};
  for (int32_t i = 0; i <= m; ++i)
    seen.args.push_back(KindInfo<T>::asComplex(args[i]));
  g_seen.push_back(seen);
  if (m >= 1) args[1] = KindInfo<T>::make(99);
  return KindInfo<T>::make(42);
}

// Counts its calls; at call number g_stopAt it records a run error the way a host
// function does (through its call context). Returns the count.
int g_ticks = 0;
int g_stopAt = 0;
template <class T>
T LVX_CALL tick(int32_t, T*, void* hCall) {
  ++g_ticks;
  if (g_ticks == g_stopAt && TestRunErr() == 0) SetRunErr(77, "stop", 0, 0, hCall);
  return KindInfo<T>::make(g_ticks);
}

// Runs the calling expression again (a re-entry) with its parameter minus 1, and notes
// what it saw.
struct ReentrySeen {
  Complex result;
  Complex param;
  uint8_t runState;
  int32_t topBefore;
  int32_t topAfter;
};
ReentrySeen g_reentry;

template <class T>
RecursionStack<T>& stackOf() {
  if constexpr (KindInfo<T>::kind == LVX_INT) {
    return engine().intStack;
  } else if constexpr (KindInfo<T>::kind == LVX_REAL) {
    return engine().realStack;
  } else {
    return engine().cplxStack;
  }
}

template <class T>
T LVX_CALL reenter(int32_t, T* args, void* hCall) {
  auto* e = static_cast<ExprRecord*>(static_cast<const LvxCallContext*>(hCall)->handle);
  const Complex x = KindInfo<T>::asComplex(args[0]);
  T inner[1] = {KindInfo<T>::make(x.re - 1, x.im)};
  g_reentry.topBefore = stackOf<T>().top;
  const T r = KindInfo<T>::run(e, inner);
  g_reentry.topAfter = stackOf<T>().top;
  g_reentry.result = KindInfo<T>::asComplex(r);
  g_reentry.param = KindInfo<T>::asComplex(inner[0]);
  g_reentry.runState = e->Code[kRunState];
  return r;
}

template <class T>
void registerFunction(const char* name, T (*entry)(int32_t, T*, void*), int32_t paramCount) {
  ASSERT_EQ(SetFunction(KindInfo<T>::kind + 3, name, reinterpret_cast<void*>(entry), paramCount),
            0);
}

// Runs `body` on a thread of its own with a stack of `stackBytes`.
void runOnThread(std::size_t stackBytes, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
  pthread_t thread;
  auto start = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs an expression of any kind. Arguments travel as complex numbers (integer and
// real parameters take the real part, truncated for integers) and come back the same
// way.
Complex runAny(int kind, ExprRecord* e, std::vector<Complex>& args) {
  Complex r{};
  if (kind == LVX_INT) {
    std::vector<int32_t> a;
    for (const Complex& z : args)
      a.push_back(static_cast<int32_t>(z.re));
    r = {static_cast<double>(IntCal(e, a.data())), 0};
    for (std::size_t i = 0; i < a.size(); ++i)
      args[i] = {static_cast<double>(a[i]), 0};
  } else if (kind == LVX_REAL) {
    std::vector<double> a;
    for (const Complex& z : args)
      a.push_back(z.re);
    r = {RealCal(e, a.data()), 0};
    for (std::size_t i = 0; i < a.size(); ++i)
      args[i] = {a[i], 0};
  } else {
    r = ComplexCal(e, args.data());
  }
  return r;
}

// The cross-kind result buffer read in the form of `kind`.
Complex crossBuffer(int kind) {
  const unsigned char* b = engine().crossBuffer;
  if (kind == LVX_INT) {
    int32_t v;
    std::memcpy(&v, b, sizeof v);
    return {static_cast<double>(v), 0};
  }
  if (kind == LVX_REAL) {
    double v;
    std::memcpy(&v, b, sizeof v);
    return {v, 0};
  }
  Complex z;
  std::memcpy(&z, b, sizeof z);
  return z;
}

// ---- the same listings in every kind ----

template <class T>
class ExecCalls : public ExecKinds<T> {
 protected:
  using Info = KindInfo<T>;
  void SetUp() override {
    ExecKinds<T>::SetUp();
    g_seen.clear();
    g_ticks = 0;
    g_stopAt = 0;
    g_reentry = {};
  }
};
TYPED_TEST_SUITE(ExecCalls, AllKinds, KindName);

// count(n) = which(n, count(n - 1) + 1, 0): n for a deep enough recursion stack.
constexpr const char* kCount = R"(
    .name count
    .params 1
    PUSHV 0
    WHICHZ Lzero
    PUSHV 0
    PUSHC 1
    SUB
    CALLX self 0
    PUSHC 1
    ADD
    WHICHOUT Lend n1
  Lzero:
    PUSHC 0
    WHICHDEF n2
  Lend:
    END
)";

// fib(n) = which(n < 2, n, fib(n - 1) + fib(n - 2)).
constexpr const char* kFib = R"(
    .name fib
    .params 1
    PUSHV 0
    PUSHC 2
    LT
    WHICHZ Lrec
    PUSHV 0
    WHICHOUT Lend n1
  Lrec:
    PUSHV 0
    PUSHC 1
    SUB
    CALLX self 0
    PUSHV 0
    PUSHC 2
    SUB
    CALLX self 0
    ADD
    WHICHDEF n2
  Lend:
    END
)";

TYPED_TEST(ExecCalls, SameKindCallUsesArgumentsInPlaceAndWritesBack) {
  using Info = KindInfo<TypeParam>;
  // g(a, b) = (a = a + 1, b = b * 10, a + b)
  ExprRecord* g = this->buildAny(R"(
    .name g
    .params 2
    PUSHV 0
    PUSHC 1
    ADD
    STOREV 0
    PUSHV 1
    PUSHC 10
    MUL
    STOREV 1
    ADD
    END
  )");
  TypeParam cell = Info::make(0);
  Assembler a(Info::kind);
  a.callee("g", g).cell("c", &cell);
  // f(x, y) = 1000 + g(x, &y), with the callee's final first parameter written back to
  // the cell c and its second to y.
  ExprRecord* f = this->buildAny(R"(
    .params 2
    PUSHC 1000
    PUSHV 0
    PUSHV 1
    CALLX g 1 &1->v1 &0->@c
    ADD
    END
  )",
                                 &a);
  const double im = Info::kind == LVX_COMPLEX ? 5 : 0;
  TypeParam args[2] = {Info::make(1, 5), Info::make(2)};
  EXPECT_TRUE(sameComplex(this->run(f, args), {1022, im}));
  // x was not written with &: it keeps its value; y and the cell receive the callee's
  // final parameter values.
  EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {1, im}));
  EXPECT_TRUE(sameComplex(Info::asComplex(args[1]), {20, 0}));
  EXPECT_TRUE(sameComplex(Info::asComplex(cell), {2, im}));
  this->expectNoErr();
}

TYPED_TEST(ExecCalls, CallWithoutArgumentsPushesItsResult) {
  ExprRecord* k = this->buildAny("PUSHC 42\nEND\n");
  Assembler a(TestFixture::Info::kind);
  a.callee("k", k);
  ExprRecord* f = this->buildAny("PUSHC 5\nCALLX k -1\nSUB\nEND\n", &a);
  EXPECT_TRUE(sameComplex(this->run(f), {-37, 0}));
}

TYPED_TEST(ExecCalls, RegisteredFunctionGetsCountArgumentsAndCallContext) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("rec", &recordCall<TypeParam>, -2);
  // 1000 + rec(1, 2, 3) + (5 - rec()); rec's second argument, which it sets to 99, is
  // written back to x. rec takes any number of arguments.
  ExprRecord* f = this->buildAny(R"(
    .params 1
    PUSHC 1000
    PUSHC 1
    PUSHC 2
    PUSHC 3
    CALLF rec 2 &1->v0
    ADD
    PUSHC 5
    CALLF rec -1
    SUB
    ADD
    END
  )");
  TypeParam args[1] = {Info::make(0)};
  EXPECT_TRUE(sameComplex(this->run(f, args), {1005, 0}));
  EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {99, 0}));
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].m, 2);
  ASSERT_EQ(g_seen[0].args.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(sameComplex(g_seen[0].args[i], {i + 1.0, 0}));
  EXPECT_EQ(g_seen[0].kind, Info::kind);
  EXPECT_EQ(g_seen[0].handle, f);
  EXPECT_EQ(g_seen[1].m, -1);
  EXPECT_EQ(g_seen[1].handle, f);
}

TYPED_TEST(ExecCalls, RecursionFailsWithoutAStackMaximum) {
  constexpr int kind = KindInfo<TypeParam>::kind;
  ExprRecord* f = this->buildAny(kCount);
  // The inner call is refused and yields 0: count(5) = 0 + 1.
  TypeParam args[1] = {KindInfo<TypeParam>::make(5)};
  EXPECT_TRUE(sameComplex(this->run(f, args), {1, 0}));
  this->expectErr(kind, "StackOverFlow", 0, kind, f);
}

TYPED_TEST(ExecCalls, RecursionWorksOnceTheBuiltInSetsAStackMaximum) {
  using Info = KindInfo<TypeParam>;
  ExprRecord* setter = this->buildAny("PUSHC 1000\nCALLF SETMAX 0\nEND\n");
  EXPECT_TRUE(sameComplex(this->run(setter), {1000, 0}));
  this->expectNoErr();

  ExprRecord* count = this->buildAny(kCount);
  ExprRecord* fib = this->buildAny(kFib);
  TypeParam n[1] = {Info::make(50)};
  EXPECT_TRUE(sameComplex(this->run(count, n), {50, 0}));
  n[0] = Info::make(15);
  EXPECT_TRUE(sameComplex(this->run(fib, n), {610, 0}));
  this->expectNoErr();
}

TYPED_TEST(ExecCalls, RecursionStopsExactlyAtTheStackMaximum) {
  constexpr int kind = KindInfo<TypeParam>::kind;
  // With an evaluation stack of 6 values each recursive activation takes
  // 1 + 6 + 1 = 8 elements above the top, which starts at 1: a maximum of 26 holds
  // three of them (the third ends at 25), a maximum of 25 only two.
  ExprRecord* f = this->buildAny(std::string(".stack 6\n") + kCount);
  TypeParam args[1] = {KindInfo<TypeParam>::make(10)};

  this->setMax(kind, 26);
  EXPECT_TRUE(sameComplex(this->run(f, args), {4, 0}));
  this->expectErr(kind, "StackOverFlow", 0, kind, f);
  args[0] = KindInfo<TypeParam>::make(3);
  EXPECT_TRUE(sameComplex(this->run(f, args), {3, 0}));
  this->expectNoErr();

  this->setMax(kind, 25);
  args[0] = KindInfo<TypeParam>::make(10);
  EXPECT_TRUE(sameComplex(this->run(f, args), {3, 0}));
  this->expectErr(kind, "StackOverFlow", 0, kind, f);
}

TYPED_TEST(ExecCalls, RecursiveActivationsHaveTheirOwnAutomaticsAndShareStatics) {
  using Info = KindInfo<TypeParam>;
  this->setMax(Info::kind, 1000);
  // tri(n) = ((a = n, c = c + 1), which(n, tri(n - 1), 0) + a), a automatic, c static.
  ExprRecord* f = this->buildAny(R"(
    .name tri
    .params 1
    .autos 1
    .statics 1
    PUSHV 0
    STOREV 1
    INCV 2
    KEEP 1
    PUSHV 0
    WHICHZ Lzero
    PUSHV 0
    PUSHC 1
    SUB
    CALLX self 0
    WHICHOUT Lend n1
  Lzero:
    PUSHC 0
    WHICHDEF n2
  Lend:
    PUSHV 1
    ADD
    END
  )");
  TypeParam args[1] = {Info::make(6)};
  EXPECT_TRUE(sameComplex(this->run(f, args), {21, 0}));
  EXPECT_TRUE(sameComplex(Info::asComplex(static_cast<TypeParam*>(f->Data)[2]), {7, 0}));
  this->expectNoErr();
}

// f(x) = ((a = x * 2 + 5, 0), if(x > 0, reenter(x)), x = x + 100, a * 1000 + x), a
// automatic.
constexpr const char* kReentrant = R"(
    .name f
    .params 1
    .autos 1
    PUSHV 0
    PUSHC 2
    MUL
    PUSHC 5
    ADD
    STOREV 1
    PUSHC 0
    KEEP 1
    PUSHV 0
    PUSHC 0
    GT
    IFZ Lskip
    PUSHV 0
    CALLF reenter 0
    ENDIF 1
  Lskip:
    PUSHV 0
    PUSHC 100
    ADD
    STOREV 0
    PUSHV 1
    PUSHC 1000
    MUL
    PUSHV 0
    ADD
    END
)";

TYPED_TEST(ExecCalls, ReentryRunsInAFrameAndCopiesParametersBack) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("reenter", &reenter<TypeParam>, 0);
  this->setMax(Info::kind, 1000);
  ExprRecord* f = this->buildAny(kReentrant);
  TypeParam args[1] = {Info::make(1)};
  // The inner run (x = 0) has its own a and x: it returns 5100 and its final x reaches
  // the host's array; the outer run's a and x are untouched by it.
  EXPECT_TRUE(sameComplex(this->run(f, args), {7101, 0}));
  EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {101, 0}));
  EXPECT_TRUE(sameComplex(g_reentry.result, {5100, 0}));
  EXPECT_TRUE(sameComplex(g_reentry.param, {100, 0}));
  EXPECT_EQ(g_reentry.runState, 2);
  EXPECT_EQ(g_reentry.topBefore, 1);
  EXPECT_EQ(g_reentry.topAfter, 1);
  this->expectNoErr();
}

TYPED_TEST(ExecCalls, ReentryNeedsRoomBelowTheStackMaximum) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("reenter", &reenter<TypeParam>, 0);
  // A re-entry takes 2 variables + 8 stack values + 1 = 11 elements above the top,
  // which starts at 1: it needs a maximum of at least 13.
  ExprRecord* f = this->buildAny(std::string(".stack 8\n") + kReentrant);
  const std::pair<int32_t, bool> cases[] = {{0, false}, {12, false}, {13, true}};
  for (const auto& [max, runs] : cases) {
    releaseStacks();
    if (max) this->setMax(Info::kind, max);
    TypeParam args[1] = {Info::make(1)};
    EXPECT_TRUE(sameComplex(this->run(f, args), {7101, 0})) << max;
    if (runs) {
      EXPECT_TRUE(sameComplex(g_reentry.result, {5100, 0})) << max;
      this->expectNoErr();
    } else {
      // Refused: nothing ran and nothing was copied back.
      EXPECT_TRUE(sameComplex(g_reentry.result, {0, 0})) << max;
      EXPECT_TRUE(sameComplex(g_reentry.param, {0, 0})) << max;
      EXPECT_EQ(g_reentry.runState, 1) << max;
      EXPECT_EQ(g_reentry.topAfter, 1) << max;
      this->expectErr(Info::kind, "StackOverFlow", 0, Info::kind, f);
    }
  }
}

TYPED_TEST(ExecCalls, ExpressionWithADeletedFunctionIsRefused) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("gone", &tick<TypeParam>, -1);
  ExprRecord* f = this->buildAny("PUSHC 7\nCALLF gone -1\nADD\nEND\n");
  DeleteConstOrFunction(Info::kind + 3, "gone");
  ASSERT_EQ(f->Words[kCodeStart], kInvalidFunction);
  EXPECT_TRUE(sameComplex(this->run(f), {0, 0}));
  EXPECT_EQ(g_ticks, 0);
  this->expectErr(5, nullptr, 0, Info::kind, f);
}

TYPED_TEST(ExecCalls, ExpressionWithADeletedCalleeIsRefused) {
  using Info = KindInfo<TypeParam>;
  ExprRecord* g = this->buildAny("PUSHC 1\nEND\n");
  Assembler a(Info::kind);
  a.callee("g", g);
  ExprRecord* f = this->buildAny("PUSHC 7\nCALLX g -1\nADD\nEND\n", &a);
  Assembler b(Info::kind);
  b.callee("f", f);
  ExprRecord* h = this->buildAny("PUSHC 5\nCALLX f -1\nADD\nEND\n", &b);
  this->drop(Info::kind, g);
  ASSERT_EQ(f->Words[kCodeStart], kInvalidCallee);

  EXPECT_TRUE(sameComplex(this->run(f), {0, 0}));
  this->expectErr(4, nullptr, 0, Info::kind, f);
  // Called from another expression: the refused call yields 0 and the caller goes on.
  EXPECT_TRUE(sameComplex(this->run(h), {5, 0}));
  this->expectErr(4, nullptr, 0, Info::kind, f);
  // A pending error is kept.
  SetRunErr(9, "earlier", 3, 0, nullptr);
  this->run(f);
  this->expectErr(9, "earlier", 3, 0, nullptr);
}

template <class T>
T LVX_CALL deleteVictim(int32_t, T*, void*) {
  DeleteConstOrFunction(KindInfo<T>::kind + 3, "victim");
  return KindInfo<T>::make(0);
}

TYPED_TEST(ExecCalls, ExpressionInvalidatedWhileRunningRefusesItsOwnRecursiveCall) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("victim", &tick<TypeParam>, -1);
  registerFunction<TypeParam>("killer", &deleteVictim<TypeParam>, -1);
  // killer() deletes victim, which f calls (on a path not taken): f is marked invalid
  // while it runs, so its recursive call is refused; the run itself goes on.
  ExprRecord* f = this->buildAny(R"(
    .params 1
    CALLF killer -1
    PUSHV 0
    CALLX self 0
    ADD
    PUSHC 0
    IFZ Lend
    CALLF victim -1
    ENDIF 1
  Lend:
    PUSHC 3
    ADD
    END
  )");
  this->setMax(Info::kind, 1000);
  TypeParam args[1] = {Info::make(0)};
  EXPECT_TRUE(sameComplex(this->run(f, args), {3, 0}));
  this->expectErr(5, nullptr, 0, Info::kind, f);
  this->expectStacksIdle();
  EXPECT_EQ(g_ticks, 0);
}

struct StopCase {
  const char* what;
  const char* listing;
  double result;
  double afterLoop;  // 1 when the code after the loop ran
};

// v0 counts the loop bodies, v1 is set by the code after the loop; tick() records a
// run error on its third call. The loops would otherwise run 100 times.
const StopCase kStopCases[] = {
    {"while leaves at its next test; the code after it runs", R"(
      .params 2
      PUSHC 1000
    Ltop:
      PUSHV 0
      PUSHC 100
      LT
      WHILEZ Lend
      CALLF tick -1
      INCV 0
      LOOP Ltop d0
    Lend:
      PUSHC 1
      STOREV 1
      END
    )",
     1, 1},
    {"until leaves at its next test; the code after it runs", R"(
      .params 2
      PUSHC 1000
    Ltop:
      CALLF tick -1
      INCV 0
      PUSHV 0
      PUSHC 100
      GE
      UNTIL d0 Ltop
      PUSHC 1
      STOREV 1
      END
    )",
     1, 1},
    {"continue goes straight to the final END", R"(
      .params 2
      PUSHC 1000
    Ltop:
      PUSHV 0
      PUSHC 100
      LT
      WHILEZ Lend
      INCV 0
      CALLF tick -1
      CONTINUE Ltop d0
    Lend:
      PUSHC 1
      STOREV 1
      END
    )",
     3, 0},
};

TYPED_TEST(ExecCalls, PendingRunErrorEndsLoops) {
  using Info = KindInfo<TypeParam>;
  registerFunction<TypeParam>("tick", &tick<TypeParam>, -1);
  for (const StopCase& c : kStopCases) {
    g_ticks = 0;
    g_stopAt = 3;
    ExprRecord* e = this->buildAny(c.listing);
    TypeParam args[2] = {Info::make(0), Info::make(0)};
    EXPECT_TRUE(sameComplex(this->run(e, args), {c.result, 0})) << c.what;
    EXPECT_EQ(g_ticks, 3) << c.what;
    EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {3, 0})) << c.what;
    EXPECT_TRUE(sameComplex(Info::asComplex(args[1]), {c.afterLoop, 0})) << c.what;
    this->expectErr(77, "stop", 0, Info::kind, e);
  }
}

// ---- one kind at a time ----

class ExecCross : public Exec {};

TEST_F(ExecCross, ErrorRecordedFromAnotherThreadStopsAWhileLoop) {
  // The first spin() waits until the other thread has recorded the error; the loop
  // must end at its next test (it would otherwise run 1000 times) and the expression
  // must run on to its END.
  static std::atomic<int> spins{0};
  static std::atomic<bool> recorded{false};
  spins = 0;
  recorded = false;
  auto spin = [](int32_t, double*, void*) -> double {
    if (++spins == 1) {
      while (!recorded.load())
        std::this_thread::yield();
    }
    return spins.load();
  };
  ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "spin", reinterpret_cast<void*>(+spin), -1), 0);
  ExprRecord* e = build(LVX_REAL, R"(
    .params 2
  Ltop:
    PUSHV 0
    PUSHC 1000
    LT
    WHILEZ Lend
    CALLF spin -1
    INCV 0
    KEEP 1
    LOOP Ltop d-1
  Lend:
    PUSHC 1
    STOREV 1
    PUSHC 5
    ADD
    END
  )");
  std::thread monitor([] {
    while (spins.load() == 0)
      std::this_thread::yield();
    SetRunErr(77, "stop", 0, 0, nullptr);
    recorded = true;
  });
  double args[2] = {0, 0};
  const double r = RealCal(e, args);
  monitor.join();
  EXPECT_EQ(r, 6);
  EXPECT_EQ(args[0], 1);
  EXPECT_EQ(args[1], 1);  // the code after the loop ran
  EXPECT_EQ(spins.load(), 1);
  expectErr(77, "stop", 0, 0, nullptr);
}

struct CrossCase {
  const char* what;
  int calleeKind;
  const char* callee;
  int callerKind;
  const char* caller;
  std::vector<Complex> args;  // the caller's parameters
  Complex want;
  Complex buffer;  // the cross-kind result buffer, in the callee's form
};

TEST_F(ExecCross, CallsBetweenKindsConvertArgumentsAndResults) {
  const CrossCase cases[] = {
      {"real to integer: truncated arguments",
       LVX_INT,
       ".params 2\nPUSHV 0\nPUSHC 100\nMUL\nPUSHV 1\nADD\nEND",
       LVX_REAL,
       "PUSHC 1000\nPUSHC 2.7\nPUSHC -2.7\nCALLI g 1\nADD\nEND",
       {},
       {1198, 0},
       {198, 0}},
      {"integer to real: exact arguments, truncated result",
       LVX_REAL,
       ".params 1\nPUSHV 0\nPUSHC 2\nDIV\nEND",
       LVX_INT,
       "PUSHC 7\nCALLR g 0\nEND",
       {},
       {3, 0},
       {3.5, 0}},
      {"integer to real: truncation toward zero",
       LVX_REAL,
       ".params 1\nPUSHV 0\nPUSHC 2\nDIV\nEND",
       LVX_INT,
       "PUSHC -7\nCALLR g 0\nEND",
       {},
       {-3, 0},
       {-3.5, 0}},
      {"real to complex: two values per argument",
       LVX_COMPLEX,
       ".params 2\nPUSHV 0\nPUSHV 1\nMUL\nEND",
       LVX_REAL,
       "PUSHC 1000\nPUSHC 1\nPUSHC 2\nPUSHC 3\nPUSHC 4\nCALLC g 3\nADD\nEND",
       {},
       {995, 0},
       {-5, 10}},
      {"integer to complex: two values per argument, real part back",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nxy\nEND",
       LVX_INT,
       "PUSHC 3\nPUSHC 4\nCALLC g 1\nEND",
       {},
       {4, 0},
       {4, 3}},
      {"complex to real: real parts",
       LVX_REAL,
       ".params 1\nPUSHV 0\nPUSHC 2\nMUL\nEND",
       LVX_COMPLEX,
       "PUSHC 2.9,5\nCALLR g 0\nEND",
       {},
       {5.8, 0},
       {5.8, 0}},
      {"complex to integer: truncated real parts",
       LVX_INT,
       ".params 1\nPUSHV 0\nPUSHC 3\nMUL\nEND",
       LVX_COMPLEX,
       "PUSHC -2.9,5\nCALLI g 0\nEND",
       {},
       {-6, 0},
       {-6, 0}},
      // Conversions of NaN and of values out of the 32-bit range give INT32_MIN.
      {"NaN argument to integer",
       LVX_INT,
       ".params 1\nPUSHV 0\nEND",
       LVX_REAL,
       "PUSHC nan\nCALLI g 0\nEND",
       {},
       {INT32_MIN, 0},
       {INT32_MIN, 0}},
      {"huge argument to integer",
       LVX_INT,
       ".params 1\nPUSHV 0\nEND",
       LVX_REAL,
       "PUSHC 1e10\nCALLI g 0\nEND",
       {},
       {INT32_MIN, 0},
       {INT32_MIN, 0}},
      {"NaN complex argument to integer",
       LVX_INT,
       ".params 1\nPUSHV 0\nEND",
       LVX_COMPLEX,
       "PUSHC nan,1\nCALLI g 0\nEND",
       {},
       {INT32_MIN, 0},
       {INT32_MIN, 0}},
      {"largest in-range result",
       LVX_REAL,
       "PUSHC 2147483647.9\nEND",
       LVX_INT,
       "CALLR g -1\nEND",
       {},
       {INT32_MAX, 0},
       {2147483647.9, 0}},
      {"result just out of range",
       LVX_REAL,
       "PUSHC 2147483648\nEND",
       LVX_INT,
       "CALLR g -1\nEND",
       {},
       {INT32_MIN, 0},
       {2147483648.0, 0}},
      {"negative result out of range",
       LVX_REAL,
       "PUSHC -2147483649\nEND",
       LVX_INT,
       "CALLR g -1\nEND",
       {},
       {INT32_MIN, 0},
       {-2147483649.0, 0}},
      {"NaN result",
       LVX_REAL,
       "PUSHC nan\nEND",
       LVX_INT,
       "CALLR g -1\nEND",
       {},
       {INT32_MIN, 0},
       {std::nan(""), 0}},
      {"infinite result",
       LVX_REAL,
       "PUSHC -inf\nEND",
       LVX_INT,
       "CALLR g -1\nEND",
       {},
       {INT32_MIN, 0},
       {-std::numeric_limits<double>::infinity(), 0}},
      {"complex result out of range",
       LVX_COMPLEX,
       "PUSHC 1e10,1\nEND",
       LVX_INT,
       "CALLC g -1\nEND",
       {},
       {INT32_MIN, 0},
       {1e10, 1}},
  };
  for (const CrossCase& c : cases) {
    ExprRecord* g = build(c.calleeKind, std::string(".name g\n") + c.callee + "\n");
    Assembler a(c.callerKind);
    a.callee("g", g);
    ExprRecord* f = build(a, std::string(c.caller) + "\n");
    std::vector<Complex> args = c.args;
    EXPECT_TRUE(sameComplex(runAny(c.callerKind, f, args), c.want)) << c.what;
    EXPECT_TRUE(sameComplex(crossBuffer(c.calleeKind), c.buffer)) << c.what;
  }
  expectNoErr();
}

TEST_F(ExecCross, CalleeOfAnotherKindGetsItsArgumentsInItsOwnData) {
  ExprRecord* g = build(LVX_INT, ".name g\n.params 2\nPUSHV 0\nPUSHV 1\nSUB\nEND\n");
  Assembler a(LVX_COMPLEX);
  a.callee("g", g);
  ExprRecord* f = build(a, "PUSHC 7.9,1\nPUSHC -3.5,2\nCALLI g 1\nEND\n");
  EXPECT_TRUE(sameComplex(ComplexCal(f, nullptr), {10, 0}));
  EXPECT_EQ(static_cast<int32_t*>(g->Data)[0], 7);
  EXPECT_EQ(static_cast<int32_t*>(g->Data)[1], -3);
}

TEST_F(ExecCross, WriteBackAcrossKindsConvertsIntoTheCallersVariables) {
  const CrossCase cases[] = {
      // A complex variable given to an integer callee receives only a new real part.
      {"complex caller, integer callee",
       LVX_INT,
       ".params 1\nPUSHV 0\nPUSHC 10\nADD\nSTOREV 0\nEND",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nCALLI g 0 &0->v0\nEND",
       {{2.5, 7}},
       {12, 0},
       {12, 0}},
      {"complex caller, real callee",
       LVX_REAL,
       ".params 1\nPUSHV 0\nPUSHC 1\nADD\nSTOREV 0\nEND",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nCALLR g 0 &0->v0\nEND",
       {{1.5, 9}},
       {2.5, 0},
       {2.5, 0}},
      {"integer caller, real callee",
       LVX_REAL,
       ".params 1\nPUSHV 0\nPUSHC 2.5\nMUL\nSTOREV 0\nEND",
       LVX_INT,
       ".params 1\nPUSHV 0\nCALLR g 0 &0->v0\nEND",
       {{3, 0}},
       {7, 0},
       {7.5, 0}},
      {"real caller, integer callee",
       LVX_INT,
       ".params 1\nPUSHV 0\nPUSHC 3\nMUL\nSTOREV 0\nEND",
       LVX_REAL,
       ".params 1\nPUSHV 0\nCALLI g 0 &0->v0\nEND",
       {{2.9, 0}},
       {6, 0},
       {6, 0}},
      // For a complex callee the positions count values: even the real part, odd the
      // imaginary part of argument position / 2.
      {"real caller, complex callee, both parts",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nPUSHC 0,2\nMUL\nSTOREV 0\nEND",
       LVX_REAL,
       ".params 2\nPUSHV 0\nPUSHV 1\nCALLC g 1 &1->v1 &0->v0\nEND",
       {{3, 0}, {5, 0}},
       {-10, 0},
       {-10, 6}},
      {"real caller, complex callee, imaginary part only",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nPUSHC 0,2\nMUL\nSTOREV 0\nEND",
       LVX_REAL,
       ".params 2\nPUSHV 0\nPUSHV 1\nCALLC g 1 &1->v0\nEND",
       {{3, 0}, {5, 0}},
       {-10, 0},
       {-10, 6}},
      {"integer caller, complex callee",
       LVX_COMPLEX,
       ".params 1\nPUSHV 0\nPUSHC 0,2\nMUL\nSTOREV 0\nEND",
       LVX_INT,
       ".params 2\nPUSHV 0\nPUSHV 1\nCALLC g 1 &1->v1 &0->v0\nEND",
       {{3, 0}, {5, 0}},
       {-10, 0},
       {-10, 6}},
  };
  const std::vector<Complex> after[] = {{{12, 7}},         {{2.5, 9}},         {{7, 0}},
                                        {{6, 0}},          {{-10, 0}, {6, 0}}, {{6, 0}, {5, 0}},
                                        {{-10, 0}, {6, 0}}};
  static_assert(std::size(after) == std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CrossCase& c = cases[i];
    ExprRecord* g = build(c.calleeKind, std::string(".name g\n") + c.callee + "\n");
    Assembler a(c.callerKind);
    a.callee("g", g);
    ExprRecord* f = build(a, std::string(c.caller) + "\n");
    std::vector<Complex> args = c.args;
    EXPECT_TRUE(sameComplex(runAny(c.callerKind, f, args), c.want)) << c.what;
    EXPECT_TRUE(sameComplex(crossBuffer(c.calleeKind), c.buffer)) << c.what;
    ASSERT_EQ(args.size(), after[i].size());
    for (std::size_t k = 0; k < args.size(); ++k) {
      EXPECT_TRUE(sameComplex(args[k], after[i][k])) << c.what << ", parameter " << k;
    }
  }
  expectNoErr();
}

TEST_F(ExecCross, GetCalByteReadsBothPartsOfAComplexResult) {
  // f(r, re, im) = (r = g(1, 2, 3, 4), GetCalByte(&re, &im)) with g(z, w) = z * w.
  ExprRecord* g = build(LVX_COMPLEX, ".name g\n.params 2\nPUSHV 0\nPUSHV 1\nMUL\nEND\n");
  Assembler a(LVX_REAL);
  a.callee("g", g);
  ExprRecord* f = build(a, R"(
    .params 3
    PUSHC 1
    PUSHC 2
    PUSHC 3
    PUSHC 4
    CALLC g 3
    STOREV 0
    PUSHC 0
    PUSHC 0
    CALLF GetCalByte 1 &1->v2 &0->v1
    END
  )");
  double args[3] = {};
  EXPECT_EQ(RealCal(f, args), -5);
  EXPECT_EQ(args[0], -5);
  EXPECT_EQ(args[1], -5);
  EXPECT_EQ(args[2], 10);
}

TEST_F(ExecCross, OnlyCallsBetweenKindsWriteTheResultBuffer) {
  ExprRecord* c = build(LVX_COMPLEX, "PUSHC 1.5,2.5\nEND\n");
  ExprRecord* i = build(LVX_INT, "PUSHC 7\nEND\n");
  ExprRecord* r = build(LVX_REAL, "PUSHC 99\nEND\n");
  Assembler a(LVX_REAL);
  a.callee("c", c).callee("i", i).callee("r", r);
  // A complex result fills 16 bytes; the integer result after it replaces only bytes
  // 0-3; the same-kind call and the registered function leave the buffer alone.
  ExprRecord* f = build(a, R"(
    CALLC c -1
    CALLI i -1
    CALLR r -1
    PUSHC 3
    CALLF max 0
    ADD
    ADD
    ADD
    END
  )");
  EXPECT_EQ(RealCal(f, nullptr), 1.5 + 7 + 99 + 3);
  int32_t low;
  double high;
  std::memcpy(&low, engine().crossBuffer, sizeof low);
  std::memcpy(&high, engine().crossBuffer + 8, sizeof high);
  EXPECT_EQ(low, 7);
  EXPECT_EQ(high, 2.5);
  // The integer built-in reads the same buffer.
  ExprRecord* reader = build(LVX_INT, "CALLF GetCalByte -1\nEND\n");
  EXPECT_EQ(IntCal(reader, nullptr), 7);
}

// sumTo(n) = which(n, g(n - 1 + 0i) + n, 0) in real code, with the complex
// g(z) = sumTo(z): each call of either one while it runs is a re-entry through a call
// from the other kind.
class MutualRecursion : public ExecCross {
 protected:
  void SetUp() override {
    ExecCross::SetUp();
    // The two refer to each other: f is built against a stand-in for g, then pointed at
    // the real g.
    ExprRecord* standIn = build(LVX_COMPLEX, "PUSHC 0\nEND\n");
    Assembler a(LVX_REAL);
    a.callee("g", standIn);
    f = build(a, R"(
      .name sumTo
      .params 1
      PUSHV 0
      WHICHZ Lzero
      PUSHV 0
      PUSHC 1
      SUB
      PUSHC 0
      CALLC g 1
      PUSHV 0
      ADD
      WHICHOUT Lend n1
    Lzero:
      PUSHC 0
      WHICHDEF n2
    Lend:
      END
    )");
    Assembler b(LVX_COMPLEX);
    b.callee("f", f);
    g = build(b, ".name g\n.params 1\nPUSHV 0\nCALLR f 0\nEND\n");
    for (intptr_t k = kHeaderWords; k < f->Words[kDepFirst]; ++k) {
      if (f->Words[k] == reinterpret_cast<intptr_t>(standIn)) {
        f->Words[k] = reinterpret_cast<intptr_t>(g);
      }
    }
  }
  ExprRecord* f = nullptr;
  ExprRecord* g = nullptr;
};

TEST_F(MutualRecursion, RunsOnBothRecursionStacks) {
  setMax(LVX_REAL, 1000);
  setMax(LVX_COMPLEX, 1000);
  double args[1] = {5};
  EXPECT_EQ(RealCal(f, args), 15);
  expectNoErr();
}

TEST_F(MutualRecursion, ReentryOfEachKindNeedsItsOwnStackMaximum) {
  setMax(LVX_REAL, 1000);
  double args[1] = {5};
  // g's second activation is refused: sumTo(4) = 0 + 4, sumTo(5) = 4 + 5.
  EXPECT_EQ(RealCal(f, args), 9);
  expectErr(LVX_COMPLEX, "StackOverFlow", 0, LVX_COMPLEX, g);

  releaseStacks();
  setMax(LVX_COMPLEX, 1000);
  args[0] = 5;
  // sumTo's first re-entry is refused: g yields 0, sumTo(5) = 0 + 5.
  EXPECT_EQ(RealCal(f, args), 5);
  expectErr(LVX_REAL, "StackOverFlow", 0, LVX_REAL, f);
}

// However large the recursion stack, a recursion that would exhaust the thread's own
// stack ends with the stack-overflow run error.
TEST_F(ExecCross, DeepRecursionStopsBeforeTheNativeStackRunsOut) {
  ExprRecord* setter = build(LVX_REAL, "PUSHC 50000000\nCALLF SetRealStackMax 0\nEND\n");
  ASSERT_EQ(RealCal(setter, nullptr), 50000000);
  // deep(n) = deep(n + 1) + 1, without end.
  ExprRecord* deep = build(LVX_REAL, R"(
    .name deep
    .params 1
    PUSHV 0
    PUSHC 1
    ADD
    CALLR self 0
    PUSHC 1
    ADD
    END
  )");
  double result = 0;
  runOnThread(8u << 20, [&] {
    double args[1] = {0};
    result = RealCal(deep, args);
  });
  expectErr(LVX_REAL, "StackOverFlow", 0, LVX_REAL, deep);
  // It went deep, and what stopped it was not the recursion stack (room for millions
  // of activations).
  EXPECT_GT(result, 100);
  EXPECT_LT(result, 1e6);
}

TEST_F(ExecCross, DeepReentryThroughAFunctionStopsBeforeTheNativeStackRunsOut) {
  setMax(LVX_REAL, 50000000);
  // again(x) runs the calling expression again with x - 1; deep(x) = again(x) + 1.
  auto again = [](int32_t, double* x, void* hCall) -> double {
    double inner[1] = {x[0] - 1};
    return RealCal(static_cast<const LvxCallContext*>(hCall)->handle, inner);
  };
  ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "again", reinterpret_cast<void*>(+again), 0), 0);
  ExprRecord* deep = build(LVX_REAL, R"(
    .name deep
    .params 1
    PUSHV 0
    CALLF again 0
    PUSHC 1
    ADD
    END
  )");
  double result = 0;
  // A thread stack of 1 MiB; the thread sanitizer's frames are several times larger.
#if defined(LVX_SANITIZE_THREAD)
  constexpr std::size_t kStack = 8u << 20;
#else
  constexpr std::size_t kStack = 1u << 20;
#endif
  runOnThread(kStack, [&] {
    double args[1] = {0};
    result = RealCal(deep, args);
  });
  expectErr(LVX_REAL, "StackOverFlow", 0, LVX_REAL, deep);
  EXPECT_GT(result, 10);
  EXPECT_LT(result, 1e6);
}

}  // namespace
}  // namespace lvx
