// One editor: its main window over the core's session, open files, module list and
// compile pipeline, with the engine thread that runs every compile and run job.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog_jobs.h"
#include "engine_thread.h"
#include "lvx/openlx/file_commands.h"
#include "lvx/openlx/module_list.h"
#include "lvx/openlx/open_files.h"
#include "lvx/openlx/pipeline.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/workspace.h"
#include "lvx/openlx/workspace_windows.h"
#include "main_window.h"
#include "monitor_window.h"
#include "recent_files.h"
#include "window_bridge.h"

class QEventLoop;

namespace lvx::openlx::ui {

class Editor {
 public:
  Editor();
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Starts the session with the command line after the program's name and opens the
  // file argument; `programPath` as for EditorSession::start. False when the editor
  // cannot start (the reason was shown).
  bool start(const std::vector<std::string>& arguments,
             const std::filesystem::path& programPath = {});
  // Releases the modules and shuts the session down on the engine thread, the window
  // system's events going on meanwhile (a script window that waits for the user to
  // close it stays usable), then ends the engine thread.
  void shutdown();

  MainWindow& window() { return window_; }
  EditorSession& session() { return *session_; }
  // Runs command `id` as the menu does.
  void command(int id);
  // Whether a job is queued or running on the engine thread.
  bool engineBusy() const { return engine_.busy(); }
  // How the help file is handed to the desktop: the result of the shell's execute call
  // (above 32 when it was started).
  std::function<int(const std::string& path)> openDocument;
  RecentFiles& recentFiles() { return recent_; }

 private:
  bool openStartFile(EditorSession& session);
  // Runs a command that changes the open files (its boxes and dialogs let the user
  // choose other commands meanwhile); false, with a box, while a job runs.
  bool runFileCommand(const std::function<void()>& command);
  // Queues a compile-and-run command, refused with a box while a job runs.
  void computeCommand(int id);
  // The workspace commands: those that use the engine or change the open files run on
  // the engine thread (refused with a box while a job runs), the registry ones at once.
  void workspaceCommand(int id);
  bool closeRequested();
  // Queues the shutdown's engine work (once); when it has run, the GUI thread hears
  // of it in shutdownEnded(). Work still going on after kFreeSectionsGrace (ms) is
  // stopped as a host stops a run.
  void beginShutdown();
  void shutdownEnded();
  void busyBox();
  void releaseModules();
  void openHelp();
  // Find/replace (16), the module manager (67) and the function help (68).
  void dialogCommand(int id);
  // How the dialogs hand their engine work to the engine thread.
  DialogJobs dialogJobs();
  // The current file joins the recent files.
  void rememberCurrentFile();

  // The commands popup as the workspace rebuilds it, on the GUI thread.
  class CommandMenu : public WorkspaceWindows {
   public:
    explicit CommandMenu(MainWindow& window) : window_(window) {}
    void rebuildCommandMenu(const std::vector<CommandMenuSection>& sections) override;

   private:
    MainWindow& window_;
  };

  MainWindow window_;
  CommandMenu commandMenu_{window_};
  EditorMonitorWindow monitor_;
  WindowBridge bridge_;
  std::unique_ptr<EditorSession> session_;
  std::unique_ptr<OpenFiles> files_;
  std::unique_ptr<FileCommands> fileCommands_;
  ModuleList modules_;
  std::unique_ptr<Pipeline> pipeline_;
  std::unique_ptr<Workspace> workspace_;
  RecentFiles recent_;
  bool fileCommandActive_ = false;  // a file command waits for the user
  // The shutdown (GUI thread): queued, ended, who waits for its end, and whether the
  // application's loop ends with it (the user closed the window).
  static constexpr int kFreeSectionsGrace = 500;
  bool shutdownBegun_ = false;
  bool shutdownEnded_ = false;
  QEventLoop* shutdownWaiter_ = nullptr;
  bool quitAfterShutdown_ = false;
  EngineThread engine_;
};

}  // namespace lvx::openlx::ui
