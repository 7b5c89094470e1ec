// The built-in functions. Each has the signature of a registered function of its
// kind; failures are recorded as run errors of the table's kind (first error wins)
// with the function's own name and code, and the result is then 0.
#include "builtins.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "convert.h"
#include "engine.h"
#include "exec.h"

namespace lvx {
namespace {

template <class T>
T fail(int32_t kind, const char* name, int32_t code, void* hCall) {
  return builtinFailure<T>(kind, name, code, hCall);
}

template <class T, int Kind, bool Greater>
T extreme(int32_t m, T* x, void* hCall) {
  if (m < 0) return fail<T>(Kind, Greater ? "max" : "min", 1, hCall);
  T best = x[0];
  for (int32_t i = 1; i <= m; ++i) {
    if (Greater ? x[i] > best : x[i] < best) best = x[i];
  }
  return best;
}

int32_t wrapNeg(int32_t v) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}
int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// ---- integer ----

int32_t LVX_CALL intMax(int32_t m, int32_t* x, void* h) {
  return extreme<int32_t, LVX_INT, true>(m, x, h);
}
int32_t LVX_CALL intMin(int32_t m, int32_t* x, void* h) {
  return extreme<int32_t, LVX_INT, false>(m, x, h);
}
int32_t LVX_CALL intSign(int32_t, int32_t* x, void*) {
  const int32_t a = x[0] < 0 ? wrapNeg(x[0]) : x[0];
  return x[1] > 0 ? a : x[1] < 0 ? wrapNeg(a) : x[0];
}
int32_t LVX_CALL intDim(int32_t, int32_t* x, void*) {
  return x[0] > x[1] ? wrapSub(x[0], x[1]) : 0;
}
// a raised to n in floating point by repeated squaring, inverted for n < 0, then
// truncated (out of range: INT32_MIN, as every conversion to int32).
int32_t LVX_CALL intPow(int32_t, int32_t* x, void*) {
  double result = 1, power = x[0];
  uint32_t e = x[1] < 0 ? 0u - static_cast<uint32_t>(x[1]) : static_cast<uint32_t>(x[1]);
  for (; e; e >>= 1) {
    if (e & 1) result *= power;
    power *= power;
  }
  if (x[1] < 0) result = 1 / result;
  return toInt32(result);
}

// ---- real ----

double LVX_CALL realMax(int32_t m, double* x, void* h) {
  return extreme<double, LVX_REAL, true>(m, x, h);
}
double LVX_CALL realMin(int32_t m, double* x, void* h) {
  return extreme<double, LVX_REAL, false>(m, x, h);
}
double LVX_CALL realSign(int32_t, double* x, void*) {
  return x[1] > 0 ? std::fabs(x[0]) : x[1] < 0 ? -std::fabs(x[0]) : x[0];
}
double LVX_CALL realDim(int32_t, double* x, void*) {
  return x[0] > x[1] ? x[0] - x[1] : 0;
}
double LVX_CALL realAtan2(int32_t, double* x, void*) {
  return std::atan2(x[0], x[1]);
}
double LVX_CALL realFmod(int32_t, double* x, void*) {
  return std::fmod(x[0], x[1]);
}
double LVX_CALL realModf(int32_t, double* x, void*) {
  double whole;
  return std::modf(x[0], &whole);
}

// ---- recursion stack sizes ----

template <class T>
T fromInt(int32_t v) {
  if constexpr (std::is_same_v<T, Complex>) {
    return Complex{static_cast<double>(v), 0};
  } else {
    return static_cast<T>(v);
  }
}

template <class T, int Kind>
T setStackMaxOf(T* x, void* hCall, const char* name) {
  int32_t size = 0;
  const int32_t r = setStackMax(Kind, asInt(x[0]), &size);
  if (r != 0) return fail<T>(Kind, name, r, hCall);
  return fromInt<T>(size);
}

int32_t LVX_CALL intSetStackMax(int32_t, int32_t* x, void* h) {
  return setStackMaxOf<int32_t, LVX_INT>(x, h, "SetIntStackMax");
}
double LVX_CALL realSetStackMax(int32_t, double* x, void* h) {
  return setStackMaxOf<double, LVX_REAL>(x, h, "SetRealStackMax");
}
Complex LVX_CALL complexSetStackMax(int32_t, Complex* x, void* h) {
  return setStackMaxOf<Complex, LVX_COMPLEX>(x, h, "SetComplexStackMax");
}

// ---- the cross-kind result buffer ----

int32_t LVX_CALL intGetCalByte(int32_t m, int32_t* x, void*) {
  int32_t words[4];
  std::memcpy(words, engine().crossBuffer, sizeof words);
  for (int32_t i = 0; i <= m && i < 4; ++i)
    x[i] = words[i];
  return words[0];
}
double LVX_CALL realGetCalByte(int32_t m, double* x, void*) {
  double parts[2];
  std::memcpy(parts, engine().crossBuffer, sizeof parts);
  if (m >= 0) x[0] = parts[0];
  if (m >= 1) x[1] = parts[1];
  return parts[0];
}
Complex LVX_CALL complexGetCalByte(int32_t m, Complex* x, void*) {
  Complex z;
  std::memcpy(&z, engine().crossBuffer, sizeof z);
  if (m >= 0) x[0] = z;
  return z;
}

}  // namespace

