// Fuzz target for the machine-code tier: every byte string that compiles as a real or
// an integer expression runs on a few argument rows twice, each time in a freshly
// started engine (module and common variables start alike): once in the interpreter,
// once translated at its first run. Any difference in a result's bits, in the
// parameters afterwards or in the run error is a finding (a trap). Built with clang's
// libFuzzer by `make fuzz`.
#include <cstdint>
#include <cstring>
#include <string>

#include "expr.h"
#include "fuzz_engine.h"
#include "jit.h"
#include "lumvex32.h"

namespace {

struct Error {
  int32_t kind, code;
  const char* name;
};

Error takeError() {
  Error r{};
  int32_t exprKind;
  void* handle;
  GetRunErr(&r.kind, &r.name, &r.code, &exprKind, &handle);
  return r;
}

template <class T>
int32_t compile(const char* text, lvx::ExprRecord** e, T** para, int32_t* pm) {
  void* h = nullptr;
  int32_t b = 0, end = 0;
  int32_t r;
  if constexpr (sizeof(T) == sizeof(double))
    r = RealCom(text, 2, &h, pm, para, &b, &end);
  else
    r = IntCom(text, 2, &h, pm, para, &b, &end);
  *e = static_cast<lvx::ExprRecord*>(h);
  return r;
}

template <class T>
T run(lvx::ExprRecord* e, T* para) {
  if constexpr (sizeof(T) == sizeof(double))
    return RealCal(e, para);
  else
    return IntCal(e, para);
}

// What one tier did with the rows.
template <class T>
struct Trace {
  bool compiled = false;
  T results[4] = {};
  T params[4][4] = {};
  Error errors[4] = {};
};

template <class T>
Trace<T> runIn(const char* text, const T* const* rows, int nrows, intptr_t jitWord) {
  Trace<T> t;
  lvx::fuzz::startEngine();
  lvx::ExprRecord* e = nullptr;
  T* p = nullptr;
  int32_t pm = 0;
  const int32_t r = compile(text, &e, &p, &pm);
  takeError();
  if (r == 0) {
    t.compiled = true;
    e->Words[lvx::kJitWord] = jitWord;
    for (int i = 0; i < nrows; ++i) {
      for (int32_t k = 0; k <= pm && k < 4; ++k)
        p[k] = rows[i][k];
      t.results[i] = run(e, p);
      t.errors[i] = takeError();
      for (int32_t k = 0; k <= pm && k < 4; ++k)
        t.params[i][k] = p[k];
    }
  }
  FreeLumvex();
  return t;
}

bool sameError(const Error& a, const Error& b) {
  if (a.kind != b.kind || a.code != b.code || (a.name == nullptr) != (b.name == nullptr))
    return false;
  return !a.name || std::strcmp(a.name, b.name) == 0;
}

template <class T>
void compare(const char* text, const T* const* rows, int nrows) {
  const Trace<T> slow = runIn(text, rows, nrows, lvx::kJitNever);
  if (!slow.compiled) return;
  const Trace<T> fast = runIn(text, rows, nrows, lvx::kJitThreshold);
  if (!fast.compiled) __builtin_trap();
  for (int i = 0; i < nrows; ++i) {
    if (std::memcmp(&slow.results[i], &fast.results[i], sizeof(T)) != 0 ||
        std::memcmp(slow.params[i], fast.params[i], sizeof(slow.params[i])) != 0 ||
        !sameError(slow.errors[i], fast.errors[i]))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // up to the first zero byte, as a caller passes it
  // Loops may never end: both tiers would run on until stopped. They are tested by the
  // engine's tests instead.
  if (text.find("while") != std::string::npos || text.find("until") != std::string::npos) return 0;
  // A recursion stack of up to 2^31 elements is allocated as asked, far beyond the
  // fuzzer's memory limit; the stack maxima are tested by the engine's tests.
  if (text.find("StackMax") != std::string::npos) return 0;
  static const double r0[] = {0, 0, 0, 0}, r1[] = {1.5, -2.25, 3, 0.5},
                      r2[] = {-0.0, 1e300, -1e-300, 7}, r3[] = {__builtin_nan(""), 2, 0, -1};
  static const double* const realRows[] = {r0, r1, r2, r3};
  static const int32_t i0[] = {0, 0, 0, 0}, i1[] = {7, -2, 3, 1}, i2[] = {INT32_MIN, -1, 5, 0},
                       i3[] = {INT32_MAX, 2, -7, 13};
  static const int32_t* const intRows[] = {i0, i1, i2, i3};
  compare<double>(text.c_str(), realRows, 4);
  compare<int32_t>(text.c_str(), intRows, 4);
  return 0;
}
