// Engine speed on a set of 17 typical two-variable formulas, against the same formulas
// compiled natively and against muparser. Every formula is evaluated on one grid of
// (x, y) points by the three evaluators in turn, three times (the fastest sweep of each
// counts); the table gives the time per evaluation and the ratio to native code, and
// the three sums over the grid are compared so that a fast but wrong result cannot
// pass unnoticed.
//
// A plain table program (no Google Benchmark loop): one run measures everything.
// LVX_BENCH_QUICK=1 uses a coarse grid and fewer repetitions.
#include <muParser.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jit.h"
#include "lumvex32.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using NativeFn = double (*)(double, double);

// The formulas compiled natively. They stay out of line and are called through a
// table of pointers, so that no part of a formula can be moved out of the grid loop.
#define LVX_NATIVE [[gnu::noinline]] double

LVX_NATIVE n01(double x, double y) {
  return y + x;
}
LVX_NATIVE n02(double x, double y) {
  return 2 * (y + x);
}
LVX_NATIVE n03(double x, double y) {
  return 2 * y + 2 * x;
}
LVX_NATIVE n04(double x, double y) {
  return ((1.23 * std::pow(x, 2)) / y) - 123.123;
}
LVX_NATIVE n05(double x, double y) {
  return (y + x / y) * (x - y / x);
}
LVX_NATIVE n06(double x, double y) {
  return x / ((x + y) + (x - y)) / y;
}
LVX_NATIVE n07(double x, double y) {
  return 1 - ((x * y) + (y / x)) - 3;
}
LVX_NATIVE n08(double x, double y) {
  return (5.5 + x) + (2 * x - 2.0 / 3.0 * y) * (x / 3 + y / 4) + (y + 7.7);
}
LVX_NATIVE n09(double x, double y) {
  return 1.1 * std::pow(x, 1) + 2.2 * std::pow(y, 2) - 3.3 * std::pow(x, 3) +
         4.4 * std::pow(y, 15) - 5.5 * std::pow(x, 23) + 6.6 * std::pow(y, 55);
}
LVX_NATIVE n10(double x, double y) {
  return std::sin(2 * x) + std::cos(kPi / y);
}
LVX_NATIVE n11(double x, double y) {
  return 1 - std::sin(2 * x) + std::cos(kPi / y);
}
LVX_NATIVE n12(double x, double y) {
  return std::sqrt(111.111 - std::sin(2 * x) + std::cos(kPi / y) / 333.333);
}
LVX_NATIVE n13(double x, double y) {
  return (std::pow(x, 2) / std::sin(2 * kPi / y)) - x / 2;
}
LVX_NATIVE n14(double x, double y) {
  return x + (std::cos(y - std::sin(2 / x * kPi)) - std::sin(x - std::cos(2 * y / kPi))) - y;
}

// min and max as the engine defines them: the first argument is the candidate and a
// later one replaces it only when strictly smaller (greater).
double minOf(double a, double b) {
  return b < a ? b : a;
}
double maxOf(double a, double b) {
  return b > a ? b : a;
}

LVX_NATIVE n15(double x, double y) {
  return minOf(maxOf(-1.0, std::sin(2 * kPi * x) + std::cos(y / 2 * kPi)), 1.0);
}
LVX_NATIVE n16(double x, double y) {
  return maxOf(3.33, minOf(std::sqrt(1 - std::sin(2 * x) + std::cos(kPi / y) / 3), 1.11));
}
LVX_NATIVE n17(double x, double y) {
  return ((y + (x * 2.2)) <= (x + y + 1.1) ? x - y : x * y) + 2 * kPi / x;
}

#undef LVX_NATIVE

struct Formula {
  const char* body;      // the engine's text, compiled as "(x,y)=" + body
  const char* muparser;  // muparser's text where it differs from body, else nullptr
  NativeFn native;
};