void* builtinExtremeEntry(int kind, bool greater) {
  if (kind == LVX_INT)
    return greater ? reinterpret_cast<void*>(&intMax) : reinterpret_cast<void*>(&intMin);
  return greater ? reinterpret_cast<void*>(&realMax) : reinterpret_cast<void*>(&realMin);
}

namespace {

using namespace builtin;

#define LVX_BUILTIN_ROW(name, count, entry) {name, count, reinterpret_cast<void*>(&entry)},

const BuiltinRow kIntTable[] = {
#define LVX_BUILTIN(kind, name, count, entry) LVX_BUILTIN_##kind(name, count, entry)
#define LVX_BUILTIN_INT LVX_BUILTIN_ROW
#define LVX_BUILTIN_REAL(...)
#define LVX_BUILTIN_COMPLEX(...)
#include "builtins.def"
#undef LVX_BUILTIN_INT
#undef LVX_BUILTIN_REAL
#undef LVX_BUILTIN_COMPLEX
    {"", 0, nullptr}};

const BuiltinRow kRealTable[] = {
#define LVX_BUILTIN_INT(...)
#define LVX_BUILTIN_REAL LVX_BUILTIN_ROW
#define LVX_BUILTIN_COMPLEX(...)
#include "builtins.def"
#undef LVX_BUILTIN_INT
#undef LVX_BUILTIN_REAL
#undef LVX_BUILTIN_COMPLEX
    {"", 0, nullptr}};

const BuiltinRow kComplexTable[] = {
#define LVX_BUILTIN_INT(...)
#define LVX_BUILTIN_REAL(...)
#define LVX_BUILTIN_COMPLEX LVX_BUILTIN_ROW
#include "builtins.def"
#undef LVX_BUILTIN_INT
#undef LVX_BUILTIN_REAL
#undef LVX_BUILTIN_COMPLEX
#undef LVX_BUILTIN
    {"", 0, nullptr}};

}  // namespace

const char* stringArgument(void* hCall, int32_t index) {
  const auto* ctx = static_cast<const LvxCallContext*>(hCall);
  if (!ctx || ctx->kind < LVX_INT || ctx->kind > LVX_COMPLEX || !ctx->handle) return nullptr;
  const auto* e = static_cast<const ExprRecord*>(ctx->handle);
  if (index < 0 || index >= e->Words[kCodeStart]) return nullptr;
  return reinterpret_cast<const char*>(e->Code + index);
}

const BuiltinRow* builtinTable(int kind) {
  return kind == LVX_INT ? kIntTable : kind == LVX_REAL ? kRealTable : kComplexTable;
}

}  // namespace lvx
