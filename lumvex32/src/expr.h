// The compiled expression: its record, header words, data layout and instruction set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumvex32.h"

namespace lvx {

// ---- instruction set ----

// Stack effects that are not a fixed change of height (see opcodes.def).
inline constexpr int16_t kStackMinusN = 100;
inline constexpr int16_t kStackCall = 101;
inline constexpr int16_t kStackDepth = 102;
inline constexpr int16_t kStackWhich = 103;

enum Op : uint8_t {
#define LVX_OP(name, words, stack, effect) OP_##name,
#include "opcodes.def"
#undef LVX_OP
  OP_COUNT
};

static_assert(OP_RETURN == 0x2D, "the opcode list must keep its order");
static_assert(OP_FN2E == 0x2E && OP_FN3C == 0x3C, "first-level opcodes are 0x2E to 0x3C");

struct OpInfo {
  const char* name;
  int8_t words;   // operand words taken from the operand stream
  int16_t stack;  // stack effect or one of the kStack markers above
  const char* effect;
};

inline constexpr OpInfo kOpInfo[] = {
#define LVX_OP(name, words, stack, effect) {#name, words, stack, effect},
#include "opcodes.def"
#undef LVX_OP
};
static_assert(sizeof(kOpInfo) / sizeof(kOpInfo[0]) == OP_COUNT);

// Highest opcode of each kind's code (1 integer, 2 real, 3 complex): the last
// first-level function the kind has. The disassembler shows anything above it as
// unknown.
inline constexpr uint8_t kMaxOpcode[4] = {0, 0x32, 0x3C, 0x38};

inline constexpr uint8_t kFirstLevelBase = 0x2E;
inline constexpr int kFirstLevelCount = 15;

// Source name of a first-level opcode in a kind, or "" where the kind has none.
const char* firstLevelName(int kind, uint8_t opcode);

inline bool isCallOp(uint8_t op) {
  return op >= OP_CALLI && op <= OP_CALLF;
}

// ---- the expression record ----

// Header words of Words (word 14 is reserved; operands begin at word 15).
enum HeaderWord : int {
  kParaMax = 0,
  kVarCount = 1,
  kCodeLength = 2,
  kWordCount = 3,
  kDataCount = 4,
  kCodeStart = 5,
  kStackBase = 6,
  kModule = 7,
  kSelf = 8,
  kCallers = 9,
  kDepFirst = 10,
  kDepLast = 11,
  kStaticFirst = 12,
  kFreeVar = 13,
  kHeaderWords = 15,
};

// Invalid marks stored in CodeStart.
inline constexpr intptr_t kInvalidCallee = -4;    // a called expression was deleted
inline constexpr intptr_t kInvalidFunction = -5;  // a called function was deleted

// Code byte 0 (run state) and byte 1 (flags).
inline constexpr int kRunState = 0;
inline constexpr int kFlags = 1;
inline constexpr int kNameStart = 2;
inline constexpr uint8_t kFlagWritesParams = 0x80;  // assigns to or passes &parameter
inline constexpr uint8_t kFlagOutFun = 0x40;        // exported into the module namespace
inline constexpr uint8_t kFlagHandleKey = 0x20;     // a handle key (type 16) exists

// Write-back list entries after a call instruction.
inline constexpr uint8_t kWriteBackVar = 2;
inline constexpr uint8_t kWriteBackCell = 3;

// What an expression handle points to. Allocated from the low-address pool so the
// handle fits in 32 bits.
struct ExprRecord {
  uint8_t* Code;
  intptr_t* Words;
  void* Data;
  ExprRecord* Prev;
  ExprRecord* Next;
};
static_assert(sizeof(ExprRecord) == 5 * sizeof(void*));

// Size in bytes of one element of a kind (1, 2, 3).
inline constexpr std::size_t elementSize(int kind) {
  return kind == LVX_INT ? sizeof(int32_t) : kind == LVX_REAL ? sizeof(double) : sizeof(Complex);
}

ExprRecord* newExprRecord();          // zeroed record; null when out of memory
void releaseExprRecord(ExprRecord*);  // the record only, not its arrays

inline const char* exprName(const ExprRecord* e) {
  return reinterpret_cast<const char*>(e->Code + kNameStart);
}

// The callers-list head of an expression, as stored in dependency slots.
inline intptr_t* callersHead(ExprRecord* e) {
  return &e->Words[kCallers];
}
// The Words array of the expression that owns a callers word.
inline intptr_t* wordsOfCallersWord(intptr_t* callersWord) {
  return callersWord - kCallers;
}

// Readable listing of an expression's instructions, one per line, for tests and
// debugging: "PUSHC 2", "PUSHV 0", "CALLF max 1 [0->v3]", "IFZ @12".
std::string disassemble(const ExprRecord* e, int kind);

}  // namespace lvx
