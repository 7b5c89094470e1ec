// One editor over its core.
#include "editor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <system_error>

#include "find_replace_dialog.h"
#include "function_help_dialog.h"
#include "gui_call.h"
#include "lvx/openlx/module_manager.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "lvx/platform/shell.h"
#include "module_manager_dialog.h"

namespace lvx::openlx::ui {

Editor::Editor()
    : window_([this] {
        if (session_) session_->stopRun();
      }),
      monitor_(&window_),
      bridge_(window_) {
  EditorWindows windows{&window_.output(), &window_.code(), &monitor_,
                        [this]() -> void* { return &window_; }};
  session_ = std::make_unique<EditorSession>(
      windows, SessionHooks{[this](EditorSession& s) { return openStartFile(s); }});
  monitor_.attach(session_->monitor(), [this] { session_->stopRun(); });
  files_ = std::make_unique<OpenFiles>(windows, bridge_);
  bridge_.setFiles(files_.get());
  fileCommands_ = std::make_unique<FileCommands>(*files_);
  pipeline_ = std::make_unique<Pipeline>(*session_, bridge_, modules_, files_.get());
  workspace_ = std::make_unique<Workspace>(*session_, *files_, modules_, *pipeline_, commandMenu_);

  window_.code().onTextChanged = [this] { files_->setModified(true); };
  window_.onCommand = [this](int id) { command(id); };
  window_.onClose = [this] { return closeRequested(); };
  window_.onRecentFile = [this](const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      // Gone since it was listed: the open command says so, the list forgets it.
      recent_.remove(path);
      window_.setRecentFiles(recent_.paths());
    }
    if (runFileCommand([this, &path] { fileCommands_->open(path); })) rememberCurrentFile();
  };
  window_.setRecentFiles(recent_.paths());
  openDocument = [](const std::string& path) {
    return platform::shellExecute("open", path.c_str(), nullptr, nullptr, 1);
  };
}

Editor::~Editor() {
  shutdown();
  window_.code().onTextChanged = nullptr;
}

bool Editor::start(const std::vector<std::string>& arguments,
                   const std::filesystem::path& programPath) {
  if (!session_->start(arguments, programPath)) return false;
  // The workspace's libraries, constants, modules and commands are the engine's first
  // job; the window waits for them with its events going on (their boxes need them).
  QEventLoop applied;
  const bool posted = engine_.post([this, &applied] {
    workspace_->apply();
    QMetaObject::invokeMethod(
        &window_, [&applied] { applied.quit(); }, Qt::QueuedConnection);
  });
  if (posted) applied.exec();
  // The job has only its return left to do.
  while (engine_.busy())
    QThread::yieldCurrentThread();
  return true;
}

bool Editor::openStartFile(EditorSession&) {
  if (!workspace_->openAtStart()) return false;
  files_->rebuildWindowMenu();
  rememberCurrentFile();
  window_.code().setFocus();
  return true;
}

void Editor::CommandMenu::rebuildCommandMenu(const std::vector<CommandMenuSection>& sections) {
  std::vector<MainWindow::CommandSection> menu;
  for (const CommandMenuSection& s : sections)
    menu.push_back({s.title, s.names});
  onGui(&window_, [this, &menu] { window_.rebuildCommandMenu(menu); });
}

void Editor::rememberCurrentFile() {
  const std::filesystem::path& name = files_->currentName();
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return;
  recent_.add(name.string());
  window_.setRecentFiles(recent_.paths());
}

void Editor::openHelp() {
  const std::filesystem::path help = session_->paths().programDir / text::kHelpFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(help, ec) || !openDocument ||
      openDocument(help.string()) <= 32) {
    const std::string message = text::kHelpNotOpened + help.string();
    platform::messageBox(&window_, message.c_str(), text::kCaption, platform::MB_OK);
  }
}

void Editor::command(int id) {
  if (window_.runWindowCommand(id)) return;
  if ((id >= kCmdCompile && id <= kCmdComputeSelection) || id >= kFirstCommandEntry) {
    computeCommand(id);
    return;
  }
  if (id >= kCmdSetWorkspace && id <= kCmdUnassociate) {
    workspaceCommand(id);
    return;
  }
  if (id == kCmdHelp) {
    openHelp();
    return;
  }
  if (id == kCmdFind || id == kCmdModuleManager || id == kCmdFunctionHelp) {
    dialogCommand(id);
    return;
  }
  // The open files are what programs compile from: they change only while no job runs.
  if ((id >= kCmdNew && id <= kCmdSaveAs) || id == kCmdNextWindow || id == kCmdWorkspaceFile ||
      (id >= kFirstWindowEntry && id < kFirstWindowEntry + kMaxWindowEntries)) {
    if (runFileCommand([this, id] { fileCommands_->run(id); })) rememberCurrentFile();
  }
}

