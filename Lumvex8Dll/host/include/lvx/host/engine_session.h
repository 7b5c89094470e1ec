// The engine and the module compiler as a host holds them: loaded from the program's
// directory, bound by name, started, restarted and shut down in the order every host
// follows.
//
// Opening: load `<dir>/lumvex32.so` and `<dir>/MLumvex32.so` through the library
// loader, bind the engine exports the host requires and the module compiler's
// LumvexDll, InitLumvex(), let the host insert its keys, LumvexDll(hEngine, 1), and find
// the module compiler's functions in the key tree. Every failure shows one message
// (the host's texts; no owner, OK button) and releases whatever was loaded.
//
// Closing: LumvexDll(hEngine, 0), the module compiler released, FreeLumvex(), the
// engine released. A host frees its extension libraries and removes its own functions
// before it closes the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lumvex_dll.h"

namespace lvx::host {

// The messages of a failed opening, and the caption they are shown under.
struct EngineTexts {
  const char* caption;
  const char* librariesMissing;    // either library cannot be loaded
  const char* librariesInvalid;    // an export is missing
  const char* engineInitFailed;    // InitLumvex() answered false
  const char* compilerInitFailed;  // LumvexDll(hEngine, 1) answered 0
};

// The messages every host shows when the engine cannot be opened.
inline constexpr const char* kLibrariesMissing =
    "找不到动态库Lumvex32.dll或MLumvex32.dll，请将这两个库放到Windows的搜索路径内！";
inline constexpr const char* kLibrariesInvalid =
    "Lumvex32.dll和MLumvex32.dll没有有效的动态库函数！";
inline constexpr const char* kEngineInitFailed = "Lumvex32.dll初始化失败！";
inline constexpr const char* kCompilerInitFailed = "MLumvex32.dll初始化失败！";

// Those messages under a host's caption.
constexpr EngineTexts engineTexts(const char* caption) {
  return {caption, kLibrariesMissing, kLibrariesInvalid, kEngineInitFailed, kCompilerInitFailed};
}

// The file names of the two libraries in the program's directory.
inline constexpr const char* kEngineFile = "lumvex32.so";
inline constexpr const char* kModuleCompilerFile = "MLumvex32.so";

// The module compiler's functions, as it publishes them in the key tree.
struct ModuleCompiler {
  LvxUseLumvex useLumvex = nullptr;
  LvxComModule comModule = nullptr;
  LvxExeModule exeModule = nullptr;
  LvxDeleteModule deleteModule = nullptr;

  // Looks the four functions up (null where one is not published).
  static ModuleCompiler find(const dll::Engine& e);
  bool complete() const noexcept { return useLumvex && comModule && exeModule && deleteModule; }
};

class EngineSession {
 public:
  // Called with the started engine right before the module compiler is initialised:
  // the host inserts the keys the module compiler reads during its initialisation.
  using BeforeCompiler = std::function<void(const dll::Engine&)>;

  // `requiredExports`: the engine exports the host cannot do without (InitLumvex and
  // FreeLumvex are always required).
  EngineSession(EngineTexts texts, std::vector<std::string> requiredExports);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Opens the session from the libraries in `dir`; false after its message.
  bool open(const std::filesystem::path& dir, const BeforeCompiler& beforeCompiler);

  // Empties the engine and starts it again: LumvexDll(hEngine, 0), InitLumvex() (which
  // leaves an empty engine), the host's keys, LumvexDll(hEngine, 1), the module
  // compiler's functions looked up again. Nothing is shown. False when the engine or
  // the module compiler did not start: then the module compiler's functions are null
  // and stay so until the next restart.
  bool restart(const BeforeCompiler& beforeCompiler);

  // Shuts the module compiler and the engine down and releases both libraries.
  // `engineFreed` (if given) runs once the engine is freed and before its library is
  // released: the last moment at which the engine's exports may be called (a host's
  // stop reaches the free sections that the shutdown runs until then).
  void close(void (*engineFreed)(void*) = nullptr, void* context = nullptr) noexcept;

  bool isOpen() const noexcept { return engineLib_ != nullptr; }
  // Whether the engine is initialised (false after a restart in which InitLumvex failed).
  bool engineStarted() const noexcept { return engineStarted_; }
  const dll::Engine& engine() const noexcept { return engine_; }
  void* engineHandle() const noexcept { return engineLib_; }
  void* compilerHandle() const noexcept { return compilerLib_; }
  const ModuleCompiler& compiler() const noexcept { return compiler_; }

 private:
  void fail(const char* message);
  void releaseLibraries() noexcept;

  EngineTexts texts_;
  std::vector<std::string> required_;
  void* engineLib_ = nullptr;
  void* compilerLib_ = nullptr;
  dll::Engine engine_;
  LvxLibraryEntry compilerEntry_ = nullptr;
  ModuleCompiler compiler_;
  bool engineStarted_ = false;
  bool compilerStarted_ = false;
};

}  // namespace lvx::host
