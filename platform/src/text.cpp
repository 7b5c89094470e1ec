/*
 * Turns text of uncertain encoding into UTF-8. Bytes that pass a strict UTF-8 check come back
 * unchanged; other input is converted from GB18030 through iconv, with '?' for each byte that
 * cannot be converted. The check has to come first, since valid UTF-8 can often be read as GB18030
 * too, giving wrong characters.
 */
#include "lvx/platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace lvx::platform {

bool isValidUtf8(const std::string& bytes) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int follow = 0;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      follow = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      follow = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      follow = 3;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(follow) >= n) return false;  // cut short
    // The mask leaves 5, 4 or 3 payload bits for 1, 2 or 3 following bytes: E4 B8 AD gives 4, then
    // 0x138, then 0x4E2D.
    unsigned cp = c & (0x3F >> follow);
    for (int k = 1; k <= follow; ++k) {
      const unsigned char f = s[i + k];
      if ((f & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (f & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(follow) + 1;
  }
  return true;
}

std::string decodeText(const std::string& bytes, bool* wasUtf8) {
  if (isValidUtf8(bytes)) {
    if (wasUtf8) *wasUtf8 = true;
    return bytes;
  }
  if (wasUtf8) *wasUtf8 = false;
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  // Without a converter the bytes come back as they are, with *wasUtf8 already false.
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so `to` is rebuilt from its offset. iconv has already
      // advanced `in` past what it converted, so the next round continues there.
      const std::size_t used = static_cast<std::size_t>(to - out.data());
      out.resize(out.size() * 2);
      to = out.data() + used;
      outLeft = out.size() - used;
    } else {
      // A byte that is not GB18030 either: keep a replacement character and go on.
      const std::size_t used = static_cast<std::size_t>(to - out.data());
      if (outLeft < 4) {
        out.resize(out.size() * 2);
        to = out.data() + used;
        outLeft = out.size() - used;
      }
      *to++ = '?';
      --outLeft;
      ++in;
      --inLeft;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  iconv_close(cd);
  return out;
}

}  // namespace lvx::platform
