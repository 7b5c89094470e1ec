// Scanning: the source text cut into tokens. Also the operator tables that give every
// operator its precedence group and instruction.
#include <array>
#include <cstddef>
#include <cstring>

#include "compiler.h"

namespace lvx {
namespace {

// ---- the operator tables ----

// Precedence groups, lowest first. A kind numbers only the groups it has operators in
// (the integer kind has no power group: its % is a multiplication).
enum Group : uint8_t { G_OR, G_AND, G_COMPARE, G_ADD, G_MUL, G_POWER, G_PREFIX, G_POSTFIX };

// The kinds an operator belongs to; the complex kind compiles with the real kind's table.
constexpr uint8_t kIntKind = 1 << LVX_INT;
constexpr uint8_t kRealKind = 1 << LVX_REAL;
constexpr uint8_t kBothKinds = kIntKind | kRealKind;

// One operator: its token code, its group and the instruction it compiles to, in the
// kinds it belongs to. Rows of a group stand together, groups lowest first.
struct OperatorRow {
  uint8_t token;
  Group group;
  Op instruction;
  uint8_t kinds;
};

constexpr OperatorRow kOperators[] = {
    {'|', G_OR, OP_OR, kBothKinds},
    {'&', G_AND, OP_AND, kBothKinds},
    {'>', G_COMPARE, OP_GT, kBothKinds},
    {T_GE, G_COMPARE, OP_GE, kBothKinds},
    {'<', G_COMPARE, OP_LT, kBothKinds},
    {T_LE, G_COMPARE, OP_LE, kBothKinds},
    {T_EQ, G_COMPARE, OP_EQ, kBothKinds},
    {T_NE, G_COMPARE, OP_NE, kBothKinds},
    {'+', G_ADD, OP_ADD, kBothKinds},
    {'-', G_ADD, OP_SUB, kBothKinds},
    {'*', G_MUL, OP_MUL, kBothKinds},
    {'/', G_MUL, OP_DIV, kBothKinds},
    {'%', G_MUL, OP_POW_MOD, kIntKind},     // remainder
    {'^', G_POWER, OP_POW_MOD, kRealKind},  // power
    // Prefix operators. Unary plus compiles to nothing; the increments replace the
    // PUSHV or PUSHA of their operand, keeping its operand word.
    {T_UPLUS, G_PREFIX, OP_NEG, kBothKinds},
    {T_UMINUS, G_PREFIX, OP_NEG, kBothKinds},
    {'!', G_PREFIX, OP_NOT, kBothKinds},
    {T_PREINC_V, G_PREFIX, OP_INCV, kBothKinds},
    {T_PREDEC_V, G_PREFIX, OP_DECV, kBothKinds},
    {T_PREINC_A, G_PREFIX, OP_INCA, kBothKinds},
    {T_PREDEC_A, G_PREFIX, OP_DECA, kBothKinds},
    // Postfix operators, which replace the PUSHV or PUSHA of their operand likewise.
    {T_POSTINC_V, G_POSTFIX, OP_VINC, kBothKinds},
    {T_POSTDEC_V, G_POSTFIX, OP_VDEC, kBothKinds},
    {T_POSTINC_A, G_POSTFIX, OP_AINC, kBothKinds},
    {T_POSTDEC_A, G_POSTFIX, OP_ADEC, kBothKinds},
};

// Rows of a group stand together, groups lowest first; a token is an operator of a
// kind once; an operator that replaces its operand's push takes the push's operand
// format, and the others take no operand.
constexpr bool operatorRowsFit() {
  for (const OperatorRow& r : kOperators) {
    if (r.token == T_BLANK || r.token == 0) return false;
    for (const OperatorRow& o : kOperators) {
      if (&o < &r && o.group > r.group) return false;
      if (&o != &r && o.token == r.token && (o.kinds & r.kinds)) return false;
    }
    const bool variable = r.token == T_PREINC_V || r.token == T_PREDEC_V ||
                          r.token == T_POSTINC_V || r.token == T_POSTDEC_V;
    const bool cell = r.token == T_PREINC_A || r.token == T_PREDEC_A || r.token == T_POSTINC_A ||
                      r.token == T_POSTDEC_A;
    const OperandFormat pushed = variable ? kOpInfo[OP_PUSHV].format
                                 : cell   ? kOpInfo[OP_PUSHA].format
                                          : FMT_NONE;
    if (kOpInfo[r.instruction].format != pushed) return false;
  }
  return true;
}
static_assert(operatorRowsFit());

// A kind's operators as the table builder reads them: the operators' token codes by
// group, lowest first, a blank between groups; and at the same places the
// instructions they compile to. A trailing 0 ends both.
constexpr std::size_t operatorBytesLength(int kind) {
  std::size_t n = 1;
  int group = -1;
  for (const OperatorRow& r : kOperators) {
    if (!(r.kinds & (1 << kind))) continue;
    if (group >= 0 && r.group != group) ++n;
    group = r.group;
    ++n;
  }
  return n;
}

template <int Kind, bool Instructions>
constexpr std::array<unsigned char, operatorBytesLength(Kind)> operatorBytes() {
  std::array<unsigned char, operatorBytesLength(Kind)> out{};
  std::size_t n = 0;
  int group = -1;
  for (const OperatorRow& r : kOperators) {
    if (!(r.kinds & (1 << Kind))) continue;
    if (group >= 0 && r.group != group) out[n++] = T_BLANK;
    group = r.group;
    out[n++] = Instructions ? static_cast<unsigned char>(r.instruction) : r.token;
  }
  return out;
}

constexpr auto kIntOperators = operatorBytes<LVX_INT, false>();
constexpr auto kIntInstructions = operatorBytes<LVX_INT, true>();
constexpr auto kRealOperators = operatorBytes<LVX_REAL, false>();
constexpr auto kRealInstructions = operatorBytes<LVX_REAL, true>();

template <std::size_t N>
constexpr bool sameBytes(const std::array<unsigned char, N>& made, const char (&expected)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (made[i] != static_cast<unsigned char>(expected[i])) return false;
  }
  return true;
}

// The bytes the rows make are the tables' established bytes.
static_assert(sameBytes(kRealOperators,
                        "\x7C\x20\x26\x20\x3E\x11\x3C\x12\x13\x14\x20\x2B\x2D\x20\x2A\x2F\x20\x5E"
                        "\x20\x15\x16\x21\x17\x18\x19\x1A\x20\x1B\x1C\x1D\x1E"));
static_assert(sameBytes(kRealInstructions,
                        "\x10\x20\x0F\x20\x09\x0A\x0B\x0C\x0D\x0E\x20\x04\x05\x20\x06\x07\x20\x08"
                        "\x20\x24\x24\x11\x25\x26\x27\x28\x20\x29\x2A\x2B\x2C"));
static_assert(sameBytes(kIntOperators,
                        "\x7C\x20\x26\x20\x3E\x11\x3C\x12\x13\x14\x20\x2B\x2D\x20\x2A\x2F\x25\x20"
                        "\x15\x16\x21\x17\x18\x19\x1A\x20\x1B\x1C\x1D\x1E"));
static_assert(sameBytes(kIntInstructions,
                        "\x10\x20\x0F\x20\x09\x0A\x0B\x0C\x0D\x0E\x20\x04\x05\x20\x06\x07\x08\x20"
                        "\x24\x24\x11\x25\x26\x27\x28\x20\x29\x2A\x2B\x2C"));

constexpr OperatorTable buildTable(const unsigned char* ops, const unsigned char* instrs) {
  OperatorTable t{};
  for (int8_t& g : t.group)
    g = -1;
  int group = 0;
  for (int i = 0; ops[i]; ++i) {
    if (ops[i] == T_BLANK) {
      ++group;
      continue;
    }
    t.group[ops[i]] = static_cast<int8_t>(group);
    t.instruction[ops[i]] = instrs[i];
  }
  return t;
}

constexpr OperatorTable kIntTable = buildTable(kIntOperators.data(), kIntInstructions.data());
constexpr OperatorTable kRealTable = buildTable(kRealOperators.data(), kRealInstructions.data());

// ---- the first-level function names ----

// Each kind's source names: `return` (the opcode before the first-level functions),
// then the kind's first-level functions in opcode order, from lumvex32_firstlevel.def.
static_assert(OP_RETURN + 1 == kFirstLevelBase);

struct FirstLevelRow {
  uint8_t opcode;
  const char* names[3];  // integer, real, complex
};

constexpr FirstLevelRow kFirstLevelRows[] = {
#define LVX_FN(hex, i, r, c) {0x##hex, {i, r, c}},
#include "lumvex32_firstlevel.def"
#undef LVX_FN
};

// The rows stand in opcode order, and a kind's functions are the first ones: none
// follows an opcode the kind has no name at (a name's place in the list gives its
// opcode).
constexpr bool firstLevelRowsFit() {
  if (sizeof(kFirstLevelRows) / sizeof(kFirstLevelRows[0]) != kFirstLevelCount) return false;
  for (int k = 0; k < kFirstLevelCount; ++k) {
    if (kFirstLevelRows[k].opcode != kFirstLevelBase + k) return false;
    for (int kind = 0; kind < 3; ++kind) {
      if (k > 0 && kFirstLevelRows[k].names[kind][0] && !kFirstLevelRows[k - 1].names[kind][0]) {
        return false;
      }
    }
  }
  return true;
}
static_assert(firstLevelRowsFit());

// How many names a kind has, `return` included.
constexpr int firstLevelCount(int kind) {
  int n = 0;
  while (n < kFirstLevelCount && kFirstLevelRows[n].names[kind - 1][0] != 0)
    ++n;
  return 1 + n;
}

template <int Kind>
constexpr std::array<const char*, firstLevelCount(Kind)> firstLevelList() {
  std::array<const char*, firstLevelCount(Kind)> out{};
  out[0] = "return";
  for (int k = 1; k < firstLevelCount(Kind); ++k)
    out[k] = kFirstLevelRows[k - 1].names[Kind - 1];
  return out;
}

constexpr auto kIntFirstLevel = firstLevelList<LVX_INT>();
constexpr auto kRealFirstLevel = firstLevelList<LVX_REAL>();
constexpr auto kComplexFirstLevel = firstLevelList<LVX_COMPLEX>();
static_assert(kRealFirstLevel.size() == 1 + kFirstLevelCount, "the real kind has them all");

bool isBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
bool isDigit(char ch) {
  return ch >= '0' && ch <= '9';
}
bool isLetter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}
bool isHexDigit(char ch) {
  // Lower-case letters are refused on purpose of the decoder in resolveString, whose arithmetic
  // would turn 'a' into 42.
  return isDigit(ch) || (ch >= 'A' && ch <= 'F');
}

