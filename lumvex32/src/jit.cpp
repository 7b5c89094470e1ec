// The machine-code tier's translator (see jit.h).
//
// The evaluation stack's height is known at every instruction (the instruction set's
// stack effects, and the depth operands of the loop instructions), so each stack
// entry has a fixed slot. Entries are kept lazily: a constant, a variable or a cell is
// only remembered where it is, and values live in registers until something needs
// them in memory. At every jump and jump target all entries are in their slots (the
// canonical state), so any path into a target finds the same layout. Before a call of
// the interpreter or of a host function every entry is in its slot (the callee may
// read arguments there and may change variables); before a libm call only registers
// are saved. Loads of a variable or cell that a store could change are made before
// the store.
//
// Registers while the code runs: rbx the frame, r12 the parameters, r13 the automatic
// variables, r14 the static variables and constants, r15 the evaluation stack.
#include "jit.h"

#include <asmjit/x86.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "engine.h"
#include "registry.h"

// The assembler library's diagnostics stream (see lumvex32/CMakeLists.txt).
extern "C" {
__attribute__((visibility("hidden"))) FILE* lvx_asmjit_stderr = stderr;
}

namespace lvx {
namespace {

using namespace asmjit;

int readMode() noexcept {
  const char* v = std::getenv("LUMVEX_JIT");
  if (v && v[0] == '0' && v[1] == 0) return 0;
  if (v && v[0] == '2' && v[1] == 0) return 2;
  return 1;
}
const int g_mode = readMode();

// Generated code is mapped twice: written through one mapping that is never
// executable and run through another that is never writable. Made at the first
// translation and given back when the engine is freed with no code left (so that an
// engine library that is unloaded leaves nothing behind); the caller holds
// g_translateLock.
JitAllocator* g_memory = nullptr;
JitAllocator* codeMemory() {
  if (!g_memory) {
    JitAllocator::CreateParams params{};
    params.options = JitAllocatorOptions::kUseDualMapping;
    g_memory = new JitAllocator(&params);
  }
  return g_memory;
}
std::mutex g_translateLock;
std::atomic<uint64_t> g_translations{0}, g_refusals{0};

struct Failed : ErrorHandler {
  bool failed = false;
  void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
};

// Where a stack entry's value is.
enum class Loc : uint8_t {
  Slot,   // in its own slot of the evaluation stack
  Reg,    // in register `reg`
  Const,  // constant number `v` (an index into Data)
  Var,    // variable number `v`
  Cell,   // the cell at address `v`
  Zero,   // the value 0
};
struct Entry {
  Loc loc = Loc::Slot;
  int reg = -1;
  intptr_t v = 0;
};

struct Target {
  Label label;
  int height = -1;  // stack height on arrival; -1 while unknown
  bool bound = false;
  bool used = false;
};

template <bool Real>
class Translator {
 public:
  using T = std::conditional_t<Real, double, int32_t>;
  static constexpr int32_t kElem = sizeof(T);

  Translator(ExprRecord* e, const JitHelpers<T>& helpers)
      : e_(e), W_(e->Words), code_(e->Code), helpers_(helpers) {}

  void* translate();
  // After translate(): the code calls no expression and no registered function, so
  // nothing it does can enter the engine's executors again (libm and the interpreter's
  // error and division routines do not).
  bool entersNothing() const { return !enters_; }

 private:
  // ---- decoding ----
  struct Insn {
    uint32_t at;  // offset of the opcode
    uint8_t op;
    intptr_t ci, wi;  // constant and operand-word positions before it
    uint32_t next;    // offset after it (write-back list included)
    intptr_t wiNext;  // operand-word position after it
  };
  bool decode();

  // ---- operands ----
  x86::Mem mem(x86::Gp reg, intptr_t disp) const {
    return Real ? x86::qword_ptr(reg, static_cast<int32_t>(disp))
                : x86::dword_ptr(reg, static_cast<int32_t>(disp));
  }
  x86::Mem slot(intptr_t i) const { return mem(base(15), i * kElem); }
  x86::Mem var(intptr_t k) const {
    if (k <= W_[kParaMax]) return mem(base(12), k * kElem);
    if (k < W_[kStaticFirst]) return mem(base(13), k * kElem);
    return mem(base(14), k * kElem);
  }
  x86::Mem constant(intptr_t c) const { return mem(base(14), c * kElem); }
  bool fits(intptr_t index) const {
    return index >= -(intptr_t{1} << 26) && index < (intptr_t{1} << 26);
  }

