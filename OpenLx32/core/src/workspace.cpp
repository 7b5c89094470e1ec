// Applying the workspace and the Settings commands.
#include "lvx/openlx/workspace.h"

#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "lvx/host/library_set.h"
#include "lvx/host/source_file.h"
#include "lvx/openlx/association.h"
#include "lvx/openlx/command_ids.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "lvx/platform/regstore.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

// The registry keys of the ".olx" association, deepest first.
constexpr const char* kOlxKeys[] = {kDefaultWorkspaceKey, ".olx"};
constexpr const char* kOlxFileKeys[] = {"olxfile\\Shell\\Open\\Command", "olxfile\\Shell\\Open",
                                        "olxfile\\Shell", "olxfile\\DefaultIcon", "olxfile"};

const std::vector<std::string>& filesOf(const WorkspaceSections& s, ConstantKind kind) {
  switch (kind) {
    case ConstantKind::Integer:
      return s.intFiles;
    case ConstantKind::Real:
      return s.realFiles;
    case ConstantKind::Complex:
      break;
  }
  return s.complexFiles;
}

}  // namespace

bool releaseAllModuleRecords(EditorSession& session, ModuleList& modules, Pipeline& pipeline) {
  const host::ModuleCompiler& compiler = session.compiler();
  const dll::GateHold gate(compiler.useLumvex);
  if (gate.code() == 1) {
    platform::messageBox(session.windows().owner(), text::kEngineBusy, text::kCaption,
                         platform::MB_OK);
  }
  if (!gate.held()) return false;
  for (ModuleRecord& r : modules) {
    if (r.handle != nullptr) compiler.deleteModule(r.handle);
  }
  modules.clear();
  pipeline.deleteMainModule();
  return true;
}

std::string resolveEntryPath(const std::string& entry, void* owner, bool* tooLong) {
  if (tooLong) *tooLong = false;
  if (entry.empty() || entry.front() == '/' || entry.find(':') != std::string::npos) return entry;
  std::error_code ec;
  const fs::path dir = fs::current_path(ec);
  if (ec || dir.native().size() + 1 + entry.size() >= kMaxEntryPath) {
    platform::messageBox(owner, entry.c_str(), text::kModulePathTooLong, platform::MB_OK);
    if (tooLong) *tooLong = true;
    return entry;
  }
  return (dir / entry).lexically_normal().string();
}

Workspace::Workspace(EditorSession& session, OpenFiles& files, ModuleList& modules,
                     Pipeline& pipeline, WorkspaceWindows& windows)
    : session_(session), files_(files), modules_(modules), pipeline_(pipeline), windows_(windows) {
  pipeline_.setProgramLibraries(
      [this](const std::string& source) { loadProgramLibraries(source); });
}

Workspace::~Workspace() {
  pipeline_.setProgramLibraries(nullptr);
}

void* Workspace::owner() const {
  return files_.frame().owner();
}

void Workspace::box(const char* text, const char* caption) {
  platform::messageBox(owner(), text, caption ? caption : text::kCaption, platform::MB_OK);
}

WorkspaceSections Workspace::sections() {
  const std::optional<std::string>& text = files_.workspace().text;
  return text ? scanWorkspace(*text) : WorkspaceSections{};
}

bool Workspace::took(const dll::GateHold& gate) {
  if (gate.code() == 1) box(text::kEngineBusy);
  return gate.held();
}

bool Workspace::lockFree() {
  const dll::GateHold gate(session_.compiler().useLumvex);
  if (gate.code() == 1) box(text::kCloseRunningFirst);
  return gate.held();
}

void Workspace::storeCode() {
  if (!files_.currentName().empty()) files_.store(files_.modified());
}

void Workspace::applyPath(const WorkspaceSections& s) {
  std::error_code ec;
  fs::current_path(s.path ? fs::path(*s.path) : session_.paths().programDir, ec);
}

void Workspace::removeRecords(int32_t kind) {
  for (auto it = modules_.begin(); it != modules_.end();) {
    if (it->kind != kind) {
      ++it;
      continue;
    }
    if (it->handle != nullptr) session_.compiler().deleteModule(it->handle);
    const ModuleRecord* gone = &*it;
    ++it;
    modules_.remove(gone);
  }
}

// --- reading the sections ---

bool Workspace::dropCompiledModules() {
  const dll::GateHold gate(session_.compiler().useLumvex);
  if (!took(gate)) return false;
  removeRecords(kNormalModule);
  removeRecords(kTemporaryModule);
  for (ModuleRecord& r : modules_) {
    if (r.handle != nullptr) session_.compiler().deleteModule(r.handle);
    r.handle = nullptr;
    r.moduleNumber = 0;
  }
  pipeline_.deleteMainModule();
  return true;
}

void Workspace::readLibraries(const WorkspaceSections& s) {
  if (isOpen() && !dropCompiledModules()) return;
  if (host::LibrarySet* libraries = session_.libraries()) libraries->loadList(s.load.value_or(""));
}

