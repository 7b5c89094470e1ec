// The functions of the extension libraries, and the hint for a program that calls one
// without loading its library.
#include "lvx/host/library_functions.h"

#include <iterator>

#include "lumvex32.h"
#include "lvx/host/texts.h"

namespace lvx::host {
namespace {

constexpr LibraryFunction kFunctions[] = {
#define LVX_LIBRARY_FUNCTION(name, library, needs) {name, library, needs},
#include "library_functions.inc"
#undef LVX_LIBRARY_FUNCTION
};

// `text` with every {key} replaced by its value.
std::string fill(std::string text,
                 std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [key, value] : values) {
    const std::string placeholder = std::string("{") + key + "}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace

std::span<const LibraryFunction> libraryFunctions() noexcept {
  return kFunctions;
}

const LibraryFunction* findLibraryFunction(std::string_view name) noexcept {
  for (const LibraryFunction& f : kFunctions) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::string libraryFile(const char* library) {
  return std::string(library) + ".dll";
}

std::string loadSectionFor(const LibraryFunction& function) {
  std::string section = "#LOAD{";
  if (*function.needs != '\0') section += "\"" + libraryFile(function.needs) + "\" ";
  section += "\"" + libraryFile(function.library) + "\"}";
  return section;
}

LibraryHint libraryHint(int32_t code, std::string_view source, int32_t begin, int32_t end) {
  if (code != LVX_COMPILE_UNKNOWN_FUNCTION || begin < 0 || end < begin ||
      static_cast<std::size_t>(end) >= source.size()) {
    return {};
  }
  const std::string_view name =
      source.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin) + 1);
  const LibraryFunction* function = findLibraryFunction(name);
  if (function == nullptr) return {};
  const std::string library = libraryFile(function->library);
  const std::string needs = *function->needs != '\0' ? libraryFile(function->needs) : "";
  const std::initializer_list<std::pair<const char*, std::string>> values = {
      {"name", std::string(name)},
      {"library", library},
      {"load", loadSectionFor(*function)},
      {"needs", needs}};
  LibraryHint hint{fill(text::kLibraryFunctionHint, values),
                   fill(text::kLibraryFunctionHintGloss, values)};
  if (!needs.empty()) {
    hint.text += fill(text::kLibraryNeedsFirst, values);
    hint.gloss += fill(text::kLibraryNeedsFirstGloss, values);
  }
  return hint;
}

}  // namespace lvx::host