  // Registers of the pool: xmm2..xmm15 (real), r8d..r11d, esi, edi (integer).
  static constexpr int kPool[] = {Real ? 2 : 8,   Real ? 3 : 9,   Real ? 4 : 10,  Real ? 5 : 11,
                                  Real ? 6 : 6,   Real ? 7 : 7,   Real ? 8 : -1,  Real ? 9 : -1,
                                  Real ? 10 : -1, Real ? 11 : -1, Real ? 12 : -1, Real ? 13 : -1,
                                  Real ? 14 : -1, Real ? 15 : -1};
  x86::Xmm xmm(int id) const { return x86::xmm(static_cast<uint32_t>(id)); }
  x86::Gpd gpd(int id) const { return x86::gpd(static_cast<uint32_t>(id)); }

  int allocReg(uint32_t pinned = 0);
  void freeReg(int r) { used_ &= ~(1u << r); }
  void loadInto(const Entry& en, int r);
  int inReg(intptr_t i, uint32_t pinned = 0);
  void flush(intptr_t i);
  void flushAll();
  void saveRegs();                              // every register entry to its slot
  void materializeMemory(uint32_t pinned = 0);  // every variable and cell entry loaded
  void push(Entry en) { vs_.push_back(en); }
  void drop(intptr_t n);
  void keep(intptr_t n);  // S[t-n] := S[t]; t -= n
  void setHeight(intptr_t h);
  void zeroTop();
  void pushResult();  // the value in xmm0 / eax as a new entry

  // ---- control ----
  Target* target(uint32_t at) {
    return at < targets_.size() && targets_[at] ? &*targets_[at] : nullptr;
  }
  bool jumpTo(intptr_t codeOffset, intptr_t height,
              int cond);  // cond: 0 jmp, 1 if false, 2 if true, 3 pending
  void jumpIfTop(bool truth, const Label& to);
  void jumpIfPending(const Label& to);
  void callAbsolute(const void* fn);
  void returnTop();

  // ---- instructions ----
  bool emit(const Insn& in);
  bool binary(uint8_t op);
  bool compare(uint8_t op);
  void compareOperands(uint8_t op, int ra, int rb);
  void jumpOnCompare(uint8_t op, bool when, const Label& to);
  bool compareAndBranch(const Insn& cmp, const Insn& branch);
  bool logic(uint8_t op);
  bool firstLevel(uint8_t op);
  bool intDivide(uint8_t op);
  bool step(bool deref, intptr_t where, bool inc, bool pushOld);
  bool callFunction(const Insn& in, intptr_t m);
  bool callExpression(const Insn& in, intptr_t m);

  // The callee-saved registers the body uses (by register number) and whether it
  // calls anything; the prologue saves and loads only those.
  x86::Gp base(int id) const {
    bases_ |= 1u << id;
    if (leaf_) {  // a real body that calls nothing keeps the arguments where they came
      switch (id) {
        case 12:
          return x86::rdi;
        case 13:
          return x86::rsi;
        case 14:
          return x86::rdx;
        case 15:
          return x86::rcx;
        default:
          break;
      }
    }
    return x86::gpq(static_cast<uint32_t>(id));
  }
  // Scratch registers that are never a base: rcx and cl, dl serve the integer kind (whose
  // bases are always callee-saved), r11, r11b and r10b the real kind.
  x86::Gp scratch() const { return Real ? x86::r11 : x86::rcx; }
  x86::GpbLo byteB() const { return Real ? x86::r11b : x86::cl; }
  x86::GpbLo byteC() const { return Real ? x86::r10b : x86::dl; }
  bool leaf_ = false;
  // Variables a leaf real body keeps in registers for its whole run (loaded at entry,
  // stored back at exit): nothing else can see them while it runs.
  struct CachedVar {
    intptr_t index;
    int reg;
  };
  std::vector<CachedVar> cached_;
  uint32_t cachedRegs_ = 0;
  const CachedVar* cachedVar(intptr_t k) const {
    for (const CachedVar& c : cached_)
      if (c.index == k) return &c;
    return nullptr;
  }
  void chooseCachedVars();
  mutable uint32_t bases_ = 0;
  bool calls_ = false;
  bool enters_ = false;  // CALLF or an expression call
  void* assemble(uint32_t bases, bool calls, bool place);
  int frameBytes(uint32_t bases, bool calls) const;
  void prologue(uint32_t bases, bool calls);
  void epilogue(uint32_t bases, bool calls);

