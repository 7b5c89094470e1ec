// The library loader: loading shared libraries by name, finding their exports and
// releasing them.
//
// Where a name is looked for:
//  - a bare name (no '/') in the program's own directory first, then by the system's
//    own search (LD_LIBRARY_PATH, the loader cache, the standard directories);
//  - a relative path with a '/' against the current directory;
//  - an absolute path as it stands.
// A name ending in ".dll" (in any letter case) whose file cannot be found is tried once
// more with ".so" in its place, so library lists written for the old platform keep
// working. A ".dll" file that exists but does not load is an error, not a fallback.
//
// Loading one file twice, under any spelling, gives the same handle; each load needs
// its own freeLibrary. Libraries are bound at once and keep their symbols to themselves.
// Nothing here throws.
#pragma once

#include <string>

#include "lvx/platform/api.h"

namespace lvx::platform {

using LibraryHandle = void*;

// Loads the named library; null on failure (see lastLoadError).
LVX_PLATFORM_API LibraryHandle loadLibrary(const char* name) noexcept;

// The address of the export `name` in `lib`; null when lib or name is null or empty,
// or when the library has no such export. `lib` may come from any loader of the
// process (the system's own dlopen included).
LVX_PLATFORM_API void* findSymbol(LibraryHandle lib, const char* name) noexcept;

// Releases one load of `lib`; the library goes away with its last load. False for a
// null handle or when the system refuses.
LVX_PLATFORM_API bool freeLibrary(LibraryHandle lib) noexcept;

// The text of the calling thread's last failed loadLibrary, for hosts' messages;
// empty before the first failure.
LVX_PLATFORM_API std::string lastLoadError() noexcept;

}  // namespace lvx::platform
