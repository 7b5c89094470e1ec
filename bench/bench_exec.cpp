// Executor benchmarks: time per RealCal of straight-line code, a recursive call and a
// loop, on hand-assembled expressions. Every benchmark also counts the heap
// allocations made while it runs (malloc is interposed below): the executors must
// make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include <chrono>

#include "assembler.h"
#include "exec.h"
#include "expr.h"
#include "jit.h"
#include "lumvex32.h"

extern "C" void* __libc_malloc(std::size_t);

namespace {
std::atomic<uint64_t> g_mallocs{0};
}

// Counts every heap allocation of the process (operator new ends here too).
extern "C" void* malloc(std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

namespace {

using lvx::ExprRecord;

struct Engine {
  Engine() { InitLumvex(); }
  ~Engine() { FreeLumvex(); }
};

// Runs an expression often enough for the machine-code tier to have translated it,
// so that translating (which allocates) happens before the timed loop.
template <class Run>
void warmUp(Run run) {
  for (int i = 0; i <= lvx::kJitThreshold; ++i)
    run();
}

void reportAllocations(benchmark::State& state, uint64_t before) {
  const uint64_t made = g_mallocs.load() - before;
  state.counters["allocs"] = static_cast<double>(made);
  if (made != 0) state.SkipWithError("the executor allocated memory");
}

// x*y + sin(x)
void BM_RealCal_Arithmetic(benchmark::State& state) {
  Engine engine;
  ExprRecord* e = lvx::test::assemble(LVX_REAL, R"(
    .params 2
    PUSHV 0
    PUSHV 1
    MUL
    PUSHV 0
    sin
    ADD
    END
  )");
  double args[2] = {1.25, 3.5};
  warmUp([&] { RealCal(e, args); });
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealCal(e, args));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_RealCal_Arithmetic);

// y + x: the fixed cost of one RealCal.
void BM_RealCal_Add(benchmark::State& state) {
  Engine engine;
  ExprRecord* e = lvx::test::assemble(LVX_REAL, R"(
    .params 2
    PUSHV 1
    PUSHV 0
    ADD
    END
  )");
  double args[2] = {1.25, 3.5};
  warmUp([&] { RealCal(e, args); });
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealCal(e, args));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_RealCal_Add);

// fib(x) = which(x < 2, x, fib(x-1) + fib(x-2)); one RealCal of fib(20) makes 21891
// activations.
void BM_RealCal_RecursiveFib20(benchmark::State& state) {
  Engine engine;
  int32_t size;
  lvx::setStackMax(LVX_REAL, 100000, &size);
  ExprRecord* e = lvx::test::assemble(LVX_REAL, R"(
    .name fib
    .params 1
    PUSHV 0
    PUSHC 2
    LT
    WHICHZ other
    PUSHV 0
    WHICHOUT done n1
  other:
    PUSHV 0
    PUSHC 1
    SUB
    CALLR self 0
    PUSHV 0
    PUSHC 2
    SUB
    CALLR self 0
    ADD
    WHICHDEF 2
  done:
    END
  )");
  double arg[1] = {20};
  if (RealCal(e, arg) != 6765) state.SkipWithError("wrong result");
  warmUp([&] {
    arg[0] = 3;
    RealCal(e, arg);
  });
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    arg[0] = 20;
    benchmark::DoNotOptimize(RealCal(e, arg));
  }
  reportAllocations(state, before);
  state.counters["activations/s"] = benchmark::Counter(
      21891.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealCal_RecursiveFib20)->Unit(benchmark::kMicrosecond);

// (:i, s) = i = 0, s = 0, while(i < 1000, s = s + i, i++), s, in either kind.
constexpr const char* kWhile1000 = R"(
    .autos 2
    PUSHC 0
    STOREV 0
    PUSHC 0
    STOREV 1
    KEEP 1
  loop:
    PUSHV 0
    PUSHC 1000
    LT
    WHILEZ done
    PUSHV 1
    PUSHV 0
    ADD
    STOREV 1
    VINC 0
    LOOP loop d0
  done:
    PUSHV 1
    END
)";