  ExprRecord* e_;
  const intptr_t* W_;
  const uint8_t* code_;
  const JitHelpers<T>& helpers_;
  std::vector<Insn> insns_;
  std::vector<std::unique_ptr<Target>> targets_;
  std::vector<Entry> vs_;
  uint32_t used_ = 0;
  x86::Assembler* a_ = nullptr;
  Label epilogue_, one_, absMask_, signMask_, context_;
  bool ok_ = true;
};

// ---- decoding ----

template <bool Real>
bool Translator<Real>::decode() {
  const intptr_t length = W_[kCodeLength];
  intptr_t ip = W_[kCodeStart], wi = kHeaderWords, ci = W_[kVarCount];
  if (ip < 0 || length <= ip) return false;
  std::vector<std::pair<intptr_t, std::pair<intptr_t, intptr_t>>> jumps;
  while (ip < length) {
    Insn in{static_cast<uint32_t>(ip), code_[ip], ci, wi, 0, 0};
    if (in.op >= OP_COUNT) return false;
    ++ip;
    const intptr_t* wp = W_ + wi;
    switch (in.op) {
      case OP_IFZ:
      case OP_WHILEZ:
      case OP_WHICHZ:
        jumps.push_back({wp[0], {wp[1], wp[2]}});
        break;
      case OP_LOOP:
      case OP_BREAK:
      case OP_CONTINUE:
      case OP_WHICHOUT:
        jumps.push_back({wp[0], {wp[1], wp[3]}});
        break;
      case OP_UNTIL:
        jumps.push_back({wp[1], {wp[2], wp[3]}});
        break;
      default:
        break;
    }
    if (in.op == OP_PUSHC) ++ci;
    wi += kOpInfo[in.op].words;
    if (isCallOp(in.op)) {
      while (ip < length && code_[ip++] != 0)
        wi += 2;
    }
    in.next = static_cast<uint32_t>(ip);
    in.wiNext = wi;
    insns_.push_back(in);
  }
  targets_.resize(static_cast<std::size_t>(length));
  std::vector<int32_t> insnAt(static_cast<std::size_t>(length), -1);
  for (std::size_t i = 0; i < insns_.size(); ++i)
    insnAt[insns_[i].at] = static_cast<int32_t>(i);
  for (const auto& j : jumps) {
    // A target must start an instruction, with the operand positions the linear
    // walk has there.
    if (j.first < 0 || j.first >= length) return false;
    const int32_t i = insnAt[static_cast<std::size_t>(j.first)];
    if (i < 0) return false;
    const Insn& in = insns_[static_cast<std::size_t>(i)];
    if (in.ci != j.second.first || in.wi != j.second.second) return false;
    if (!targets_[static_cast<std::size_t>(j.first)])
      targets_[static_cast<std::size_t>(j.first)] = std::make_unique<Target>();
  }
  return true;
}

// ---- stack entries ----

template <bool Real>
int Translator<Real>::allocReg(uint32_t pinned) {
  for (int r : kPool) {
    if (r >= 0 && !(used_ & (1u << r))) {
      used_ |= 1u << r;
      return r;
    }
  }
  // None free: the deepest entry held in an unpinned register goes to its slot.
  for (std::size_t i = 0; i < vs_.size(); ++i) {
    Entry& en = vs_[i];
    if (en.loc == Loc::Reg && !(pinned & (1u << en.reg))) {
      const int r = en.reg;
      flush(static_cast<intptr_t>(i));
      used_ |= 1u << r;
      return r;
    }
  }
  ok_ = false;  // cannot happen: more pinned registers than the pool has
  return kPool[0];
}

template <bool Real>
void Translator<Real>::loadInto(const Entry& en, int r) {
  x86::Assembler& a = *a_;
  if constexpr (Real) {
    const x86::Xmm x = xmm(r);
    switch (en.loc) {
      case Loc::Reg:
        if (en.reg != r) a.movapd(x, xmm(en.reg));
        break;
      case Loc::Slot:
        break;  // handled by the caller (needs the index)
      case Loc::Const:
        a.movsd(x, constant(en.v));
        break;
      case Loc::Var:
        if (const CachedVar* c = cachedVar(en.v)) {
          if (c->reg != r) a.movapd(x, xmm(c->reg));
        } else {
          a.movsd(x, var(en.v));
        }
        break;
      case Loc::Cell:
        a.mov(x86::rax, static_cast<uint64_t>(en.v));
        a.movsd(x, x86::qword_ptr(x86::rax));
        break;
      case Loc::Zero:
        a.xorps(x, x);
        break;
    }
  } else {
    const x86::Gpd g = gpd(r);
    switch (en.loc) {
      case Loc::Reg:
        if (en.reg != r) a.mov(g, gpd(en.reg));
        break;
      case Loc::Slot:
        break;
      case Loc::Const:
        a.mov(g, constant(en.v));
        break;
      case Loc::Var:
        a.mov(g, var(en.v));
        break;
      case Loc::Cell:
        a.mov(x86::rax, static_cast<uint64_t>(en.v));
        a.mov(g, x86::dword_ptr(x86::rax));
        break;
      case Loc::Zero:
        a.xor_(g, g);
        break;
    }
  }
}

template <bool Real>
int Translator<Real>::inReg(intptr_t i, uint32_t pinned) {
  Entry& en = vs_[static_cast<std::size_t>(i)];
  if (en.loc == Loc::Reg) return en.reg;
  const int r = allocReg(pinned);
  Entry& again = vs_[static_cast<std::size_t>(i)];  // allocReg may flush others only
  if (again.loc == Loc::Slot) {
    if constexpr (Real)
      a_->movsd(xmm(r), slot(i));
    else
      a_->mov(gpd(r), slot(i));
  } else {
    loadInto(again, r);
  }
  again = Entry{Loc::Reg, r, 0};
  return r;
}

template <bool Real>
void Translator<Real>::flush(intptr_t i) {
  Entry& en = vs_[static_cast<std::size_t>(i)];
  x86::Assembler& a = *a_;
  switch (en.loc) {
    case Loc::Slot:
      return;
    case Loc::Reg:
      if constexpr (Real)
        a.movsd(slot(i), xmm(en.reg));
      else
        a.mov(slot(i), gpd(en.reg));
      freeReg(en.reg);
      break;
    case Loc::Zero:
      if constexpr (Real)
        a.mov(x86::qword_ptr(base(15), static_cast<int32_t>(i * kElem)), 0);
      else
        a.mov(slot(i), 0);
      break;
    default:
      if constexpr (Real) {
        loadInto(en, 0);
        a.movsd(slot(i), x86::xmm0);
      } else {
        loadInto(en, 0);  // eax
        a.mov(slot(i), x86::eax);
      }
      break;
  }
  en = Entry{};
}

template <bool Real>
void Translator<Real>::flushAll() {
  for (std::size_t i = 0; i < vs_.size(); ++i)
    flush(static_cast<intptr_t>(i));
}

template <bool Real>
void Translator<Real>::saveRegs() {
  for (std::size_t i = 0; i < vs_.size(); ++i) {
    if (vs_[i].loc == Loc::Reg) flush(static_cast<intptr_t>(i));
  }
}

template <bool Real>
void Translator<Real>::materializeMemory(uint32_t pinned) {
  for (std::size_t i = 0; i < vs_.size(); ++i) {
    if (vs_[i].loc == Loc::Var || vs_[i].loc == Loc::Cell) inReg(static_cast<intptr_t>(i), pinned);
  }
}

template <bool Real>
void Translator<Real>::drop(intptr_t n) {
  for (intptr_t k = 0; k < n; ++k) {
    if (vs_.back().loc == Loc::Reg) freeReg(vs_.back().reg);
    vs_.pop_back();
  }
}

template <bool Real>
void Translator<Real>::keep(intptr_t n) {
  if (n == 0) return;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  // A value in its slot cannot move without being loaded.
  if (vs_[static_cast<std::size_t>(t)].loc == Loc::Slot) inReg(t);
  Entry& dest = vs_[static_cast<std::size_t>(t - n)];
  if (dest.loc == Loc::Reg) freeReg(dest.reg);
  dest = vs_[static_cast<std::size_t>(t)];
  vs_[static_cast<std::size_t>(t)] = Entry{};  // owned by dest now
  vs_.resize(static_cast<std::size_t>(t - n + 1));
}

template <bool Real>
void Translator<Real>::setHeight(intptr_t h) {
  // Only in the canonical state: everything is in its slot already.
  vs_.assign(static_cast<std::size_t>(h), Entry{});
}

template <bool Real>
void Translator<Real>::zeroTop() {
  Entry& top = vs_.back();
  if (top.loc == Loc::Reg) freeReg(top.reg);
  top = Entry{Loc::Zero, -1, 0};
}

template <bool Real>
void Translator<Real>::pushResult() {
  const int r = allocReg();
  if constexpr (Real)
    a_->movapd(xmm(r), x86::xmm0);
  else
    a_->mov(gpd(r), x86::eax);
  push(Entry{Loc::Reg, r, 0});
}

// ---- control ----

template <bool Real>
void Translator<Real>::jumpIfTop(bool truth, const Label& to) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  if constexpr (Real) {
    // False is equal to 0 and ordered; NaN is true.
    a.movsd(x86::xmm0, slot(t));
    a.xorps(x86::xmm1, x86::xmm1);
    a.ucomisd(x86::xmm0, x86::xmm1);
    if (truth) {
      a.jp(to);
      a.jne(to);
    } else {
      const Label skip = a.newLabel();
      a.jp(skip);
      a.je(to);
      a.bind(skip);
    }
  } else {
    a.cmp(slot(t), 0);
    if (truth)
      a.jne(to);
    else
      a.je(to);
  }
}

template <bool Real>
void Translator<Real>::jumpIfPending(const Label& to) {
  a_->mov(x86::rax, reinterpret_cast<uint64_t>(&engine().err.kind));
  a_->cmp(x86::dword_ptr(x86::rax), 0);
  a_->jne(to);
}

// Records the height a target is reached with; every way in must agree, and a jump
// back must go to a target already placed.
template <bool Real>
bool Translator<Real>::jumpTo(intptr_t codeOffset, intptr_t height, int cond) {
  Target* t = target(static_cast<uint32_t>(codeOffset));
  if (!t) return false;
  if (t->height < 0) {
    t->height = static_cast<int>(height);
  } else if (t->height != height) {
    return false;
  }
  t->used = true;
  switch (cond) {
    case 0:
      a_->jmp(t->label);
      break;
    case 1:
      jumpIfTop(false, t->label);
      break;
    case 2:
      jumpIfTop(true, t->label);
      break;
    default:
      jumpIfPending(t->label);
      break;
  }
  return true;
}

template <bool Real>
void Translator<Real>::callAbsolute(const void* fn) {
  a_->mov(x86::rax, reinterpret_cast<uint64_t>(fn));
  a_->call(x86::rax);
  calls_ = true;
}

template <bool Real>
void Translator<Real>::returnTop() {
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  Entry& top = vs_.back();
  if constexpr (Real) {
    if (top.loc == Loc::Slot)
      a_->movsd(x86::xmm0, slot(t));
    else
      loadInto(top, 0);
  } else {
    if (top.loc == Loc::Slot)
      a_->mov(x86::eax, slot(t));
    else
      loadInto(top, 0);
  }
  a_->jmp(epilogue_);
}

// ---- instructions ----

template <bool Real>
bool Translator<Real>::binary(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  if constexpr (Real) {
    if (op == OP_POW) {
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
    const int ra = inReg(t - 1);
    const int rb = inReg(t, 1u << ra);
    const x86::Xmm xa = xmm(ra), xb = xmm(rb);
    switch (op) {
      case OP_ADD:
        a.addsd(xa, xb);
        break;
      case OP_SUB:
        a.subsd(xa, xb);
        break;
      case OP_MUL:
        a.mulsd(xa, xb);
        break;
      default:
        a.divsd(xa, xb);
        break;
    }
  } else {
    if (op == OP_DIV || op == OP_POW) return intDivide(op);
    const int ra = inReg(t - 1);
    const int rb = inReg(t, 1u << ra);
    const x86::Gpd ga = gpd(ra), gb = gpd(rb);
    switch (op) {
      case OP_ADD:
        a.add(ga, gb);
        break;
      case OP_SUB:
        a.sub(ga, gb);
        break;
      default:
        a.imul(ga, gb);
        break;
    }
  }
  drop(1);
  return true;
}

template <bool Real>
bool Translator<Real>::intDivide(uint8_t op) {
  x86::Assembler& a = *a_;
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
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
  if (op == OP_POW) a.mov(x86::eax, x86::edx);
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
  const int rb = inReg(t, 1u << ra);
  if constexpr (Real) {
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
    const x86::Gpd ga = gpd(ra), gb = gpd(rb);
    a.cmp(ga, gb);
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
  const int rb = inReg(t, 1u << ra);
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
  if (to->height < 0) to->height = static_cast<int>(h);
  if (to->height != h) return false;
  to->used = true;
  const Label isFalse = a.newLabel(), next = a.newLabel();
  compareOperands(cmp.op, ra, rb);
  jumpOnCompare(cmp.op, false, isFalse);
  storeOne();
  if (branch.op == OP_WHILEZ) jumpIfPending(to->label);
  a.jmp(next);
  a.bind(isFalse);
  a.mov(result, 0);
  a.jmp(to->label);
  a.bind(next);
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
    return true;
  }
  const int ra = inReg(t - 1);
  const int rb = inReg(t, 1u << ra);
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

template <bool Real>
bool Translator<Real>::callFunction(const Insn& in, intptr_t m) {
  x86::Assembler& a = *a_;
  enters_ = true;
  const intptr_t h = static_cast<intptr_t>(vs_.size());
  const intptr_t argAt = h - (m + 1);
  flushAll();
  // The function record is read when the call runs, as the interpreter does.
  a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
  a.mov(x86::rax, x86::qword_ptr(x86::rax));
  a.mov(x86::edi, static_cast<int32_t>(m));
  a.lea(x86::rsi, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
  a.lea(x86::rdx, x86::ptr(context_));
  static_assert(offsetof(FuncRecord, entry) == 0);
  a.call(x86::qword_ptr(x86::rax));
  calls_ = true;
  const uint32_t listAt = in.at + 1;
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
  setHeight(argAt);
  pushResult();
  return true;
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
    // The callee is read when the call runs, as the interpreter does.
    a.mov(x86::rax, reinterpret_cast<uint64_t>(W_ + in.wi));
    a.mov(x86::rdi, x86::qword_ptr(x86::rax));
    a.lea(x86::rsi, x86::ptr(base(15), static_cast<int32_t>(argAt * kElem)));
    callAbsolute(reinterpret_cast<const void*>(helpers_.callSame));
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
    case OP_POW:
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
      a.mov(mem(base(15), (h - 1) * kElem), 0);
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
        a.mov(mem(base(15), wp[2] * kElem), 0);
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
      a.mov(mem(base(15), (wp[0] + 1) * kElem), 0);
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
      if (op >= kFirstLevelBase && op < kFirstLevelBase + kFirstLevelCount)
        return needs(1) && firstLevel(op);
      return false;
  }
}

// Instructions that never fall through to the next one.
bool endsBlock(uint8_t op) {
  return op == OP_END || op == OP_RETURN || op == OP_LOOP || op == OP_BREAK || op == OP_CONTINUE ||
         op == OP_WHICHOUT;
}

// The body is called with the parameters, the automatic variables' base, the static
// variables and constants, and the evaluation stack in rdi, rsi, rdx and rcx. It keeps
// them in callee-saved registers (only those it uses). A body that calls the
// interpreter's routines also builds their frame (JitFrame) on its own stack and keeps
// its address in rbx; any body that calls out has an 8-byte scratch cell at [rsp] and
// keeps the stack 16-byte aligned.
struct Saved {
  int id;
  const x86::Gp& from;  // the argument register it is loaded from
};

template <bool Real>
int Translator<Real>::frameBytes(uint32_t bases, bool calls) const {
  int pushed = 0;
  for (int id : {3, 12, 13, 14, 15})
    pushed += (bases >> id) & 1;
  if (!calls) return 0;
  const int need = 8 + ((bases >> 3) & 1 ? static_cast<int>(sizeof(JitFrame<T>)) : 0);
  // On entry rsp is 8 below a 16-byte boundary; the pushes and this keep calls aligned.
  int bytes = need;
  while ((8 + 8 * pushed + bytes) % 16 != 0)
    bytes += 8;
  return bytes;
}

template <bool Real>
void Translator<Real>::prologue(uint32_t bases, bool calls) {
  using F = JitFrame<T>;
  if (leaf_) {
    for (const CachedVar& c : cached_)
      a_->movsd(xmm(c.reg), var(c.index));
    return;
  }
  const Saved kSaved[] = {{12, x86::rdi}, {13, x86::rsi}, {14, x86::rdx}, {15, x86::rcx}};
  x86::Assembler& a = *a_;
  if (bases & (1u << 3)) a.push(x86::rbx);
  for (const Saved& r : kSaved) {
    if (bases & (1u << r.id)) a.push(x86::gpq(static_cast<uint32_t>(r.id)));
  }
  const int bytes = frameBytes(bases, calls);
  if (bytes) a.sub(x86::rsp, bytes);
  if (bases & (1u << 3)) {
    a.lea(x86::rbx, x86::ptr(x86::rsp, 8));
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, args)), x86::rdi);
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, autos)), x86::rsi);
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, data)), x86::rdx);
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, stackBase)), x86::rcx);
    a.mov(x86::rax, reinterpret_cast<uint64_t>(e_));
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, e)), x86::rax);
    a.lea(x86::rax, x86::ptr(context_));
    a.mov(x86::qword_ptr(x86::rbx, offsetof(F, ctx)), x86::rax);
  }
  for (const Saved& r : kSaved) {
    if (bases & (1u << r.id)) a.mov(x86::gpq(static_cast<uint32_t>(r.id)), r.from);
  }
}

