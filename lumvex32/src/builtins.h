// The built-in function tables, registered by engine start-up like host functions,
// and the built-ins that live outside builtins.cpp.
#pragma once

#include <cstdint>

#include "engine.h"
#include "lumvex32.h"

namespace lvx {

struct BuiltinRow {
  const char* name;  // "" ends a table
  int32_t paramCount;
  void* entry;
};

// The table of kind 1 (integer), 2 (real) or 3 (complex), in registration order.
const BuiltinRow* builtinTable(int kind);

// A built-in's failure: the run error of its table's kind (unless one is pending),
// then the result 0.
template <class T>
T builtinFailure(int32_t kind, const char* name, int32_t code, void* hCall) {
  raiseFromCall(kind, name, code, hCall);
  return T{};
}

// The entry of the built-in max (`greater`) or min of kind 1 or 2: the machine-code
// tier computes these in place while a call's function record still names them.
void* builtinExtremeEntry(int kind, bool greater);

// The text of a string argument: the index of a literal in the calling expression's
// string area (0 <= index < CodeStart). Null when the index is not valid.
const char* stringArgument(void* hCall, int32_t index);

namespace builtin {

// Calls by name and evaluation of named expressions (builtins_calls.cpp).
int32_t LVX_CALL intCalFun(int32_t m, int32_t* x, void* hCall);
double LVX_CALL realCalFun(int32_t m, double* x, void* hCall);
Complex LVX_CALL complexCalFun(int32_t m, Complex* x, void* hCall);
double LVX_CALL realSimpIntegrate(int32_t m, double* x, void* hCall);
double LVX_CALL realSum(int32_t m, double* x, void* hCall);
// The number of steps of a grid range whose (b - a) / d is `count` (finite, >= 0):
// a quotient within a relative 1e-9 of a whole number counts as that number, any other
// is truncated.
int32_t gridSteps(double count);
double LVX_CALL realPro(int32_t m, double* x, void* hCall);
double LVX_CALL realDataSum(int32_t m, double* x, void* hCall);
double LVX_CALL realDataPro(int32_t m, double* x, void* hCall);

// Constants, namespaces and handles (builtins_names.cpp).
int32_t LVX_CALL intConst(int32_t m, int32_t* x, void* hCall);
double LVX_CALL realConst(int32_t m, double* x, void* hCall);
Complex LVX_CALL complexConst(int32_t m, Complex* x, void* hCall);
int32_t LVX_CALL intModule(int32_t m, int32_t* x, void* hCall);
double LVX_CALL realModule(int32_t m, double* x, void* hCall);
Complex LVX_CALL complexModule(int32_t m, Complex* x, void* hCall);
int32_t LVX_CALL intOutFun(int32_t m, int32_t* x, void* hCall);
double LVX_CALL realOutFun(int32_t m, double* x, void* hCall);
Complex LVX_CALL complexOutFun(int32_t m, Complex* x, void* hCall);
int32_t LVX_CALL intHFor(int32_t m, int32_t* x, void* hCall);
double LVX_CALL realHFor(int32_t m, double* x, void* hCall);
Complex LVX_CALL complexHFor(int32_t m, Complex* x, void* hCall);

}  // namespace builtin
}  // namespace lvx
