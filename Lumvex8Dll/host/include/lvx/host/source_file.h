// Program files as hosts read them, and the sections hosts look for in them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lvx::host {

// The largest file a host reads (256 MiB): anything larger cannot be read.
inline constexpr std::uintmax_t kMaxSourceFileBytes = 256u << 20;

// The bytes of a whole regular file of at most kMaxSourceFileBytes (an empty file gives
// none). The file is opened without waiting and checked once it is open, so that a
// pipe or a device never blocks or runs on. False when it is not such a file or cannot
// be read.
bool readFileBytes(const std::filesystem::path& path, std::string* bytes);

// Reads a whole file as a source text: valid UTF-8 is used as it is (without a leading
// byte-order mark), anything else is decoded from GBK; a NUL byte ends the text, as it
// ends the buffer the compilers read. False when the file cannot be read, is not a
// regular file, is empty or is larger than kMaxSourceFileBytes. `wasUtf8` (if given)
// tells which encoding the file was in.
bool readSourceFile(const std::filesystem::path& path, std::string* text, bool* wasUtf8 = nullptr);

// The body of the first `#LOAD{...}` section of a text (`#LOAD`, optional white space,
// `{`, the body up to the first `}` or the end), or "" when there is none.
std::string firstLoadSection(const std::string& text);

// Makes a directory current for the life of the scope and restores the previous one.
// An empty directory changes nothing.
class DirectoryScope {
 public:
  explicit DirectoryScope(const std::filesystem::path& to);
  ~DirectoryScope();
  DirectoryScope(const DirectoryScope&) = delete;
  DirectoryScope& operator=(const DirectoryScope&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace lvx::host
