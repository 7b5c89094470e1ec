// The machine-code tier: the instructions (see jit_translator.h and jit.cpp).
#include <bit>
#include <cmath>

#include "builtins.h"
#include "engine.h"
#include "exec.h"
#include "jit_translator.h"
#include "registry.h"

namespace lvx::jit_detail {

// ---- instructions ----

namespace {

bool hasFusedMultiply() {
  static const bool has = CpuInfo::host().hasFeature(CpuFeatures::X86::kAVX) &&
                          CpuInfo::host().hasFeature(CpuFeatures::X86::kFMA);
  return has;
}

// The margins of smallPower in units in the last place of a product of binade 2^E
// (whose unit is 2^(E - 52)), as doubles under the exponent E - 54: 0.45 units is
// 1.8 * 2^(E - 54), 0.48 units 1.92 * 2^(E - 54); these are their fraction bits.
constexpr uint64_t kWideMarginFraction = 0x000CCCCCCCCCCCCDull;    // 1.8: 0.45 units
constexpr uint64_t kNarrowMarginFraction = 0x000EB851EB851EB8ull;  // 1.92: 0.48 units
static_assert(std::bit_cast<uint64_t>(1.8) == (uint64_t{1023} << 52 | kWideMarginFraction));
static_assert(std::bit_cast<uint64_t>(1.92) == (uint64_t{1023} << 52 | kNarrowMarginFraction));
// Products whose biased exponent lies in [kNarrowFirst, kNarrowFirst + kNarrowCount)
// (p in [2^-32, 2^34), so |x| in [2^-16, 2^17)) take the narrow margin.
constexpr int32_t kNarrowFirst = 1023 - 32;
constexpr int32_t kNarrowCount = 66;

// Where the thread's stack limit lies from the thread pointer (fs:0): the same for
// every thread (the engine's thread-local words are in the static block).
uint64_t stackLimitOffset() {
  uintptr_t self;
  asm("mov %%fs:0, %0" : "=r"(self));
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&g_stackLimit) - self);
}

}  // namespace

template <bool Real>
bool Translator<Real>::binary(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  if constexpr (Real) {
    if (op == OP_POW_MOD) {
      if (const double* k = constantValue(vs_[t])) {
        if (*k == 2.0 && hasFusedMultiply()) return smallPower(true);
        if (*k == 1.0) return smallPower(false);
      }
      // pow from the same library the interpreter calls.
      if (vs_[t - 1].loc == Loc::Slot) {
        a.movsd(x86::xmm0, slot(t - 1));
      } else {
        loadInto(vs_[t - 1], 0);
      }
      if (vs_[t].loc == Loc::Slot) {
        a.movsd(x86::xmm1, slot(t));
      } else {
        loadInto(vs_[t], 1);
      }
      drop(2);
      saveRegs();
      double (*fn)(double, double) = &::pow;
      callAbsolute(reinterpret_cast<const void*>(fn));
      pushResult();
      return true;
    }
    // Dividing by a power of two whose reciprocal is a normal number is multiplying by
    // that reciprocal: both round the same exact quotient, so every result (overflow,
    // underflow, NaN and signed zeros included) is the same, and a product is much
    // quicker.
    if (op == OP_DIV) {
      if (const double* k = constantValue(vs_[t])) {
        int exponent = 0;
        const double fraction = std::frexp(*k, &exponent);
        if (std::isfinite(*k) && std::fabs(fraction) == 0.5 && exponent >= -1020 &&
            exponent <= 1022) {
          const double reciprocal = 1.0 / *k;
          drop(1);
          const int r = inReg(t - 1);
          a.mulsd(xmm(r), constant64(std::bit_cast<uint64_t>(reciprocal)));
          return true;
        }
      }
    }
    // a op= b, with b in a register or straight from where it is.
    auto apply = [&](const x86::Xmm& xa, const auto& b) {
      switch (op) {
        case OP_ADD:
          a.addsd(xa, b);
          break;
        case OP_SUB:
          a.subsd(xa, b);
          break;
        case OP_MUL:
          a.mulsd(xa, b);
          break;
        default:
          a.divsd(xa, b);
          break;
      }
    };
    if (const auto b = memoryOperand(t)) {
      apply(xmm(inReg(t - 1)), *b);
    } else if (const CachedVar* c = vs_[t].loc == Loc::Var ? cachedVar(vs_[t].v) : nullptr) {
      const x86::Xmm b = xmm(c->reg);  // read where the variable is kept
      apply(xmm(inReg(t - 1)), b);
    } else {
      const int ra = inReg(t - 1);
      apply(xmm(ra), xmm(inReg(t, 1u << ra)));
    }
  } else {
    if (op == OP_DIV || op == OP_POW_MOD) return intDivide(op);
    // a op= b, with b an immediate (a constant), in memory or in a register.
    auto apply = [&](const x86::Gpd& ga, const auto& b) {
      if (op == OP_ADD)
        a.add(ga, b);
      else if (op == OP_SUB)
        a.sub(ga, b);
      else if constexpr (std::is_integral_v<std::decay_t<decltype(b)>>)
        a.imul(ga, ga, b);
      else
        a.imul(ga, b);
    };
    if (const T* k = constantValue(vs_[t])) {
      apply(gpd(inReg(t - 1)), *k);
    } else if (const auto b = memoryOperand(t)) {
      apply(gpd(inReg(t - 1)), *b);
    } else {
      const int ra = inReg(t - 1);
      apply(gpd(ra), gpd(inReg(t, 1u << ra)));
    }
  }
  drop(1);
  return true;
}

