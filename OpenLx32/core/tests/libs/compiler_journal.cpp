// A module compiler stand-in that records what it finds in the engine (see
// journal_protocol.h).
#include <string>

#include "journal_protocol.h"
#include "lumvex_dll.h"

namespace {

// Records the state of the engine at each start and shutdown call, as one line of text per call.
// LumvexDll binds the engine it is given, probes it, appends the line, and only then publishes or
// removes its own keys, so the line describes what the host had set up. The journal is a global of
// this library and grows for as long as the library stays loaded.
std::string g_journal;
lvx::dll::Engine g_engine;

// Serves as the delete function for the published keys; it frees nothing because they point to
// functions.
void LVX_CALL keep(void*) {}
void LVX_CALL foreign(void*) {}
double LVX_CALL probeFunction(int32_t, double*, void*) {
  return 0;
}

int32_t LVX_CALL useLumvex(int32_t code) {
  return code == LVX_GATE_INTERRUPTIBLE ? 1 : 0;
}
int32_t LVX_CALL comModule(const char*, int32_t*, void**, int32_t*, int32_t*) {
  return LVX_COMPILE_OK;
}
int32_t LVX_CALL exeModule(void*, LvxOutInt, LvxOutReal, LvxOutComplex) {
  return 0;
}
void LVX_CALL deleteModule(void*) {}

struct Published {
  const char* name;
  void* function;
};
const Published kPublished[] = {{"UseLumvex", reinterpret_cast<void*>(&useLumvex)},
                                {"ComModule", reinterpret_cast<void*>(&comModule)},
                                {"ExeModule", reinterpret_cast<void*>(&exeModule)},
                                {"DeleteModule", reinterpret_cast<void*>(&deleteModule)}};

int32_t length(const char* s) {
  return static_cast<int32_t>(std::char_traits<char>::length(s));
}

// The key's value is itself a number stored as a pointer; a missing key reads as 0.
long published(const char* name) {
  return static_cast<long>(
      reinterpret_cast<intptr_t>(g_engine.SearchKey(name, length(name), -256)));
}

// Whether a real function of this name is registered: registering it again is refused.
int registered(const char* name) {
  if (g_engine.SetFunction(LVX_REAL_FUNC, name, reinterpret_cast<void*>(&probeFunction), -2) == 1) {
    return 1;
  }
  // Takes the trial registration back, or the host could not register the name itself later.
  g_engine.DeleteConstOrFunction(LVX_REAL_FUNC, name);
  return 0;
}

int locked(int32_t type) {
  void* old = nullptr;
  int dummy = 0;
  // Result 4 is the engine's refusal of the key.
  return g_engine.InsertKey("locktest", 8, type, &dummy, &foreign, &old) == 4 ? 1 : 0;
}

}  // namespace

// The pointer is good until the next entry is appended, so callers should copy the text.
extern "C" __attribute__((visibility("default"))) const char* openlx_journal() {
  return g_journal.c_str();
}

LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {
  // Binds again at every call, since a restart brings a new engine.
  g_engine.bind(hEngine, {});
  if ((Init & 0xFF) != 0) {
    g_journal += "init errstr=" + std::to_string(published("MLX_LockKeyErrStr")) +
                 " runinfo=" + std::to_string(published("MLX_LockKeyRunInfo")) +
                 " locked=" + std::to_string(locked(-257) & locked(-258)) +
                 " clear=" + std::to_string(registered("clear")) + "\n";
    for (const Published& p : kPublished) {
      void* old = nullptr;
      g_engine.InsertKey(p.name, length(p.name), -256, p.function, &keep, &old);
    }
    return 1;
  }
  const bool probe = g_engine.SearchKey(kProbeKey, length(kProbeKey), kProbeKeyType) != nullptr;
  g_journal += "free clear=" + std::to_string(registered("clear")) +
               " probe=" + std::to_string(probe ? 1 : 0) +
               " engine=" + std::to_string(published("MLX_LockKeyErrStr") != 0 ? 1 : 0) + "\n";
  // Passes the same delete function the keys were inserted with.
  for (const Published& p : kPublished) {
    g_engine.DeletePrivateKey(p.name, length(p.name), -256, &keep);
  }
  return 1;
}
