// Text files as the hosts read them: valid UTF-8 is used as it is; anything else is
// taken as GBK (GB18030) and converted, so files written by older versions still open.
#pragma once

#include <string>

#include "lvx/platform/api.h"

namespace lvx::platform {

LVX_PLATFORM_API bool isValidUtf8(const std::string& bytes) noexcept;

// The text in UTF-8; `wasUtf8` (if given) tells which encoding it was read in.
LVX_PLATFORM_API std::string decodeText(const std::string& bytes, bool* wasUtf8 = nullptr);

}  // namespace lvx::platform
