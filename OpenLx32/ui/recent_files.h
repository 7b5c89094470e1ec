// The files the user opened or saved last, newest first, kept between sessions in
// OpenLx32.ini of the settings folder (LUMVEX_CONFIG_HOME, else ~/.config/lumvex), the
// folder of every other setting.
#pragma once

#include <string>
#include <vector>

namespace lvx::openlx::ui {

class RecentFiles {
 public:
  static constexpr int kMaxEntries = 10;

  // Reads the list from the settings.
  RecentFiles();

  const std::vector<std::string>& paths() const { return paths_; }
  // Puts `path` first (it leaves its old place) and writes the list back.
  void add(const std::string& path);
  // Takes `path` off the list (a file that could not be opened).
  void remove(const std::string& path);

 private:
  void save() const;

  std::vector<std::string> paths_;
};

}  // namespace lvx::openlx::ui
