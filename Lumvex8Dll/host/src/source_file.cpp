// Reading program files and finding their sections.
#include "lvx/host/source_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "lvx/platform/text.h"

namespace fs = std::filesystem;

namespace lvx::host {

bool readSourceFile(const fs::path& path, std::string* text, bool* wasUtf8) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  std::string raw = bytes.str();
  if (raw.empty()) return false;
  raw.resize(raw.find('\0') == std::string::npos ? raw.size() : raw.find('\0'));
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