// A number from `p`; on success `*endOut` is its last byte.
Pass scanNumber(Compile& c, int32_t p, int32_t* endOut) {
  const char* s = c.src;
  int32_t q = p;
  int points = 0;
  while (isDigit(s[q]) || s[q] == '.')
    points += s[q++] == '.';
  if (s[q] == 'e' || s[q] == 'E') {
    ++q;
    if (s[q] == '+' || s[q] == '-') ++q;
    // Once an `e` follows the digits it must begin an exponent: `2em` is an error, not the number
    // 2 followed by a name.
    if (!isDigit(s[q])) return c.error(LVX_COMPILE_BAD_NUMBER, p, q - 1);
    while (isDigit(s[q]))
      ++q;
    // An exponent takes no fraction, so `1e5.` is refused here.
    if (s[q] == '.') return c.error(LVX_COMPILE_BAD_NUMBER, p, q);
  }
  if (points > 1) return c.error(LVX_COMPILE_BAD_NUMBER, p, q - 1);
  *endOut = q - 1;
  return Pass::Ok;
}

// A string from its opening quote at `p`; `*endOut` is the closing quote.
Pass scanString(Compile& c, int32_t p, int32_t* endOut) {
  // Only finds the end and checks the escapes; resolveString decodes them later and depends on
  // every escape being complete.
  const char* s = c.src;
  int32_t q = p + 1;
  for (;;) {
    const char ch = s[q];
    if (ch == 0) return c.error(LVX_COMPILE_BAD_STRING, p, q - 1);
    if (ch == '"') break;
    if (ch != '\\') {
      ++q;
      continue;
    }
    const int32_t b = q;
    const char next = s[q + 1];
    if (next == '\\' || next == '"') {
      q += 2;
    } else if (isDigit(next)) {
      int32_t n = 0;
      // Stops at the first byte that is not a digit, so the source's terminating zero is never
      // passed.
      while (n < 3 && isDigit(s[q + 1 + n]))
        ++n;
      if (n < 3) return c.error(LVX_COMPILE_BAD_ESCAPE, b, q + n);
      q += 4;
    } else if (next == 'x') {
      int32_t n = 0;
      while (n < 2 && isHexDigit(s[q + 2 + n]))
        ++n;
      // Exactly two digits are required; any further ones belong to the text, so `\x412` is the
      // byte 0x41 followed by `2`.
      if (n < 2) return c.error(LVX_COMPILE_BAD_ESCAPE, b, q + 1 + n);
      q += 4;
    } else {
      return c.error(LVX_COMPILE_BAD_ESCAPE, b, b + 1);
    }
  }
  *endOut = q;
  return Pass::Ok;
}