template <bool Real>
void Translator<Real>::epilogue(uint32_t bases, bool calls) {
  x86::Assembler& a = *a_;
  if (leaf_) {
    for (const CachedVar& c : cached_)
      a.movsd(var(c.index), xmm(c.reg));
    a.ret();
    return;
  }
  const int bytes = frameBytes(bases, calls);
  if (bytes) a.add(x86::rsp, bytes);
  for (int id : {15, 14, 13, 12, 3}) {
    if (bases & (1u << id)) a.pop(x86::gpq(static_cast<uint32_t>(id)));
  }
  a.ret();
}

// Assembles the whole expression with a prologue for `bases` and `calls`; with
// `place`, puts the code into executable memory and returns its entry, otherwise
// only finds out what the body uses (bases_, calls_) and returns a non-null dummy.
template <bool Real>
void* Translator<Real>::assemble(uint32_t bases, bool calls, bool place) {
  Failed failed;
  CodeHolder holder;
  holder.init(Environment::host());
  holder.setErrorHandler(&failed);
  x86::Assembler assembler(&holder);
  a_ = &assembler;
  x86::Assembler& a = assembler;
  vs_.clear();
  used_ = cachedRegs_;
  bases_ = 0;
  calls_ = false;
  enters_ = false;
  ok_ = true;
  epilogue_ = a.newLabel();
  one_ = a.newLabel();
  absMask_ = a.newLabel();
  signMask_ = a.newLabel();
  context_ = a.newLabel();
  for (auto& t : targets_) {
    if (t) *t = Target{a.newLabel()};
  }
  prologue(bases, calls);

  bool reachable = true;
  for (std::size_t i = 0; i < insns_.size(); ++i) {
    const Insn& in = insns_[i];
    if (Target* t = target(in.at)) {
      if (reachable) {
        flushAll();
        const auto h = static_cast<int>(vs_.size());
        if (t->height < 0) t->height = h;
        if (t->height != h) return nullptr;
      } else if (t->height >= 0) {
        setHeight(t->height);
        reachable = true;
      }
      if (reachable) {
        a.bind(t->label);
        t->bound = true;
      }
    }
    if (!reachable) continue;
    // A comparison that only decides an IFZ or WHILEZ right after it branches on the
    // flags instead of making its 0 or 1 first.
    if (i + 1 < insns_.size() && in.op >= OP_GT && in.op <= OP_NE &&
        (insns_[i + 1].op == OP_IFZ || insns_[i + 1].op == OP_WHILEZ) &&
        !target(insns_[i + 1].at) && vs_.size() >= 2) {
      if (!compareAndBranch(in, insns_[i + 1]) || !ok_ || failed.failed) return nullptr;
      ++i;
      continue;
    }
    if (!emit(in) || !ok_ || failed.failed) return nullptr;
    if (endsBlock(in.op)) reachable = false;
  }
  // The last instruction is END; running past it cannot happen.
  if (reachable) return nullptr;
  for (const auto& t : targets_) {
    if (t && t->used && !t->bound) return nullptr;
  }
  a.bind(epilogue_);
  epilogue(bases, calls);

  a.align(AlignMode::kData, 16);
  a.bind(absMask_);
  a.embedUInt64(0x7FFFFFFFFFFFFFFFull, 2);
  a.bind(signMask_);
  a.embedUInt64(0x8000000000000000ull, 2);
  a.bind(one_);
  a.embedDouble(1.0);
  // The call context every function and routine of this expression receives: its kind
  // and its handle, constant for all its activations.
  a.align(AlignMode::kData, 16);
  a.bind(context_);
  static_assert(sizeof(LvxCallContext) == 16 && offsetof(LvxCallContext, handle) == 8);
  a.embedUInt64(static_cast<uint64_t>(Real ? LVX_REAL : LVX_INT));
  a.embedUInt64(reinterpret_cast<uint64_t>(e_));
  if (failed.failed) return nullptr;
  if (!place) return this;

  if (holder.flatten() != kErrorOk || holder.resolveUnresolvedLinks() != kErrorOk) return nullptr;
  const std::size_t size = holder.codeSize();
  void* rx = nullptr;
  void* rw = nullptr;
  if (codeMemory()->alloc(&rx, &rw, size) != kErrorOk) return nullptr;
  if (holder.relocateToBase(reinterpret_cast<uint64_t>(rx)) != kErrorOk ||
      holder.copyFlattenedData(rw, size, CopySectionFlags::kPadTargetBuffer) != kErrorOk) {
    codeMemory()->release(rx);
    return nullptr;
  }
  return rx;
}

