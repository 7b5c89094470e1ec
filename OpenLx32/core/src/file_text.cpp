// Reading and writing source files in their encodings.
#include "lvx/openlx/file_text.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// UTF-8 to GB18030, which holds every character; a byte that is not UTF-8 is kept.
std::string toGbk(const std::string& text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t used = 0;
  while (inLeft > 0) {
    char* to = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    used = static_cast<std::size_t>(to - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      if (used == out.size()) out.resize(out.size() * 2);
      out[used++] = *in++;
      --inLeft;
    }
  }
  out.resize(used);
  iconv_close(cd);
  return out;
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
  if (!host::readSourceFile(path, &file.text)) {
    failure(path, text::kReadFileFailedCaption, owner);
    return std::nullopt;
  }
  // Which encoding the text came in is looked at the same way the reader decided it.
  std::string raw;
  {
    std::ifstream in(path, std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  raw.resize(std::min(raw.size(), raw.find('\0')));
  const bool mark = std::string_view(raw).substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (mark) raw.erase(0, kByteOrderMark.size());
  if (!platform::isValidUtf8(raw)) {
    file.encoding.charset = Charset::Gbk;
  } else if (mark) {
    file.encoding.charset = Charset::Utf8Bom;
  }
  const std::size_t end = raw.find('\n');
  if (end != std::string::npos && end > 0 && raw[end - 1] == '\r')
    file.encoding.lineEnds = LineEnds::CrLf;
  return file;
}

std::string encodeText(const std::string& text, FileEncoding encoding) {
  std::string lines;
  const std::string* plain = &text;
  if (encoding.lineEnds == LineEnds::CrLf) {
    // Every "\n" the text windows hold stands for the file's "\r\n".
    lines.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
      lines += text[i];
    }
    plain = &lines;
  }
  switch (encoding.charset) {
    case Charset::Utf8Bom:
      return std::string(kByteOrderMark) + *plain;
    case Charset::Gbk:
      return toGbk(*plain);
    case Charset::Utf8:
      break;
  }
  return *plain;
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
  std::string temp = target.string() + ".XXXXXX";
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
