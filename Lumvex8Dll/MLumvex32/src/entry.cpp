// The module compiler's entry point, its published keys and script functions, the
// engine gate UseLumvex and ExeLumvexDll.
#include <iterator>
#include <new>

#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/keys.h"
#include "lvx/toolkit/registration.h"
#include "state.h"
#include "texts.h"

namespace lvx::mlx {
namespace {

namespace tk = lvx::toolkit;

alignas(State) unsigned char g_storage[sizeof(State)];
State* const g_state = new (g_storage) State;  // never destroyed: hosts may outlive us

void LVX_CALL keepValue(void*) {}  // published values are not owned by the tree

// ---- script functions (real functions) ----

double LVX_CALL scriptVersion(int32_t, double*, void*) {
  if (LvxDllMessage out = tk::hostOutput(state().e)) {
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

tk::RegistrationRow g_scriptFunctions[] = {
    tk::functionRow("MLumvexVer", &scriptVersion, -1),
    tk::functionRow("err", &scriptErr, -1),
    tk::functionRow("stop", &scriptStop, -1),
    tk::functionRow("SetTalk", &scriptSetTalk, 0),
    tk::endRow(),
};

struct PublishedKey {
  tk::KeyName name;
  void* function;
};

}  // namespace

State& state() {
  return *g_state;
}

void LVX_CALL ownerFunction() {}

}  // namespace lvx::mlx

using namespace lvx::mlx;

extern "C" {

__attribute__((visibility("default"))) int32_t LVX_CALL UseLumvex(int32_t code);
__attribute__((visibility("default"))) int32_t LVX_CALL ComModule(const char*, int32_t*, void**,
                                                                  int32_t*, int32_t*);
__attribute__((visibility("default"))) int32_t LVX_CALL ExeModule(void*, LvxOutInt, LvxOutReal,
                                                                  LvxOutComplex);
__attribute__((visibility("default"))) void LVX_CALL DeleteModule(void* program);

__attribute__((visibility("default"))) int32_t LVX_CALL ExeLumvexDll(LvxCallTwo fn, intptr_t x,
                                                                     intptr_t y) {
  return fn ? fn(x, y) : 0;
}

}  // extern "C"

namespace {

const PublishedKey kPublished[] = {
    {tk::kUseLumvexKey, reinterpret_cast<void*>(&UseLumvex)},
    {tk::kComModuleKey, reinterpret_cast<void*>(&ComModule)},
    {tk::kExeModuleKey, reinterpret_cast<void*>(&ExeModule)},
    {tk::kDeleteModuleKey, reinterpret_cast<void*>(&DeleteModule)},
    {tk::kExeLumvexDllKey, reinterpret_cast<void*>(&ExeLumvexDll)},
    {tk::kLastRunErrorKey, reinterpret_cast<void*>(&lastRunError)},
};
constexpr int kPublishedCount = static_cast<int>(std::size(kPublished));

void unpublish(State& s, int count) {
  for (int i = 0; i < count; ++i)
    tk::withdraw(s.e, kPublished[i].name, keepValue);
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
  s.quitFlag = static_cast<const uint8_t*>(tk::search(e, tk::kQuitKey));
  s.descriptionType =
      static_cast<int32_t>(reinterpret_cast<intptr_t>(tk::search(e, tk::kLockKeyErrStrKey)));
  for (int i = 0; i < kPublishedCount; ++i) {
    if (tk::insert(e, kPublished[i].name, kPublished[i].function, keepValue) != 0) {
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
    unpublish(s, kPublishedCount);
    return 0;
  }
  tk::registerTable(e, g_scriptFunctions, text::kRegisterFailedCaption);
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
  unpublish(s, kPublishedCount);
  tk::unregisterTable(s.e, g_scriptFunctions);
  {
    // The places of programs the host never deleted; the table's own memory goes too,
    // as the library may be unloaded next.
    std::lock_guard lock(s.placesLock);
    std::unordered_map<void*, ExpressionPlace>().swap(s.places);
    std::unordered_map<void*, LvxRunErrorPlace>().swap(s.compileReports);
  }
  s.initialised = false;
  return 1;
}

}  // namespace

LVX_DEFINE_LIBRARY_ENTRY(initialise, release)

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
    case LVX_GATE_TRY:
      if (quitting()) {
        s.stateLock.unlock();
        return -1;
      }
      if (s.userCount != 0) {
        s.stateLock.unlock();
        return 1;
      }
      return take();
    case LVX_GATE_WAIT:
      if (quitting()) {
        s.stateLock.unlock();
        return -1;
      }
      return take();
    case LVX_GATE_RELEASE:
      if (s.owner != std::this_thread::get_id()) {  // not holding the engine: nothing to give
        s.stateLock.unlock();
        return 0;
      }
      --s.userCount;
      s.owner = std::thread::id{};
      s.stateLock.unlock();
      s.engineLock.unlock();
      return 0;
    case LVX_GATE_OUTPUT_BEGINS:
      s.interruptible = 0;
      s.stateLock.unlock();
      return 0;
    case LVX_GATE_OUTPUT_ENDS:
      s.interruptible = 1;
      s.stateLock.unlock();
      return 0;
    case LVX_GATE_INTERRUPTIBLE: {
      const int32_t r = s.interruptible;
      s.stateLock.unlock();
      return r;
    }
    default:
      s.stateLock.unlock();
      return 0;
  }
}
