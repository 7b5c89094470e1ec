// The functions of the extension libraries that come with the programs, by name: what a
// host tells a program that calls a library function without loading the library.
//
// The rows are read from each library's registration table when the host library is
// built, so they name exactly what the libraries register.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lvx::host {

struct LibraryFunction {
  const char* name;     // as the library registers it
  const char* library;  // the library that registers it: "olx32"
  const char* needs;    // the library it needs loaded before it ("LxData32"), or ""
};

// Every function of every library, each library's in its table's order (a name that a
// library registers for several kinds once).
std::span<const LibraryFunction> libraryFunctions() noexcept;

// The first row of that name, or null.
const LibraryFunction* findLibraryFunction(std::string_view name) noexcept;

// The library file as a #LOAD list names it: "olx32.dll".
std::string libraryFile(const char* library);

// The #LOAD section that loads the function's library after the one it needs:
// #LOAD{"LxData32.dll" "olx32.dll"}.
std::string loadSectionFor(const LibraryFunction& function);

// What a host adds to a compile error of `source` whose bytes begin..end (inclusive)
// name a function of a library (the unknown-function error, LVX_COMPILE_UNKNOWN_FUNCTION):
// the hint, which names the library and the #LOAD section that loads it, and the same
// in English. Both empty for any other error or name.
struct LibraryHint {
  std::string text;
  std::string gloss;
  bool empty() const noexcept { return text.empty(); }
};
LibraryHint libraryHint(int32_t code, std::string_view source, int32_t begin, int32_t end);

}  // namespace lvx::host
