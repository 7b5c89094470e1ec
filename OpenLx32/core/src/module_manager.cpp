// The module manager's operations.
#include "lvx/openlx/module_manager.h"

#include <utility>

#include "lvx/host/source_file.h"
#include "lvx/openlx/pipeline.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx {
namespace {

void box(void* owner, const char* text, const char* caption = text::kCaption) {
  platform::messageBox(owner, text, caption, platform::MB_OK);
}

GateResult takeGate(const host::ModuleCompiler& compiler, void* owner) {
  const int32_t taken = compiler.useLumvex ? compiler.useLumvex(LVX_GATE_WAIT) : -1;
  if (taken == 0) return GateResult::Taken;
  if (taken == 1) {
    box(owner, text::kEngineBusy);
    return GateResult::Busy;
  }
  return GateResult::Quitting;
}

}  // namespace

int32_t ModuleManager::firstKind() const noexcept {
  return modules_.empty() ? 0 : modules_.begin()->kind;
}

std::vector<std::string> ModuleManager::namesOf(int32_t kind) const {
  std::vector<std::string> names;
  for (const ModuleRecord& r : modules_) {
    if (r.kind == kind) names.push_back(r.name);
  }
  return names;
}

const ModuleRecord* ModuleManager::find(std::string_view name) const noexcept {
  for (const ModuleRecord& r : modules_) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

ModuleRecord* ModuleManager::findRecord(std::string_view name) noexcept {
  return const_cast<ModuleRecord*>(std::as_const(*this).find(name));
}

GateResult ModuleManager::takeWorkspace(void* owner) {
  return takeGate(session_.compiler(), owner);
}

void ModuleManager::giveBackWorkspace() {
  session_.compiler().useLumvex(LVX_GATE_RELEASE);
}

void ModuleManager::deleteModuleOf(ModuleRecord& record) noexcept {
  if (record.handle != nullptr && session_.compiler().deleteModule) {
    session_.compiler().deleteModule(record.handle);
  }
  record.handle = nullptr;
}

void ModuleManager::run(std::string_view name, void* owner) {
  ModuleRecord* record = findRecord(name);
  if (record == nullptr) {
    box(owner, text::kModuleMissing);
    return;
  }
  OutputSink* output = session_.windows().output;
  pipeline_.setRunDirectoryOf(record->path);
  if (record->handle == nullptr) {
    std::string fromDisk;
    const std::string* source = texts_ ? texts_->textOf(record->path) : nullptr;
    if (source == nullptr) {
      if (record->path.empty() || !host::readSourceFile(record->path, &fromDisk)) {
        box(owner, text::kModuleUnreadable);
        return;
      }
      source = &fromDisk;
    }
    if (output) {
      output->append(text::kCompilingModule);
      output->append(record->name.c_str());
      output->append("\r\n");
    }
    pipeline_.compile(source, *record);
    if (record->handle == nullptr) {
      platform::messageBox(owner, record->path.c_str(), text::kModuleFailedCaption,
                           platform::MB_OK);
    }
  }
  if (output) {
    output->append(text::kExecutingModule);
    output->append(record->name.c_str());
    output->append("\r\n");
  }
  pipeline_.execute(record->handle);
}

bool ModuleManager::release(std::string_view name, void* owner) {
  if (takeWorkspace(owner) != GateResult::Taken) return false;
  ModuleRecord* record = findRecord(name);
  if (record == nullptr) {
    giveBackWorkspace();
    box(owner, text::kModuleMissing);
    return false;
  }
  deleteModuleOf(*record);
  const bool removed = record->kind == kNormalModule || record->kind == kTemporaryModule;
  if (removed) modules_.remove(record);
  pipeline_.deleteMainModule();
  giveBackWorkspace();
  return removed;
}

bool ModuleManager::releaseAll(void* owner) {
  if (takeWorkspace(owner) != GateResult::Taken) return false;
  for (auto it = modules_.begin(); it != modules_.end();) {
    ModuleRecord& record = *it++;
    deleteModuleOf(record);
    if (record.kind == kNormalModule || record.kind == kTemporaryModule) modules_.remove(&record);
  }
  // The main module goes while the workspace is still held: nothing may run it meanwhile.
  pipeline_.deleteMainModule();
  giveBackWorkspace();
  return true;
}

}  // namespace lvx::openlx
