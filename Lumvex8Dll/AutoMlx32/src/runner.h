// The auto-runner without any window: start-up, the module loader, the libraries of
// the #LOAD sections, compile and execute, shutdown. A front end (console or GUI)
// supplies the output and the way a run is stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/host/library_set.h"

namespace lvx::autorun {

// What the console prints with --print: results and the run-error report exactly as
// the editor's output window shows them.
struct Printing {
  bool enabled = false;
  bool reportSeen = false;  // a run-error report was written
};

enum class Outcome { Ran, CompileError, StartFailed };

struct RunResult {
  Outcome outcome = Outcome::StartFailed;
  bool runErrorReported = false;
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
  explicit Runner(bool print);
  ~Runner();

  // Runs one source file; every failure before execution shows its message.
  RunResult runFile(const std::string& argument);

  // Records the user's stop (run error 6 with the auto-runner's text). Safe to call
  // from another thread or a signal handler while a program runs.
  void requestStop() noexcept;

  void setExecutionHooks(ExecutionHooks hooks) { hooks_ = std::move(hooks); }

  // Text output of --print (DllMessage and the printers).
  static void write(const char* text);

 private:
  friend int32_t LVX_CALL loadModuleHook(const char* name);
  int32_t loadModule(const char* name);
  void loadLibrariesOf(const std::string& source, const std::filesystem::path& base);
  bool start();
  void shutdown();

  bool print_;
  std::filesystem::path programDir_;
  void* engineLib_ = nullptr;
  void* compilerLib_ = nullptr;
  dll::Engine engine_;
  LvxLibraryEntry compilerEntry_ = nullptr;
  LvxComModule comModule_ = nullptr;
  LvxExeModule exeModule_ = nullptr;
  LvxDeleteModule deleteModule_ = nullptr;
  LvxUseLumvex useLumvex_ = nullptr;
  std::unique_ptr<host::LibrarySet> libraries_;
  bool engineStarted_ = false;
  bool compilerStarted_ = false;
  ExecutionHooks hooks_;

  struct ModuleFile {
    std::string path;
    bool busy;
  };
  std::vector<ModuleFile> modules_;  // newest first
};

// Reads a whole file; false when it cannot be read or is empty.
bool readWholeFile(const std::filesystem::path& path, std::string* text);

// The first #LOAD{...} body of a text, or "" when there is none.
std::string firstLoadSection(const std::string& text);

// The file association of ".alx" (the run without a file argument).
void manageAssociation(const std::string& program);

}  // namespace lvx::autorun
