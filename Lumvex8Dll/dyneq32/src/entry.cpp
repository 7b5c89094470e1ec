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

tk::RegistrationRow problemRow(const Shape& shape, LvxRealFunction entry) {
  return tk::functionRow(shape.name, entry, parameterCount(shape.arguments()));
}

// The seventeen real functions, in registration order.
tk::RegistrationRow g_rows[] = {
    problemRow(kElr1, &elr1),
    problemRow(kElr2, &elr2),
    problemRow(kWity, &wity),
    problemRow(kRkt1, &rkt1),
    problemRow(kRkt2, &rkt2),
    problemRow(kGil1, &gil1),
    problemRow(kGil2, &gil2),
    problemRow(kMrsn, &mrsn),
    problemRow(kPbs1, &pbs1),
    problemRow(kPbs2, &pbs2),
    problemRow(kGjfq, &gjfq),
    problemRow(kAdms, &adms),
    problemRow(kHamg, &hamg),
    problemRow(kTnr1, &tnr1),
    problemRow(kTnr2, &tnr2),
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
