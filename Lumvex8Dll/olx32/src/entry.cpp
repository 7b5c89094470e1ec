// The utility library's entry point, registration tables and shared helpers.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "olx.h"

namespace lvx::olx {
namespace {

alignas(State) unsigned char g_storage[sizeof(State)];
State* const g_state = new (g_storage) State;

const auto g_processStart = std::chrono::steady_clock::now();

constexpr const char* kDataMissing = "该库需要LxData32.dll的支持！请先加载LxData32.dll。";
constexpr const char* kCaption = "olx32";
constexpr const char* kFailureCaption = "OLX 注册函数失败！";

void* fn(auto f) {
  return reinterpret_cast<void*>(f);
}

// Real functions, then integer functions, then the complex one, in registration order.
dll::RegistrationRow g_rows[] = {
    dll::functionRow("SetRunTime", LVX_REAL_FUNC, fn(&SetRunTime), -1),
    dll::functionRow("GetRunTime", LVX_REAL_FUNC, fn(&GetRunTime), -1),
    dll::functionRow("gcvt", LVX_REAL_FUNC, fn(&gcvtReal), 2),
    dll::functionRow("out", LVX_REAL_FUNC, fn(&outReal), 0),
    dll::functionRow("OutRealArray", LVX_REAL_FUNC, fn(&OutRealArray), -2),
    dll::functionRow("simp2", LVX_REAL_FUNC, fn(&simp2), 5),
    dll::functionRow("MultiInt", LVX_REAL_FUNC, fn(&MultiInt), -2),
    dll::functionRow("HalfSolve", LVX_REAL_FUNC, fn(&HalfSolve), 6),
    dll::functionRow("GradSolve", LVX_REAL_FUNC, fn(&GradSolve), 7),
    dll::functionRow("CountPara", LVX_REAL_FUNC, fn(&CountPara), -2),
    dll::functionRow("MessageBox", LVX_REAL_FUNC, fn(&MessageBoxReal), -2),
    dll::functionRow("GetRealForParaNum", LVX_REAL_FUNC, fn(&GetRealForParaNum), 0),
    dll::functionRow("SetRealArray", LVX_REAL_FUNC, fn(&SetRealArray), -2),
    dll::functionRow("GetRealArray", LVX_REAL_FUNC, fn(&GetRealArray), -2),
    dll::functionRow("SetPath", LVX_REAL_FUNC, fn(&SetPath), 0),
    dll::functionRow("ShellExecute", LVX_REAL_FUNC, fn(&ShellExecute), 4),
    dll::functionRow("DataArraySum", LVX_REAL_FUNC, fn(&DataArraySum), -2),
    dll::functionRow("SetMultiRealArray", LVX_REAL_FUNC, fn(&SetMultiRealArray), -2),
    dll::functionRow("GetMultiRealArray", LVX_REAL_FUNC, fn(&GetMultiRealArray), -2),
    dll::functionRow("out", LVX_INT_FUNC, fn(&outInt), 0),
    dll::functionRow("or", LVX_INT_FUNC, fn(&orInt), -2),
    dll::functionRow("and", LVX_INT_FUNC, fn(&andInt), -2),
    dll::functionRow("not", LVX_INT_FUNC, fn(&notInt), 0),
    dll::functionRow("xor", LVX_INT_FUNC, fn(&xorInt), -2),
    dll::functionRow("shl", LVX_INT_FUNC, fn(&shlInt), 1),
    dll::functionRow("shr", LVX_INT_FUNC, fn(&shrInt), 1),
    dll::functionRow("MessageBox", LVX_INT_FUNC, fn(&MessageBoxInt), -2),
    dll::functionRow("out", LVX_COMPLEX_FUNC, fn(&outComplex), 0),
    dll::endRow(),
};

int32_t initialise(void* hEngine) {
  State& s = state();
  dll::Engine e;
  if (!e.bind(hEngine,
              {"TestRunErr", "SetRunErr", "SetFunction", "DeleteConstOrFunction", "RealCal",
               "GetFor", "ParaModify", "GetForStr", "SearchKey", "ExMsgWithLumvex"})) {
    return 0;
  }
  auto isLxData = reinterpret_cast<LvxIsLxData>(e.search("IsLxData", dll::kPublishedKeyType));
  if (!isLxData) {
    platform::messageBox(nullptr, kDataMissing, kCaption,
                         platform::MB_OK | platform::MB_ICONQUESTION);
    return 0;
  }
  auto constant = [&](const char* name) {
    auto* cell = static_cast<const int32_t*>(
        e.ExMsgWithLumvex(7, const_cast<char*>(name), nullptr, nullptr));
    return cell ? *cell : 0;
  };
  s.e = e;
  s.isLxData = isLxData;
  s.realType = constant("real_s");
  s.charType = constant("char_s");
  s.useLumvex = reinterpret_cast<LvxUseLumvex>(e.search("UseLumvex", dll::kPublishedKeyType));
  dll::registerTable(s.e, g_rows, kFailureCaption);
  return 1;
}

int32_t release() {
  dll::unregisterTable(state().e, g_rows);
  return 1;
}

}  // namespace

State& state() {
  return *g_state;
}

int64_t clockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               g_processStart)
      .count();
}

const char* stringArg(void* hCall, double offset) {
  char* text = nullptr;
  int32_t len = 0;
  state().e.GetForStr(hCall, &text, &len);
  if (!text || !(offset >= 0) || !(offset < len)) return nullptr;
  return text + static_cast<int32_t>(offset);
}

void* objectArg(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(bits)));
}

int32_t objectType(void* handle) {
  int32_t type = 0;
  if (state().isLxData) state().isLxData(handle, &type);
  return type;
}

bool objectOf(double arg, int32_t type, Object* out) {
  void* handle = objectArg(arg);
  if (type == 0 || objectType(handle) != type) return false;
  void* const* words = static_cast<void* const*>(handle);
  out->descriptor = static_cast<int32_t*>(words[0]);
  out->data = words[1];
  return true;
}

bool findReal(void* hCall, const char* name, RealExpr* out) {
  int32_t module = 0;
  void* para = nullptr;
  if (!name ||
      !state().e.GetFor(name, LVX_REAL, hCall, &module, &out->handle, &para, &out->paraMax)) {
    return false;
  }
  out->para = static_cast<double*>(para);
  return true;
}

void output(const char* text) {
  auto out = reinterpret_cast<LvxDllMessage>(state().e.search("DllMessage", dll::kHostHookKeyType));
  if (out) out(text);
}

void formatNumber(double x, int digits, char* out, std::size_t size) {
  std::snprintf(out, size, "%.*g", digits, x);
}

}  // namespace lvx::olx

LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {
  try {
    return (Init & 0xFF) ? lvx::olx::initialise(hEngine) : lvx::olx::release();
  } catch (...) {
    return 0;
  }
}