bool isSingleCharOperator(int kind, char ch) {
  // The test for 0 is needed because strchr also finds the terminator of its string.
  if (ch != 0 && std::strchr("+-*/><&!=,()[]{}:|", ch)) return true;
  // `%` exists only for integers, `^` only for reals and complex numbers.
  return kind == LVX_INT ? ch == '%' : ch == '^';
}

// After an opening bracket: a chain `name :: name :: ... name` right before it becomes
// one name token.
void joinNameChain(Compile& c, int32_t* k) {
  // For `A::B::f(` the tokens are A at 3, B at 5, f at 7 and the bracket at 8. The walk back goes
  // from 7 to 5 to 3, token 3 is stretched to the end of f, and the bracket moves to 4. The count
  // then continues from 4, so the old entries are overwritten by what follows.
  const int32_t bracket = *k;
  const int32_t lastName = bracket - 1;
  if (c.tok[lastName] != T_NAME) return;
  int32_t first = lastName;
  // Tokens start at index 3, which bounds the walk back.
  while (first - 2 >= 3 && c.tok[first - 1] == T_SCOPE && c.tok[first - 2] == T_NAME)
    first -= 2;
  if (first == lastName) return;
  c.end[first] = c.end[lastName];
  c.tok[first + 1] = c.tok[bracket];
  c.start[first + 1] = c.start[bracket];
  c.end[first + 1] = c.end[bracket];
  *k = first + 1;
}

}  // namespace

