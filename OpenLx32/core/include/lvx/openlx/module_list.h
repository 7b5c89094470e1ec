// The editor's list of compiled modules: modules named in the workspace or loaded for
// a `#USE#` (standard), the workspace's commands, and the modules the user compiled
// from the code window as normal or temporary modules. Newest first.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace lvx::openlx {

// The kinds of module records (and, for the compile step, of the main module).
inline constexpr int32_t kMainModule = -256;
inline constexpr int32_t kStandardModule = -259;
inline constexpr int32_t kCommandModule = -260;
inline constexpr int32_t kNormalModule = -261;
inline constexpr int32_t kTemporaryModule = -262;

// The name under which the code window's text is compiled as the main module.
inline constexpr const char* kMainModuleName = "OpenLX";

// The text the module manager shows for a kind ("" for any other number).
const char* moduleKindText(int32_t kind) noexcept;

// Equal with ASCII letters compared without case; every other byte (multi-byte UTF-8
// characters included) compares exactly.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

struct ModuleRecord {
  std::string name;  // as the module manager shows it
  std::string path;  // full path of the source file; empty for temporary modules
  int32_t kind = kStandardModule;
  void* handle = nullptr;    // the compiled module (null: not compiled)
  int32_t moduleNumber = 0;  // ComModule's module-number variable (0 before each compile)
  bool busy = false;         // its source is being compiled
};

class ModuleList {
 public:
  using Records = std::list<ModuleRecord>;

  // Records keep their addresses while they are in the list.
  ModuleRecord& pushFront(ModuleRecord record);
  // Appends at the end (the workspace's modules and commands, in the workspace's order).
  ModuleRecord& pushBack(ModuleRecord record);
  // Removes the record (its module is the caller's business). Nothing for a record
  // that is not in the list.
  void remove(const ModuleRecord* record) noexcept;
  void clear() noexcept { records_.clear(); }

  // The first record with that name / that path (ASCII letters without case).
  ModuleRecord* findName(std::string_view name) noexcept;
  ModuleRecord* findPath(std::string_view path) noexcept;
  // The n-th command record (0 the first), counting in list order; null if none.
  ModuleRecord* command(int32_t n) noexcept;

  // The name of the next temporary module ("1", "2", ...); the counter advances.
  std::string nextTemporaryName();

  bool empty() const noexcept { return records_.empty(); }
  Records::iterator begin() noexcept { return records_.begin(); }
  Records::iterator end() noexcept { return records_.end(); }
  Records::const_iterator begin() const noexcept { return records_.begin(); }
  Records::const_iterator end() const noexcept { return records_.end(); }

 private:
  Records records_;
  int32_t temporaryCounter_ = 1;
};

}  // namespace lvx::openlx
