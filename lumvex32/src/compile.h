// The compile entry points of the three kinds.
#pragma once

#include <cstdint>

#include "expr.h"

namespace lvx {

inline constexpr int32_t kCompileOk = 0;
inline constexpr int32_t kCompileNoMemory = 1;
inline constexpr int32_t kCompileLockRefused = -2;
inline constexpr int32_t kCompileBadCharacter = 7;
inline constexpr int32_t kCompileRunErrorPending = 36;

// Compiles one expression of `kind` (1, 2, 3). On success stores the handle, the
// parameter count - 1 and the Data array; on failure the two error positions.
int32_t compileExpression(int kind, const char* source, int32_t module, void** handleInOut,
                          int32_t* paraMaxOut, void** paraOut, int32_t* errBegin, int32_t* errEnd);

// Resolves a called name as the compilers do (plain names own module first, names
// with "::" through namespaces); found only when its kind is -kind.
ExprRecord* resolveCalledName(const char* name, int32_t kind, void* hCall);

}  // namespace lvx
