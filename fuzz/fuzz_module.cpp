// Fuzz target for whole programs: any byte string, taken up to its first zero byte as a
// program text, must compile to a result code and, when it compiles, run and be deleted
// without a crash, a leak or a sanitizer report. The deliverables are the built shared
// libraries, loaded by path and started in a host's order: the engine, the module
// compiler, then LxData32, olx32, syskeys32 and dyneq32. Built with clang's libFuzzer by
// `make fuzz`.
//
// The folder of the deliverables is LVX_FUZZ_BIN from the environment, else the one the
// build named (LVX_FUZZ_DEFAULT_BIN).
//
// Nothing a program does reaches outside the process: olx32's ShellExecute and SetPath
// are removed after the libraries start, message boxes answer their default button at
// once, the host's output is discarded, no module loader is published (so #USE# finds
// nothing), and the configuration home is a fresh temporary folder. A watchdog records a host's
// stop in every run that lasts longer than kRunLimit, so that endless programs end and are not
// reported as hangs; the fuzzer's own -timeout catches a program that does not end after the stop.
// The deletion of a program is watched on its own, as a host's teardown is: it starts with no
// stop pending (whatever the run's watchdog did is over and taken by then), so free sections run
// as they do after any run, and one that goes on for longer than kRunLimit is stopped as a user
// would stop it; that stop must end it and the rest of the deletion. Programs that would
// ask for recursion stacks beyond the fuzzer's memory are not run.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumvex_dll.h"
#include "lvx/platform/library.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"
#include "watchdog.h"

#ifndef LVX_FUZZ_DEFAULT_BIN
#define LVX_FUZZ_DEFAULT_BIN "build/bin"
#endif

namespace {

namespace tk = lvx::toolkit;

constexpr auto kRunLimit = std::chrono::milliseconds(200);
constexpr const char* kWatchdogName = "watchdog";

struct Host {
  lvx::dll::Engine e;
  void* engineLib = nullptr;
  LvxUseLumvex useLumvex = nullptr;
  LvxComModule comModule = nullptr;
  LvxExeModule exeModule = nullptr;
  LvxDeleteModule deleteModule = nullptr;
};

Host g_host;

[[noreturn]] void die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_module: %s %s\n", what, detail.c_str());
  std::exit(1);
}

void LVX_CALL discardText(const char*) {}
void LVX_CALL discardInt(int32_t) {}
void LVX_CALL discardReal(double) {}
void LVX_CALL discardComplex(Complex) {}

void recordStop() {
  g_host.e.SetRunErr(LVX_ERR_STOP, kWatchdogName, 0, 0, nullptr);
}

// Never destroyed: its thread waits on it until the process ends.
lvx::fuzz::Watchdog& g_watchdog = *new lvx::fuzz::Watchdog(kRunLimit, recordStop);

void* load(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  void* lib = lvx::platform::loadLibrary(path.c_str());
  if (!lib) die("cannot load", path + ": " + lvx::platform::lastLoadError());
  return lib;
}

LvxLibraryEntry entryOf(void* lib, const char* name) {
  auto entry = reinterpret_cast<LvxLibraryEntry>(lvx::platform::findSymbol(lib, "LumvexDll"));
  if (!entry) die("no LumvexDll in", name);
  return entry;
}

template <class F>
F published(tk::KeyName key) {
  return reinterpret_cast<F>(g_host.e.SearchKey(key.text, key.length, key.type));
}

// A private, empty folder for the configuration home. (The current directory stays:
// libFuzzer takes its corpus and artifact paths against it.)
void isolate() {
  static std::string folder;
  const char* tmp = std::getenv("TMPDIR");
  folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/lvx-fuzz-module-XXXXXX";
  if (!mkdtemp(folder.data())) die("cannot make a temporary folder from", folder);
  setenv("LUMVEX_CONFIG_HOME", folder.c_str(), 1);
  std::atexit([] { rmdir(folder.c_str()); });  // when it is still empty
}

