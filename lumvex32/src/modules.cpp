// Module records, module locks and the message function.
#include "modules.h"

#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "expr.h"

namespace lvx {
namespace {

// Runs as the destructor of a module key. The namespace key goes first because the text in the
// record is the very key to look up, so it must still be allocated at that point. An empty text
// has no key to remove and is only freed.
void LVX_CALL releaseModuleRecord(void* p) {
  auto* rec = static_cast<ModuleRecord*>(p);
  if (rec->namespaceText) {
    const auto len = static_cast<int32_t>(std::strlen(rec->namespaceText));
    if (len > 0) engine().keys.remove(rec->namespaceText, len, kNamespaceKeyType);
    engineFree(rec->namespaceText);
  }
  engineFree(rec);
}

ModuleRecord* newModuleRecord(int32_t count, LvxOwnerFunction lock) {
  auto* rec = static_cast<ModuleRecord*>(engineAlloc(sizeof(ModuleRecord)));
  // The namespace text starts out null, which releaseModuleRecord takes as nothing to remove.
  if (rec) *rec = ModuleRecord{count, lock, nullptr};
  return rec;
}

// Inserts a new record under the module's key; false (record released) on failure.
bool insertModule(const std::string& key, ModuleRecord* rec) {
  if (!rec) return false;
  if (engine().keys.insert(key.data(), static_cast<int32_t>(key.size()), kModuleKeyType, rec,
                           releaseModuleRecord) != KeyTree::Insert::Inserted) {
    // A plain free is enough here, since a record that was not inserted has no namespace text yet.
    engineFree(rec);
    return false;
  }
  return true;
}

// The kind byte and handle of a call context, written to the out arguments.
int32_t callerOf(void* hCall, void* kindOut, void* handleOut) {
  const auto* ctx = static_cast<const LvxCallContext*>(hCall);
  // A null context yields kind 0, which isExprKind rejects, so callers can test the returned kind
  // instead of the pointer.
  const int32_t kind = ctx ? ctx->kind : 0;
  if (kindOut) *static_cast<int32_t*>(kindOut) = kind;
  if (handleOut) *static_cast<void**>(handleOut) = ctx ? ctx->handle : nullptr;
  return kind;
}

bool isExprKind(int32_t kind) {
  return kind >= LVX_INT && kind <= LVX_COMPLEX;
}

}  // namespace

std::string moduleKeyText(int32_t module) {
  // Widened before negating, because the lowest 32-bit value has no positive 32-bit counterpart:
  // -2147483648 becomes the text 2147483648. Modules 7 and -7 both give 7 and so share one record.
  const int64_t a = module < 0 ? -int64_t{module} : int64_t{module};
  return std::to_string(a);
}

ModuleRecord* findModule(int32_t module) {
  const std::string key = moduleKeyText(module);
  KeyEntry* e = engine().keys.find(key.data(), static_cast<int32_t>(key.size()), kModuleKeyType);
  return e ? static_cast<ModuleRecord*>(e->value) : nullptr;
}

bool lockModule(int32_t module, LvxOwnerFunction owner, bool lock) {
  if (!owner) return false;
  // The owner function is called before the lookup, so the record is read only after that call has
  // returned.
  owner();
  ModuleRecord* rec = findModule(module);
  const std::string key = moduleKeyText(module);
  if (lock) {
    // Locking again with the same function succeeds. A record made by countUp has a null lock, so
    // a module that gained its record that way cannot be locked afterwards.
    if (rec) return rec->lock == owner;
    return insertModule(key, newModuleRecord(0, owner));
  }
  if (!rec) return true;
  // Unlocking means deleting the whole record, so it is refused while expressions are still
  // counted in it.
  if (rec->count != 0) return false;
  engine().keys.remove(key.data(), static_cast<int32_t>(key.size()), kModuleKeyType);
  return true;
}

bool moduleLockTestPasses(int32_t module, LvxOwnerFunction owner) {
  if (!owner) return true;
  owner();
  ModuleRecord* rec = findModule(module);
  return !rec || rec->lock == owner;
}

void countUp(int32_t module) {
  if (ModuleRecord* rec = findModule(module)) {
    ++rec->count;
    return;
  }
  // The first expression of an unlocked module creates the record with count 1. A module locked
  // beforehand already has a record with count 0, and that one is raised, keeping its lock.
  insertModule(moduleKeyText(module), newModuleRecord(1, nullptr));
}

void countDown(int32_t module) {
  ModuleRecord* rec = findModule(module);
  if (!rec) return;
  // With a count of 2 this leaves 1 and returns. With 1 it reaches 0 and falls through to the
  // removal, which takes the lock and the namespace text along with the record.
  if (--rec->count > 0) return;
  const std::string key = moduleKeyText(module);
  const auto len = static_cast<int32_t>(key.size());
  KeyTree& keys = engine().keys;
  for (int kind = LVX_INT; kind <= LVX_COMPLEX; ++kind) {
    keys.removeTypeWithPrefix(key.data(), len, variableKeyType(kind));
  }
  keys.remove(key.data(), len, kModuleKeyType);
}

void* exMsg(int32_t msg, void* arg1, void* arg2, void* arg3) {
  switch (msg) {
    case LVX_MSG_CALLER_NAME:
    case LVX_MSG_CALLER_MODULE: {
      const int32_t kind = callerOf(arg1, arg2, arg3);
      if (!isExprKind(kind)) return nullptr;
      // Reading arg1 without a test is allowed because a null context was turned away by the kind
      // check above.
      auto* e = static_cast<ExprRecord*>(static_cast<const LvxCallContext*>(arg1)->handle);
      if (msg == LVX_MSG_CALLER_NAME) return const_cast<char*>(exprName(e));
      // The module number is returned with its sign, packed into the pointer; it is not an
      // address.
      return reinterpret_cast<void*>(e->Words[kModule]);
    }
    case LVX_MSG_EXPR_NAME:
    case LVX_MSG_EXPR_MODULE: {
      if (!arg1 || !arg2 || !isExprKind(*static_cast<const int32_t*>(arg2))) return nullptr;
      auto* e = static_cast<ExprRecord*>(arg1);
      if (msg == LVX_MSG_EXPR_NAME) return const_cast<char*>(exprName(e));
      return reinterpret_cast<void*>(e->Words[kModule]);
    }
    case LVX_MSG_SET_RELEASE:
      engine().release = reinterpret_cast<LvxReleaseCallback>(arg1);
      return nullptr;
    case LVX_MSG_CLEAR_RELEASE:
      engine().release = nullptr;
      return nullptr;
    case LVX_MSG_INT_CONST:
    case LVX_MSG_REAL_CONST:
    case LVX_MSG_COMPLEX_CONST: {
      const char* name = static_cast<const char*>(arg1);
      if (!name || !*name) return nullptr;
      // The constant's key type is its kind.
      KeyEntry* e = engine().keys.find(name, static_cast<int32_t>(std::strlen(name)),
                                       msg - LVX_MSG_INT_CONST + LVX_INT_CONST);
      return e ? e->value : nullptr;
    }
    case LVX_MSG_MODULE_COUNT: {
      ModuleRecord* rec = findModule(static_cast<int32_t>(reinterpret_cast<intptr_t>(arg1)));
      // The count also travels as a pointer value, so a module without a record and one with count
      // 0 both come back as null.
      return reinterpret_cast<void*>(static_cast<intptr_t>(rec ? rec->count : 0));
    }
    default:
      return nullptr;
  }
}

}  // namespace lvx
