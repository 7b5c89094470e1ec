// Reading the pictures of FFW_BITMAP controls.
#include "picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cerrno>

#include "lvx/host/source_file.h"

namespace lvx::funwin {
namespace {

bool readable(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size > 0 &&
         static_cast<std::uintmax_t>(st.st_size) <= host::kMaxSourceFileBytes;
}

// The whole content of a regular file of a size a host reads; empty otherwise.
QByteArray readBytes(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !readable(st)) return {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes;
  // What was opened is checked again: the name may have been given to another file
  // since it was looked at.
  if (::fstat(fd, &st) == 0 && readable(st)) {
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // an error, or the file has shrunk
      got += n;
    }
    bytes.truncate(got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

QImage readPicture(const std::string& file) {
  QByteArray bytes = readBytes(file);
  if (bytes.isEmpty()) return {};
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  // Qt's reader refuses a picture whose pixels would take more than its allocation
  // limit, so a small file cannot unpack into a huge image.
  QImageReader reader(&buffer);
  return reader.read();
}

}  // namespace lvx::funwin