void start() {
  const char* fromEnv = std::getenv("LVX_FUZZ_BIN");
  std::string bin = fromEnv && *fromEnv ? fromEnv : LVX_FUZZ_DEFAULT_BIN;
  if (bin.empty() || bin[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) die("no current directory for", bin);
    bin = std::string(cwd) + "/" + bin;
  }
  isolate();

  // Message boxes answer at once, without a word.
  lvx::platform::setPresenter([](const lvx::platform::MessageBoxRequest& request) {
    return lvx::platform::defaultButton(request.type);
  });

  Host& h = g_host;
  h.engineLib = load(bin, "lumvex32.so");
  void* compilerLib = load(bin, "MLumvex32.so");
  if (!h.e.bind(h.engineLib, {"InitLumvex", "SetRunErr", "GetRunErr", "InsertKey", "SearchKey",
                              "DeleteConstOrFunction"})) {
    die("engine exports missing in", bin);
  }
  if (!h.e.InitLumvex()) die("InitLumvex failed", "");
  void* old = nullptr;
  if (h.e.InsertKey(tk::kDllMessageKey.text, tk::kDllMessageKey.length, tk::kDllMessageKey.type,
                    reinterpret_cast<void*>(&discardText), nullptr, &old) != 0) {
    die("cannot insert", tk::kDllMessageKey.text);
  }
  if (entryOf(compilerLib, "MLumvex32.so")(h.engineLib, 1) == 0) die("MLumvex32 failed", "");
  for (const char* name : {"LxData32.so", "olx32.so", "syskeys32.so", "dyneq32.so"}) {
    if (entryOf(load(bin, name), name)(h.engineLib, 1) == 0) die("failed to start", name);
  }
  h.useLumvex = published<LvxUseLumvex>(tk::kUseLumvexKey);
  h.comModule = published<LvxComModule>(tk::kComModuleKey);
  h.exeModule = published<LvxExeModule>(tk::kExeModuleKey);
  h.deleteModule = published<LvxDeleteModule>(tk::kDeleteModuleKey);
  if (!h.useLumvex || !h.comModule || !h.exeModule || !h.deleteModule) {
    die("module compiler functions not published", "");
  }

  // What would reach outside the process; a program that calls it must not compile.
  h.e.DeleteConstOrFunction(LVX_REAL_FUNC, "ShellExecute");
  h.e.DeleteConstOrFunction(LVX_REAL_FUNC, "SetPath");
  for (const char* call : {"ShellExecute(\"\",\"\",\"\",\"\")", "SetPath(\"/\")"}) {
    int32_t module = 0, b = 0, e = 0;
    void* program = nullptr;
    if (h.comModule(call, &module, &program, &b, &e) == LVX_COMPILE_OK)
      die("still callable:", call);
  }

  g_watchdog.start();
}

// A recursion stack is allocated as large as a program asks (2^31 elements if need be),
// far beyond the fuzzer's memory limit: a program runs only when every stack maximum it
// names is a plain number of at most kStackMaxLimit elements.
constexpr long kStackMaxLimit = 1000000;
bool boundedStackMaxima(const std::string& text) {
  for (std::size_t at = text.find("StackMax"); at != std::string::npos;
       at = text.find("StackMax", at + 1)) {
    std::size_t i = at + 8;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    if (i >= text.size() || text[i] != '(') return false;
    long value = 0;
    bool digits = false;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + (text[i] - '0');
      digits = true;
      if (value > kStackMaxLimit) return false;
    }
    if (!digits || i >= text.size() || text[i] != ')') return false;
  }
  return true;
}

void takeRunError() {
  int32_t kind, funcCode, exprKind;
  const char* name;
  void* handle;
  g_host.e.GetRunErr(&kind, &name, &funcCode, &exprKind, &handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  if (!boundedStackMaxima(text)) return 0;
  Host& h = g_host;
  const lvx::dll::GateHold gate(h.useLumvex);
  g_watchdog.begin();
  int32_t module = 0, b = 0, e = 0;
  void* program = nullptr;
  const int32_t code = h.comModule(text.c_str(), &module, &program, &b, &e);
  if (code == LVX_COMPILE_OK) {
    h.exeModule(program, discardInt, discardReal, discardComplex);
    g_watchdog.end();
    // A stop recorded late in the run is taken, as the report takes one: the deletion
    // starts with nothing pending.
    takeRunError();
    g_watchdog.begin();
    h.deleteModule(program);
  }
  g_watchdog.end();
  // A stop the watchdog recorded late, or an error no report took, must not reach the
  // next input.
  takeRunError();
  return 0;
}
