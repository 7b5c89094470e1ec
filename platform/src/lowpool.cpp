// The low-address pool: chunks mapped below 4 GiB, each carved into blocks of one size
// class (a multiple of 16 bytes), with a stack of freed blocks per class.
//
// The pool's bookkeeping lives on the ordinary heap, outside the blocks, so a stray write
// into a block can never corrupt it, and a pointer that is not a live block (a second
// free among them) is recognised and ignored.
#include "lvx/platform/lowpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Blocks hold pointers to heap memory (an expression record to its arrays): the leak
// checker must scan the pool's chunks like any other root.
#define LVX_ROOT_REGION(p, n) __lsan_register_root_region((p), (n))
#define LVX_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define LVX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define LVX_POISON(p, n) ((void)(p), (void)(n))
#define LVX_UNPOISON(p, n) ((void)(p), (void)(n))
#define LVX_ROOT_REGION(p, n) ((void)(p), (void)(n))
#endif

namespace lvx::platform {
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kLowAllocMax / kGranule;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uintptr_t kLimit = std::uintptr_t{1} << 32;

// Where address hints start and how far a refused hint moves on.
constexpr std::uintptr_t kHintFirst = std::uintptr_t{1} << 30;
constexpr std::uintptr_t kHintStep = std::uintptr_t{16} << 20;

static_assert(kLowAllocMax % kGranule == 0);
static_assert(sizeof(void*) == 8, "the pool is written for 64-bit address spaces");

struct Chunk {
  std::uintptr_t base = 0;
  std::size_t blockSize = 0;
  std::size_t blockCount = 0;
  std::size_t carved = 0;  // blocks handed out from the untouched end so far
  std::bitset<kChunkBytes / kGranule> live;
};

struct SizeClass {
  Chunk* carving = nullptr;  // the chunk new blocks are carved from
  std::size_t blocks = 0;    // blocks in all chunks of this class
  std::vector<void*> freed;  // capacity always covers `blocks`: freeing never allocates
};

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<Chunk>> chunks;  // sorted by base
  SizeClass classes[kClasses];
  std::uintptr_t nextHint = kHintFirst;
};

// Never destroyed: blocks may be freed while the program shuts down, by deliverables
// whose own destructors run after this library's.
Pool& pool() {
  alignas(Pool) static unsigned char storage[sizeof(Pool)];
  static Pool* instance = new (storage) Pool();
  return *instance;
}

bool isLow(const void* p, std::size_t bytes) {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  return at < kLimit && bytes <= kLimit - at;
}