// x^2 and x^1 with a constant exponent, bit for bit what pow gives, without calling it
// where that is provable from pow's accuracy. The C library documents pow's worst case
// as 0.54 units in the last place, made of its final exp's 0.509 units (so at most
// 0.009 units before the last rounding) and its log's relative error of 1.3 * 2^-68,
// which reaches the result multiplied by |y * ln x|: before its last rounding pow is
// within d = 0.009 + |2 ln x| * 1.3 * 2^-68 * 2^53 units of x^2, and it rounds to p
// whenever x^2 lies more than d from the midpoint between p and a neighbour.
// - x^2: the product p = x * x is the exact square rounded to nearest, with the
//   rounding error e = x*x - p exact from a fused multiply-subtract. For |x| in
//   [2^-16, 2^17), |ln x| < 11.8 makes d < 0.0099: p is pow's result when |e| < 0.48
//   units (twice that distance from the midpoint). For any other x, d < 0.037 and the
//   margin is 0.45 units. Products that are not normal or very small (the error could
//   be inexact), powers of two (the next double below is half a unit away) and
//   infinite or NaN products go to pow, and so does every product nearer the midpoint
//   (about one square in 25 near 1, one in 10 elsewhere).
// - x^1: x itself is exact, and every other double is at least one unit away, except
//   below a power of two; zeros, infinities, powers of two and NaN go to pow.
// The call of pow is out of the way (emitColdPowers) and keeps every register, so the
// expression keeps its registers and, when it calls nothing else, its leaf layout.
template <bool Real>
bool Translator<Real>::smallPower(bool square) {
  if constexpr (Real) {
    x86::Assembler& a = *a_;
    drop(1);  // the constant exponent
    const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
    const int r = inReg(t);
    const x86::Xmm x = xmm(r);
    ColdPower cold{a.newLabel(), a.newLabel(), r, square, 0};
    if (square) {
      a.movapd(x86::xmm0, x);  // x, for pow
      a.mulsd(x, x);           // p
      a.movapd(x86::xmm1, x);
      a.vfmsub231sd(x86::xmm1, x86::xmm0, x86::xmm0);  // e = x*x - p
      a.movq(x86::rax, x);
      a.mov(x86::r11, x86::rax);
      a.shr(x86::r11, 52);  // the biased exponent of p (p >= 0)
      a.lea(x86::r10d, x86::ptr(x86::r11, -55));
      a.cmp(x86::r10d, 2046 - 55);  // normal, at least 2^-968, finite
      a.ja(cold.entry);
      a.shl(x86::rax, 12);  // fraction bits
      a.jz(cold.entry);     // a power of two
      a.lea(x86::r10d, x86::ptr(x86::r11, -kNarrowFirst));
      a.sub(x86::r11, 54);
      a.shl(x86::r11, 52);
      a.mov(x86::rax, kNarrowMarginFraction);
      a.cmp(x86::r10d, kNarrowCount);
      a.mov(x86::r10, kWideMarginFraction);
      a.cmovae(x86::rax, x86::r10);
      a.or_(x86::r11, x86::rax);  // the margin: 0.48 or 0.45 units of p
      a.movq(x86::rax, x86::xmm1);
      a.btr(x86::rax, 63);  // |e|
      a.cmp(x86::rax, x86::r11);
      a.jae(cold.entry);
    } else {
      a.movq(x86::rax, x);
      a.mov(x86::r11, x86::rax);
      a.shl(x86::r11, 1);
      a.shr(x86::r11, 53);  // the biased exponent
      a.cmp(x86::r11d, 0x7FF);
      a.je(cold.entry);  // infinite or NaN
      a.shl(x86::rax, 12);
      a.jz(cold.entry);  // zero or a power of two
    }
    a.bind(cold.back);
    cold.live = (used_ | cachedRegs_) & ~(1u << r);
    coldPowers_.push_back(cold);
    return true;
  } else {
    return false;
  }
}

// The calls of pow for smallPower, after the body: every register that may hold a
// value (the bases of a leaf body, the pool's registers in use, cached variables) is
// kept on the stack around the call, with the stack aligned for it.
template <bool Real>
void Translator<Real>::emitColdPowers() {
  if constexpr (Real) {
    x86::Assembler& a = *a_;
    const x86::Gp kBases[] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx};
    for (const ColdPower& c : coldPowers_) {
      a.bind(c.entry);
      int n = leaf_ ? 4 : 0;
      for (int r = 0; r < 16; ++r)
        n += (c.live >> r) & 1;
      // At the body's instructions rsp is 8 below a 16-byte boundary in a leaf body
      // (nothing pushed) and on one otherwise (the prologue keeps calls aligned).
      int bytes = 8 * n;
      if ((bytes + (leaf_ ? 8 : 0)) % 16 != 0) bytes += 8;
      if (bytes) a.sub(x86::rsp, bytes);
      int at = 0;
      if (leaf_) {
        for (const x86::Gp& g : kBases) {
          a.mov(x86::qword_ptr(x86::rsp, at), g);
          at += 8;
        }
      }
      for (int r = 0; r < 16; ++r) {
        if ((c.live >> r) & 1) {
          a.movsd(x86::qword_ptr(x86::rsp, at), xmm(r));
          at += 8;
        }
      }
      if (!c.square) a.movapd(x86::xmm0, xmm(c.reg));  // (x^2 left x in xmm0)
      a.mov(x86::rax, std::bit_cast<uint64_t>(c.square ? 2.0 : 1.0));
      a.movq(x86::xmm1, x86::rax);
      double (*fn)(double, double) = &::pow;
      a.mov(x86::rax, reinterpret_cast<uint64_t>(fn));
      a.call(x86::rax);
      a.movapd(xmm(c.reg), x86::xmm0);
      at = 0;
      if (leaf_) {
        for (const x86::Gp& g : kBases) {
          a.mov(g, x86::qword_ptr(x86::rsp, at));
          at += 8;
        }
      }
      for (int r = 0; r < 16; ++r) {
        if ((c.live >> r) & 1) {
          a.movsd(xmm(r), x86::qword_ptr(x86::rsp, at));
          at += 8;
        }
      }
      if (bytes) a.add(x86::rsp, bytes);
      a.jmp(c.back);
    }
  }
}

