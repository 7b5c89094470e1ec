// Loading, starting, restarting and closing the engine and the module compiler.
#include "lvx/host/engine_session.h"

#include <utility>

#include "lvx/platform/library.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"

namespace lvx::host {
namespace {

template <class F>
F published(const dll::Engine& e, toolkit::KeyName key) {
  return reinterpret_cast<F>(toolkit::search(e, key));
}

}  // namespace

ModuleCompiler ModuleCompiler::find(const dll::Engine& e) {
  ModuleCompiler c;
  c.useLumvex = published<LvxUseLumvex>(e, toolkit::kUseLumvexKey);
  c.comModule = published<LvxComModule>(e, toolkit::kComModuleKey);
  c.exeModule = published<LvxExeModule>(e, toolkit::kExeModuleKey);
  c.deleteModule = published<LvxDeleteModule>(e, toolkit::kDeleteModuleKey);
  return c;
}

EngineSession::EngineSession(EngineTexts texts, std::vector<std::string> requiredExports)
    : texts_(texts), required_(std::move(requiredExports)) {
  required_.push_back("InitLumvex");
  required_.push_back("FreeLumvex");
}

EngineSession::~EngineSession() {
  close();
}

void EngineSession::fail(const char* message) {
  releaseLibraries();
  platform::messageBox(nullptr, message, texts_.caption, platform::MB_OK);
}

void EngineSession::releaseLibraries() noexcept {
  if (compilerLib_) platform::freeLibrary(compilerLib_);
  if (engineLib_) platform::freeLibrary(engineLib_);
  compilerLib_ = engineLib_ = nullptr;
  compilerEntry_ = nullptr;
  compiler_ = ModuleCompiler{};
  engine_ = dll::Engine{};
}

bool EngineSession::open(const std::filesystem::path& dir, const BeforeCompiler& beforeCompiler) {
  if (isOpen()) return true;
  engineLib_ = platform::loadLibrary((dir / kEngineFile).c_str());
  compilerLib_ = platform::loadLibrary((dir / kModuleCompilerFile).c_str());
  if (!engineLib_ || !compilerLib_) {
    fail(texts_.librariesMissing);
    return false;
  }
  engine_.bind(engineLib_, {});
  compilerEntry_ =
      reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(compilerLib_, "LumvexDll"));
  bool bound = compilerEntry_ != nullptr;
  for (const std::string& name : required_) {
    bound = bound && platform::findSymbol(engineLib_, name.c_str()) != nullptr;
  }
  if (!bound) {
    fail(texts_.librariesInvalid);
    return false;
  }
  if (!engine_.InitLumvex()) {
    fail(texts_.engineInitFailed);
    return false;
  }
  engineStarted_ = true;
  if (beforeCompiler) beforeCompiler(engine_);
  if (compilerEntry_(engineLib_, 1) == 0) {
    engine_.FreeLumvex();
    engineStarted_ = false;
    fail(texts_.compilerInitFailed);
    return false;
  }
  compilerStarted_ = true;
  compiler_ = ModuleCompiler::find(engine_);
  return true;
}

bool EngineSession::restart(const BeforeCompiler& beforeCompiler) {
  if (!isOpen()) return false;
  if (compilerStarted_) compilerEntry_(engineLib_, 0);
  compilerStarted_ = false;
  compiler_ = ModuleCompiler{};
  // A second InitLumvex empties the engine and starts it afresh.
  engineStarted_ = engine_.InitLumvex();
  if (!engineStarted_) return false;
  if (beforeCompiler) beforeCompiler(engine_);
  compilerStarted_ = compilerEntry_(engineLib_, 1) != 0;
  if (!compilerStarted_) return false;
  compiler_ = ModuleCompiler::find(engine_);
  return true;
}

void EngineSession::close(void (*engineFreed)(void*), void* context) noexcept {
  if (!isOpen()) return;
  compiler_ = ModuleCompiler{};
  if (compilerStarted_) compilerEntry_(engineLib_, 0);
  compilerStarted_ = false;
  if (compilerLib_) platform::freeLibrary(compilerLib_);
  compilerLib_ = nullptr;
  if (engineStarted_) engine_.FreeLumvex();
  engineStarted_ = false;
  if (engineFreed) engineFreed(context);
  releaseLibraries();
}

}  // namespace lvx::host