void* mapAt(std::uintptr_t hint, std::size_t bytes, int extraFlags) {
  void* p = mmap(reinterpret_cast<void*>(hint), bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (!isLow(p, bytes)) {
    munmap(p, bytes);
    return nullptr;
  }
  return p;
}

// Asks for the mapping at a series of low addresses; the kernel takes a hint when the
// range is free and otherwise places the mapping high, which does not count. One pass
// over the low range at most.
void* mapWithHints(Pool& pool, std::size_t bytes) {
  const std::size_t tries = (kLimit - kHintFirst) / kHintStep;
  for (std::size_t i = 0; i < tries; ++i) {
    if (pool.nextHint < kHintFirst || pool.nextHint > kLimit - bytes) pool.nextHint = kHintFirst;
    std::uintptr_t hint = pool.nextHint;
    if (void* p = mapAt(hint, bytes, 0)) {
      pool.nextHint = reinterpret_cast<std::uintptr_t>(p) + bytes;
      return p;
    }
    pool.nextHint = hint + kHintStep;
  }
  return nullptr;
}

void* mapChunkAnywhereLow(Pool& pool) {
#if defined(__x86_64__) && defined(MAP_32BIT)
  if (void* p = mapAt(0, kChunkBytes, MAP_32BIT)) return p;
#endif
  return mapWithHints(pool, kChunkBytes);
}

void* mapChunk(Pool& pool) {
  void* p = mapChunkAnywhereLow(pool);
  if (p) LVX_ROOT_REGION(p, kChunkBytes);
  return p;
}

// Adds a chunk to a size class; false when no low memory (or no heap) is left.
bool addChunk(Pool& pool, std::size_t cls) {
  void* memory = mapChunk(pool);
  if (memory == nullptr) return false;
  try {
    auto chunk = std::make_unique<Chunk>();
    chunk->base = reinterpret_cast<std::uintptr_t>(memory);
    chunk->blockSize = (cls + 1) * kGranule;
    chunk->blockCount = kChunkBytes / chunk->blockSize;

    SizeClass& sc = pool.classes[cls];
    sc.freed.reserve(sc.blocks + chunk->blockCount);
    pool.chunks.reserve(pool.chunks.size() + 1);

    auto at = std::upper_bound(
        pool.chunks.begin(), pool.chunks.end(), chunk->base,
        [](std::uintptr_t base, const std::unique_ptr<Chunk>& c) { return base < c->base; });
    sc.carving = chunk.get();
    sc.blocks += chunk->blockCount;
    pool.chunks.insert(at, std::move(chunk));
  } catch (...) {
    munmap(memory, kChunkBytes);
    return false;
  }
  LVX_POISON(memory, kChunkBytes);
  return true;
}

// The chunk holding `p`, or null.
Chunk* chunkOf(Pool& pool, std::uintptr_t p) {
  auto after = std::upper_bound(
      pool.chunks.begin(), pool.chunks.end(), p,
      [](std::uintptr_t at, const std::unique_ptr<Chunk>& c) { return at < c->base; });
  if (after == pool.chunks.begin()) return nullptr;
  Chunk* chunk = std::prev(after)->get();
  return p - chunk->base < kChunkBytes ? chunk : nullptr;
}

// The index of the live block starting at `p` within its chunk, or -1.
std::ptrdiff_t liveIndex(const Chunk& chunk, std::uintptr_t p) {
  std::uintptr_t offset = p - chunk.base;
  if (offset % chunk.blockSize != 0) return -1;
  std::size_t index = offset / chunk.blockSize;
  if (index >= chunk.carved || !chunk.live.test(index)) return -1;
  return static_cast<std::ptrdiff_t>(index);
}

}  // namespace

void* lowAlloc(std::size_t size) noexcept {
  if (size == 0 || size > kLowAllocMax) return nullptr;
  const std::size_t cls = (size - 1) / kGranule;
  const std::size_t blockSize = (cls + 1) * kGranule;
  void* block = nullptr;
  try {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    SizeClass& sc = p.classes[cls];
    if (!sc.freed.empty()) {
      block = sc.freed.back();
      sc.freed.pop_back();
    } else {
      if (sc.carving == nullptr || sc.carving->carved == sc.carving->blockCount) {
        if (!addChunk(p, cls)) return nullptr;
      }
      Chunk& chunk = *sc.carving;
      block = reinterpret_cast<void*>(chunk.base + chunk.carved * blockSize);
      ++chunk.carved;
    }
    Chunk* chunk = chunkOf(p, reinterpret_cast<std::uintptr_t>(block));
    chunk->live.set((reinterpret_cast<std::uintptr_t>(block) - chunk->base) / blockSize);
  } catch (...) {
    return nullptr;
  }
  // The block is ours alone now.
  LVX_UNPOISON(block, blockSize);
  std::memset(block, 0, blockSize);
  LVX_POISON(static_cast<char*>(block) + size, blockSize - size);
  return block;
}

void lowFree(void* block) noexcept {
  if (block == nullptr) return;
  try {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto at = reinterpret_cast<std::uintptr_t>(block);
    Chunk* chunk = chunkOf(p, at);
    if (chunk == nullptr) return;
    std::ptrdiff_t index = liveIndex(*chunk, at);
    if (index < 0) return;
    chunk->live.reset(static_cast<std::size_t>(index));
    LVX_POISON(block, chunk->blockSize);
    p.classes[chunk->blockSize / kGranule - 1].freed.push_back(block);
  } catch (...) {
    // Only the lock can throw here, and then the block stays allocated.
  }
}

bool lowOwned(const void* block) noexcept {
  if (block == nullptr) return false;
  try {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto at = reinterpret_cast<std::uintptr_t>(block);
    Chunk* chunk = chunkOf(p, at);
    return chunk != nullptr && liveIndex(*chunk, at) >= 0;
  } catch (...) {
    return false;
  }
}

}  // namespace lvx::platform