// Integer division and remainder by a constant d other than 0, -1 and INT32_MIN (the
// first two raise run errors or overflow), truncating toward zero as the interpreter
// does; the remainder is x - q*d. With |d| = 2^l: x plus 2^l - 1 when x < 0, shifted
// right by l. Otherwise, with 2^(l-1) < |d| < 2^l and m = ceil(2^(31+l) / |d|) (which
// is below 2^32, so x*m fits a signed 64-bit product): m*|d| = 2^(31+l) + r with
// 0 < r < 2^l, so x*m / 2^(31+l) = x/|d| + x*r/(|d|*2^(31+l)), and the second term is
// positive for x > 0, negative for x < 0 and smaller than 1/|d| in size (|x| <= 2^31):
// the floor of the product is the floor of x/|d|, which for x < 0 lies one below the
// truncated quotient whether |d| divides x or not.
template <bool Real>
bool Translator<Real>::intDivideByConstant(uint8_t op, int32_t d) {
  x86::Assembler& a = *a_;
  drop(1);
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  const int r = inReg(t);
  const uint32_t magnitude = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  int l = 0;
  while ((uint64_t{1} << l) < magnitude)
    ++l;
  const x86::Gpd sign = scratch().r32();
  if (magnitude == 1) {
    a.mov(x86::eax, gpd(r));
  } else if ((magnitude & (magnitude - 1)) == 0) {
    a.mov(sign, gpd(r));
    a.sar(sign, 31);
    a.shr(sign, 32 - l);  // 2^l - 1 when x < 0
    a.mov(x86::eax, gpd(r));
    a.add(x86::eax, sign);
    a.sar(x86::eax, l);
  } else {
    a.mov(sign, gpd(r));
    a.sar(sign, 31);  // all ones when x < 0
    const uint64_t m = ((uint64_t{1} << (31 + l)) + magnitude - 1) / magnitude;
    a.movsxd(x86::rax, gpd(r));
    a.imul(x86::rax, constant64(m));
    a.sar(x86::rax, 31 + l);
    a.sub(x86::eax, sign);  // one up when x < 0
  }
  if (d < 0) a.neg(x86::eax);
  if (op == OP_DIV) {
    a.mov(gpd(r), x86::eax);
  } else {
    a.imul(x86::eax, x86::eax, d);
    a.sub(gpd(r), x86::eax);
  }
  return true;
}

template <bool Real>
bool Translator<Real>::intDivide(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  if (const T* k = constantValue(vs_[t])) {
    if (*k != 0 && *k != -1 && *k != INT32_MIN) return intDivideByConstant(op, *k);
  }
  const int ra = inReg(t - 1);
  const int rb = inReg(t, 1u << ra);
  const Label slow = a.newLabel(), done = a.newLabel();
  a.mov(x86::eax, gpd(ra));
  a.mov(x86::ecx, gpd(rb));
  a.test(x86::ecx, x86::ecx);
  a.je(slow);
  a.cmp(x86::ecx, -1);
  a.je(slow);
  a.cdq();
  a.idiv(x86::ecx);
  if (op == OP_POW_MOD) a.mov(x86::eax, x86::edx);
  a.jmp(done);
  // A zero divisor or -1: the interpreter's routine, which raises the fault. The
  // pool registers are kept on the stack around the call (six pushes keep the
  // stack aligned).
  a.bind(slow);
  static constexpr int kSaved[] = {6, 7, 8, 9, 10, 11};
  for (int r : kSaved)
    a.push(x86::gpq(static_cast<uint32_t>(r)));
  a.mov(x86::edi, x86::eax);
  a.mov(x86::esi, x86::ecx);
  a.mov(x86::edx, static_cast<int32_t>(op));
  a.lea(x86::rcx, x86::ptr(context_));
  callAbsolute(reinterpret_cast<const void*>(helpers_.intDivide));
  for (int i = 5; i >= 0; --i)
    a.pop(x86::gpq(static_cast<uint32_t>(kSaved[i])));
  a.bind(done);
  a.mov(gpd(ra), x86::eax);
  drop(1);
  return true;
}

template <bool Real>
bool Translator<Real>::compare(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  const int ra = inReg(t - 1);
  if constexpr (Real) {
    const int rb = inReg(t, 1u << ra);
    const x86::Xmm xa = xmm(ra), xb = xmm(rb);
    // Unordered operands compare false except for !=.
    switch (op) {
      case OP_GT:
        a.ucomisd(xa, xb);
        a.seta(x86::al);
        break;
      case OP_GE:
        a.ucomisd(xa, xb);
        a.setae(x86::al);
        break;
      case OP_LT:
        a.ucomisd(xb, xa);
        a.seta(x86::al);
        break;
      case OP_LE:
        a.ucomisd(xb, xa);
        a.setae(x86::al);
        break;
      case OP_EQ:
        a.ucomisd(xa, xb);
        a.sete(x86::al);
        a.setnp(byteB());
        a.and_(x86::al, byteB());
        break;
      default:
        a.ucomisd(xa, xb);
        a.setne(x86::al);
        a.setp(byteB());
        a.or_(x86::al, byteB());
        break;
    }
    a.movzx(x86::eax, x86::al);
    a.xorps(xa, xa);
    a.cvtsi2sd(xa, x86::eax);
  } else {
    const x86::Gpd ga = gpd(ra);
    // The second operand as an immediate, from memory or from a register.
    if (const T* k = constantValue(vs_[t]))
      a.cmp(ga, *k);
    else if (vs_[t].loc == Loc::Zero)
      a.test(ga, ga);
    else if (const auto b = memoryOperand(t))
      a.cmp(ga, *b);
    else
      a.cmp(ga, gpd(inReg(t, 1u << ra)));
    switch (op) {
      case OP_GT:
        a.setg(x86::al);
        break;
      case OP_GE:
        a.setge(x86::al);
        break;
      case OP_LT:
        a.setl(x86::al);
        break;
      case OP_LE:
        a.setle(x86::al);
        break;
      case OP_EQ:
        a.sete(x86::al);
        break;
      default:
        a.setne(x86::al);
        break;
    }
    a.movzx(ga, x86::al);
  }
  drop(1);
  vs_.back().boolean = true;
  return true;
}

// Sets the flags for `op` on the two operands (real: ucomisd with the operands in
// the order that makes "above" mean true for >, >=, <, <=).
template <bool Real>
void Translator<Real>::compareOperands(uint8_t op, int ra, int rb) {
  if constexpr (Real) {
    if (op == OP_LT || op == OP_LE)
      a_->ucomisd(xmm(rb), xmm(ra));
    else
      a_->ucomisd(xmm(ra), xmm(rb));
  } else {
    a_->cmp(gpd(ra), gpd(rb));
  }
}

