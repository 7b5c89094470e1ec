// The utility library's state, the helpers its functions share, and every registered
// function.
#pragma once

#include <cstdint>

#include "lumvex_dll.h"
#include "lvx/toolkit/arguments.h"
#include "lvx/toolkit/keys.h"
#include "lvx/toolkit/number.h"

namespace lvx::olx {

using toolkit::fail;
using toolkit::findReal;
using toolkit::formatNumber;
using toolkit::Object;
using toolkit::output;
using toolkit::RealExpr;
using toolkit::stringArg;

struct State {
  dll::Engine e;
  toolkit::DataTypes data;  // the data-object library's query and type identifiers
  LvxUseLumvex useLumvex = nullptr;
  int64_t stopwatch = 0;  // process clock (ms) at SetRunTime
  char buffer[30] = {};   // number output
};

State& state();

inline const dll::Engine& engine() {
  return state().e;
}
inline const toolkit::DataTypes& dataTypes() {
  return state().data;
}

// The process clock in milliseconds.
int64_t clockMs();

}  // namespace lvx::olx

// ---- registered functions (the registration table is in entry.cpp) ----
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