const Formula kFormulas[] = {
    {"(y + x)", nullptr, n01},
    {"2 * (y + x)", nullptr, n02},
    {"(2 * y + 2 * x)", nullptr, n03},
    {"((1.23 * x^2) / y) - 123.123", nullptr, n04},
    {"(y + x / y) * (x - y / x)", nullptr, n05},
    {"x / ((x + y) + (x - y)) / y", nullptr, n06},
    {"1 - ((x * y) + (y / x)) - 3", nullptr, n07},
    {"(5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)", nullptr, n08},
    {"1.1*x^1 + 2.2*y^2 - 3.3*x^3 + 4.4*y^15 - 5.5*x^23 + 6.6*y^55", nullptr, n09},
    {"sin(2 * x) + cos(pi / y)", nullptr, n10},
    {"1 - sin(2 * x) + cos(pi / y)", nullptr, n11},
    {"sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333)", nullptr, n12},
    {"(x^2 / sin(2 * pi / y)) - x / 2", nullptr, n13},
    {"x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y", nullptr, n14},
    {"min(max(-1.0, sin(2 * pi * x) + cos(y / 2 * pi)), 1.0)", nullptr, n15},
    {"max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11))", nullptr, n16},
    {"which((y + (x * 2.2)) <= (x + y + 1.1), x - y, x * y) + 2 * pi / x",
     "((y + (x * 2.2)) <= (x + y + 1.1) ? x - y : x * y) + 2 * pi / x", n17},
};
constexpr int kCount = static_cast<int>(sizeof kFormulas / sizeof kFormulas[0]);

const char* muparserText(const Formula& f) {
  return f.muparser ? f.muparser : f.body;
}

// Hides a value from the optimizer: after this the compiler knows nothing about it.
template <typename T>
void opaque(T& value) {
  asm volatile("" : "+r"(value));
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Grid {
  double step;
  int n;  // points per axis
  double at(int i) const { return -100.0 + i * step; }
  double points() const { return static_cast<double>(n) * n; }
};

struct Timed {
  double sum = 0;
  double seconds = 0;
};

// Walks the grid, x outer and y inner, adding eval(x, y) over all points.
template <typename Eval>
Timed sweep(const Grid& g, Eval eval) {
  Timed t;
  const auto start = Clock::now();
  double sum = 0;
  for (int i = 0; i < g.n; ++i) {
    const double x = g.at(i);
    for (int j = 0; j < g.n; ++j)
      sum += eval(x, g.at(j));
  }
  t.seconds = secondsSince(start);
  t.sum = sum;
  return t;
}

struct Compiled {
  void* handle = nullptr;
  double* para = nullptr;
  int32_t paraMax = -1;
};

bool compileEngine(const Formula& f, Compiled& c) {
  const std::string source = std::string("(x,y)=") + f.body;
  int32_t b = 0, e = 0;
  const int32_t r = RealCom(source.c_str(), 0, &c.handle, &c.paraMax, &c.para, &b, &e);
  if (r != 0 || c.paraMax != 1) {
    std::fprintf(stderr, "engine: compile error %d at %d..%d in %s\n", r, b, e, source.c_str());
    return false;
  }
  return true;
}

// Relative difference of two sums; two NaNs (or two equal infinities) agree.
double relativeDiff(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return 0;
  if (a == b) return 0;
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) / scale;
}

struct Row {
  double nativeNs, muNs, engineNs;
  double nativeSum, muSum, engineSum;
};

// The fixed cost of one evaluation: the smallest formula, same arguments, many calls.
void printCallCost(const Compiled& c, long calls) {
  NativeFn fn = kFormulas[0].native;
  double x = 1.25, y = 3.5;
  double sum = 0;
  auto start = Clock::now();
  for (long k = 0; k < calls; ++k) {
    opaque(fn);
    sum += fn(x, y);
  }
  const double nativeNs = secondsSince(start) * 1e9 / static_cast<double>(calls);

  start = Clock::now();
  for (long k = 0; k < calls; ++k) {
    c.para[0] = x;
    c.para[1] = y;
    sum += RealCal(c.handle, c.para);
  }
  const double engineNs = secondsSince(start) * 1e9 / static_cast<double>(calls);

  std::printf("\nFixed cost of one call on (y + x), %ld calls:\n", calls);
  std::printf("  native call through a pointer  %7.2f ns\n", nativeNs);
  std::printf("  RealCal                        %7.2f ns  (%.1fx native, %+.2f ns)\n", engineNs,
              engineNs / nativeNs, engineNs - nativeNs);
  std::printf("  (checksum %.6g)\n", sum);
}

