// The module loader behind #USE#.
#include "lvx/openlx/module_loader.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "lvx/host/source_file.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

// The longest full path a module file may have.
constexpr std::size_t kMaxPath = 4096;

int32_t LVX_CALL loadHook(const char* name) {
  ModuleLoader* loader = host::Current<ModuleLoader>::get();
  return loader ? loader->load(name) : LVX_COMPILE_MODULE_NOT_FOUND;
}

}  // namespace

ModuleLoader::ModuleLoader(EditorSession& session, ModuleList& modules, const OpenTexts* texts)
    : session_(session), modules_(modules), texts_(texts) {}

ModuleLoader::~ModuleLoader() = default;

LvxLoadModule ModuleLoader::hook() {
  return &loadHook;
}

int32_t ModuleLoader::load(const char* name) noexcept {
  try {
    return loadName(name ? name : "");
  } catch (const std::bad_alloc&) {
    return LVX_COMPILE_NO_MEMORY;
  } catch (...) {
    return LVX_COMPILE_MODULE_NOT_FOUND;
  }
}

int32_t ModuleLoader::loadName(const char* name) {
  std::string path;
  if (const ModuleRecord* named = modules_.findName(name)) {
    path = named->path;
  } else {
    std::error_code ec;
    const fs::path full = fs::absolute(fs::path(name), ec).lexically_normal();
    if (ec || full.native().size() >= kMaxPath) {
      platform::messageBox(session_.windows().owner(), name, text::kModulePathTooLong,
                           platform::MB_OK);
      return LVX_COMPILE_MODULE_NOT_FOUND;
    }
    path = full.string();
  }

  ModuleRecord* record = modules_.findPath(path);
  const bool created = record == nullptr;
  if (created) record = &modules_.pushFront(ModuleRecord{name, path, kStandardModule});
  if (record->busy) return LVX_COMPILE_RECURSIVE_MODULE;
  if (record->handle != nullptr) return LVX_COMPILE_OK;

  std::string fromDisk;
  const std::string* source = texts_ ? texts_->textOf(path) : nullptr;
  if (source == nullptr) {
    if (!host::readSourceFile(path, &fromDisk)) {
      if (created) modules_.remove(record);
      return LVX_COMPILE_MODULE_NOT_FOUND;
    }
    source = &fromDisk;
  }

  const host::ModuleCompiler& compiler = session_.compiler();
  if (compiler.comModule == nullptr) {
    if (created) modules_.remove(record);
    return LVX_COMPILE_MODULE_NOT_FOUND;
  }
  record->kind = kStandardModule;
  record->busy = true;
  record->moduleNumber = 0;
  int32_t errBegin = 0, errEnd = 0;
  int32_t result;
  {
    host::DirectoryScope inModuleDir(fs::path(path).parent_path());
    result = compiler.comModule(source->c_str(), &record->moduleNumber, &record->handle, &errBegin,
                                &errEnd);
  }
  record->busy = false;
  if (result != LVX_COMPILE_OK) {
    if (record->handle != nullptr && compiler.deleteModule) compiler.deleteModule(record->handle);
    record->handle = nullptr;
    if (created) modules_.remove(record);
  }
  return result;
}

}  // namespace lvx::openlx