// Jumps to `to` when the comparison set up by compareOperands is `when`. Unordered
// real operands make every comparison false except !=.
template <bool Real>
void Translator<Real>::jumpOnCompare(uint8_t op, bool when, const Label& to) {
  x86::Assembler& a = *a_;
  if constexpr (Real) {
    const bool equalLike = op == OP_EQ || op == OP_NE;
    if (equalLike) {
      const bool jumpOnEqual = (op == OP_EQ) == when;
      if (jumpOnEqual) {  // equal and ordered
        const Label skip = a.newLabel();
        a.jp(skip);
        a.je(to);
        a.bind(skip);
      } else {  // unequal or unordered
        a.jp(to);
        a.jne(to);
      }
      return;
    }
    const bool strict = op == OP_GT || op == OP_LT;
    if (when)
      strict ? a.ja(to) : a.jae(to);
    else
      strict ? a.jbe(to) : a.jb(to);
  } else {
    switch (op) {
      case OP_GT:
        when ? a.jg(to) : a.jle(to);
        break;
      case OP_GE:
        when ? a.jge(to) : a.jl(to);
        break;
      case OP_LT:
        when ? a.jl(to) : a.jge(to);
        break;
      case OP_LE:
        when ? a.jle(to) : a.jg(to);
        break;
      case OP_EQ:
        when ? a.je(to) : a.jne(to);
        break;
      default:
        when ? a.jne(to) : a.je(to);
        break;
    }
  }
}

// A comparison followed by IFZ or WHILEZ: the result (1 or 0) is written to its slot
// on each way out, as the two instructions would leave it.
template <bool Real>
bool Translator<Real>::compareAndBranch(const Insn& cmp, const Insn& branch) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  const int ra = inReg(t - 1);
  // An integer constant is compared as an immediate.
  const T* immediate = nullptr;
  if constexpr (!Real) immediate = constantValue(vs_[t]);
  const int rb = immediate ? -1 : inReg(t, 1u << ra);
  // The operands leave the stack; their registers keep the values until the compare
  // (flushing the rest loads and stores without allocating).
  drop(2);
  flushAll();
  push(Entry{});  // the result, in its slot on every way out
  const x86::Mem result = slot(t - 1);
  auto storeOne = [&] {
    if constexpr (Real) {
      a.movsd(x86::xmm0, x86::ptr(one_));
      a.movsd(result, x86::xmm0);
    } else {
      a.mov(result, 1);
    }
  };
  const intptr_t* wp = W_ + branch.wi;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  Target* to = target(static_cast<uint32_t>(wp[0]));
  if (!to) return false;
  // WHICHZ arrives one higher on the false way (the slot above is not written).
  const intptr_t arrive = branch.op == OP_WHICHZ ? h + 1 : h;
  if (to->height < 0) to->height = static_cast<int>(arrive);
  if (to->height != arrive) return false;
  to->used = true;
  // The result is 0 on the way to the target (the operands are in registers by now)
  // and 1 on the way on.
  a.mov(result, 0);
  if constexpr (!Real) {
    if (immediate) a.cmp(gpd(ra), *immediate);
  }
  if (!immediate) compareOperands(cmp.op, ra, rb);
  jumpOnCompare(cmp.op, false, to->label);
  if (branch.op == OP_WHILEZ) {
    // A stop leaves the loop with the condition's 1.
    storeOne();
    jumpIfPending(to->label);
  } else {
    // IFZ and WHICHZ go on with the 1 on top, which ENDIF or WHICHOUT replace: it is
    // only written where it is read.
    vs_.back() = Entry{Loc::One, -1, 0};
  }
  return true;
}

template <bool Real>
bool Translator<Real>::logic(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  // truth(v) into a byte register: v != 0 (NaN is true).
  auto truth = [&](int r, const x86::GpbLo& out) {
    if constexpr (Real) {
      a.xorps(x86::xmm1, x86::xmm1);
      a.ucomisd(xmm(r), x86::xmm1);
      a.setne(out);
      a.setp(byteC());
      a.or_(out, byteC());
    } else {
      a.test(gpd(r), gpd(r));
      a.setne(out);
    }
  };
  if (op == OP_NOT) {
    const int r = inReg(t);
    truth(r, x86::al);
    a.xor_(x86::al, 1);
    a.movzx(x86::eax, x86::al);
    if constexpr (Real) {
      a.xorps(xmm(r), xmm(r));
      a.cvtsi2sd(xmm(r), x86::eax);
    } else {
      a.mov(gpd(r), x86::eax);
    }
    vs_.back().boolean = true;
    return true;
  }
  const int ra = inReg(t - 1);
  const int rb = inReg(t, 1u << ra);
  if (vs_[t - 1].boolean && vs_[t].boolean) {
    // Two results that are 0 or 1 (as doubles 0.0 or 1.0: the bits of 1.0 and'ed or
    // or'ed with themselves or with those of 0.0 give 1.0 or 0.0 again).
    if constexpr (Real) {
      if (op == OP_AND)
        a.andpd(xmm(ra), xmm(rb));
      else
        a.orpd(xmm(ra), xmm(rb));
    } else {
      if (op == OP_AND)
        a.and_(gpd(ra), gpd(rb));
      else
        a.or_(gpd(ra), gpd(rb));
    }
    drop(1);
    vs_.back().boolean = true;
    return true;
  }
  truth(ra, x86::al);
  truth(rb, byteB());
  if (op == OP_AND)
    a.and_(x86::al, byteB());
  else
    a.or_(x86::al, byteB());
  a.movzx(x86::eax, x86::al);
  if constexpr (Real) {
    a.xorps(xmm(ra), xmm(ra));
    a.cvtsi2sd(xmm(ra), x86::eax);
  } else {
    a.mov(gpd(ra), x86::eax);
  }
  drop(1);
  vs_.back().boolean = true;
  return true;
}