DialogJobs Editor::dialogJobs() {
  return DialogJobs{[this](DialogJobs::Job job) { return engine_.tryPost(std::move(job)); },
                    [this] { return engine_.busy(); }};
}

void Editor::dialogCommand(int id) {
  if (id == kCmdFind) {
    FindReplaceDialog::openFor(&window_, window_.code());
  } else if (id == kCmdModuleManager) {
    // The module records change only while no file command waits for the user.
    if (fileCommandActive_) {
      busyBox();
      return;
    }
    ModuleManagerDialog::runFor(
        &window_, std::make_shared<ModuleManager>(*session_, modules_, *pipeline_, files_.get()),
        dialogJobs());
  } else {
    FunctionHelpDialog::openFor(&window_, *session_, dialogJobs());
  }
}

bool Editor::runFileCommand(const std::function<void()>& command) {
  if (engine_.busy() || fileCommandActive_) {
    busyBox();
    return false;
  }
  fileCommandActive_ = true;
  command();
  fileCommandActive_ = false;
  return true;
}

void Editor::computeCommand(int id) {
  // The open files are not to change under a compile, nor a compile to start inside a
  // file command.
  if (fileCommandActive_ || engine_.busy()) {
    busyBox();
    return;
  }
  // A compile error's mark lasts until the next compile.
  if (id != kCmdExecute) window_.code().clearErrorMark();
  if (!engine_.tryPost([this, id] { pipeline_->runCommand(id); })) busyBox();
}

void Editor::workspaceCommand(int id) {
  if (id == kCmdSetDefaultWorkspace || id == kCmdClearDefaultWorkspace || id == kCmdUnassociate) {
    workspace_->runCommand(id);
    return;
  }
  if (fileCommandActive_ || engine_.busy()) {
    // Making, closing and reloading the whole workspace test the lock first: while a
    // program of the window runs they ask for it to be closed.
    const bool testsLock =
        id == kCmdSetWorkspace || id == kCmdCloseWorkspace || id == kCmdReloadAll;
    if (testsLock && !fileCommandActive_) {
      platform::messageBox(&window_, text::kCloseRunningFirst, text::kCaption, platform::MB_OK);
    } else {
      busyBox();
    }
    return;
  }
  if (!engine_.tryPost([this, id] { workspace_->runCommand(id); })) busyBox();
}

void Editor::busyBox() {
  platform::messageBox(&window_, text::kEngineBusy, text::kCaption, platform::MB_OK);
}

bool Editor::closeRequested() {
  if (engine_.busy()) {
    platform::messageBox(&window_, text::kCloseRunningFirst, text::kCaption, platform::MB_OK);
    return false;
  }
  bool confirmed = false;
  if (!runFileCommand([this, &confirmed] { confirmed = fileCommands_->confirmClose(); }) ||
      !confirmed) {
    return false;
  }
  // The application's loop ends once the shutdown has: a quit now would close the
  // script windows that the user is still to close.
  quitAfterShutdown_ = true;
  beginShutdown();
  return true;
}

void Editor::releaseModules() {
  if (session_->running()) releaseAllModuleRecords(*session_, modules_, *pipeline_);
}

void Editor::beginShutdown() {
  if (shutdownBegun_) return;
  shutdownBegun_ = true;
  const bool posted = engine_.post([this] {
    releaseModules();
    session_->shutdown();
    QMetaObject::invokeMethod(
        &window_, [this] { shutdownEnded(); }, Qt::QueuedConnection);
  });
  if (!posted) {
    shutdownEnded();
    return;
  }
  // Deleting the programs runs their free sections: one that goes on when the user has
  // left is stopped, as the monitor's Esc stops a run, so the editor ends at once.
  QTimer::singleShot(kFreeSectionsGrace, &window_, [this] {
    if (!shutdownEnded_) session_->stopRun();
  });
}

void Editor::shutdownEnded() {
  shutdownEnded_ = true;
  if (shutdownWaiter_) shutdownWaiter_->quit();
  if (quitAfterShutdown_) QCoreApplication::quit();
}

void Editor::shutdown() {
  beginShutdown();
  if (!shutdownEnded_) {
    QEventLoop ended;
    shutdownWaiter_ = &ended;
    ended.exec();
    shutdownWaiter_ = nullptr;
  }
  engine_.stop();
  session_->shutdown();
}

}  // namespace lvx::openlx::ui
