// What the workspace commands ask of the main window beyond the open files' frame: the
// commands popup. The window system implements it; tests fake it.
#pragma once

#include <string>
#include <vector>

namespace lvx::openlx {

// One submenu of the commands popup: its title and the names of its commands.
struct CommandMenuSection {
  std::string title;
  std::vector<std::string> names;
  bool operator==(const CommandMenuSection&) const = default;
};

class WorkspaceWindows {
 public:
  virtual ~WorkspaceWindows() = default;
  // Replaces the commands popup ("命令(&C)", the fourth item of the menu bar) by one with
  // a submenu per section, in order, whose items carry the ids kFirstCommandEntry, ...
  // counted over all sections. The popup is there even when `sections` is empty.
  virtual void rebuildCommandMenu(const std::vector<CommandMenuSection>& sections) = 0;
};

}  // namespace lvx::openlx
