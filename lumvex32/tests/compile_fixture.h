// Shared fixture of the real compiler tests: a fresh engine per test with a few host
// functions registered, and helpers that compile, run and list real expressions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine.h"
#include "expr.h"
#include "lumvex32.h"

namespace lvx {

// ---- host functions every compiler test can call ----

// enc(a, b, c, ...): the arguments read as decimal digits, a*10^m + ... + last; with one
// argument its value. Shows the order in which arguments arrive.
inline double LVX_CALL hostEnc(int32_t m, double* x, void*) {
  double v = 0;
  for (int32_t i = 0; i <= m; ++i)
    v = v * 10 + x[i];
  return v;
}

// len(s): the length of the caller's string literal s; -1 when s is not one.
inline double LVX_CALL hostLen(int32_t, double* x, void* hCall) {
  char* text = nullptr;
  int32_t length = 0;
  GetForStr(hCall, &text, &length);
  if (!text || !(x[0] >= 0 && x[0] < length)) return -1;
  return static_cast<double>(std::strlen(text + static_cast<int32_t>(x[0])));
}

// nargs(...): the number of arguments it was given.
inline double LVX_CALL hostNargs(int32_t m, double*, void*) {
  return m + 1;
}

// answer(): 42; registered without parameters.
inline double LVX_CALL hostAnswer(int32_t, double*, void*) {
  return 42;
}

// fill(...): writes 10, 11, 12, ... into its arguments; returns their number.
inline double LVX_CALL hostFill(int32_t m, double* x, void*) {
  for (int32_t i = 0; i <= m; ++i)
    x[i] = 10 + i;
  return m + 1;
}

// ---- compiling ----

inline constexpr int32_t kUnset = -100;

// Everything RealCom hands back. The out variables start as sentinels so a test can
// see what was written.
struct Compiled {
  int32_t code = kUnset;
  int32_t begin = kUnset;
  int32_t end = kUnset;
  void* handle = nullptr;
  int32_t paraMax = kUnset;
  double* para = nullptr;
  ExprRecord* expr() const { return static_cast<ExprRecord*>(handle); }
};

inline Compiled compileReal(const std::string& source, int32_t module = 0,
                            LvxOwnerFunction lock = nullptr) {
  Compiled r;
  r.handle = reinterpret_cast<void*>(lock);
  r.code = RealCom(source.c_str(), module, &r.handle, &r.paraMax, &r.para, &r.begin, &r.end);
  return r;
}

// Relative closeness for values computed by the math library.
inline bool closeTo(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
}

class CompileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitLumvex());
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "enc", reinterpret_cast<void*>(&hostEnc), -2), 0);
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "len", reinterpret_cast<void*>(&hostLen), 0), 0);
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "nargs", reinterpret_cast<void*>(&hostNargs), -2), 0);
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "answer", reinterpret_cast<void*>(&hostAnswer), -1), 0);
    ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "fill", reinterpret_cast<void*>(&hostFill), -2), 0);
  }
  void TearDown() override {
    takeRunError();
    FreeLumvex();
  }

  struct RunErr {
    int32_t kind = 0;
    const char* name = nullptr;
    int32_t code = 0;
    int32_t exprKind = 0;
    void* handle = nullptr;
  };
  static RunErr takeRunError() {
    RunErr e;
    GetRunErr(&e.kind, &e.name, &e.code, &e.exprKind, &e.handle);
    return e;
  }

  // Compiles a source that must compile; null (and a failure) otherwise.
  static ExprRecord* ok(const std::string& source, int32_t module = 0) {
    const Compiled r = compileReal(source, module);
    EXPECT_EQ(r.code, 0) << "compiling " << source << " (module " << module << ") reported "
                         << r.begin << ".." << r.end;
    return r.code == 0 ? r.expr() : nullptr;
  }

  // Runs an expression on its own parameter array, filled with `args`.
  static double run(ExprRecord* e, const std::vector<double>& args = {}) {
    const auto count = static_cast<std::size_t>(e->Words[kParaMax] + 1);
    EXPECT_EQ(args.size(), count) << "argument count for " << exprName(e);
    if (args.size() != count) return std::numeric_limits<double>::quiet_NaN();
    double* para = static_cast<double*>(e->Data);
    for (std::size_t i = 0; i < count; ++i)
      para[i] = args[i];
    return RealCal(e, para);
  }

  static std::string listing(const ExprRecord* e) { return disassemble(e, LVX_REAL); }
  static intptr_t word(const ExprRecord* e, int index) { return e->Words[index]; }
};

}  // namespace lvx
