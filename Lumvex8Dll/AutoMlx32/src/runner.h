// The auto-runner without any window: start-up, the libraries of the #LOAD sections,
// compile and execute, shutdown. A front end (console or GUI) supplies the way a run
// is stopped and watched.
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
#include "lvx/host/module_files.h"
#include "lvx/host/results.h"

namespace lvx::autorun {

enum class Outcome { Ran, CompileError, StartFailed };

// A source the runner compiled: the program file or a module file it used.
struct CompiledSource {
  std::string label;  // as diagnostics name it
  std::string text;
  void* program = nullptr;  // ComModule's program (null: the compile failed)
  int32_t code = 0;         // ComModule's result
  int32_t begin = -1;       // its error range
  int32_t end = -1;
};

struct RunResult {
  Outcome outcome = Outcome::StartFailed;
  int32_t runErrorKind = 0;  // the run error the module compiler reported (0: none)
};

class Runner;

// What a front end learns about the execution of a compiled program: `starts` just
// before ExeModule (only after a successful compile), `ends` once ExeModule has
// returned and the engine is released again.
struct ExecutionHooks {
  std::function<void(LvxUseLumvex gate, Runner& runner)> starts;
  std::function<void()> ends;
};

class Runner {
 public:
  // `print`: results and run-error reports go to standard output, as the editor's
  // output window shows them.
  explicit Runner(bool print);
  ~Runner();

  // Runs one source file; every failure before execution shows its message.
  RunResult runFile(const std::string& argument);

  // Records the user's stop (run error 6 with the auto-runner's text). Safe to call
  // from another thread or a signal handler at any time: a stop that comes before the
  // engine is there, or while the program compiles, is kept and recorded again before
  // the program runs, which then ends at once with the stop's report.
  void requestStop() noexcept;

  void setExecutionHooks(ExecutionHooks hooks) { hooks_ = std::move(hooks); }

  // Whether compile and run errors are also described on standard error, in the form
  // compilers use (with --print, or when standard error is a terminal).
  void setDiagnostics(bool on) { diagnostics_ = on; }

  // The engine's and the module compiler's versions, a line each; empty when they
  // cannot be started (the reason was shown).
  std::string versions();

 private:
  void write(const char* text);
  // Diagnostics on standard error for a failed compile of the program file, and for
  // the run error reported first.
  void diagnoseCompile(const CompiledSource& program);
  void diagnoseRun();
  void recordStop() noexcept;
  void loadLibrariesOf(const std::string& source, const std::filesystem::path& base);
  bool start();
  void shutdown();

  bool print_;
  std::atomic<bool> stopRequested_{false};
  // The engine's SetRunErr once it is bound, until the engine is freed; read by a
  // signal handler, on whichever thread, which counts itself in `stopsRecording_` while
  // it calls it, so that the engine's library is not released under it.
  std::atomic<decltype(&::SetRunErr)> setRunErr_{nullptr};
  std::atomic<int> stopsRecording_{0};
  std::filesystem::path programDir_;
  host::EngineSession session_;
  LvxComModule comModule_ = nullptr;
  LvxExeModule exeModule_ = nullptr;
  LvxUseLumvex useLumvex_ = nullptr;
  std::unique_ptr<host::LibrarySet> libraries_;
  ExecutionHooks hooks_;
  host::HostOutput output_;
  host::ModuleFiles modules_;
  bool diagnostics_ = false;
  std::string* capture_ = nullptr;  // output goes here instead of standard output
  // The program file first, then every module file in the order compiled.
  std::vector<CompiledSource> sources_;
  LvxLastRunError lastRunError_ = nullptr;
};

// The file association of ".alx" (the run without a file argument).
void manageAssociation(const std::string& program);

}  // namespace lvx::autorun
