// Code generation: one left-to-right pass over the tokens with an operator stack,
// emitting instructions and operand words, folding constant subexpressions (fold.h),
// and finishing the header words.
//
// The stack height counts exactly what the instructions push and pop: an assignment
// takes its target's push back uncounted, an increment replaces the push it follows,
// and `break()`/`continue()` stand for one value like any other element. Loop depths
// come from this count, and `BREAK` leaves 0 in the loop's own slot (height + 1).
#include <cstring>
#include <initializer_list>

#include "compiler.h"
#include "fold.h"
#include "registry.h"

namespace lvx {
namespace {

struct Paren {
  intptr_t value;
  int32_t commas;
  int32_t startTok;
  uint8_t kind;
};

struct Pending {
  intptr_t first;
  intptr_t second;  // -1 for an assignment
  int32_t paren;
  uint8_t code;
};

// Where a jump lands: the code position, the constant index and the word index the
// executor resumes with. Every jump instruction carries these three operands.
struct JumpTarget {
  int32_t codePos;
  int32_t constIdx;
  int32_t wordPos;
};

// Entries of the flow stack: loops, and jumps whose target is not known yet.
enum FlowKind : uint8_t {
  F_WHILE,      // a while loop
  F_UNTIL,      // an until loop
  F_IF,         // IFZ: to the ENDIF of its if
  F_EXIT,       // WHILEZ: past the LOOP of its while
  F_BREAK,      // BREAK: past the end of the innermost loop
  F_WHICH_Z,    // WHICHZ: to the next condition of its which
  F_WHICH_OUT,  // WHICHOUT: past the end of its which
};

inline FlowKind loopKind(uint8_t keyword) {
  return keyword == T_WHILE ? F_WHILE : F_UNTIL;
}

struct Flow {
  union {
    JumpTarget loop;  // a loop: the state at its keyword, where it jumps back to
    int32_t operand;  // a pending jump: the first of its jump operand words
  };
  int32_t height;  // a loop: the stack height at its keyword
  int32_t paren;   // the bracket the entry belongs to
  uint8_t kind;    // FlowKind
};

// A call token, its instruction and its argument error follow the order of the kinds.
static_assert(T_CALL_REAL == T_CALL_INT + 1 && T_CALL_COMPLEX == T_CALL_INT + 2);
static_assert(OP_CALLR == OP_CALLI + 1 && OP_CALLC == OP_CALLI + 2);

LvxCompileCode callArgumentsError(int calleeKind) {
  switch (calleeKind) {
    case LVX_INT:
      return LVX_COMPILE_INT_CALL_ARGUMENTS;
    case LVX_REAL:
      return LVX_COMPILE_REAL_CALL_ARGUMENTS;
    default:
      return LVX_COMPILE_COMPLEX_CALL_ARGUMENTS;
  }
}

static_assert(sizeof(Paren) <= kParenElemSize);
static_assert(sizeof(Pending) <= kPendingElemSize);
static_assert(sizeof(Flow) <= kFlowElemSize);

class Generator {
 public:
  explicit Generator(Compile& c)
      : c_(c),
        table_(operatorTable(c.kind)),
        parens_(static_cast<Paren*>(engine().work.paren.data)),
        pending_(static_cast<Pending*>(engine().work.pending.data)),
        flows_(static_cast<Flow*>(engine().work.flow.data)),
        ops_(c.shadow),
        history_(static_cast<int32_t*>(engine().work.history.data)),
        historyCap_(engine().work.history.capacity) {}

  Pass run();

 private:
  // ---- emitting ----
  void op(uint8_t o) {
    if (c_.codePos >= c_.codeCap - 1 || nHistory_ >= historyCap_) {
      overflow_ = Area::Code;
      return;
    }
    history_[nHistory_++] = c_.codePos;
    c_.code[c_.codePos++] = o;
  }
  void byte(uint8_t b) {
    if (c_.codePos >= c_.codeCap - 1) {
      overflow_ = Area::Code;
      return;
    }
    c_.code[c_.codePos++] = b;
  }
  int32_t word(intptr_t w) {
    if (c_.wordPos >= c_.wordCap - c_.depCount) {
      overflow_ = Area::Words;
      return c_.wordPos;
    }
    c_.words[c_.wordPos] = w;
    return c_.wordPos++;
  }
  bool lastIs(uint8_t o, int32_t back = 0) const {
    return nHistory_ > back && c_.code[history_[nHistory_ - 1 - back]] == o;
  }
  // The code position of the last instruction, dropped from the history.
  int32_t popInstruction() { return history_[--nHistory_]; }
  int32_t lastInstruction() const { return history_[nHistory_ - 1]; }

