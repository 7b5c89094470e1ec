// The functions the editor gives programs (all real functions):
//
//   clear          any arguments   empties the output window                    0
//   SetOpenLxPath  none            the program directory becomes current        0
//   LoadError      any (files)     loads run-error descriptions (key type -257) 0
//   UnloadError    any (files)     deletes them again                           0
//   LoadHelp       any (files)     loads function help (key type -258)          0
//   UnloadHelp     any (files)     deletes it again                             0
//   SetCodeWinMax  one             the code window's text limit                 the limit
//   SetOutWinMax   one             the output window's text limit               the limit
//
// They are registered in this order. The engine calls them without any context of ours,
// so they reach the HostFunctions constructed last and still alive.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "lumvex_dll.h"
#include "lvx/host/current.h"
#include "lvx/openlx/windows.h"
#include "lvx/toolkit/registration.h"

namespace lvx::openlx {

class HostFunctions {
 public:
  static constexpr int kCount = 8;

  HostFunctions(EditorWindows windows, std::filesystem::path programDir);
  ~HostFunctions();
  HostFunctions(const HostFunctions&) = delete;
  HostFunctions& operator=(const HostFunctions&) = delete;

  // The engine the functions work on and the module compiler's UseLumvex (either may
  // be null: then the functions do nothing and answer 0).
  void attach(const dll::Engine* engine, LvxUseLumvex gate) noexcept;

  // Registers the functions in order; a name the engine refuses is shown in a box
  // (no owner, question-mark icon) and stays unregistered. True when all were taken.
  bool registerAll(const dll::Engine& e);
  // Deletes the functions that were registered (a name somebody else holds stays).
  void unregisterAll(const dll::Engine& e);

  // The function names, in registration order.
  static const std::array<const char*, kCount>& names();
  bool registered(int index) const { return rows_[index].registered; }

  const EditorWindows& windows() const { return windows_; }
  const std::filesystem::path& programDir() const { return programDir_; }
  const dll::Engine* engine() const { return engine_; }
  LvxUseLumvex gate() const { return gate_; }

  // The functions' own instance (see above), or null.
  static HostFunctions* current() noexcept;

 private:
  EditorWindows windows_;
  std::filesystem::path programDir_;
  const dll::Engine* engine_ = nullptr;
  LvxUseLumvex gate_ = nullptr;
  std::array<toolkit::RegistrationRow, kCount + 1> rows_;
  host::Current<HostFunctions> current_{this};
};

}  // namespace lvx::openlx
