// Expression records and the disassembler.
#include "expr.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "lvx/platform/lowpool.h"
#include "registry.h"

namespace lvx {
namespace {

struct FirstLevelNames {
  uint8_t opcode;
  const char* names[3];
};

constexpr FirstLevelNames kFirstLevel[] = {
#define LVX_FN(hex, i, r, c) {0x##hex, {i, r, c}},
#include "lumvex32_firstlevel.def"
#undef LVX_FN
};
static_assert(sizeof(kFirstLevel) / sizeof(kFirstLevel[0]) == kFirstLevelCount);
#define LVX_FN(hex, i, r, c) static_assert(OP_FN##hex == 0x##hex);
#include "lumvex32_firstlevel.def"
#undef LVX_FN

// The highest opcode of a kind is its last first-level function with a name.
constexpr uint8_t lastNamed(int kind) {
  uint8_t last = 0;
  for (const FirstLevelNames& f : kFirstLevel) {
    if (f.names[kind - 1][0] != 0) last = f.opcode;
  }
  return last;
}
static_assert(kMaxOpcode[LVX_INT] == lastNamed(LVX_INT) &&
              kMaxOpcode[LVX_REAL] == lastNamed(LVX_REAL) &&
              kMaxOpcode[LVX_COMPLEX] == lastNamed(LVX_COMPLEX));

void appendf(std::string& out, const char* fmt, auto... args) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, args...);
  out += buf;
}

void appendConstant(std::string& out, const void* data, intptr_t index, int kind) {
  switch (kind) {
    case LVX_INT:
      appendf(out, " %" PRId32, static_cast<const int32_t*>(data)[index]);
      break;
    case LVX_REAL:
      appendf(out, " %.17g", static_cast<const double*>(data)[index]);
      break;
    default: {
      const Complex z = static_cast<const Complex*>(data)[index];
      appendf(out, " (%.17g,%.17g)", z.re, z.im);
      break;
    }
  }
}

const char* calleeName(OperandFormat format, intptr_t operand) {
  if (format == FMT_CALLF) return reinterpret_cast<const FuncRecord*>(operand)->name;
  const auto* callee = reinterpret_cast<const ExprRecord*>(operand);
  if (!callee->Code) return "?";
  const char* name = exprName(callee);
  return *name ? name : "(unnamed)";
}

}  // namespace

const char* firstLevelName(int kind, uint8_t opcode) {
  if (kind < LVX_INT || kind > LVX_COMPLEX) return "";
  if (opcode < kFirstLevelBase || opcode >= kFirstLevelBase + kFirstLevelCount) return "";
  return kFirstLevel[opcode - kFirstLevelBase].names[kind - 1];
}

ExprRecord* newExprRecord() {
  return static_cast<ExprRecord*>(platform::lowAlloc(sizeof(ExprRecord)));
}

void releaseExprRecord(ExprRecord* e) {
  platform::lowFree(e);
}

// One line per instruction: "<code index>: NAME operands", by the instruction's operand
// format. Jump targets show as "->code c<constant index> w<word index>"; depths as
// "d<n>", a jump's count as "n<n>"; a call shows the callee's name, m, and its
// write-back entries as "&src->vK" or "&src->cell".
std::string disassemble(const ExprRecord* e, int kind) {
  std::string out;
  const intptr_t* W = e->Words;
  if (W[kCodeStart] < 0) {
    appendf(out, "invalid %" PRIdPTR "\n", W[kCodeStart]);
    return out;
  }
  const uint8_t* code = e->Code;
  const intptr_t end = W[kCodeLength];
  const intptr_t* wp = W + kHeaderWords;
  intptr_t constIndex = W[kVarCount];
  for (intptr_t i = W[kCodeStart]; i < end; ++i) {
    const uint8_t op = code[i];
    appendf(out, "%" PRIdPTR ": ", i);
    if (op >= OP_COUNT || op > kMaxOpcode[kind]) {
      appendf(out, "?%02X\n", op);
      continue;
    }
    const OperandFormat format = kOpInfo[op].format;
    if (format == FMT_FIRST) {
      appendf(out, "%s\n", firstLevelName(kind, op));
      continue;
    }
    out += kOpInfo[op].name;
    // The operands; a call's write-back entries come after them.
    const intptr_t* o = wp;
    wp += kOpInfo[op].words;
    switch (format) {
      case FMT_NONE:
      case FMT_FIRST:
        break;
      case FMT_CONST:
        appendConstant(out, e->Data, constIndex++, kind);
        break;
      case FMT_VAR:
      case FMT_COUNT:
        appendf(out, " %" PRIdPTR, o[0]);
        break;
      case FMT_CELL:
        out += " cell";
        break;
      case FMT_JUMP:
        appendf(out, " ->%" PRIdPTR " c%" PRIdPTR " w%" PRIdPTR, o[0], o[1], o[2]);
        break;
      case FMT_JUMP_DEPTH:
        appendf(out, " ->%" PRIdPTR " c%" PRIdPTR " d%" PRIdPTR " w%" PRIdPTR, o[0], o[1], o[2],
                o[3]);
        break;
      case FMT_DEPTH_JUMP:
        appendf(out, " d%" PRIdPTR " ->%" PRIdPTR " c%" PRIdPTR " w%" PRIdPTR, o[0], o[1], o[2],
                o[3]);
        break;
      case FMT_JUMP_COUNT:
        appendf(out, " ->%" PRIdPTR " c%" PRIdPTR " n%" PRIdPTR " w%" PRIdPTR, o[0], o[1], o[2],
                o[3]);
        break;
      case FMT_CALL:
      case FMT_CALLF:
        appendf(out, " %s %" PRIdPTR, calleeName(format, o[0]), o[1]);
        for (uint8_t b; (b = code[++i]) != 0; wp += 2) {
          if (b == kWriteBackVar) {
            appendf(out, " &%" PRIdPTR "->v%" PRIdPTR, wp[0], wp[1]);
          } else {
            appendf(out, " &%" PRIdPTR "->cell", wp[0]);
          }
        }
        break;
    }
    out += '\n';
  }
  return out;
}

}  // namespace lvx
