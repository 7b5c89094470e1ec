// The module manager's operations over the editor's module list: the kinds and names it
// shows, running a module (compiling its file first when it has no module yet),
// releasing one module or all of them. Running and releasing use the engine: they are
// called on the editor's engine thread; the listing only reads the list and is called
// while no engine job runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lvx/openlx/module_list.h"
#include "lvx/openlx/open_texts.h"

namespace lvx::openlx {

class EditorSession;
class Pipeline;

// The kinds in the order the manager lists them.
inline constexpr std::array<int32_t, 4> kManagedKinds{kStandardModule, kCommandModule,
                                                      kNormalModule, kTemporaryModule};

// What taking the workspace gave.
enum class GateResult { Taken, Busy, Quitting };

class ModuleManager {
 public:
  // `texts` may be null (no open files).
  ModuleManager(EditorSession& session, ModuleList& modules, Pipeline& pipeline,
                OpenTexts* texts) noexcept
      : session_(session), modules_(modules), pipeline_(pipeline), texts_(texts) {}

  bool empty() const noexcept { return modules_.empty(); }
  // The kind of the first record (the newest); 0 while the list is empty.
  int32_t firstKind() const noexcept;
  // The names of the records of `kind`, in list order.
  std::vector<std::string> namesOf(int32_t kind) const;
  // The first record named exactly `name` (bytes compared as they are); null if none.
  const ModuleRecord* find(std::string_view name) const noexcept;

  // Runs the record named `name`: without a module its source (the open file's text or
  // the file) is compiled into it first; then its module runs. Boxes are owned by
  // `owner`.
  void run(std::string_view name, void* owner);
  // Releases the record named `name`: a normal or temporary record leaves the list with
  // its module, a standard or command record only loses its module; the main module is
  // deleted as well. True when a record left the list.
  bool release(std::string_view name, void* owner);
  // Deletes every record's module and the main module; normal and temporary records
  // leave the list. False when the workspace could not be taken.
  bool releaseAll(void* owner);

 private:
  ModuleRecord* findRecord(std::string_view name) noexcept;
  GateResult takeWorkspace(void* owner);
  void giveBackWorkspace();
  void deleteModuleOf(ModuleRecord& record) noexcept;

  EditorSession& session_;
  ModuleList& modules_;
  Pipeline& pipeline_;
  OpenTexts* texts_;
};

}  // namespace lvx::openlx
