// Run-error description files and function help files: loading their blocks as keys of
// the editor's text types and deleting them again (the host functions LoadError,
// UnloadError, LoadHelp and UnloadHelp).
#pragma once

#include <cstdint>

#include "lumvex_dll.h"
#include "lvx/openlx/editor_keys.h"
#include "lvx/openlx/texts.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx {

// One of the two kinds of description file.
struct DescriptionKind {
  int32_t keyType;
  const char* loadName;    // the loading function, as its run errors name it
  const char* unloadName;  // the deleting function
  const char* refused;     // the question when the engine refuses a key
};

inline constexpr DescriptionKind kErrorDescriptions{kErrorTextKeyType, "LoadError", "UnloadError",
                                                    text::kErrorTextRefused};
inline constexpr DescriptionKind kHelpDescriptions{kHelpTextKeyType, "LoadHelp", "UnloadHelp",
                                                   text::kHelpTextRefused};

// Every argument (m + 1 of them) is a string argument of the calling expression naming
// a file, read relative to the current directory.
//
// Loading inserts each block's TEXT as key NAME. An unreadable file shows the file
// loader's box and the next file is taken; a key the engine refuses asks whether to go
// on with the file; when memory runs out the rest of the file is left. The host counts
// as writing output (UseLumvex 3/4 around it all), so the run monitor stays away from
// the boxes.
//
// A number that is no string of the calling expression records run error 2 with the
// function's name and code 1 (unless a run error is pending) and ends the call: the
// remaining arguments are not looked at. The result is always 0.
double loadDescriptions(const dll::Engine& e, LvxUseLumvex gate, const EditorWindows& windows,
                        const DescriptionKind& kind, int32_t m, const double* args, void* hCall);

// Deleting: the same arguments, files and scan; every block's key NAME is deleted.
// Nothing is shown: an unreadable file is passed over.
double unloadDescriptions(const dll::Engine& e, const DescriptionKind& kind, int32_t m,
                          const double* args, void* hCall);

}  // namespace lvx::openlx
