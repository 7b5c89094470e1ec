// The machine-code tier: its setting, the code memory, translating under a lock and
// releasing code (see jit.h), and the translator's decoding, stack entries, control
// flow, prologue and epilogue and placing of the code (the instructions themselves are
// in jit_emit.cpp; the translator's design in jit_translator.h).
#include "jit.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine.h"
#include "jit_translator.h"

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
// The loop entries of translated expressions that have loops (see jitLoopEntry), under
// g_translateLock; an expression's go with its code.
std::unordered_map<const ExprRecord*, std::vector<std::pair<uint32_t, void*>>> g_loopEntries;

}  // namespace

namespace jit_detail {

// ---- decoding ----

template <bool Real>
bool Translator<Real>::decode() {
  const intptr_t length = W_[kCodeLength];
  intptr_t ip = W_[kCodeStart], wi = kHeaderWords, ci = W_[kVarCount];
  if (ip < 0 || length <= ip) return false;
  std::vector<std::pair<intptr_t, std::pair<intptr_t, intptr_t>>> jumps;
  std::vector<bool> joining;  // per jump: a WHICHOUT jumping forward
  std::vector<bool> looping;  // per jump: the jump of a loop instruction (loop entries)
  while (ip < length) {
    Insn in{static_cast<uint32_t>(ip), code_[ip], ci, wi, 0, 0};
    if (in.op >= OP_COUNT) return false;
    ++ip;
    const intptr_t* wp = W_ + wi;
    const OperandFormat format = kOpInfo[in.op].format;
    if (const int j = jumpOperand(format); j >= 0) {
      jumps.push_back({wp[j], {wp[j + 1], wp[formatWords(format) - 1]}});
      joining.push_back(in.op == OP_WHICHOUT && wp[j] > in.at);
      looping.push_back(in.op == OP_LOOP || in.op == OP_CONTINUE || in.op == OP_UNTIL);
    }
    if (format == FMT_CONST) ++ci;
    wi += kOpInfo[in.op].words;
    if (hasWriteBacks(format)) {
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
  joins_.assign(static_cast<std::size_t>(length), kJoinUnknown);
  loopTargets_.assign(static_cast<std::size_t>(length), false);
  for (std::size_t k = 0; k < jumps.size(); ++k) {
    const auto& j = jumps[k];
    // A target must start an instruction, with the operand positions the linear
    // walk has there.
    if (j.first < 0 || j.first >= length) return false;
    uint8_t& join = joins_[static_cast<std::size_t>(j.first)];
    join = joining[k] && join != kJoinNever ? kJoinInRegister : kJoinNever;
    const int32_t i = insnAt[static_cast<std::size_t>(j.first)];
    if (i < 0) return false;
    const Insn& in = insns_[static_cast<std::size_t>(i)];
    if (in.ci != j.second.first || in.wi != j.second.second) return false;
    if (!targets_[static_cast<std::size_t>(j.first)])
      targets_[static_cast<std::size_t>(j.first)] = std::make_unique<Target>();
    if (looping[k]) loopTargets_[static_cast<std::size_t>(j.first)] = true;
  }
  return true;
}

// ---- stack entries ----

template <bool Real>
int Translator<Real>::allocReg(uint32_t pinned) {
  for (int r : kPool) {
    if (r >= 0 && !((used_ | reserved()) & (1u << r))) {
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
      case Loc::One:
        a.movsd(x, x86::ptr(one_));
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
        if (const T* k = constantValue(en))
          a.mov(g, *k);
        else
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
      case Loc::One:
        a.mov(g, 1);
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
  if (again.loc == Loc::Slot)
    fromSlot(r, i);
  else
    loadInto(again, r);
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
      toSlot(i, en.reg);
      freeReg(en.reg);
      break;
    case Loc::Zero:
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
  used_ = cachedRegs_;
}

template <bool Real>
void Translator<Real>::joinTop() {
  const intptr_t t = static_cast<intptr_t>(vs_.size()) - 1;
  for (intptr_t i = 0; i < t; ++i)
    flush(i);
  Entry& top = vs_[static_cast<std::size_t>(t)];
  if (top.loc == Loc::Reg && top.reg == kJoinReg) return;
  if (top.loc == Loc::Reg) freeReg(top.reg);  // (the join register is free: only top is left)
  if (top.loc == Loc::Slot)
    fromSlot(kJoinReg, t);
  else
    loadInto(top, kJoinReg);
  used_ |= 1u << kJoinReg;
  top = Entry{Loc::Reg, kJoinReg, 0};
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
  readsError_ = true;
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
  if (!lastInsn_) a_->jmp(epilogue_);  // the last instruction is followed by it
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
// its address in rbx; any body that calls out has an 8-byte scratch cell at [rsp]
// (followed by its evaluation stack when that lives in the frame) and keeps the stack
// 16-byte aligned.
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
  const int need = 8 + ((bases >> 3) & 1 ? static_cast<int>(sizeof(JitFrame<T>)) : 0) +
                   (nativeSlots_ ? static_cast<int>((frameSlots_ * kElem + 7) & ~7) : 0);
  // On entry rsp is 8 below a 16-byte boundary; the pushes and this keep calls aligned.
  int bytes = need;
  while ((8 + 8 * pushed + bytes) % 16 != 0)
    bytes += 8;
  return bytes;
}

template <bool Real>
void Translator<Real>::prologue(uint32_t bases, bool calls) {
  using F = JitFrame<T>;
  x86::Assembler& a = *a_;
  if (selfPlaced_) {
    // Code that enters nothing places itself (JitLeafBody): the first activation's
    // bases, in the expression's Data (which stays where it is while the code exists),
    // where they would have arrived; the frame, when there is one, records all three.
    T* const data = static_cast<T*>(e_->Data);
    const bool frame = !leaf_ && (bases & (1u << 3));
    if (frame || (bases & (1u << 13))) a.mov(x86::rsi, reinterpret_cast<uint64_t>(data));
    if (frame || (bases & (1u << 14))) a.mov(x86::rdx, reinterpret_cast<uint64_t>(data));
    if (frame || (bases & (1u << 15)))
      a.mov(x86::rcx, reinterpret_cast<uint64_t>(data + W_[kStackBase]));
  }
  if (leaf_) {
    for (const CachedVar& c : cached_)
      a.movsd(xmm(c.reg), var(c.index));
    return;
  }
  const Saved kSaved[] = {{12, x86::rdi}, {13, x86::rsi}, {14, x86::rdx}, {15, x86::rcx}};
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
      if (c.written) a.movsd(var(c.index), xmm(c.reg));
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
  coldPowers_.clear();
  coldCalls_.clear();
  constants64_.clear();
  realConstants_.clear();
  used_ = cachedRegs_;
  placed_ = bases;
  bases_ = 0;
  calls_ = false;
  enters_ = false;
  guarded_ = false;
  readsError_ = false;
  ok_ = true;
  epilogue_ = a.newLabel();
  one_ = a.newLabel();
  absMask_ = a.newLabel();
  signMask_ = a.newLabel();
  context_ = a.newLabel();
  for (auto& t : targets_) {
    if (t) *t = Target{a.newLabel()};
  }
  entry_ = a.newLabel();
  a.bind(entry_);
  prologue(bases, calls);

  bool reachable = true;
  for (std::size_t i = 0; i < insns_.size(); ++i) {
    const Insn& in = insns_[i];
    if (Target* t = target(in.at)) {
      const bool join = joinsInRegister(in.at);
      if (reachable) {
        if (join && !vs_.empty())
          joinTop();
        else
          flushAll();
        const auto h = static_cast<int>(vs_.size());
        if (t->height < 0) t->height = h;
        if (t->height != h || (join && h == 0)) return nullptr;
      } else if (t->height >= 0) {
        if (join && t->height == 0) return nullptr;
        setHeight(t->height);
        if (join) {
          vs_.back() = Entry{Loc::Reg, kJoinReg, 0};
          used_ |= 1u << kJoinReg;
        }
        reachable = true;
      }
      if (reachable) {
        a.bind(t->label);
        t->bound = true;
      }
    }
    if (!reachable) continue;
    // A comparison that only decides an IFZ, WHILEZ or WHICHZ right after it branches
    // on the flags instead of making its 0 or 1 first.
    if (i + 1 < insns_.size() && in.op >= OP_GT && in.op <= OP_NE &&
        (insns_[i + 1].op == OP_IFZ || insns_[i + 1].op == OP_WHILEZ ||
         insns_[i + 1].op == OP_WHICHZ) &&
        !target(insns_[i + 1].at) && vs_.size() >= 2) {
      if (!compareAndBranch(in, insns_[i + 1]) || !ok_ || failed.failed) return nullptr;
      ++i;
      continue;
    }
    lastInsn_ = i + 1 == insns_.size();
    if (!emit(in) || !ok_ || failed.failed) return nullptr;
    // Only the top can have changed; it stays known as 0 or 1 only after the
    // instructions that make it so.
    if (!vs_.empty() && !(in.op >= OP_GT && in.op <= OP_NE) && in.op != OP_AND && in.op != OP_OR &&
        in.op != OP_NOT)
      vs_.back().boolean = false;
    if (endsBlock(in.op)) reachable = false;
  }
  // The last instruction is END; running past it cannot happen.
  if (reachable) return nullptr;
  for (const auto& t : targets_) {
    if (t && t->used && !t->bound) return nullptr;
  }
  a.bind(epilogue_);
  epilogue(bases, calls);
  emitColdPowers();
  emitColdCalls();
  emitLoopEntries(bases, calls);

  a.align(AlignMode::kData, 16);
  a.bind(absMask_);
  a.embedUInt64(0x7FFFFFFFFFFFFFFFull, 2);
  a.bind(signMask_);
  a.embedUInt64(0x8000000000000000ull, 2);
  a.bind(one_);
  a.embedDouble(1.0);
  for (const auto& [label, value] : constants64_) {
    a.bind(label);
    a.embedUInt64(value);
  }
  for (const auto& [index, label] : realConstants_) {
    a.bind(label);
    a.embedDouble(static_cast<const double*>(e_->Data)[index]);
  }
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
  // Word 14 keeps four flags in the entry's low bits (blocks are 64-byte aligned).
  if (reinterpret_cast<uintptr_t>(rx) & kJitFlags) {
    codeMemory()->release(rx);
    return nullptr;
  }
  if (holder.relocateToBase(reinterpret_cast<uint64_t>(rx)) != kErrorOk ||
      holder.copyFlattenedData(rw, size, CopySectionFlags::kPadTargetBuffer) != kErrorOk) {
    codeMemory()->release(rx);
    return nullptr;
  }
  loopEntries_.clear();
  for (const auto& [at, label] : loopLabels_)
    loopEntries_.emplace_back(at, static_cast<uint8_t*>(rx) + holder.labelOffsetFromBase(label));
  return rx;
}

// The loop entries (see loopEntries_): after the body, each with the prologue of the
// body's main entry.
template <bool Real>
void Translator<Real>::emitLoopEntries(uint32_t bases, bool calls) {
  x86::Assembler& a = *a_;
  loopLabels_.clear();
  for (std::size_t at = 0; at < targets_.size(); ++at) {
    const Target* t = targets_[at].get();
    if (!t || !loopTargets_[at] || !t->bound || t->height < 0) continue;
    const Label entry = a.newLabel();
    a.bind(entry);
    prologue(bases, calls);
    if (nativeSlots_) {
      // The interpreter's evaluation stack arrives in rcx, which a body whose stack is
      // in its frame does not load (it has no frame record either).
      for (intptr_t i = 0; i < t->height; ++i) {
        if constexpr (Real) {
          a.mov(x86::rax, x86::qword_ptr(x86::rcx, static_cast<int32_t>(i * kElem)));
          a.mov(slot(i), x86::rax);
        } else {
          a.mov(x86::eax, x86::dword_ptr(x86::rcx, static_cast<int32_t>(i * kElem)));
          a.mov(slot(i), x86::eax);
        }
      }
    }
    a.jmp(t->label);
    loopLabels_.emplace_back(static_cast<uint32_t>(at), entry);
  }
}

// The variables a leaf real body names, in the order it first names them, up to six,
// in xmm15 downwards; none when it touches cells (a cell may be one of its variables).
template <bool Real>
void Translator<Real>::chooseCachedVars() {
  cached_.clear();
  cachedRegs_ = 0;
  for (const Insn& in : insns_) {
    switch (kOpInfo[in.op].format) {
      case FMT_CELL:
        cached_.clear();
        cachedRegs_ = 0;
        return;
      case FMT_VAR: {
        const intptr_t k = W_[in.wi];
        const bool writes = in.op != OP_PUSHV;
        bool known = false;
        for (CachedVar& c : cached_) {
          if (c.index == k) {
            c.written |= writes;
            known = true;
          }
        }
        if (known || !fits(k) || cached_.size() >= 6) break;
        const int reg = 15 - static_cast<int>(cached_.size());
        cached_.push_back(CachedVar{k, reg, writes});
        cachedRegs_ |= 1u << reg;
        break;
      }
      default:
        break;
    }
  }
}

// Twice: the first pass finds which callee-saved registers the body uses and whether
// it calls out; the second places the code with a prologue for exactly those (a third
// when a leaf body's own layout needs one more).
template <bool Real>
void* Translator<Real>::translate() {
  if (!decode()) return nullptr;
  constexpr uint32_t kAll = (1u << 3) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 15);
  if (!assemble(kAll, true, false)) return nullptr;
  uint32_t bases = bases_;
  const bool calls = calls_;
  leaf_ = !calls;
  selfPlaced_ = !enters_ && !guarded_;
  if (Real && leaf_) chooseCachedVars();
  // (maxSlot_ is the highest slot the first pass used: the frame holds that many.)
  nativeSlots_ =
      calls && !(bases & (1u << 3)) && !enters_ && !guarded_ && maxSlot_ < kMaxNativeSlots;
  if (nativeSlots_) bases &= ~(1u << 15);
  frameSlots_ = maxSlot_ + 1;
  void* entry = assemble(bases, calls, true);
  constexpr uint32_t kPlacedByLeaf = (1u << 13) | (1u << 14) | (1u << 15);
  if (entry && leaf_ && (bases_ & ~bases & kPlacedByLeaf) != 0) {
    // A leaf integer body has fewer registers and may need its evaluation stack where
    // the first pass did not: once more, placing that base as well.
    codeMemory()->release(entry);
    bases |= bases_;
    entry = assemble(bases, calls, true);
  }
  if (entry && nativeSlots_ && maxSlot_ >= frameSlots_) {
    codeMemory()->release(entry);  // cannot happen: both passes use the same slots
    return nullptr;
  }
  // A leaf body loads the bases the first pass found (besides the parameters').
  if (entry &&
      (calls_ != calls || (leaf_ ? (bases_ & ~bases & kPlacedByLeaf) != 0 : bases_ != bases))) {
    codeMemory()->release(entry);  // cannot happen: both passes emit the same body
    return nullptr;
  }
  return entry;
}

LVX_JIT_MEMBERS_OF_JIT_CPP(true)
LVX_JIT_MEMBERS_OF_JIT_CPP(false)

}  // namespace jit_detail

namespace {

using jit_detail::Translator;

template <bool Real>
void* translateKind(ExprRecord* e, const JitHelpers<std::conditional_t<Real, double, int32_t>>& h) {
  std::lock_guard<std::mutex> lock(g_translateLock);
  intptr_t* word = &e->Words[kJitWord];
  const intptr_t state = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  if (state > kJitThreshold) return jitEntry(state);  // translated meanwhile
  if (state < 0) return nullptr;
  void* entry = nullptr;
  intptr_t flags = 0;
  try {
    Translator<Real> t(e, h);
    entry = t.translate();
    if (t.entersNothing())
      flags = kJitLeaf | (t.readsNoError() ? kJitDirect : 0);
    else if (t.entersOnlyGuarded())
      flags = kJitGuardedLeaf | (t.readsNoError() ? kJitGuardedDirect : 0);
    if (entry && !t.loopEntries().empty()) g_loopEntries[e] = t.loopEntries();
  } catch (...) {  // out of memory while translating: the interpreter goes on
    if (entry) codeMemory()->release(entry);
    g_loopEntries.erase(e);
    entry = nullptr;
  }
  if (entry) {
    g_translations.fetch_add(1, std::memory_order_relaxed);
    __atomic_store_n(word, reinterpret_cast<intptr_t>(entry) | flags, __ATOMIC_RELEASE);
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

void* jitLoopEntry(const ExprRecord* e, intptr_t codeOffset) noexcept {
  std::lock_guard<std::mutex> lock(g_translateLock);
  const auto found = g_loopEntries.find(e);
  if (found == g_loopEntries.end()) return nullptr;
  for (const auto& [at, entry] : found->second) {
    if (at == codeOffset) return entry;
  }
  return nullptr;
}

uintptr_t g_jitLoopRounds = kJitLoopRounds;

void jitRelease(ExprRecord* e) noexcept {
  if (!e->Words) return;
  std::lock_guard<std::mutex> lock(g_translateLock);
  intptr_t* word = &e->Words[kJitWord];
  const intptr_t state = *word;
  if (state > kJitThreshold) {
    void* rx = jitEntry(state);
    codeMemory()->release(rx);
    g_loopEntries.erase(e);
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