// The variables a leaf real body names, in the order it first names them, up to six,
// in xmm15 downwards; none when it touches cells (a cell may be one of its variables).
template <bool Real>
void Translator<Real>::chooseCachedVars() {
  cached_.clear();
  cachedRegs_ = 0;
  for (const Insn& in : insns_) {
    switch (in.op) {
      case OP_PUSHA:
      case OP_STOREA:
      case OP_INCA:
      case OP_DECA:
      case OP_AINC:
      case OP_ADEC:
        cached_.clear();
        cachedRegs_ = 0;
        return;
      case OP_PUSHV:
      case OP_STOREV:
      case OP_INCV:
      case OP_DECV:
      case OP_VINC:
      case OP_VDEC: {
        const intptr_t k = W_[in.wi];
        if (!fits(k) || cachedVar(k) || cached_.size() >= 6) break;
        const int reg = 15 - static_cast<int>(cached_.size());
        cached_.push_back(CachedVar{k, reg});
        cachedRegs_ |= 1u << reg;
        break;
      }
      default:
        break;
    }
  }
}

// Twice: the first pass finds which callee-saved registers the body uses and whether
// it calls out; the second places the code with a prologue for exactly those.
template <bool Real>
void* Translator<Real>::translate() {
  if (!decode()) return nullptr;
  constexpr uint32_t kAll = (1u << 3) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15);
  if (!assemble(kAll, true, false)) return nullptr;
  const uint32_t bases = bases_;
  const bool calls = calls_;
  leaf_ = Real && !calls;
  if (leaf_) chooseCachedVars();
  void* entry = assemble(bases, calls, true);
  // A leaf body's registers are its arguments: what it uses of them does not matter.
  if (entry && (calls_ != calls || (!leaf_ && bases_ != bases))) {
    codeMemory()->release(entry);  // cannot happen: both passes emit the same body
    return nullptr;
  }
  return entry;
}

