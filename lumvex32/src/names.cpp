// Names and literals: every name of the body becomes a variable, a constant, a
// first-level function, a keyword, a call of an expression or of a registered
// function; numbers and strings become constants. Also the expression lookup by name
// (shared with GetFor), namespaces and the name check.
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler.h"
#include "convert.h"
#include "modules.h"
#include "registry.h"

namespace lvx {
namespace {

// Widens to 64 bits before negating, so that the lowest 32-bit module number has a positive
// counterpart even where intptr_t has 32 bits.
int64_t absModule(intptr_t m) {
  return m < 0 ? -int64_t{m} : int64_t{m};
}

// Expressions are keyed by name with the kind itself as key type. The entry's value is the first
// record of a list linked through Next, which callers walk to pick one by module.
ExprRecord* chainHead(const char* name, int32_t len, int kind) {
  if (len < 1) return nullptr;
  KeyEntry* e = engine().keys.find(name, len, kind);
  return e ? static_cast<ExprRecord*>(e->value) : nullptr;
}

NamespaceRecord* findNamespace(const char* name, int32_t len) {
  if (len < 1) return nullptr;
  KeyEntry* e = engine().keys.find(name, len, kNamespaceKeyType);
  return e ? static_cast<NamespaceRecord*>(e->value) : nullptr;
}

// Best hit of a namespace search so far. While e is null nothing has been found and the other
// fields carry no meaning; depth 0 is the namespace the search started from.
struct Match {
  ExprRecord* e = nullptr;
  int kind = 0;
  int depth = 0;
};

// Searches a namespace and, breadth by depth, the namespaces it lists, for an exported
// expression of the simple name.
void namespaceSearch(NamespaceRecord* ns, const char* name, int32_t len, int depth, Match& best) {
  // This namespace is already being searched further up the recursion, so members that list each
  // other end here instead of recursing forever.
  if (ns->busy) return;
  for (int kind = LVX_INT; kind <= LVX_COMPLEX; ++kind) {
    for (ExprRecord* r = chainHead(name, len, kind); r; r = r->Next) {
      if (absModule(r->Words[kModule]) == ns->module && (r->Code[kFlags] & kFlagOutFun)) {
        // Only a strictly smaller depth replaces a hit, so among equally deep ones the first in
        // member order stays. A hit also ends the search of this branch, since members could only
        // yield deeper ones.
        if (!best.e || depth < best.depth) best = {r, kind, depth};
        return;
      }
    }
  }
  ns->busy = 1;
  for (int32_t i = 0; i < ns->memberCount; ++i) {
    // Members sit at depth + 1, so a hit at that depth or above cannot be beaten. With depth 0, a
    // hit at 3 found through the first member still lets the second be tried; a hit at 1 ends the
    // loop.
    if (best.e && best.depth <= depth + 1) break;
    const char* member = ns->members[i];
    if (NamespaceRecord* sub = findNamespace(member, static_cast<int32_t>(std::strlen(member)))) {
      namespaceSearch(sub, name, len, depth + 1, best);
    }
  }
  // The mark lives in the shared record and must be cleared on the way out. Left set, it would
  // hide the namespace from later searches, including one that reaches it by a shorter path.
  ns->busy = 0;
}

bool isSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// `N1::N2::...::f`: the namespaces must chain through member names.
ExprRecord* lookupQualified(const char* name, int32_t len, int* kindOut) {
  std::string text(name, static_cast<std::size_t>(len));
  const auto lastColon = text.rfind(':');
  // For "A::B::f" the last colon is at 5, so the simple name is "f" and the qualifier "A::B::".
  // Without a colon, npos + 1 wraps to 0 and the qualifier is empty.
  std::size_t simpleFrom = lastColon + 1;
  while (simpleFrom < text.size() && isSpace(text[simpleFrom]))
    ++simpleFrom;
  const std::string simple = text.substr(simpleFrom);
  // The parts before the simple name, separated by "::".
  std::string qualifier = text.substr(0, lastColon + 1);
  NamespaceRecord* ns = nullptr;
  std::size_t from = 0;
  while (from < qualifier.size()) {
    std::size_t colon = qualifier.find(':', from);
    if (colon == std::string::npos) colon = qualifier.size();
    std::size_t a = from, b = colon;
    while (b > a && isSpace(qualifier[b - 1]))
      --b;
    // Blanks in front of a part are dropped from the second part on; the first part is looked up
    // with its leading blanks, if it has some.
    if (ns) {
      while (a < b && isSpace(qualifier[a]))
        ++a;
    }
    const std::string part = qualifier.substr(a, b - a);
    // Skips the whole run of colons, so that the second colon of "::" does not produce an empty
    // part.
    from = colon + 1;
    while (from < qualifier.size() && qualifier[from] == ':')
      ++from;
    // The first part only has to exist as a namespace. Each later one must also be listed as a
    // member by the namespace before it, otherwise the whole name fails.
    if (ns) {
      bool member = false;
      for (int32_t i = 0; i < ns->memberCount && !member; ++i)
        member = part == ns->members[i];
      if (!member) return nullptr;
    }
    ns = findNamespace(part.data(), static_cast<int32_t>(part.size()));
    if (!ns) return nullptr;
  }
  if (!ns) return nullptr;
  Match best;
  namespaceSearch(ns, simple.data(), static_cast<int32_t>(simple.size()), 0, best);
  if (best.e) *kindOut = best.kind;
  return best.e;
}

// Destructor stored with each variable key made by resolveVariable. It pairs with the engineAlloc
// there: once inserted, the cell belongs to the key tree.
void LVX_CALL releaseVariableCell(void* cell) {
  engineFree(cell);
}

// Token ends are inclusive, hence the + 1. The lengths are compared first, so memcmp never reads
// past the shorter text.
bool sameBytes(const Compile& c, int32_t t, const char* text, int32_t len) {
  return c.end[t] - c.start[t] + 1 == len && std::memcmp(c.src + c.start[t], text, len) == 0;
}

// Appends a constant given as the kind's element bytes.
void appendConst(Compile& c, const void* bytes) {
  // Constants follow the varCount variable slots in the same area. There is no bounds check here:
  // resolveNames makes sure of free slots before each token, and a token adds at most one
  // constant.
  std::memcpy(c.constSlot(c.varCount + c.constCount), bytes, c.elem());
  ++c.constCount;
}

// Converts to the element type of the expression's kind first, because appendConst copies c.elem()
// bytes from whatever it is given.
void appendNumber(Compile& c, double v) {
  if (c.kind == LVX_INT) {
    const int32_t i = toInt32(v);
    appendConst(c, &i);
  } else if (c.kind == LVX_REAL) {
    appendConst(c, &v);
  } else {
    const Complex z{v, 0};
    appendConst(c, &z);
  }
}

// Adds a callee's callers-list head to the dependency list (once).
Pass addDependency(Compile& c, intptr_t* head) {
  // The list grows downwards from the end of the words area: the first head goes to wordCap - 1,
  // the second to wordCap - 2. Calling the same callee twice leaves one entry.
  const auto word = reinterpret_cast<intptr_t>(head);
  for (int32_t i = 0; i < c.depCount; ++i) {
    if (c.words[c.wordCap - 1 - i] == word) return Pass::Ok;
  }
  // The next index must stay at kHeaderWords or above, or the list would overwrite the header
  // words at the front.
  if (c.wordCap - 1 - c.depCount <= kHeaderWords - 1) return c.areaFull(Area::Words);
  c.words[c.wordCap - 1 - c.depCount] = word;
  ++c.depCount;
  return Pass::Ok;
}

Pass resolveNumber(Compile& c, int32_t i) {
  const int32_t len = c.end[i] - c.start[i] + 1;
  // The shadow area serves as scratch space for a zero-terminated copy, which atof needs; the
  // source text has no terminator after the number.
  if (len + 1 >= c.tokCap) return c.areaFull(Area::Tokens);
  char* text = reinterpret_cast<char*>(c.shadow);
  std::memcpy(text, c.src + c.start[i], len);
  text[len] = 0;
  const double v = std::atof(text);
  c.tok[i] = T_NUMBER;
  if (c.kind == LVX_COMPLEX) {
    // A number directly followed by the one-letter name i or I is imaginary.
    const int32_t n = i + 1;
    if (n < c.bodyClose && c.tok[n] == T_NAME && c.start[n] == c.end[n] &&
        (c.src[c.start[n]] == 'i' || c.src[c.start[n]] == 'I')) {
      // "3i" becomes the single constant {0, 3}. The number token is stretched over the i, and the
      // i is blanked so that resolveNames does not add a second constant for it.
      const Complex z{0, v};
      appendConst(c, &z);
      c.end[i] = c.end[n];
      c.tok[n] = T_BLANK;
      return Pass::Ok;
    }
  }
  appendNumber(c, v);
  return Pass::Ok;
}

Pass resolveString(Compile& c, int32_t i) {
  const int32_t open = c.start[i], close = c.end[i];
  // Decoding never makes the text longer, so the source length bounds the bytes written,
  // terminating zero included.
  if ((close - open) + c.codePos + 5 >= c.codeCap) return c.areaFull(Area::Code);
  const int32_t at = c.codePos;
  int32_t out = at;
  for (int32_t p = open + 1; p < close;) {
    const char ch = c.src[p];
    if (ch != '\\') {
      c.code[out++] = static_cast<uint8_t>(ch);
      ++p;
      continue;
    }
    const char next = c.src[p + 1];
    if (next == 'x') {
      // Two hex digits give one byte: \x4F is 16 * 4 + 15 = 79.
      auto hex = [](char h) { return h <= '9' ? h - '0' : h - 'A' + 10; };
      c.code[out++] = static_cast<uint8_t>(16 * hex(c.src[p + 2]) + hex(c.src[p + 3]));
      p += 4;
    } else if (next >= '0' && next <= '9') {
      // Three decimal digits, reduced to a byte: \065 gives 65, and \300 gives 300 % 256 = 44.
      const int v = 100 * (next - '0') + 10 * (c.src[p + 2] - '0') + (c.src[p + 3] - '0');
      c.code[out++] = static_cast<uint8_t>(v % 256);
      p += 4;
    } else {  // \\ or \"
      c.code[out++] = static_cast<uint8_t>(next);
      p += 2;
    }
  }
  c.code[out++] = 0;
  // The constant is the string's offset in the code area, not a pointer. With codePos 40, "ab"
  // fills 40 to 42 with its zero, the constant is 40 and the next string starts at 43.
  c.codePos = out;
  c.tok[i] = T_NUMBER;
  if (c.kind == LVX_INT) {
    appendConst(c, &at);
  } else if (c.kind == LVX_REAL) {
    const double d = at;
    appendConst(c, &d);
  } else {
    const Complex z{static_cast<double>(at), 0};
    appendConst(c, &z);
  }
  return Pass::Ok;
}

// The first match wins, in the order first-level function, keyword, the expression itself, other
// expressions, registered functions; an earlier group hides the same name in a later one.
Pass resolveCall(Compile& c, int32_t i) {
  const char* name = c.src + c.start[i];
  const int32_t len = c.end[i] - c.start[i] + 1;
  int count = 0;
  const char* const* fl = firstLevelNames(c.kind, &count);
  for (int k = 0; k < count; ++k) {
    if (sameBytes(c, i, fl[k], static_cast<int32_t>(std::strlen(fl[k])))) {
      c.tok[i] = T_FIRST_LEVEL;
      // The position in the name table is the offset from OP_RETURN, so table and opcodes must
      // keep the same order. The same holds for kKeywords and the token codes from T_IF on.
      c.value[i] = OP_RETURN + k;
      return Pass::Ok;
    }
  }
  static constexpr const char* kKeywords[] = {"if", "while", "until", "which", "break", "continue"};
  for (int k = 0; k < 6; ++k) {
    if (sameBytes(c, i, kKeywords[k], static_cast<int32_t>(std::strlen(kKeywords[k])))) {
      c.tok[i] = static_cast<uint8_t>(T_IF + k);
      return Pass::Ok;
    }
  }
  // A call to itself binds to the record being compiled, ahead of any registered expression of
  // that name, and adds no dependency. A negative nameTok skips the test.
  if (c.nameTok >= 0 &&
      sameBytes(c, i, c.src + c.start[c.nameTok], c.end[c.nameTok] - c.start[c.nameTok] + 1)) {
    c.tok[i] = static_cast<uint8_t>(T_CALL_INT + c.kind - 1);
    c.value[i] = reinterpret_cast<intptr_t>(c.rec);
    return Pass::Ok;
  }
  int kind = 0;
  if (ExprRecord* e = lookupExpression(name, len, c.module, &kind)) {
    // The token carries the callee's kind, which may differ from the caller's. Registered
    // functions below are looked up for the caller's kind only.
    c.tok[i] = static_cast<uint8_t>(T_CALL_INT + kind - 1);
    c.value[i] = reinterpret_cast<intptr_t>(e);
    return addDependency(c, callersHead(e));
  }
  if (KeyEntry* f = engine().keys.find(name, len, c.kind + 3)) {
    auto* rec = static_cast<FuncRecord*>(f->value);
    c.tok[i] = T_CALL_FUNC;
    c.value[i] = reinterpret_cast<intptr_t>(rec);
    return addDependency(c, &rec->callers);
  }
  return c.errorTokens(LVX_COMPILE_UNKNOWN_FUNCTION, i, i);
}

Pass resolveVariable(Compile& c, int32_t i) {
  const char* name = c.src + c.start[i];
  const int32_t len = c.end[i] - c.start[i] + 1;
  int32_t k = -1;
  // The position in c.list decides the storage: parameters up to paraMax, then other locals up to
  // groupTwoFirst, module variables up to firstShared, shared variables after that.
  for (std::size_t j = 0; j < c.list.size(); ++j) {
    const int32_t t = c.list[j];
    if (sameBytes(c, i, c.src + c.start[t], c.end[t] - c.start[t] + 1)) {
      k = static_cast<int32_t>(j);
      break;
    }
  }
  if (k >= 0) {
    bool address = false;
    // Only an & right after an opening parenthesis or a comma takes an address; elsewhere it stays
    // an operator. Colons before this token have already been turned into commas by resolveNames,
    // those after it have not, so only the check that follows must accept ':'.
    if (c.tok[i - 1] == '&' && (c.tok[i - 2] == '(' || c.tok[i - 2] == ',')) {
      const uint8_t n = c.tok[i + 1];
      if (n != ',' && n != ')' && n != ':')
        return c.errorTokens(LVX_COMPILE_BAD_ADDRESS_OF, i - 1, i);
      c.tok[i - 1] = T_BLANK;
      address = true;
      if (k <= c.paraMax) c.flags |= kFlagWritesParams;
    }
    if (k < c.groupTwoFirst) {
      c.tok[i] = address ? T_LOCAL_ADDR : T_NAME;
      c.value[i] = k;
      return Pass::Ok;
    }
    std::string key;
    // A module variable's key is the module number followed by the name, "12x" for x in module 12
    // or -12; a shared variable's key is the bare name. The key type adds the kind, so an integer
    // x and a real x are separate cells.
    if (k < c.firstShared) {
      if (len + 21 >= c.tokCap) return c.areaFull(Area::Tokens);
      key = moduleKeyText(c.module);
    }
    key.append(name, static_cast<std::size_t>(len));
    KeyTree& keys = engine().keys;
    const int32_t type = variableKeyType(c.kind);
    const auto keyLen = static_cast<int32_t>(key.size());
    void* cell = nullptr;
    if (KeyEntry* e = keys.find(key.data(), keyLen, type)) {
      cell = e->value;
    } else {
      cell = engineAlloc(c.elem());
      if (!cell) return c.errorTokens(LVX_COMPILE_NO_MEMORY, i, i);
      // A new variable starts at zero. An existing cell is reused as it is, so expressions naming
      // the same variable work on the same memory.
      std::memset(cell, 0, c.elem());
      if (keys.insert(key.data(), keyLen, type, cell, releaseVariableCell) !=
          KeyTree::Insert::Inserted) {
        // The tree did not take the cell, so its destructor will never run and the cell has to be
        // freed here.
        engineFree(cell);
        return c.errorTokens(LVX_COMPILE_NO_MEMORY, i, i);
      }
    }
    c.tok[i] = address ? T_CELL_ADDR : T_CELL;
    c.value[i] = reinterpret_cast<intptr_t>(cell);
    return Pass::Ok;
  }
  if (KeyEntry* e = engine().keys.find(name, len, c.kind + 6)) {
    appendConst(c, e->value);
    c.tok[i] = T_NUMBER;
    return Pass::Ok;
  }
  return c.errorTokens(LVX_COMPILE_UNKNOWN_VARIABLE, i, i);
}

}  // namespace

// An expression of the same module, public or private, wins at once, whatever its kind. Otherwise
// the last public one met (module number above 0) is taken, so with public matches in the integer
// and the complex chain the complex one is returned. *kindOut is written only on success.
ExprRecord* lookupExpression(const char* name, int32_t len, int32_t module, int* kindOut) {
  if (len < 1) return nullptr;
  if (std::memchr(name, ':', static_cast<std::size_t>(len))) {
    return lookupQualified(name, len, kindOut);
  }
  const int64_t own = absModule(module);
  ExprRecord* lastPublic = nullptr;
  int publicKind = 0;
  for (int kind = LVX_INT; kind <= LVX_COMPLEX; ++kind) {
    for (ExprRecord* r = chainHead(name, len, kind); r; r = r->Next) {
      const intptr_t m = r->Words[kModule];
      if (absModule(m) == own) {
        *kindOut = kind;
        return r;
      }
      if (m > 0) {
        lastPublic = r;
        publicKind = kind;
      }
    }
  }
  if (lastPublic) *kindOut = publicKind;
  return lastPublic;
}

// A public name clashes with every public one and with private ones of its own module: for module
// 5, records of 7 and -5 clash, -7 does not. For module -5 only records of 5 and -5 clash.
bool expressionNameTaken(const char* name, int32_t len, int32_t module) {
  for (int kind = LVX_INT; kind <= LVX_COMPLEX; ++kind) {
    for (ExprRecord* r = chainHead(name, len, kind); r; r = r->Next) {
      const intptr_t m = r->Words[kModule];
      if (module > 0 ? (m > 0 || m == -int64_t{module}) : absModule(m) == absModule(module)) {
        return true;
      }
    }
  }
  return false;
}

Pass resolveNames(Compile& c) {
  for (int32_t i = c.bodyOpen + 1; i < c.bodyClose; ++i) {
    if (runErrorPending()) return c.error(LVX_COMPILE_RUN_ERROR_PENDING, 0, 0);
    // Checked before each token, so that the resolvers can append their constant without a test of
    // their own.
    if (c.constCap - (c.varCount + c.constCount) <= 1) return c.areaFull(Area::Consts);
    const uint8_t t = c.tok[i];
    Pass r = Pass::Ok;
    if (t == ':') {
      c.tok[i] = ',';
    } else if (t == T_NUMBER) {
      r = resolveNumber(c, i);
    } else if (t == T_STRING) {
      r = resolveString(c, i);
    } else if (t == T_NAME) {
      if (c.kind == LVX_COMPLEX && c.start[i] == c.end[i] &&
          (c.src[c.start[i]] == 'i' || c.src[c.start[i]] == 'I')) {
        const Complex unit{0, 1};
        appendConst(c, &unit);
        c.tok[i] = T_NUMBER;
      } else if (c.tok[i + 1] == '(') {
        r = resolveCall(c, i);
      } else {
        r = resolveVariable(c, i);
      }
    }
    if (r != Pass::Ok) return r;
  }
  // Strings are stored during this pass, so the code proper can start only behind the last one.
  c.codeStart = c.codePos;
  return Pass::Ok;
}

}  // namespace lvx
