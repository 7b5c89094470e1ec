// Built-ins that call: CalFun (a registered function of another kind, by name) and
// the real functions that evaluate a named real expression many times (SimpIntegrate,
// sum, pro, DataSum, DataPro).
#include <cmath>
#include <cstring>

#include "builtins.h"
#include "catalogue.h"
#include "convert.h"
#include "engine.h"
#include "exec.h"
#include "registry.h"

namespace lvx::builtin {
namespace {

template <class T>
T fail(int32_t kind, const char* name, int32_t code, void* hCall) {
  return builtinFailure<T>(kind, name, code, hCall);
}

// ---- CalFun ----

template <class C>
C callEntry(const FuncRecord* f, int32_t m, C* args, void* hCall) {
  if constexpr (std::is_same_v<C, int32_t>) {
    return reinterpret_cast<LvxIntFunction>(f->entry)(m, args, hCall);
  } else if constexpr (std::is_same_v<C, double>) {
    return reinterpret_cast<LvxRealFunction>(f->entry)(m, args, hCall);
  } else {
    return reinterpret_cast<LvxComplexFunction>(f->entry)(m, args, hCall);
  }
}

// Calls the function with the values converted into the callee's kind, then copies
// the (possibly changed) arguments back over the values.
template <class T, class C>
T callAcross(int32_t kind, const FuncRecord* f, T* values, int32_t count, void* hCall) {
  // A complex callee of an integer or real caller takes two values per argument
  // (real part, imaginary part); a last value without partner has imaginary part 0.
  constexpr bool pairs = std::is_same_v<C, Complex> && !std::is_same_v<T, Complex>;
  const int32_t nargs = pairs ? (count + 1) / 2 : count;
  if (f->paramCount != -2 && f->paramCount != nargs - 1) {
    return fail<T>(kind, "CalFun", 1, hCall);
  }
  auto* args =
      static_cast<C*>(engineAlloc(sizeof(C) * static_cast<std::size_t>(nargs ? nargs : 1)));
  if (!args) return fail<T>(kind, "CalFun", 5, hCall);
  for (int32_t i = 0; i < nargs; ++i) {
    if constexpr (pairs) {
      const double im = 2 * i + 1 < count ? convert<double>(values[2 * i + 1]) : 0.0;
      args[i] = Complex{convert<double>(values[2 * i]), im};
    } else {
      args[i] = convert<C>(values[i]);
    }
  }
  const C result = callEntry<C>(f, nargs - 1, args, hCall);
  std::memcpy(engine().crossBuffer, &result, sizeof(C));
  for (int32_t i = 0; i < nargs; ++i) {
    if constexpr (pairs) {
      values[2 * i] = convert<T>(args[i].re);
      if (2 * i + 1 < count) values[2 * i + 1] = convert<T>(args[i].im);
    } else {
      assignConverted(values[i], args[i]);
    }
  }
  engineFree(args);
  return convert<T>(result);
}

template <class T, int Kind>
T calFun(int32_t m, T* x, void* hCall) {
  if (m < 1) return fail<T>(Kind, "CalFun", 1, hCall);
  const char* name = stringArgument(hCall, asInt(x[1]));
  if (!name) return fail<T>(Kind, "CalFun", 2, hCall);
  const int32_t fkind = asInt(x[0]);
  const int32_t ownFunctionKind = Kind + 3;
  if (fkind < LVX_INT_FUNC || fkind > LVX_COMPLEX_FUNC || fkind == ownFunctionKind) {
    return fail<T>(Kind, "CalFun", 3, hCall);
  }
  const auto len = static_cast<int32_t>(std::strlen(name));
  KeyEntry* entry = len ? engine().keys.find(name, len, fkind) : nullptr;
  if (!entry) return fail<T>(Kind, "CalFun", 4, hCall);
  const auto* f = static_cast<const FuncRecord*>(entry->value);
  T* values = x + 2;
  const int32_t count = m - 1;
  switch (fkind) {
    case LVX_INT_FUNC:
      return callAcross<T, int32_t>(Kind, f, values, count, hCall);
    case LVX_REAL_FUNC:
      return callAcross<T, double>(Kind, f, values, count, hCall);
    default:
      return callAcross<T, Complex>(Kind, f, values, count, hCall);
  }
}

// ---- named real expressions ----

// The real expression `name` as the calling expression's module sees it.
ExprRecord* namedReal(void* hCall, const char* name) {
  int32_t asker = 0;
  if (hCall) {
    const auto* ctx = static_cast<const LvxCallContext*>(hCall);
    if (ctx->kind < LVX_INT || ctx->kind > LVX_COMPLEX) return nullptr;
    asker = static_cast<int32_t>(static_cast<ExprRecord*>(ctx->handle)->Words[kModule]);
  }
  return findVisible(name, LVX_REAL, asker);
}

// Checks a pending stop every this many evaluations inside the long loops.
constexpr int64_t kStopCheck = 1024;

double simpIntegrate(double* x, void* hCall) {
  if (runErrorPending()) return 0;
  const char* name = stringArgument(hCall, asInt(x[3]));
  if (!name) return fail<double>(LVX_REAL, "SimpIntegrate", 1, hCall);
  ExprRecord* e = namedReal(hCall, name);
  if (!e) return fail<double>(LVX_REAL, "SimpIntegrate", 2, hCall);
  if (e->Words[kParaMax] != 0) return fail<double>(LVX_REAL, "SimpIntegrate", 3, hCall);
  auto* para = static_cast<double*>(e->Data);
  PointRuns run(e);
  auto f = [&](double v) {
    para[0] = v;
    return run(para);
  };
  const double a = x[0], b = x[1], eps = x[2];
  double h = b - a;
  double t = h * (f(a) + f(b)) * 0.5;
  double previous = t;
  int64_t n = 1;
  if (!(1 + eps >= eps)) return a;  // only a NaN eps
  for (;;) {
    if (runErrorPending()) return 0;
    double midpoints = 0;
    for (int64_t i = 0; i < n; ++i) {
      midpoints += f(a + (static_cast<double>(i) + 0.5) * h);
      if (i % kStopCheck == kStopCheck - 1 && runErrorPending()) return 0;
    }
    const double t2 = (t + h * midpoints) * 0.5;
    if (n < (int64_t{1} << 62)) n *= 2;
    const double s = (4 * t2 - t) / 3;
    const double d = std::fabs(s - previous);
    t = t2;
    previous = s;
    h *= 0.5;
    if (d < eps || std::isnan(d)) return s;
  }
}

// The named real expression of sum, pro, DataSum and DataPro: code 1 for a bad string
// index, 2 when there is no such expression, 4 when it has no parameters (null then).
ExprRecord* expressionWithParameters(double nameArg, void* hCall, const char* fname) {
  const char* name = stringArgument(hCall, asInt(nameArg));
  if (!name) return fail<ExprRecord*>(LVX_REAL, fname, 1, hCall);
  ExprRecord* e = namedReal(hCall, name);
  if (!e) return fail<ExprRecord*>(LVX_REAL, fname, 2, hCall);
  if (e->Words[kParaMax] < 0) return fail<ExprRecord*>(LVX_REAL, fname, 4, hCall);
  return e;
}

}  // namespace

int32_t gridSteps(double count) {
  // (b - a) / d is often a hair below the whole number of steps the user meant
  // ((0.3 - 0) / 0.1 is 2.9999999999999996): such a quotient counts as that number, so
  // the grid keeps its end point. Anything further from a whole number is truncated.
  const double nearest = std::nearbyint(count);
  if (std::fabs(count - nearest) <= 1e-9 * std::fabs(nearest) && nearest < 2147483648.0)
    return static_cast<int32_t>(nearest);
  return static_cast<int32_t>(count);
}

namespace {

// sum and pro: the expression over a grid, parameter 0 running fastest.
template <bool Product>
double overGrid(int32_t m, double* x, void* hCall) {
  const char* fname = Product ? "pro" : "sum";
  if (runErrorPending()) return 0;
  if (m < 0) return fail<double>(LVX_REAL, fname, 3, hCall);
  ExprRecord* e = expressionWithParameters(x[0], hCall, fname);
  if (!e) return 0;
  const auto p = static_cast<int32_t>(e->Words[kParaMax]);
  if (int64_t{m} + 1 != 3 * (int64_t{p} + 1) + 1) return fail<double>(LVX_REAL, fname, 3, hCall);
  const auto params = static_cast<std::size_t>(p) + 1;
  auto* j = static_cast<int32_t*>(engineAlloc(params * sizeof(int32_t)));
  auto* n = static_cast<int32_t*>(engineAlloc(params * sizeof(int32_t)));
  if (!j || !n) {
    engineFree(j);
    engineFree(n);
    return fail<double>(LVX_REAL, fname, 5, hCall);
  }
  for (int32_t i = 0; i <= p; ++i) {
    const double a = x[1 + 3 * i], b = x[2 + 3 * i], d = x[3 + 3 * i];
    // NaN bounds or steps, and grids whose index would not fit 32 bits, are refused
    // like an empty range.
    const double count = (b - a) / d;
    if (!(b >= a) || !(d > 0) || !(count < 2147483648.0)) {
      engineFree(j);
      engineFree(n);
      return fail<double>(LVX_REAL, fname, 6, hCall);
    }
    n[i] = gridSteps(count);
    j[i] = 0;
  }
  auto* para = static_cast<double*>(e->Data);
  PointRuns run(e);
  double acc = Product ? 1 : 0;
  if (p == 0) {  // one parameter, the common case: the same points without the odometer
    const double a = x[1], d = x[3];
    for (int32_t k = 0;; ++k) {
      para[0] = k * d + a;
      const double v = run(para);
      acc = Product ? acc * v : acc + v;
      if (runErrorPending() || k == n[0]) break;
    }
    engineFree(j);
    engineFree(n);
    return runErrorPending() ? 0 : acc;
  }
  for (;;) {
    for (int32_t i = 0; i <= p; ++i)
      para[i] = j[i] * x[3 + 3 * i] + x[1 + 3 * i];
    const double v = run(para);
    acc = Product ? acc * v : acc + v;
    if (runErrorPending()) break;  // the result is 0 then anyway
    int32_t i = 0;
    while (i <= p && j[i] == n[i])
      j[i++] = 0;
    if (i > p) break;
    ++j[i];
  }
  engineFree(j);
  engineFree(n);
  return runErrorPending() ? 0 : acc;
}

// DataSum and DataPro: the data values in groups of as many as the expression has
// parameters.
template <bool Product>
double overData(int32_t m, double* x, void* hCall) {
  const char* fname = Product ? "DataPro" : "DataSum";
  if (runErrorPending()) return 0;
  if (m < 1) return fail<double>(LVX_REAL, fname, 3, hCall);
  ExprRecord* e = expressionWithParameters(x[0], hCall, fname);
  if (!e) return 0;
  const auto p = static_cast<int32_t>(e->Words[kParaMax]);
  const int32_t group = p + 1;
  if (m % group != 0) return fail<double>(LVX_REAL, fname, 3, hCall);
  auto* para = static_cast<double*>(e->Data);
  PointRuns run(e);
  double acc = Product ? 1 : 0;
  for (int32_t first = 1; first <= m; first += group) {
    for (int32_t i = 0; i < group; ++i)
      para[i] = x[first + i];
    const double v = run(para);
    acc = Product ? acc * v : acc + v;
  }
  return acc;
}

}  // namespace

int32_t LVX_CALL intCalFun(int32_t m, int32_t* x, void* h) {
  return calFun<int32_t, 1>(m, x, h);
}
double LVX_CALL realCalFun(int32_t m, double* x, void* h) {
  return calFun<double, 2>(m, x, h);
}
Complex LVX_CALL complexCalFun(int32_t m, Complex* x, void* h) {
  return calFun<Complex, 3>(m, x, h);
}
double LVX_CALL realSimpIntegrate(int32_t, double* x, void* h) {
  return simpIntegrate(x, h);
}
double LVX_CALL realSum(int32_t m, double* x, void* h) {
  return overGrid<false>(m, x, h);
}
double LVX_CALL realPro(int32_t m, double* x, void* h) {
  return overGrid<true>(m, x, h);
}
double LVX_CALL realDataSum(int32_t m, double* x, void* h) {
  return overData<false>(m, x, h);
}
double LVX_CALL realDataPro(int32_t m, double* x, void* h) {
  return overData<true>(m, x, h);
}

}  // namespace lvx::builtin
