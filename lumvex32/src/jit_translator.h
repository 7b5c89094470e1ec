// The machine-code tier's translator: one class per kind (integer, real) that turns an
// expression's instruction list into x86-64 code. jit.cpp holds the decoding, the
// stack entries, control flow, prologue/epilogue and placing the code; jit_emit.cpp
// the instructions themselves.
//
// The evaluation stack's height is known at every instruction (the instruction set's
// stack effects, and the depth operands of the loop instructions), so each stack
// entry has a fixed slot. Entries are kept lazily: a constant, a variable or a cell is
// only remembered where it is, and values live in registers until something needs
// them in memory. At every jump and jump target all entries are in their slots (the
// canonical state), so any path into a target finds the same layout; only where the
// values of a `which` meet is the top in a register (see joinTop). Before a call of
// the interpreter or of a host function every entry is in its slot (the callee may
// read arguments there and may change variables); before a libm call only registers
// are saved. Loads of a variable or cell that a store could change are made before
// the store.
//
// Registers while the code runs: rbx the frame, r12 the parameters, r13 the automatic
// variables, r14 the static variables (and integer constants that are not immediates),
// r15 the evaluation stack; a body that calls nothing keeps them in rdi, rsi, rdx and
// rcx, where they arrive (the parameters) or where it places them itself (the others,
// see JitLeafBody). A body whose calls only libm sees keeps its evaluation stack
// in its own frame instead; real constants are read from a copy in the code.
#pragma once

#include <asmjit/x86.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "expr.h"
#include "jit.h"

namespace lvx::jit_detail {

using namespace asmjit;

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
  One,    // the value 1
};
struct Entry {
  Loc loc = Loc::Slot;
  int reg = -1;
  intptr_t v = 0;
  // A register that holds exactly 0 or 1: the result of a comparison or of a logic
  // operation, while no other instruction has changed it.
  bool boolean = false;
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
  bool entersNothing() const { return !enters_ && !guarded_; }
  // After translate(): its only calls that can enter the executors are guarded ones
  // (max and min in place), which keep the run state and count themselves.
  bool entersOnlyGuarded() const { return !enters_ && guarded_; }
  // After translate(): the code never reads the pending run error (it has no loop), so
  // nothing that happens elsewhere while it runs changes what it does.
  bool readsNoError() const { return !readsError_; }
  // After translate(): the loop entries, by the code offset of the loop instruction's
  // target (see loopEntries_).
  const std::vector<std::pair<uint32_t, void*>>& loopEntries() const { return loopEntries_; }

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
  // Slot i of the evaluation stack: in Data, or in the body's own frame above the
  // scratch cell when nothing outside the body can see the stack (nativeSlots_).
  x86::Mem slot(intptr_t i) const {
    if (i > maxSlot_) maxSlot_ = i;
    if (nativeSlots_) return mem(x86::rsp, 8 + i * kElem);
    return mem(base(15), i * kElem);
  }
  mutable intptr_t maxSlot_ = -1;
  intptr_t frameSlots_ = 0;  // slots the frame holds (from the first pass)
  // The stack slots live in the frame: the body calls only libm (no routine of the
  // interpreter, no function, no expression), and its stack is small.
  bool nativeSlots_ = false;
  static constexpr intptr_t kMaxNativeSlots = 64;
  x86::Mem var(intptr_t k) const {
    if (k <= W_[kParaMax]) return mem(base(12), k * kElem);
    if (k < W_[kStaticFirst]) return mem(base(13), k * kElem);
    return mem(base(14), k * kElem);
  }
  // A compiled constant: a real one from a copy in the code's own data (so that the
  // body needs no base for it), an integer one from Data (integers are mostly
  // immediates instead).
  x86::Mem constant(intptr_t c) const {
    if constexpr (Real) {
      if (c >= W_[kVarCount] && c < W_[kDataCount]) {
        for (const auto& [index, label] : realConstants_)
          if (index == c) return x86::qword_ptr(label);
        realConstants_.emplace_back(c, a_->newLabel());
        return x86::qword_ptr(realConstants_.back().second);
      }
    }
    return mem(base(14), c * kElem);
  }
  mutable std::vector<std::pair<intptr_t, Label>> realConstants_;
  bool fits(intptr_t index) const {
    return index >= -(intptr_t{1} << 26) && index < (intptr_t{1} << 26);
  }