// The loop in the real (RealCal) or integer (IntCal) kind.
template <int Kind>
void runWhile1000(benchmark::State& state) {
  Engine engine;
  ExprRecord* e = lvx::test::assemble(Kind, kWhile1000);
  auto run = [e] { return Kind == LVX_REAL ? RealCal(e, nullptr) : IntCal(e, nullptr); };
  if (run() != 499500) state.SkipWithError("wrong result");
  warmUp(run);
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(run());
  }
  reportAllocations(state, before);
  state.counters["iterations/s"] = benchmark::Counter(
      1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RealCal_While1000(benchmark::State& state) {
  runWhile1000<LVX_REAL>(state);
}
BENCHMARK(BM_RealCal_While1000)->Unit(benchmark::kMicrosecond);

void BM_IntCal_While1000(benchmark::State& state) {
  runWhile1000<LVX_INT>(state);
}
BENCHMARK(BM_IntCal_While1000)->Unit(benchmark::kMicrosecond);

// A statement that runs once and loops (the sum of 1..100000, as a program writes it):
// compiled afresh for every run outside the timing, so that each run begins in the
// interpreter and goes on in the code once its loop has proved hot.
template <class T>
void runOnce(benchmark::State& state, const char* source) {
  Engine engine;
  for (auto _ : state) {
    state.PauseTiming();
    void* h = nullptr;
    int32_t pm, b, e;
    T* p = nullptr;
    int32_t r;
    if constexpr (std::is_same_v<T, double>)
      r = RealCom(source, 0, &h, &pm, &p, &b, &e);
    else
      r = IntCom(source, 0, &h, &pm, &p, &b, &e);
    if (r != 0) {
      state.SkipWithError("does not compile");
      break;
    }
    state.ResumeTiming();
    if constexpr (std::is_same_v<T, double>)
      benchmark::DoNotOptimize(RealCal(h, p));
    else
      benchmark::DoNotOptimize(IntCal(h, p));
    state.PauseTiming();
    DeleteFor(std::is_same_v<T, double> ? LVX_REAL : LVX_INT, h);
    state.ResumeTiming();
  }
}

void BM_RealCal_WhileOnce100000(benchmark::State& state) {
  runOnce<double>(state, "(:i,s)= i = 1, s = 0, while(i <= 100000, s = s + i, i++), s");
}
BENCHMARK(BM_RealCal_WhileOnce100000)->Unit(benchmark::kMicrosecond);

void BM_IntCal_WhileOnce100000(benchmark::State& state) {
  runOnce<int32_t>(state, "(:i,s)= i = 1, s = 0, while(i <= 100000, s = s + i, i++), s");
}
BENCHMARK(BM_IntCal_WhileOnce100000)->Unit(benchmark::kMicrosecond);

// A compiled program's numerical built-ins over a user function g: SimpIntegrate on
// [0, 10] to 1e-10, and a sum over 10,000 points.
void* compileReal(const char* source) {
  void* h = nullptr;
  int32_t pm, b, e;
  double* p;
  return RealCom(source, 0, &h, &pm, &p, &b, &e) == 0 ? h : nullptr;
}

// Times `statement` (a built-in over the function `integrand` defines) in a fresh engine.
void runBuiltin(benchmark::State& state, const char* integrand, const char* statement) {
  Engine engine;
  compileReal(integrand);
  void* e = compileReal(statement);
  if (!e) state.SkipWithError("does not compile");
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealCal(e, nullptr));
  }
}

constexpr const char* kLibmIntegrand = "g(t)= sin(t) * t + t^2";
// A polynomial, whose time is the executor's own rather than libm's.
constexpr const char* kPolynomial = "g(t)= ((0.5 * t - 1.25) * t + 3) * t - 0.75";
// A rational function, also the executor's own, that SimpIntegrate refines over a few
// hundred points (the cubic above is exact after five).
constexpr const char* kRational = "g(t)= 1 / (1 + t * t)";
constexpr const char* kIntegrate = "()= SimpIntegrate(0, 10, 1e-10, \"g\")";
constexpr const char* kSum = "()= sum(\"g\", 0, 9.999, 0.001)";

