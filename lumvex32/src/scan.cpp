// Scanning: the source text cut into tokens. Also the operator tables that give every
// operator its precedence group and instruction.
#include <cstring>

#include "compiler.h"

namespace lvx {
namespace {

// Operators by precedence group, lowest first, a blank between groups; and at the
// same places the instructions they compile to.
constexpr unsigned char kRealOperators[] =
    "\x7C\x20\x26\x20\x3E\x11\x3C\x12\x13\x14\x20\x2B\x2D\x20\x2A\x2F\x20\x5E\x20\x15\x16\x21"
    "\x17\x18\x19\x1A\x20\x1B\x1C\x1D\x1E";
// Each instruction must stand at the same position as its operator above, blanks included, because
// buildTable reads both strings with one index.
constexpr unsigned char kRealInstructions[] =
    "\x10\x20\x0F\x20\x09\x0A\x0B\x0C\x0D\x0E\x20\x04\x05\x20\x06\x07\x20\x08\x20\x24\x24\x11"
    "\x25\x26\x27\x28\x20\x29\x2A\x2B\x2C";
constexpr unsigned char kIntOperators[] =
    "\x7C\x20\x26\x20\x3E\x11\x3C\x12\x13\x14\x20\x2B\x2D\x20\x2A\x2F\x25\x20\x15\x16\x21\x17"
    "\x18\x19\x1A\x20\x1B\x1C\x1D\x1E";
constexpr unsigned char kIntInstructions[] =
    "\x10\x20\x0F\x20\x09\x0A\x0B\x0C\x0D\x0E\x20\x04\x05\x20\x06\x07\x08\x20\x24\x24\x11\x25"
    "\x26\x27\x28\x20\x29\x2A\x2B\x2C";
// The sizes include the terminating zero, so 32 means 31 entries. This catches a missing or extra
// entry, but not two entries in the wrong order.
static_assert(sizeof(kRealOperators) == 32 && sizeof(kRealInstructions) == 32);
static_assert(sizeof(kIntOperators) == 31 && sizeof(kIntInstructions) == 31);

OperatorTable buildTable(const unsigned char* ops, const unsigned char* instrs) {
  OperatorTable t{};
  // Filling with -1 marks every character as no operator; group 0 is a real group, so zero could
  // not serve for that.
  std::memset(t.group, -1, sizeof t.group);
  int group = 0;
  for (int i = 0; ops[i]; ++i) {
    if (ops[i] == 0x20) {
      // A blank only raises the group number: entries before the first blank get 0, those between
      // the first and second get 1, and so on.
      ++group;
      continue;
    }
    t.group[ops[i]] = static_cast<int8_t>(group);
    t.instruction[ops[i]] = instrs[i];
  }
  return t;
}

const OperatorTable kIntTable = buildTable(kIntOperators, kIntInstructions);
const OperatorTable kRealTable = buildTable(kRealOperators, kRealInstructions);

// The order in these lists matters, because resolveCall derives the function's code from the
// position. Moving a name changes its code.
constexpr const char* kIntFirstLevel[] = {"return", "sqrt", "exp", "ln", "lg", "abs"};
constexpr const char* kRealFirstLevel[] = {"return", "sqrt", "exp",  "ln",   "lg",   "sin",
                                           "cos",    "tan",  "asin", "acos", "atan", "sinh",
                                           "cosh",   "tanh", "abs",  "int"};
constexpr const char* kComplexFirstLevel[] = {"return", "sqrt", "exp", "ln", "sin", "cos",
                                              "abs",    "int",  "con", "xy", "x0",  "y0"};
// Codes 0x2D to 0x3C make 16 places, one for each real function.
static_assert(sizeof(kRealFirstLevel) / sizeof(kRealFirstLevel[0]) == 0x3C - 0x2D + 1);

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
    *count = static_cast<int>(sizeof(kIntFirstLevel) / sizeof(kIntFirstLevel[0]));
    return kIntFirstLevel;
  }
  if (kind == LVX_REAL) {
    *count = static_cast<int>(sizeof(kRealFirstLevel) / sizeof(kRealFirstLevel[0]));
    return kRealFirstLevel;
  }
  *count = static_cast<int>(sizeof(kComplexFirstLevel) / sizeof(kComplexFirstLevel[0]));
  return kComplexFirstLevel;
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
