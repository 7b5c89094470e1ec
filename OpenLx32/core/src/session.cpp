// The editor's start-up, restart and shutdown.
#include "lvx/openlx/session.h"

#include <system_error>
#include <utility>

#include "lvx/openlx/association.h"
#include "lvx/openlx/editor_keys.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

constexpr host::EngineTexts kEngineTexts = host::engineTexts(text::kCaption);

constexpr host::MonitorTexts kMonitorTexts{text::kMonitorTitle, text::kMonitorLine1,
                                           text::kMonitorLine2, text::kMonitorConfirm};

// Every engine export the editor binds; LumvexVer, GetRunErr and DeleteKey are only
// required to be there.
std::vector<std::string> requiredExports() {
  return {"LumvexVer",   "InitLumvex",       "FreeLumvex",
          "SetRunErr",   "TestRunErr",       "GetRunErr",
          "SetFunction", "SetConst",         "DeleteConstOrFunction",
          "GetForStr",   "SearchKey",        "InsertKey",
          "DeleteKey",   "DeletePrivateKey", "EnumKeyTypeValue",
          "LockKeyType"};
}

void insertKeys(const dll::Engine& e) {
  insertEditorKeys(e);
}

// Publishes a host hook, replacing what is there.
void publishHook(const dll::Engine& e, toolkit::KeyName key, void* value) {
  void* replace = reinterpret_cast<void*>(intptr_t{1});
  toolkit::insert(e, key, value, nullptr, &replace);
}

}  // namespace

EditorSession::EditorSession(EditorWindows windows, SessionHooks hooks)
    : windows_(std::move(windows)),
      hooks_(std::move(hooks)),
      engine_(kEngineTexts, requiredExports()),
      output_([this](const char* text) { writeOutput(text); }),
      monitorLogic_(
          [this](int32_t code) -> int32_t {
            const LvxUseLumvex gate = gate_.load();
            return gate ? gate(code) : 0;
          },
          host::MonitorLogic::Window{[this] {
                                       if (windows_.monitor) windows_.monitor->show();
                                     },
                                     [this] {
                                       if (windows_.monitor) {
                                         windows_.monitor->close();
                                       } else {
                                         monitorLogic_.windowClosed();
                                       }
                                     }},
          kMonitorTexts, kMonitorBusyChecks),
      monitorThreads_(monitorLogic_) {}

EditorSession::~EditorSession() {
  shutdown();
}

void EditorSession::restoreStartDir() noexcept {
  std::error_code ec;
  if (!paths_.startDir.empty()) fs::current_path(paths_.startDir, ec);
}

bool EditorSession::start(const std::vector<std::string>& arguments, const fs::path& programPath) {
  if (running()) return true;
  paths_ = readStartPaths(arguments, programPath.empty() ? runningProgram() : programPath);
  if (!paths_.file && !ensureOlxAssociation(paths_.programPath.string())) {
    restoreStartDir();
    return false;
  }
  std::error_code ec;
  fs::current_path(paths_.programDir, ec);
  if (!startEngine()) {
    restoreStartDir();
    return false;
  }
  if (hooks_.openWorkspace && !hooks_.openWorkspace(*this)) {
    shutdown();
    return false;
  }
  fs::current_path(paths_.workingDir(), ec);
  return true;
}

bool EditorSession::startEngine() {
  if (!engine_.open(paths_.programDir, &insertKeys)) return false;
  setRunErr_ = engine().SetRunErr;
  functions_ = std::make_unique<HostFunctions>(windows_, paths_.programDir);
  bindModuleCompiler();
  libraries_ =
      std::make_unique<host::LibrarySet>(host::HostKind::Editor, engineHandle(), compilerHandle());
  if (!startMonitor()) {
    libraries_.reset();
    functions_->unregisterAll(engine());
    functions_.reset();
    gate_ = nullptr;
    setRunErr_ = nullptr;
    engine_.close();
    platform::messageBox(nullptr, text::kEventFailed, text::kCaption, platform::MB_OK);
    return false;
  }
  return true;
}

void EditorSession::bindModuleCompiler() {
  gate_ = compiler().useLumvex;
  functions_->attach(&engine(), compiler().useLumvex);
  functions_->registerAll(engine());
}

bool EditorSession::startMonitor() noexcept {
  try {
    monitorThreads_.start();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void EditorSession::stopMonitor() noexcept {
  monitorThreads_.stop();
  if (monitorLogic_.windowShown() && windows_.monitor) windows_.monitor->close();
}

bool EditorSession::restart() {
  if (!running()) return false;
  stopMonitor();
  libraries_->freeAll();
  gate_ = nullptr;
  functions_->attach(nullptr, nullptr);
  const bool started = engine_.restart(&insertKeys);
  // The editor's functions come back whenever the engine is there, even without a
  // module compiler.
  if (engine_.engineStarted()) bindModuleCompiler();
  startMonitor();
  return started;
}

void EditorSession::shutdown() {
  if (!running()) return;
  libraries_->freeAll();
  stopMonitor();
  if (engine_.engineStarted()) functions_->unregisterAll(engine());
  functions_->attach(nullptr, nullptr);
  gate_ = nullptr;
  setRunErr_ = nullptr;
  engine_.close();
  libraries_.reset();
  functions_.reset();
  restoreStartDir();
}

void EditorSession::stopRun() noexcept {
  if (auto setRunErr = setRunErr_.load()) setRunErr(LVX_ERR_STOP, text::kUserStop, 0, 0, nullptr);
}

void EditorSession::publishOutput() {
  if (running()) {
    publishHook(engine(), toolkit::kDllMessageKey, reinterpret_cast<void*>(output_.message()));
  }
}

void EditorSession::publishModuleLoader(LvxLoadModule loader) {
  if (running()) publishHook(engine(), toolkit::kLoadModuleKey, reinterpret_cast<void*>(loader));
}

void EditorSession::writeOutput(const char* text) {
  const dll::OutputScope writing(gate_.load());
  if (windows_.output) windows_.output->append(text);
}

}  // namespace lvx::openlx