template <bool Real>
bool Translator<Real>::firstLevel(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  if constexpr (Real) {
    if (op == OP_FN2E) {  // sqrt: the instruction libm's sqrt computes
      const int r = inReg(t);
      a.sqrtsd(xmm(r), xmm(r));
      return true;
    }
    if (op == OP_FN3B) {  // fabs
      const int r = inReg(t);
      a.andpd(xmm(r), x86::ptr(absMask_));
      return true;
    }
    using Fn = double (*)(double);
    static const Fn kFns[] = {nullptr, &::exp,  &::log,  &::log10, &::sin,
                              &::cos,  &::tan,  &::asin, &::acos,  &::atan,
                              &::sinh, &::cosh, &::tanh, nullptr,  &::floor};
    const Fn fn = kFns[op - kFirstLevelBase];
    if (vs_[t].loc == Loc::Slot)
      a.movsd(x86::xmm0, slot(t));
    else
      loadInto(vs_[t], 0);
    drop(1);
    saveRegs();
    callAbsolute(reinterpret_cast<const void*>(fn));
    pushResult();
  } else {
    if (op > OP_FN32) return true;  // no such function in the integer kind: unchanged
    const int r = inReg(t);
    static constexpr int kSaved[] = {6, 7, 8, 9, 10, 11};
    for (int s : kSaved)
      a.push(x86::gpq(static_cast<uint32_t>(s)));
    a.mov(x86::edi, gpd(r));
    a.mov(x86::esi, static_cast<int32_t>(op));
    callAbsolute(reinterpret_cast<const void*>(helpers_.intFirstLevel));
    for (int i = 5; i >= 0; --i)
      a.pop(x86::gpq(static_cast<uint32_t>(kSaved[i])));
    a.mov(gpd(r), x86::eax);
  }
  return true;
}

// INCV/DECV/INCA/DECA (push the new value) and VINC/VDEC/AINC/ADEC (push the old).
template <bool Real>
bool Translator<Real>::step(bool cell, intptr_t where, bool inc, bool pushOld) {
  x86::Assembler& a = *a_;
  materializeMemory();
  if constexpr (Real) {
    if (const CachedVar* c = cell ? nullptr : cachedVar(where)) {
      const int r = allocReg();
      if (pushOld) a.movapd(xmm(r), xmm(c->reg));
      if (inc)
        a.addsd(xmm(c->reg), x86::ptr(one_));
      else
        a.subsd(xmm(c->reg), x86::ptr(one_));
      if (!pushOld) a.movapd(xmm(r), xmm(c->reg));
      push(Entry{Loc::Reg, r, 0});
      return true;
    }
  }
  x86::Mem m = var(0);
  if (cell) {
    a.mov(scratch(), static_cast<uint64_t>(where));
    m = Real ? x86::qword_ptr(scratch()) : x86::dword_ptr(scratch());
  } else {
    m = var(where);
  }
  const int r = allocReg();
  const int n = pushOld ? allocReg(1u << r) : r;
  if constexpr (Real) {
    a.movsd(xmm(r), m);
    if (pushOld) a.movapd(xmm(n), xmm(r));
    if (inc)
      a.addsd(xmm(n), x86::ptr(one_));
    else
      a.subsd(xmm(n), x86::ptr(one_));
    a.movsd(m, xmm(n));
  } else {
    a.mov(gpd(r), m);
    if (pushOld) a.mov(gpd(n), gpd(r));
    if (inc)
      a.add(gpd(n), 1);
    else
      a.sub(gpd(n), 1);
    a.mov(m, gpd(n));
  }
  if (pushOld) freeReg(n);
  push(Entry{Loc::Reg, r, 0});
  return true;
}

// max and min with a few arguments, which are loaded into registers; the record is
// checked before anything changes them, so the call for a record that no longer names
// the built-in (emitColdCalls) finds every value where it was.
template <bool Real>
bool Translator<Real>::extremeInPlace(const Insn& in, intptr_t m, bool max) {
  x86::Assembler& a = *a_;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  const intptr_t argAt = h - (m + 1);
  // Variables and cells are read now: the call could change them.
  materializeMemory();
  uint32_t pinned = 0;
  ColdCall cold{a.newLabel(), a.newLabel(), argAt, m, in.wi, {}, {}, -1};
  for (intptr_t i = argAt; i < h; ++i) {
    const int r = inReg(i, pinned);
    pinned |= 1u << r;
  }
  for (intptr_t i = 0; i < h; ++i) {
    const Entry& en = vs_[static_cast<std::size_t>(i)];
    if (en.loc != Loc::Reg) continue;
    (i >= argAt ? cold.args : cold.live).emplace_back(en.reg, i);
  }
  a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
  a.mov(x86::rax, x86::qword_ptr(x86::rax));
  static_assert(offsetof(FuncRecord, entry) == 0);
  a.mov(x86::rax, x86::qword_ptr(x86::rax));
  const auto* rec = reinterpret_cast<const FuncRecord*>(W_[in.wi]);
  a.cmp(x86::rax, constant64(reinterpret_cast<uint64_t>(rec->entry)));
  a.jne(cold.entry);
  // The built-in's comparisons in its order: an argument replaces the best so far only
  // when it is greater (or less); maxsd and minsd keep their second operand on NaN and
  // on equal values.
  int best = vs_[static_cast<std::size_t>(argAt)].reg;
  for (intptr_t i = argAt + 1; i < h; ++i) {
    const int r = vs_[static_cast<std::size_t>(i)].reg;
    if constexpr (Real) {
      if (max)
        a.maxsd(xmm(r), xmm(best));  // x[i] > best ? x[i] : best
      else
        a.minsd(xmm(r), xmm(best));
      best = r;
    } else {
      a.cmp(gpd(r), gpd(best));
      if (max)
        a.cmovg(gpd(best), gpd(r));
      else
        a.cmovl(gpd(best), gpd(r));
    }
  }
  for (intptr_t i = argAt; i < h; ++i) {
    const int r = vs_[static_cast<std::size_t>(i)].reg;
    if (r != best) freeReg(r);
  }
  vs_.resize(static_cast<std::size_t>(argAt));
  push(Entry{Loc::Reg, best, 0});
  cold.result = best;
  a.bind(cold.back);
  coldCalls_.push_back(std::move(cold));
  // The way out calls.
  calls_ = true;
  guarded_ = true;
  return true;
}

