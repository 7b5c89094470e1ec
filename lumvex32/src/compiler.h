// The compile passes and their shared state. One compile runs, in order: scanning,
// the header, brackets, the name text, member calls, names and literals, the syntax
// rules (with the class check and marking) and code generation. Every pass works on
// the engine's compile work areas; a pass that finds an area too small stops with a
// growth request and the entry point compiles the same text again from the start.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"
#include "expr.h"

namespace lvx {

// Token codes. The scanner writes the first group; the names pass turns names,
// numbers and strings into the second group.
enum Tok : uint8_t {
  T_NUMBER = 0x01,  // scanner: number; after the names pass: constant
  T_NAME = 0x02,    // scanner: name; after the names pass: local variable
  T_CELL = 0x03,    // module or shared variable
  T_LOCAL_ADDR = 0x04,
  T_CELL_ADDR = 0x05,
  T_FIRST_LEVEL = 0x06,
  T_CALL_INT = 0x07,
  T_CALL_REAL = 0x08,
  T_CALL_COMPLEX = 0x09,
  T_CALL_FUNC = 0x0A,
  T_IF = 0x0B,
  T_WHILE = 0x0C,
  T_UNTIL = 0x0D,
  T_WHICH = 0x0E,
  T_BREAK = 0x0F,
  T_CONTINUE = 0x10,
  T_GE = 0x11,
  T_LE = 0x12,
  T_EQ = 0x13,
  T_NE = 0x14,
  T_UPLUS = 0x15,
  T_UMINUS = 0x16,
  T_PREINC_V = 0x17,
  T_PREDEC_V = 0x18,
  T_PREINC_A = 0x19,
  T_PREDEC_A = 0x1A,
  T_POSTINC_V = 0x1B,
  T_POSTDEC_V = 0x1C,
  T_POSTINC_A = 0x1D,
  T_POSTDEC_A = 0x1E,
  T_SCOPE = 0x1F,
  T_BLANK = 0x20,
  T_MEMBER = 0x2E,
  T_STRING = 0x41,
  T_INC = 0x42,
  T_DEC = 0x43,
};

inline bool isConstOrVar(uint8_t t) {
  return t >= T_NUMBER && t <= T_CELL_ADDR;
}
inline bool isVariable(uint8_t t) {
  return t == T_NAME || t == T_CELL;
}
inline bool isFunctionOrKeyword(uint8_t t) {
  return t >= T_FIRST_LEVEL && t <= T_CONTINUE;
}
inline bool isOpenOrSep(uint8_t t) {
  return t == '(' || t == ',' || t == '=';
}

// Work areas a pass may find too small.
enum class Area { Tokens, Paren, Pending, Flow, Code, Words, Consts };

// How a pass ended.
enum class Pass { Ok, Error, Full };

struct CompileError {
  int32_t code = LVX_COMPILE_OK;
  int32_t begin = 0;
  int32_t end = 0;
};

// Operator table of a kind: for every token code its precedence group (-1 when the
// code is no operator of the kind) and its instruction.
struct OperatorTable {
  int8_t group[256];
  uint8_t instruction[256];
};
const OperatorTable& operatorTable(int kind);

// First-level function names of a kind, starting with `return` (opcode 0x2D).
const char* const* firstLevelNames(int kind, int* count);

// A header list name.
struct ListName {
  int32_t token;  // its token index
};

struct Compile {
  // Input.
  int kind = 0;
  const char* src = nullptr;
  int32_t module = 0;
  ExprRecord* rec = nullptr;

  // Work areas (the engine's), as typed views.
  uint8_t* tok = nullptr;
  uint8_t* shadow = nullptr;
  int32_t* start = nullptr;
  int32_t* end = nullptr;
  intptr_t* value = nullptr;
  int32_t tokCap = 0;
  uint8_t* code = nullptr;
  int32_t codeCap = 0;
  intptr_t* words = nullptr;
  int32_t wordCap = 0;
  unsigned char* consts = nullptr;  // elements of the kind
  int32_t constCap = 0;
  int32_t parenCap = 0, pendingCap = 0, flowCap = 0;

  // Tokens.
  int32_t last = 0;         // index of the last token
  int32_t headerFirst = 0;  // first token of the header (0 when supplied)
  int32_t headerClose = 0;  // the ')' that ends the header list
  int32_t nameTok = -1;     // the expression's name, or -1
  int32_t bodyOpen = 0;     // the body's '(' (the former '=')
  int32_t bodyClose = 0;    // the body's appended ')'

  // Header.
  std::vector<int32_t> list;  // token index of every list name, by variable index
  int32_t paraMax = -1;
  int32_t varCount = 0;
  int32_t staticFirst = 0;
  int32_t firstShared = INT32_MAX;
  int32_t groupTwoFirst = 0;  // index of the first group-2 name
  int32_t freeVar = 0;
  uint8_t flags = 0;

  // Code generation.
  int32_t codeStart = 0;
  int32_t codePos = 0;
  int32_t wordPos = kHeaderWords;
  int32_t constCount = 0;  // constants appended (Data index varCount + i)
  int32_t depCount = 0;    // dependency words at the top of the word area

  // Bracket structure of the body, kept while no pass moves tokens: the matching ')'
  // of every '(' and the number of member operators before every token.
  std::vector<int32_t> match;
  std::vector<int32_t> membersBefore;
  bool structureValid = false;
  bool membersValid = false;

  CompileError err;
  Area full = Area::Tokens;

  std::size_t elem() const { return elementSize(kind); }
  void* constSlot(int32_t dataIndex) {
    return consts + static_cast<std::size_t>(dataIndex) * elem();
  }

  Pass error(LvxCompileCode c, int32_t b, int32_t e) {
    err = {c, b, e};
    return Pass::Error;
  }
  Pass errorTokens(LvxCompileCode c, int32_t first, int32_t lastTok) {
    return error(c, start[first], end[lastTok]);
  }
  Pass areaFull(Area a) {
    full = a;
    return Pass::Full;
  }
};

Pass scanSource(Compile& c);
Pass readHeader(Compile& c);
Pass checkBrackets(Compile& c);
Pass writeNameText(Compile& c);
Pass rewriteMemberCalls(Compile& c);
Pass resolveNames(Compile& c);
Pass checkSyntax(Compile& c);
Pass generateCode(Compile& c);

// Index of the ')' that matches the '(' at `open` (all brackets are round by then).
int32_t matchingClose(Compile& c, int32_t open);
// Whether tokens first..last hold a member operator.
bool holdsMemberOperator(Compile& c, int32_t first, int32_t last);

// Expression lookup of the compilers and of GetFor: `name` of `len` bytes as seen
// from module `module` (qualified names go through namespaces). Null when not found.
ExprRecord* lookupExpression(const char* name, int32_t len, int32_t module, int* kindOut);

// Is the expression name taken for a compile into `module`?
bool expressionNameTaken(const char* name, int32_t len, int32_t module);

}  // namespace lvx