template <bool Real>
void* translateKind(ExprRecord* e, const JitHelpers<std::conditional_t<Real, double, int32_t>>& h) {
  std::lock_guard<std::mutex> lock(g_translateLock);
  intptr_t* word = &e->Words[kJitWord];
  const intptr_t state = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  if (state > kJitThreshold) return jitEntry(state);  // translated meanwhile
  if (state < 0) return nullptr;
  void* entry = nullptr;
  bool leaf = false;
  try {
    Translator<Real> t(e, h);
    entry = t.translate();
    leaf = t.entersNothing();
  } catch (...) {  // out of memory while translating: the interpreter goes on
    entry = nullptr;
  }
  if (entry) {
    g_translations.fetch_add(1, std::memory_order_relaxed);
    __atomic_store_n(word, reinterpret_cast<intptr_t>(entry) | (leaf ? kJitLeaf : 0),
                     __ATOMIC_RELEASE);
  } else {
    g_refusals.fetch_add(1, std::memory_order_relaxed);
    __atomic_store_n(word, kJitNever, __ATOMIC_RELEASE);
  }
  return entry;
}

}  // namespace

int jitMode() noexcept {
  return g_mode;
}

intptr_t jitInitialWord(int kind) noexcept {
  if (g_mode == 0 || kind == LVX_COMPLEX) return kJitNever;
  return g_mode == 2 ? kJitThreshold : 0;
}

