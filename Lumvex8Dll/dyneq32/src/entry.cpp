// The ODE library's entry point, registration table and state.
#include <new>

#include "dyneq.h"
#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/registration.h"

namespace lvx::dyneq {
namespace {

namespace tk = toolkit;

alignas(State) unsigned char g_storage[sizeof(State)];
State* const g_state = new (g_storage) State;

constexpr const char* kDataMissing = "该库需要LxData32.dll的支持！请先加载LxData32.dll。";
constexpr const char* kCaption = "dyneq32";
constexpr const char* kFailureCaption = "Dyneq注册函数失败！";

// A registered function's parameter count: the number of its arguments minus one.
constexpr int32_t parameterCount(int32_t arguments) {
  return arguments - 1;
}
constexpr int32_t parameterCount(const Shape& shape) {
  return parameterCount(shape.arguments());
}

// The seventeen real functions, in registration order. The hosts read the names from
// the functionRow rows of this table, so they stand here as written.
tk::RegistrationRow g_rows[] = {
    tk::functionRow("elr1", &elr1, parameterCount(kElr1)),
    tk::functionRow("elr2", &elr2, parameterCount(kElr2)),
    tk::functionRow("wity", &wity, parameterCount(kWity)),
    tk::functionRow("rkt1", &rkt1, parameterCount(kRkt1)),
    tk::functionRow("rkt2", &rkt2, parameterCount(kRkt2)),
    tk::functionRow("gil1", &gil1, parameterCount(kGil1)),
    tk::functionRow("gil2", &gil2, parameterCount(kGil2)),
    tk::functionRow("mrsn", &mrsn, parameterCount(kMrsn)),
    tk::functionRow("pbs1", &pbs1, parameterCount(kPbs1)),
    tk::functionRow("pbs2", &pbs2, parameterCount(kPbs2)),
    tk::functionRow("gjfq", &gjfq, parameterCount(kGjfq)),
    tk::functionRow("adms", &adms, parameterCount(kAdms)),
    tk::functionRow("hamg", &hamg, parameterCount(kHamg)),
    tk::functionRow("tnr1", &tnr1, parameterCount(kTnr1)),
    tk::functionRow("tnr2", &tnr2, parameterCount(kTnr2)),
    tk::functionRow("gear", &gear, parameterCount(kGearArguments)),
    tk::functionRow("dfte", &dfte, parameterCount(kDfteArguments)),
    tk::endRow(),
};

int32_t initialise(void* hEngine) {
  State& s = state();
  dll::Engine e;
  if (!e.bind(hEngine,
              {"TestRunErr", "SetRunErr", "RealCal", "SetFunction", "DeleteConstOrFunction",
               "GetForStr", "GetFor", "SearchKey", "ExMsgWithLumvex"})) {
    return 0;
  }
  tk::DataTypes data;
  if (!tk::findDataTypes(e, &data, kDataMissing, kCaption)) return 0;
  s.e = e;
  s.data = data;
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

}  // namespace lvx::dyneq

LVX_DEFINE_LIBRARY_ENTRY(lvx::dyneq::initialise, lvx::dyneq::release)
