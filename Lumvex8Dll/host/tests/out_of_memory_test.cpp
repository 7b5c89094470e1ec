// Loading a list when memory runs out: the host's out-of-memory box, nothing of the
// list loaded, and the libraries held before kept or freed as the host does.
//
// This program replaces the global allocation functions: while g_failLarge is set, every
// request of 64 KiB or more fails, as it would on an exhausted heap. Of everything a
// list load allocates, only the handle array of a long list is that large.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "host_fixture.h"

// The replacements below pair malloc with free; the compiler cannot see that and would
// take every delete of this file for a mismatched free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> g_failLarge{false};
constexpr std::size_t kLarge = 64 * 1024;

void* allocate(std::size_t size) noexcept {
  if (g_failLarge.load(std::memory_order_relaxed) && size >= kLarge) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace lvx::hosttest {
namespace {

INSTANTIATE_TEST_SUITE_P(Hosts, EachHost, ::testing::Values(kEditor, kAutoRunner),
                         [](const ::testing::TestParamInfo<Host>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(EachHost, AListThatCannotBeHeldLoadsNothing) {
  LibrarySet set = makeSet();
  set.loadList(quoted(kProbeB), ListMode::Append);
  // A slot for every quote: over ten thousand slots, beyond what can be had.
  std::string list = quoted(kProbeA);
  for (int i = 0; i < 5000; ++i)
    list += "\"\"";
  g_journal.clear();

  g_failLarge = true;
  set.loadList(list);
  g_failLarge = false;

  EXPECT_EQ(boxes(), (std::vector<Box>{{"内存分配失败！", host().loadFailed}}));
  if (host().kind == HostKind::Editor) {
    EXPECT_EQ(g_journal, Strings{"b:0"});  // the old set was freed first
    EXPECT_EQ(set.count(), 0);
  } else {
    EXPECT_EQ(g_journal, Strings{});
    EXPECT_EQ(set.handles(), std::vector{handleOf(kProbeB)});
  }

  // Memory back: the same list loads (the empty paths are reported one by one).
  set.loadList(list);
  EXPECT_EQ(set.count(), host().kind == HostKind::Editor ? 1 : 2);
  EXPECT_EQ(boxes().size(), 1u + 5000u);
}

}  // namespace
}  // namespace lvx::hosttest
