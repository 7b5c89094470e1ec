// The expression header and its variable groups, the bracket check, the name text and
// the rewriting of member calls.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler.h"

namespace lvx {
namespace {

// Token ends are inclusive, so la is the length less one and la + 1 bytes are compared.
bool sameText(const Compile& c, int32_t a, int32_t b) {
  const int32_t la = c.end[a] - c.start[a], lb = c.end[b] - c.start[b];
  return la == lb && std::memcmp(c.src + c.start[a], c.src + c.start[b], la + 1) == 0;
}

bool textIs(const Compile& c, int32_t t, const char* word) {
  const auto n = static_cast<int32_t>(std::strlen(word));
  return c.end[t] - c.start[t] + 1 == n && std::memcmp(c.src + c.start[t], word, n) == 0;
}

bool isListSeparator(uint8_t t) {
  return t == '(' || t == ')' || t == ',' || t == ':' || t == T_SCOPE;
}

}  // namespace

namespace {

// One pass over the body: matches by a stack of open brackets, member operators by a
// running count.
void computeStructure(Compile& c) {
  // One element more than the body's tokens, so that membersBefore[last + 1] exists even when last
  // is bodyClose. An opening bracket that finds no partner keeps bodyClose as its match.
  const auto size = static_cast<std::size_t>(c.bodyClose) + 2;
  c.match.assign(size, c.bodyClose);
  c.membersBefore.assign(size, 0);
  std::vector<int32_t> open;
  int32_t members = 0;
  for (int32_t i = c.bodyOpen; i <= c.bodyClose; ++i) {
    // Stored before token i itself is counted. For a member operator at 6 in the range 5 to 7,
    // membersBefore[8] - membersBefore[5] is 1 - 0, so the range holds one.
    c.membersBefore[i] = members;
    if (c.tok[i] == '(') {
      open.push_back(i);
    } else if (c.tok[i] == ')' && !open.empty()) {
      c.match[open.back()] = i;
      open.pop_back();
    } else if (c.tok[i] == T_MEMBER) {
      ++members;
    }
  }
  c.membersBefore[c.bodyClose + 1] = members;
  c.structureValid = true;
  c.membersValid = true;
}

}  // namespace

// The table is built on first use, so bodyOpen and bodyClose must be set by then. Later moves of
// tokens must keep it up to date themselves, as rewriteMemberCalls does.
int32_t matchingClose(Compile& c, int32_t open) {
  if (!c.structureValid) computeStructure(c);
  return c.match[open];
}

// After a rewrite the running counts are stale while the bracket matches still hold. A short range
// is then scanned directly, and only a range with last - first above 64 pays for a new pass over
// the body.
bool holdsMemberOperator(Compile& c, int32_t first, int32_t last) {
  if (!c.structureValid || (!c.membersValid && last - first > 64)) computeStructure(c);
  if (c.membersValid) return c.membersBefore[last + 1] - c.membersBefore[first] > 0;
  for (int32_t j = first; j <= last; ++j) {
    if (c.tok[j] == T_MEMBER) return true;
  }
  return false;
}

// Source tokens start at 3. Slots 0 to 2 stay free so that a missing header can be supplied as "(
// ) =" without moving the body. The first ')' directly followed by '=' ends a written header.
Pass readHeader(Compile& c) {
  int32_t close = -1;
  for (int32_t i = 3; i < c.last; ++i) {
    if (c.tok[i] == ')' && c.tok[i + 1] == '=') {
      close = i;
      break;
    }
  }
  if (close < 0) {
    // No header: an unnamed expression without variables.
    const uint8_t supplied[3] = {'(', ')', '='};
    for (int i = 0; i < 3; ++i) {
      c.tok[i] = supplied[i];
      c.start[i] = c.end[i] = 0;
    }
    c.headerFirst = 0;
    close = 1;
  } else {
    c.headerFirst = 3;
  }
  c.headerClose = close;
  const int32_t first = c.headerFirst;
  int32_t open = first;
  if (c.tok[first] == T_NAME) {
    c.nameTok = first;
    if (expressionNameTaken(c.src + c.start[first], c.end[first] - c.start[first] + 1, c.module)) {
      return c.errorTokens(LVX_COMPILE_DUPLICATE_NAME, first, first);
    }
    if (c.tok[first + 1] != '(') return c.errorTokens(LVX_COMPILE_BAD_NAME, first, first + 1);
    open = first + 1;
  } else if (c.tok[first] != '(') {
    return c.errorTokens(LVX_COMPILE_BAD_NAME, first, first);
  }

  // The number of colons passed selects the group, and T_SCOPE counts as two. For
  // f(a,b:c,static,d:common,e)= the list has seven entries, with paraMax 1, varCount 5,
  // staticFirst 3 and firstShared 5. The keywords stay in the list and take an index like any
  // other name.
  int colons = 0;
  int32_t group0 = 0, group01 = 0;
  bool haveStatic = false;
  c.list.clear();
  for (int32_t i = open + 1; i < close; ++i) {
    const uint8_t t = c.tok[i];
    if (t == ':' || t == T_SCOPE) {
      colons += t == ':' ? 1 : 2;
      if (colons > 2) return c.error(LVX_COMPILE_TOO_MANY_COLONS, c.start[first], c.end[i]);
    } else if (t == ',') {
      // A comma needs a name on both sides, so "(,a)" and "(a,,b)" both stop here.
      if (isListSeparator(c.tok[i - 1])) return c.errorTokens(LVX_COMPILE_BAD_PARAMETERS, i - 1, i);
      if (isListSeparator(c.tok[i + 1])) return c.errorTokens(LVX_COMPILE_BAD_PARAMETERS, i, i + 1);
    } else if (t == T_NAME) {
      const auto index = static_cast<int32_t>(c.list.size());
      if (c.kind == LVX_COMPLEX && c.start[i] == c.end[i] &&
          (c.src[c.start[i]] == 'i' || c.src[c.start[i]] == 'I')) {
        return c.errorTokens(LVX_COMPILE_I_AS_PARAMETER, i, i);
      }
      if (textIs(c, i, "static")) {
        if (colons != 1) return c.errorTokens(LVX_COMPILE_MISPLACED_KEYWORD, i, i);
        c.staticFirst = index;
        haveStatic = true;
      } else if (textIs(c, i, "common")) {
        if (colons != 2) return c.errorTokens(LVX_COMPILE_MISPLACED_KEYWORD, i, i);
        c.firstShared = index;
      } else if (colons == 1 && haveStatic && textIs(c, i, "free")) {
        c.freeVar = index;
      }
      // Keywords are compared too, so a second "static" in the same header is reported as a
      // duplicate.
      for (int32_t earlier : c.list) {
        if (sameText(c, earlier, i))
          return c.error(LVX_COMPILE_DUPLICATE_PARAMETER, c.start[earlier], c.end[i]);
      }
      c.list.push_back(i);
      if (colons == 0) ++group0;
      if (colons <= 1) ++group01;
    } else {
      return c.error(LVX_COMPILE_BAD_PARAMETER_NAME, c.start[first], c.end[i]);
    }
  }
  // Without parameters paraMax is -1. Without "static", staticFirst equals varCount, which leaves
  // the static range empty.
  c.paraMax = group0 - 1;
  c.varCount = group01;
  c.groupTwoFirst = group01;
  if (!haveStatic) c.staticFirst = c.varCount;
  if (close + 1 == c.last) return c.errorTokens(LVX_COMPILE_NO_EXPRESSION, close + 1, close + 1);
  return Pass::Ok;
}

// Turns the body into one bracketed group: the '=' becomes its '(' and a ')' is added after the
// last token, so the token arrays need room for one more. Both borrow the source positions of
// their neighbours, so an error at either one still points into the text. Runs after readHeader,
// which sets headerClose.
Pass checkBrackets(Compile& c) {
  const int32_t eq = c.headerClose + 1;
  const int32_t bodyFirst = eq + 1;
  c.tok[eq] = '(';
  c.start[eq] = c.start[bodyFirst];
  c.end[eq] = c.end[bodyFirst];
  c.bodyOpen = eq;
  c.bodyClose = c.last + 1;
  c.tok[c.bodyClose] = ')';
  c.start[c.bodyClose] = c.start[c.last];
  c.end[c.bodyClose] = c.end[c.last];

  struct Open {
    int32_t token;
    uint8_t shape;
  };
  std::vector<Open> stack;
  for (int32_t i = bodyFirst; i <= c.last; ++i) {
    const uint8_t t = c.tok[i];
    if (t == '(' || t == '[' || t == '{') {
      // The shape is kept on the stack because the token itself becomes '('. Later passes then
      // need to look for round brackets only, while "(a]" is still refused here.
      stack.push_back({i, t});
      c.tok[i] = '(';
    } else if (t == ')' || t == ']' || t == '}') {
      const uint8_t want = t == ')' ? '(' : t == ']' ? '[' : '{';
      if (stack.empty())
        return c.error(LVX_COMPILE_UNPAIRED_BRACKETS, c.start[bodyFirst], c.end[i]);
      if (stack.back().shape != want)
        return c.error(LVX_COMPILE_UNPAIRED_BRACKETS, c.start[stack.back().token], c.end[i]);
      stack.pop_back();
      c.tok[i] = ')';
    }
  }
  if (!stack.empty())
    return c.error(LVX_COMPILE_UNPAIRED_BRACKETS, c.start[stack.back().token], c.end[c.last]);
  return Pass::Ok;
}

// An unnamed expression gets just the terminating zero, which puts codePos at 3. A three-letter
// name fills bytes 2 to 4, its zero is byte 5 and codePos becomes 6.
Pass writeNameText(Compile& c) {
  const int32_t len = c.nameTok >= 0 ? c.end[c.nameTok] - c.start[c.nameTok] + 1 : 0;
  if (len + 6 >= c.codeCap) return c.areaFull(Area::Code);
  c.code[kRunState] = 0;
  c.code[kFlags] = 0;
  if (len) std::memcpy(c.code + kNameStart, c.src + c.start[c.nameTok], len);
  c.code[kNameStart + len] = 0;
  c.codePos = kNameStart + len + 1;
  return Pass::Ok;
}

// Turns a.b.f(c) into f(a,b,c) in place, without changing the number of tokens. After a rewrite i
// stays where it is, so the new call is looked at again as a primary. That handles both a
// following member operator, as in x.f().g(), which becomes g(f(x)), and those inside its
// arguments.
Pass rewriteMemberCalls(Compile& c) {
  int32_t i = c.bodyOpen + 1;
  while (i < c.bodyClose) {
    // The primary at i: a group, a call or a single token.
    int32_t pEnd = i;
    bool bracketed = false;
    if (c.tok[i] == '(') {
      pEnd = matchingClose(c, i);
      bracketed = true;
    } else if (c.tok[i] == T_NAME && c.tok[i + 1] == '(') {
      pEnd = matchingClose(c, i + 1);
      bracketed = true;
    }
    if (c.tok[pEnd + 1] != T_MEMBER) {
      // No member operator follows this primary. If one lies inside, step past the '(' (and the
      // function name of a call) to reach it; otherwise skip the whole primary.
      const bool inner = bracketed && holdsMemberOperator(c, i, pEnd);
      i = inner ? (c.tok[i] == '(' ? i + 1 : i + 2) : pEnd + 1;
      continue;
    }
    // Follow the chain to its member function.
    int32_t dot = pEnd + 1;
    int32_t fn = -1;
    // Each operator becomes the comma between two arguments. Names, strings and groups are
    // collected on the way, and the first name followed by '(' is the function. A chain that ends
    // without such a call, like a.b, is an error.
    for (;;) {
      c.tok[dot] = ',';
      const int32_t el = dot + 1;
      if (el >= c.bodyClose) return c.error(LVX_COMPILE_BAD_MEMBER, c.start[i], c.end[c.bodyClose]);
      int32_t elEnd;
      if (c.tok[el] == T_NAME && c.tok[el + 1] == '(') {
        fn = el;
        break;
      } else if (c.tok[el] == T_NAME || c.tok[el] == T_STRING) {
        elEnd = el;
      } else if (c.tok[el] == '(') {
        elEnd = matchingClose(c, el);
      } else {
        return c.error(LVX_COMPILE_BAD_MEMBER, c.start[i], c.end[dot]);
      }
      if (c.tok[elEnd + 1] != T_MEMBER)
        return c.error(LVX_COMPILE_BAD_MEMBER, c.start[i], c.end[elEnd]);
      dot = elEnd + 1;
    }
    // The comma before the function name ends up in front of the call's own arguments. With none,
    // as in x.f(), it would be left dangling before the ')', so it is blanked.
    if (c.tok[fn + 2] == ')') c.tok[fn - 1] = T_BLANK;
    // Move the function name and its '(' in front of the primary.
    const uint8_t fTok = c.tok[fn], oTok = c.tok[fn + 1];
    const int32_t fs = c.start[fn], fe = c.end[fn], os = c.start[fn + 1], oe = c.end[fn + 1];
    // The groups in between move with their tokens; the call's '(' keeps its ')'.
    const int32_t callClose = matchingClose(c, fn + 1);
    const auto moved = static_cast<std::size_t>(fn - i);
    std::memmove(c.tok + i + 2, c.tok + i, moved);
    std::memmove(c.start + i + 2, c.start + i, moved * sizeof(int32_t));
    std::memmove(c.end + i + 2, c.end + i, moved * sizeof(int32_t));
    std::memmove(c.match.data() + i + 2, c.match.data() + i, moved * sizeof(int32_t));
    // The closing brackets of the moved groups moved by two as well. The call's own ')' lies
    // behind the moved stretch and stays in place, so its match is set separately.
    for (int32_t t = i + 2; t <= fn + 1; ++t)
      c.match[t] += 2;
    c.match[i + 1] = callClose;
    c.tok[i] = fTok;
    c.start[i] = fs;
    c.end[i] = fe;
    c.tok[i + 1] = oTok;
    c.start[i + 1] = os;
    c.end[i + 1] = oe;
    c.membersValid = false;  // member operators of the chain became commas
  }
  return Pass::Ok;
}

}  // namespace lvx
