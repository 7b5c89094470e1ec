// The exported entry of an extension library, written once: a library names its init
// and free functions and gets `LumvexDll`.
//
//   LVX_DEFINE_LIBRARY_ENTRY(initialise, release)
//
// `initialise(void* hEngine)` runs when the low byte of Init is not zero, `release`
// (taking the engine handle or nothing) when it is; their int32_t result is the entry's
// (0 failure). Nothing thrown leaves the entry: any exception answers 0.
#pragma once

#include <cstdint>
#include <type_traits>

#include "lumvex_dll.h"

namespace lvx::toolkit {

template <class Init, class Free>
int32_t runEntry(void* hEngine, int32_t init, Init initialise, Free release) noexcept {
  try {
    if (init & 0xFF) return initialise(hEngine);
    if constexpr (std::is_invocable_v<Free, void*>) {
      return release(hEngine);
    } else {
      return release();
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace lvx::toolkit

#define LVX_DEFINE_LIBRARY_ENTRY(initialise, release)                    \
  LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {             \
    return ::lvx::toolkit::runEntry(hEngine, Init, initialise, release); \
  }
