// Reading and writing source files in their encodings.
#include "lvx/openlx/file_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "lvx/host/source_file.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "lvx/platform/text.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void failure(const fs::path& path, const char* caption, void* owner) {
  platform::messageBox(owner, path.c_str(), caption, platform::MB_OK);
}

// The permissions a new file gets: rw for everyone, less the process's umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The text windows' form of a text: every line end is "\n".
std::string windowForm(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The line ends of a text: those of its first line end.
LineEnds lineEndsOf(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end != std::string::npos && end > 0 && text[end - 1] == '\r' ? LineEnds::CrLf
                                                                      : LineEnds::Lf;
}

// The text with "\n" line ends written as `ends` asks.
std::string withLineEnds(const std::string& text, LineEnds ends) {
  if (ends == LineEnds::Lf) return text;
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines;
}

// Where a zero byte ends the text of `bytes` before they end; npos when none does.
std::size_t zeroBeforeEnd(const std::string& bytes) {
  const std::size_t zero = bytes.find('\0');
  return zero != std::string::npos && zero + 1 < bytes.size() ? zero : std::string::npos;
}

// Whether the regular file at `target` goes on after a zero byte that ends its text: a
// zero byte that is not its last. Read in pieces, so a large file costs no memory.
bool cutShortOnDisk(const fs::path& target) {
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return false;
  std::ifstream in(target, std::ios::binary);
  char buffer[1 << 16];
  bool zeroSeen = false;
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const auto n = static_cast<std::size_t>(in.gcount());
    if (zeroSeen) return true;  // bytes after the zero byte
    if (const void* zero = std::memchr(buffer, '\0', n)) {
      if (static_cast<const char*>(zero) + 1 < buffer + n) return true;
      zeroSeen = true;
    }
  }
  return false;
}

// Removes what writes of `target` that were killed midway left behind. A write of
// another process may be going on: only files untouched for a minute go.
void removeLeftovers(const fs::path& target) {
  std::error_code ec;
  const std::string prefix = temporaryPrefix(target);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const auto written = it->last_write_time(e);
    if (!e && now - written > std::chrono::minutes(1)) fs::remove(it->path(), e);
  }
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string temporaryPrefix(const fs::path& path) {
  return path.filename().string() + ".lvxsave-";
}

std::optional<FileText> readFileText(const fs::path& path, void* owner) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    failure(path, text::kOpenFileFailed, owner);
    return std::nullopt;
  }
  if (!fs::is_regular_file(status)) {
    failure(path, text::kReadFileFailedCaption, owner);
    return std::nullopt;
  }
  if (!std::ifstream(path, std::ios::binary)) {
    failure(path, text::kOpenFileFailed, owner);
    return std::nullopt;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    failure(path, text::kFileSizeFailed, owner);
    return std::nullopt;
  }
  FileText file;
  if (size == 0) return file;
  std::string raw;
  if (!host::readFileBytes(path, &raw)) {
    failure(path, text::kReadFileFailedCaption, owner);
    return std::nullopt;
  }
  if (const std::size_t zero = zeroBeforeEnd(raw); zero != std::string::npos)
    file.encoding.zeroAt = static_cast<std::int64_t>(zero);
  raw.resize(std::min(raw.size(), raw.find('\0')));
  const bool mark = std::string_view(raw).substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (mark) raw.erase(0, kByteOrderMark.size());
  bool utf8 = true;
  file.text = platform::decodeText(raw, &utf8, true);
  if (!utf8) {
    file.encoding.charset = Charset::Gbk;
  } else if (mark) {
    file.encoding.charset = Charset::Utf8Bom;
  }
  file.encoding.lineEnds = lineEndsOf(file.text);
  // Whether the windows' text, written with the file's line ends, gives the text back.
  if (file.text.find('\r') != std::string::npos &&
      withLineEnds(windowForm(file.text), file.encoding.lineEnds) != file.text) {
    file.encoding.asRead = std::make_shared<const std::string>(file.text);
  }
  return file;
}

std::string encodeText(const std::string& text, FileEncoding encoding) {
  std::string plain;
  if (encoding.asRead && (text == *encoding.asRead || text == windowForm(*encoding.asRead))) {
    plain = *encoding.asRead;  // unchanged: as it was read
  } else {
    plain = withLineEnds(text, encoding.lineEnds);
  }
  switch (encoding.charset) {
    case Charset::Utf8Bom:
      return std::string(kByteOrderMark) + plain;
    case Charset::Gbk:
      return platform::encodeGbk(plain);
    case Charset::Utf8:
      break;
  }
  return plain;
}

bool writeFileText(const fs::path& path, const std::string& text, FileEncoding encoding,
                   void* owner) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    const fs::path resolved = fs::canonical(path, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status old = fs::status(target, ec);
  if (fs::exists(old) && !fs::is_regular_file(old)) {
    failure(path, text::kCreateFileFailed, owner);
    return false;
  }
  if (cutShortOnDisk(target)) {
    const std::string question = text::kZeroByteSave + path.string();
    if (platform::messageBox(owner, question.c_str(), text::kZeroByteCaption,
                             platform::MB_YESNO | platform::MB_ICONWARNING |
                                 platform::MB_DEFBUTTON2) != platform::IDYES) {
      return false;
    }
  }
  removeLeftovers(target);
  std::string temp = (target.parent_path() / temporaryPrefix(target)).string() + "XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    failure(path, text::kCreateFileFailed, owner);
    return false;
  }
  const mode_t mode =
      fs::exists(old) ? static_cast<mode_t>(old.permissions() & fs::perms::mask) : newFileMode();
  const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, encodeText(text, encoding) + '\0') &&
                       ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    failure(path, text::kWriteFileFailed, owner);
    return false;
  }
  return true;
}

}  // namespace lvx::openlx