void* jitTranslateInt(ExprRecord* e, const JitHelpers<int32_t>& helpers) {
  return translateKind<false>(e, helpers);
}

void* jitTranslateReal(ExprRecord* e, const JitHelpers<double>& helpers) {
  return translateKind<true>(e, helpers);
}

void jitRelease(ExprRecord* e) noexcept {
  if (!e->Words) return;
  std::lock_guard<std::mutex> lock(g_translateLock);
  intptr_t* word = &e->Words[kJitWord];
  const intptr_t state = *word;
  if (state > kJitThreshold) {
    void* rx = jitEntry(state);
    codeMemory()->release(rx);
  }
  *word = kJitNever;
}

void jitShutdown() noexcept {
  std::lock_guard<std::mutex> lock(g_translateLock);
  if (g_memory && g_memory->statistics().usedSize() == 0) {
    delete g_memory;
    g_memory = nullptr;
  }
}

JitStats jitStats() noexcept {
  std::lock_guard<std::mutex> lock(g_translateLock);
  if (!g_memory) return {g_translations.load(), g_refusals.load(), 0, 0};
  const JitAllocator::Statistics s = g_memory->statistics();
  return {g_translations.load(std::memory_order_relaxed),
          g_refusals.load(std::memory_order_relaxed), s.usedSize(), s.reservedSize()};
}

}  // namespace lvx
