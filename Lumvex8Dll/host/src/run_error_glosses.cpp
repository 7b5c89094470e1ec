// The run-error tables of the engine and the libraries, expanded once into rows.
#include "lvx/host/run_error_glosses.h"

namespace lvx::host {
namespace {

#define LVX_RUN_ERROR(kind, function, code, english) {kind, function, code, english},

constexpr RunErrorRow kEngineRows[] = {
#include "lumvex32_run_errors.def"
};

constexpr RunErrorRow kDataObjectRows[] = {
#include "LxData32/src/run_errors.def"
};

constexpr RunErrorRow kUtilityRows[] = {
#include "olx32/src/run_errors.def"
};

constexpr RunErrorRow kOdeRows[] = {
#include "dyneq32/src/run_errors.def"
};

constexpr RunErrorRow kWindowRows[] = {
#include "LxFunWin32/src/run_errors.def"
};

#undef LVX_RUN_ERROR

constexpr RunErrorTable kTables[] = {
    {"lumvex32", "The engine: integer arithmetic, recursion and the built-in functions",
     kEngineRows},
    {"LxData32", "The data-object library: real arrays and strings for other libraries",
     kDataObjectRows},
    {"olx32", "The utility library: arrays, numerical methods, output and system calls",
     kUtilityRows},
    {"dyneq32", "The ODE library: initial-value integrators and the boundary-value solver",
     kOdeRows},
    {"LxFunWin32", "The script-window library: windows whose buttons run program text",
     kWindowRows},
};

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
