// The machine-code tier: integer and real expressions that have proved hot are
// translated into x86-64 code, which the executor calls in place of interpreting them.
// The translation follows the interpreter instruction by instruction (the same libm
// functions, the same run errors at the same instructions, the same pending-error
// checks in loops), so results are identical to the last bit. Everything the
// interpreter does around an activation (entry checks, recursion frames, exit) stays
// with the interpreter; calls of other expressions and write-back lists call back into
// it.
//
// State per expression, in the reserved header word 14 (`kJitWord`): a count of runs
// (0 up to the threshold), -1 when the expression is never translated, or the entry
// address of its code (with kJitLeaf set when the code cannot enter the executors,
// kJitDirect when it can be run from a host without the run count, and their guarded
// forms).
//
// LUMVEX_JIT (read once when the engine loads): 0 the tier is off, 2 every expression
// is translated at its first run (tests exercise the generated code on all they run),
// anything else (or unset) translates an expression after `kJitThreshold` runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expr.h"

namespace lvx {

inline constexpr int kJitWord = 14;
inline constexpr intptr_t kJitNever = -1;
inline constexpr intptr_t kJitThreshold = 64;
// Set in word 14 beside the entry (code is aligned) when the code calls no expression
// and no registered function: such an activation can never be entered again while it
// runs, so it needs no run state, and it can never be marked invalid.
inline constexpr intptr_t kJitLeaf = 1;
// Set beside kJitLeaf when the code also never reads the pending run error (it has no
// loop): a run of it from a host needs no run count either, since nothing another
// thread does while it runs (a stop, taking an error) can change what it does.
inline constexpr intptr_t kJitDirect = 2;
// The same two for code whose only way into the executors is a call of the engine's
// own max or min, computed in place while the function record names it and called
// otherwise (the call then keeps the run state and the run count itself): entered
// like leaf code, but only while it is not running and is valid.
inline constexpr intptr_t kJitGuardedLeaf = kJitLeaf << 2;
inline constexpr intptr_t kJitGuardedDirect = kJitDirect << 2;
inline constexpr intptr_t kJitFlags = kJitLeaf | kJitDirect | kJitGuardedLeaf | kJitGuardedDirect;

// The entry address in a word 14 that holds one.
inline void* jitEntry(intptr_t state) {
  return reinterpret_cast<void*>(state & ~kJitFlags);
}

// An activation as the interpreter's routines see it when the generated code calls
// them: the same places the interpreter's variables and evaluation stack have. The
// generated code builds it on its own stack.
template <class T>
struct JitFrame {
  T* args;          // parameters
  uintptr_t autos;  // where automatic variable 0 would be (see the executor)
  T* data;          // static variables and constants
  T* stackBase;     // evaluation stack: S[i] is stackBase[i]
  ExprRecord* e;
  LvxCallContext* ctx;
};

// The interpreter's routines the generated code calls; the executor supplies them.
// `ipAfter` is the code offset after a call instruction's opcode, `wordIndex` the index
// of its first operand word.
template <class T>
struct JitHelpers {
  T (*callExpression)(JitFrame<T>* f, intptr_t ipAfter, intptr_t wordIndex, T* argp);
  // A call of an expression of the same kind without a write-back list.
  T (*callSame)(ExprRecord* callee, T* argp);
  void (*writeBack)(JitFrame<T>* f, intptr_t ipAfter, intptr_t wordIndex, T* argp);
  void (*whichError)(JitFrame<T>* f);
  // Integer kind only: division and remainder with a zero divisor or INT32_MIN / -1
  // (`op` OP_DIV or OP_POW_MOD), and the first-level functions by opcode.
  int32_t (*intDivide)(int32_t a, int32_t b, int32_t op, LvxCallContext* ctx);
  int32_t (*intFirstLevel)(int32_t v, int32_t op);
};

// Generated code: called with the activation's parameters, the base of its automatic
// variables, its static variables and constants, and its evaluation stack.
template <class T>
using JitBody = T (*)(T* args, uintptr_t autos, T* data, T* stackBase);
// Leaf code (kJitLeaf) is only ever a first activation, which lives in the expression's
// own Data: it places itself there whatever it is passed, so a caller may pass the
// parameters alone.
template <class T>
using JitLeafBody = T (*)(T* args);

// The tier's setting: 0 off, 1 after the threshold, 2 at the first run.
int jitMode() noexcept;
// The first value of word 14 for a new expression of `kind`.
intptr_t jitInitialWord(int kind) noexcept;

// Translates `e` (integer or real kind) and stores the outcome in its word 14: the
// entry address, or kJitNever when the code holds anything the tier does not translate
// or memory ran out. Returns the entry or null. Thread-safe.
void* jitTranslateInt(ExprRecord* e, const JitHelpers<int32_t>& helpers);
void* jitTranslateReal(ExprRecord* e, const JitHelpers<double>& helpers);

// Where an interpreted activation of `e`, translated meanwhile, goes on in the code
// when its loop instruction jumps to `codeOffset` (a LOOP, CONTINUE or UNTIL target):
// code called with the activation's own places, as JitBody, that runs the rest of the
// activation from there. Null when the code has no such entry.
void* jitLoopEntry(const ExprRecord* e, intptr_t codeOffset) noexcept;

// Jumps of loop instructions an interpreted activation makes before its expression is
// translated (the loop has proved hot) and the activation goes on in the code at the
// loop's target. Tests and benchmarks may set it (1: at the first jump).
inline constexpr uintptr_t kJitLoopRounds = 1000;
extern uintptr_t g_jitLoopRounds;

// Frees the code of `e` (when it has any) and marks it never to be translated again.
void jitRelease(ExprRecord* e) noexcept;

// Gives the code memory back when no translated code is left (the engine is freed).
void jitShutdown() noexcept;

// Statistics for tests and benchmarks: translations and refusals so far, bytes of code
// held now, bytes of memory reserved for code now.
struct JitStats {
  uint64_t translations;
  uint64_t refusals;
  uint64_t codeBytes;
  uint64_t reservedBytes;
};
JitStats jitStats() noexcept;

}  // namespace lvx
