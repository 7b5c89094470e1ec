// Reading program files and finding their sections.
#include "lvx/host/source_file.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>

#include "lvx/platform/text.h"

namespace fs = std::filesystem;

namespace lvx::host {

bool readSourceFile(const fs::path& path, std::string* text, bool* wasUtf8) {
  // Only regular files: a device or a pipe could be read without end.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0 || size > kMaxSourceFileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string raw(static_cast<std::size_t>(size), '\0');
  in.read(raw.data(), static_cast<std::streamsize>(size));
  raw.resize(static_cast<std::size_t>(in.gcount()));  // the file may have shrunk
  if (in.bad() || raw.empty()) return false;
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
