// Compile speed of the real compiler, and the run speed of compiled expressions
// (compare with bench_exec, which runs hand-assembled code on the same executor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "exec.h"
#include "lumvex32.h"

namespace {

struct Engine {
  Engine() { InitLumvex(); }
  ~Engine() { FreeLumvex(); }
};

struct Compiled {
  void* handle = nullptr;
  double* para = nullptr;
  int32_t paraMax = -1;
};

Compiled compile(const char* source, benchmark::State& state) {
  Compiled c;
  int32_t b = 0, e = 0;
  const int32_t r = RealCom(source, 0, &c.handle, &c.paraMax, &c.para, &b, &e);
  if (r != 0) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "compile error %d at %d..%d", r, b, e);
    state.SkipWithError(msg);
  }
  return c;
}

// A typical expression of about 20 tokens, compiled and deleted.
void BM_RealCom_20Tokens(benchmark::State& state) {
  Engine engine;
  const char* source = "(x,y)=x*y+sin(x)-y/2+max(x,y)*3";
  for (auto _ : state) {
    void* h = nullptr;
    int32_t pm, b, e;
    double* para;
    if (RealCom(source, 0, &h, &pm, &para, &b, &e) != 0) state.SkipWithError("compile error");
    DeleteFor(LVX_REAL, h);
  }
  state.counters["compiles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealCom_20Tokens);

// A long chain of constants, `1+1+...+1` of state.range(0) MB, compiled and deleted.
// Every `+` folds, so the time per MB shows whether compiling stays linear in the
// text length. One compile before the timing grows the work areas, so that every
// size is timed on areas of its own size.
bool compileChain(const std::string& source, double expected, benchmark::State& state) {
  void* h = nullptr;
  int32_t pm, b, e;
  double* para;
  if (RealCom(source.c_str(), 0, &h, &pm, &para, &b, &e) != 0) {
    state.SkipWithError("compile error");
    return false;
  }
  const bool right = RealCal(h, para) == expected;
  DeleteFor(LVX_REAL, h);
  if (!right) state.SkipWithError("wrong value");
  return right;
}

void BM_RealCom_ConstantChain(benchmark::State& state) {
  Engine engine;
  const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
  std::string source = "1";
  source.reserve(bytes);
  while (source.size() + 2 <= bytes)
    source += "+1";
  const double expected = static_cast<double>(source.size() / 2 + 1);
  if (!compileChain(source, expected, state)) return;
  for (auto _ : state) {
    if (!compileChain(source, expected, state)) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
  state.counters["s/MB"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes) /
                             static_cast<double>(1 << 20),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealCom_ConstantChain)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void runBench(benchmark::State& state, const char* source, double a0, double a1, double a2) {
  Engine engine;
  int32_t size;
  lvx::setStackMax(LVX_REAL, 100000, &size);
  Compiled c = compile(source, state);
  if (!c.handle) return;
  const double args[3] = {a0, a1, a2};
  for (auto _ : state) {
    for (int32_t k = 0; k <= c.paraMax; ++k)
      c.para[k] = args[k];
    benchmark::DoNotOptimize(RealCal(c.handle, c.para));
  }
}

void BM_Compiled_XYSinX(benchmark::State& state) {
  runBench(state, "(x,y)=x*y+sin(x)", 1.25, 3.5, 0);
}
BENCHMARK(BM_Compiled_XYSinX);

void BM_Compiled_Quotient(benchmark::State& state) {
  runBench(state, "(a,b,c)=(a+b)*(a-b)/c", 1.5, 2.5, 3.5);
}
BENCHMARK(BM_Compiled_Quotient);

void BM_Compiled_Sum1To1000(benchmark::State& state) {
  runBench(state, "(n:i,s)=i=1, s=0, while(i<=n, s=s+i, i++), s", 1000, 0, 0);
}
BENCHMARK(BM_Compiled_Sum1To1000)->Unit(benchmark::kMicrosecond);

void BM_Compiled_Fib20(benchmark::State& state) {
  runBench(state, "fib(x)=which(x<2, x, fib(x-1)+fib(x-2))", 20, 0, 0);
}
BENCHMARK(BM_Compiled_Fib20)->Unit(benchmark::kMicrosecond);

// An integer and a complex expression of the same shape.
void BM_Compiled_IntQuotient(benchmark::State& state) {
  Engine engine;
  void* h = nullptr;
  int32_t pm, b, e;
  int32_t* para;
  if (IntCom("(a,b,c)=(a+b)*(a-b)/c+a%7", 0, &h, &pm, &para, &b, &e) != 0) {
    state.SkipWithError("compile error");
    return;
  }
  for (auto _ : state) {
    para[0] = 1234;
    para[1] = 567;
    para[2] = 89;
    benchmark::DoNotOptimize(IntCal(h, para));
  }
}
BENCHMARK(BM_Compiled_IntQuotient);

void BM_Compiled_ComplexQuotient(benchmark::State& state) {
  Engine engine;
  void* h = nullptr;
  int32_t pm, b, e;
  Complex* para;
  if (ComplexCom("(a,b,c)=(a+b)*(a-b)/c+exp(a*i)", 0, &h, &pm, &para, &b, &e) != 0) {
    state.SkipWithError("compile error");
    return;
  }
  for (auto _ : state) {
    para[0] = {1.5, 0.5};
    para[1] = {2.5, -1};
    para[2] = {3.5, 2};
    benchmark::DoNotOptimize(ComplexCal(h, para));
  }
}
BENCHMARK(BM_Compiled_ComplexQuotient);

// The built-ins that evaluate a named expression many times.
void BM_SimpIntegrate_Gauss(benchmark::State& state) {
  Engine engine;
  Compiled f = compile("f(x)=exp(-x*x)", state);
  Compiled c = compile("SimpIntegrate(0, 1, 1e-10, \"f\")", state);
  if (!f.handle || !c.handle) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(RealCal(c.handle, c.para));
}
BENCHMARK(BM_SimpIntegrate_Gauss)->Unit(benchmark::kMicrosecond);

void BM_Sum_100x100Grid(benchmark::State& state) {
  Engine engine;
  Compiled f = compile("g(x,y)=x*y+1", state);
  Compiled c = compile("sum(\"g\", 0, 99, 1, 0, 99, 1)", state);
  if (!f.handle || !c.handle) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(RealCal(c.handle, c.para));
  state.counters["evaluations/s"] = benchmark::Counter(
      10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sum_100x100Grid)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
