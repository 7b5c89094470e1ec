// Constant folding for code generation: an operator whose operands are all constants
// is computed while compiling, by the executor of the kind, so that folded and run
// results can never differ.
#pragma once

#include <cstdint>

namespace lvx {

// Runs `instruction` on the `count` constants of `kind` that start at `slot` (one for
// a first-level function, two for a binary operator); the result replaces slot[0].
// A run error raised on the way stays pending but names no expression.
void foldInstruction(int kind, uint8_t instruction, void* slot, int count);

// Folds a unary minus (`negate`) or a logical not into the constant at `slot`.
void foldUnary(int kind, bool negate, void* slot);

}  // namespace lvx