// Compile time: every formula of the set compiled and deleted, `reps` times; the
// average of one compile. muparser's parse (SetExpr and the first Eval, which builds
// its bytecode) is timed alongside.
void printCompileCost(int reps) {
  double engineSeconds = 0, muSeconds = 0;
  for (const Formula& f : kFormulas) {
    const std::string source = std::string("(x,y)=") + f.body;
    const auto start = Clock::now();
    for (int r = 0; r < reps; ++r) {
      void* h = nullptr;
      int32_t pm, b, e;
      double* para;
      if (RealCom(source.c_str(), 0, &h, &pm, &para, &b, &e) != 0) std::abort();
      DeleteFor(LVX_REAL, h);
    }
    engineSeconds += secondsSince(start);

    mu::Parser p;
    double x = 1, y = 1;
    p.DefineConst("pi", kPi);
    p.DefineVar("x", &x);
    p.DefineVar("y", &y);
    double sink = 0;
    const auto muStart = Clock::now();
    for (int r = 0; r < reps; ++r) {
      p.SetExpr(muparserText(f));
      sink += p.Eval();
    }
    muSeconds += secondsSince(muStart);
    opaque(sink);
  }
  const double compiles = static_cast<double>(reps) * kCount;
  std::printf("\nCompile time per formula (average over the set, %d repetitions each):\n", reps);
  std::printf("  RealCom (compile and delete)       %8.2f us\n", engineSeconds * 1e6 / compiles);
  std::printf("  muparser SetExpr + first Eval      %8.2f us\n", muSeconds * 1e6 / compiles);
}

// Translation into machine code, paid once by an expression that proves hot: every
// formula compiled, run `runs` times and deleted, with `runs` the run at which it is
// translated and one fewer; the difference is one translation (and one run).
void printTranslationCost(int reps) {
  auto compileRunDelete = [&](int runs) {
    const auto start = Clock::now();
    for (int r = 0; r < reps; ++r) {
      for (const Formula& f : kFormulas) {
        Compiled c;
        if (!compileEngine(f, c)) std::abort();
        c.para[0] = 1.5;
        c.para[1] = 2.5;
        double sink = 0;
        for (int k = 0; k < runs; ++k)
          sink += RealCal(c.handle, c.para);
        opaque(sink);
        DeleteFor(LVX_REAL, c.handle);
      }
    }
    return secondsSince(start);
  };
  const int hot = static_cast<int>(lvx::kJitThreshold) + 1;
  const double without = compileRunDelete(hot - 1), with = compileRunDelete(hot);
  const double translations = static_cast<double>(reps) * kCount;
  std::printf(
      "  machine-code translation           %8.2f us  (once, at an expression's run %d%s)\n",
      (with - without) * 1e6 / translations, hot,
      lvx::jitMode() == 1 ? "" : "; the tier is not in its default setting");
}

