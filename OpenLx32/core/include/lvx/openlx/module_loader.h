// The editor's module loader, published as MLX_LoadModule: the module compiler calls
// it for every `#USE#` while it compiles a program.
//
// A name is first looked up among the module records (ASCII letters without case);
// otherwise it is a file name, resolved against the current directory (the directory
// of the file that uses it) to a full path, and a standard-module record is made for
// it. A record that is being compiled gives -7, a compiled one 0. The source is the
// text of the open file with that path when the editor holds it, else the file; it is
// compiled in the module file's directory, and a record made for this load is removed
// again when its file cannot be read (-6) or does not compile (the compile result).
// Modules loaded this way stay listed and compiled until the user releases them.
#pragma once

#include <cstdint>

#include "lumvex_dll.h"
#include "lvx/host/current.h"
#include "lvx/openlx/module_list.h"
#include "lvx/openlx/open_texts.h"

namespace lvx::openlx {

class EditorSession;

class ModuleLoader {
 public:
  // `texts` may be null (no open files).
  ModuleLoader(EditorSession& session, ModuleList& modules, const OpenTexts* texts);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // Loads module `name`: 0 compiled now or before, -6 no such file (or a path too
  // long), -7 being compiled already, 1 out of memory, otherwise the compile result.
  int32_t load(const char* name) noexcept;

  // The callback to publish as MLX_LoadModule: it loads through the ModuleLoader
  // constructed last and still alive (-6 when there is none).
  static LvxLoadModule hook();

 private:
  int32_t loadName(const char* name);

  EditorSession& session_;
  ModuleList& modules_;
  const OpenTexts* texts_;
  host::Current<ModuleLoader> current_{this};
};

}  // namespace lvx::openlx
