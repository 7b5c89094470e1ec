// Executor benchmarks: time per RealCal of straight-line code, a recursive call and a
// loop, on hand-assembled expressions. Every benchmark also counts the heap
// allocations made while it runs (malloc is interposed below): the executors must
// make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "assembler.h"
#include "exec.h"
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
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealCal(e, args));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_RealCal_Arithmetic);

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

// (:i, s) = i = 0, s = 0, while(i < 1000, s = s + i, i++), s
void BM_RealCal_While1000(benchmark::State& state) {
  Engine engine;
  ExprRecord* e = lvx::test::assemble(LVX_REAL, R"(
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
  )");
  if (RealCal(e, nullptr) != 499500) state.SkipWithError("wrong result");
  const uint64_t before = g_mallocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealCal(e, nullptr));
  }
  reportAllocations(state, before);
  state.counters["iterations/s"] = benchmark::Counter(
      1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealCal_While1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
