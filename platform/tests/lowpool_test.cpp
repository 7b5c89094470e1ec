/*
 * Puts lowAlloc, lowFree and lowOwned through single blocks, thousands of live blocks, reuse, bad
 * frees and use from several threads. Blocks must lie below 4 GiB, start on 16-byte boundaries and
 * arrive zeroed. Several tests fill a block with a pattern computed from a seed and recompute it
 * later, so a stray write from a neighbouring block shows up as a mismatch. The pool is shared by
 * the whole process, so the tests give back the blocks they took.
 */
#include "lvx/platform/lowpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace lvx::platform;

namespace {

// An exclusive end: a block may finish exactly here, with its last byte at 0xFFFFFFFF, which is
// why the checks allow equality.
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

std::uintptr_t address(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

bool allBytes(const void* p, std::size_t size, unsigned char value) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
}

// A byte pattern that differs from block to block and from byte to byte.
void fill(void* p, std::size_t size, std::uint32_t seed) {
  // The cast keeps the low eight bits, so byte values wrap: with seed 7 the first byte is 217 and
  // the byte at index 39 is 0. Seeds that differ by a multiple of 256 give the same pattern.
  auto* bytes = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(seed * 31 + i);
}
bool holds(const void* p, std::size_t size, std::uint32_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<unsigned char>(seed * 31 + i)) return false;
  }
  return true;
}

TEST(LowPool, BlocksAreLowAlignedZeroedAndWritable) {
  const std::size_t sizes[] = {1, 8, 15, 16, 17, 40, 48, 100, 255, kLowAllocMax};
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* p = lowAlloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_LE(address(p) + size, k4GiB);
    EXPECT_EQ(address(p) % 16, 0u);
    EXPECT_TRUE(allBytes(p, size, 0));
    EXPECT_TRUE(lowOwned(p));
    fill(p, size, static_cast<std::uint32_t>(size));
    blocks.emplace_back(p, size);
  }
  for (auto [p, size] : blocks) {
    EXPECT_TRUE(holds(p, size, static_cast<std::uint32_t>(size))) << size;
    lowFree(p);
    EXPECT_FALSE(lowOwned(p));
  }
}

TEST(LowPool, RefusesZeroAndOversizeRequests) {
  const std::size_t sizes[] = {0, kLowAllocMax + 1, 4096, std::size_t{1} << 40,
                               std::numeric_limits<std::size_t>::max()};
  // The largest std::size_t would wrap to a small number if anything were added to it before the
  // limit check, and so slip past.
  for (std::size_t size : sizes) {
    EXPECT_EQ(lowAlloc(size), nullptr) << size;
  }
}

TEST(LowPool, ManyLiveBlocksAcrossChunksNeverOverlap) {
  // Well over a megabyte in all, so every size class spans several chunks.
  struct Block {
    void* p;
    std::size_t size;
  };
  std::vector<Block> blocks;
  for (std::uint32_t i = 0; i < 30000; ++i) {
    std::size_t size = 1 + (i * 37) % kLowAllocMax;
    void* p = lowAlloc(size);
    ASSERT_NE(p, nullptr) << i;
    ASSERT_LE(address(p) + size, k4GiB);
    fill(p, size, i);
    blocks.push_back({p, size});
  }
  for (std::uint32_t i = 0; i < blocks.size(); ++i) {
    // The index is the seed used for filling, so this has to run before the sort changes the
    // order.
    ASSERT_TRUE(holds(blocks[i].p, blocks[i].size, i)) << i;
  }
  std::sort(blocks.begin(), blocks.end(),
            [](const Block& a, const Block& b) { return address(a.p) < address(b.p); });
  // In address order, comparing neighbours is enough to rule out overlap between any two blocks.
  // Equality is fine: the blocks then touch.
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    ASSERT_LE(address(blocks[i - 1].p) + blocks[i - 1].size, address(blocks[i].p));
  }
  for (const Block& b : blocks)
    lowFree(b.p);
}

TEST(LowPool, FreedBlocksAreReusedAndComeBackZeroed) {
  // Sizes within one class share blocks.
  constexpr std::size_t kCount = 3000;
  std::set<void*> freed;
  for (std::size_t i = 0; i < kCount; ++i) {
    void* p = lowAlloc(40);
    ASSERT_NE(p, nullptr);
    // Leaves non-zero bytes behind, so that zeroes in the second round show the pool cleared the
    // block.
    std::memset(p, 0xA5, 40);
    freed.insert(p);
  }
  for (void* p : freed)
    lowFree(p);

  std::vector<void*> again;
  for (std::size_t i = 0; i < kCount; ++i) {
    void* p = lowAlloc(33);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(freed.count(p) == 1) << p;
    EXPECT_TRUE(allBytes(p, 33, 0)) << p;
    again.push_back(p);
  }
  for (void* p : again)
    lowFree(p);
}

TEST(LowPool, FreeIgnoresWhatIsNotALiveBlock) {
  void* p = lowAlloc(48);
  ASSERT_NE(p, nullptr);
  fill(p, 48, 7);

  int onStack = 0;
  auto onHeap = std::make_unique<char[]>(64);
  // The last two point into the live block. The one at +16 is aligned like a real block start, so
  // alignment alone cannot give it away.
  void* strangers[] = {nullptr, &onStack, onHeap.get(), static_cast<char*>(p) + 16,
                       static_cast<char*>(p) + 1};
  for (void* s : strangers) {
    lowFree(s);
    EXPECT_FALSE(lowOwned(s));
  }
  EXPECT_TRUE(lowOwned(p));
  EXPECT_TRUE(holds(p, 48, 7));

  // A second free must not let the block out twice.
  lowFree(p);
  lowFree(p);
  EXPECT_FALSE(lowOwned(p));
  // Had the second free been accepted, p could be queued twice and both of these calls could
  // return it.
  void* a = lowAlloc(48);
  void* b = lowAlloc(48);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  lowFree(a);
  lowFree(b);
}

TEST(LowPool, SeveralThreadsShareThePool) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<int> problems{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &problems] {
      std::mt19937 random(static_cast<unsigned>(t) + 1);
      struct Live {
        void* p;
        std::size_t size;
        std::uint32_t seed;
      };
      std::vector<Live> live;
      auto release = [&](std::size_t at) {
        // The pattern is checked before the free, because afterwards another thread may be given
        // the block. The last entry then fills the gap, as the order of live does not matter.
        if (!holds(live[at].p, live[at].size, live[at].seed)) ++problems;
        lowFree(live[at].p);
        live[at] = live.back();
        live.pop_back();
      };
      for (int round = 0; round < kRounds; ++round) {
        if (live.size() >= 64 || (!live.empty() && random() % 3 == 0)) {
          release(random() % live.size());
          continue;
        }
        std::size_t size = 1 + random() % kLowAllocMax;
        void* p = lowAlloc(size);
        if (p == nullptr || address(p) + size > k4GiB || address(p) % 16 != 0 ||
            !allBytes(p, size, 0)) {
          ++problems;
          continue;
        }
        // Unique over the threads, since round stays below kRounds: thread 3 at round 5 gets
        // 60005.
        auto seed = static_cast<std::uint32_t>(t * kRounds + round);
        fill(p, size, seed);
        live.push_back({p, size, seed});
      }
      while (!live.empty())
        release(live.size() - 1);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(problems.load(), 0);
}

}  // namespace