  // ---- jumps ----
  // The state the next instruction starts with.
  JumpTarget here() const { return {c_.codePos, constIdx_, c_.wordPos}; }
  // Writes jump operands: code position and constant index, the `middle` operands
  // (a depth or a count), then the word index. Returns the first operand's word
  // index, so that a forward jump can be patched once its target is known.
  int32_t jumpOperands(const JumpTarget& t, std::initializer_list<intptr_t> middle = {}) {
    const int32_t first = word(t.codePos);
    word(t.constIdx);
    for (intptr_t m : middle)
      word(m);
    word(t.wordPos);
    return first;
  }
  // A forward jump whose target comes later: placeholder operands.
  int32_t forwardJump(std::initializer_list<intptr_t> middle = {}) {
    return jumpOperands({0, 0, 0}, middle);
  }
  // Fills the jump operands that start at word `w` with the target `t`; `middle` is
  // the number of operands between the constant index and the word index.
  void patch(int32_t w, const JumpTarget& t, int middle = 0) {
    c_.words[w] = t.codePos;
    c_.words[w + 1] = t.constIdx;
    c_.words[w + 2 + middle] = t.wordPos;
  }
  // Jumps back to the loop of flow entry `le` (LOOP and CONTINUE).
  void loopBack(uint8_t instruction, const Flow& le) {
    op(instruction);
    jumpOperands(le.loop, {le.height});
  }
  void push(int n = 1) {
    h_ += n;
    if (h_ > maxH_) maxH_ = h_;
  }

  // ---- stacks ----
  Pass pushParen(uint8_t kind, intptr_t value, int32_t commas, int32_t startTok) {
    if (nParen_ + 2 > engine().work.paren.capacity) return c_.areaFull(Area::Paren);
    parens_[nParen_++] = {value, commas, startTok, kind};
    return Pass::Ok;
  }
  Pass pushPending(intptr_t first, intptr_t second, uint8_t code) {
    if (nPending_ + 2 > engine().work.pending.capacity) return c_.areaFull(Area::Pending);
    pending_[nPending_++] = {first, second, nParen_ - 1, code};
    return Pass::Ok;
  }
  Pass pushFlow(const Flow& f) {
    if (nFlow_ + 2 > engine().work.flow.capacity) return c_.areaFull(Area::Flow);
    flows_[nFlow_++] = f;
    return Pass::Ok;
  }
  Flow jumpEntry(FlowKind kind, int32_t operand) const {
    Flow f{};
    f.operand = operand;
    f.paren = nParen_ - 1;
    f.kind = kind;
    return f;
  }
  Flow loopEntry(FlowKind kind) const {
    Flow f{};
    f.loop = here();
    f.height = h_;
    f.paren = nParen_;
    f.kind = kind;
    return f;
  }
  int32_t innermostLoop() const {
    for (int32_t f = nFlow_ - 1; f >= 0; --f) {
      if (flows_[f].kind == F_WHILE || flows_[f].kind == F_UNTIL) return f;
    }
    return -1;
  }

  // ---- operators ----
  bool isOperatorEntry(uint8_t o) const { return o != '(' && o != ',' && table_.group[o] >= 0; }
  Pass reduce(int group);
  Pass emitOperator(uint8_t o);
  Pass foldBinary(uint8_t instruction);
  void foldFirstLevel(uint8_t instruction);
  // ---- the constant area ----
  // The names pass appended every constant in token order; code generation takes them
  // in the same order and keeps them packed below the ones still to come.
  void beginConstants();
  void takeConstant();
  void endConstants();

  // ---- tokens ----
  Pass token(int32_t& i);
  Pass closeElement(int32_t i, bool closing);
  Pass atComma(Paren& p);
  Pass closeGroup(Paren& p, int32_t closeTok);
  Pass writeBack();
  Pass tokens();
  Pass finish();

