// The executors. One template runs compiled code of all three kinds; the kind traits
// below supply the element type, the arithmetic and the first-level functions.
//
// Activations: a first activation runs in the expression's own Data; a re-entry (the
// running expression entered again by a function, a host or another kind) and a
// recursive call (a same-kind call instruction that targets a running expression)
// take their frame and evaluation stack from the kind's recursion stack.
#include "exec.h"

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "convert.h"
#include "engine.h"
#include "jit.h"
#include "registry.h"

// Release builds dispatch with computed goto; debug and sanitizer builds with a switch.
#if defined(__GNUC__) && defined(NDEBUG) && !defined(LVX_SANITIZE)
#define LVX_COMPUTED_GOTO 1
#else
#define LVX_COMPUTED_GOTO 0
#endif

namespace lvx {

__attribute__((tls_model("initial-exec"))) thread_local constinit uintptr_t g_stackLimit =
    kStackLimitUnknown;

uintptr_t computeStackLimit() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  if (!low || size == 0) {  // unknown: assume a 1 MiB stack below the current frame
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return reinterpret_cast<uintptr_t>(here - (1 << 20) + (256 << 10));
  }
  const size_t margin = size >= (2u << 20) ? (512u << 10) : size / 4;
  return reinterpret_cast<uintptr_t>(low) + margin;
}