// Around the call of a function record that no longer names max or min: what an entry
// from the interpreter would have set up, the run state set (the expression may have
// been entered without it, see kJitGuardedLeaf) and the run counted. The state before
// waits in the scratch cell.
template <bool Real>
void Translator<Real>::enterGuardedCall() {
  x86::Assembler& a = *a_;
  a.mov(x86::r11, reinterpret_cast<uint64_t>(&engine().runDepth));
  a.inc(x86::dword_ptr(x86::r11));
  a.mov(x86::r11, reinterpret_cast<uint64_t>(code_ + kRunState));
  a.movzx(x86::r10d, x86::byte_ptr(x86::r11));
  a.mov(x86::qword_ptr(x86::rsp), x86::r10);
  a.mov(x86::byte_ptr(x86::r11), 1);
}
template <bool Real>
void Translator<Real>::leaveGuardedCall() {
  x86::Assembler& a = *a_;
  a.mov(x86::r10, x86::qword_ptr(x86::rsp));
  a.mov(x86::r11, reinterpret_cast<uint64_t>(code_ + kRunState));
  a.mov(x86::byte_ptr(x86::r11), x86::r10b);
  a.mov(x86::r11, reinterpret_cast<uint64_t>(&engine().runDepth));
  a.dec(x86::dword_ptr(x86::r11));
}

// The calls of extremeInPlace for a record that no longer names max or min, after the
// body, inside enterGuardedCall and leaveGuardedCall. Every value in a register waits
// in its slot meanwhile (the arguments are read there).
template <bool Real>
void Translator<Real>::emitColdCalls() {
  x86::Assembler& a = *a_;
  for (const ColdCall& c : coldCalls_) {
    a.bind(c.entry);
    for (const auto& [r, i] : c.args)
      toSlot(i, r);
    for (const auto& [r, i] : c.live)
      toSlot(i, r);
    enterGuardedCall();
    a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + c.wi));
    a.mov(x86::rax, x86::qword_ptr(x86::rax));
    a.mov(x86::edi, static_cast<int32_t>(c.m));
    a.lea(x86::rsi, x86::ptr(base(15), static_cast<int32_t>(c.argAt * kElem)));
    a.lea(x86::rdx, x86::ptr(context_));
    a.call(x86::qword_ptr(x86::rax));
    leaveGuardedCall();
    for (const auto& [r, i] : c.live)
      fromSlot(r, i);
    if constexpr (Real)
      a.movapd(xmm(c.result), x86::xmm0);
    else
      a.mov(gpd(c.result), x86::eax);
    a.jmp(c.back);
  }
}

