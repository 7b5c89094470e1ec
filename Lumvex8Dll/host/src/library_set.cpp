// Loading and freeing a host's extension libraries.
#include "lvx/host/library_set.h"

#include <algorithm>
#include <new>

#include "lumvex_dll.h"
#include "lvx/host/source_file.h"
#include "lvx/platform/msgbox.h"

namespace lvx::host {
namespace {

namespace platform = lvx::platform;

// The captions of one host's messages; a null caption means the case goes unreported.
struct Captions {
  const char* loadFailed;
  const char* duplicate;
  const char* notExtension;
  const char* initFailed;
};

constexpr Captions kEditorCaptions{
    "OpenLX：加载动态库失败！",
    "OpenLX：扩展动态库重复加载，被忽略！",
    "OpenLX：该库不是Lumvex扩展动态库！",
    "OpenLX：扩展动态库初始化失败！",
};

constexpr Captions kAutoRunnerCaptions{
    "AutoMlx：加载动态库失败！",
    nullptr,
    "AutoMlx：该库不是Lumvex扩展动态库！",
    "AutoMlx：扩展动态库初始化失败！",
};

constexpr char kOutOfMemory[] = "内存分配失败！";
constexpr char kEntryName[] = "LumvexDll";

const Captions& captionsOf(HostKind host) {
  return host == HostKind::Editor ? kEditorCaptions : kAutoRunnerCaptions;
}

void report(const char* text, const char* caption) noexcept {
  if (caption != nullptr) platform::messageBox(nullptr, text, caption, platform::MB_OK);
}

LvxLibraryEntry entryOf(platform::LibraryHandle lib) noexcept {
  return reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(lib, kEntryName));
}

// The text up to its first NUL byte, as a zero-terminated text would end there.
std::string_view untilNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// The number of double quotes outside comments: no list names more libraries than that.
std::size_t countQuotes(std::string_view text) {
  std::size_t quotes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      i = text.find('>', i + 1);
      if (i == std::string_view::npos) break;
    } else if (text[i] == '"') {
      ++quotes;
    }
  }
  return quotes;
}

// Calls `use` with every quoted path of the list, in order.
template <class Use>
void forEachPath(std::string_view text, Use&& use) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      i = text.find('>', i + 1);
      if (i == std::string_view::npos) return;
      ++i;
    } else if (text[i] == '"') {
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return;
      use(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      ++i;
    }
  }
}

}  // namespace

std::vector<std::string> libraryPaths(std::string_view list) {
  std::vector<std::string> paths;
  forEachPath(untilNul(list), [&paths](std::string_view path) { paths.emplace_back(path); });
  return paths;
}

LibrarySet::LibrarySet(HostKind host, Handle engine, Handle moduleCompiler) noexcept
    : host_(host), engine_(engine), moduleCompiler_(moduleCompiler) {}

LibrarySet::~LibrarySet() {
  freeAll();
}

void LibrarySet::loadList(std::string_view list) noexcept {
  loadList(list, host_ == HostKind::Editor ? ListMode::Replace : ListMode::Append);
}

void LibrarySet::loadList(std::string_view list, ListMode mode) noexcept {
  if (mode == ListMode::Replace) freeAll();
  list = untilNul(list);
  std::size_t quotes = countQuotes(list);
  try {
    if (mode == ListMode::Replace) {
      list_ = list;
    } else {
      list_.clear();
    }
    if (quotes == 0) return;
    // One slot per quote, on top of the libraries kept: the list can always be held.
    handles_.reserve(handles_.size() + quotes);
    forEachPath(list, [this](std::string_view path) { loadOne(std::string(path)); });
  } catch (...) {
    report(kOutOfMemory, captionsOf(host_).loadFailed);
  }
}

void LibrarySet::loadProgramList(std::string_view list,
                                 const std::filesystem::path& programDir) noexcept {
  try {
    DirectoryScope inProgramDir(programDir);
    inProgramDir_ = true;
    loadList(list);
  } catch (...) {
    report(kOutOfMemory, captionsOf(host_).loadFailed);
  }
  inProgramDir_ = false;
}

LibrarySet::Handle LibrarySet::open(const std::string& path) {
  // A bare name of a program's list is one of the libraries beside the program first
  // (the current directory then), whichever program loads it; then the system's.
  if (inProgramDir_ && !path.empty() && path.find('/') == std::string::npos) {
    if (Handle lib = platform::loadLibrary(("./" + path).c_str())) return lib;
  }
  return platform::loadLibrary(path.c_str());
}

void LibrarySet::loadOne(const std::string& path) {
  const Captions& captions = captionsOf(host_);
  // Room for the handle before the library is initialised, so that a library once
  // initialised is always held (and freed later).
  if (handles_.size() == handles_.capacity()) handles_.reserve(handles_.size() + 1);

  Handle lib = open(path);
  if (lib == nullptr) {
    report(path.c_str(), captions.loadFailed);
    return;
  }
  if (holds(lib) || lib == moduleCompiler_) {
    // Loading again only took one more reference on a library already in use.
    report(path.c_str(), captions.duplicate);
    platform::freeLibrary(lib);
    return;
  }
  LvxLibraryEntry entry = entryOf(lib);
  if (entry == nullptr) {
    report(path.c_str(), captions.notExtension);
    platform::freeLibrary(lib);
    return;
  }
  if (entry(engine_, 1) == 0) {
    report(path.c_str(), captions.initFailed);
    platform::freeLibrary(lib);
    return;
  }
  handles_.push_back(lib);
}

void LibrarySet::freeAll() noexcept {
  while (!handles_.empty()) {
    Handle lib = handles_.back();
    if (LvxLibraryEntry entry = entryOf(lib)) entry(engine_, 0);
    platform::freeLibrary(lib);
    handles_.pop_back();
  }
  std::vector<Handle>().swap(handles_);
  std::string().swap(list_);
}

bool LibrarySet::holds(Handle lib) const noexcept {
  return std::find(handles_.begin(), handles_.end(), lib) != handles_.end();
}

}  // namespace lvx::host
