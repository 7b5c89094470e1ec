// One run of the editor without its windows: start-up, the engine and the module
// compiler with the editor's keys and functions, the run monitor, restart and
// shutdown. The window system drives it and implements the windows it talks to.
//
// Start-up: remember the start directory; read the command line; without a file
// argument make sure ".olx" files are associated with the editor; make the program
// directory current; load and start the engine and the module compiler (the editor's
// keys before the module compiler, its functions after), start the run monitor; open
// the workspace (a hook of the caller); make the file's directory (or the program
// directory) current. Any failure ends the start-up after one message, with everything
// released and the start directory restored.
//
// Shutdown, in this order: the extension libraries are freed, the run monitor stops,
// the editor's functions are deleted, the module compiler is shut down and released,
// FreeLumvex(), the engine is released; the start directory is restored.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/host/engine_session.h"
#include "lvx/host/library_set.h"
#include "lvx/host/monitor.h"
#include "lvx/host/results.h"
#include "lvx/openlx/host_functions.h"
#include "lvx/openlx/start_paths.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx {

class EditorSession;

struct SessionHooks {
  // Opens the default workspace and the file argument, with the engine running and the
  // program directory current. False ends the start-up (nothing more is shown).
  std::function<bool(EditorSession&)> openWorkspace;
};

class EditorSession {
 public:
  // How many busy checks of the run monitor only count before it may show its window.
  static constexpr int kMonitorBusyChecks = 2;

  explicit EditorSession(EditorWindows windows, SessionHooks hooks = {});
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // Starts the editor. `arguments`: the command line after the program's name.
  // `programPath`: the program file whose directory holds the libraries (empty: the
  // running program).
  bool start(const std::vector<std::string>& arguments,
             const std::filesystem::path& programPath = {});

  // Empties and restarts the engine (reload all, workspace changes): the run monitor
  // stops, the extension libraries are freed, the module compiler is shut down, the
  // engine re-initialised, the editor's keys, the module compiler and the editor's
  // functions come back, and the run monitor starts again. The caller loads libraries,
  // constants and modules afterwards. False when the engine or the module compiler
  // did not start again (compile and run then have no module compiler).
  bool restart();

  // Shuts everything down (see above); nothing happens when the editor is not running.
  void shutdown();

  bool running() const noexcept { return engine_.isOpen(); }
  const StartPaths& paths() const noexcept { return paths_; }
  const dll::Engine& engine() const noexcept { return engine_.engine(); }
  void* engineHandle() const noexcept { return engine_.engineHandle(); }
  void* compilerHandle() const noexcept { return engine_.compilerHandle(); }
  const host::ModuleCompiler& compiler() const noexcept { return engine_.compiler(); }
  // The extension libraries (null while the editor is not running).
  host::LibrarySet* libraries() noexcept { return libraries_.get(); }
  const HostFunctions* hostFunctions() const noexcept { return functions_.get(); }
  const EditorWindows& windows() const noexcept { return windows_; }

  // The run monitor's counting: the execute step tells it when a program runs, the
  // monitor window reports Esc and its closing to it.
  host::MonitorLogic& monitor() noexcept { return monitorLogic_; }
  // Stops the running program (run error 6 with the editor's text); for the monitor
  // window's Esc. Safe from any thread.
  void stopRun() noexcept;

  // Publishes the editor's text output as DllMessage (replacing whatever is there).
  void publishOutput();
  // Publishes `loader` as MLX_LoadModule (replacing whatever is there).
  void publishModuleLoader(LvxLoadModule loader);
  // The result printers for ExeModule; like DllMessage they append to the output window
  // with the module compiler told that the host is writing (UseLumvex 3 and 4).
  static LvxOutInt intPrinter() { return host::HostOutput::intPrinter(); }
  static LvxOutReal realPrinter() { return host::HostOutput::realPrinter(); }
  static LvxOutComplex complexPrinter() { return host::HostOutput::complexPrinter(); }

 private:
  bool startEngine();
  void bindModuleCompiler();
  bool startMonitor() noexcept;
  void stopMonitor() noexcept;
  void writeOutput(const char* text);
  void restoreStartDir() noexcept;

  EditorWindows windows_;
  SessionHooks hooks_;
  StartPaths paths_;
  host::EngineSession engine_;
  std::atomic<LvxUseLumvex> gate_{nullptr};
  std::atomic<decltype(&::SetRunErr)> setRunErr_{nullptr};
  std::unique_ptr<HostFunctions> functions_;
  std::unique_ptr<host::LibrarySet> libraries_;
  host::HostOutput output_;
  host::MonitorLogic monitorLogic_;
  host::MonitorThreads monitorThreads_;
};

}  // namespace lvx::openlx
