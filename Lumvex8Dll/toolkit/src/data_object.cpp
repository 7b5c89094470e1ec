// Handles in real values.
#include "lvx/toolkit/data_object.h"

#include <cstring>

namespace lvx::toolkit {

void* handleOf(double value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits & UINT32_MAX));
}

double valueOf(const void* handle) noexcept {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace lvx::toolkit