void Workspace::loadProgramLibraries(const std::string& source) {
  host::LibrarySet* libraries = session_.libraries();
  if (isOpen() || libraries == nullptr) return;
  const std::string list = host::firstLoadSection(source);
  const std::vector<std::string> paths = host::libraryPaths(list);
  if (paths.empty() || list == libraries->list()) return;
  // Compiled code never outlives the libraries it was compiled with.
  if (libraries->count() > 0 && !dropCompiledModules()) return;
  if (OutputSink* output = session_.windows().output) {
    std::string line = text::kLoadProgramLibraries;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      line += (i == 0 ? "\"" : " \"") + paths[i] + "\"";
    }
    line += "\r\n";
    output->append(line.c_str());
  }
  libraries->loadProgramList(list, session_.paths().programDir);
}

void Workspace::readConstants(const WorkspaceSections& s, ConstantKind kind) {
  if (!isOpen() || !session_.running()) return;
  const dll::GateHold gate(session_.compiler().useLumvex);
  if (!took(gate)) return;
  for (const std::string& entry : filesOf(s, kind)) {
    const std::string path = resolveEntryPath(entry, owner());
    std::optional<FileText> read;
    const std::string* text = files_.findText(path);
    if (text == nullptr) {
      read = files_.read(path);
      if (!read) continue;
      text = &read->text;
    }
    registerConstantFile(session_.engine(), kind, path, *text, owner());
  }
}

void Workspace::readModules(const WorkspaceSections& s) {
  {
    const dll::GateHold gate(session_.compiler().useLumvex);
    if (!took(gate)) return;
    removeRecords(kStandardModule);
  }
  for (const std::string& entry : s.modules) {
    const std::size_t star = entry.find('*');
    const std::string name = entry.substr(0, star);
    if (name.size() >= kMaxEntryName) {
      box(name.c_str(), text::kModuleNameTooLong);
      continue;
    }
    const std::string path = star == std::string::npos ? entry : entry.substr(star + 1);
    try {
      modules_.pushBack(ModuleRecord{name, resolveEntryPath(path, owner()), kStandardModule});
    } catch (const std::bad_alloc&) {
      box(text::kOutOfMemory);
    }
  }
}

void Workspace::readCommands(const WorkspaceSections& s) {
  {
    const dll::GateHold gate(session_.compiler().useLumvex);
    if (!took(gate)) return;
    removeRecords(kCommandModule);
  }
  std::vector<CommandMenuSection> menu;
  for (const WorkspaceCommandSection& section : s.commands) {
    CommandMenuSection& sub = menu.emplace_back(CommandMenuSection{section.title, {}});
    for (const std::string& entry : section.entries) {
      const std::size_t star = entry.find('*');
      if (star == std::string::npos || star >= kMaxEntryName) {
        box(entry.c_str(), text::kCommandEntryBad);
        continue;
      }
      const std::string name = entry.substr(0, star);
      try {
        modules_.pushBack(
            ModuleRecord{name, resolveEntryPath(entry.substr(star + 1), owner()), kCommandModule});
        sub.names.push_back(name);
      } catch (const std::bad_alloc&) {
        box(text::kOutOfMemory);
      }
    }
  }
  windows_.rebuildCommandMenu(menu);
}

// --- start-up ---

bool Workspace::openAtStart() {
  platform::RegistryStore store;
  const std::optional<std::string> stored = store.readDefault(kDefaultWorkspaceKey);
  // Without the slot: after the user cancelled the association the start ends; a store
  // that never held it (the first start, with a file) means no default workspace.
  if (!stored && store.keyExists(kOlxCancelledKey)) {
    platform::messageBox(nullptr, text::kRegistryFailed, text::kCaption, platform::MB_OK);
    return false;
  }
  const std::string value = stored.value_or("");
  OpenFile& workspace = files_.workspace();
  if (!value.empty()) {
    bool tooLong = false;
    const std::string path = resolveEntryPath(value, nullptr, &tooLong);
    if (tooLong) return false;
    // The record holds a full path below the limit, however the value was written.
    if (path.size() >= kMaxEntryPath) {
      platform::messageBox(nullptr, value.c_str(), text::kModulePathTooLong, platform::MB_OK);
      return false;
    }
    if (std::optional<FileText> read = files_.read(path)) {
      workspace.path = path;
      workspace.text = std::move(read->text);
      workspace.encoding = read->encoding;
      workspace.modified = false;
    } else {
      platform::messageBox(nullptr, path.c_str(), text::kWorkspaceOpenFailedCaption,
                           platform::MB_OK);
    }
  }
  files_.showEmpty();
  const std::optional<fs::path>& file = session_.paths().file;
  if (!file || (isOpen() && samePath(*file, workspace.path))) return true;
  if (const std::optional<FileText> read = files_.read(*file)) {
    if (files_.makeRoom(read->text.size())) {
      files_.showUnstored(read->text, *file, read->encoding);
      files_.store(false);
    } else {
      platform::messageBox(nullptr, file->c_str(), text::kTooLargeUseAsModule, platform::MB_OK);
    }
  }
  return true;
}

void Workspace::apply() {
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  readLibraries(s);
  readConstants(s, ConstantKind::Integer);
  readConstants(s, ConstantKind::Real);
  readConstants(s, ConstantKind::Complex);
  readModules(s);
  readCommands(s);
}

