// Registered functions and named constants, and the callers lists that tie compiled
// expressions to what they call.
#pragma once

#include <cstdint>

#include "lumvex32.h"

namespace lvx {

// Value of a function key (types 4, 5, 6). `callers` is the head of the list of
// caller nodes; compiled expressions keep its address in their dependency lists.
struct FuncRecord {
  void* entry;
  int32_t paramCount;  // -1 none, n-1 exactly n, -2 any number
  intptr_t callers;
  const char* name;  // copy of the key, for listings and messages
};

// One expression that calls an expression or a function: the address of the caller's
// Callers header word.
struct CallerNode {
  intptr_t* callersWord;
  CallerNode* next;
};

enum class ConstFlavour { Host, Script };

// Result codes of SetFunction / SetConst.
inline constexpr int32_t kRegOk = 0;
inline constexpr int32_t kRegExists = 1;
inline constexpr int32_t kRegNoMemory = 2;
inline constexpr int32_t kRegEmptyName = 3;
inline constexpr int32_t kRegBadKind = 4;

int32_t setFunction(int32_t kind, const char* name, void* entry, int32_t paramCount);
int32_t defineConst(int32_t kind, const char* name, const void* value, ConstFlavour flavour);
void deleteConstOrFunction(int32_t kind, const char* name);
// Deletes a script constant (the built-in `const` with a false flag); false when the
// constant is absent or not a script constant.
bool constFlavourIs(int32_t kind, const char* name, ConstFlavour flavour);

// Destructors stored with the keys.
void LVX_CALL releaseFunctionRecord(void* record);
void LVX_CALL releaseHostCell(void* cell);
void LVX_CALL releaseScriptCell(void* cell);

// Registers the integer, real and complex built-in tables (failures not reported).
void registerBuiltins();

// Callers lists. A dependency slot holds the address of a callers-list head.
// Adds a node for `callersWord` at the head of the list; false when out of memory.
bool addCaller(intptr_t* listHead, intptr_t* callersWord);
// Removes and releases the node that names `callersWord`, if any.
void removeCaller(intptr_t* listHead, intptr_t* callersWord);
// Releases the nodes of a callers list without touching the callers.
void releaseCallerNodes(intptr_t* listHead);
// Marks every caller in the list with `mark`, clears the caller's dependency slot
// that points at `listHead`, and releases the nodes.
void invalidateCallers(intptr_t* listHead, intptr_t mark);

}  // namespace lvx
