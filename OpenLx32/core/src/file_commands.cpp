// The File and Window menu commands.
#include "lvx/openlx/file_commands.h"

#include <system_error>

#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

// The window limits Close all puts back when no file stays open.
constexpr int32_t kInitialLimit = 30000;

fs::path currentDirectory() {
  std::error_code ec;
  return fs::current_path(ec);
}

fs::path full(const fs::path& path) {
  std::error_code ec;
  const fs::path made = fs::absolute(path, ec);
  return (ec ? path : made).lexically_normal();
}

// A file chosen in the open or save dialog makes its folder the current directory, so
// that the relative paths of programs and workspaces resolve against it. A folder that
// cannot be entered leaves the current directory as it was.
void enterFolderOf(const fs::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) fs::current_path(file.parent_path(), ec);
}

}  // namespace

FileDialogRequest openDialogRequest() {
  FileDialogRequest r;
  r.title = text::kOpenTitle;
  r.filters = {{text::kFilterAll, "*"},
               {text::kFilterOlx, "*.olx"},
               {text::kFilterAlx, "*.alx"},
               {text::kFilterLx, "*.lx"},
               {text::kFilterTxt, "*.txt"}};
  r.directory = currentDirectory();
  r.mustExist = true;
  return r;
}

FileDialogRequest saveDialogRequest() {
  FileDialogRequest r;
  r.title = text::kSaveAsTitle;
  r.filters = {{text::kFilterAll, "*"}};
  r.directory = currentDirectory();
  r.overwritePrompt = true;
  return r;
}

bool FileCommands::run(int id) {
  switch (id) {
    case kCmdNew:
      newFile();
      return true;
    case kCmdOpen:
      open();
      return true;
    case kCmdClose:
      close();
      return true;
    case kCmdCloseAll:
      closeAll();
      return true;
    case kCmdSave:
      save();
      return true;
    case kCmdSaveAll:
      saveAll();
      return true;
    case kCmdSaveAs:
      saveAs();
      return true;
    case kCmdNextWindow:
      nextWindow();
      return true;
    case kCmdWorkspaceFile:
      workspaceFile();
      return true;
    default:
      if (id >= kFirstWindowEntry && id < kFirstWindowEntry + kMaxWindowEntries) {
        windowEntry(id);
        return true;
      }
      return false;
  }
}

int FileCommands::ask(const char* text, const char* caption) const {
  return platform::messageBox(files_.frame().owner(), text, caption,
                              platform::MB_YESNOCANCEL | platform::MB_ICONWARNING);
}

bool FileCommands::askUnsaved() {
  if (files_.modified() && !files_.current()) {
    const int answer = ask(text::kNewFileChanged, text::kCaption);
    if (answer == platform::IDCANCEL) return false;
    // A Yes whose save did not happen must not lose the text either.
    if (answer == platform::IDYES && !saveAs()) return false;
  }
  if (!files_.currentName().empty()) files_.store(files_.modified());
  return true;
}

void FileCommands::newFile() {
  if (!askUnsaved()) return;
  files_.setModified(false);
  files_.setCurrent(nullptr);
  files_.show();
  files_.frame().focusCode();
}

void FileCommands::openChosen() {
  const std::optional<fs::path> chosen = files_.frame().askOpenPath(openDialogRequest());
  if (!chosen) return;
  const fs::path path = full(*chosen);
  enterFolderOf(path);
  openPath(path);
}

void FileCommands::openPath(const fs::path& chosen) {
  const fs::path path = full(chosen);
  if (OpenFile* record = files_.findOpen(path)) {
    files_.setCurrent(record);
    files_.show();
    platform::messageBox(files_.frame().owner(), path.c_str(), text::kAlreadyOpen, platform::MB_OK);
    return;
  }
  const std::optional<FileText> file = files_.read(path);
  if (!file) return;
  if (files_.makeRoom(file->text.size())) {
    files_.showUnstored(file->text, path, file->encoding);
  } else {
    platform::messageBox(files_.frame().owner(), path.c_str(), text::kTooLargeUseAsModule,
                         platform::MB_OK);
    files_.showEmpty();
  }
}

void FileCommands::open() {
  if (!askUnsaved()) return;
  openChosen();
  if (!files_.currentName().empty()) files_.store(files_.modified());
  files_.rebuildWindowMenu();
  files_.frame().focusCode();
}

void FileCommands::open(const fs::path& path) {
  if (!askUnsaved()) return;
  openPath(path);
  if (!files_.currentName().empty()) files_.store(files_.modified());
  files_.rebuildWindowMenu();
  files_.frame().focusCode();
}

bool FileCommands::writeCurrent() {
  const OpenFile* current = files_.current();
  if (!current && files_.currentName().empty()) return saveAs();
  if (!files_.writeWindow(current ? current->path : files_.currentName())) return false;
  files_.setModified(false);
  files_.store(false);
  return true;
}

