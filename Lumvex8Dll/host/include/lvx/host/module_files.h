// The module loader a host offers the module compiler (MLX_LoadModule): it finds the
// file a `#USE#` names, compiles it once per host session and refuses a module that
// is being compiled already (a module that uses itself).
//
// Names are resolved against the current directory (the directory of the file that
// names them, which the host made current) to full paths; two paths are the same file
// when they are equal with ASCII letters compared without case. Every failure is
// reported in a message box without owner and with an OK button, with the host's
// caption for the case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/host/current.h"

namespace lvx::host {

struct ModuleLoaderTexts {
  const char* pathTooLongCaption;  // text: the name
  const char* recursiveCaption;    // text: the path
  const char* unreadableCaption;   // text: the path
};

class ModuleFiles {
 public:
  // Called with the source of a module file before it is compiled (the auto-runner
  // loads the file's own #LOAD section there).
  using BeforeCompile = std::function<void(const std::string& source)>;
  // Compiles a module source, read from the file at the full `path`, into a new module:
  // ComModule's result.
  using Compile = std::function<int32_t(const std::string& source, const std::string& path)>;

  ModuleFiles(ModuleLoaderTexts texts, Compile compile, BeforeCompile beforeCompile = {});
  ~ModuleFiles();
  ModuleFiles(const ModuleFiles&) = delete;
  ModuleFiles& operator=(const ModuleFiles&) = delete;

  // Loads the module file `name`: 0 compiled now or before, -6 not found or unreadable
  // (or a path too long), -7 being compiled already, 1 out of memory, otherwise the
  // compile result of the file.
  int32_t load(const char* name) noexcept;

  // Forgets every module file (the modules themselves stay in the engine).
  void clear() noexcept { files_.clear(); }

  // The callback to insert as MLX_LoadModule: it loads through the ModuleFiles
  // constructed last and still alive (-6 when there is none).
  static LvxLoadModule hook();

 private:
  struct File {
    std::string path;
    bool busy;
  };

  int32_t loadPath(const char* name);

  ModuleLoaderTexts texts_;
  Compile compile_;
  BeforeCompile beforeCompile_;
  std::vector<File> files_;  // newest first
  Current<ModuleFiles> current_{this};
};

}  // namespace lvx::host
