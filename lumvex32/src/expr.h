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

// What an instruction's operand words are: the format column of opcodes.def. The
// words follow one another in the operand stream in the order given here.
enum OperandFormat : uint8_t {
  FMT_NONE,        // no word
  FMT_CONST,       // no word: the next constant of the constant area
  FMT_VAR,         // k: a variable slot
  FMT_CELL,        // p: the address of a number cell
  FMT_COUNT,       // n: how many values below the top are dropped
  FMT_JUMP,        // a jump target: its code offset, constant index and word index
  FMT_JUMP_DEPTH,  // code offset, constant index, depth d, word index
  FMT_DEPTH_JUMP,  // depth d, code offset, constant index, word index
  FMT_JUMP_COUNT,  // code offset, constant index, count n, word index
  FMT_CALL,        // the called expression's record, m; the write-back list follows
  FMT_CALLF,       // the registered function's record, m; the write-back list follows
  FMT_FIRST,       // no word: a first-level function, named per kind
};

// Operand words of a format. A call's write-back list adds two per entry (its
// source, then its variable or cell), one code byte each and a 0 byte after them.
constexpr int formatWords(OperandFormat f) {
  switch (f) {
    case FMT_NONE:
    case FMT_CONST:
    case FMT_FIRST:
      return 0;
    case FMT_VAR:
    case FMT_CELL:
    case FMT_COUNT:
      return 1;
    case FMT_CALL:
    case FMT_CALLF:
      return 2;
    case FMT_JUMP:
      return 3;
    case FMT_JUMP_DEPTH:
    case FMT_DEPTH_JUMP:
    case FMT_JUMP_COUNT:
      return 4;
  }
  return -1;
}

// The operand index of a jump's code offset, or -1 when the format has no jump. Its
// constant index is the next operand and its word index the last.
constexpr int jumpOperand(OperandFormat f) {
  switch (f) {
    case FMT_JUMP:
    case FMT_JUMP_DEPTH:
    case FMT_JUMP_COUNT:
      return 0;
    case FMT_DEPTH_JUMP:
      return 1;
    default:
      return -1;
  }
}

// The operand index of a depth d, or -1 when the format has none.
constexpr int depthOperand(OperandFormat f) {
  return f == FMT_JUMP_DEPTH ? 2 : f == FMT_DEPTH_JUMP ? 0 : -1;
}

// The operand index of a count n, or -1 when the format has none.
constexpr int countOperand(OperandFormat f) {
  return f == FMT_COUNT ? 0 : f == FMT_JUMP_COUNT ? 2 : -1;
}

// Formats whose instruction is followed by a write-back list in the code.
constexpr bool hasWriteBacks(OperandFormat f) {
  return f == FMT_CALL || f == FMT_CALLF;
}

// A row's stack effect reads the operand its format has: the count for kStackMinusN,
// the depth for kStackDepth, m for kStackCall; the one conditional push is a jump's.
constexpr bool stackEffectFits(OperandFormat f, int stack) {
  return (stack == kStackMinusN) == (countOperand(f) >= 0) &&
         (stack == kStackDepth) == (depthOperand(f) >= 0) &&
         (stack == kStackCall) == hasWriteBacks(f) && (stack != kStackWhich || f == FMT_JUMP);
}

#define LVX_OP(name, words, format, stack, effect)                                           \
  static_assert(formatWords(FMT_##format) == (words), #name ": its words are its format's"); \
  static_assert(stackEffectFits(FMT_##format, stack),                                        \
                #name ": its stack effect reads an operand it lacks");
#include "opcodes.def"
#undef LVX_OP

enum Op : uint8_t {
#define LVX_OP(name, words, format, stack, effect) OP_##name,
#include "opcodes.def"
#undef LVX_OP
  OP_COUNT
};

static_assert(OP_RETURN == 0x2D, "the opcode list must keep its order");
static_assert(OP_FN2E == 0x2E && OP_FN3C == 0x3C, "first-level opcodes are 0x2E to 0x3C");

struct OpInfo {
  const char* name;      // the listing mnemonic
  int8_t words;          // operand words taken from the operand stream
  OperandFormat format;  // what those words are
  int16_t stack;         // stack effect or one of the kStack markers above
  const char* effect;
};

inline constexpr OpInfo kOpInfo[] = {
#define LVX_OP(name, words, format, stack, effect) {#name, words, FMT_##format, stack, effect},
#define LVX_OP_AS(name, mnemonic, words, format, stack, effect) \
  {#mnemonic, words, FMT_##format, stack, effect},
#include "opcodes.def"
#undef LVX_OP_AS
#undef LVX_OP
};
static_assert(sizeof(kOpInfo) / sizeof(kOpInfo[0]) == OP_COUNT);

// Highest opcode of each kind's code (1 integer, 2 real, 3 complex): the last
// first-level function the kind has. The disassembler shows anything above it as
// unknown.
inline constexpr uint8_t kMaxOpcode[4] = {0, 0x32, 0x3C, 0x38};

inline constexpr uint8_t kFirstLevelBase = 0x2E;
inline constexpr int kFirstLevelCount = 15;

// The first-level functions are the FIRST rows, and PUSHC is the one instruction that
// takes a constant (the compilers, the translator and the disassembler count
// constants by it).
constexpr bool formatsPlaceTheirRows() {
  for (int op = 0; op < OP_COUNT; ++op) {
    const bool firstLevel = op >= kFirstLevelBase && op < kFirstLevelBase + kFirstLevelCount;
    if ((kOpInfo[op].format == FMT_FIRST) != firstLevel) return false;
    if ((kOpInfo[op].format == FMT_CONST) != (op == OP_PUSHC)) return false;
  }
  return true;
}
static_assert(formatsPlaceTheirRows());

// Source name of a first-level opcode in a kind, or "" where the kind has none.
const char* firstLevelName(int kind, uint8_t opcode);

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
