// Text files as the hosts read them: valid UTF-8 is used as it is; anything else is
// taken as GBK (GB18030) and converted, so files written by older versions still open.
#pragma once

#include <string>

#include "lvx/platform/api.h"

namespace lvx::platform {

LVX_PLATFORM_API bool isValidUtf8(const std::string& bytes) noexcept;

// The text in UTF-8; `wasUtf8` (if given) tells which encoding it was read in. A byte
// that is GB18030 neither becomes '?', or with `keepBytes` the character
// kKeptByteBase + byte, which encodeGbk turns back into the byte, so that a text that
// is written back unchanged keeps every byte it was read with.
LVX_PLATFORM_API std::string decodeText(const std::string& bytes, bool* wasUtf8 = nullptr,
                                        bool keepBytes = false);

// The last private-use characters, U+10FF00-U+10FFFF, stand for kept bytes.
inline constexpr char32_t kKeptByteBase = 0x10FF00;

// UTF-8 to GB18030, which holds every character; a kept byte becomes its byte again, and
// a byte that is not UTF-8 is written as it is.
LVX_PLATFORM_API std::string encodeGbk(const std::string& text);

}  // namespace lvx::platform
