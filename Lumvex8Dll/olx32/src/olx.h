// The utility library's shared state and helpers, and every registered function.
#pragma once

#include <cstdint>
#include <cstring>

#include "lumvex_dll.h"

namespace lvx::olx {

struct State {
  dll::Engine e;
  LvxIsLxData isLxData = nullptr;
  int32_t realType = 0;  // value of the integer constant real_s
  int32_t charType = 0;  // value of char_s
  LvxUseLumvex useLumvex = nullptr;
  int64_t stopwatch = 0;  // process clock (ms) at SetRunTime
  char buffer[30] = {};   // number output
};

State& state();

// Records a run error of `kind` unless one is pending; returns 0 of the kind.
inline void fail(int32_t kind, const char* name, int32_t code, void* hCall) {
  const dll::Engine& e = state().e;
  if (e.TestRunErr() == 0) e.SetRunErr(kind, name, code, 0, hCall);
}

// The text of a string argument (an offset into the calling expression's strings),
// or null when the offset is outside them.
const char* stringArg(void* hCall, double offset);

// A data object passed in the low 32 bits of a real argument.
void* objectArg(double v);
// Its type identifier through IsLxData (0 when the library says nothing).
int32_t objectType(void* handle);

// The parts of a data object: descriptor words and data.
struct Object {
  int32_t* descriptor;  // [0] dimensions + 2, [1] elements, [2..] sizes
  void* data;
  int32_t dimensions() const { return descriptor[0] - 2; }
  int32_t elements() const { return descriptor[1]; }
  int32_t size(int32_t d) const { return descriptor[2 + d]; }
  double* reals() const { return static_cast<double*>(data); }
  char* bytes() const { return static_cast<char*>(data); }
};
// The object behind a handle when its type is `type`; false otherwise.
bool objectOf(double arg, int32_t type, Object* out);

// The real expression `name` as the calling expression sees it.
struct RealExpr {
  void* handle = nullptr;
  double* para = nullptr;
  int32_t paraMax = -1;
};
bool findReal(void* hCall, const char* name, RealExpr* out);

// Writes text through the host's DllMessage (nothing when there is none).
void output(const char* text);
// x with `digits` significant digits, shortest of fixed and exponential form.
void formatNumber(double x, int digits, char* out, std::size_t size);

// The process clock in milliseconds.
int64_t clockMs();

}  // namespace lvx::olx

// ---- registered functions ----
#define LVX_OLX_REAL(name) double LVX_CALL name(int32_t m, double* x, void* hCall)
#define LVX_OLX_INT(name) int32_t LVX_CALL name(int32_t m, int32_t* x, void* hCall)

namespace lvx::olx {
// misc.cpp
LVX_OLX_REAL(SetRunTime);
LVX_OLX_REAL(GetRunTime);
LVX_OLX_REAL(gcvtReal);
LVX_OLX_REAL(outReal);
LVX_OLX_REAL(OutRealArray);
LVX_OLX_REAL(CountPara);
LVX_OLX_REAL(MessageBoxReal);
LVX_OLX_REAL(GetRealForParaNum);
LVX_OLX_REAL(SetPath);
LVX_OLX_REAL(ShellExecute);
LVX_OLX_INT(outInt);
LVX_OLX_INT(orInt);
LVX_OLX_INT(andInt);
LVX_OLX_INT(notInt);
LVX_OLX_INT(xorInt);
LVX_OLX_INT(shlInt);
LVX_OLX_INT(shrInt);
LVX_OLX_INT(MessageBoxInt);
Complex LVX_CALL outComplex(int32_t m, Complex* x, void* hCall);
// arrays.cpp
LVX_OLX_REAL(SetRealArray);
LVX_OLX_REAL(GetRealArray);
LVX_OLX_REAL(DataArraySum);
LVX_OLX_REAL(SetMultiRealArray);
LVX_OLX_REAL(GetMultiRealArray);
// numeric.cpp
LVX_OLX_REAL(simp2);
LVX_OLX_REAL(MultiInt);
LVX_OLX_REAL(HalfSolve);
LVX_OLX_REAL(GradSolve);
}  // namespace lvx::olx