// --- the commands ---

bool Workspace::runCommand(int32_t id) {
  switch (id) {
    case kCmdSetWorkspace:
      setWorkspace();
      return true;
    case kCmdCloseWorkspace:
      closeWorkspace();
      return true;
    case kCmdSetDefaultWorkspace:
      setDefaultWorkspace();
      return true;
    case kCmdClearDefaultWorkspace:
      clearDefaultWorkspace();
      return true;
    case kCmdReloadAll:
      reloadAll();
      return true;
    case kCmdReloadLibraries:
      reloadLibraries();
      return true;
    case kCmdReloadCommands:
      reloadCommands();
      return true;
    case kCmdReloadModules:
      reloadModules();
      return true;
    case kCmdReloadInt:
      reloadConstants(ConstantKind::Integer);
      return true;
    case kCmdReloadReal:
      reloadConstants(ConstantKind::Real);
      return true;
    case kCmdReloadComplex:
      reloadConstants(ConstantKind::Complex);
      return true;
    case kCmdUnassociate:
      unassociate();
      return true;
    default:
      return false;
  }
}

void Workspace::reloadAll() {
  if (!lockFree()) return;
  storeCode();
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  pipeline_.deleteMainModule();
  releaseAllModuleRecords(session_, modules_, pipeline_);
  session_.restart();
  readLibraries(s);
  readConstants(s, ConstantKind::Integer);
  readConstants(s, ConstantKind::Real);
  readConstants(s, ConstantKind::Complex);
  readCommands(s);
  readModules(s);
}

void Workspace::reloadLibraries() {
  storeCode();
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  pipeline_.deleteMainModule();
  readLibraries(s);
}

void Workspace::reloadCommands() {
  storeCode();
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  pipeline_.deleteMainModule();
  readCommands(s);
}

void Workspace::reloadModules() {
  storeCode();
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  pipeline_.deleteMainModule();
  readModules(s);
}

void Workspace::reloadConstants(ConstantKind kind) {
  storeCode();
  const WorkspaceSections s = sections();
  // Saved here, restored at the end.
  host::DirectoryScope saved{fs::path()};
  applyPath(s);
  readConstants(s, kind);
}

void Workspace::setWorkspace() {
  if (!lockFree()) return;
  OpenFile* current = files_.current();
  OpenFile& workspace = files_.workspace();
  if (current == &workspace) return;
  if (current == nullptr) {
    box(text::kSaveBeforeWorkspace);
    return;
  }
  if (isOpen()) {
    std::swap(current->path, workspace.path);
    std::swap(current->text, workspace.text);
    std::swap(current->modified, workspace.modified);
    std::swap(current->encoding, workspace.encoding);
  } else {
    workspace.path = current->path;
    workspace.text = std::move(current->text);
    workspace.modified = current->modified;
    workspace.encoding = current->encoding;
    files_.remove(current);
  }
  // The code window goes on showing the same text, now the workspace's.
  files_.setCurrent(&workspace);
  files_.rebuildWindowMenu();
  reloadAll();
}

void Workspace::closeWorkspace() {
  if (!lockFree()) return;
  OpenFile& workspace = files_.workspace();
  if (!isOpen()) {
    box(text::kWorkspaceAlreadyEmpty);
    return;
  }
  OpenFile* record = nullptr;
  try {
    record = files_.insertFirst(
        OpenFile{workspace.path, workspace.text, workspace.modified, workspace.encoding});
  } catch (const std::bad_alloc&) {
    box(text::kMemoryError);
    return;
  }
  const bool wasCurrent = files_.current() == &workspace;
  workspace.path.clear();
  workspace.text.reset();
  workspace.modified = false;
  if (wasCurrent) files_.setCurrent(record);
  files_.rebuildWindowMenu();
  releaseAllModuleRecords(session_, modules_, pipeline_);
  session_.restart();
  pipeline_.deleteMainModule();
  windows_.rebuildCommandMenu({});
  box(text::kWorkspaceClosed);
}

void Workspace::setDefaultWorkspace() {
  const OpenFile* current = files_.current();
  if (current == nullptr) {
    box(text::kSaveBeforeDefaultWorkspace);
    return;
  }
  const bool written =
      platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, current->path.string());
  box(written ? text::kDefaultWorkspaceSet : text::kDefaultWorkspaceNotSaved);
}

void Workspace::clearDefaultWorkspace() {
  const bool written = platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, "");
  box(written ? text::kDefaultWorkspaceCleared : text::kRegistryFailed);
}

void Workspace::unassociate() {
  if (platform::messageBox(owner(), text::kUnassociateQuestion, text::kCaption,
                           platform::MB_YESNO) != platform::IDYES) {
    return;
  }
  platform::RegistryStore store;
  if (store.keyExists(".olx")) {
    for (const char* key : kOlxKeys)
      store.deleteKey(key);
  }
  if (store.keyExists("olxfile")) {
    for (const char* key : kOlxFileKeys)
      store.deleteKey(key);
  }
  store.createKey(kOlxCancelledKey);
  box(text::kUnassociated);
}

}  // namespace lvx::openlx
