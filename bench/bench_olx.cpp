// The numerical integrators of olx32 on a smooth integrand: time per call and the
// number of integrand evaluations per call (counted by a host function that the
// integrand calls).
//
// The engine, the module compiler, LxData32 and olx32 are loaded from the build's bin/
// folder, as a host would load them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "lumvex_dll.h"

namespace {
namespace fs = std::filesystem;

int64_t g_evaluations = 0;
double LVX_CALL count(int32_t, double*, void*) {
  ++g_evaluations;
  return 0;
}

// One engine with the libraries loaded and initialised; torn down at the end.
class Host {
 public:
  Host() {
    const fs::path bin = LVX_BIN_DIR;
    engine_ = lvx::platform::loadLibrary((bin / "lumvex32.so").c_str());
    if (!engine_ || !e.bind(engine_, {"InitLumvex", "FreeLumvex", "RealCom", "RealCal"}) ||
        !e.InitLumvex()) {
      return;
    }
    for (const char* name : {"MLumvex32.so", "LxData32.so", "olx32.so"}) {
      void* lib = lvx::platform::loadLibrary((bin / name).c_str());
      auto entry =
          lib ? reinterpret_cast<LvxLibraryEntry>(lvx::platform::findSymbol(lib, "LumvexDll"))
              : nullptr;
      if (!entry || entry(engine_, 1) == 0) return;
      libs_[loaded_++] = lib;
    }
    ok_ = e.SetFunction(LVX_REAL_FUNC, "count", reinterpret_cast<void*>(&count), -1) == 0;
  }
  ~Host() {
    while (loaded_ > 0) {
      void* lib = libs_[--loaded_];
      reinterpret_cast<LvxLibraryEntry>(lvx::platform::findSymbol(lib, "LumvexDll"))(engine_, 0);
    }
    if (e.FreeLumvex) e.FreeLumvex();
  }
  bool ok() const { return ok_; }

  // Compiles `source` in module 1 (once: a benchmark function runs several times);
  // its handle and parameter array.
  bool compile(const std::string& source, void** handle, double** para) {
    auto found = compiled_.find(source);
    if (found == compiled_.end()) {
      int32_t pm = 0, b = 0, en = 0;
      Compiled c;  // handle in: no lock function
      if (e.RealCom(source.c_str(), 1, &c.handle, &pm, &c.para, &b, &en) != 0) return false;
      found = compiled_.emplace(source, c).first;
    }
    *handle = found->second.handle;
    *para = found->second.para;
    return true;
  }

  lvx::dll::Engine e;

 private:
  struct Compiled {
    void* handle = nullptr;
    double* para = nullptr;
  };
  std::map<std::string, Compiled> compiled_;
  void* engine_ = nullptr;
  void* libs_[3] = {};
  int loaded_ = 0;
  bool ok_ = false;
};

Host& host() {
  static Host h;
  return h;
}

// Runs `call` (after compiling the helper expressions) once per benchmark iteration.
void runIntegral(benchmark::State& state, std::initializer_list<const char*> helpers,
                 const std::string& call, double want) {
  Host& h = host();
  if (!h.ok()) {
    state.SkipWithError("the libraries could not be loaded");
    return;
  }
  void* handle = nullptr;
  double* para = nullptr;
  for (const char* source : helpers) {
    if (!h.compile(source, &handle, &para)) {
      state.SkipWithError(source);
      return;
    }
  }
  if (!h.compile(call, &handle, &para)) {
    state.SkipWithError("the call does not compile");
    return;
  }
  g_evaluations = 0;
  double v = 0;
  for (auto _ : state) {
    v = h.e.RealCal(handle, para);
    benchmark::DoNotOptimize(v);
  }
  if (h.e.TestRunErr() != 0) {
    int32_t kind = 0, code = 0, exprKind = 0;
    const char* name = nullptr;
    void* where = nullptr;
    h.e.GetRunErr(&kind, &name, &code, &exprKind, &where);  // taken, so the next one runs
    state.SkipWithError("run error");
  }
  state.counters["evals"] = benchmark::Counter(static_cast<double>(g_evaluations) /
                                               static_cast<double>(state.iterations()));
  state.counters["error"] = v - want;
}

// exp(x*y) over the triangle 0 <= y <= x <= 1 (smooth): sum of (e^(x^2) - 1)/x, whose
// value is 0.6589510... (the series sum over k >= 1 of 1/(2k * k!)).
const double kTriangleExp = [] {
  double sum = 0, factorial = 1;
  for (int k = 1; k < 30; ++k) {
    factorial *= k;
    sum += 1 / (2 * k * factorial);
  }
  return sum;
}();

void BM_Simp2(benchmark::State& state) {
  const std::string eps = state.range(0) == 0 ? "1e-6" : "1e-10";
  runIntegral(state, {"blo(x)=0", "bup(x)=x", "bf(x,y)=count()+exp(x*y)"},
              "simp2(0,1,\"blo\",\"bup\",\"bf\"," + eps + ")", kTriangleExp);
}
BENCHMARK(BM_Simp2)->Arg(0)->Arg(1)->ArgName("tight")->Unit(benchmark::kMicrosecond);

void BM_MultiInt2(benchmark::State& state) {
  const std::string k = std::to_string(state.range(0));
  runIntegral(state, {"blo(x)=0", "bup(x)=x", "bf(x,y)=count()+exp(x*y)"},
              "MultiInt(2,0,1,\"blo\",\"bup\",\"bf\"," + k + "," + k + ")", kTriangleExp);
}
BENCHMARK(BM_MultiInt2)->Arg(2)->Arg(8)->ArgName("k")->Unit(benchmark::kMicrosecond);

// exp(x+y+z) over 0 <= z <= x + y, 0 <= y <= x, 0 <= x <= 1.
void BM_MultiInt3(benchmark::State& state) {
  const std::string k = std::to_string(state.range(0));
  const double e = std::exp(1.0);
  runIntegral(
      state,
      {"tz0(x)=0", "tyx(x)=x", "tz1(x,y)=0", "tzxy(x,y)=x+y", "tg(x,y,z)=count()+exp(x+y+z)"},
      "MultiInt(3,0,1,\"tz0\",\"tyx\",\"tz1\",\"tzxy\",\"tg\"," + k + "," + k + "," + k + ")",
      (std::exp(4.0) - 1) / 8 - 0.75 * (e * e - 1) + (e - 1));
}
BENCHMARK(BM_MultiInt3)->Arg(2)->Arg(4)->ArgName("k")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
