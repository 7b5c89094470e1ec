// A small tour of the engine's C interface, as a host uses it: load lumvex32.so by
// name, bind its functions, start the engine, register a function and constants,
// use the key tree and the run-error record, compile and evaluate a formula that
// calls them, and shut down in order.
#include <cstdint>
#include <cstdio>

#include "lumvex32.h"
#include "lvx/platform/library.h"

namespace {

using lvx::platform::findSymbol;

template <class F>
bool bind(lvx::platform::LibraryHandle lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(findSymbol(lib, name));
  if (!fn) std::fprintf(stderr, "lumvex32.so has no %s\n", name);
  return fn != nullptr;
}

double LVX_CALL hypotenuse(int32_t m, double* x, void*) {
  return m == 1 ? __builtin_sqrt(x[0] * x[0] + x[1] * x[1]) : 0;
}

bool LVX_CALL printKey(char* key, int32_t len, void* value) {
  std::printf("  key \"%.*s\" -> %s\n", static_cast<int>(len), key, static_cast<char*>(value));
  return true;
}

}  // namespace

int main() {
  auto lib = lvx::platform::loadLibrary("lumvex32.so");
  if (!lib) {
    std::fprintf(stderr, "cannot load lumvex32.so: %s\n", lvx::platform::lastLoadError().c_str());
    return 1;
  }
  decltype(&LumvexVer) ver;
  decltype(&InitLumvex) init;
  decltype(&FreeLumvex) freeEngine;
  decltype(&SetFunction) setFunction;
  decltype(&SetConst) setConst;
  decltype(&ExMsgWithLumvex) exMsg;
  decltype(&InsertKey) insertKey;
  decltype(&EnumKeyTypeValue) enumKeys;
  decltype(&SetRunErr) setRunErr;
  decltype(&GetRunErr) getRunErr;
  decltype(&RealCom) realCom;
  decltype(&RealCal) realCal;
  if (!bind(lib, "LumvexVer", ver) || !bind(lib, "InitLumvex", init) ||
      !bind(lib, "FreeLumvex", freeEngine) || !bind(lib, "SetFunction", setFunction) ||
      !bind(lib, "SetConst", setConst) || !bind(lib, "ExMsgWithLumvex", exMsg) ||
      !bind(lib, "InsertKey", insertKey) || !bind(lib, "EnumKeyTypeValue", enumKeys) ||
      !bind(lib, "SetRunErr", setRunErr) || !bind(lib, "GetRunErr", getRunErr) ||
      !bind(lib, "RealCom", realCom) || !bind(lib, "RealCal", realCal)) {
    return 1;
  }

  std::printf("%s\n", ver());
  if (!init()) {
    std::fprintf(stderr, "the engine could not start (out of memory)\n");
    return 1;
  }
  std::printf("engine started; the built-in functions are registered\n");

  std::printf("SetFunction(5, \"hypot\", ..., 1) = %d\n",
              setFunction(LVX_REAL_FUNC, "hypot", reinterpret_cast<void*>(&hypotenuse), 1));
  std::printf("SetFunction(5, \"sum\", ..., 1) = %d (the built-in keeps the name)\n",
              setFunction(LVX_REAL_FUNC, "sum", reinterpret_cast<void*>(&hypotenuse), 1));
  const double e = 2.718281828459045;
  std::printf("SetConst(8, \"e\", 2.718281828459045) = %d\n", setConst(LVX_REAL_CONST, "e", &e));
  const auto* cell = static_cast<const double*>(
      exMsg(LVX_MSG_REAL_CONST, const_cast<char*>("e"), nullptr, nullptr));
  std::printf("the constant e reads back as %.15g\n", cell ? *cell : 0.0);

  std::printf("host keys of type 300, in key order:\n");
  void* old = nullptr;
  insertKey("beta", 4, 300, const_cast<char*>("second"), nullptr, &old);
  insertKey("alpha", 5, 300, const_cast<char*>("first"), nullptr, &old);
  char buffer[32];
  enumKeys(300, buffer, sizeof buffer, printKey);

  setRunErr(LVX_ERR_REAL, "hypot", 1, 0, nullptr);
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  getRunErr(&kind, &name, &code, &exprKind, &handle);
  std::printf("a host function's run error reads back: kind %d, function %s, code %d\n", kind, name,
              code);

  void* formula = nullptr;
  int32_t paraMax = 0, b = 0, en = 0;
  double* para = nullptr;
  const char* source = "f(x,y)=hypot(x,y)+e";
  const int32_t result = realCom(source, 0, &formula, &paraMax, &para, &b, &en);
  std::printf("RealCom(\"%s\") = %d (%d parameters)\n", source, result, paraMax + 1);
  if (result == LVX_COMPILE_OK) {
    double args[2] = {3, 4};
    std::printf("f(3, 4) = %.15g\n", realCal(formula, args));
  }

  freeEngine();
  lvx::platform::freeLibrary(lib);
  std::printf("engine released\n");
  return 0;
}
