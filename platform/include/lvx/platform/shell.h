// Starting documents and programs, as the shell's execute call does, and the current
// directory.
#pragma once

#include "lvx/platform/api.h"

namespace lvx::platform {

// The verb "open" (or none) runs an executable file with the parameters (blank
// separated; no shell, quotes mean nothing) and hands anything else (a document, a
// folder, a URL) to xdg-open; any other verb runs the file with the parameters. `dir`
// (or the current directory when empty) is the program's directory; `show` has no
// meaning here. Returns 33 when the program was started, and otherwise a value of 32 or
// less: 2 file not found, 3 folder not found, 5 access denied, 8 out of memory, 11 not
// a program, 31 no program for the document.
LVX_PLATFORM_API int shellExecute(const char* verb, const char* file, const char* params,
                                  const char* dir, int show) noexcept;

// Makes `dir` the current directory; false when it cannot.
LVX_PLATFORM_API bool setCurrentDirectory(const char* dir) noexcept;

}  // namespace lvx::platform
