// Code generation: one left-to-right pass over the tokens with an operator stack,
// emitting instructions and operand words, folding constant subexpressions with the
// executor of the kind, and finishing the header words.
//
// The stack height counts exactly what the instructions push and pop: an assignment
// takes its target's push back uncounted, an increment replaces the push it follows,
// and `break()`/`continue()` stand for one value like any other element. Loop depths
// come from this count, and `BREAK` leaves 0 in the loop's own slot (height + 1).
#include <cstring>
#include <vector>

#include "compiler.h"
#include "exec.h"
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

enum FlowKind : uint8_t {
  F_IF = 0x0B,
  F_WHILE = 0x0C,
  F_UNTIL = 0x0D,
  F_WHICH_Z = 0x0E,
  F_BREAK = 0x0F,
  F_WHICH_OUT = 0x10,
  F_EXIT = 0x46,
};

// A loop entry holds the state at its keyword; the others the word index of the jump
// operands they wait to fill.
struct Flow {
  int32_t codePos;
  int32_t wordPos;
  int32_t constIdx;
  int32_t height;
  int32_t paren;
  uint8_t kind;
};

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
        ops_(c.shadow) {
    history_.clear();
  }

  Pass run();

 private:
  // ---- emitting ----
  void op(uint8_t o) {
    if (c_.codePos >= c_.codeCap - 1) {
      overflow_ = Area::Code;
      return;
    }
    history_.push_back(c_.codePos);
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
  bool lastIs(uint8_t o, std::size_t back = 0) const {
    return history_.size() > back && c_.code[history_[history_.size() - 1 - back]] == o;
  }
  int32_t constIndex() const { return constIdx_; }
  void fillJump(int32_t w) {
    c_.words[w] = c_.codePos;
    c_.words[w + 1] = constIdx_;
    c_.words[w + 2] = c_.wordPos;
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
  Flow jumpEntry(uint8_t kind, int32_t wordIndex) const {
    return {0, wordIndex, 0, 0, nParen_ - 1, kind};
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
  void foldUnary(uint8_t o);

  // ---- tokens ----
  Pass token(int32_t& i);
  Pass closeElement(int32_t i, bool closing);
  Pass atComma(Paren& p);
  Pass closeGroup(Paren& p, int32_t closeTok);
  Pass writeBack();
  Pass finish();

  Compile& c_;
  const OperatorTable& table_;
  Paren* parens_;
  Pending* pending_;
  Flow* flows_;
  uint8_t* ops_;
  int32_t nParen_ = 0, nPending_ = 0, nFlow_ = 0, nOps_ = 0;
  int32_t h_ = -1, maxH_ = -1;
  int32_t constIdx_ = 0;
  Area overflow_ = Area::Tokens;                // Tokens: no overflow
  static inline std::vector<int32_t> history_;  // code positions of the instructions
};

// ---- folding: the executor of the kind runs the instruction on constants ----

template <class T>
T runFold(uint8_t instruction, const T* operands, int count, T (*run)(ExprRecord*, T*)) {
  uint8_t code[8] = {0, 0, 0};
  int32_t n = 3;
  for (int k = 0; k < count; ++k)
    code[n++] = OP_PUSHC;
  code[n++] = instruction;
  code[n++] = OP_END;
  T data[6] = {};
  for (int k = 0; k < count; ++k)
    data[k] = operands[k];
  intptr_t words[kHeaderWords] = {};
  ExprRecord rec{code, words, data, nullptr, nullptr};
  words[kParaMax] = -1;
  words[kVarCount] = 0;
  words[kCodeLength] = n;
  words[kWordCount] = kHeaderWords;
  words[kDataCount] = 6;
  words[kCodeStart] = 3;
  words[kStackBase] = count;
  words[kSelf] = reinterpret_cast<intptr_t>(&rec);
  words[kDepFirst] = kHeaderWords;
  words[kDepLast] = kHeaderWords - 1;
  words[kStaticFirst] = 0;
  const T result = run(&rec, data);
  // An error raised while folding must not name this temporary record.
  RunError& err = engine().err;
  if (err.exprHandle == &rec) {
    err.exprKind = 0;
    err.exprHandle = nullptr;
  }
  return result;
}

void foldInto(int kind, uint8_t instruction, void* slot, int count) {
  switch (kind) {
    case LVX_INT: {
      auto* s = static_cast<int32_t*>(slot);
      s[0] = runFold<int32_t>(instruction, s, count, runInt);
      break;
    }
    case LVX_REAL: {
      auto* s = static_cast<double*>(slot);
      s[0] = runFold<double>(instruction, s, count, runReal);
      break;
    }
    default: {
      auto* s = static_cast<Complex*>(slot);
      s[0] = runFold<Complex>(instruction, s, count, runComplex);
      break;
    }
  }
}

Pass Generator::foldBinary(uint8_t instruction) {
  // Code: ... PUSHC a, PUSHC b, op  ->  ... PUSHC (a op b)
  foldInto(c_.kind, instruction, c_.constSlot(constIdx_ - 2), 2);
  const std::size_t elem = c_.elem();
  const int32_t total = c_.varCount + c_.constCount;
  std::memmove(c_.constSlot(constIdx_ - 1), c_.constSlot(constIdx_),
               static_cast<std::size_t>(total - constIdx_) * elem);
  --constIdx_;
  --c_.constCount;
  history_.pop_back();
  c_.codePos = history_.back();
  history_.pop_back();
  return Pass::Ok;
}

void Generator::foldFirstLevel(uint8_t instruction) {
  foldInto(c_.kind, instruction, c_.constSlot(constIdx_ - 1), 1);
  c_.codePos = history_.back();
  history_.pop_back();
}

void Generator::foldUnary(uint8_t o) {
  void* slot = c_.constSlot(constIdx_ - 1);
  switch (c_.kind) {
    case LVX_INT: {
      auto* v = static_cast<int32_t*>(slot);
      *v = o == T_UMINUS ? static_cast<int32_t>(0u - static_cast<uint32_t>(*v)) : (*v == 0);
      break;
    }
    case LVX_REAL: {
      auto* v = static_cast<double*>(slot);
      *v = o == T_UMINUS ? -*v : (*v == 0 ? 1.0 : 0.0);
      break;
    }
    default: {
      auto* v = static_cast<Complex*>(slot);
      if (o == T_UMINUS) {
        *v = {-v->re, -v->im};
      } else {
        v->re = v->re == 0 ? 1.0 : 0.0;
      }
      break;
    }
  }
}

Pass Generator::emitOperator(uint8_t o) {
  const uint8_t instruction = table_.instruction[o];
  switch (o) {
    case T_UPLUS:
      return Pass::Ok;
    case T_UMINUS:
    case '!':
      if (lastIs(OP_PUSHC)) {
        foldUnary(o);
      } else {
        op(instruction);
      }
      return Pass::Ok;
    case T_PREINC_V:
    case T_PREDEC_V:
    case T_PREINC_A:
    case T_PREDEC_A:
      c_.code[history_.back()] = instruction;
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
        const int32_t w = word(0);
        word(0);
        word(0);
        return pushFlow(jumpEntry(F_IF, w));
      }
      return Pass::Ok;
    case T_WHILE:
      if (commas == 0) {
        op(OP_WHILEZ);
        const int32_t w = word(0);
        word(0);
        word(0);
        return pushFlow(jumpEntry(F_EXIT, w));
      }
      return Pass::Ok;
    case T_WHICH:
      if (commas % 2 == 0) {
        op(OP_WHICHZ);
        const int32_t w = word(0);
        word(0);
        word(0);
        return pushFlow(jumpEntry(F_WHICH_Z, w));
      } else {
        op(OP_WHICHOUT);
        const int32_t w = word(0);
        word(0);
        word(commas);
        word(0);
        if (nFlow_ > 0 && flows_[nFlow_ - 1].kind == F_WHICH_Z)
          fillJump(flows_[nFlow_ - 1].wordPos);
        return pushFlow(jumpEntry(F_WHICH_OUT, w));
      }
    default:
      return Pass::Ok;
  }
}

Pass Generator::closeGroup(Paren& p, int32_t closeTok) {
  const int32_t n = p.commas;
  auto argError = [&](int32_t code) {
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
      if (n != 0) return argError(26);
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
      if (n != want) return argError(31 + calleeKind);
      op(static_cast<uint8_t>(OP_CALLI + calleeKind - 1));
      word(p.value);
      word(n);
      return writeBack();
    }
    case T_CALL_FUNC: {
      const auto* f = reinterpret_cast<const FuncRecord*>(p.value);
      if (f->paramCount >= -1 && n != f->paramCount) return argError(27);
      op(OP_CALLF);
      word(p.value);
      word(n);
      return writeBack();
    }
    case T_IF: {
      if (n < 1) return argError(16);
      op(OP_ENDIF);
      word(n);
      fillJump(flows_[--nFlow_].wordPos);
      return Pass::Ok;
    }
    case T_WHILE:
    case T_UNTIL: {
      if (n < 1) return argError(16);
      const int32_t loop = innermostLoop();
      const Flow le = flows_[loop];
      if (p.kind == T_WHILE) {
        op(OP_LOOP);
        word(le.codePos);
        word(le.constIdx);
        word(le.height);
        word(le.wordPos);
      } else {
        op(OP_UNTIL);
        word(le.height);
        word(le.codePos);
        word(le.constIdx);
        word(le.wordPos);
      }
      for (int32_t f = loop + 1; f < nFlow_; ++f) {
        const int32_t w = flows_[f].wordPos;
        if (flows_[f].kind == F_BREAK) {
          c_.words[w] = c_.codePos;
          c_.words[w + 1] = constIdx_;
          c_.words[w + 2] = le.height + 1;
          c_.words[w + 3] = c_.wordPos;
        } else {
          fillJump(w);
        }
      }
      nFlow_ = loop;
      return Pass::Ok;
    }
    case T_WHICH: {
      if (n < 1) return argError(16);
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
        if (f.kind == F_WHICH_OUT) {
          c_.words[f.wordPos] = c_.codePos;
          c_.words[f.wordPos + 1] = constIdx_;
          c_.words[f.wordPos + 3] = c_.wordPos;
        }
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
      ++constIdx_;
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
      history_.pop_back();
      const intptr_t target = c_.words[--c_.wordPos];
      --h_;
      return pushPending(target, -1, taken);
    }
    case T_BREAK:
    case T_CONTINUE: {
      if (c_.tok[i + 1] != '(' || c_.tok[i + 2] != ')') {
        return c_.errorTokens(t == T_BREAK ? 14 : 12, i, i);
      }
      const int32_t loop = innermostLoop();
      if (loop < 0) return c_.errorTokens(t == T_BREAK ? 15 : 13, i, i);
      if (t == T_BREAK) {
        if (nFlow_ + 2 > engine().work.flow.capacity) return c_.areaFull(Area::Flow);
        for (int32_t f = nFlow_; f > loop + 1; --f)
          flows_[f] = flows_[f - 1];
        ++nFlow_;
        op(OP_BREAK);
        flows_[loop + 1] = jumpEntry(F_BREAK, word(0));
        word(0);
        word(0);
        word(0);
      } else {
        const Flow& le = flows_[loop];
        op(OP_CONTINUE);
        word(le.codePos);
        word(le.constIdx);
        word(le.height);
        word(le.wordPos);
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
      c_.code[history_.back()] = table_.instruction[t];
      return Pass::Ok;
    case ',':
      return closeElement(i, false);
    case ')':
      return closeElement(i, true);
    default:
      break;
  }
  if (t == T_WHILE || t == T_UNTIL) {
    if (Pass r = pushFlow({c_.codePos, c_.wordPos, constIdx_, h_, nParen_, t}); r != Pass::Ok) {
      return r;
    }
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

Pass Generator::run() {
  c_.codePos = c_.codeStart;
  c_.wordPos = kHeaderWords;
  constIdx_ = c_.varCount;
  for (int32_t i = c_.bodyOpen; i <= c_.bodyClose; ++i) {
    if (runErrorPending()) return c_.error(36, 0, 0);
    if (c_.codePos + 5 >= c_.codeCap) return c_.areaFull(Area::Code);
    if (c_.wordPos + 6 >= c_.wordCap - (c_.depCount + 1)) return c_.areaFull(Area::Words);
    if (Pass r = token(i); r != Pass::Ok) return r;
    if (overflow_ != Area::Tokens) return c_.areaFull(overflow_);
  }
  return finish();
}

}  // namespace

Pass generateCode(Compile& c) {
  return Generator(c).run();
}

}  // namespace lvx
