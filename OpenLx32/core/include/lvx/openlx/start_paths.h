// Where the editor starts: the directory it was started in, its own file and
// directory, and the file named on its command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lvx::openlx {

struct StartPaths {
  std::filesystem::path startDir;     // the current directory at start
  std::filesystem::path programPath;  // the program file
  std::filesystem::path programDir;   // its directory
  // The file argument, made absolute against the start directory; none without one.
  std::optional<std::filesystem::path> file;
  std::string fileName;  // the file argument's name without its directory

  // The directory programs start in after start-up: the file's, else the program's.
  std::filesystem::path workingDir() const;
};

// The file of the running program (/proc/self/exe).
std::filesystem::path runningProgram();

// `arguments`: the command line after the program name; its first entry, when there is
// one and it is not empty, is the file to open, relative or absolute. Reads the
// current directory as the start directory.
StartPaths readStartPaths(const std::vector<std::string>& arguments,
                          const std::filesystem::path& programPath);

}  // namespace lvx::openlx
