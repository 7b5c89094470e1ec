// Fuzz target for the expression compilers: any byte string must come back with a
// result code (and, on success, an expression that can be deleted), never a crash,
// a hang or a leak. Deleting runs the expression's free section, which may go on for
// ever: a watchdog stops a deletion that lasts longer than kDeleteLimit, as a user
// would, and the stop must end it. Built with clang's libFuzzer by `make fuzz`.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_engine.h"
#include "lumvex32.h"
#include "watchdog.h"

namespace {

constexpr auto kDeleteLimit = std::chrono::milliseconds(200);

void recordStop() {
  SetRunErr(LVX_ERR_STOP, "watchdog", 0, 0, nullptr);
}

// Never destroyed: its thread waits on it until the process ends.
lvx::fuzz::Watchdog& g_watchdog = *new lvx::fuzz::Watchdog(kDeleteLimit, recordStop);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lvx::fuzz::startEngine();
  g_watchdog.start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // up to the first zero byte, as a caller passes it
  void* h = nullptr;
  int32_t pm = 0, b = 0, e = 0;
  double* para = nullptr;
  const int32_t r = RealCom(text.c_str(), 2, &h, &pm, &para, &b, &e);
  if (r == 0) {
    g_watchdog.begin();
    DeleteFor(LVX_REAL, h);
    g_watchdog.end();
  } else if (r > 0 && r != 36 && (b < 0 || e < b - 1 || e > static_cast<int32_t>(text.size()))) {
    __builtin_trap();  // positions must lie in the text
  }
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  return 0;
}
