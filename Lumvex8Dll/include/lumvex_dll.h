// The extension-library protocol shared by the module compiler, every extension
// library and the hosts: the one entry point `LumvexDll`, the registration table, and
// the engine functions a library binds by name from the engine handle its host gives
// it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "lumvex32.h"
#include "lvx/platform/library.h"
#include "lvx/platform/msgbox.h"

// The one export of every extension library (and of the module compiler):
// `Init` non-zero (only its low byte counts) initialises and registers, zero removes
// what was registered. Result 0 means failure; any other value success.
#define LVX_LIBRARY_ENTRY extern "C" __attribute__((visibility("default"))) int32_t LVX_CALL
typedef int32_t(LVX_CALL* LvxLibraryEntry)(void* hEngine, int32_t Init);

// Host hooks in the key tree (type 256).
typedef void(LVX_CALL* LvxDllMessage)(const char* text);
typedef int32_t(LVX_CALL* LvxLoadModule)(const char* name);
// The module compiler's functions in the key tree (type -256).
typedef int32_t(LVX_CALL* LvxUseLumvex)(int32_t code);
// The codes of UseLumvex, the workspace gate.
enum LvxGateCode : int32_t {
  LVX_GATE_RELEASE = 0,         // give the engine back
  LVX_GATE_TRY = 1,             // take it if nobody holds it (1: busy)
  LVX_GATE_WAIT = 2,            // take it, waiting for the holder
  LVX_GATE_OUTPUT_BEGINS = 3,   // the host writes output: not interruptible
  LVX_GATE_OUTPUT_ENDS = 4,     // the host's output is done
  LVX_GATE_INTERRUPTIBLE = 5,   // 1 while the host is not writing output
};
typedef int32_t(LVX_CALL* LvxComModule)(const char* source, int32_t* moduleInOut, void** programOut,
                                        int32_t* errBegin, int32_t* errEnd);
typedef void(LVX_CALL* LvxOutInt)(int32_t value);
typedef void(LVX_CALL* LvxOutReal)(double value);
typedef void(LVX_CALL* LvxOutComplex)(Complex value);
typedef void(LVX_CALL* LvxExeModule)(void* program, LvxOutInt outInt, LvxOutReal outReal,
                                     LvxOutComplex outComplex);
typedef void(LVX_CALL* LvxDeleteModule)(void* program);
typedef int32_t(LVX_CALL* LvxCallTwo)(intptr_t x, intptr_t y);
typedef int32_t(LVX_CALL* LvxExeLumvexDll)(LvxCallTwo fn, intptr_t x, intptr_t y);
// The data-type query of the data-object library (key `IsLxData`, type -256).
typedef void(LVX_CALL* LvxIsLxData)(void* handle, int32_t* typeOut);

namespace lvx::dll {

inline constexpr int32_t kPublishedKeyType = -256;  // names deliverables publish
inline constexpr int32_t kHostHookKeyType = 256;    // host callbacks

// The engine's exported functions, bound by name.
struct Engine {
  void* handle = nullptr;
#define LVX_ENGINE_FUNCTIONS(X)                                                                  \
  X(LumvexVer)                                                                                   \
  X(InitLumvex) X(FreeLumvex) X(GetRunErr) X(TestRunErr) X(SetRunErr) X(IntCom) X(IntCal)        \
      X(RealCom) X(RealCal) X(ComplexCom) X(ComplexCal) X(LockModule) X(SetFunction) X(SetConst) \
          X(DeleteConstOrFunction) X(IsFor) X(GetFor) X(ParaModify) X(GetForStr) X(DeleteFor)    \
              X(InsertKey) X(SearchKey) X(DeleteKey) X(DeletePrivateKey) X(EnumKeyTypeValue)     \
                  X(LockKeyType) X(ExMsgWithLumvex)
#define LVX_DECLARE(name) decltype(&::name) name = nullptr;
  LVX_ENGINE_FUNCTIONS(LVX_DECLARE)
#undef LVX_DECLARE

  // Binds every engine function that exists; true when all of `required` were found.
  bool bind(void* engineHandle, std::initializer_list<const char*> required) {
    handle = engineHandle;
#define LVX_BIND(name) \
  name = reinterpret_cast<decltype(name)>(lvx::platform::findSymbol(engineHandle, #name));
    LVX_ENGINE_FUNCTIONS(LVX_BIND)
#undef LVX_BIND
    for (const char* name : required) {
      if (!lvx::platform::findSymbol(engineHandle, name)) return false;
    }
    return true;
  }

  // A value published in the key tree under `name`, or null.
  void* search(const char* name, int32_t type) const {
    return SearchKey ? SearchKey(name, static_cast<int32_t>(std::strlen(name)), type) : nullptr;
  }
};

// One row of a library's registration table; a row with an empty name ends it.
struct RegistrationRow {
  const char* name;
  int32_t kind;          // 4, 5, 6 function; 7, 8, 9 constant
  void* entry;           // functions
  int32_t paramCount;    // functions: -1 none, n-1 exactly n, -2 any
  int32_t intValue;      // kind 7
  double realValue;      // kind 8
  Complex complexValue;  // kind 9
  bool registered;
};

// Registers every row in order; a refused row gets a message box (no owner, the
// row's name, the given caption, question-mark icon) and stays unflagged. Returns
// true when every row was registered.
inline bool registerTable(const Engine& e, RegistrationRow* rows, const char* failureCaption) {
  bool all = true;
  for (RegistrationRow* r = rows; r->name[0]; ++r) {
    int32_t result = -1;
    if (r->kind >= LVX_INT_FUNC && r->kind <= LVX_COMPLEX_FUNC) {
      result = e.SetFunction(r->kind, r->name, r->entry, r->paramCount);
    } else if (r->kind == LVX_INT_CONST) {
      result = e.SetConst(r->kind, r->name, &r->intValue);
    } else if (r->kind == LVX_REAL_CONST) {
      result = e.SetConst(r->kind, r->name, &r->realValue);
    } else if (r->kind == LVX_COMPLEX_CONST) {
      result = e.SetConst(r->kind, r->name, &r->complexValue);
    }
    r->registered = result == 0;
    if (!r->registered) {
      all = false;
      lvx::platform::messageBox(nullptr, r->name, failureCaption,
                                lvx::platform::MB_OK | lvx::platform::MB_ICONQUESTION);
    }
  }
  return all;
}

// Removes the rows that were registered, in table order.
inline void unregisterTable(const Engine& e, RegistrationRow* rows) {
  for (RegistrationRow* r = rows; r->name[0]; ++r) {
    if (r->registered && e.DeleteConstOrFunction) e.DeleteConstOrFunction(r->kind, r->name);
    r->registered = false;
  }
}

inline RegistrationRow functionRow(const char* name, int32_t kind, void* entry,
                                   int32_t paramCount) {
  return {name, kind, entry, paramCount, 0, 0, {0, 0}, false};
}
inline RegistrationRow intConstRow(const char* name, int32_t v) {
  return {name, LVX_INT_CONST, nullptr, 0, v, 0, {0, 0}, false};
}
inline RegistrationRow realConstRow(const char* name, double v) {
  return {name, LVX_REAL_CONST, nullptr, 0, 0, v, {0, 0}, false};
}
inline RegistrationRow endRow() {
  return {"", 0, nullptr, 0, 0, 0, {0, 0}, false};
}

}  // namespace lvx::dll
