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

namespace {

// The four UTF-8 bytes of the character that keeps `byte`.
void appendKeptByte(std::string& out, unsigned char byte) {
  const char32_t c = kKeptByteBase + byte;
  out += static_cast<char>(0xF0 | (c >> 18));
  out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// Whether a kept byte's character starts at `i`; its byte in `byte`.
bool keptByteAt(const std::string& text, std::size_t i, unsigned char* byte) {
  if (i + 4 > text.size()) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data() + i);
  // U+10FF00-U+10FFFF: F4 8F BC..BF 80..BF.
  if (s[0] != 0xF4 || s[1] != 0x8F || s[2] < 0xBC || s[2] > 0xBF || (s[3] & 0xC0) != 0x80)
    return false;
  *byte = static_cast<unsigned char>(((s[2] & 0x03) << 6) | (s[3] & 0x3F));
  return true;
}

// Converts `in` with `cd` onto the end of `out`; a byte it cannot convert is passed to
// `stray`, which appends what stands for it.
template <typename Stray>
void convert(iconv_t cd, const char* data, std::size_t size, std::string& out, Stray stray) {
  char* in = const_cast<char*>(data);
  std::size_t inLeft = size;
  std::size_t used = out.size();
  out.resize(used + size * 2 + 16);
  while (inLeft > 0) {
    char* to = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    used = static_cast<std::size_t>(to - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(used);
    stray(out, static_cast<unsigned char>(*in));
    used = out.size();
    out.resize(used + inLeft * 2 + 16);
    ++in;
    --inLeft;
  }
  out.resize(used);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // ready for the next piece
}

}  // namespace

std::string decodeText(const std::string& bytes, bool* wasUtf8, bool keepBytes) {
  if (isValidUtf8(bytes)) {
    if (wasUtf8) *wasUtf8 = true;
    return bytes;
  }
  if (wasUtf8) *wasUtf8 = false;
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out;
  convert(cd, bytes.data(), bytes.size(), out, [keepBytes](std::string& o, unsigned char b) {
    // A byte that is not GB18030 either.
    if (keepBytes) {
      appendKeptByte(o, b);
    } else {
      o += '?';
    }
  });
  iconv_close(cd);
  return out;
}

std::string encodeGbk(const std::string& text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out;
  const auto asIs = [](std::string& o, unsigned char b) { o += static_cast<char>(b); };
  std::size_t piece = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char byte = 0;
    if (!keptByteAt(text, i, &byte)) {
      ++i;
      continue;
    }
    convert(cd, text.data() + piece, i - piece, out, asIs);
    out += static_cast<char>(byte);
    i += 4;
    piece = i;
  }
  convert(cd, text.data() + piece, text.size() - piece, out, asIs);
  iconv_close(cd);
  return out;
}

}  // namespace lvx::platform
