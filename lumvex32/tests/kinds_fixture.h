// Shared fixture of the tests that compile and run expressions of all three kinds:
// one compile helper for IntCom, RealCom and ComplexCom, runs that take and give
// every kind's values as complex numbers, and a few host functions of each kind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "engine.h"
#include "expr.h"
#include "lumvex32.h"
#include "modules.h"

namespace lvx {

inline const char* kindLabel(int kind) {
  return kind == LVX_INT ? "integer" : kind == LVX_REAL ? "real" : "complex";
}

// Everything a compile entry point hands back; the outputs start as sentinels.
struct KCompiled {
  int32_t code = kUnset;
  int32_t begin = kUnset;
  int32_t end = kUnset;
  void* handle = nullptr;
  int32_t paraMax = kUnset;
  void* para = nullptr;
  ExprRecord* expr() const { return static_cast<ExprRecord*>(handle); }
};

inline KCompiled compileKind(int kind, const std::string& source, int32_t module = 0,
                             LvxOwnerFunction lock = nullptr) {
  KCompiled r;
  r.handle = reinterpret_cast<void*>(lock);
  const char* s = source.c_str();
  switch (kind) {
    case LVX_INT:
      r.code = IntCom(s, module, &r.handle, &r.paraMax, reinterpret_cast<int32_t**>(&r.para),
                      &r.begin, &r.end);
      break;
    case LVX_REAL:
      r.code = RealCom(s, module, &r.handle, &r.paraMax, reinterpret_cast<double**>(&r.para),
                       &r.begin, &r.end);
      break;
    default:
      r.code = ComplexCom(s, module, &r.handle, &r.paraMax, reinterpret_cast<Complex**>(&r.para),
                          &r.begin, &r.end);
      break;
  }
  return r;
}

inline bool sameValue(double got, double want) {
  return (std::isnan(got) && std::isnan(want)) || got == want;
}

// Exact equality of complex values, NaN equal to NaN.
inline ::testing::AssertionResult sameZ(const Complex& got, const Complex& want) {
  if (sameValue(got.re, want.re) && sameValue(got.im, want.im))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.re << ", " << got.im << "), want (" << want.re << ", " << want.im << ")";
}

// Closeness of complex values for results of the math library.
inline ::testing::AssertionResult nearZ(const Complex& got, const Complex& want,
                                        double tolerance = 1e-12) {
  auto close = [tolerance](double a, double b) {
    return sameValue(a, b) || std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
  };
  if (close(got.re, want.re) && close(got.im, want.im)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.re << ", " << got.im << "), want (" << want.re << ", " << want.im << ")";
}

inline uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline uint32_t low32(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// ---- host functions of the three kinds ----

// ifill(...) (integer): writes 10, 11, 12, ... into its arguments; returns their number.
inline int32_t LVX_CALL hostIntFill(int32_t m, int32_t* x, void*) {
  for (int32_t i = 0; i <= m; ++i)
    x[i] = 10 + i;
  return m + 1;
}
// inargs(...) (integer): the number of its arguments.
inline int32_t LVX_CALL hostIntNargs(int32_t m, int32_t*, void*) {
  return m + 1;
}
// cmul(z, w) (complex, two parameters): z * w.
inline Complex LVX_CALL hostCplxMul(int32_t, Complex* x, void*) {
  return Complex{x[0].re * x[1].re - x[0].im * x[1].im, x[0].re * x[1].im + x[0].im * x[1].re};
}
// csum(...) (complex, any number): the sum of its arguments.
inline Complex LVX_CALL hostCplxSum(int32_t m, Complex* x, void*) {
  Complex s{0, 0};
  for (int32_t i = 0; i <= m; ++i) {
    s.re += x[i].re;
    s.im += x[i].im;
  }
  return s;
}
// cfill(...) (complex, any number): writes 10 + k + (20 + k)i into argument k; returns
// the number of arguments.
inline Complex LVX_CALL hostCplxFill(int32_t m, Complex* x, void*) {
  for (int32_t i = 0; i <= m; ++i)
    x[i] = Complex{10.0 + i, 20.0 + i};
  return Complex{static_cast<double>(m + 1), 0};
}
// cnargs(...) (complex, any number): the number of its arguments.
inline Complex LVX_CALL hostCplxNargs(int32_t m, Complex*, void*) {
  return Complex{static_cast<double>(m + 1), 0};
}

class KindsFixture : public CompileFixture {
 protected:
  void SetUp() override {
    CompileFixture::SetUp();
    ASSERT_EQ(SetFunction(LVX_INT_FUNC, "ifill", reinterpret_cast<void*>(&hostIntFill), -2), 0);
    ASSERT_EQ(SetFunction(LVX_INT_FUNC, "inargs", reinterpret_cast<void*>(&hostIntNargs), -2), 0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "cmul", reinterpret_cast<void*>(&hostCplxMul), 1), 0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "csum", reinterpret_cast<void*>(&hostCplxSum), -2), 0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "cfill", reinterpret_cast<void*>(&hostCplxFill), -2),
              0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "cnargs", reinterpret_cast<void*>(&hostCplxNargs), -2),
              0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(SetConst(LVX_REAL_CONST, "NaN", &nan), 0);
    ASSERT_EQ(SetConst(LVX_REAL_CONST, "Inf", &inf), 0);
  }

