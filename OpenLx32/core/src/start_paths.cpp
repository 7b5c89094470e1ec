// Reading the command line and the program's place.
#include "lvx/openlx/start_paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace lvx::openlx {

fs::path StartPaths::workingDir() const {
  return file ? file->parent_path() : programDir;
}

fs::path runningProgram() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

StartPaths readStartPaths(const std::vector<std::string>& arguments, const fs::path& programPath) {
  StartPaths p;
  std::error_code ec;
  p.startDir = fs::current_path(ec);
  p.programPath = fs::absolute(programPath, ec).lexically_normal();
  p.programDir = p.programPath.parent_path();
  if (!arguments.empty() && !arguments.front().empty()) {
    p.file = (p.startDir / arguments.front()).lexically_normal();
    p.fileName = p.file->filename().string();
  }
  return p;
}

}  // namespace lvx::openlx