void BM_SimpIntegrate(benchmark::State& state) {
  runBuiltin(state, kLibmIntegrand, kIntegrate);
}
BENCHMARK(BM_SimpIntegrate)->Unit(benchmark::kMicrosecond);

void BM_Sum10000(benchmark::State& state) {
  runBuiltin(state, kLibmIntegrand, kSum);
}
BENCHMARK(BM_Sum10000)->Unit(benchmark::kMicrosecond);

void BM_SimpIntegratePolynomial(benchmark::State& state) {
  runBuiltin(state, kPolynomial, kIntegrate);
}
BENCHMARK(BM_SimpIntegratePolynomial)->Unit(benchmark::kMicrosecond);

void BM_SumPolynomial10000(benchmark::State& state) {
  runBuiltin(state, kPolynomial, kSum);
}
BENCHMARK(BM_SumPolynomial10000)->Unit(benchmark::kMicrosecond);

void BM_SimpIntegrateRational(benchmark::State& state) {
  runBuiltin(state, kRational, kIntegrate);
}
BENCHMARK(BM_SimpIntegrateRational)->Unit(benchmark::kMicrosecond);

void BM_SumRational10000(benchmark::State& state) {
  runBuiltin(state, kRational, kSum);
}
BENCHMARK(BM_SumRational10000)->Unit(benchmark::kMicrosecond);

// The same two loops natively: the built-ins' points in their order, the integrand a
// C++ function called through a pointer, the C library's sin. A floor for the built-ins
// over that integrand (written `t * t`, which GCC would also make of pow(t, 2)).
double nativeIntegrand(double t) {
  return std::sin(t) * t + t * t;
}
double (*volatile g_nativeIntegrand)(double) = nativeIntegrand;

double nativeSimpson(double a, double b, double eps) {
  double (*f)(double) = g_nativeIntegrand;
  double h = b - a, t = h * (f(a) + f(b)) * 0.5, previous = t;
  for (int64_t n = 1;; n *= 2) {
    double midpoints = 0;
    for (int64_t i = 0; i < n; ++i)
      midpoints += f(a + (static_cast<double>(i) + 0.5) * h);
    const double t2 = (t + h * midpoints) * 0.5;
    const double s = (4 * t2 - t) / 3, d = std::fabs(s - previous);
    t = t2;
    previous = s;
    h *= 0.5;
    if (d < eps || std::isnan(d)) return s;
  }
}

void BM_SimpIntegrateNative(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(nativeSimpson(0, 10, 1e-10));
}
BENCHMARK(BM_SimpIntegrateNative)->Unit(benchmark::kMicrosecond);

