// Module records (key type 14 under the decimal text of the absolute module number):
// expression counts, locks and namespace names; and the engine's message function.
#pragma once

#include <cstdint>
#include <string>

#include "lumvex32.h"

namespace lvx {

inline constexpr int32_t kModuleKeyType = 14;
inline constexpr int32_t kNamespaceKeyType = 15;
inline constexpr int32_t kHandleKeyType = 16;
// Key types of module and shared variables by kind: 10, 11, 12.
inline constexpr int32_t variableKeyType(int kind) {
  return 9 + kind;
}

struct ModuleRecord {
  int32_t count;
  LvxOwnerFunction lock;
  char* namespaceText;  // owned; the type-15 key of that text belongs to the module
};

// Value of a namespace key (type 15): the module it belongs to and the namespaces it
// lists as members (their names, in order). `busy` guards the search against cycles.
struct NamespaceRecord {
  int32_t module;
  int32_t memberCount;
  char** members;
  uint8_t busy;
};

// Decimal text of abs(module), no sign.
std::string moduleKeyText(int32_t module);
ModuleRecord* findModule(int32_t module);

bool lockModule(int32_t module, LvxOwnerFunction owner, bool lock);
// Passes when no lock function is given, when the module has no record, or when
// the record's lock function is the given one (which is called first).
bool moduleLockTestPasses(int32_t module, LvxOwnerFunction owner);
void countUp(int32_t module);
void countDown(int32_t module);

void* exMsg(int32_t msg, void* arg1, void* arg2, void* arg3);

}  // namespace lvx
