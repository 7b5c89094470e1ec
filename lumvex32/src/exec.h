// The executors: one stack machine, instantiated for the integer, real and complex
// kinds.
#pragma once

#include <cstdint>

#include "engine.h"
#include "expr.h"
#include "jit.h"

namespace lvx {

// ---- native stack guard ----

// However large a script makes a recursion stack, nested activations must not
// exhaust the thread's own stack: each activation checks that a safety margin is
// left, and otherwise ends with the stack-overflow run error. The limit of a thread
// is learned at its first activation (the loading thread's when the engine loads).
// (constinit: no thread-local initialisation routine is called before each use.) A
// limit not learnt yet is kStackLimitUnknown, above every stack address, so that one
// comparison sends such a thread the way that learns it.
inline constexpr uintptr_t kStackLimitUnknown = UINTPTR_MAX;
extern __attribute__((tls_model("initial-exec"))) thread_local constinit uintptr_t g_stackLimit;
uintptr_t computeStackLimit();

// The stack pointer, read without making the caller set up a frame of its own.
[[gnu::always_inline]] inline uintptr_t stackPointer() {
  uintptr_t sp;
  asm("mov %%rsp, %0" : "=r"(sp));
  return sp;
}

inline bool nativeStackLow() {
  uintptr_t limit = g_stackLimit;
  if (__builtin_expect(limit == kStackLimitUnknown, 0)) limit = g_stackLimit = computeStackLimit();
  return stackPointer() < limit;
}

// The word 14 of a translated expression whose code a host's run may call directly,
// with no run count and no run state: it calls nothing that can enter the executors
// and never reads the pending run error (kJitDirect). 0 when the expression has no
// such code or the run would be refused at entry (stack nearly exhausted, a host's
// stop pending: inside a counted run stopHolds is exactly that test); the counted way
// then decides. Inside a run (the run count held), `flag` kJitLeaf gives the same for
// any code that calls nothing that can enter the executors.
// The guarded forms of either flag (kJitGuardedLeaf, kJitGuardedDirect) count as well
// while the code is not running and is valid.
template <class T>
[[gnu::always_inline]] inline intptr_t directState(const ExprRecord* e,
                                                   intptr_t flag = kJitDirect) {
  const intptr_t* const W = e->Words;
  const intptr_t state = __atomic_load_n(&W[kJitWord], __ATOMIC_ACQUIRE);
  if (state <= kJitThreshold) return 0;
  if (!(state & flag)) [[unlikely]] {
    if (!(state & (flag << 2)) || e->Code[kRunState] != 0 || W[kCodeStart] < 0) return 0;
  }
  if (stackPointer() < g_stackLimit ||
      engine().err.kind.load(std::memory_order_relaxed) == LVX_ERR_STOP) [[unlikely]]
    return 0;
  return state;
}

// Runs the code directState found: leaf code with the parameters alone (it places
// itself), guarded code as the executor places a first activation, in the
// expression's own Data.
template <class T>
[[gnu::always_inline]] inline T runDirect(intptr_t state, const ExprRecord* e, T* args) {
  if (state & kJitLeaf) return reinterpret_cast<JitLeafBody<T>>(jitEntry(state))(args);
  T* const data = static_cast<T*>(e->Data);
  // Automatic variable 0 would be where Data starts: the variables are numbered through.
  return reinterpret_cast<JitBody<T>>(jitEntry(state))(args, reinterpret_cast<uintptr_t>(data),
                                                       data, data + e->Words[kStackBase]);
}

// A first activation of a translated expression, entered without the interpreter's
// activation routine because it has nothing to add: the expression's own Data, as the
// executor places a first activation. False, with nothing done, when the expression is
// not translated, is running already, is invalid, or would be refused at entry (the
// executor then does the same checks in the same order and refuses it).
template <class T>
[[gnu::always_inline]] inline bool runFirstTranslated(ExprRecord* e, T* args, T& result) {
  const intptr_t* const W = e->Words;
  const intptr_t state = __atomic_load_n(&W[kJitWord], __ATOMIC_ACQUIRE);
  if (state <= kJitThreshold) return false;
  const auto body = reinterpret_cast<JitBody<T>>(jitEntry(state));
  // Code that calls no expression and no function is never running when it is entered
  // (nothing it does can enter it again) and never invalid (nothing it calls can go
  // away); the entry refusals still apply.
  uint8_t* const code = e->Code;
  const bool leaf = state & kJitLeaf;
  if (!leaf && (code[kRunState] != 0 || W[kCodeStart] < 0)) return false;
  if (nativeStackLow() || stopHolds(engine())) return false;
  if (leaf) {  // (it places itself)
    result = reinterpret_cast<JitLeafBody<T>>(jitEntry(state))(args);
    return true;
  }
  T* const data = static_cast<T*>(e->Data);
  // Automatic variable 0 would be where Data starts: the variables are numbered through.
  const auto autos = reinterpret_cast<uintptr_t>(data);
  T* const stack = data + W[kStackBase];
  code[kRunState] = 1;
  result = body(args, autos, data, stack);
  code[kRunState] = 0;
  return true;
}

int32_t runInt(ExprRecord* e, int32_t* args);
double runReal(ExprRecord* e, double* args);

// The executor's own activation of `e` (which runs its code once it is translated).
int32_t executeInt(ExprRecord* e, int32_t* args) noexcept;
double executeReal(ExprRecord* e, double* args) noexcept;
// A translated first activation (runFirstTranslated), or the executor when it cannot be
// entered that way.
int32_t enterTranslatedInt(ExprRecord* e, int32_t* args) noexcept;
double enterTranslatedReal(ExprRecord* e, double* args) noexcept;

// The way in when no code is called straight. The state is tested here, so that an
// expression that is not translated goes to the executor with no routine between.
[[gnu::always_inline]] inline bool translated(const ExprRecord* e) {
  return __atomic_load_n(&e->Words[kJitWord], __ATOMIC_ACQUIRE) > kJitThreshold;
}
[[gnu::always_inline]] inline int32_t enterInt(ExprRecord* e, int32_t* args) {
  return translated(e) ? enterTranslatedInt(e, args) : executeInt(e, args);
}
[[gnu::always_inline]] inline double enterReal(ExprRecord* e, double* args) {
  return translated(e) ? enterTranslatedReal(e, args) : executeReal(e, args);
}
Complex runComplex(ExprRecord* e, Complex* args);

// A real expression a built-in evaluates at many points (SimpIntegrate, sum, pro,
// DataSum, DataPro), inside a run, its parameters in its own Data: it is translated
// at its next run rather than after the usual count, and code that calls nothing is
// then called straight, checking per point only what can change between points (a
// host's stop; the stack depth is the built-in's own throughout).
class PointRuns {
 public:
  explicit PointRuns(ExprRecord* e) : e_(e) {
    intptr_t* word = &e->Words[kJitWord];
    const intptr_t state = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (state >= 0 && state < kJitThreshold)
      __atomic_store_n(word, kJitThreshold, __ATOMIC_RELAXED);
    // Code already translated that its first point would enter straight is called
    // straight from the first point on.
    else if (directState<double>(e, kJitLeaf))
      findBody();
  }
  double operator()(double* args) {
    if (body_ && engine().err.kind.load(std::memory_order_relaxed) != LVX_ERR_STOP) [[likely]]
      return body_(args);
    const double r = runReal(e_, args);
    // Only after a run that was not refused (a refusal leaves a run error pending).
    if (!runErrorPending()) findBody();
    return r;
  }

 private:
  void findBody() {
    if (body_) return;
    const intptr_t state = __atomic_load_n(&e_->Words[kJitWord], __ATOMIC_ACQUIRE);
    if (state <= kJitThreshold || !(state & kJitLeaf)) return;
    body_ = reinterpret_cast<JitLeafBody<double>>(jitEntry(state));
  }
  ExprRecord* e_;
  JitLeafBody<double> body_ = nullptr;
};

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