  // Registers of the pool: xmm2..xmm15 (real), r8d..r11d, esi, edi (integer; an
  // integer body that calls nothing keeps its bases in rdi, rsi, rdx and rcx and uses
  // r11 as its scratch register, so r8d..r10d and esi, edi where they hold no base).
  static constexpr int kPool[] = {Real ? 2 : 8,   Real ? 3 : 9,   Real ? 4 : 10,  Real ? 5 : 11,
                                  Real ? 6 : 6,   Real ? 7 : 7,   Real ? 8 : -1,  Real ? 9 : -1,
                                  Real ? 10 : -1, Real ? 11 : -1, Real ? 12 : -1, Real ? 13 : -1,
                                  Real ? 14 : -1, Real ? 15 : -1};
  x86::Xmm xmm(int id) const { return x86::xmm(static_cast<uint32_t>(id)); }
  x86::Gpd gpd(int id) const { return x86::gpd(static_cast<uint32_t>(id)); }

  int allocReg(uint32_t pinned = 0);
  void freeReg(int r) { used_ &= ~(1u << r); }
  void loadInto(const Entry& en, int r);
  // Register r to or from slot i of the evaluation stack.
  void toSlot(intptr_t i, int r) {
    if constexpr (Real)
      a_->movsd(slot(i), xmm(r));
    else
      a_->mov(slot(i), gpd(r));
  }
  void fromSlot(int r, intptr_t i) {
    if constexpr (Real)
      a_->movsd(xmm(r), slot(i));
    else
      a_->mov(gpd(r), slot(i));
  }
  int inReg(intptr_t i, uint32_t pinned = 0);
  void flush(intptr_t i);
  void flushAll();
  void saveRegs();                              // every register entry to its slot
  void materializeMemory(uint32_t pinned = 0);  // every variable and cell entry loaded
  void push(Entry en) { vs_.push_back(en); }
  void drop(intptr_t n);
  void keep(intptr_t n);  // S[t-n] := S[t]; t -= n
  void setHeight(intptr_t h);
  // The values of `which` meet in a register: the target after a which that only its
  // WHICHOUT jumps (forward) and the instruction before reach has every entry in its
  // slot except the top, which is in kJoinReg.
  static constexpr int kJoinReg = kPool[0];
  enum : uint8_t { kJoinUnknown, kJoinInRegister, kJoinNever };
  std::vector<uint8_t> joins_;  // per code offset (decode checked every target)
  bool joinsInRegister(intptr_t at) const {
    return joins_[static_cast<std::size_t>(at)] == kJoinInRegister;
  }
  void joinTop();  // everything below the top to its slot, the top into kJoinReg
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
  bool intDivideByConstant(uint8_t op, int32_t d);
  bool smallPower(bool square);
  void emitColdPowers();
  bool step(bool deref, intptr_t where, bool inc, bool pushOld);
  bool callFunction(const Insn& in, intptr_t m);
  bool callExpression(const Insn& in, intptr_t m);
  void selfCall(intptr_t argAt, const Label& slow);