namespace {

// The thread that loads the engine (as a rule the main thread) learns its limit at
// load time, so that running an expression never has to ask the system (which may
// allocate) on that thread.
__attribute__((constructor)) void learnLoadingThreadStack() {
  g_stackLimit = computeStackLimit();
}

// ---- kind traits ----

struct IntKind {
  using T = int32_t;
  static constexpr int8_t kind = LVX_INT;
  static constexpr int32_t errKind = LVX_ERR_INT;
  static constexpr const char* executorName = kIntExecutorName;
  static RecursionStack<T>& stack(Engine& en) { return en.intStack; }
  static T zero() { return 0; }
  static T fromBool(const T&, bool b) { return b ? 1 : 0; }
  static int32_t re(const T& v) { return v; }
  static T add(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
  static T sub(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static T mul(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
  static T neg(T a) { return static_cast<T>(0u - static_cast<uint32_t>(a)); }
  static T inc(T a) { return add(a, 1); }
  static T dec(T a) { return sub(a, 1); }
  static T div(T a, T b, const LvxCallContext& ctx) {
    if (b == 0) return divFault(kIntDivName, kDivByZero, ctx);
    if (b == -1 && a == INT32_MIN) return divFault(kIntDivName, kDivOverflow, ctx);
    return a / b;
  }
  static T pow(T a, T b, const LvxCallContext& ctx) {  // opcode 0x08: remainder
    if (b == 0) return divFault(kIntModName, kDivByZero, ctx);
    if (b == -1 && a == INT32_MIN) return divFault(kIntModName, kDivOverflow, ctx);
    return a % b;
  }
  static T divFault(const char* name, int32_t code, const LvxCallContext& ctx) {
    raiseRunError(LVX_ERR_INT, name, code, LVX_INT, ctx.handle);
    return 0;
  }
  template <int Op>
  static T firstLevel(T v) {
    if constexpr (Op == 0x2E) return toInt32(std::sqrt(static_cast<double>(v)));
    if constexpr (Op == 0x2F) return toInt32(std::exp(static_cast<double>(v)));
    if constexpr (Op == 0x30) return toInt32(std::log(static_cast<double>(v)));
    if constexpr (Op == 0x31) return toInt32(std::log10(static_cast<double>(v)));
    if constexpr (Op == 0x32) return v < 0 ? neg(v) : v;  // INT32_MIN stays
    return v;
  }
};

struct RealKind {
  using T = double;
  static constexpr int8_t kind = LVX_REAL;
  static constexpr int32_t errKind = LVX_ERR_REAL;
  static constexpr const char* executorName = kRealExecutorName;
  static RecursionStack<T>& stack(Engine& en) { return en.realStack; }
  static T zero() { return 0; }
  static T fromBool(const T&, bool b) { return b ? 1 : 0; }
  static double re(const T& v) { return v; }
  // In the processor's own operand order (a op= b), so that when both operands are
  // NaN the result is a's: a compiler may otherwise swap the operands of + and *, and
  // the sign and payload of the NaN would depend on the compiler (the machine-code
  // tier computes a op= b as well).
  static T add(T a, T b) {
    asm("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
  }
  static T sub(T a, T b) {
    asm("subsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
  }
  static T mul(T a, T b) {
    asm("mulsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
  }
  static T neg(T a) { return -a; }
  static T inc(T a) { return a + 1; }
  static T dec(T a) { return a - 1; }
  static T div(T a, T b, const LvxCallContext&) {
    asm("divsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
  }
  static T pow(T a, T b, const LvxCallContext&) { return std::pow(a, b); }
  template <int Op>
  static T firstLevel(T v) {
    if constexpr (Op == 0x2E) return std::sqrt(v);
    if constexpr (Op == 0x2F) return std::exp(v);
    if constexpr (Op == 0x30) return std::log(v);
    if constexpr (Op == 0x31) return std::log10(v);
    if constexpr (Op == 0x32) return std::sin(v);
    if constexpr (Op == 0x33) return std::cos(v);
    if constexpr (Op == 0x34) return std::tan(v);
    if constexpr (Op == 0x35) return std::asin(v);
    if constexpr (Op == 0x36) return std::acos(v);
    if constexpr (Op == 0x37) return std::atan(v);
    if constexpr (Op == 0x38) return std::sinh(v);
    if constexpr (Op == 0x39) return std::cosh(v);
    if constexpr (Op == 0x3A) return std::tanh(v);
    if constexpr (Op == 0x3B) return std::fabs(v);
    if constexpr (Op == 0x3C) return std::floor(v);
    return v;
  }
};

struct ComplexKind {
  using T = Complex;
  static constexpr int8_t kind = LVX_COMPLEX;
  static constexpr int32_t errKind = LVX_ERR_COMPLEX;
  static constexpr const char* executorName = kComplexExecutorName;
  static RecursionStack<T>& stack(Engine& en) { return en.cplxStack; }
  static T zero() { return {0, 0}; }
  // Comparisons and logical operators write only the real part of their result.
  static T fromBool(const T& a, bool b) { return {b ? 1.0 : 0.0, a.im}; }
  static double re(const T& v) { return v.re; }
  static T add(T a, T b) { return {a.re + b.re, a.im + b.im}; }
  static T sub(T a, T b) { return {a.re - b.re, a.im - b.im}; }
  static T mul(T a, T b) {
    const double rr = a.re * b.re, ii = a.im * b.im;
    return {rr - ii, (a.re + a.im) * (b.re + b.im) - rr - ii};
  }
  static T neg(T a) { return {-a.re, -a.im}; }
  static T inc(T a) { return {a.re + 1, a.im}; }
  static T dec(T a) { return {a.re - 1, a.im}; }
  static T div(T a, T b, const LvxCallContext&) {
    const double n = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / n,
            ((b.re - b.im) * (a.re + a.im) - a.re * b.re + a.im * b.im) / n};
  }
  static T pow(T a, T b, const LvxCallContext&) {
    if (a.re == 0 && a.im == 0) return {0, 0};
    const double theta = std::atan2(a.im, a.re);
    const double l = std::log(std::sqrt(a.re * a.re + a.im * a.im));
    const double r = std::exp(b.re * l - b.im * theta);
    const double phi = b.re * theta + b.im * l;
    return {r * std::cos(phi), r * std::sin(phi)};
  }
  template <int Op>
  static T firstLevel(T z) {
    const double x = z.re, y = z.im;
    if constexpr (Op == 0x2E) {
      const double r = std::sqrt(std::sqrt(x * x + y * y)), phi = std::atan2(y, x) * 0.5;
      return {r * std::cos(phi), r * std::sin(phi)};
    }
    if constexpr (Op == 0x2F) {
      const double e = std::exp(x);
      return {e * std::cos(y), e * std::sin(y)};
    }
    if constexpr (Op == 0x30) return {std::log(std::sqrt(x * x + y * y)), std::atan2(y, x)};
    if constexpr (Op == 0x31 || Op == 0x32) {
      const double p = std::exp(y) * 0.5, q = std::exp(-y) * 0.5;
      if constexpr (Op == 0x31) return {std::sin(x) * (p + q), std::cos(x) * (p - q)};
      return {std::cos(x) * (p + q), -(std::sin(x) * (p - q))};
    }
    if constexpr (Op == 0x33) return {std::sqrt(x * x + y * y), 0};
    if constexpr (Op == 0x34) return {std::floor(x), 0};
    if constexpr (Op == 0x35) return {x, -y};
    if constexpr (Op == 0x36) return {y, x};
    if constexpr (Op == 0x37) return {0, y};
    if constexpr (Op == 0x38) return {x, 0};
    return z;
  }
};

template <class K>
struct KindOf;
template <>
struct KindOf<int32_t> {
  using type = IntKind;
};
template <>
struct KindOf<double> {
  using type = RealKind;
};
template <>
struct KindOf<Complex> {
  using type = ComplexKind;
};

template <class T>
void storeCrossResult(const T& v) {
  std::memcpy(engine().crossBuffer, &v, sizeof(T));
}

// ---- the executor ----

template <class K>
[[gnu::noinline]] typename K::T execute(ExprRecord* e, typename K::T* args) noexcept;

template <class T>
T runKind(ExprRecord* e, T* args) {
  return execute<typename KindOf<T>::type>(e, args);
}

// Where an activation's variables live: parameters at `args`, automatic variables
// at `autos`, static variables at `data`, each found by its own index. `autos` is
// where automatic variable 0 would be, which may lie before the automatic variables'
// memory; it is therefore kept as an integer rather than formed as a pointer.
template <class T>
struct Vars {
  T* args;
  uintptr_t autos;
  T* data;
  intptr_t paraMax;
  intptr_t staticFirst;

  // The `autos` that puts variable number `first` at `p`.
  static uintptr_t autosAt(T* p, intptr_t first) {
    return reinterpret_cast<uintptr_t>(p) - static_cast<uintptr_t>(first) * sizeof(T);
  }

  T& operator[](intptr_t k) const {
    if (k <= paraMax) return args[k];
    const uintptr_t base = k < staticFirst ? autos : reinterpret_cast<uintptr_t>(data);
    return *reinterpret_cast<T*>(base + static_cast<uintptr_t>(k) * sizeof(T));
  }
};

// Copies back the arguments written with the address operator. `get(src)` yields the
// argument's value in the callee's kind; it is converted into the caller's kind.
template <class T, class Get>
inline void writeBack(const uint8_t*& ip, const intptr_t*& wp, const Vars<T>& vars, Get get) {
  uint8_t b = *ip++;
  if (b == 0) [[likely]] {  // most calls write nothing back
    return;
  }
  do {
    const auto v = get(wp[0]);
    if (b == kWriteBackVar) {
      assignConverted(vars[wp[1]], v);
    } else {
      assignConverted(*reinterpret_cast<T*>(wp[1]), v);
    }
    wp += 2;
  } while ((b = *ip++) != 0);
}

// A call of an expression of another kind: the arguments are converted into the
// callee's own Data, the callee runs on it, and its result is left in the cross-kind
// result buffer and returned converted.
template <class T, class C>
T crossCall(ExprRecord* callee, intptr_t m, T* argp, const uint8_t*& ip, const intptr_t*& wp,
            const Vars<T>& vars) {
  C* cargs = static_cast<C*>(callee->Data);
  const intptr_t values = m + 1;
  const intptr_t room = callee->Words[kParaMax] + 1;
  constexpr bool pairs = std::is_same_v<C, Complex> && !std::is_same_v<T, Complex>;
  if constexpr (pairs) {
    for (intptr_t i = 0; 2 * i < values && i < room; ++i) {
      const double im = 2 * i + 1 < values ? convert<double>(argp[2 * i + 1]) : 0.0;
      cargs[i] = Complex{convert<double>(argp[2 * i]), im};
    }
  } else {
    for (intptr_t i = 0; i < values && i < room; ++i)
      cargs[i] = convert<C>(argp[i]);
  }
  const C r = runKind<C>(callee, cargs);
  storeCrossResult(r);
  writeBack(ip, wp, vars, [cargs](intptr_t src) {
    if constexpr (pairs) {
      const Complex& z = cargs[src / 2];
      return (src & 1) ? z.im : z.re;
    } else {
      return cargs[src];
    }
  });
  return convert<T>(r);
}

template <class K>
inline typename K::T callFunction(const FuncRecord* f, int32_t m, typename K::T* argp,
                                  LvxCallContext* ctx) {
  if constexpr (K::kind == LVX_INT) {
    return reinterpret_cast<LvxIntFunction>(f->entry)(m, argp, ctx);
  } else if constexpr (K::kind == LVX_REAL) {
    return reinterpret_cast<LvxRealFunction>(f->entry)(m, argp, ctx);
  } else {
    return reinterpret_cast<LvxComplexFunction>(f->entry)(m, argp, ctx);
  }
}

template <class K>
[[gnu::cold, gnu::noinline]] typename K::T refuse(ExprRecord* e, int32_t errKind,
                                                  const char* name) {
  raiseRunError(errKind, name, 0, K::kind, e);
  return K::zero();
}

// Where an activation runs: its variables and its evaluation stack, and what its exit
// restores. The executor keeps the record in registers: its address must not leave
// the executor.
template <class T>
struct Activation {
  Vars<T> vars;
  T* stackBase;
  int32_t savedTop;  // recursion-stack top to restore; -1: a first activation
};

// Activation entry: refuses an invalid expression, a native stack near its end, and
// every activation while a host's stop holds (the stop is recorded already), then
// places the activation. A first activation runs in the expression's own Data;
// a re-entry copies the parameters into a frame on the recursion stack; a recursive
// call keeps them on the caller's stack and puts only the automatic variables and
// the evaluation stack on the recursion stack. False: refused, with the run error
// recorded.
template <class K>
[[gnu::always_inline]] inline bool enterActivation(const Engine& en, ExprRecord* e,
                                                   typename K::T* args,
                                                   RecursionStack<typename K::T>& rs,
                                                   Activation<typename K::T>& a) {
  using T = typename K::T;
  const intptr_t* const W = e->Words;
  uint8_t* const code = e->Code;
  T* const data = static_cast<T*>(e->Data);
  static_assert(
      -kInvalidCallee == LVX_ERR_DELETED_EXPR && -kInvalidFunction == LVX_ERR_DELETED_FUNC,
      "an invalid mark is the negated run-error kind it raises");

  if (W[kCodeStart] < 0) [[unlikely]] {
    rs.reuse = 1;
    refuse<K>(e, static_cast<int32_t>(-W[kCodeStart]), nullptr);
    return false;
  }
  if (nativeStackLow()) [[unlikely]] {
    rs.reuse = 1;
    refuse<K>(e, K::errKind, kStackOverflowName);
    return false;
  }
  if (stopHolds(en)) [[unlikely]] {
    rs.reuse = 1;
    return false;
  }

  const intptr_t paraMax = W[kParaMax];
  const intptr_t varCount = W[kVarCount];
  const intptr_t stackNeed = W[kDataCount] - W[kStackBase];
  a.vars = Vars<T>{args, Vars<T>::autosAt(data, 0), data, paraMax, W[kStaticFirst]};

  if (code[kRunState] == 0) {
    code[kRunState] = 1;
    a.stackBase = data + W[kStackBase];
    a.savedTop = -1;
  } else if (rs.reuse) {
    const int64_t newTop = int64_t{rs.top} + varCount + stackNeed + 1;
    if (newTop >= rs.max) [[unlikely]] {
      refuse<K>(e, K::errKind, kStackOverflowName);
      return false;
    }
    a.savedTop = rs.top;
    T* frame = rs.base + rs.top;
    for (intptr_t k = 0; k <= paraMax; ++k)
      frame[k] = args[k];
    a.vars.args = frame;
    a.vars.autos = Vars<T>::autosAt(frame, 0);
    a.stackBase = frame + varCount;
    rs.top = static_cast<int32_t>(newTop);
    code[kRunState] = 2;
  } else {
    rs.reuse = 1;
    const int64_t newTop = int64_t{rs.top} + varCount - paraMax + stackNeed + 1;
    if (newTop >= rs.max) [[unlikely]] {
      refuse<K>(e, K::errKind, kStackOverflowName);
      return false;
    }
    a.savedTop = rs.top;
    a.vars.autos = Vars<T>::autosAt(rs.base + rs.top, paraMax + 1);
    a.stackBase = rs.base + rs.top + (varCount - paraMax - 1);
    rs.top = static_cast<int32_t>(newTop);
    code[kRunState] = 2;
  }
  return true;
}

// Activation exit: a first activation marks the expression idle; an inner one gives
// its recursion-stack space back and, for a re-entry (whose parameters live in a
// frame of their own rather than at `args`), copies the parameters back to the
// caller's arguments.
template <class K>
[[gnu::always_inline]] inline void leaveActivation(ExprRecord* e, typename K::T* args,
                                                   RecursionStack<typename K::T>& rs,
                                                   const Activation<typename K::T>& a) {
  if (a.savedTop < 0) [[likely]] {
    e->Code[kRunState] = 0;
    return;
  }
  rs.top = a.savedTop;
  if (a.vars.args != args) {
    const intptr_t paraMax = a.vars.paraMax;
    for (intptr_t k = 0; k <= paraMax; ++k)
      args[k] = a.vars.args[k];
  }
}

// ---- the machine-code tier's way back into the interpreter ----

template <class T>
Vars<T> varsOf(const JitFrame<T>* f) {
  const intptr_t* W = f->e->Words;
  return Vars<T>{f->args, f->autos, f->data, W[kParaMax], W[kStaticFirst]};
}

// A call instruction of the generated code, done as the interpreter does it.
template <class K>
typename K::T jitCallExpression(JitFrame<typename K::T>* f, intptr_t ipAfter, intptr_t wordIndex,
                                typename K::T* argp) {
  using T = typename K::T;
  const uint8_t* ip = f->e->Code + ipAfter;
  const intptr_t* wp = f->e->Words + wordIndex;
  const Vars<T> vars = varsOf(f);
  ExprRecord* callee = reinterpret_cast<ExprRecord*>(wp[0]);
  const intptr_t m = wp[1];
  wp += 2;
  const uint8_t op = ip[-1];
  if ((op == OP_CALLI && std::is_same_v<T, int32_t>) ||
      (op == OP_CALLR && std::is_same_v<T, double>)) {
    RecursionStack<T>& rs = K::stack(engine());
    rs.reuse &= callee->Code[kRunState] == 0;
    const T r = execute<K>(callee, argp);
    writeBack(ip, wp, vars, [argp](intptr_t src) { return argp[src]; });
    return r;
  }
  if (op == OP_CALLI) return crossCall<T, int32_t>(callee, m, argp, ip, wp, vars);
  if (op == OP_CALLR) return crossCall<T, double>(callee, m, argp, ip, wp, vars);
  return crossCall<T, Complex>(callee, m, argp, ip, wp, vars);
}

template <class T>
void jitWriteBack(JitFrame<T>* f, intptr_t ipAfter, intptr_t wordIndex, T* argp) {
  const uint8_t* ip = f->e->Code + ipAfter;
  const intptr_t* wp = f->e->Words + wordIndex;
  writeBack(ip, wp, varsOf(f), [argp](intptr_t src) { return argp[src]; });
}

template <class K>
void jitWhichError(JitFrame<typename K::T>* f) {
  raiseRunError(K::errKind, kWhichName, 0, f->ctx->kind, f->ctx->handle);
}

int32_t jitIntDivide(int32_t a, int32_t b, int32_t op, LvxCallContext* ctx) {
  return op == OP_DIV ? IntKind::div(a, b, *ctx) : IntKind::pow(a, b, *ctx);
}

int32_t jitIntFirstLevel(int32_t v, int32_t op) {
  switch (op) {
    case 0x2E:
      return IntKind::firstLevel<0x2E>(v);
    case 0x2F:
      return IntKind::firstLevel<0x2F>(v);
    case 0x30:
      return IntKind::firstLevel<0x30>(v);
    case 0x31:
      return IntKind::firstLevel<0x31>(v);
    case 0x32:
      return IntKind::firstLevel<0x32>(v);
    default:
      return v;
  }
}

template <class K>
typename K::T jitCallSame(ExprRecord* callee, typename K::T* argp);

template <class K>
const JitHelpers<typename K::T>& jitHelpers() {
  static const JitHelpers<typename K::T> helpers{
      &jitCallExpression<K>, &jitCallSame<K>, &jitWriteBack<typename K::T>,
      &jitWhichError<K>,     &jitIntDivide,   &jitIntFirstLevel};
  return helpers;
}

// Translates `e` now (see jitTranslateInt): its entry, or null when it is refused.
template <class K>
void* translate(ExprRecord* e) {
  if constexpr (K::kind == LVX_INT)
    return jitTranslateInt(e, jitHelpers<K>());
  else
    return jitTranslateReal(e, jitHelpers<K>());
}

// An activation of an expression whose run count has reached the threshold: its code
// is made at this run if it does not exist yet, and run in the activation. False, with
// nothing done, when the expression cannot be translated (the executor interprets it).
// Out of the executor's way, so that the interpreter's own entry stays short.
template <class K>
[[gnu::noinline]] bool runTranslatedActivation(ExprRecord* e, typename K::T* args,
                                               RecursionStack<typename K::T>& rs,
                                               Activation<typename K::T>& act, intptr_t state,
                                               typename K::T& result) {
  using Body = JitBody<typename K::T>;
  const Body body =
      reinterpret_cast<Body>(state > kJitThreshold ? jitEntry(state) : translate<K>(e));
  if (!body) return false;
  result = body(act.vars.args, act.vars.autos, act.vars.data, act.stackBase);
  leaveActivation<K>(e, args, rs, act);
  return true;
}

// An interpreted activation whose loops have made g_jitLoopRounds jumps: the loop has
// proved hot, so the expression is translated now if it is not yet, and the activation
// goes on in the code at the target of the jump it is making (everything the code
// reads there, the variables and the evaluation stack below the target's height, is
// where the interpreter keeps it). False, with nothing done, when there is no code or
// no entry at that target (the executor goes on interpreting).
template <class K>
[[gnu::noinline, gnu::cold]] bool enterAtLoop(ExprRecord* e, typename K::T* args,
                                              RecursionStack<typename K::T>& rs,
                                              Activation<typename K::T>& act, intptr_t target,
                                              typename K::T& result) {
  const intptr_t state = __atomic_load_n(&e->Words[kJitWord], __ATOMIC_ACQUIRE);
  if (state < 0) return false;
  if (state <= kJitThreshold && !translate<K>(e)) return false;
  void* const entry = jitLoopEntry(e, target);
  if (!entry) return false;
  result = reinterpret_cast<JitBody<typename K::T>>(entry)(act.vars.args, act.vars.autos,
                                                           act.vars.data, act.stackBase);
  leaveActivation<K>(e, args, rs, act);
  return true;
}

// A same-kind call from translated code without a write-back list: the interpreter's
// CALL instruction, with the recursive activation (the callee is running: its
// parameters stay on the caller's stack, its automatic variables and evaluation
// stack go on the recursion stack) placed here when the callee is translated.
template <class K>
typename K::T jitCallSame(ExprRecord* callee, typename K::T* argp) {
  using T = typename K::T;
  const intptr_t* const W = callee->Words;
  const intptr_t state = __atomic_load_n(&W[kJitWord], __ATOMIC_ACQUIRE);
  uint8_t* const code = callee->Code;
  // A recursion, tested first: the callee's code is running. (Leaf code never is when
  // it is entered: it calls nothing; runFirstTranslated enters it.)
  if (state > kJitThreshold && !(state & kJitLeaf) && code[kRunState] != 0) {
    Engine& en = engine();
    RecursionStack<T>& rs = K::stack(en);
    if (W[kCodeStart] >= 0 && !nativeStackLow() && !stopHolds(en)) {
      const intptr_t paraMax = W[kParaMax];
      const int64_t newTop =
          int64_t{rs.top} + W[kVarCount] - paraMax + (W[kDataCount] - W[kStackBase]) + 1;
      if (newTop < rs.max) {
        const int32_t savedTop = rs.top;
        T* const frame = rs.base + rs.top;
        rs.reuse = 1;
        rs.top = static_cast<int32_t>(newTop);
        code[kRunState] = 2;
        const T result = reinterpret_cast<JitBody<T>>(jitEntry(state))(
            argp, Vars<T>::autosAt(frame, paraMax + 1), static_cast<T*>(callee->Data),
            frame + (W[kVarCount] - paraMax - 1));
        rs.top = savedTop;
        return result;
      }
    }
    rs.reuse = 0;  // (the callee is running)
    return execute<K>(callee, argp);
  }
  T result;
  if (runFirstTranslated(callee, argp, result)) return result;
  RecursionStack<T>& rs = K::stack(engine());
  rs.reuse &= code[kRunState] == 0;
  return execute<K>(callee, argp);
}

template <class K>
typename K::T execute(ExprRecord* e, typename K::T* args) noexcept {
  using T = typename K::T;
  // The engine is looked up (a call) once per activation.
  Engine& en = engine();
  RecursionStack<T>& rs = K::stack(en);
  // Read before the entry writes the run state (a byte store, which could alias them).
  const intptr_t* const W = e->Words;
  const uint8_t* const code = e->Code;
  const T* const data = static_cast<const T*>(e->Data);
  intptr_t* const jitWord = &e->Words[kJitWord];
  Activation<T> act;
  if (!enterActivation<K>(en, e, args, rs, act)) return K::zero();

  // The run count: below the threshold it goes up; from the threshold on the activation
  // runs the expression's code; an expression never translated is not counted.
  if constexpr (K::kind != LVX_COMPLEX) {
    const intptr_t state = __atomic_load_n(jitWord, __ATOMIC_ACQUIRE);
    if (static_cast<uintptr_t>(state) < static_cast<uintptr_t>(kJitThreshold)) {
      __atomic_store_n(jitWord, state + 1, __ATOMIC_RELAXED);
    } else if (state >= kJitThreshold) {
      T result;
      if (runTranslatedActivation<K>(e, args, rs, act, state, result)) return result;
    }
  }

  std::atomic<int32_t>& errKind = en.err.kind;
  LvxCallContext ctx{K::kind, e};
  const Vars<T>& vars = act.vars;
  T* const stackBase = act.stackBase;

  const uint8_t* ip = code + W[kCodeStart];
  const intptr_t* wp = W + kHeaderWords;
  const T* cp = data + W[kVarCount];
  T* sp = stackBase;  // one past the top value: S[t] is sp[-1]

  // A routine that advances the instruction and word positions (a write-back list) gets
  // copies of them: were their addresses taken, the loop would keep them in memory.
#define WITH_CURSOR(...)      \
  {                           \
    const uint8_t* ipc = ip;  \
    const intptr_t* wpc = wp; \
    __VA_ARGS__;              \
    ip = ipc;                 \
    wp = wpc;                 \
  }
  // A jump: the three positions of its target, read before any of them changes. (A
  // macro: a lambda capturing the positions by reference may keep them in memory.)
#define JUMP(codeOffset, constIndex, wordIndex)                                         \
  {                                                                                     \
    const intptr_t toCode = (codeOffset), toConst = (constIndex), toWord = (wordIndex); \
    ip = code + toCode;                                                                 \
    cp = data + toConst;                                                                \
    wp = W + toWord;                                                                    \
  }
  auto pending = [&] { return errKind.load(std::memory_order_relaxed) != 0; };
  // Jumps of the loop instructions left until the activation tries to go on in the
  // code, at the jump's target (enterAtLoop); once only (the count then runs on from
  // the largest value).
  uintptr_t loopJumpsLeft = g_jitLoopRounds;
#define LOOP_JUMP(codeOffset)                                                    \
  if constexpr (K::kind != LVX_COMPLEX) {                                        \
    if (--loopJumpsLeft == 0) [[unlikely]] {                                     \
      T result;                                                                  \
      if (enterAtLoop<K>(e, args, rs, act, (codeOffset), result)) return result; \
    }                                                                            \
  }

  // Every byte value has a case: the instruction set's opcodes, and one case for all
  // unused values.
#if LVX_COMPUTED_GOTO
#define LVX_UNUSED_1 &&L_UNUSED,
#define LVX_UNUSED_2 LVX_UNUSED_1 LVX_UNUSED_1
#define LVX_UNUSED_4 LVX_UNUSED_2 LVX_UNUSED_2
#define LVX_UNUSED_8 LVX_UNUSED_4 LVX_UNUSED_4
#define LVX_UNUSED_16 LVX_UNUSED_8 LVX_UNUSED_8
#define LVX_UNUSED_32 LVX_UNUSED_16 LVX_UNUSED_16
#define LVX_UNUSED_64 LVX_UNUSED_32 LVX_UNUSED_32
#define LVX_UNUSED_128 LVX_UNUSED_64 LVX_UNUSED_64
  static const void* const kDispatch[] = {
#define LVX_OP(name, words, format, stack, effect) &&L_##name,
#include "opcodes.def"
#undef LVX_OP
      // The 256 - OP_COUNT unused values.
      LVX_UNUSED_128 LVX_UNUSED_64 LVX_UNUSED_2 LVX_UNUSED_1};
  static_assert(sizeof(kDispatch) / sizeof(kDispatch[0]) == 256,
                "one dispatch entry per byte value: adjust the unused entries to OP_COUNT");
#undef LVX_UNUSED_1
#undef LVX_UNUSED_2
#undef LVX_UNUSED_4
#undef LVX_UNUSED_8
#undef LVX_UNUSED_16
#undef LVX_UNUSED_32
#undef LVX_UNUSED_64
#undef LVX_UNUSED_128
#define vmdispatch(o) goto* kDispatch[o];
#define vmcase(l) L_##l:
#define vmunused \
  L_UNUSED:
#define vmbreak vmdispatch(*ip++)
#else
#define vmdispatch(o) switch (o)
#define vmcase(l) case OP_##l:
#define vmunused default:
#define vmbreak continue
#endif

#define BINARY(expr)   \
  {                    \
    const T b = *--sp; \
    T& a = sp[-1];     \
    a = (expr);        \
    vmbreak;           \
  }
#define COMPARE(cmp) BINARY(K::fromBool(a, K::re(a) cmp K::re(b)))

  for (;;) {
    vmdispatch(*ip++) {
      vmcase(END) {
        const T result = sp[-1];
        leaveActivation<K>(e, args, rs, act);
        return result;
      }
      vmcase(PUSHC) {
        *sp++ = *cp++;
        vmbreak;
      }
      vmcase(PUSHV) {
        *sp++ = vars[*wp++];
        vmbreak;
      }
      vmcase(PUSHA) {
        *sp++ = *reinterpret_cast<const T*>(*wp++);
        vmbreak;
      }
      // clang-format off
      vmcase(ADD) BINARY(K::add(a, b))
      vmcase(SUB) BINARY(K::sub(a, b))
      vmcase(MUL) BINARY(K::mul(a, b))
      vmcase(DIV) BINARY(K::div(a, b, ctx))
      vmcase(POW_MOD) BINARY(K::pow(a, b, ctx))
      vmcase(GT) COMPARE(>)
      vmcase(GE) COMPARE(>=)
      vmcase(LT) COMPARE(<)
      vmcase(LE) COMPARE(<=)
      vmcase(EQ) COMPARE(==)
      vmcase(NE) COMPARE(!=)
      vmcase(AND) BINARY(K::fromBool(a, truthOf(a) && truthOf(b)))
      vmcase(OR) BINARY(K::fromBool(a, truthOf(a) || truthOf(b)))
      vmcase(NOT) {
        sp[-1] = K::fromBool(sp[-1], !truthOf(sp[-1]));
        vmbreak;
      }
      // clang-format on
      vmcase(STOREV) {
        vars[*wp++] = sp[-1];
        vmbreak;
      }
      vmcase(STOREA) {
        *reinterpret_cast<T*>(*wp++) = sp[-1];
        vmbreak;
      }
#define CALL_EXPRESSION(C)                                                                \
  {                                                                                       \
    ExprRecord* callee = reinterpret_cast<ExprRecord*>(wp[0]);                            \
    const intptr_t m = wp[1];                                                             \
    wp += 2;                                                                              \
    T* argp = sp - (m + 1);                                                               \
    if constexpr (std::is_same_v<C, T>) {                                                 \
      rs.reuse &= callee->Code[kRunState] == 0;                                           \
      const T r = execute<K>(callee, argp);                                               \
      WITH_CURSOR(writeBack(ipc, wpc, vars, [argp](intptr_t src) { return argp[src]; })); \
      *argp = r;                                                                          \
    } else {                                                                              \
      WITH_CURSOR(*argp = crossCall<T, C>(callee, m, argp, ipc, wpc, vars));              \
    }                                                                                     \
    sp = argp + 1;                                                                        \
    vmbreak;                                                                              \
  }
      // clang-format off
      vmcase(CALLI) CALL_EXPRESSION(int32_t)
      vmcase(CALLR) CALL_EXPRESSION(double)
      vmcase(CALLC) CALL_EXPRESSION(Complex)
#undef CALL_EXPRESSION
          // clang-format on
          vmcase(CALLF) {
        const FuncRecord* f = reinterpret_cast<const FuncRecord*>(wp[0]);
        const intptr_t m = wp[1];
        wp += 2;
        T* argp = sp - (m + 1);
        const T r = callFunction<K>(f, static_cast<int32_t>(m), argp, &ctx);
        WITH_CURSOR(writeBack(ipc, wpc, vars, [argp](intptr_t src) { return argp[src]; }));
        *argp = r;
        sp = argp + 1;
        vmbreak;
      }
      vmcase(KEEP) {
        const intptr_t n = *wp++;
        sp[-1 - n] = sp[-1];
        sp -= n;
        vmbreak;
      }
      vmcase(IFZ) {
        if (!truthOf(sp[-1])) {
          sp[-1] = K::zero();
          JUMP(wp[0], wp[1], wp[2])
        } else {
          wp += 3;
        }
        vmbreak;
      }
      vmcase(ENDIF) {
        sp -= *wp++;
        sp[-1] = K::zero();
        vmbreak;
      }
      vmcase(WHILEZ) {
        if (!truthOf(sp[-1]) || pending()) {
          JUMP(wp[0], wp[1], wp[2])
        } else {
          wp += 3;
        }
        vmbreak;
      }
      vmcase(LOOP) {
        sp = stackBase + wp[2] + 1;
        LOOP_JUMP(wp[0])
        JUMP(wp[0], wp[1], wp[3])
        vmbreak;
      }
      vmcase(BREAK) {
        sp = stackBase + wp[2] + 1;
        sp[-1] = K::zero();
        JUMP(wp[0], wp[1], wp[3])
        vmbreak;
      }
      vmcase(CONTINUE) {
        if (pending()) {
          ip = code + W[kCodeLength] - 1;
        } else {
          sp = stackBase + wp[2] + 1;
          LOOP_JUMP(wp[0])
          JUMP(wp[0], wp[1], wp[3])
        }
        vmbreak;
      }
      vmcase(UNTIL) {
        if (truthOf(sp[-1]) || pending()) {
          sp = stackBase + wp[0] + 2;
          sp[-1] = K::zero();
          wp += 4;
        } else {
          sp = stackBase + wp[0] + 1;
          LOOP_JUMP(wp[1])
          JUMP(wp[1], wp[2], wp[3])
        }
        vmbreak;
      }
      vmcase(WHICHZ) {
        if (!truthOf(sp[-1])) {
          ++sp;
          JUMP(wp[0], wp[1], wp[2])
        } else {
          wp += 3;
        }
        vmbreak;
      }
      vmcase(WHICHOUT) {
        const intptr_t n = wp[2];
        sp[-1 - n] = sp[-1];
        sp -= n;
        JUMP(wp[0], wp[1], wp[3])
        vmbreak;
      }
      vmcase(WHICHERR) {
        raiseRunError(K::errKind, kWhichName, 0, ctx.kind, ctx.handle);
        sp -= *wp++;
        vmbreak;
      }
      vmcase(WHICHDEF) {
        const intptr_t n = *wp++;
        sp[-1 - n] = sp[-1];
        sp -= n;
        vmbreak;
      }
      vmcase(NEG) {
        sp[-1] = K::neg(sp[-1]);
        vmbreak;
      }
      vmcase(INCV) {
        T& v = vars[*wp++];
        v = K::inc(v);
        *sp++ = v;
        vmbreak;
      }
      vmcase(DECV) {
        T& v = vars[*wp++];
        v = K::dec(v);
        *sp++ = v;
        vmbreak;
      }
      vmcase(INCA) {
        T& v = *reinterpret_cast<T*>(*wp++);
        v = K::inc(v);
        *sp++ = v;
        vmbreak;
      }
      vmcase(DECA) {
        T& v = *reinterpret_cast<T*>(*wp++);
        v = K::dec(v);
        *sp++ = v;
        vmbreak;
      }
      vmcase(VINC) {
        T& v = vars[*wp++];
        *sp++ = v;
        v = K::inc(v);
        vmbreak;
      }
      vmcase(VDEC) {
        T& v = vars[*wp++];
        *sp++ = v;
        v = K::dec(v);
        vmbreak;
      }
      vmcase(AINC) {
        T& v = *reinterpret_cast<T*>(*wp++);
        *sp++ = v;
        v = K::inc(v);
        vmbreak;
      }
      vmcase(ADEC) {
        T& v = *reinterpret_cast<T*>(*wp++);
        *sp++ = v;
        v = K::dec(v);
        vmbreak;
      }
      // The compilers write `return()` as END, so RETURN never reaches an executor;
      // should it, it goes to the final END like CONTINUE with a pending error.
      vmcase(RETURN) {
        ip = code + W[kCodeLength] - 1;
        vmbreak;
      }
#define LVX_FN(hex, i, r, c)                          \
  vmcase(FN##hex) {                                   \
    sp[-1] = K::template firstLevel<0x##hex>(sp[-1]); \
    vmbreak;                                          \
  }
#include "lumvex32_firstlevel.def"
#undef LVX_FN
      // A byte that is no instruction: the compilers never write one, so the code is
      // damaged. The activation ends with the executor's run error and the result 0.
      vmunused {
        leaveActivation<K>(e, args, rs, act);
        return refuse<K>(e, K::errKind, K::executorName);
      }
    }
  }
#undef BINARY
#undef JUMP
#undef LOOP_JUMP
#undef WITH_CURSOR
#undef COMPARE
#undef vmdispatch
#undef vmcase
#undef vmunused
#undef vmbreak
}

template <class T>
int32_t resizeStack(RecursionStack<T>& rs, int32_t n, int32_t* sizeOut) {
  if (rs.top > 1) return 2;
  if (n < 10) n = 10;
  rs.max = n;
  if (rs.base) {
    engineFree(rs.base);
    rs.base = nullptr;
    rs.top = 1;
  }
  rs.base = static_cast<T*>(engineAlloc(sizeof(T) * static_cast<std::size_t>(n)));
  if (!rs.base) {
    rs.max = 0;
    return 1;
  }
  *sizeOut = n;
  return 0;
}

template <class T>
void releaseStack(RecursionStack<T>& rs) {
  if (rs.base) engineFree(rs.base);
  rs.base = nullptr;
  rs.max = 0;
  rs.top = 1;
  rs.reuse = 1;
}

}  // namespace

int32_t executeInt(ExprRecord* e, int32_t* args) noexcept {
  return execute<IntKind>(e, args);
}
double executeReal(ExprRecord* e, double* args) noexcept {
  return execute<RealKind>(e, args);
}
[[gnu::noinline]] int32_t enterTranslatedInt(ExprRecord* e, int32_t* args) noexcept {
  int32_t r;
  if (runFirstTranslated(e, args, r)) return r;
  return execute<IntKind>(e, args);
}
[[gnu::noinline]] double enterTranslatedReal(ExprRecord* e, double* args) noexcept {
  double r;
  if (runFirstTranslated(e, args, r)) return r;
  return execute<RealKind>(e, args);
}

// Inside a run: code that cannot enter the executors is entered at once (the built-ins
// that evaluate an expression at many points come here for every point).
int32_t runInt(ExprRecord* e, int32_t* args) {
  if (const intptr_t state = directState<int32_t>(e, kJitLeaf)) return runDirect(state, e, args);
  return enterInt(e, args);
}
double runReal(ExprRecord* e, double* args) {
  if (const intptr_t state = directState<double>(e, kJitLeaf)) return runDirect(state, e, args);
  return enterReal(e, args);
}
Complex runComplex(ExprRecord* e, Complex* args) {
  return execute<ComplexKind>(e, args);
}

int32_t setStackMax(int kind, int32_t n, int32_t* sizeOut) {
  Engine& en = engine();
  int32_t size = 0;
  int32_t r = kind == LVX_INT    ? resizeStack(en.intStack, n, &size)
              : kind == LVX_REAL ? resizeStack(en.realStack, n, &size)
                                 : resizeStack(en.cplxStack, n, &size);
  if (sizeOut) *sizeOut = size;
  return r;
}

void releaseStacks() {
  Engine& en = engine();
  releaseStack(en.realStack);
  releaseStack(en.intStack);
  releaseStack(en.cplxStack);
}

}  // namespace lvx
