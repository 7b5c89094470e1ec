// The recording engine of the host tests (recorder_protocol.h): every engine export,
// forwarded to the real engine; SetFunction also records what it was asked to register.
#include <dlfcn.h>

#include <string>
#include <vector>

#define LVX_BUILDING_ENGINE
#include "lumvex32.h"
#include "recorder_protocol.h"

namespace {

void* g_real = nullptr;
std::vector<std::string> g_recorded;
std::vector<const char*> g_view;

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(g_real, name));
}

}  // namespace

#define LVX_REAL(name) real<decltype(&::name)>(#name)

extern "C" {

LVX_API void RecorderForwardTo(void* realEngine) {
  g_real = realEngine;
  g_recorded.clear();
  g_view.clear();
}

LVX_API const char* const* RecordedFunctions(int32_t* count) {
  g_view.clear();
  for (const std::string& s : g_recorded)
    g_view.push_back(s.c_str());
  *count = static_cast<int32_t>(g_view.size());
  return g_view.data();
}

const char* LVX_CALL LumvexVer(void) {
  return LVX_REAL(LumvexVer)();
}
bool LVX_CALL InitLumvex(void) {
  return LVX_REAL(InitLumvex)();
}
void LVX_CALL FreeLumvex(void) {
  LVX_REAL(FreeLumvex)();
}
void LVX_CALL GetRunErr(int32_t* ErrKind, const char** FuncName, int32_t* FuncCode,
                        int32_t* ExprKind, void** ExprHandle) {
  LVX_REAL(GetRunErr)(ErrKind, FuncName, FuncCode, ExprKind, ExprHandle);
}
int32_t LVX_CALL TestRunErr(void) {
  return LVX_REAL(TestRunErr)();
}
void LVX_CALL SetRunErr(int32_t ErrKind, const char* FuncName, int32_t FuncCode, int32_t ExprKind,
                        void* ExprHandle) {
  LVX_REAL(SetRunErr)(ErrKind, FuncName, FuncCode, ExprKind, ExprHandle);
}
int32_t LVX_CALL IntCom(const char* Source, int32_t Module, void** HandleInOut, int32_t* ParaMaxOut,
                        int32_t** ParaOut, int32_t* ErrBegin, int32_t* ErrEnd) {
  return LVX_REAL(IntCom)(Source, Module, HandleInOut, ParaMaxOut, ParaOut, ErrBegin, ErrEnd);
}
int32_t LVX_CALL RealCom(const char* Source, int32_t Module, void** HandleInOut,
                         int32_t* ParaMaxOut, double** ParaOut, int32_t* ErrBegin,
                         int32_t* ErrEnd) {
  return LVX_REAL(RealCom)(Source, Module, HandleInOut, ParaMaxOut, ParaOut, ErrBegin, ErrEnd);
}
int32_t LVX_CALL ComplexCom(const char* Source, int32_t Module, void** HandleInOut,
                            int32_t* ParaMaxOut, Complex** ParaOut, int32_t* ErrBegin,
                            int32_t* ErrEnd) {
  return LVX_REAL(ComplexCom)(Source, Module, HandleInOut, ParaMaxOut, ParaOut, ErrBegin, ErrEnd);
}
int32_t LVX_CALL IntCal(void* hFor, int32_t* args) {
  return LVX_REAL(IntCal)(hFor, args);
}
double LVX_CALL RealCal(void* hFor, double* args) {
  return LVX_REAL(RealCal)(hFor, args);
}
Complex LVX_CALL ComplexCal(void* hFor, Complex* args) {
  return LVX_REAL(ComplexCal)(hFor, args);
}
bool LVX_CALL LockModule(int32_t Module, LvxOwnerFunction OwnerFn, bool Lock) {
  return LVX_REAL(LockModule)(Module, OwnerFn, Lock);
}
int32_t LVX_CALL SetFunction(int32_t Kind, const char* Name, void* Entry, int32_t ParamCount) {
  g_recorded.push_back(std::to_string(Kind) + " " + (Name ? Name : ""));
  return LVX_REAL(SetFunction)(Kind, Name, Entry, ParamCount);
}
int32_t LVX_CALL SetConst(int32_t Kind, const char* Name, const void* ValuePtr) {
  return LVX_REAL(SetConst)(Kind, Name, ValuePtr);
}
void LVX_CALL DeleteConstOrFunction(int32_t Kind, const char* Name) {
  LVX_REAL(DeleteConstOrFunction)(Kind, Name);
}
bool LVX_CALL IsFor(const char* Name, int32_t Kind, int32_t Module, void* Handle, void* Para,
                    int32_t ParaMax) {
  return LVX_REAL(IsFor)(Name, Kind, Module, Handle, Para, ParaMax);
}
bool LVX_CALL GetFor(const char* Name, int32_t Kind, void* hCallOrHandle, int32_t* ModuleOut,
                     void** HandleOut, void** ParaOut, int32_t* ParaMaxOut) {
  return LVX_REAL(GetFor)(Name, Kind, hCallOrHandle, ModuleOut, HandleOut, ParaOut, ParaMaxOut);
}
bool LVX_CALL ParaModify(int32_t Kind, void* Handle) {
  return LVX_REAL(ParaModify)(Kind, Handle);
}
void LVX_CALL GetForStr(void* hCall, char** StrInOut, int32_t* LenInOut) {
  LVX_REAL(GetForStr)(hCall, StrInOut, LenInOut);
}
void LVX_CALL DeleteFor(int32_t Kind, void* Handle) {
  LVX_REAL(DeleteFor)(Kind, Handle);
}
int32_t LVX_CALL InsertKey(const char* Key, int32_t KeyLen, int32_t KeyType, void* Value,
                           LvxDestructor Destroy, void** OldValue) {
  return LVX_REAL(InsertKey)(Key, KeyLen, KeyType, Value, Destroy, OldValue);
}
void* LVX_CALL SearchKey(const char* Key, int32_t KeyLen, int32_t KeyType) {
  return LVX_REAL(SearchKey)(Key, KeyLen, KeyType);
}
void LVX_CALL DeleteKey(const char* Key, int32_t KeyLen, int32_t KeyType) {
  LVX_REAL(DeleteKey)(Key, KeyLen, KeyType);
}
void LVX_CALL DeletePrivateKey(const char* Key, int32_t KeyLen, int32_t KeyType,
                               LvxDestructor Destroy) {
  LVX_REAL(DeletePrivateKey)(Key, KeyLen, KeyType, Destroy);
}
void LVX_CALL EnumKeyTypeValue(int32_t KeyType, char* Key, int32_t KeyLen, LvxVisitKey Visit) {
  LVX_REAL(EnumKeyTypeValue)(KeyType, Key, KeyLen, Visit);
}
int32_t LVX_CALL LockKeyType(int32_t KeyType, LvxDestructor Destroy, LvxOwnerFunction OwnerFn) {
  return LVX_REAL(LockKeyType)(KeyType, Destroy, OwnerFn);
}
void* LVX_CALL ExMsgWithLumvex(int32_t Msg, void* Arg1, void* Arg2, void* Arg3) {
  return LVX_REAL(ExMsgWithLumvex)(Msg, Arg1, Arg2, Arg3);
}

}  // extern "C"