void BM_Sum10000Native(benchmark::State& state) {
  for (auto _ : state) {
    double (*f)(double) = g_nativeIntegrand;
    double acc = 0;
    for (int32_t k = 0; k <= 9999; ++k)
      acc += f(k * 0.001 + 0);
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_Sum10000Native)->Unit(benchmark::kMicrosecond);

// Integer arithmetic beside the same formulas compiled natively: ns per evaluation
// over a grid, one IntCal (or one call through a pointer) each.
struct IntFormula {
  const char* source;
  int32_t (*native)(int32_t, int32_t);
};
const IntFormula kIntSet[] = {
    {"(x,y)= x + y", [](int32_t x, int32_t y) { return x + y; }},
    {"(x,y)= (x * 3 + y * 5) - (x - y) * 2",
     [](int32_t x, int32_t y) { return (x * 3 + y * 5) - (x - y) * 2; }},
    {"(x,y)= (x * y + 7) % 1000 + x / 3",
     [](int32_t x, int32_t y) { return (x * y + 7) % 1000 + x / 3; }},
    {"(x,y)= which(x > y, x - y, y - x) + (x > 0 & y > 0)",
     [](int32_t x, int32_t y) { return (x > y ? x - y : y - x) + (x > 0 && y > 0 ? 1 : 0); }},
};

template <class Eval>
void runIntGrid(benchmark::State& state, Eval eval) {
  int64_t sum = 0, points = 0;
  for (auto _ : state) {
    for (int32_t x = -500; x < 500; x += 7)
      for (int32_t y = 1; y < 1000; y += 11) {
        sum += eval(x, y);
        ++points;
      }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_eval"] = benchmark::Counter(
      static_cast<double>(points), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IntSet(benchmark::State& state) {
  Engine engine;
  const IntFormula& f = kIntSet[state.range(0)];
  void* h = nullptr;
  int32_t pm, b, e;
  int32_t* p;
  if (IntCom(f.source, 0, &h, &pm, &p, &b, &e) != 0) state.SkipWithError("does not compile");
  warmUp([&] { IntCal(h, p); });
  runIntGrid(state, [&](int32_t x, int32_t y) {
    p[0] = x;
    p[1] = y;
    return IntCal(h, p);
  });
}
BENCHMARK(BM_IntSet)->DenseRange(0, 3);

void BM_IntSetNative(benchmark::State& state) {
  int32_t (*volatile fn)(int32_t, int32_t) = kIntSet[state.range(0)].native;
  runIntGrid(state, [&](int32_t x, int32_t y) { return fn(x, y); });
}
BENCHMARK(BM_IntSetNative)->DenseRange(0, 3);

// What translating costs: the seventeen formulas of the expression-set benchmark, each
// compiled, translated at its first run and deleted; `translate` is the time per
// formula beyond compiling, running once and deleting in the interpreter.
const char* const kSet[] = {
    "(x,y)= (y + x)",
    "(x,y)= 2 * (y + x)",
    "(x,y)= (2 * y + 2 * x)",
    "(x,y)= ((1.23 * x^2) / y) - 123.123",
    "(x,y)= (y + x / y) * (x - y / x)",
    "(x,y)= x / ((x + y) + (x - y)) / y",
    "(x,y)= 1 - ((x * y) + (y / x)) - 3",
    "(x,y)= (5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)",
    "(x,y)= 1.1*x^1 + 2.2*y^2 - 3.3*x^3 + 4.4*y^15 - 5.5*x^23 + 6.6*y^55",
    "(x,y)= sin(2 * x) + cos(pi / y)",
    "(x,y)= 1 - sin(2 * x) + cos(pi / y)",
    "(x,y)= sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333)",
    "(x,y)= (x^2 / sin(2 * pi / y)) - x / 2",
    "(x,y)= x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y",
    "(x,y)= min(max(-1.0, sin(2 * pi * x) + cos(y / 2 * pi)), 1.0)",
    "(x,y)= max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11))",
    "(x,y)= which((y + (x * 2.2)) <= (x + y + 1.1), x - y, x * y) + 2 * pi / x",
};

double compileRunDelete(bool translate) {
  const auto start = std::chrono::steady_clock::now();
  for (const char* source : kSet) {
    void* h = nullptr;
    int32_t pm, b, e;
    double* p;
    if (RealCom(source, 0, &h, &pm, &p, &b, &e) != 0) return -1;
    auto* rec = static_cast<ExprRecord*>(h);
    rec->Words[lvx::kJitWord] = translate ? lvx::kJitThreshold : lvx::kJitNever;
    p[0] = 1.5;
    p[1] = 2.5;
    benchmark::DoNotOptimize(RealCal(h, p));
    DeleteFor(LVX_REAL, h);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TranslateExpressionSet(benchmark::State& state) {
  Engine engine;
  const double pi = 3.141592653589793;
  SetConst(8, "pi", &pi);
  double with = 0, without = 0;
  for (auto _ : state) {
    without += compileRunDelete(false);
    with += compileRunDelete(true);
  }
  const double n = static_cast<double>(state.iterations()) * std::size(kSet);
  state.counters["compile_us"] = without / n * 1e6;
  state.counters["translate_us"] = (with - without) / n * 1e6;
  state.counters["code_bytes_held"] = static_cast<double>(lvx::jitStats().codeBytes);
}
BENCHMARK(BM_TranslateExpressionSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
