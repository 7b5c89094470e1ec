// The module compiler's entry point, its published keys and script functions, the
// engine gate UseLumvex and ExeLumvexDll.
#include <cstring>
#include <new>

#include "state.h"
#include "texts.h"

namespace lvx::mlx {
namespace {

alignas(State) unsigned char g_storage[sizeof(State)];
State* const g_state = new (g_storage) State;  // never destroyed: hosts may outlive us

void LVX_CALL keepValue(void*) {}  // published values are not owned by the tree

// ---- script functions (real, kind 5) ----

double LVX_CALL scriptVersion(int32_t, double*, void*) {
  if (LvxDllMessage out = hostOutput()) {
    out(text::kLineBreak);
    out(state().e.LumvexVer());
    out(text::kVersion);
  }
  return 0;
}

double LVX_CALL scriptErr(int32_t, double*, void*) {
  return writeRunErrorReport();
}

double LVX_CALL scriptStop(int32_t, double*, void*) {
  state().stop = 1;
  return 0;
}

double LVX_CALL scriptSetTalk(int32_t, double* x, void*) {
  state().talk = x[0] > 0 ? 1 : 0;
  return 0;
}

struct ScriptFunction {
  const char* name;
  int32_t paramCount;
  LvxRealFunction entry;
};

constexpr ScriptFunction kScriptFunctions[4] = {
    {"MLumvexVer", -1, scriptVersion},
    {"err", -1, scriptErr},
    {"stop", -1, scriptStop},
    {"SetTalk", 0, scriptSetTalk},
};

struct PublishedKey {
  const char* name;
  void* function;
};

}  // namespace

State& state() {
  return *g_state;
}

void LVX_CALL ownerFunction() {}

LvxDllMessage hostOutput() {
  return reinterpret_cast<LvxDllMessage>(state().e.search("DllMessage", dll::kHostHookKeyType));
}

}  // namespace lvx::mlx

using namespace lvx::mlx;

extern "C" {

__attribute__((visibility("default"))) int32_t LVX_CALL UseLumvex(int32_t code);
__attribute__((visibility("default"))) int32_t LVX_CALL ComModule(const char*, int32_t*, void**,
                                                                  int32_t*, int32_t*);
__attribute__((visibility("default"))) void LVX_CALL ExeModule(void*, LvxOutInt, LvxOutReal,
                                                               LvxOutComplex);
__attribute__((visibility("default"))) void LVX_CALL DeleteModule(void* program);

__attribute__((visibility("default"))) int32_t LVX_CALL ExeLumvexDll(LvxCallTwo fn, intptr_t x,
                                                                     intptr_t y) {
  return fn ? fn(x, y) : 0;
}

}  // extern "C"

