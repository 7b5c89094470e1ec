// The text limits of the code and output windows as programs set them (SetCodeWinMax,
// SetOutWinMax).
#pragma once

#include "lvx/openlx/windows.h"

namespace lvx::openlx {

// A window keeps room for at least this many bytes beyond its current text.
inline constexpr int32_t kLimitHeadroom = 10;

// `request` truncated to an integer (clamped to the 32-bit range; not a number counts
// as 0). 0 leaves the limit alone; any other value becomes the window's limit, but never
// less than its text length + kLimitHeadroom, even when the window itself settles
// lower. The answer is the limit in effect afterwards (0 without a window).
double setTextLimit(TextWindow* window, double request);

}  // namespace lvx::openlx
