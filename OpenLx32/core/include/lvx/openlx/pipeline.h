// Compiling and running programs: the compile step, the execute step and the commands
// of the Compute menu (30-36).
//
// Compile step: the workspace is taken (UseLumvex(2); the calling thread already holding
// it gets a box, the module compiler quitting nothing), the previous main module is
// deleted when the main module is compiled, MLX_LoadModule and DllMessage are published
// again, ComModule compiles the text and the workspace is given back. A compile error
// is written to the output window; when the code window's own text was compiled, the
// faulty range is selected in it. The code window's modified flag is kept as it was.
//
// The compile-and-run commands load the libraries that the text they compile names
// first, when the pipeline has been given a way to (setProgramLibraries; the workspace
// gives it, for the editor without a workspace); a selection is computed with the
// libraries that the whole text names.
//
// Execute step: the workspace is taken, the run directory made current, DllMessage
// published, ExeModule runs the module with the session's printers while the run
// monitor knows a program runs, and the workspace is given back. The current directory
// is not restored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lvx/openlx/command_ids.h"
#include "lvx/openlx/compute_windows.h"
#include "lvx/openlx/module_list.h"
#include "lvx/openlx/module_loader.h"
#include "lvx/openlx/open_texts.h"

namespace lvx::openlx {

class EditorSession;

class Pipeline {
 public:
  // `texts` may be null (no open files). The module list outlives the pipeline.
  Pipeline(EditorSession& session, ComputeWindows& windows, ModuleList& modules, OpenTexts* texts);
  ~Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Runs command `id` (30-36, and the commands popup's kFirstCommandEntry on); false
  // for any other id.
  bool runCommand(int32_t id);
  // Runs the n-th command record of the module list (0 the first), compiling its file
  // first when it has no module yet.
  void runCommandModule(int32_t n);

  // The compile step. `source` null: the code window's text. `name` and `kind`: the
  // module's (kMainModuleName with kMainModule for the main module, whose previous
  // module in `*handle` is deleted first). `*handle` receives the module (null on
  // failure).
  void compile(const std::string* source, std::string_view name, int32_t kind, void** handle,
               int32_t* moduleNumber);
  // Compiles into a module record (its name, kind, handle and module number).
  void compile(const std::string* source, ModuleRecord& record);
  // The execute step; nothing for a null handle.
  void execute(void* handle);

  // The run directory: the current file's directory, or the process's current
  // directory while the current file has no path.
  void updateRunDirectory();
  // The run directory becomes the directory of `path` (a module record's file).
  void setRunDirectoryOf(const std::string& path);
  const std::filesystem::path& runDirectory() const noexcept { return runDir_; }

  // Loads the libraries that a program text names, before the commands compile it (null:
  // nothing is loaded). Called on the thread of the commands, without the workspace.
  using ProgramLibraries = std::function<void(const std::string& source)>;
  void setProgramLibraries(ProgramLibraries load) { programLibraries_ = std::move(load); }

  void* mainModule() const noexcept { return main_; }
  // Deletes the main module (the caller holds the workspace or no program runs).
  void deleteMainModule() noexcept;

 private:
  // The libraries of `source` (null: the code window's text), through programLibraries_.
  void loadLibrariesOf(const std::string* source);
  void compileMain(const std::string* source);
  void computeAsNormalModule();
  void computeAsTemporaryModule();
  void computeClipboard();
  void computeSelection();
  void computeRecord(ModuleRecord record);
  void status(const char* text);
  void box(const char* text);

  EditorSession& session_;
  ComputeWindows& windows_;
  ModuleList& modules_;
  OpenTexts* texts_;
  ModuleLoader loader_;
  ProgramLibraries programLibraries_;
  void* main_ = nullptr;
  int32_t mainNumber_ = 0;
  std::filesystem::path runDir_;
};

}  // namespace lvx::openlx
