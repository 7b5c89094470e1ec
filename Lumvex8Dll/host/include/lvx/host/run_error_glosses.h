// English sentences for run errors: what a function's error code means, for readers
// who do not read the Chinese run-error report. The rows come from the tables that sit
// beside the code raising the errors: the engine's (executors and built-in functions),
// and each extension library's that names one where it is built (RUN_ERRORS of
// lvx_extension_library), in the order of the libraries' names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lvx::host {

// One documented run error: ErrKind (1 integer, 2 real, 3 complex; 0 matches any
// kind), FuncName and FuncCode as the run-error record holds them, and the sentence.
struct RunErrorRow {
  int32_t kind;
  const char* function;
  int32_t code;
  const char* english;
};

// The rows of one component, in the order its table lists them.
struct RunErrorTable {
  const char* component;  // the deliverable that raises them: "lumvex32", "olx32", ...
  const char* about;      // what the deliverable is, in a few words
  std::span<const RunErrorRow> rows;
};

// Every component's table: the engine first, then the libraries.
std::span<const RunErrorTable> runErrorTables() noexcept;

// The sentence of the first row, over all tables in order, that matches the run error
// (kind, function, code); a row of kind 0 matches any kind. Null when no row matches,
// for instance for a function of a library without a table or an undocumented code.
const char* runErrorGloss(int32_t kind, std::string_view function, int32_t code) noexcept;

}  // namespace lvx::host
