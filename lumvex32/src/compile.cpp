// The compile entry points: the module-lock test, the passes in order, the growth of
// the work areas (2 x capacity + 30, then the same text again from the start), and
// the publication of the new expression.
#include "compile.h"

#include <cstring>

#include "catalogue.h"
#include "compiler.h"
#include "engine.h"
#include "jit.h"
#include "modules.h"

namespace lvx {
namespace {

// The next capacity of a work area that ran full: 2 x capacity + 30, repeated until it
// reaches `need`, a bound of what a text of that length can use, so that a long text
// is not compiled again once per doubling.
int32_t grown(int32_t capacity, int64_t need) {
  // The sum is done in 64 bits because doubling a large int32 capacity would overflow. A capacity
  // of 100 with a need of 1000 goes 230, 490, 1010 and returns 1010; a capacity of 0 starts at 30.
  int64_t n = 2 * int64_t{capacity} + 30;
  while (n < need && n < INT32_MAX / 4)
    n = 2 * n + 30;
  // The loop can take one last doubling past INT32_MAX / 4, so the result is capped here to fit an
  // int32.
  return static_cast<int32_t>(n < INT32_MAX / 2 ? n : INT32_MAX / 2);
}

// Grows one work area (old contents dropped); false when the memory is not there.
bool growArea(Area area, int64_t length) {
  WorkAreas& w = engine().work;
  auto regrow = [](WorkArea& a, std::size_t elem, int64_t need) {
    const int32_t n = grown(a.capacity, need);
    // The old block is freed before the new one is requested, so both never exist together.
    // Nothing is copied, since the compile starts over from the source text. On failure the area
    // is left null with capacity 0, which workAreasReady reports at the next compile.
    engineFree(a.data);
    a.data = engineAlloc(elem * static_cast<std::size_t>(n));
    a.capacity = a.data ? n : 0;
    return a.data != nullptr;
  };
  switch (area) {
    case Area::Tokens: {
      // The five token arrays share one capacity and one index, so they are replaced together. If
      // one allocation fails the capacity becomes 0, which marks the whole set as unusable even
      // where some pointers are not null.
      const int32_t n = grown(w.tokenCapacity, length + 10);
      engineFree(w.tokenCodes);
      engineFree(w.tokenShadow);
      engineFree(w.tokenStart);
      engineFree(w.tokenEnd);
      engineFree(w.tokenValues);
      const auto count = static_cast<std::size_t>(n);
      w.tokenCodes = static_cast<uint8_t*>(engineAlloc(count * kTokenCodeSize));
      w.tokenShadow = static_cast<uint8_t*>(engineAlloc(count * kTokenCodeSize));
      w.tokenStart = static_cast<int32_t*>(engineAlloc(count * kTokenPosSize));
      w.tokenEnd = static_cast<int32_t*>(engineAlloc(count * kTokenPosSize));
      w.tokenValues = static_cast<intptr_t*>(engineAlloc(count * kTokenValueSize));
      const bool ok = w.tokenCodes && w.tokenShadow && w.tokenStart && w.tokenEnd && w.tokenValues;
      w.tokenCapacity = ok ? n : 0;
      return ok;
    }
    case Area::Paren:
      return regrow(w.paren, kParenElemSize, length + 4);
    case Area::Pending:
      return regrow(w.pending, kPendingElemSize, length + 4);
    case Area::Flow:
      return regrow(w.flow, kFlowElemSize, length + 4);
    case Area::Code:
      // The code and history areas grow with the same bound, and either one running short is
      // reported as Area::Code. If the second allocation fails its data stays null, so the
      // readiness test catches the half-grown pair.
      return regrow(w.code, 1, 3 * length + 40) &&
             regrow(w.history, sizeof(int32_t), 3 * length + 40);
    case Area::Words:
      return regrow(w.words, sizeof(intptr_t), 7 * length + 60);
    case Area::Consts:
      // All three constant areas grow, whatever the kind of the current compile. For a text of 100
      // bytes the need is 340 elements in each.
      return regrow(w.intConsts, sizeof(int32_t), 3 * length + 40) &&
             regrow(w.realConsts, sizeof(double), 3 * length + 40) &&
             regrow(w.cplxConsts, sizeof(Complex), 3 * length + 40);
  }
  return false;
}

WorkArea& constArea(int kind) {
  WorkAreas& w = engine().work;
  return kind == LVX_INT ? w.intConsts : kind == LVX_REAL ? w.realConsts : w.cplxConsts;
}

// Tests what an earlier failed growth may have left missing. The token capacity stands for all
// five token arrays, and of the constant areas just the one of this kind must exist.
bool workAreasReady(int kind) {
  const WorkAreas& w = engine().work;
  return w.tokenCapacity > 0 && w.paren.data && w.pending.data && w.flow.data && w.code.data &&
         w.history.data && w.words.data && constArea(kind).data;
}

Pass runPasses(Compile& c) {
  Pass (*const passes[])(Compile&) = {scanSource,    readHeader,         checkBrackets,
                                      writeNameText, rewriteMemberCalls, resolveNames,
                                      checkSyntax,   generateCode};
  // Each pass relies on the state the passes before it left in the Compile, so the first Error or
  // Full ends the sequence and goes to the caller unchanged.
  for (auto pass : passes) {
    if (Pass r = pass(c); r != Pass::Ok) return r;
  }
  return Pass::Ok;
}

// Copies the engine's pointers and capacities into the Compile. growArea frees the old blocks, so
// these views are stale after any growth and must be bound again before a pass runs.
void bindWorkAreas(Compile& c) {
  WorkAreas& w = engine().work;
  c.tok = w.tokenCodes;
  c.shadow = w.tokenShadow;
  c.start = w.tokenStart;
  c.end = w.tokenEnd;
  c.value = w.tokenValues;
  c.tokCap = w.tokenCapacity;
  c.code = static_cast<uint8_t*>(w.code.data);
  c.codeCap = w.code.capacity;
  c.words = static_cast<intptr_t*>(w.words.data);
  c.wordCap = w.words.capacity;
  WorkArea& k = constArea(c.kind);
  c.consts = static_cast<unsigned char*>(k.data);
  c.constCap = k.capacity;
}

}  // namespace

int32_t compileExpression(int kind, const char* source, int32_t module, void** handleInOut,
                          int32_t* paraMaxOut, void** paraOut, int32_t* errBegin, int32_t* errEnd) {
  int32_t scratchBegin = 0, scratchEnd = 0;
  if (!errBegin) errBegin = &scratchBegin;
  if (!errEnd) errEnd = &scratchEnd;
  // The handle slot is read before it is written: on entry it carries the owner function for the
  // lock test, and on success it is overwritten with the new expression.
  auto owner = handleInOut ? reinterpret_cast<LvxOwnerFunction>(*handleInOut) : nullptr;
  if (!moduleLockTestPasses(module, owner)) {
    *errBegin = *errEnd = 0;
    return LVX_COMPILE_LOCK_REFUSED;
  }
  if (!source) source = "";
  // Each round is a complete compile with a fresh record and a fresh Compile. Only Pass::Full
  // leads to another round, after the reported area has grown; every other outcome returns.
  for (;;) {
    if (!workAreasReady(kind)) return LVX_COMPILE_NO_MEMORY;
    ExprRecord* rec = newExprRecord();
    if (!rec) return LVX_COMPILE_NO_MEMORY;
    Compile c;
    c.kind = kind;
    c.src = source;
    c.module = module;
    c.rec = rec;
    bindWorkAreas(c);
    const Pass r = runPasses(c);
    if (r == Pass::Full) {
      releaseExprRecord(rec);
      if (!growArea(c.full, static_cast<int64_t>(std::strlen(source))))
        return LVX_COMPILE_NO_MEMORY;
      continue;
    }
    if (r == Pass::Error) {
      releaseExprRecord(rec);
      *errBegin = c.err.begin;
      *errEnd = c.err.end;
      return c.err.code;
    }
    // The header words written by the passes give the exact sizes. The results are copied out of
    // the work areas into blocks of the record's own, because the next compile reuses those areas.
    const intptr_t* W = c.words;
    const auto codeLength = static_cast<std::size_t>(W[kCodeLength]);
    const auto wordCount = static_cast<std::size_t>(W[kWordCount]);
    const auto dataCount = static_cast<std::size_t>(W[kDataCount]);
    rec->Code = static_cast<uint8_t*>(engineAlloc(codeLength));
    rec->Words = static_cast<intptr_t*>(engineAlloc(wordCount * sizeof(intptr_t)));
    rec->Data = engineAlloc(dataCount * c.elem());
    if (!rec->Code || !rec->Words || !rec->Data) {
      engineFree(rec->Code);
      engineFree(rec->Words);
      engineFree(rec->Data);
      releaseExprRecord(rec);
      return LVX_COMPILE_NO_MEMORY;
    }
    countUp(module);
    std::memcpy(rec->Code, c.code, codeLength);
    std::memcpy(rec->Words, c.words, wordCount * sizeof(intptr_t));
    // Must follow the copy of the words, which would otherwise overwrite the kind's initial JIT
    // state.
    rec->Words[kJitWord] = jitInitialWord(kind);
    std::memcpy(rec->Data, c.consts, dataCount * c.elem());
    if (!linkCallees(rec)) {
      destroyExpression(kind, rec);
      releaseExprRecord(rec);
      return LVX_COMPILE_NO_MEMORY;
    }
    // Publication comes last, when code, words, data and callee links are all in place, so a
    // lookup can't meet a half-built expression.
    if (!publishExpression(kind, rec)) {
      destroyExpression(kind, rec);
      releaseExprRecord(rec);
      return LVX_COMPILE_NO_MEMORY;
    }
    // The outputs are written only after publication, so a failed compile leaves the caller's
    // handle slot as it was.
    if (handleInOut) *handleInOut = rec;
    if (paraMaxOut) *paraMaxOut = static_cast<int32_t>(W[kParaMax]);
    if (paraOut) *paraOut = rec->Data;
    return LVX_COMPILE_OK;
  }
}

ExprRecord* resolveCalledName(const char* name, int32_t kind, void* hCall) {
  if (!name) return nullptr;
  int32_t module = 0;
  if (hCall) {
    const auto* ctx = static_cast<const LvxCallContext*>(hCall);
    // The kind is checked before the context's handle is used, because the next line reads the
    // handle as an ExprRecord.
    if (ctx->kind < LVX_INT || ctx->kind > LVX_COMPLEX) return nullptr;
    // The name is looked up as seen from the module of the calling expression; without a call
    // context module 0 is used.
    module = static_cast<int32_t>(static_cast<ExprRecord*>(ctx->handle)->Words[kModule]);
  }
  int found = 0;
  ExprRecord* e = lookupExpression(name, static_cast<int32_t>(std::strlen(name)), module, &found);
  // The lookup reports expressions as negative kinds, so a request for kind 2 accepts only -2. A
  // name found with another kind gives null, not a conversion.
  return e && found == -kind ? e : nullptr;
}

}  // namespace lvx
