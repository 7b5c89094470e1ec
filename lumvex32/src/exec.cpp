// The executors. One template runs compiled code of all three kinds; the kind traits
// below supply the element type, the arithmetic and the first-level functions.
//
// Activations: a first activation runs in the expression's own Data; a re-entry (the
// running expression entered again by a function, a host or another kind) and a
// recursive call (a same-kind call instruction that targets a running expression)
// take their frame and evaluation stack from the kind's recursion stack.
#include "exec.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "convert.h"
#include "registry.h"

// Release builds dispatch with computed goto; debug and sanitizer builds with a switch.
#if defined(__GNUC__) && defined(NDEBUG) && !defined(LVX_SANITIZE)
#define LVX_COMPUTED_GOTO 1
#else
#define LVX_COMPUTED_GOTO 0
#endif

namespace lvx {
namespace {

// ---- kind traits ----

struct IntKind {
  using T = int32_t;
  static constexpr int8_t kind = LVX_INT;
  static RecursionStack<T>& stack() { return engine().intStack; }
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
    raiseRunError(LVX_INT, name, code, LVX_INT, ctx.handle);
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
  static RecursionStack<T>& stack() { return engine().realStack; }
  static T zero() { return 0; }
  static T fromBool(const T&, bool b) { return b ? 1 : 0; }
  static double re(const T& v) { return v; }
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T mul(T a, T b) { return a * b; }
  static T neg(T a) { return -a; }
  static T inc(T a) { return a + 1; }
  static T dec(T a) { return a - 1; }
  static T div(T a, T b, const LvxCallContext&) { return a / b; }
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
  static RecursionStack<T>& stack() { return engine().cplxStack; }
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

// ---- native stack guard ----

// However large a script makes a recursion stack, nested activations must not
// exhaust the thread's own stack: each activation checks that a safety margin is
// left, and otherwise ends with the stack-overflow run error.
__attribute__((tls_model("initial-exec"))) thread_local const char* t_stackLimit = nullptr;

const char* computeStackLimit() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  if (!low || size == 0) {  // unknown: assume a 1 MiB stack below the current frame
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return here - (1 << 20) + (256 << 10);
  }
  const size_t margin = size >= (2u << 20) ? (512u << 10) : size / 4;
  return static_cast<const char*>(low) + margin;
}

// The thread that loads the engine (as a rule the main thread) learns its limit at
// load time, so that running an expression never has to ask the system (which may
// allocate) on that thread.
__attribute__((constructor)) void learnLoadingThreadStack() {
  t_stackLimit = computeStackLimit();
}

inline bool nativeStackLow() {
  const char* limit = t_stackLimit;
  if (__builtin_expect(limit == nullptr, 0)) limit = t_stackLimit = computeStackLimit();
  return static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

// ---- the executor ----

template <class K>
typename K::T execute(ExprRecord* e, typename K::T* args);

template <class T>
T runKind(ExprRecord* e, T* args) {
  return execute<typename KindOf<T>::type>(e, args);
}

// Where an activation's variables live.
template <class T>
struct Vars {
  T* args;
  T* autoBase;  // automatic variable k is autoBase[k - autoOffset]
  intptr_t autoOffset;
  T* data;
  intptr_t paraMax;
  intptr_t staticFirst;

  T& operator[](intptr_t k) const {
    if (k <= paraMax) return args[k];
    if (k < staticFirst) return autoBase[k - autoOffset];
    return data[k];
  }
};

// Copies back the arguments written with the address operator. `get(src)` yields the
// argument's value in the callee's kind; it is converted into the caller's kind.
template <class T, class Get>
inline void writeBack(const uint8_t*& ip, const intptr_t*& wp, const Vars<T>& vars, Get get) {
  for (uint8_t b; (b = *ip++) != 0; wp += 2) {
    const auto v = get(wp[0]);
    if (b == kWriteBackVar) {
      assignConverted(vars[wp[1]], v);
    } else {
      assignConverted(*reinterpret_cast<T*>(wp[1]), v);
    }
  }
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
typename K::T refuse(ExprRecord* e, intptr_t errKind, const char* name) {
  raiseRunError(static_cast<int32_t>(errKind), name, 0, K::kind, e);
  return K::zero();
}

template <class K>
typename K::T execute(ExprRecord* e, typename K::T* args) {
  using T = typename K::T;
  RecursionStack<T>& rs = K::stack();
  const intptr_t* const W = e->Words;
  uint8_t* const code = e->Code;
  T* const data = static_cast<T*>(e->Data);
  std::atomic<int32_t>& errKind = engine().err.kind;

  if (W[kCodeStart] < 0) {
    rs.reuse = 1;
    return refuse<K>(e, -W[kCodeStart], nullptr);
  }
  if (nativeStackLow()) {
    rs.reuse = 1;
    return refuse<K>(e, K::kind, kStackOverflowName);
  }

  LvxCallContext ctx{K::kind, e};
  const intptr_t paraMax = W[kParaMax];
  const intptr_t varCount = W[kVarCount];
  const intptr_t stackNeed = W[kDataCount] - W[kStackBase];
  Vars<T> vars{args, data, 0, data, paraMax, W[kStaticFirst]};
  T* stackBase;
  int32_t savedTop = -1;  // -1: first activation
  T* callerArgs = nullptr;

  if (code[kRunState] == 0) {
    code[kRunState] = 1;
    stackBase = data + W[kStackBase];
  } else if (rs.reuse) {
    // Re-entry: parameters copied into a frame on the recursion stack.
    const int64_t newTop = int64_t{rs.top} + varCount + stackNeed + 1;
    if (newTop >= rs.max) return refuse<K>(e, K::kind, kStackOverflowName);
    savedTop = rs.top;
    T* frame = rs.base + rs.top;
    for (intptr_t k = 0; k <= paraMax; ++k)
      frame[k] = args[k];
    callerArgs = args;
    vars.args = frame;
    vars.autoBase = frame;
    stackBase = frame + varCount;
    rs.top = static_cast<int32_t>(newTop);
    code[kRunState] = 2;
  } else {
    // Recursive call: parameters stay on the caller's stack; automatic variables and
    // the evaluation stack go on the recursion stack.
    rs.reuse = 1;
    const int64_t newTop = int64_t{rs.top} + varCount - paraMax + stackNeed + 1;
    if (newTop >= rs.max) return refuse<K>(e, K::kind, kStackOverflowName);
    savedTop = rs.top;
    vars.autoBase = rs.base + rs.top;
    vars.autoOffset = paraMax + 1;
    stackBase = rs.base + rs.top + (varCount - paraMax - 1);
    rs.top = static_cast<int32_t>(newTop);
    code[kRunState] = 2;
  }

  const uint8_t* ip = code + W[kCodeStart];
  const intptr_t* wp = W + kHeaderWords;
  const T* cp = data + varCount;
  T* sp = stackBase;  // one past the top value: S[t] is sp[-1]

  auto jump = [&](intptr_t codeOffset, intptr_t constIndex, intptr_t wordIndex) {
    ip = code + codeOffset;
    cp = data + constIndex;
    wp = W + wordIndex;
  };
  auto pending = [&] { return errKind.load(std::memory_order_relaxed) != 0; };

#if LVX_COMPUTED_GOTO
  static const void* const kDispatch[] = {
#define LVX_OP(name, words, stack, effect) &&L_##name,
#include "opcodes.def"
#undef LVX_OP
  };
  static_assert(sizeof(kDispatch) / sizeof(kDispatch[0]) == OP_COUNT);
#define vmdispatch(o) goto* kDispatch[o];
#define vmcase(l) L_##l:
#define vmbreak vmdispatch(*ip++)
#else
#define vmdispatch(o) switch (o)
#define vmcase(l) case OP_##l:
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
        if (savedTop < 0) {
          code[kRunState] = 0;
        } else {
          rs.top = savedTop;
          if (callerArgs) {
            for (intptr_t k = 0; k <= paraMax; ++k)
              callerArgs[k] = vars.args[k];
          }
        }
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
      vmcase(POW) BINARY(K::pow(a, b, ctx))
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
#define CALL_EXPRESSION(C)                                                 \
  {                                                                        \
    ExprRecord* callee = reinterpret_cast<ExprRecord*>(wp[0]);             \
    const intptr_t m = wp[1];                                              \
    wp += 2;                                                               \
    T* argp = sp - (m + 1);                                                \
    if constexpr (std::is_same_v<C, T>) {                                  \
      if (callee->Code[kRunState] != 0) rs.reuse = 0;                      \
      const T r = execute<K>(callee, argp);                                \
      writeBack(ip, wp, vars, [argp](intptr_t src) { return argp[src]; }); \
      *argp = r;                                                           \
    } else {                                                               \
      *argp = crossCall<T, C>(callee, m, argp, ip, wp, vars);              \
    }                                                                      \
    sp = argp + 1;                                                         \
    vmbreak;                                                               \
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
        writeBack(ip, wp, vars, [argp](intptr_t src) { return argp[src]; });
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
          jump(wp[0], wp[1], wp[2]);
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
          jump(wp[0], wp[1], wp[2]);
        } else {
          wp += 3;
        }
        vmbreak;
      }
      vmcase(LOOP) {
        sp = stackBase + wp[2] + 1;
        jump(wp[0], wp[1], wp[3]);
        vmbreak;
      }
      vmcase(BREAK) {
        sp = stackBase + wp[2] + 1;
        sp[-1] = K::zero();
        jump(wp[0], wp[1], wp[3]);
        vmbreak;
      }
      vmcase(CONTINUE) {
        if (pending()) {
          ip = code + W[kCodeLength] - 1;
        } else {
          sp = stackBase + wp[2] + 1;
          jump(wp[0], wp[1], wp[3]);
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
          jump(wp[1], wp[2], wp[3]);
        }
        vmbreak;
      }
      vmcase(WHICHZ) {
        if (!truthOf(sp[-1])) {
          ++sp;
          jump(wp[0], wp[1], wp[2]);
        } else {
          wp += 3;
        }
        vmbreak;
      }
      vmcase(WHICHOUT) {
        const intptr_t n = wp[2];
        sp[-1 - n] = sp[-1];
        sp -= n;
        jump(wp[0], wp[1], wp[3]);
        vmbreak;
      }
      vmcase(WHICHERR) {
        raiseRunError(K::kind, kWhichName, 0, ctx.kind, ctx.handle);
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
      // RETURN never reaches an executor (the compiler writes END); treat it as END
      // would be wrong for the run state, so it simply ends the loop the same way.
      vmcase(RETURN) {
        ip = code + W[kCodeLength] - 1;
        vmbreak;
      }
#define FIRST_LEVEL(hex)                              \
  vmcase(FN##hex) {                                   \
    sp[-1] = K::template firstLevel<0x##hex>(sp[-1]); \
    vmbreak;                                          \
  }
      FIRST_LEVEL(2E)
      FIRST_LEVEL(2F)
      FIRST_LEVEL(30)
      FIRST_LEVEL(31)
      FIRST_LEVEL(32)
      FIRST_LEVEL(33)
      FIRST_LEVEL(34)
      FIRST_LEVEL(35)
      FIRST_LEVEL(36)
      FIRST_LEVEL(37)
      FIRST_LEVEL(38)
      FIRST_LEVEL(39)
      FIRST_LEVEL(3A)
      FIRST_LEVEL(3B)
      FIRST_LEVEL(3C)
#undef FIRST_LEVEL
#if !LVX_COMPUTED_GOTO
      default:
        // The executors trust the compilers' code; an unknown opcode ends the run.
        ip = code + W[kCodeLength] - 1;
        continue;
#endif
    }
  }
#undef BINARY
#undef COMPARE
#undef vmdispatch
#undef vmcase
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

int32_t runInt(ExprRecord* e, int32_t* args) {
  return execute<IntKind>(e, args);
}
double runReal(ExprRecord* e, double* args) {
  return execute<RealKind>(e, args);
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