const OperatorTable& operatorTable(int kind) {
  // Complex expressions use the table for reals.
  return kind == LVX_INT ? kIntTable : kRealTable;
}

const char* const* firstLevelNames(int kind, int* count) {
  if (kind == LVX_INT) {
    *count = static_cast<int>(kIntFirstLevel.size());
    return kIntFirstLevel.data();
  }
  if (kind == LVX_REAL) {
    *count = static_cast<int>(kRealFirstLevel.size());
    return kRealFirstLevel.data();
  }
  *count = static_cast<int>(kComplexFirstLevel.size());
  return kComplexFirstLevel.data();
}

Pass scanSource(Compile& c) {
  const char* s = c.src;
  if (s[0] == 0) return c.error(LVX_COMPILE_NO_EXPRESSION, 0, 0);
  // A blank in front of the first real token gives it a harmless left neighbour, both for the
  // check on `before` and for joinNameChain when the source starts with a bracket.
  c.tok[2] = T_BLANK;
  int32_t k = 2;
  int32_t p = 0;
  for (;;) {
    while (isBlank(s[p]))
      ++p;
    if (s[p] == 0) break;
    // Keeps a few entries free behind the current token.
    if (k + 6 >= c.tokCap) return c.areaFull(Area::Tokens);
    const int32_t i = ++k;
    const char ch = s[p];
    const uint8_t before = c.tok[i - 1];
    c.start[i] = p;
    // A point after a closing bracket, a name or a string is member access; anywhere else it
    // starts a number. So `.5` is a number, while `a.5` becomes a name, a member point and the
    // number 5.
    if (ch == '.' && (before == ')' || before == ']' || before == '}' || before == T_NAME ||
                      before == T_STRING)) {
      c.tok[i] = T_MEMBER;
      c.end[i] = p++;
    } else if (isDigit(ch) || ch == '.') {
      int32_t e;
      if (scanNumber(c, p, &e) != Pass::Ok) return Pass::Error;
      c.tok[i] = T_NUMBER;
      c.end[i] = e;
      p = e + 1;
    } else if (isLetter(ch)) {
      int32_t q = p + 1;
      while (isLetter(s[q]) || isDigit(s[q]))
        ++q;
      c.tok[i] = T_NAME;
      c.end[i] = q - 1;
      p = q;
    } else if (ch == '"') {
      int32_t e;
      if (scanString(c, p, &e) != Pass::Ok) return Pass::Error;
      c.tok[i] = T_STRING;
      c.end[i] = e;
      p = e + 1;
    } else {
      static constexpr struct {
        char a, b;
        uint8_t code;
      } kPairs[] = {{'+', '+', T_INC}, {'-', '-', T_DEC}, {'>', '=', T_GE},   {'<', '=', T_LE},
                    {'=', '=', T_EQ},  {'!', '=', T_NE},  {':', ':', T_SCOPE}};
      bool paired = false;
      for (const auto& pr : kPairs) {
        // Pairs are tried before single characters, so `>=` stays whole and `a---b` is cut into
        // `--` and `-`.
        if (ch == pr.a && s[p + 1] == pr.b) {
          c.tok[i] = pr.code;
          c.end[i] = p + 1;
          p += 2;
          paired = true;
          break;
        }
      }
      if (!paired) {
        if (!isSingleCharOperator(c.kind, ch)) return c.error(LVX_COMPILE_BAD_CHARACTER, p, p);
        // A single-character operator is its own token code, which lets other passes compare
        // tokens with literals such as '('.
        c.tok[i] = static_cast<uint8_t>(ch);
        c.end[i] = p++;
        // The call may lower k, so i no longer has to be the last token afterwards.
        if (ch == '(' || ch == '[' || ch == '{') joinNameChain(c, &k);
      }
    }
  }
  // Still at the leading blank, so the source held nothing but white space.
  if (k == 2) return c.error(LVX_COMPILE_NO_EXPRESSION, 0, p);
  c.last = k;
  return Pass::Ok;
}

}  // namespace lvx
