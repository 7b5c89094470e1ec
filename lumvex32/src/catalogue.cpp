// The catalogue of compiled expressions.
#include "catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "exec.h"
#include "jit.h"
#include "modules.h"
#include "registry.h"

namespace lvx {
namespace {

// Keeps compiled expressions reachable by name and takes them apart again. publishExpression puts
// a record at the head of a linked chain, held as the value of its name's key or, for an empty
// name, in the engine's unnamed list of its kind; findVisible and isLiveExpression walk these
// chains. deleteExpression unlinks one record before destroyExpression frees its arrays, while the
// chain destructors and destroyUnnamedLists work through whole chains. linkCallees enters an
// expression in its callees' caller lists, and destroyExpression takes it out again while the
// engine is active.
int32_t nameLength(const char* name) {
  return static_cast<int32_t>(std::strlen(name));
}

// Destroys every expression of a chain, from the given head on.
void destroyChain(int kind, void* head) {
  for (auto* e = static_cast<ExprRecord*>(head); e;) {
    // Read before the record is released, since e must not be touched after that.
    ExprRecord* next = e->Next;
    destroyExpression(kind, e);
    releaseExprRecord(e);
    e = next;
  }
}

void LVX_CALL destroyIntChain(void* head) {
  destroyChain(LVX_INT, head);
}
void LVX_CALL destroyRealChain(void* head) {
  destroyChain(LVX_REAL, head);
}
void LVX_CALL destroyComplexChain(void* head) {
  destroyChain(LVX_COMPLEX, head);
}

// Indexed by kind; kinds start at 1, so slot 0 stays null.
constexpr LvxDestructor kChainDestructor[4] = {nullptr, destroyIntChain, destroyRealChain,
                                               destroyComplexChain};

// Runs the expression's free section: its `free` variable set to 1, its own Data as
// the parameter array. The run is counted as a host's run is, so that a stop recorded
// while it goes on (a host tearing the engine down) holds until it has ended.
void runFreeSection(int kind, ExprRecord* e) {
  ExportedRun counted(engine());
  const intptr_t freeVar = e->Words[kFreeVar];
  switch (kind) {
    case LVX_INT: {
      auto* d = static_cast<int32_t*>(e->Data);
      d[freeVar] = 1;
      runInt(e, d);
      break;
    }
    case LVX_REAL: {
      auto* d = static_cast<double*>(e->Data);
      d[freeVar] = 1;
      runReal(e, d);
      break;
    }
    default: {
      auto* d = static_cast<Complex*>(e->Data);
      d[freeVar].re = 1.0;
      runComplex(e, d);
      break;
    }
  }
}

// Builds the key from the low 32 bits of the record's address, lowest byte first: 0x12345678 gives
// 78 56 34 12. The record itself is not read.
void handleKeyBytes(const ExprRecord* e, unsigned char out[4]) {
  const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

bool linkCallees(ExprRecord* e) {
  intptr_t* W = e->Words;
  for (intptr_t i = W[kDepFirst]; i <= W[kDepLast]; ++i) {
    if (!addCaller(reinterpret_cast<intptr_t*>(W[i]), &W[kCallers])) {
      // Keeps the range to the callees really registered, so that destroyExpression removes only
      // those. If entries start at 20 and 22 fails, the last becomes 21; if 20 fails, the range is
      // empty.
      W[kDepLast] = i - 1;
      return false;
    }
  }
  return true;
}

bool publishExpression(int kind, ExprRecord* e) {
  const char* name = exprName(e);
  Engine& en = engine();
  if (*name == 0) {
    e->Next = en.unnamed[kind];
    if (e->Next) e->Next->Prev = e;
    en.unnamed[kind] = e;
    return true;
  }
  KeyEntry* existing = nullptr;
  switch (en.keys.insert(name, nameLength(name), kind, e, kChainDestructor[kind], &existing)) {
    case KeyTree::Insert::Inserted:
      return true;
    case KeyTree::Insert::Exists: {
      auto* head = static_cast<ExprRecord*>(existing->value);
      e->Next = head;
      if (head) head->Prev = e;
      // The key stays and only its value moves to the new head. Prev is not set here, so it must
      // arrive null: deleteExpression takes a null Prev to mean the head.
      existing->value = e;
      return true;
    }
    default:
      return false;
  }
}

void destroyExpression(int kind, ExprRecord* e) {
  Engine& en = engine();
  if (en.active) {
    forgetExpression(en.err, e);
    if (e->Code && e->Words && e->Data) {
      intptr_t* W = e->Words;
      // Under a host's stop the free section does not run (it could go on for ever):
      // like an invalid expression's, its statics go to the release callback.
      if (W[kFreeVar] != 0) {
        if (W[kCodeStart] >= 0 && !stopApplies(en)) {
          runFreeSection(kind, e);
        } else if (en.release) {
          // The statics lie between the two header words, both exclusive: with kStaticFirst 4 and
          // kFreeVar 9, first is 5 and the count is 4, elements 5 to 8.
          const intptr_t first = W[kStaticFirst] + 1;
          en.release(kind, static_cast<char*>(e->Data) + first * elementSize(kind),
                     static_cast<int32_t>(W[kFreeVar] - first));
        }
      }
      if (e->Code[kFlags] & kFlagHandleKey) {
        unsigned char key[4];
        handleKeyBytes(e, key);
        en.keys.remove(key, 4, kHandleKeyType);
      }
      countDown(static_cast<int32_t>(W[kModule]));
    }
    // Checked apart from Code and Data, so an expression that lacks either is still unhooked from
    // its callers and callees.
    if (e->Words) {
      intptr_t* W = e->Words;
      invalidateCallers(&W[kCallers], kInvalidCallee);
      for (intptr_t i = W[kDepFirst]; i <= W[kDepLast]; ++i) {
        if (W[i] != 0) removeCaller(reinterpret_cast<intptr_t*>(W[i]), &W[kCallers]);
      }
    }
  } else if (e->Words) {
    // Teardown: callers and callees go as well; only this list's nodes are ours.
    releaseCallerNodes(&e->Words[kCallers]);
  }
  jitRelease(e);
  engineFree(e->Code);
  engineFree(e->Words);
  engineFree(e->Data);
  e->Code = nullptr;
  e->Words = nullptr;
  e->Data = nullptr;
}

void deleteExpression(int kind, ExprRecord* e) {
  if (kind < LVX_INT || kind > LVX_COMPLEX || !e) return;
  Engine& en = engine();
  if (e->Prev) {
    e->Prev->Next = e->Next;
    if (e->Next) e->Next->Prev = e->Prev;
  } else {
    const char* name = e->Code ? exprName(e) : "";
    if (*name) {
      const int32_t len = nameLength(name);
      if (KeyEntry* entry = en.keys.find(name, len, kind)) {
        entry->value = e->Next;
        // The key goes only with its last expression. Its value is null by then, so a chain
        // destructor run on it would find nothing to destroy.
        if (!e->Next) en.keys.remove(name, len, kind);
      }
    } else {
      en.unnamed[kind] = e->Next;
    }
    if (e->Next) e->Next->Prev = nullptr;
  }
  // Unlinked before destruction, so a lookup made while the free section runs no longer meets this
  // record.
  e->Prev = e->Next = nullptr;
  destroyExpression(kind, e);
  releaseExprRecord(e);
}

void destroyUnnamedLists() {
  Engine& en = engine();
  for (int kind = LVX_INT; kind <= LVX_COMPLEX; ++kind) {
    // The head is read afresh each round and moved on before destruction, so the list is
    // consistent whenever a free section runs.
    while (ExprRecord* e = en.unnamed[kind]) {
      en.unnamed[kind] = e->Next;
      if (e->Next) e->Next->Prev = nullptr;
      destroyExpression(kind, e);
      releaseExprRecord(e);
    }
  }
}

ExprRecord* findVisible(const char* name, int kind, int32_t askerModule) {
  if (!name || !*name) return nullptr;
  KeyEntry* entry = engine().keys.find(name, nameLength(name), kind);
  if (!entry) return nullptr;
  // Widened to 64 bits first, because negating the lowest int32_t would overflow.
  const int64_t asker = askerModule < 0 ? -int64_t{askerModule} : askerModule;
  ExprRecord* candidate = nullptr;
  for (auto* e = static_cast<ExprRecord*>(entry->value); e; e = e->Next) {
    const intptr_t m = e->Words[kModule];
    if ((m < 0 ? -m : m) == asker) return e;
    // A negative module number hides an expression from other modules. The walk goes from newest
    // to oldest and overwrites the candidate, so the oldest public one remains: for modules -3, 5,
    // 2, asker 7 gets the last and asker 3 the first.
    if (m > 0) candidate = e;
  }
  return candidate;
}

// Only compares the address of e and never reads through it, so a pointer to a record already
// released may be passed.
bool isLiveExpression(const char* name, int kind, const ExprRecord* e) {
  if (kind < LVX_INT || kind > LVX_COMPLEX || !e) return false;
  Engine& en = engine();
  if (!name) {
    unsigned char key[4];
    handleKeyBytes(e, key);
    // The key holds 32 bits, so a higher address could match another record's key.
    if (reinterpret_cast<uintptr_t>(e) > UINT32_MAX) return false;
    KeyEntry* entry = en.keys.find(key, 4, kHandleKeyType);
    return entry && reinterpret_cast<intptr_t>(entry->value) == kind;
  }
  ExprRecord* head = nullptr;
  if (*name) {
    KeyEntry* entry = en.keys.find(name, nameLength(name), kind);
    if (!entry) return false;
    head = static_cast<ExprRecord*>(entry->value);
  } else {
    head = en.unnamed[kind];
  }
  for (ExprRecord* r = head; r; r = r->Next) {
    if (r == e) return true;
  }
  return false;
}

}  // namespace lvx
