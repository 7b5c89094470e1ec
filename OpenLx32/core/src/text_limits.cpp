// The floor rule of the windows' text limits.
#include "lvx/openlx/text_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lvx::openlx {
namespace {

int32_t truncated(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

}  // namespace

double setTextLimit(TextWindow* window, double request) {
  if (!window) return 0;
  const int32_t n = truncated(request);
  if (n != 0) {
    const int64_t floor64 = int64_t{window->textLength()} + kLimitHeadroom;
    const int32_t floor =
        static_cast<int32_t>(std::min<int64_t>(floor64, std::numeric_limits<int32_t>::max()));
    window->setLimit(std::max(n, floor));
    if (window->limit() < floor) window->setLimit(floor);
  }
  return window->limit();
}

}  // namespace lvx::openlx
