// The utility library's entry point, registration table, state and clock.
#include <chrono>
#include <new>

#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/registration.h"
#include "olx.h"

namespace lvx::olx {
namespace {

namespace tk = toolkit;

alignas(State) unsigned char g_storage[sizeof(State)];
State* const g_state = new (g_storage) State;

const auto g_processStart = std::chrono::steady_clock::now();

constexpr const char* kDataMissing = "该库需要LxData32.dll的支持！请先加载LxData32.dll。";
constexpr const char* kCaption = "olx32";
constexpr const char* kFailureCaption = "OLX 注册函数失败！";

// Real functions, then integer functions, then the complex one, in registration order.
tk::RegistrationRow g_rows[] = {
    tk::functionRow("SetRunTime", &SetRunTime, -1),
    tk::functionRow("GetRunTime", &GetRunTime, -1),
    tk::functionRow("gcvt", &gcvtReal, 2),
    tk::functionRow("out", &outReal, 0),
    tk::functionRow("OutRealArray", &OutRealArray, -2),
    tk::functionRow("simp2", &simp2, 5),
    tk::functionRow("MultiInt", &MultiInt, -2),
    tk::functionRow("HalfSolve", &HalfSolve, 6),
    tk::functionRow("GradSolve", &GradSolve, 7),
    tk::functionRow("CountPara", &CountPara, -2),
    tk::functionRow("MessageBox", &MessageBoxReal, -2),
    tk::functionRow("GetRealForParaNum", &GetRealForParaNum, 0),
    tk::functionRow("SetRealArray", &SetRealArray, -2),
    tk::functionRow("GetRealArray", &GetRealArray, -2),
    tk::functionRow("SetPath", &SetPath, 0),
    tk::functionRow("ShellExecute", &ShellExecute, 4),
    tk::functionRow("DataArraySum", &DataArraySum, -2),
    tk::functionRow("SetMultiRealArray", &SetMultiRealArray, -2),
    tk::functionRow("GetMultiRealArray", &GetMultiRealArray, -2),
    tk::functionRow("out", &outInt, 0),
    tk::functionRow("or", &orInt, -2),
    tk::functionRow("and", &andInt, -2),
    tk::functionRow("not", &notInt, 0),
    tk::functionRow("xor", &xorInt, -2),
    tk::functionRow("shl", &shlInt, 1),
    tk::functionRow("shr", &shrInt, 1),
    tk::functionRow("MessageBox", &MessageBoxInt, -2),
    tk::functionRow("out", &outComplex, 0),
    tk::endRow(),
};

int32_t initialise(void* hEngine) {
  State& s = state();
  dll::Engine e;
  if (!e.bind(hEngine,
              {"TestRunErr", "SetRunErr", "SetFunction", "DeleteConstOrFunction", "RealCal",
               "GetFor", "ParaModify", "GetForStr", "SearchKey", "ExMsgWithLumvex"})) {
    return 0;
  }
  tk::DataTypes data;
  if (!tk::findDataTypes(e, &data, kDataMissing, kCaption)) return 0;
  s.e = e;
  s.data = data;
  s.useLumvex = reinterpret_cast<LvxUseLumvex>(tk::search(e, tk::kUseLumvexKey));
  tk::registerTable(s.e, g_rows, kFailureCaption);
  return 1;
}

int32_t release() {
  tk::unregisterTable(engine(), g_rows);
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

}  // namespace lvx::olx

LVX_DEFINE_LIBRARY_ENTRY(lvx::olx::initialise, lvx::olx::release)
