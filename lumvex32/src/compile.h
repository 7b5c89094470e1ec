// The compile entry points of the three kinds.
#pragma once

#include <cstdint>

#include "expr.h"

namespace lvx {

// Compiles one expression of `kind` (1, 2, 3). Returns one of the LVX_COMPILE_ codes.
// On success stores the handle, the parameter count - 1 and the Data array; on
// failure the two error positions.
int32_t compileExpression(int kind, const char* source, int32_t module, void** handleInOut,
                          int32_t* paraMaxOut, void** paraOut, int32_t* errBegin, int32_t* errEnd);

// Resolves a called name as the compilers do (plain names own module first, names
// with "::" through namespaces); found only when its kind is -kind.
ExprRecord* resolveCalledName(const char* name, int32_t kind, void* hCall);

}  // namespace lvx
