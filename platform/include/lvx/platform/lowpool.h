// The low-address pool: small blocks whose addresses fit in 32 bits.
//
// Expression records and the headers of data objects come from here, so that their
// handles can travel in 32-bit fields. Everything else uses the
// ordinary heap.
//
// Blocks are zero-filled, 16-byte aligned and lie below 4 GiB. The pool is safe to use
// from several threads. There is one pool per process, shared by every deliverable, so a
// block may be freed by any of them. Memory the pool takes from the system stays mapped
// for the life of the process. Nothing here throws.
#pragma once

#include <cstddef>

#include "lvx/platform/api.h"

namespace lvx::platform {

// The largest block the pool hands out.
inline constexpr std::size_t kLowAllocMax = 256;

// A zero-filled block of at least `size` bytes; null when size is 0 or above
// kLowAllocMax, or when no memory below 4 GiB is left.
LVX_PLATFORM_API void* lowAlloc(std::size_t size) noexcept;

// Returns a block to the pool. Null, and anything that is not a live block of this pool
// (a second free included), is ignored.
LVX_PLATFORM_API void lowFree(void* p) noexcept;

// True when `p` is the start of a live block of this pool.
LVX_PLATFORM_API bool lowOwned(const void* p) noexcept;

}  // namespace lvx::platform
