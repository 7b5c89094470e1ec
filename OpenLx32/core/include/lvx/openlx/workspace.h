// The workspace: the file that says which extension libraries, constant files, module
// files and commands the editor's engine gets, and in which directory they are read.
// Applying it at start-up, the Settings commands (50-60), cancelling the file
// association (65) and the default workspace kept in the registry store (".olx\ini").
//
// Applying a workspace (at start-up and by reload all), with the current directory
// restored afterwards: the first #PATH body becomes the current directory (the program
// directory without one); the #LOAD list is loaded (compiled modules are dropped first,
// since no compiled code outlives its libraries); the integer, real and complex constant
// files are registered; the #MODULE entries become standard-module records and the
// #COMMAND entries command records, both appended to the module list, and the commands
// popup is rebuilt. Every refused entry is reported and skipped.
//
// Entry paths are made full against the current directory; a path that starts with '/'
// or holds ':' is taken as it is, and one that together with the directory would reach
// 259 bytes is reported ("OpenLX：文件的完整路径太长！", text: the path) and used as
// written.
//
// Without a workspace, the program the pipeline compiles brings its own libraries: the
// first #LOAD section of its text is loaded as the auto-runner loads it (relative paths
// against the program directory), with a line in the output window, and the libraries
// stay loaded for later compiles until another list replaces them, a workspace is
// applied or the libraries are reloaded. A list that is loaded already is not loaded
// again. Replacing the libraries drops the compiled modules, as reading #LOAD does.
// With a workspace open, only the workspace decides which libraries are loaded.
//
// Every box is owned by the main window (the open files' frame) unless said otherwise.
// Not thread-safe: one thread at a time, the one that runs the engine's jobs.
#pragma once

#include <cstdint>
#include <string>

#include "lvx/openlx/constant_files.h"
#include "lvx/openlx/module_list.h"
#include "lvx/openlx/open_files.h"
#include "lvx/openlx/pipeline.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/workspace_text.h"
#include "lvx/openlx/workspace_windows.h"

namespace lvx::openlx {

// The registry key whose default value is the default workspace's path.
inline constexpr const char* kDefaultWorkspaceKey = ".olx\\ini";
// A module or command name must be shorter than this (bytes).
inline constexpr std::size_t kMaxEntryName = 260;
// A relative path and the current directory together must stay below this (bytes).
inline constexpr std::size_t kMaxEntryPath = 259;

// Releases every module record: the workspace is taken (UseLumvex(2); busy: "Lumvex工作区
// 被占用！无法执行该操作！…", owned by the window with the focus, and nothing is released),
// every record is freed with its module, the main module is deleted and the workspace is
// given back. False when nothing was released (busy, or the module compiler quits).
// Reload all, closing the workspace, the module manager and the editor's exit use it.
bool releaseAllModuleRecords(EditorSession& session, ModuleList& modules, Pipeline& pipeline);

// `entry` made a full path against the current directory (see above); `tooLong`, when
// given, tells whether the length rule refused it. Shows its box with `owner`.
std::string resolveEntryPath(const std::string& entry, void* owner, bool* tooLong = nullptr);

class Workspace {
 public:
  // All of them outlive the workspace.
  // Gives the pipeline the libraries of the programs it compiles (see above).
  Workspace(EditorSession& session, OpenFiles& files, ModuleList& modules, Pipeline& pipeline,
            WorkspaceWindows& windows);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Runs command `id` (50-60, 65); false for any other id.
  bool runCommand(int32_t id);

  // Start-up: reads the default workspace named in the registry store into the
  // workspace record (a file that cannot be read is reported, the file loader's box
  // followed by "OpenLX：不能打开工作区文件！" with the path, and the editor goes on
  // without a workspace), then the file argument, unless it is the workspace itself,
  // into a new record that becomes the current file and is shown. The file loader's
  // boxes are owned by the window with the focus, the others have no owner. False
  // (after its message) when the default workspace's full path, however it was written,
  // would reach kMaxEntryPath bytes.
  bool openAtStart();
  // Applies the workspace (see above); also without one, which loads nothing.
  void apply();

  bool isOpen() { return files_.workspace().text.has_value(); }
  // The sections of the workspace text (none without a workspace).
  WorkspaceSections sections();

  // The commands.
  void setWorkspace();                      // 50
  void closeWorkspace();                    // 51
  void setDefaultWorkspace();               // 52
  void clearDefaultWorkspace();             // 53
  void reloadAll();                         // 54
  void reloadLibraries();                   // 55
  void reloadCommands();                    // 56
  void reloadModules();                     // 57
  void reloadConstants(ConstantKind kind);  // 58-60
  void unassociate();                       // 65

  // Without a workspace: loads the libraries of the program text `source` (see above).
  void loadProgramLibraries(const std::string& source);

  // The single readers, with the current directory as it is.
  void readLibraries(const WorkspaceSections& s);
  void readConstants(const WorkspaceSections& s, ConstantKind kind);
  void readModules(const WorkspaceSections& s);
  void readCommands(const WorkspaceSections& s);

 private:
  // Whether `gate` was taken; busy gives "Lumvex工作区被占用！…".
  bool took(const dll::GateHold& gate);
  // Whether no program holds the workspace; a program of this thread gives
  // "请先关闭主线程中运行的程序！".
  bool lockFree();
  // Stores the code window's text in the current file's record.
  void storeCode();
  // The #PATH directory (or the program directory) becomes current.
  void applyPath(const WorkspaceSections& s);
  // Removes the records of `kind` with their modules (the caller holds the workspace).
  void removeRecords(int32_t kind);
  // Before the libraries are replaced: the normal and temporary records go with their
  // modules, the other records and the main module lose their compiled modules. False
  // when the workspace could not be taken.
  bool dropCompiledModules();
  void* owner() const;
  void box(const char* text, const char* caption = nullptr);

  EditorSession& session_;
  OpenFiles& files_;
  ModuleList& modules_;
  Pipeline& pipeline_;
  WorkspaceWindows& windows_;
};

}  // namespace lvx::openlx