int run(bool quick) {
  if (!InitLumvex()) {
    std::fprintf(stderr, "engine: InitLumvex failed\n");
    return 1;
  }
  const double pi = kPi;
  if (SetConst(LVX_REAL_CONST, "pi", &pi) != 0) {
    std::fprintf(stderr, "engine: SetConst(pi) failed\n");
    return 1;
  }

  const double step = quick ? 0.511 : 0.0511;
  const Grid g{step, static_cast<int>(std::floor(200.0 / step)) + 1};
  const int rounds = quick ? 1 : 3;
  std::printf(
      "Grid: x, y in [-100, 100], step %g: %d x %d = %.0f points per formula%s; the fastest of "
      "%d sweeps each\n",
      g.step, g.n, g.n, g.points(), quick ? " (quick)" : "", rounds);

  std::vector<Row> rows(kCount);
  std::vector<Compiled> compiled(kCount);
  for (int k = 0; k < kCount; ++k) {
    const Formula& f = kFormulas[k];
    Row& row = rows[k];
    Compiled& c = compiled[k];
    if (!compileEngine(f, c)) return 1;

    NativeFn fn = f.native;
    mu::Parser p;
    double mx = 0, my = 0;
    p.DefineConst("pi", kPi);
    p.DefineVar("x", &mx);
    p.DefineVar("y", &my);
    p.SetExpr(muparserText(f));
    p.Eval();  // parse outside the timing
    double* para = c.para;
    void* h = c.handle;
    // The three in turn, `rounds` times; the fastest sweep of each counts, so that a
    // moment of load on the machine does not land on one of them only.
    row.nativeNs = row.muNs = row.engineNs = INFINITY;
    for (int round = 0; round < rounds; ++round) {
      Timed t = sweep(g, [&fn](double x, double y) {
        opaque(fn);
        return fn(x, y);
      });
      row.nativeNs = std::min(row.nativeNs, t.seconds * 1e9 / g.points());
      row.nativeSum = t.sum;
      t = sweep(g, [&](double x, double y) {
        mx = x;
        my = y;
        return p.Eval();
      });
      row.muNs = std::min(row.muNs, t.seconds * 1e9 / g.points());
      row.muSum = t.sum;
      t = sweep(g, [para, h](double x, double y) {
        para[0] = x;
        para[1] = y;
        return RealCal(h, para);
      });
      row.engineNs = std::min(row.engineNs, t.seconds * 1e9 / g.points());
      row.engineSum = t.sum;
    }
    if (TestRunErr() != 0) {
      int32_t kind, code, exprKind;
      const char* name;
      void* where;
      GetRunErr(&kind, &name, &code, &exprKind, &where);  // reads and clears it
      std::fprintf(stderr, "engine: run error %d (%s, %d) on %s\n", kind, name ? name : "", code,
                   f.body);
    }
  }

  std::printf("\n%-3s %-64s %10s %10s %10s %10s\n", "#", "expression", "native", "muparser",
              "Lumvex", "Lumvex/");
  std::printf("%-3s %-64s %10s %10s %10s %10s\n", "", "", "ns/eval", "ns/eval", "ns/eval",
              "native");
  double nativeTotal = 0, muTotal = 0, engineTotal = 0;
  for (int k = 0; k < kCount; ++k) {
    const Row& r = rows[k];
    std::printf("%-3d %-64s %10.2f %10.2f %10.2f %10.2f\n", k + 1, kFormulas[k].body, r.nativeNs,
                r.muNs, r.engineNs, r.engineNs / r.nativeNs);
    nativeTotal += r.nativeNs;
    muTotal += r.muNs;
    engineTotal += r.engineNs;
  }
  std::printf("%-3s %-64s %10.2f %10.2f %10.2f %10.2f\n", "", "sum", nativeTotal, muTotal,
              engineTotal, engineTotal / nativeTotal);
  std::printf(
      "\nRatios of the sums: Lumvex/native %.2f, muparser/native %.2f, "
      "Lumvex/muparser %.2f\n",
      engineTotal / nativeTotal, muTotal / nativeTotal, engineTotal / muTotal);

  // Agreement of the sums over the grid.
  constexpr double kTolerance = 1e-9;
  std::printf("\nSums over the grid (relative difference to native; tolerance %g):\n", kTolerance);
  std::printf("%-3s %24s %24s %24s %10s %10s\n", "#", "native", "muparser", "Lumvex", "mu",
              "Lumvex");
  int disagreements = 0;
  for (int k = 0; k < kCount; ++k) {
    const Row& r = rows[k];
    const double dMu = relativeDiff(r.muSum, r.nativeSum);
    const double dEngine = relativeDiff(r.engineSum, r.nativeSum);
    const bool ok = dMu <= kTolerance && dEngine <= kTolerance;
    if (!ok) ++disagreements;
    std::printf("%-3d %24.16g %24.16g %24.16g %10.1e %10.1e%s\n", k + 1, r.nativeSum, r.muSum,
                r.engineSum, dMu, dEngine, ok ? "" : "  DIFFERENT");
  }
  std::printf("%s\n", disagreements == 0 ? "All three agree on every formula."
                                         : "Some sums differ beyond the tolerance (see above).");

  printCallCost(compiled[0], quick ? 2000000L : 50000000L);
  for (Compiled& c : compiled)
    DeleteFor(LVX_REAL, c.handle);
  printCompileCost(quick ? 50 : 2000);
  printTranslationCost(quick ? 20 : 500);

  FreeLumvex();
  return disagreements == 0 ? 0 : 2;
}

}  // namespace

int main() {
  const char* q = std::getenv("LVX_BENCH_QUICK");
  const bool quick = q != nullptr && std::strcmp(q, "1") == 0;
  try {
    return run(quick);
  } catch (const mu::Parser::exception_type& e) {
    std::fprintf(stderr, "muparser: %s\n", e.GetMsg().c_str());
    return 1;
  }
}
