// Registered functions, named constants and callers lists.
#include "registry.h"

#include <cstdlib>
#include <cstring>

#include "builtins.h"
#include "engine.h"
#include "expr.h"

namespace lvx {
namespace {

bool isFunctionKind(int32_t kind) {
  return kind >= LVX_INT_FUNC && kind <= LVX_COMPLEX_FUNC;
}
bool isConstKind(int32_t kind) {
  return kind >= LVX_INT_CONST && kind <= LVX_COMPLEX_CONST;
}

// Expects a valid constant kind; defineConst checks that before asking for the size.
std::size_t cellSize(int32_t constKind) {
  return elementSize(constKind - LVX_INT_CONST + LVX_INT);
}

// One block: the record followed by a copy of its name.
FuncRecord* newFuncRecord(const char* name, std::size_t len, void* entry, int32_t paramCount) {
  // The name's copy lives in the same block, so one engineFree releases both and the record's name
  // pointer stays valid for as long as the record does.
  auto* rec = static_cast<FuncRecord*>(engineAlloc(sizeof(FuncRecord) + len + 1));
  if (!rec) return nullptr;
  char* text = reinterpret_cast<char*>(rec + 1);
  std::memcpy(text, name, len);
  text[len] = 0;
  *rec = FuncRecord{entry, paramCount, 0, text};
  return rec;
}

// Inserts a function record; the record is released unless it was inserted.
int32_t insertFunction(int32_t kind, const char* name, std::size_t len, FuncRecord* rec) {
  // On failure the record is freed directly instead of through releaseFunctionRecord, since a new
  // record has no callers to invalidate.
  switch (engine().keys.insert(name, static_cast<int32_t>(len), kind, rec, releaseFunctionRecord)) {
    case KeyTree::Insert::Inserted:
      return kRegOk;
    case KeyTree::Insert::Exists:
      engineFree(rec);
      return kRegExists;
    default:
      engineFree(rec);
      return kRegNoMemory;
  }
}

}  // namespace

void LVX_CALL releaseFunctionRecord(void* p) {
  auto* rec = static_cast<FuncRecord*>(p);
  // Must come before the free: the head of the callers list lies inside the record, and the
  // callers' dependency slots hold its address.
  invalidateCallers(&rec->callers, kInvalidFunction);
  engineFree(rec);
}

void LVX_CALL releaseHostCell(void* cell) {
  engineFree(cell);
}

// A separate function from releaseHostCell: the destructor is what tells script
// constants apart, so the two must never be merged into one address. g++ may fold
// functions with the same code unless told not to; clang does not fold them.
#if defined(__clang__)
#define LVX_NEVER_FOLDED __attribute__((noinline))
#else
#define LVX_NEVER_FOLDED __attribute__((noipa))
#endif
LVX_NEVER_FOLDED void LVX_CALL releaseScriptCell(void* cell) {
  if (cell) engineFree(cell);
}

// The checks run in a fixed order that decides the result code: bad kind first, then lack of
// memory, then an empty or null name. The record is therefore built before the name's length is
// judged, and freed again if it is empty.
int32_t setFunction(int32_t kind, const char* name, void* entry, int32_t paramCount) {
  const std::size_t len = name ? std::strlen(name) : 0;
  if (!isFunctionKind(kind)) return kRegBadKind;
  FuncRecord* rec = newFuncRecord(name ? name : "", len, entry, paramCount);
  if (!rec) return kRegNoMemory;
  if (len == 0) {
    engineFree(rec);
    return kRegEmptyName;
  }
  return insertFunction(kind, name, len, rec);
}

int32_t defineConst(int32_t kind, const char* name, const void* value, ConstFlavour flavour) {
  const std::size_t len = name ? std::strlen(name) : 0;
  if (!isConstKind(kind)) return kRegBadKind;
  void* cell = engineAlloc(cellSize(kind));
  if (!cell) return kRegNoMemory;
  // A null value defines the constant as zero.
  if (value) {
    std::memcpy(cell, value, cellSize(kind));
  } else {
    std::memset(cell, 0, cellSize(kind));
  }
  if (len == 0) {
    engineFree(cell);
    return kRegEmptyName;
  }
  // The flavour is not stored anywhere else; the destructor's address is its only trace, and
  // constFlavourIs and deleteConstOrFunction compare against it.
  const LvxDestructor destroy = flavour == ConstFlavour::Host ? releaseHostCell : releaseScriptCell;
  switch (engine().keys.insert(name, static_cast<int32_t>(len), kind, cell, destroy)) {
    case KeyTree::Insert::Inserted:
      return kRegOk;
    case KeyTree::Insert::Exists:
      engineFree(cell);
      return kRegExists;
    default:
      engineFree(cell);
      return kRegNoMemory;
  }
}

// Only answers whether the constant exists with the given flavour; it removes nothing.
bool constFlavourIs(int32_t kind, const char* name, ConstFlavour flavour) {
  if (!isConstKind(kind) || !name || !*name) return false;
  KeyEntry* e = engine().keys.find(name, static_cast<int32_t>(std::strlen(name)), kind);
  if (!e) return false;
  return e->destroy == (flavour == ConstFlavour::Host ? releaseHostCell : releaseScriptCell);
}

void deleteConstOrFunction(int32_t kind, const char* name) {
  if (!isFunctionKind(kind) && !isConstKind(kind)) return;
  if (!name || !*name) return;
  const auto len = static_cast<int32_t>(std::strlen(name));
  KeyTree& keys = engine().keys;
  if (isConstKind(kind)) {
    KeyEntry* e = keys.find(name, len, kind);
    // Script constants are left in place here; only those defined by the host are deleted.
    if (e && e->destroy != releaseHostCell) return;
  }
  // For a function this runs releaseFunctionRecord, which marks every expression that calls it.
  // Expressions using a constant hold their own copy and are not affected.
  keys.remove(name, len, kind);
}

void registerBuiltins() {
  for (int32_t kind = LVX_INT_FUNC; kind <= LVX_COMPLEX_FUNC; ++kind) {
    // Maps the function kind back to the expression kind to choose the table. Each table ends with
    // a row whose name is empty.
    for (const BuiltinRow* row = builtinTable(kind - LVX_INT_FUNC + LVX_INT);; ++row) {
      const std::size_t len = std::strlen(row->name);
      if (len == 0) break;
      if (FuncRecord* rec = newFuncRecord(row->name, len, row->entry, row->paramCount)) {
        // The result can be ignored because insertFunction frees the record itself when the name
        // is already present or memory runs out.
        insertFunction(kind, row->name, len, rec);
      }
    }
  }
}

// Puts the node at the head without looking for duplicates. When memory runs out the list is left
// as it was.
bool addCaller(intptr_t* listHead, intptr_t* callersWord) {
  auto* node = static_cast<CallerNode*>(engineAlloc(sizeof(CallerNode)));
  if (!node) return false;
  node->callersWord = callersWord;
  node->next = reinterpret_cast<CallerNode*>(*listHead);
  *listHead = reinterpret_cast<intptr_t>(node);
  return true;
}

void removeCaller(intptr_t* listHead, intptr_t* callersWord) {
  // The link is the address of whatever pointer leads to the current node, first the list head and
  // then a node's next field, so removing the first node needs no special case.
  auto** link = reinterpret_cast<CallerNode**>(listHead);
  for (CallerNode* n = *link; n; link = &n->next, n = n->next) {
    if (n->callersWord == callersWord) {
      *link = n->next;
      engineFree(n);
      return;
    }
  }
}

void releaseCallerNodes(intptr_t* listHead) {
  auto* n = reinterpret_cast<CallerNode*>(*listHead);
  *listHead = 0;
  while (n) {
    // The successor is read before the node is freed.
    CallerNode* next = n->next;
    engineFree(n);
    n = next;
  }
}

void invalidateCallers(intptr_t* listHead, intptr_t mark) {
  // During the engine's teardown the callers may be gone already: only the nodes go.
  if (!engine().active) {
    releaseCallerNodes(listHead);
    return;
  }
  auto* n = reinterpret_cast<CallerNode*>(*listHead);
  *listHead = 0;
  // Dependency slots hold the address of the list head itself, so that address is what to look for
  // in each caller.
  const auto target = reinterpret_cast<intptr_t>(listHead);
  while (n) {
    intptr_t* W = wordsOfCallersWord(n->callersWord);
    // The mark replaces the caller's code start, so the word then holds the reason, such as
    // kInvalidFunction, instead of a position.
    W[kCodeStart] = mark;
    for (intptr_t i = W[kDepFirst]; i <= W[kDepLast]; ++i) {
      if (W[i] == target) {
        // The slot is zeroed because the head it points at may be freed right afterwards, as in
        // releaseFunctionRecord. Stopping at the first match is enough, since addDependency stores
        // each head once.
        W[i] = 0;
        break;
      }
    }
    CallerNode* next = n->next;
    engineFree(n);
    n = next;
  }
}

}  // namespace lvx