  // Compiles a source of `kind` that must compile; null (and a failure) otherwise.
  static ExprRecord* okK(int kind, const std::string& source, int32_t module = 0) {
    const KCompiled r = compileKind(kind, source, module);
    EXPECT_EQ(r.code, 0) << kindLabel(kind) << " " << source << " (module " << module
                         << ") reported " << r.begin << ".." << r.end;
    return r.code == 0 ? r.expr() : nullptr;
  }

  // Runs an expression of `kind` on its own parameter array, filled with `args`
  // (integers: the truncated real parts; reals: the real parts). Afterwards `args`
  // holds the parameter array as the run left it.
  static Complex runK(int kind, ExprRecord* e, std::vector<Complex>& args) {
    const auto count = static_cast<std::size_t>(e->Words[kParaMax] + 1);
    EXPECT_EQ(args.size(), count) << "argument count for " << exprName(e);
    if (args.size() != count) return Complex{std::nan(""), std::nan("")};
    switch (kind) {
      case LVX_INT: {
        auto* p = static_cast<int32_t*>(e->Data);
        for (std::size_t i = 0; i < count; ++i)
          p[i] = static_cast<int32_t>(args[i].re);
        const int32_t v = IntCal(e, p);
        for (std::size_t i = 0; i < count; ++i)
          args[i] = Complex{static_cast<double>(p[i]), 0};
        return Complex{static_cast<double>(v), 0};
      }
      case LVX_REAL: {
        auto* p = static_cast<double*>(e->Data);
        for (std::size_t i = 0; i < count; ++i)
          p[i] = args[i].re;
        const double v = RealCal(e, p);
        for (std::size_t i = 0; i < count; ++i)
          args[i] = Complex{p[i], 0};
        return Complex{v, 0};
      }
      default: {
        auto* p = static_cast<Complex*>(e->Data);
        for (std::size_t i = 0; i < count; ++i)
          p[i] = args[i];
        const Complex v = ComplexCal(e, p);
        for (std::size_t i = 0; i < count; ++i)
          args[i] = p[i];
        return v;
      }
    }
  }
  static Complex runK(int kind, ExprRecord* e) {
    std::vector<Complex> none;
    return runK(kind, e, none);
  }

  // Compiles an expression without parameters, runs it once and gives its value.
  static Complex valueOf(int kind, const std::string& source, int32_t module = 0) {
    ExprRecord* e = okK(kind, source, module);
    if (!e) return Complex{std::nan(""), std::nan("")};
    return runK(kind, e);
  }

  // The expression a name finds as seen from `asker` (null: a host), by kind.
  static ExprRecord* found(const char* name, int32_t kind, ExprRecord* asker, int askerKind) {
    LvxCallContext ctx{static_cast<int8_t>(askerKind), asker};
    int32_t module = 0, paraMax = 0;
    void *handle = nullptr, *para = nullptr;
    if (!GetFor(name, kind, asker ? &ctx : nullptr, &module, &handle, &para, &paraMax))
      return nullptr;
    return static_cast<ExprRecord*>(handle);
  }

  // The handle key (type 16) of an expression, or null.
  static KeyEntry* handleKey(const void* e) {
    const uint32_t v = low32(e);
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    return engine().keys.find(bytes, 4, kHandleKeyType);
  }

  static std::string errName(const RunErr& e) { return e.name ? e.name : "(null)"; }
};

}  // namespace lvx
