// The executors: one stack machine, instantiated for the integer, real and complex
// kinds.
#pragma once

#include <cstdint>

#include "expr.h"

namespace lvx {

int32_t runInt(ExprRecord* e, int32_t* args);
double runReal(ExprRecord* e, double* args);
Complex runComplex(ExprRecord* e, Complex* args);

// Sizes the recursion stack of a kind (1, 2, 3) to max(n, 10) elements. Results:
// 0 done, 1 out of memory (the kind is left without a stack), 2 an inner activation
// of the kind is running (nothing changes). `sizeOut` receives the new maximum.
int32_t setStackMax(int kind, int32_t n, int32_t* sizeOut);
// Releases the three recursion stacks (real, integer, complex), back to maximum 0 and
// top 1.
void releaseStacks();

// Names of the run errors the executors raise themselves.
inline constexpr const char* kStackOverflowName = "StackOverFlow";
inline constexpr const char* kWhichName = "which";
// A byte that is no instruction ends the run with the run error of the executor's
// kind, named after the executor, code 0.
inline constexpr const char* kIntExecutorName = "IntCal";
inline constexpr const char* kRealExecutorName = "RealCal";
inline constexpr const char* kComplexExecutorName = "ComplexCal";
// Integer division faults: code 1 a zero divisor, code 2 the most negative integer
// divided by -1.
inline constexpr const char* kIntDivName = "/";
inline constexpr const char* kIntModName = "%";
inline constexpr int32_t kDivByZero = 1;
inline constexpr int32_t kDivOverflow = 2;

}  // namespace lvx