  // The callee-saved registers the body uses (by register number) and whether it
  // calls anything; the prologue saves and loads only those.
  x86::Gp base(int id) const {
    bases_ |= 1u << id;
    if (leaf_) {  // a body that calls nothing keeps the arguments where they came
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
  // Scratch registers that are never a base: rcx and cl serve the integer kind when its
  // bases are callee-saved, r11 and r11b when they are the argument registers (leaf);
  // r11, r11b and r10b the real kind.
  x86::Gp scratch() const { return Real || leaf_ ? x86::r11 : x86::rcx; }
  x86::GpbLo byteB() const { return Real || leaf_ ? x86::r11b : x86::cl; }
  x86::GpbLo byteC() const { return Real ? x86::r10b : x86::dl; }
  // Pool registers a body may not allocate.
  // (An integer leaf body keeps r11 for scratch, and esi and edi while they hold the
  // bases of its automatic variables and its parameters.)
  uint32_t reserved() const {
    if (Real || !leaf_) return 0;
    return 1u << 11 | (placed_ & (1u << 13) ? 1u << 6 : 0) | (placed_ & (1u << 12) ? 1u << 7 : 0);
  }
  uint32_t placed_ = 0;  // the bases this pass's prologue provides
  // 64-bit constants the code reads from its data area (integer division by constants).
  std::vector<std::pair<Label, uint64_t>> constants64_;
  x86::Mem constant64(uint64_t v) {
    constants64_.emplace_back(a_->newLabel(), v);
    return x86::qword_ptr(constants64_.back().first);
  }
  bool leaf_ = false;
  // The code enters nothing (kJitLeaf): it places its first activation itself.
  bool selfPlaced_ = false;
  // Variables a leaf real body keeps in registers for its whole run (loaded at entry,
  // stored back at exit when the body writes them): nothing else can see them while it
  // runs.
  struct CachedVar {
    intptr_t index;
    int reg;
    bool written;
  };
  std::vector<CachedVar> cached_;
  uint32_t cachedRegs_ = 0;
  const CachedVar* cachedVar(intptr_t k) const {
    for (const CachedVar& c : cached_)
      if (c.index == k) return &c;
    return nullptr;
  }
  void chooseCachedVars();
  // x^2 and x^1 with the exponent a constant: the product (or x itself) where it is
  // provably what pow gives, otherwise a call of pow out of the way (see smallPower).
  struct ColdPower {
    Label entry, back;
    int reg;        // x in, the result out
    bool square;    // exponent 2 (else 1)
    uint32_t live;  // registers to keep across the call of pow
  };
  std::vector<ColdPower> coldPowers_;
  // max and min computed in place with their arguments in registers (see
  // extremeInPlace); the call for a record that no longer names them is out of the way.
  struct ColdCall {
    Label entry, back;
    intptr_t argAt, m, wi;
    std::vector<std::pair<int, intptr_t>> args;  // register, slot
    std::vector<std::pair<int, intptr_t>> live;  // the other values in registers
    int result;
  };
  std::vector<ColdCall> coldCalls_;
  bool extremeInPlace(const Insn& in, intptr_t m, bool max);
  void enterGuardedCall();
  void leaveGuardedCall();
  void emitColdCalls();
  // Where entry i can be read as an instruction's memory operand: its slot, a
  // constant, or a variable not kept in a register.
  std::optional<x86::Mem> memoryOperand(intptr_t i) const {
    const Entry& en = vs_[static_cast<std::size_t>(i)];
    switch (en.loc) {
      case Loc::Slot:
        return slot(i);
      case Loc::Const:
        return constant(en.v);
      case Loc::Var:
        if (!cachedVar(en.v)) return var(en.v);
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  // The value of a constant entry (compiled constants never change).
  const T* constantValue(const Entry& en) const {
    if (en.loc != Loc::Const || en.v < W_[kVarCount] || en.v >= W_[kDataCount]) return nullptr;
    return static_cast<const T*>(e_->Data) + en.v;
  }
  mutable uint32_t bases_ = 0;
  bool calls_ = false;
  bool enters_ = false;      // CALLF or an expression call
  bool guarded_ = false;     // a guarded CALLF (max, min in place)
  bool readsError_ = false;  // a pending-error test (loops)
  bool lastInsn_ = false;    // emitting the last instruction (the epilogue follows)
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
  Label entry_, epilogue_, one_, absMask_, signMask_, context_;
  bool ok_ = true;
  // Loop entries: where an interpreted activation that has looped long enough goes on
  // in the code (see jitLoopEntry). One per target of a LOOP, CONTINUE or UNTIL, entered
  // with the body's arguments: a prologue of its own, the evaluation stack below the
  // target's height copied into the frame when it lives there, then the target, whose
  // entries are all in their slots as at every jump.
  std::vector<bool> loopTargets_;  // per code offset (decode)
  std::vector<std::pair<uint32_t, Label>> loopLabels_;
  std::vector<std::pair<uint32_t, void*>> loopEntries_;
  void emitLoopEntries(uint32_t bases, bool calls);
};

// Instructions that never fall through to the next one.
bool endsBlock(uint8_t op);

// The instantiation lists of the members each source file defines.
#define LVX_JIT_MEMBERS_OF_JIT_CPP(Real)                           \
  template bool Translator<Real>::decode();                        \
  template int Translator<Real>::allocReg(uint32_t);               \
  template void Translator<Real>::loadInto(const Entry&, int);     \
  template int Translator<Real>::inReg(intptr_t, uint32_t);        \
  template void Translator<Real>::flush(intptr_t);                 \
  template void Translator<Real>::flushAll();                      \
  template void Translator<Real>::saveRegs();                      \
  template void Translator<Real>::materializeMemory(uint32_t);     \
  template void Translator<Real>::drop(intptr_t);                  \
  template void Translator<Real>::keep(intptr_t);                  \
  template void Translator<Real>::setHeight(intptr_t);             \
  template void Translator<Real>::joinTop();                       \
  template void Translator<Real>::zeroTop();                       \
  template void Translator<Real>::pushResult();                    \
  template void Translator<Real>::jumpIfTop(bool, const Label&);   \
  template void Translator<Real>::jumpIfPending(const Label&);     \
  template bool Translator<Real>::jumpTo(intptr_t, intptr_t, int); \
  template void Translator<Real>::callAbsolute(const void*);       \
  template void Translator<Real>::returnTop();                     \
  template void Translator<Real>::emitLoopEntries(uint32_t, bool); \
  template void* Translator<Real>::translate();
#define LVX_JIT_MEMBERS_OF_JIT_EMIT_CPP(Real)        \
  template bool Translator<Real>::emit(const Insn&); \
  template void Translator<Real>::emitColdPowers();  \
  template void Translator<Real>::emitColdCalls();   \
  template bool Translator<Real>::compareAndBranch(const Insn&, const Insn&);

}  // namespace lvx::jit_detail
