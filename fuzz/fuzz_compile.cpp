// Fuzz target for the expression compilers: any byte string must come back with a
// result code (and, on success, an expression that can be deleted), never a crash,
// a hang or a leak. Built with clang's libFuzzer by `make fuzz`.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_engine.h"
#include "lumvex32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lvx::fuzz::startEngine();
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
    DeleteFor(LVX_REAL, h);
  } else if (r > 0 && r != 36 && (b < 0 || e < b - 1 || e > static_cast<int32_t>(text.size()))) {
    __builtin_trap();  // positions must lie in the text
  }
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  return 0;
}