void FileCommands::removeCurrent() {
  OpenFile* current = files_.current();
  if (files_.currentName().empty() || !current) return;
  if (current == &files_.workspace()) {
    platform::messageBox(files_.frame().owner(), current->path.c_str(), text::kCannotCloseWorkspace,
                         platform::MB_OK);
    return;
  }
  const std::vector<OpenFile*> open = files_.openFiles();
  OpenFile* next = nullptr;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (open[i] == current) {
      if (i + 1 < open.size()) {
        next = open[i + 1];
      } else if (open.front() != current) {
        next = open.front();
      }
    }
  }
  files_.remove(current);
  files_.setCurrent(next);
}

void FileCommands::close() {
  if (files_.modified()) {
    const int answer = ask(text::kFileChanged, text::kCaption);
    if (answer == platform::IDCANCEL) return;
    if (answer == platform::IDYES && !writeCurrent()) return;
  }
  removeCurrent();
  files_.rebuildWindowMenu();
  files_.show();
  files_.frame().focusCode();
}

bool FileCommands::askModifiedFiles(bool closingMain) {
  auto askFor = [this](OpenFile* record) {
    files_.setCurrent(record);
    files_.show();
    const int answer = ask(record->path.c_str(), text::kAskSaveCaption);
    if (answer == platform::IDCANCEL || (answer == platform::IDYES && !files_.write(*record))) {
      files_.setModified(true);
      return false;
    }
    // A No leaves the flag: should a later file cancel, the text is still unsaved.
    if (answer == platform::IDYES) record->modified = false;
    return true;
  };
  for (OpenFile* record : files_.openFiles()) {
    if (record->modified && !askFor(record)) return false;
  }
  OpenFile& workspace = files_.workspace();
  if (closingMain && workspace.text && workspace.modified && !askFor(&workspace)) return false;
  files_.removeAll();
  if (closingMain) workspace = OpenFile{};
  return true;
}

void FileCommands::closeAll() {
  if (files_.modified()) {
    const int answer = ask(text::kFileChanged, text::kCaption);
    if (answer == platform::IDCANCEL) return;
    if (answer == platform::IDYES && !writeCurrent()) return;
  }
  if (!askModifiedFiles(false)) return;
  if (files_.openFiles().empty()) {
    const EditorWindows& windows = files_.windows();
    if (windows.code) windows.code->setLimit(kInitialLimit);
    if (windows.output) {
      windows.output->setLimit(kInitialLimit);
      windows.output->clear();
    }
  }
  files_.rebuildWindowMenu();
  files_.show();
  files_.frame().focusCode();
}

void FileCommands::save() {
  if (!writeCurrent()) return;
  files_.rebuildWindowMenu();
}

void FileCommands::saveAll() {
  if (!askUnsaved()) return;
  for (OpenFile* record : files_.records()) {
    if (record->text && record->modified && files_.write(*record)) record->modified = false;
  }
  // The window's flag follows its record; an unnamed text stays unsaved.
  if (const OpenFile* current = files_.current()) files_.setModified(current->modified);
  files_.rebuildWindowMenu();
}

bool FileCommands::saveAs() {
  if (!files_.currentName().empty()) files_.store(files_.modified());
  const std::optional<fs::path> chosen = files_.frame().askSavePath(saveDialogRequest());
  if (!chosen) return false;
  const fs::path path = full(*chosen);
  enterFolderOf(path);
  if (!files_.writeWindow(path)) return false;
  files_.setModified(false);
  files_.setCurrent(nullptr);
  files_.setCurrentName(path);
  files_.store(false);
  files_.rebuildWindowMenu();
  return true;
}

void FileCommands::nextWindow() {
  if (!askUnsaved()) return;
  const std::vector<OpenFile*> open = files_.openFiles();
  if (open.empty() && !files_.current()) return;  // nothing to switch to
  OpenFile* next = open.empty() ? files_.current() : open.front();
  for (std::size_t i = 0; i + 1 < open.size(); ++i) {
    if (open[i] == files_.current()) next = open[i + 1];
  }
  files_.setCurrent(next);
  files_.show();
  files_.frame().focusCode();
}

void FileCommands::workspaceFile() {
  if (!askUnsaved()) return;
  OpenFile& workspace = files_.workspace();
  if (!workspace.text) {
    platform::messageBox(files_.frame().owner(), text::kWorkspaceNotOpen, text::kCaption,
                         platform::MB_OK);
    return;
  }
  files_.setCurrent(&workspace);
  files_.show();
  files_.frame().focusCode();
}

void FileCommands::windowEntry(int id) {
  const std::optional<std::string> path = files_.entryText(id);
  if (!path) return;
  if (!askUnsaved()) return;
  files_.rebuildWindowMenu();
  if (OpenFile* record = files_.findOpen(*path)) {
    files_.setCurrent(record);
    files_.show();
    files_.frame().focusCode();
  }
}

bool FileCommands::confirmClose() {
  return askUnsaved() && askModifiedFiles(true);
}

}  // namespace lvx::openlx