  Compile& c_;
  const OperatorTable& table_;
  Paren* parens_;
  Pending* pending_;
  Flow* flows_;
  uint8_t* ops_;
  int32_t* history_;  // code positions of the instructions, in order
  int32_t historyCap_;
  int32_t nParen_ = 0, nPending_ = 0, nFlow_ = 0, nOps_ = 0, nHistory_ = 0;
  int32_t h_ = -1, maxH_ = -1;
  int32_t constIdx_ = 0;         // the next constant's slot, after the folds so far
  int32_t readIdx_ = 0;          // the slot where the names pass put the next constant
  int32_t constEnd_ = 0;         // the end of the constants the names pass appended
  int32_t foldsBeforeLast_ = 0;  // folds while the last constant was still to come
  unsigned char lastConst_[sizeof(Complex)] = {};  // the last constant, as appended
  Area overflow_ = Area::Tokens;                   // Tokens: no overflow
};

// ---- folding ----

Pass Generator::foldBinary(uint8_t instruction) {
  // Code: ... PUSHC a, PUSHC b, op  ->  ... PUSHC (a op b)
  // The slot of b becomes free; the constants still to come close the gap as they are
  // taken (takeConstant), so nothing moves here.
  foldInstruction(c_.kind, instruction, c_.constSlot(constIdx_ - 2), 2);
  if (readIdx_ < constEnd_) ++foldsBeforeLast_;
  --constIdx_;
  --c_.constCount;
  popInstruction();
  c_.codePos = popInstruction();
  return Pass::Ok;
}

void Generator::takeConstant() {
  if (readIdx_ < constEnd_) {
    if (readIdx_ != constIdx_)
      std::memcpy(c_.constSlot(constIdx_), c_.constSlot(readIdx_), c_.elem());
    ++readIdx_;
  }
  ++constIdx_;
}

void Generator::beginConstants() {
  constIdx_ = c_.varCount;
  readIdx_ = c_.varCount;
  constEnd_ = c_.varCount + c_.constCount;
  foldsBeforeLast_ = 0;
  if (constEnd_ > c_.varCount) std::memcpy(lastConst_, c_.constSlot(constEnd_ - 1), c_.elem());
}

void Generator::endConstants() {
  // Constants no token took stay after the used ones, in order.
  const int32_t untaken = constEnd_ - readIdx_;
  if (untaken > 0 && readIdx_ != constIdx_) {
    std::memmove(c_.constSlot(constIdx_), c_.constSlot(readIdx_),
                 static_cast<std::size_t>(untaken) * c_.elem());
  }
  // The freed slots at the end: every fold that came before the last constant was
  // taken leaves a copy of that constant there, the others the second operand of
  // their fold (which is still in its slot).
  for (int32_t k = 1; k <= foldsBeforeLast_; ++k)
    std::memcpy(c_.constSlot(constEnd_ - k), lastConst_, c_.elem());
}

void Generator::foldFirstLevel(uint8_t instruction) {
  // Code: ... PUSHC a, f  ->  ... PUSHC f(a)
  foldInstruction(c_.kind, instruction, c_.constSlot(constIdx_ - 1), 1);
  c_.codePos = popInstruction();
}

Pass Generator::emitOperator(uint8_t o) {
  const uint8_t instruction = table_.instruction[o];
  switch (o) {
    case T_UPLUS:
      return Pass::Ok;
    case T_UMINUS:
    case '!':
      if (lastIs(OP_PUSHC)) {
        foldUnary(c_.kind, o == T_UMINUS, c_.constSlot(constIdx_ - 1));
      } else {
        op(instruction);
      }
      return Pass::Ok;
    case T_PREINC_V:
    case T_PREDEC_V:
    case T_PREINC_A:
    case T_PREDEC_A:
      c_.code[lastInstruction()] = instruction;
      return Pass::Ok;
    default:
      op(instruction);
      --h_;
      if (lastIs(OP_PUSHC, 1) && lastIs(OP_PUSHC, 2)) return foldBinary(instruction);
      return Pass::Ok;
  }
}

Pass Generator::reduce(int group) {
  while (nOps_ > 0 && isOperatorEntry(ops_[nOps_ - 1]) && table_.group[ops_[nOps_ - 1]] >= group) {
    if (Pass r = emitOperator(ops_[--nOps_]); r != Pass::Ok) return r;
  }
  return Pass::Ok;
}

Pass Generator::writeBack() {
  const int32_t paren = nParen_ - 1;
  while (nPending_ > 0 && pending_[nPending_ - 1].paren == paren) {
    const Pending& p = pending_[--nPending_];
    byte(p.code == T_LOCAL_ADDR ? kWriteBackVar : kWriteBackCell);
    word(p.first);
    word(p.second);
  }
  byte(0);
  return Pass::Ok;
}

Pass Generator::atComma(Paren& p) {
  const int32_t commas = p.commas;
  switch (p.kind) {
    case T_IF:
      if (commas == 0) {
        op(OP_IFZ);
        return pushFlow(jumpEntry(F_IF, forwardJump()));
      }
      return Pass::Ok;
    case T_WHILE:
      if (commas == 0) {
        op(OP_WHILEZ);
        return pushFlow(jumpEntry(F_EXIT, forwardJump()));
      }
      return Pass::Ok;
    case T_WHICH:
      if (commas % 2 == 0) {
        op(OP_WHICHZ);
        return pushFlow(jumpEntry(F_WHICH_Z, forwardJump()));
      } else {
        op(OP_WHICHOUT);
        const int32_t w = forwardJump({commas});
        if (nFlow_ > 0 && flows_[nFlow_ - 1].kind == F_WHICH_Z)
          patch(flows_[nFlow_ - 1].operand, here());
        return pushFlow(jumpEntry(F_WHICH_OUT, w));
      }
    default:
      return Pass::Ok;
  }
}

Pass Generator::closeGroup(Paren& p, int32_t closeTok) {
  const int32_t n = p.commas;
  auto argError = [&](LvxCompileCode code) {
    return c_.error(code, c_.start[p.startTok], c_.end[closeTok]);
  };
  switch (p.kind) {
    case 0:
      if (n > 0) {
        op(OP_KEEP);
        word(n);
      }
      return Pass::Ok;
    case T_FIRST_LEVEL: {
      if (n != 0) return argError(LVX_COMPILE_FIRST_LEVEL_ARGUMENTS);
      const auto fn = static_cast<uint8_t>(p.value);
      if (fn == OP_RETURN) {
        op(OP_END);
        return Pass::Ok;
      }
      const bool constant = lastIs(OP_PUSHC);
      op(fn);
      if (constant) foldFirstLevel(fn);
      return Pass::Ok;
    }
    case T_CALL_INT:
    case T_CALL_REAL:
    case T_CALL_COMPLEX: {
      auto* callee = reinterpret_cast<ExprRecord*>(p.value);
      const int calleeKind = p.kind - T_CALL_INT + LVX_INT;
      const intptr_t pm = callee == c_.rec ? c_.paraMax : callee->Words[kParaMax];
      const intptr_t want = calleeKind == LVX_COMPLEX && c_.kind != LVX_COMPLEX ? 2 * pm + 1 : pm;
      if (n != want) return argError(callArgumentsError(calleeKind));
      op(static_cast<uint8_t>(OP_CALLI + calleeKind - LVX_INT));
      word(p.value);
      word(n);
      return writeBack();
    }
    case T_CALL_FUNC: {
      const auto* f = reinterpret_cast<const FuncRecord*>(p.value);
      if (f->paramCount >= -1 && n != f->paramCount)
        return argError(LVX_COMPILE_SECOND_LEVEL_ARGUMENTS);
      op(OP_CALLF);
      word(p.value);
      word(n);
      return writeBack();
    }
    case T_IF: {
      if (n < 1) return argError(LVX_COMPILE_FLOW_TOO_FEW_ARGUMENTS);
      op(OP_ENDIF);
      word(n);
      patch(flows_[--nFlow_].operand, here());
      return Pass::Ok;
    }
    case T_WHILE:
    case T_UNTIL: {
      if (n < 1) return argError(LVX_COMPILE_FLOW_TOO_FEW_ARGUMENTS);
      const int32_t loop = innermostLoop();
      const Flow le = flows_[loop];
      if (p.kind == T_WHILE) {
        loopBack(OP_LOOP, le);
      } else {
        op(OP_UNTIL);
        word(le.height);
        jumpOperands(le.loop);
      }
      // Everything that leaves the loop lands after it: its BREAKs (with the loop's
      // own slot as depth) and the WHILEZ exit.
      const JumpTarget after = here();
      for (int32_t f = loop + 1; f < nFlow_; ++f) {
        const int32_t w = flows_[f].operand;
        if (flows_[f].kind == F_BREAK) {
          c_.words[w + 2] = le.height + 1;
          patch(w, after, 1);
        } else {
          patch(w, after);
        }
      }
      nFlow_ = loop;
      return Pass::Ok;
    }
    case T_WHICH: {
      if (n < 1) return argError(LVX_COMPILE_FLOW_TOO_FEW_ARGUMENTS);
      if (n % 2 == 0) {
        op(OP_WHICHDEF);
        word(n);
      } else {
        p.commas = n;
        if (Pass r = atComma(p); r != Pass::Ok) return r;
        op(OP_WHICHERR);
        word(n);
      }
      const int32_t paren = nParen_ - 1;
      while (nFlow_ > 0 && flows_[nFlow_ - 1].paren == paren &&
             (flows_[nFlow_ - 1].kind == F_WHICH_Z || flows_[nFlow_ - 1].kind == F_WHICH_OUT)) {
        const Flow& f = flows_[--nFlow_];
        if (f.kind == F_WHICH_OUT) patch(f.operand, here(), 1);
      }
      return Pass::Ok;
    }
    default:
      return Pass::Ok;
  }
}

Pass Generator::closeElement(int32_t i, bool closing) {
  if (Pass r = reduce(0); r != Pass::Ok) return r;
  Paren& p = parens_[nParen_ - 1];
  if (nPending_ > 0 && pending_[nPending_ - 1].paren == nParen_ - 1 &&
      pending_[nPending_ - 1].second == -1) {
    const Pending& a = pending_[--nPending_];
    op(a.code == OP_PUSHV ? OP_STOREV : OP_STOREA);
    word(a.first);
  }
  if (!closing) {
    if (Pass r = atComma(p); r != Pass::Ok) return r;
    ops_[nOps_++] = ',';
    ++p.commas;
    return Pass::Ok;
  }
  if (Pass r = closeGroup(p, i); r != Pass::Ok) return r;
  while (nOps_ > 0 && ops_[nOps_ - 1] != '(')
    --nOps_;
  if (nOps_ > 0) --nOps_;                 // the '('
  if (p.kind != 0 && nOps_ > 0) --nOps_;  // the function or keyword
  h_ -= p.commas;
  if (h_ > maxH_) maxH_ = h_;
  --nParen_;
  return Pass::Ok;
}

Pass Generator::token(int32_t& i) {
  const uint8_t t = c_.tok[i];
  switch (t) {
    case T_BLANK:
      return Pass::Ok;
    case '(':
      ops_[nOps_++] = '(';
      return pushParen(0, 0, 0, i);
    case T_NUMBER:
      op(OP_PUSHC);
      takeConstant();
      push();
      return Pass::Ok;
    case T_NAME:
    case T_CELL:
    case T_LOCAL_ADDR:
    case T_CELL_ADDR: {
      const bool local = t == T_NAME || t == T_LOCAL_ADDR;
      op(local ? OP_PUSHV : OP_PUSHA);
      word(c_.value[i]);
      push();
      if ((t == T_LOCAL_ADDR || t == T_CELL_ADDR) && nParen_ > 0) {
        const Paren& p = parens_[nParen_ - 1];
        if (p.kind >= T_CALL_INT && p.kind <= T_CALL_FUNC) {
          return pushPending(p.commas, c_.value[i], t);
        }
      }
      return Pass::Ok;
    }
    case '=': {
      // Take the target's push back: the store comes when the element closes.
      const uint8_t taken = c_.code[--c_.codePos];
      popInstruction();
      const intptr_t target = c_.words[--c_.wordPos];
      --h_;
      return pushPending(target, -1, taken);
    }
    case T_BREAK:
    case T_CONTINUE: {
      if (c_.tok[i + 1] != '(' || c_.tok[i + 2] != ')') {
        return c_.errorTokens(
            t == T_BREAK ? LVX_COMPILE_BREAK_ARGUMENTS : LVX_COMPILE_CONTINUE_ARGUMENTS, i, i);
      }
      const int32_t loop = innermostLoop();
      if (loop < 0)
        return c_.errorTokens(
            t == T_BREAK ? LVX_COMPILE_BREAK_OUTSIDE_LOOP : LVX_COMPILE_CONTINUE_OUTSIDE_LOOP, i,
            i);
      if (t == T_BREAK) {
        if (nFlow_ + 2 > engine().work.flow.capacity) return c_.areaFull(Area::Flow);
        for (int32_t f = nFlow_; f > loop + 1; --f)
          flows_[f] = flows_[f - 1];
        ++nFlow_;
        op(OP_BREAK);
        flows_[loop + 1] = jumpEntry(F_BREAK, forwardJump({0}));
      } else {
        loopBack(OP_CONTINUE, flows_[loop]);
      }
      push();
      i += 2;
      return Pass::Ok;
    }
    case T_POSTINC_V:
    case T_POSTDEC_V:
    case T_POSTINC_A:
    case T_POSTDEC_A:
      if (Pass r = reduce(table_.group[t]); r != Pass::Ok) return r;
      c_.code[lastInstruction()] = table_.instruction[t];
      return Pass::Ok;
    case ',':
      return closeElement(i, false);
    case ')':
      return closeElement(i, true);
    default:
      break;
  }
  if (t == T_WHILE || t == T_UNTIL) {
    if (Pass r = pushFlow(loopEntry(loopKind(t))); r != Pass::Ok) return r;
  }
  if (t >= T_FIRST_LEVEL && t <= T_WHICH) {
    const int32_t commas = c_.tok[i + 2] == ')' ? -1 : 0;
    const int32_t startTok = c_.start[i + 2] < c_.start[i] ? i + 2 : i;
    if (Pass r = pushParen(t, c_.value[i], commas, startTok); r != Pass::Ok) return r;
    ops_[nOps_++] = t;
    ops_[nOps_++] = '(';
    ++i;
    return Pass::Ok;
  }
  // Any other operator.
  if (Pass r = reduce(table_.group[t]); r != Pass::Ok) return r;
  ops_[nOps_++] = t;
  return Pass::Ok;
}

Pass Generator::finish() {
  intptr_t* W = c_.words;
  W[kCallers] = 0;
  W[kDepFirst] = c_.wordPos;
  if (c_.wordPos + c_.depCount > c_.wordCap) return c_.areaFull(Area::Words);
  for (int32_t j = c_.depCount - 1; j >= 0; --j)
    W[c_.wordPos++] = W[c_.wordCap - 1 - j];
  W[kDepLast] = c_.wordPos - 1;
  W[kWordCount] = c_.wordPos;
  if (c_.codePos >= c_.codeCap) return c_.areaFull(Area::Code);
  c_.code[c_.codePos++] = OP_END;
  W[kCodeLength] = c_.codePos;
  const int32_t stackBase = c_.varCount + c_.constCount;
  const int32_t dataCount = stackBase + maxH_ + 1;
  if (dataCount > c_.constCap) return c_.areaFull(Area::Consts);
  std::memset(c_.consts, 0, static_cast<std::size_t>(c_.varCount) * c_.elem());
  W[kParaMax] = c_.paraMax;
  W[kVarCount] = c_.varCount;
  W[kDataCount] = dataCount;
  W[kCodeStart] = c_.codeStart;
  W[kStackBase] = stackBase;
  W[kModule] = c_.module;
  W[kSelf] = reinterpret_cast<intptr_t>(c_.rec);
  W[kStaticFirst] = c_.staticFirst;
  W[kFreeVar] = c_.freeVar;
  W[14] = 0;
  c_.code[kFlags] = c_.flags;
  return Pass::Ok;
}

Pass Generator::tokens() {
  for (int32_t i = c_.bodyOpen; i <= c_.bodyClose; ++i) {
    if (runErrorPending()) return c_.error(LVX_COMPILE_RUN_ERROR_PENDING, 0, 0);
    if (c_.codePos + 5 >= c_.codeCap) return c_.areaFull(Area::Code);
    if (c_.wordPos + 6 >= c_.wordCap - (c_.depCount + 1)) return c_.areaFull(Area::Words);
    if (Pass r = token(i); r != Pass::Ok) return r;
    if (overflow_ != Area::Tokens) return c_.areaFull(overflow_);
  }
  return Pass::Ok;
}

Pass Generator::run() {
  c_.codePos = c_.codeStart;
  c_.wordPos = kHeaderWords;
  beginConstants();
  const Pass r = tokens();
  // Also when code generation stops early, the constant area ends as if every fold had
  // moved the later constants down one slot.
  endConstants();
  return r == Pass::Ok ? finish() : r;
}

}  // namespace

Pass generateCode(Compile& c) {
  return Generator(c).run();
}

}  // namespace lvx