template <bool Real>
bool Translator<Real>::callFunction(const Insn& in, intptr_t m) {
  x86::Assembler& a = *a_;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  const intptr_t argAt = h - (m + 1);
  const uint32_t listAt = in.at + 1;
  // The engine's own max and min are computed in place while the record, read when the
  // call runs as the interpreter reads it, still names them: the same comparisons in
  // the same order (an argument replaces the best so far only when it is greater, or
  // less; maxsd and minsd keep their second operand on NaN and on equal values).
  const auto* rec = reinterpret_cast<const FuncRecord*>(W_[in.wi]);
  int extreme = 0;  // 1 max, 2 min
  if (rec && m >= 0 && m < 256 && code_[listAt] == 0) {
    if (rec->entry == builtinExtremeEntry(Real ? LVX_REAL : LVX_INT, true))
      extreme = 1;
    else if (rec->entry == builtinExtremeEntry(Real ? LVX_REAL : LVX_INT, false))
      extreme = 2;
  }
  // Up to four arguments in registers (most calls have two).
  if (extreme && m < 4) return extremeInPlace(in, m, extreme == 1);
  flushAll();
  const Label generic = a.newLabel(), done = a.newLabel();
  if (extreme) {
    a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
    a.mov(x86::rax, x86::qword_ptr(x86::rax));
    a.mov(x86::r11, reinterpret_cast<uint64_t>(rec->entry));
    a.cmp(x86::qword_ptr(x86::rax), x86::r11);
    a.jne(generic);
    if constexpr (Real) {
      a.movsd(x86::xmm0, slot(argAt));
      for (intptr_t i = 1; i <= m; ++i) {
        a.movsd(x86::xmm1, slot(argAt + i));
        if (extreme == 1)
          a.maxsd(x86::xmm1, x86::xmm0);  // x[i] > best ? x[i] : best
        else
          a.minsd(x86::xmm1, x86::xmm0);
        a.movapd(x86::xmm0, x86::xmm1);
      }
    } else {
      a.mov(x86::eax, slot(argAt));
      for (intptr_t i = 1; i <= m; ++i) {
        a.mov(x86::ecx, slot(argAt + i));
        a.cmp(x86::ecx, x86::eax);
        if (extreme == 1)
          a.cmovg(x86::eax, x86::ecx);
        else
          a.cmovl(x86::eax, x86::ecx);
      }
    }
    a.jmp(done);
    a.bind(generic);
    // Otherwise the function is called as any other.
    guarded_ = true;
    enterGuardedCall();
  } else {
    enters_ = true;
  }
  a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
  a.mov(x86::rax, x86::qword_ptr(x86::rax));
  a.mov(x86::edi, static_cast<int32_t>(m));
  a.lea(x86::rsi, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
  a.lea(x86::rdx, x86::ptr(context_));
  static_assert(offsetof(FuncRecord, entry) == 0);
  a.call(x86::qword_ptr(x86::rax));
  calls_ = true;
  if (extreme) {
    leaveGuardedCall();
  }
  if (code_[listAt] != 0) {
    // The write-back list copies arguments back before the result replaces them.
    if constexpr (Real)
      a.movsd(x86::qword_ptr(x86::rsp), x86::xmm0);
    else
      a.mov(x86::dword_ptr(x86::rsp), x86::eax);
    a.mov(x86::rdi, base(3));
    a.mov(x86::esi, static_cast<int32_t>(listAt));
    a.mov(x86::rdx, static_cast<uint64_t>(in.wi + 2));
    a.lea(x86::rcx, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
    callAbsolute(reinterpret_cast<const void*>(helpers_.writeBack));
    if constexpr (Real)
      a.movsd(x86::xmm0, x86::qword_ptr(x86::rsp));
    else
      a.mov(x86::eax, x86::dword_ptr(x86::rsp));
  }
  a.bind(done);
  setHeight(argAt);
  pushResult();
  return true;
}

// A recursive activation of this very code, as the executor's same-kind call places
// it (jitCallSame): the expression valid and running, the thread's stack above its
// limit, no host's stop recorded, room on the recursion stack; then its automatic
// variables and evaluation stack on the recursion stack, its parameters where the
// caller pushed them. Anything else goes to `slow`, the routine, which decides exactly
// (a limit not learnt yet, a stop that holds, a refusal and its run error).
template <bool Real>
void Translator<Real>::selfCall(intptr_t argAt, const Label& slow) {
  x86::Assembler& a = *a_;
  RecursionStack<T>& rs = []() -> RecursionStack<T>& {
    if constexpr (Real)
      return engine().realStack;
    else
      return engine().intStack;
  }();
  using RS = RecursionStack<T>;
  const intptr_t paraMax = W_[kParaMax], varCount = W_[kVarCount];
  const intptr_t grow = varCount - paraMax + (W_[kDataCount] - W_[kStackBase]) + 1;
  a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + kCodeStart));
  a.cmp(x86::qword_ptr(x86::rax), 0);
  a.jl(slow);
  a.mov(x86::r9, reinterpret_cast<uint64_t>(code_));
  a.cmp(x86::byte_ptr(x86::r9, kRunState), 0);
  a.je(slow);
  x86::Mem limit = x86::qword_ptr(x86::rax);
  limit.setSegment(x86::fs);
  a.mov(x86::rax, stackLimitOffset());
  a.cmp(x86::rsp, limit);
  a.jb(slow);
  a.mov(x86::rax, reinterpret_cast<uint64_t>(&engine().err.kind));
  a.cmp(x86::dword_ptr(x86::rax), LVX_ERR_STOP);
  a.je(slow);
  a.mov(x86::r11, reinterpret_cast<uint64_t>(&rs));
  a.movsxd(x86::rax, x86::dword_ptr(x86::r11, offsetof(RS, top)));  // the top to restore
  a.lea(x86::r10, x86::ptr(x86::rax, static_cast<int32_t>(grow)));
  a.movsxd(x86::rdx, x86::dword_ptr(x86::r11, offsetof(RS, max)));
  a.cmp(x86::r10, x86::rdx);
  a.jge(slow);
  // frame = base + top: the callee's parameters stay at argp (the caller's stack).
  a.mov(x86::r8, x86::qword_ptr(x86::r11, offsetof(RS, base)));
  a.lea(x86::r8, x86::ptr(x86::r8, x86::rax, kElem == 8 ? 3 : 2));
  a.mov(x86::byte_ptr(x86::r11, offsetof(RS, reuse)), 1);
  a.mov(x86::dword_ptr(x86::r11, offsetof(RS, top)), x86::r10d);
  a.mov(x86::byte_ptr(x86::r9, kRunState), 2);
  a.lea(x86::rdi, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
  a.lea(x86::rsi, x86::ptr(x86::r8, static_cast<int32_t>(-(paraMax + 1) * kElem)));
  a.mov(x86::rdx, reinterpret_cast<uint64_t>(e_->Data));
  a.lea(x86::rcx, x86::ptr(x86::r8, static_cast<int32_t>((varCount - paraMax - 1) * kElem)));
  a.push(x86::rax);  // twice: calls stay aligned
  a.push(x86::rax);
  a.call(entry_);
  a.pop(x86::rdx);
  a.pop(x86::rdx);
  a.mov(x86::r11, reinterpret_cast<uint64_t>(&rs));
  a.mov(x86::dword_ptr(x86::r11, offsetof(RS, top)), x86::edx);
  calls_ = true;
}

template <bool Real>
bool Translator<Real>::callExpression(const Insn& in, intptr_t m) {
  x86::Assembler& a = *a_;
  enters_ = true;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  const intptr_t argAt = h - (m + 1);
  flushAll();
  const bool sameKind = in.op == (Real ? OP_CALLR : OP_CALLI);
  if (sameKind && code_[in.at + 1] == 0) {
    Label done = a.newLabel(), slow = a.newLabel();
    // A call of the expression itself (its word names it for good: a deleted callee
    // only marks its callers invalid) is a recursion placed here; the routine below
    // decides whenever the quick tests do not all pass.
    const bool self = reinterpret_cast<ExprRecord*>(W_[in.wi]) == e_;
    if (self) {
      selfCall(argAt, slow);
      a.jmp(done);
    }
    a.bind(slow);
    // The callee is read when the call runs, as the interpreter does.
    a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
    a.mov(x86::rdi, x86::qword_ptr(x86::rax));
    a.lea(x86::rsi, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
    callAbsolute(reinterpret_cast<const void*>(helpers_.callSame));
    a.bind(done);
    setHeight(argAt);
    pushResult();
    return true;
  }
  a.mov(x86::rdi, base(3));
  a.mov(x86::esi, static_cast<int32_t>(in.at + 1));
  a.mov(x86::rdx, static_cast<uint64_t>(in.wi));
  a.lea(x86::rcx, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
  callAbsolute(reinterpret_cast<const void*>(helpers_.callExpression));
  setHeight(argAt);
  pushResult();
  return true;
}

template <bool Real>
bool Translator<Real>::emit(const Insn& in) {
  x86::Assembler& a = *a_;
  const intptr_t* wp = W_ + in.wi;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  auto needs = [&](intptr_t n) { return h >= n; };
  const uint8_t op = in.op;
  switch (op) {
    case OP_END:
    case OP_RETURN:
      if (!needs(1)) return false;
      returnTop();
      return true;
    case OP_PUSHC:
      if (!fits(in.ci)) return false;
      push(Entry{Loc::Const, -1, in.ci});
      return true;
    case OP_PUSHV:
      if (!fits(wp[0])) return false;
      push(Entry{Loc::Var, -1, wp[0]});
      return true;
    case OP_PUSHA:
      push(Entry{Loc::Cell, -1, wp[0]});
      return true;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_POW_MOD:
      return needs(2) && binary(op);
    case OP_GT:
    case OP_GE:
    case OP_LT:
    case OP_LE:
    case OP_EQ:
    case OP_NE:
      return needs(2) && compare(op);
    case OP_AND:
    case OP_OR:
      return needs(2) && logic(op);
    case OP_NOT:
      return needs(1) && logic(op);
    case OP_NEG: {
      if (!needs(1)) return false;
      const int r = inReg(h - 1);
      if constexpr (Real)
        a.xorpd(xmm(r), x86::ptr(signMask_));
      else
        a.neg(gpd(r));
      return true;
    }
    case OP_STOREV:
    case OP_STOREA: {
      if (!needs(1)) return false;
      if (op == OP_STOREV && !fits(wp[0])) return false;
      const int r = inReg(h - 1);
      materializeMemory(1u << r);
      x86::Mem m = var(0);
      if (op == OP_STOREV) {
        m = var(wp[0]);
      } else {
        a.mov(scratch(), static_cast<uint64_t>(wp[0]));
        m = Real ? x86::qword_ptr(scratch()) : x86::dword_ptr(scratch());
      }
      if constexpr (Real) {
        if (const CachedVar* c = op == OP_STOREV ? cachedVar(wp[0]) : nullptr)
          a.movapd(xmm(c->reg), xmm(r));
        else
          a.movsd(m, xmm(r));
      } else {
        a.mov(m, gpd(r));
      }
      return true;
    }
    case OP_CALLI:
    case OP_CALLR:
    case OP_CALLC:
    case OP_CALLF: {
      const intptr_t m = wp[1];
      if (m < -1 || !needs(m + 1)) return false;
      return op == OP_CALLF ? callFunction(in, m) : callExpression(in, m);
    }
    case OP_KEEP:
    case OP_WHICHDEF:
      if (wp[0] < 0 || !needs(wp[0] + 1)) return false;
      keep(wp[0]);
      return true;
    case OP_IFZ: {
      if (!needs(1)) return false;
      flushAll();
      const Label go = a.newLabel();
      jumpIfTop(true, go);
      a.mov(slot(h - 1), 0);
      if (!jumpTo(wp[0], h, 0)) return false;
      a.bind(go);
      return true;
    }
    case OP_ENDIF:
      if (wp[0] < 0 || !needs(wp[0] + 1)) return false;
      drop(wp[0]);
      zeroTop();
      return true;
    case OP_WHILEZ:
      if (!needs(1)) return false;
      flushAll();
      return jumpTo(wp[0], h, 1) && jumpTo(wp[0], h, 3);
    case OP_LOOP:
    case OP_BREAK:
      if (wp[2] < -1) return false;
      // Values above the new height are dead: they need not reach their slots.
      if (h > wp[2] + 1) drop(h - (wp[2] + 1));
      flushAll();
      setHeight(wp[2] + 1);
      if (op == OP_BREAK) {
        if (vs_.empty()) return false;
        a.mov(slot(wp[2]), 0);
      }
      return jumpTo(wp[0], wp[2] + 1, 0);
    case OP_CONTINUE: {
      if (wp[2] < -1 || !needs(1)) return false;
      const Label stop = a.newLabel();
      jumpIfPending(stop);
      const std::vector<Entry> before = vs_;
      const uint32_t usedBefore = used_;
      if (h > wp[2] + 1) drop(h - (wp[2] + 1));
      flushAll();
      setHeight(wp[2] + 1);
      if (!jumpTo(wp[0], wp[2] + 1, 0)) return false;
      // A pending run error ends the activation with the value on top, from where
      // it was before the jump's stores.
      a.bind(stop);
      vs_ = before;
      used_ = usedBefore;
      returnTop();
      return true;
    }
    case OP_UNTIL: {
      if (wp[0] < -1 || !needs(1)) return false;
      flushAll();
      const Label out = a.newLabel();
      jumpIfTop(true, out);
      jumpIfPending(out);
      if (!jumpTo(wp[1], wp[0] + 1, 0)) return false;
      a.bind(out);
      setHeight(wp[0] + 2);
      a.mov(slot(wp[0] + 1), 0);
      return true;
    }
    case OP_WHICHZ: {
      if (!needs(1)) return false;
      flushAll();
      const Label go = a.newLabel();
      jumpIfTop(true, go);
      if (!jumpTo(wp[0], h + 1, 0)) return false;
      a.bind(go);
      return true;
    }
    case OP_WHICHOUT:
      if (wp[2] < 0 || !needs(wp[2] + 1)) return false;
      keep(wp[2]);
      if (joinsInRegister(wp[0]))
        joinTop();
      else
        flushAll();
      return jumpTo(wp[0], static_cast<intptr_t>(vs_.size()), 0);
    case OP_WHICHERR:
      if (wp[0] < 0 || !needs(wp[0])) return false;
      flushAll();
      a.mov(x86::rdi, base(3));
      callAbsolute(reinterpret_cast<const void*>(helpers_.whichError));
      setHeight(h - wp[0]);
      return true;
    case OP_INCV:
    case OP_DECV:
    case OP_VINC:
    case OP_VDEC:
      if (!fits(wp[0])) return false;
      return step(false, wp[0], op == OP_INCV || op == OP_VINC, op == OP_VINC || op == OP_VDEC);
    case OP_INCA:
    case OP_DECA:
    case OP_AINC:
    case OP_ADEC:
      return step(true, wp[0], op == OP_INCA || op == OP_AINC, op == OP_AINC || op == OP_ADEC);
    default:
      if (kOpInfo[op].format == FMT_FIRST) return needs(1) && firstLevel(op);
      return false;
  }
}

LVX_JIT_MEMBERS_OF_JIT_EMIT_CPP(true)
LVX_JIT_MEMBERS_OF_JIT_EMIT_CPP(false)

}  // namespace lvx::jit_detail
