// The run-error tables of the engine and the libraries, expanded once into rows.
#include "lvx/host/run_error_glosses.h"

namespace lvx::host {
namespace {

#define LVX_RUN_ERROR(kind, function, code, english) {kind, function, code, english},

constexpr RunErrorRow kEngineRows[] = {
#include "lumvex32_run_errors.def"
};

// The libraries' rows, and the table entries that name them.
#include "library_run_errors.inc"

#undef LVX_RUN_ERROR

constexpr RunErrorTable kTables[] = {
    {"lumvex32", "The engine: integer arithmetic, recursion and the built-in functions",
     kEngineRows},
    LVX_LIBRARY_RUN_ERROR_TABLES};

}  // namespace

std::span<const RunErrorTable> runErrorTables() noexcept {
  return kTables;
}

const char* runErrorGloss(int32_t kind, std::string_view function, int32_t code) noexcept {
  for (const RunErrorTable& table : kTables) {
    for (const RunErrorRow& row : table.rows) {
      if ((row.kind == 0 || row.kind == kind) && row.code == code && function == row.function)
        return row.english;
    }
  }
  return nullptr;
}

}  // namespace lvx::host
