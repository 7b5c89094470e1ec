// The syntax rules: where unary operators, increments, assignments and empty brackets
// may stand; the class check that operands and operators alternate; and the marking
// of unary, prefix and postfix operators.
#include "compiler.h"

namespace lvx {
namespace {

bool isIncDec(uint8_t t) {
  return t == T_INC || t == T_DEC;
}

// Class of a shadow code for the alternation check: '+' operator, '.' operand,
// '(' and ')' brackets, blank ignored, 0 for a token that cannot stand here.
uint8_t classOf(int kind, uint8_t s) {
  switch (s) {
    case ',':
    case '+':
    case '-':
    case '*':
    case '/':
    case '>':
    case '<':
    case '|':
    case '&':
    case T_GE:
    case T_LE:
    case T_EQ:
    case T_NE:
      return '+';
    case '^':
      return kind == LVX_INT ? 0 : '+';
    case '%':
      return kind == LVX_INT ? '+' : 0;
    case '(':
    case ')':
    case '.':
    case T_BLANK:
      return s;
    default:
      return isConstOrVar(s) ? '.' : 0;
  }
}

Pass syntaxRules(Compile& c) {
  c.structureValid = false;
  for (int32_t i = c.bodyOpen; i <= c.bodyClose; ++i)
    c.shadow[i] = c.tok[i];
  for (int32_t i = c.bodyOpen + 1; i < c.bodyClose; ++i) {
    const uint8_t t = c.tok[i];
    const uint8_t p = c.tok[i - 1], n = c.tok[i + 1];
    if (isIncDec(t)) {
      if (n == ',' || n == ')') {
        if (!isVariable(p)) return c.errorTokens(LVX_COMPILE_BAD_INCREMENT, i - 1, i);
        if (i - 2 >= c.bodyOpen && isIncDec(c.tok[i - 2]))
          return c.errorTokens(LVX_COMPILE_BAD_INCREMENT, i - 2, i);
      } else {
        if (!isOpenOrSep(p)) return c.errorTokens(LVX_COMPILE_BAD_INCREMENT, i - 1, i + 1);
        if (!isVariable(n)) return c.errorTokens(LVX_COMPILE_BAD_INCREMENT, i, i + 1);
        if (i + 2 <= c.bodyClose && isIncDec(c.tok[i + 2]))
          return c.errorTokens(LVX_COMPILE_BAD_INCREMENT, i, i + 2);
      }
      // An increment of a parameter changes the caller's array as an assignment does.
      const int32_t target = (n == ',' || n == ')') ? i - 1 : i + 1;
      if (c.tok[target] == T_NAME && c.value[target] <= c.paraMax) c.flags |= kFlagWritesParams;
      c.shadow[i] = T_BLANK;
    } else if (t == '!') {
      if (!isOpenOrSep(p) || n == ')') return c.errorTokens(LVX_COMPILE_BAD_UNARY, i - 1, i + 1);
      c.shadow[i] = T_BLANK;
    } else if (t == '+' || t == '-') {
      if (n == ')') return c.errorTokens(LVX_COMPILE_BAD_UNARY, i, i + 1);
      if (isOpenOrSep(p)) {
        c.shadow[i] = T_BLANK;
        if (t == '-' && c.kind != LVX_INT && i + 2 <= c.bodyClose) {
          int32_t after = -1;  // the token after the operand that follows the minus
          if (isConstOrVar(n)) {
            after = i + 2;
          } else if (isFunctionOrKeyword(n) && c.tok[i + 2] == '(') {
            after = matchingClose(c, i + 2) + 1;
          } else if (n == '(') {
            after = matchingClose(c, i + 1) + 1;
          }
          if (after > 0 && after <= c.bodyClose && c.tok[after] == '^') {
            return c.error(LVX_COMPILE_AMBIGUOUS_POWER, c.start[i], c.end[after + 1]);
          }
        }
      }
    } else if (t == ')' && p == '(') {
      if (!isFunctionOrKeyword(c.tok[i - 2]))
        return c.errorTokens(LVX_COMPILE_EMPTY_BRACKETS, i - 1, i);
      c.shadow[i - 2] = T_BLANK;
      c.shadow[i - 1] = T_BLANK;
      c.shadow[i] = '.';
    } else if (t == '(' && isFunctionOrKeyword(p) && n != ')') {
      c.shadow[i - 1] = T_BLANK;
    } else if (t == '=') {
      if (!isVariable(p) || n == ')') return c.errorTokens(LVX_COMPILE_BAD_ASSIGNMENT, i - 1, i);
      const uint8_t pp = c.tok[i - 2];
      if (pp != ',' && pp != '(') return c.errorTokens(LVX_COMPILE_BAD_ASSIGNMENT, i - 2, i);
      if (p == T_NAME && c.value[i - 1] <= c.paraMax) c.flags |= kFlagWritesParams;
      c.shadow[i - 1] = T_BLANK;
      c.shadow[i] = T_BLANK;
    }
  }
  return Pass::Ok;
}

Pass classCheck(Compile& c) {
  uint8_t a = '(';
  int32_t aTok = c.bodyOpen;
  static constexpr auto allowed = [](uint8_t x, uint8_t y) {
    switch (x) {
      case '+':
        return y == '.' || y == '(';
      case '.':
        return y == '+' || y == ')';
      case '(':
        return y != '+';
      default:
        return y == '+' || y == ')';  // ')'
    }
  };
  for (int32_t i = c.bodyOpen + 1; i <= c.bodyClose; ++i) {
    const uint8_t b = classOf(c.kind, c.shadow[i]);
    if (b == 0) return c.errorTokens(LVX_COMPILE_BAD_CHARACTER, i, i);
    if (b == T_BLANK) continue;
    if (!allowed(a, b)) return c.error(LVX_COMPILE_BAD_SYNTAX, c.start[aTok], c.end[i]);
    a = b;
    aTok = i;
  }
  return Pass::Ok;
}

void markOperators(Compile& c) {
  for (int32_t i = c.bodyOpen + 1; i < c.bodyClose; ++i) {
    const uint8_t t = c.tok[i];
    const uint8_t p = c.tok[i - 1], n = c.tok[i + 1];
    if ((t == '+' || t == '-') && isOpenOrSep(p)) {
      c.tok[i] = t == '+' ? T_UPLUS : T_UMINUS;
    } else if (isIncDec(t)) {
      const bool inc = t == T_INC;
      if (n == T_NAME) {
        c.tok[i] = inc ? T_PREINC_V : T_PREDEC_V;
      } else if (n == T_CELL) {
        c.tok[i] = inc ? T_PREINC_A : T_PREDEC_A;
      } else if (p == T_NAME) {
        c.tok[i] = inc ? T_POSTINC_V : T_POSTDEC_V;
      } else {
        c.tok[i] = inc ? T_POSTINC_A : T_POSTDEC_A;
      }
    }
  }
}

}  // namespace

Pass checkSyntax(Compile& c) {
  if (Pass r = syntaxRules(c); r != Pass::Ok) return r;
  if (Pass r = classCheck(c); r != Pass::Ok) return r;
  markOperators(c);
  return Pass::Ok;
}

}  // namespace lvx
