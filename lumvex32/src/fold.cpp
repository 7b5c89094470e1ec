// Constant folding: a two- or three-instruction program (PUSHC for every operand, the
// instruction, END) on a temporary record, run by the executor of the kind.
#include "fold.h"

#include "engine.h"
#include "exec.h"
#include "expr.h"

namespace lvx {
namespace {

// Builds the record on the C++ stack, so nothing here needs freeing. With two operands the code is
// three zero bytes (run state, flags, empty name), then PUSHC, PUSHC, the instruction and END:
// seven of the eight bytes.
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
  // The variable count is 0, so the constants start at data[0]. The evaluation stack starts right
  // behind them at `count`, which leaves four of the six elements for two operands. DepLast lies
  // one below DepFirst, which makes the dependency range empty.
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
  forgetExpression(err, &rec);
  return result;
}

}  // namespace

// The operands are copied before the run, so writing the result over s[0] cannot disturb them.
void foldInstruction(int kind, uint8_t instruction, void* slot, int count) {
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

// Integer negation goes through unsigned arithmetic, so the smallest int32_t wraps to itself
// instead of overflowing. The real not gives 0.0 for NaN, which does not compare equal to 0.
void foldUnary(int kind, bool negate, void* slot) {
  switch (kind) {
    case LVX_INT: {
      auto* v = static_cast<int32_t*>(slot);
      *v = negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(*v)) : (*v == 0);
      break;
    }
    case LVX_REAL: {
      auto* v = static_cast<double*>(slot);
      *v = negate ? -*v : (*v == 0 ? 1.0 : 0.0);
      break;
    }
    default: {
      auto* v = static_cast<Complex*>(slot);
      if (negate) {
        *v = {-v->re, -v->im};
      } else {
        v->re = v->re == 0 ? 1.0 : 0.0;
      }
      break;
    }
  }
}

}  // namespace lvx
