// The module loader behind #USE#.
#include "lvx/host/module_files.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "lvx/host/source_file.h"
#include "lvx/platform/msgbox.h"

namespace fs = std::filesystem;

namespace lvx::host {
namespace {

// The longest full path a module file may have.
constexpr std::size_t kMaxPath = 4096;

void box(const std::string& text, const char* caption) {
  platform::messageBox(nullptr, text.c_str(), caption, platform::MB_OK);
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int32_t LVX_CALL loadHook(const char* name) {
  ModuleFiles* loader = Current<ModuleFiles>::get();
  return loader ? loader->load(name) : LVX_COMPILE_MODULE_NOT_FOUND;
}

}  // namespace

ModuleFiles::ModuleFiles(ModuleLoaderTexts texts, Compile compile, BeforeCompile beforeCompile)
    : texts_(texts), compile_(std::move(compile)), beforeCompile_(std::move(beforeCompile)) {}

ModuleFiles::~ModuleFiles() = default;

LvxLoadModule ModuleFiles::hook() {
  return &loadHook;
}

int32_t ModuleFiles::load(const char* name) noexcept {
  try {
    return loadPath(name);
  } catch (const std::bad_alloc&) {
    return LVX_COMPILE_NO_MEMORY;
  } catch (...) {
    return LVX_COMPILE_MODULE_NOT_FOUND;
  }
}

int32_t ModuleFiles::loadPath(const char* name) {
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(name ? name : ""), ec).lexically_normal();
  if (ec || full.native().size() >= kMaxPath) {
    box(name ? name : "", texts_.pathTooLongCaption);
    return LVX_COMPILE_MODULE_NOT_FOUND;
  }
  const std::string path = full.string();
  for (const File& f : files_) {
    if (sameIgnoringAsciiCase(f.path, path)) {
      if (f.busy) {
        box(path, texts_.recursiveCaption);
        return LVX_COMPILE_RECURSIVE_MODULE;
      }
      return LVX_COMPILE_OK;
    }
  }
  files_.insert(files_.begin(), File{path, true});
  std::string source;
  if (!readSourceFile(full, &source)) {
    box(path, texts_.unreadableCaption);
    files_.erase(files_.begin());
    return LVX_COMPILE_MODULE_NOT_FOUND;
  }
  if (beforeCompile_) beforeCompile_(source);
  int32_t result;
  {
    DirectoryScope inModuleDir(full.parent_path());
    result = compile_(source, path);
  }
  for (File& f : files_) {
    if (f.path == path) f.busy = false;
  }
  return result;
}

}  // namespace lvx::host
