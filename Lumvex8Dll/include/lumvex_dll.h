// The extension-library protocol shared by the module compiler, every extension
// library and the hosts: the one entry point `LumvexDll`, the hooks and functions that
// travel through the key tree, the gate codes, and the engine functions a library binds
// by name from the engine handle its host gives it. What a library is built from (entry
// wrapper, registration tables, key names, data objects, argument helpers) is in the
// toolkit, lvx/toolkit/*.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "lumvex32.h"
#include "lvx/platform/library.h"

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
  LVX_GATE_RELEASE = 0,        // give the engine back
  LVX_GATE_TRY = 1,            // take it if nobody holds it (1: busy)
  LVX_GATE_WAIT = 2,           // take it, waiting for the holder
  LVX_GATE_OUTPUT_BEGINS = 3,  // the host writes output: not interruptible
  LVX_GATE_OUTPUT_ENDS = 4,    // the host's output is done
  LVX_GATE_INTERRUPTIBLE = 5,  // 1 while the host is not writing output
};
typedef int32_t(LVX_CALL* LvxComModule)(const char* source, int32_t* moduleInOut, void** programOut,
                                        int32_t* errBegin, int32_t* errEnd);
typedef void(LVX_CALL* LvxOutInt)(int32_t value);
typedef void(LVX_CALL* LvxOutReal)(double value);
typedef void(LVX_CALL* LvxOutComplex)(Complex value);
// Returns the kind of the run error it reported at the end of the run, 0 when it
// reported none.
typedef int32_t(LVX_CALL* LvxExeModule)(void* program, LvxOutInt outInt, LvxOutReal outReal,
                                        LvxOutComplex outComplex);
typedef void(LVX_CALL* LvxDeleteModule)(void* program);
// The first run-error report written during the last ExeModule (key `LastRunError`):
// its kind (0: none was written), code and function name, and the expression it names:
// the program ComModule returned for the source that holds it and the byte range of its
// statement in that source (program null and range -1 when the expression is not one
// of a live program's, for example one a host compiled itself).
typedef struct LvxRunErrorPlace {
  int32_t kind;
  int32_t code;
  char function[64];  // the function name, cut to 63 bytes
  void* program;
  int32_t begin;
  int32_t end;
} LvxRunErrorPlace;
typedef void(LVX_CALL* LvxLastRunError)(LvxRunErrorPlace* place);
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
#define LVX_EXPORT(name) decltype(&::name) name = nullptr;
#include "lumvex32_exports.def"
#undef LVX_EXPORT

  // Binds every engine function that exists; true when all of `required` were found.
  bool bind(void* engineHandle, std::initializer_list<const char*> required) {
    handle = engineHandle;
#define LVX_EXPORT(name) \
  name = reinterpret_cast<decltype(name)>(lvx::platform::findSymbol(engineHandle, #name));
#include "lumvex32_exports.def"
#undef LVX_EXPORT
    for (const char* name : required) {
      if (!lvx::platform::findSymbol(engineHandle, name)) return false;
    }
    return true;
  }
};

// The workspace gate held for a scope: taken when made (waiting for the holder), given
// back when the holder goes or at release(), if it was taken. code() is what taking it
// answered: 0 taken, 1 busy, -1 no gate (or the module compiler is leaving).
class GateHold {
 public:
  explicit GateHold(LvxUseLumvex gate) noexcept
      : gate_(gate), code_(gate ? gate(LVX_GATE_WAIT) : -1) {}
  ~GateHold() { release(); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

  bool held() const noexcept { return code_ == 0 && gate_ != nullptr; }
  int32_t code() const noexcept { return code_; }
  void release() noexcept {
    if (held()) gate_(LVX_GATE_RELEASE);
    gate_ = nullptr;
  }

 private:
  LvxUseLumvex gate_;
  int32_t code_;
};

// A host's output in progress, for a scope: the run monitor leaves the program alone
// while it writes. Nothing without a gate.
class OutputScope {
 public:
  explicit OutputScope(LvxUseLumvex gate) noexcept : gate_(gate) {
    if (gate_) gate_(LVX_GATE_OUTPUT_BEGINS);
  }
  ~OutputScope() {
    if (gate_) gate_(LVX_GATE_OUTPUT_ENDS);
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  LvxUseLumvex gate_;
};

}  // namespace lvx::dll
