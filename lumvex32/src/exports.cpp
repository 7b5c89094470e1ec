// The engine's exported functions: argument checks and the boundary that keeps every
// exception inside the library. The work is done by the subsystems.
#include <cstring>
#include <new>
#include <type_traits>

#include "catalogue.h"
#include "compile.h"
#include "engine.h"
#include "exec.h"
#include "lumvex32.h"
#include "modules.h"
#include "registry.h"

namespace {

// Runs `body`; anything thrown becomes `onError` (out-of-memory results where the
// function has one, a neutral value otherwise).
template <class R, class F>
R guarded(R onError, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return onError;
  }
}

template <class F>
void guardedVoid(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

bool isExprKind(int32_t kind) {
  return kind >= LVX_INT && kind <= LVX_COMPLEX;
}

// A run of an integer or real expression from a host, counted while it goes on (see
// ExportedRun); the exports take a shorter way to code that needs no count.
template <class T>
[[gnu::noinline]] T countedRun(lvx::ExprRecord* e, T* args) {
  lvx::ExportedRun counted(lvx::engine());
  if constexpr (std::is_same_v<T, double>)
    return lvx::enterReal(e, args);
  else
    return lvx::enterInt(e, args);
}

}  // namespace

using namespace lvx;

extern "C" {

LVX_API const char* LVX_CALL LumvexVer(void) {
  return "Lumvex formula engine 1.0 (64-bit)";
}

LVX_API bool LVX_CALL InitLumvex(void) {
  return guarded(false, [] { return initEngine(); });
}

LVX_API void LVX_CALL FreeLumvex(void) {
  guardedVoid([] { freeEngine(); });
}

LVX_API void LVX_CALL GetRunErr(int32_t* ErrKind, const char** FuncName, int32_t* FuncCode,
                                int32_t* ExprKind, void** ExprHandle) {
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  takeRunError(&kind, &name, &code, &exprKind, &handle);
  if (ErrKind) *ErrKind = kind;
  if (FuncName) *FuncName = name;
  if (FuncCode) *FuncCode = code;
  if (ExprKind) *ExprKind = exprKind;
  if (ExprHandle) *ExprHandle = handle;
}

LVX_API int32_t LVX_CALL TestRunErr(void) {
  return engine().err.kind.load();
}

LVX_API void LVX_CALL SetRunErr(int32_t ErrKind, const char* FuncName, int32_t FuncCode,
                                int32_t ExprKind, void* ExprHandle) {
  setRunError(ErrKind, FuncName, FuncCode, ExprKind, ExprHandle);
}

LVX_API int32_t LVX_CALL IntCom(const char* Source, int32_t Module, void** HandleInOut,
                                int32_t* ParaMaxOut, int32_t** ParaOut, int32_t* ErrBegin,
                                int32_t* ErrEnd) {
  return guarded<int32_t>(LVX_COMPILE_NO_MEMORY, [&] {
    return compileExpression(LVX_INT, Source, Module, HandleInOut, ParaMaxOut,
                             reinterpret_cast<void**>(ParaOut), ErrBegin, ErrEnd);
  });
}

LVX_API int32_t LVX_CALL RealCom(const char* Source, int32_t Module, void** HandleInOut,
                                 int32_t* ParaMaxOut, double** ParaOut, int32_t* ErrBegin,
                                 int32_t* ErrEnd) {
  return guarded<int32_t>(LVX_COMPILE_NO_MEMORY, [&] {
    return compileExpression(LVX_REAL, Source, Module, HandleInOut, ParaMaxOut,
                             reinterpret_cast<void**>(ParaOut), ErrBegin, ErrEnd);
  });
}

LVX_API int32_t LVX_CALL ComplexCom(const char* Source, int32_t Module, void** HandleInOut,
                                    int32_t* ParaMaxOut, Complex** ParaOut, int32_t* ErrBegin,
                                    int32_t* ErrEnd) {
  return guarded<int32_t>(LVX_COMPILE_NO_MEMORY, [&] {
    return compileExpression(LVX_COMPLEX, Source, Module, HandleInOut, ParaMaxOut,
                             reinterpret_cast<void**>(ParaOut), ErrBegin, ErrEnd);
  });
}

// The executors allocate nothing and throw nothing; host functions they call must not
// throw across this boundary either (they are C functions). Handles are trusted, as
// the interface says; only a null one is answered with 0.
// Each run is counted while it goes on, so that a host's stop holds until the
// outermost run has ended; code that nothing can reach while it runs is run directly.
LVX_API int32_t LVX_CALL IntCal(void* hFor, int32_t* args) {
  if (!hFor) return 0;
  auto* e = static_cast<ExprRecord*>(hFor);
  if (const intptr_t state = directState<int32_t>(e)) return runDirect(state, e, args);
  return countedRun(e, args);
}

LVX_API double LVX_CALL RealCal(void* hFor, double* args) {
  if (!hFor) return 0;
  auto* e = static_cast<ExprRecord*>(hFor);
  if (const intptr_t state = directState<double>(e)) return runDirect(state, e, args);
  return countedRun(e, args);
}

LVX_API Complex LVX_CALL ComplexCal(void* hFor, Complex* args) {
  if (!hFor) return Complex{0, 0};
  ExportedRun counted(engine());
  return runComplex(static_cast<ExprRecord*>(hFor), args);
}

LVX_API bool LVX_CALL LockModule(int32_t Module, LvxOwnerFunction OwnerFn, bool Lock) {
  return guarded(false, [&] { return lockModule(Module, OwnerFn, Lock); });
}

LVX_API int32_t LVX_CALL SetFunction(int32_t Kind, const char* Name, void* Entry,
                                     int32_t ParamCount) {
  return guarded(kRegNoMemory, [&] { return setFunction(Kind, Name, Entry, ParamCount); });
}

LVX_API int32_t LVX_CALL SetConst(int32_t Kind, const char* Name, const void* ValuePtr) {
  return guarded(kRegNoMemory,
                 [&] { return defineConst(Kind, Name, ValuePtr, ConstFlavour::Host); });
}

LVX_API void LVX_CALL DeleteConstOrFunction(int32_t Kind, const char* Name) {
  guardedVoid([&] { deleteConstOrFunction(Kind, Name); });
}

LVX_API bool LVX_CALL IsFor(const char* Name, int32_t Kind, int32_t Module, void* Handle,
                            void* Para, int32_t ParaMax) {
  return guarded(false, [&] {
    auto* e = static_cast<ExprRecord*>(Handle);
    if (!isLiveExpression(Name, Kind, e)) return false;
    return e->Words[kModule] == Module && e->Data == Para && e->Words[kParaMax] == ParaMax;
  });
}

LVX_API bool LVX_CALL GetFor(const char* Name, int32_t Kind, void* hCallOrHandle,
                             int32_t* ModuleOut, void** HandleOut, void** ParaOut,
                             int32_t* ParaMaxOut) {
  return guarded(false, [&] {
    ExprRecord* found = nullptr;
    if (!Name) {
      auto* e = static_cast<ExprRecord*>(hCallOrHandle);
      if (!isLiveExpression(nullptr, Kind, e)) return false;
      found = e;
    } else if (isExprKind(Kind)) {
      int32_t asker = 0;
      if (hCallOrHandle) {
        const auto* ctx = static_cast<const LvxCallContext*>(hCallOrHandle);
        if (!isExprKind(ctx->kind)) return false;
        asker = static_cast<int32_t>(static_cast<ExprRecord*>(ctx->handle)->Words[kModule]);
      }
      found = findVisible(Name, Kind, asker);
    } else {
      found = resolveCalledName(Name, Kind, hCallOrHandle);
    }
    if (!found) return false;
    if (ModuleOut) *ModuleOut = static_cast<int32_t>(found->Words[kModule]);
    if (HandleOut) *HandleOut = found;
    if (ParaOut) *ParaOut = found->Data;
    if (ParaMaxOut) *ParaMaxOut = static_cast<int32_t>(found->Words[kParaMax]);
    return true;
  });
}

LVX_API bool LVX_CALL ParaModify(int32_t Kind, void* Handle) {
  if (!isExprKind(Kind) || !Handle) return false;
  return (static_cast<ExprRecord*>(Handle)->Code[kFlags] & kFlagWritesParams) != 0;
}

LVX_API void LVX_CALL GetForStr(void* hCall, char** StrInOut, int32_t* LenInOut) {
  if (!StrInOut || !LenInOut) return;
  ExprRecord* e = nullptr;
  if (hCall) {
    const auto* ctx = static_cast<const LvxCallContext*>(hCall);
    if (isExprKind(ctx->kind)) e = static_cast<ExprRecord*>(ctx->handle);
  } else {
    auto* candidate = reinterpret_cast<ExprRecord*>(*StrInOut);
    if (guarded(false, [&] { return isLiveExpression(nullptr, *LenInOut, candidate); })) {
      e = candidate;
    }
  }
  if (!e) {
    *StrInOut = nullptr;
    *LenInOut = 0;
    return;
  }
  *StrInOut = reinterpret_cast<char*>(e->Code);
  *LenInOut = static_cast<int32_t>(e->Words[kCodeStart]);
}

LVX_API void LVX_CALL DeleteFor(int32_t Kind, void* Handle) {
  guardedVoid([&] { deleteExpression(Kind, static_cast<ExprRecord*>(Handle)); });
}

LVX_API int32_t LVX_CALL InsertKey(const char* Key, int32_t KeyLen, int32_t KeyType, void* Value,
                                   LvxDestructor Destroy, void** OldValue) {
  if (!Key) KeyLen = 0;
  return guarded(
      5, [&] { return engine().keys.insertKey(Key, KeyLen, KeyType, Value, Destroy, OldValue); });
}

LVX_API void* LVX_CALL SearchKey(const char* Key, int32_t KeyLen, int32_t KeyType) {
  if (!Key) return nullptr;
  return engine().keys.searchKey(Key, KeyLen, KeyType);
}

LVX_API void LVX_CALL DeleteKey(const char* Key, int32_t KeyLen, int32_t KeyType) {
  if (!Key) return;
  guardedVoid([&] { engine().keys.deleteKey(Key, KeyLen, KeyType); });
}

LVX_API void LVX_CALL DeletePrivateKey(const char* Key, int32_t KeyLen, int32_t KeyType,
                                       LvxDestructor Destroy) {
  if (!Key) return;
  guardedVoid([&] { engine().keys.deletePrivateKey(Key, KeyLen, KeyType, Destroy); });
}

LVX_API void LVX_CALL EnumKeyTypeValue(int32_t KeyType, char* Key, int32_t KeyLen,
                                       LvxVisitKey Visit) {
  if (!Key || !Visit) return;
  guardedVoid([&] { engine().keys.enumerate(KeyType, Key, KeyLen, Visit); });
}

LVX_API int32_t LVX_CALL LockKeyType(int32_t KeyType, LvxDestructor Destroy,
                                     LvxOwnerFunction OwnerFn) {
  if (!OwnerFn) return 1;
  return guarded(2, [&] { return engine().keys.lockKeyType(KeyType, Destroy, OwnerFn); });
}

LVX_API void* LVX_CALL ExMsgWithLumvex(int32_t Msg, void* Arg1, void* Arg2, void* Arg3) {
  return guarded(static_cast<void*>(nullptr), [&] { return exMsg(Msg, Arg1, Arg2, Arg3); });
}

}  // extern "C"

// Every row of the export list names a function declared above: the linker's export
// list and the hosts' binding are written from those rows.
#define LVX_EXPORT(name) static_assert(std::is_function_v<decltype(::name)>, #name);
#include "lumvex32_exports.def"
#undef LVX_EXPORT
