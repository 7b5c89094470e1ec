// Reading the pictures of FFW_BITMAP controls.
#include "picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <string>

#include "lvx/host/source_file.h"

namespace lvx::funwin {

QImage readPicture(const std::string& file) {
  // Only a regular file of a size hosts read: a pipe or a device never blocks the
  // caller.
  std::string read;
  if (!host::readFileBytes(file, &read) || read.empty()) return {};
  QByteArray bytes = QByteArray::fromRawData(read.data(), static_cast<qsizetype>(read.size()));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  // Qt's reader refuses a picture whose pixels would take more than its allocation
  // limit, so a small file cannot unpack into a huge image.
  QImageReader reader(&buffer);
  return reader.read();
}

}  // namespace lvx::funwin
