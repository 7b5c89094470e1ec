// Reading program files and finding their sections.
#include "lvx/host/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "lvx/platform/text.h"

namespace fs = std::filesystem;

namespace lvx::host {

bool readFileBytes(const fs::path& path, std::string* bytes) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uintmax_t>(st.st_size) <= kMaxSourceFileBytes;
  if (ok) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The file may have grown since it was looked at.
    if (bytes->size() + static_cast<std::size_t>(n) > kMaxSourceFileBytes) {
      ok = false;
      break;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) bytes->clear();
  return ok;
}

bool readSourceFile(const fs::path& path, std::string* text, bool* wasUtf8) {
  std::string raw;
  if (!readFileBytes(path, &raw) || raw.empty()) return false;
  raw.resize(std::min(raw.size(), raw.find('\0')));
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(raw).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    raw.erase(0, kByteOrderMark.size());
  }
  *text = platform::decodeText(raw, wasUtf8);
  return true;
}

std::string firstLoadSection(const std::string& text) {
  for (std::size_t at = text.find("#LOAD"); at != std::string::npos;
       at = text.find("#LOAD", at + 1)) {
    std::size_t i = at + 5;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
      ++i;
    }
    if (i < text.size() && text[i] == '{') {
      const std::size_t close = text.find('}', i + 1);
      return text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    }
  }
  return "";
}

DirectoryScope::DirectoryScope(const fs::path& to) {
  std::error_code ec;
  saved_ = fs::current_path(ec);
  if (!to.empty()) fs::current_path(to, ec);
}

DirectoryScope::~DirectoryScope() {
  std::error_code ec;
  if (!saved_.empty()) fs::current_path(saved_, ec);
}

}  // namespace lvx::host
