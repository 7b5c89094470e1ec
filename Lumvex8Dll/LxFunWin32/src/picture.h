// The pictures of FFW_BITMAP controls, read from their files as every other file is
// read: only a regular file of a bounded size, never a pipe or a device.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace lvx::funwin {

// Reads the picture in `file` (any format the window system reads). A file that is not
// a regular file, is empty or larger than the hosts' file limit (256 MiB), or holds no
// picture gives a null image. The file's type is checked before it is opened and it is
// opened without blocking, so a FIFO or a device never holds the calling thread up.
QImage readPicture(const std::string& file);

}  // namespace lvx::funwin