namespace {

const PublishedKey kPublished[5] = {
    {"UseLumvex", reinterpret_cast<void*>(&UseLumvex)},
    {"ComModule", reinterpret_cast<void*>(&ComModule)},
    {"ExeModule", reinterpret_cast<void*>(&ExeModule)},
    {"DeleteModule", reinterpret_cast<void*>(&DeleteModule)},
    {"ExeLumvexDll", reinterpret_cast<void*>(&ExeLumvexDll)},
};

void unpublish(State& s, int count) {
  for (int i = 0; i < count; ++i) {
    const char* name = kPublished[i].name;
    s.e.DeletePrivateKey(name, static_cast<int32_t>(std::strlen(name)), lvx::dll::kPublishedKeyType,
                         keepValue);
  }
}

int32_t initialise(void* hEngine) {
  State& s = state();
  lvx::dll::Engine e;
  if (!e.bind(hEngine, {"LumvexVer", "GetRunErr", "TestRunErr", "SetRunErr", "LockModule",
                        "RealCom", "RealCal", "IntCom", "IntCal", "ComplexCom", "ComplexCal",
                        "SetFunction", "DeleteConstOrFunction", "DeleteFor", "InsertKey",
                        "SearchKey", "DeletePrivateKey", "LockKeyType", "ExMsgWithLumvex"})) {
    return 0;
  }
  s.e = e;
  s.quitFlag = static_cast<const uint8_t*>(e.search("MLX_Quit", lvx::dll::kPublishedKeyType));
  s.descriptionType = static_cast<int32_t>(
      reinterpret_cast<intptr_t>(e.search("MLX_LockKeyErrStr", lvx::dll::kPublishedKeyType)));
  for (int i = 0; i < 5; ++i) {
    void* old = nullptr;
    const char* name = kPublished[i].name;
    if (e.InsertKey(name, static_cast<int32_t>(std::strlen(name)), lvx::dll::kPublishedKeyType,
                    kPublished[i].function, keepValue, &old) != 0) {
      unpublish(s, i);
      return 0;
    }
  }
  s.programType = 0;
  for (int32_t t = -356; t > -10000000; --t) {
    if (e.LockKeyType(t, destroyProgram, ownerFunction) == 0) {
      s.programType = t;
      break;
    }
  }
  if (s.programType == 0) {
    unpublish(s, 5);
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    const ScriptFunction& f = kScriptFunctions[i];
    s.registered[i] =
        e.SetFunction(LVX_REAL_FUNC, f.name, reinterpret_cast<void*>(f.entry), f.paramCount) == 0;
    if (!s.registered[i]) {
      lvx::platform::messageBox(nullptr, f.name, text::kRegisterFailedCaption,
                                lvx::platform::MB_OK | lvx::platform::MB_ICONQUESTION);
    }
  }
  s.lastModule = 0;
  s.userCount = 0;
  s.owner = std::thread::id{};
  s.interruptible = 1;
  s.talk = 1;
  s.stop = 0;
  s.initialised = true;
  return 1;
}

int32_t release() {
  State& s = state();
  if (!s.initialised) return 1;
  // Wait until whoever holds the engine gives it back.
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(s.stateLock);
      if (s.userCount == 0 || s.owner == std::this_thread::get_id()) break;
    }
    s.engineLock.lock();
    s.engineLock.unlock();
    std::this_thread::yield();
  }
  s.e.LockKeyType(s.programType, nullptr, ownerFunction);
  unpublish(s, 5);
  for (int i = 0; i < 4; ++i) {
    if (s.registered[i]) s.e.DeleteConstOrFunction(LVX_REAL_FUNC, kScriptFunctions[i].name);
    s.registered[i] = false;
  }
  s.initialised = false;
  return 1;
}

}  // namespace

LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {
  try {
    return (Init & 0xFF) ? initialise(hEngine) : release();
  } catch (...) {
    return 0;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t LVX_CALL UseLumvex(int32_t code) {
  State& s = state();
  s.stateLock.lock();
  auto quitting = [&] { return s.quitFlag && *s.quitFlag; };
  auto take = [&]() -> int32_t {
    // The state lock is released before the engine lock is waited for.
    ++s.userCount;
    s.stateLock.unlock();
    s.engineLock.lock();
    std::lock_guard<std::recursive_mutex> g(s.stateLock);
    if (s.owner != std::thread::id{}) {
      --s.userCount;
      s.engineLock.unlock();
      return 1;
    }
    s.owner = std::this_thread::get_id();
    return 0;
  };
  switch (code) {
    case 1:
      if (quitting()) {
        s.stateLock.unlock();
        return -1;
      }
      if (s.userCount != 0) {
        s.stateLock.unlock();
        return 1;
      }
      return take();
    case 2:
      if (quitting()) {
        s.stateLock.unlock();
        return -1;
      }
      return take();
    case 0:
      if (s.owner != std::this_thread::get_id()) {  // not holding the engine: nothing to give
        s.stateLock.unlock();
        return 0;
      }
      --s.userCount;
      s.owner = std::thread::id{};
      s.stateLock.unlock();
      s.engineLock.unlock();
      return 0;
    case 3:
      s.interruptible = 0;
      s.stateLock.unlock();
      return 0;
    case 4:
      s.interruptible = 1;
      s.stateLock.unlock();
      return 0;
    case 5: {
      const int32_t r = s.interruptible;
      s.stateLock.unlock();
      return r;
    }
    default:
      s.stateLock.unlock();
      return 0;
  }
}
