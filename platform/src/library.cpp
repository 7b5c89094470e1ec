// The library loader over dlopen/dlsym/dlclose.
#include "lvx/platform/library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace lvx::platform {
namespace {

namespace fs = std::filesystem;

// A plain buffer rather than a std::string: a thread_local with a destructor would pin
// this library in memory until the thread ends.
thread_local char tLastError[1024];

void setError(std::string_view text) noexcept {
  std::snprintf(tLastError, sizeof tLastError, "%.*s", static_cast<int>(text.size()), text.data());
}

void setSystemError() noexcept {
  const char* text = dlerror();
  setError(text != nullptr ? text : "the system could not load the library");
}

bool endsWithDll(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'd' && lower(tail[2]) == 'l' && lower(tail[3]) == 'l';
}

// The directory of the running program; empty when the system does not tell.
fs::path programDirectory() {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program.parent_path();
}

LibraryHandle openPath(const std::string& path) {
  dlerror();
  LibraryHandle lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) setSystemError();
  return lib;
}

// Opens an existing file under its canonical name, so that every spelling of one file
// reaches the system alike (and a relative one stays valid when the directory changes).
LibraryHandle openFile(const fs::path& file) {
  std::error_code ec;
  fs::path real = fs::canonical(file, ec);
  return openPath(ec ? file.string() : real.string());
}

// Tries one spelling of a library name. `found` tells whether there was a file of that
// name to try: a missing ".dll" gets a second chance as ".so", a broken one does not.
LibraryHandle tryName(const std::string& name, bool& found) {
  std::error_code ec;
  if (name.find('/') != std::string::npos) {
    fs::path file(name);
    found = fs::exists(file, ec);
    if (!found) {
      setError(name + ": " + (ec ? ec.message() : std::string("no such file")));
      return nullptr;
    }
    return openFile(file);
  }

  fs::path dir = programDirectory();
  if (!dir.empty()) {
    fs::path file = dir / name;
    if (fs::exists(file, ec)) {
      found = true;
      return openFile(file);
    }
  }
  // The system's own search cannot tell a missing file from a broken one.
  LibraryHandle lib = openPath(name);
  found = lib != nullptr;
  return lib;
}

}  // namespace

LibraryHandle loadLibrary(const char* name) noexcept {
  try {
    if (name == nullptr || *name == '\0') {
      setError("no library name given");
      return nullptr;
    }
    std::string spelled(name);
    bool found = false;
    LibraryHandle lib = tryName(spelled, found);
    if (lib != nullptr || found || !endsWithDll(spelled)) return lib;

    std::string firstError(tLastError);
    std::string fallback = spelled.substr(0, spelled.size() - 4) + ".so";
    lib = tryName(fallback, found);
    if (lib == nullptr && !found) setError(firstError + " (" + fallback + " was tried too)");
    return lib;
  } catch (...) {
    setError("out of memory while loading a library");
    return nullptr;
  }
}

void* findSymbol(LibraryHandle lib, const char* name) noexcept {
  if (lib == nullptr || name == nullptr || *name == '\0') return nullptr;
  dlerror();
  void* symbol = dlsym(lib, name);
  if (symbol == nullptr) return nullptr;

  // dlsym also searches the libraries this one depends on; only the library's own
  // exports count, as they would for the old platform's loader.
  link_map* own = nullptr;
  link_map* home = nullptr;
  Dl_info info;
  if (dlinfo(lib, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&home), RTLD_DL_LINKMAP) == 0 ||
      own != home) {
    return nullptr;
  }
  return symbol;
}

bool freeLibrary(LibraryHandle lib) noexcept {
  return lib != nullptr && dlclose(lib) == 0;
}

std::string lastLoadError() noexcept {
  try {
    return std::string(tLastError);
  } catch (...) {
    return {};
  }
}

}  // namespace lvx::platform
