// LxData32: data objects for scripts and for the libraries that take them as
// arguments: real arrays of one or more dimensions, and zero-filled byte strings.
//
// A handle is the address of a two-word header {descriptor, data} taken from the
// low-address pool, so it fits in 32 bits and travels in the low 32 bits of a real
// value's bit pattern. The descriptor is int32 words: dimensions + 2, the total number
// of elements (a string: its size in bytes), then the size of each dimension. The data
// are doubles, row after row, or bytes. Descriptor and data share one heap block.
//
// Every live object is kept in a table, and a handle is looked up there before anything
// reads it: numbers that scripts pass are never dereferenced unless they are live
// objects of this library. The type query published under the key `IsLxData` answers
// kNoType for everything else.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/platform/lowpool.h"

namespace {

// Type identifiers, published as the integer constants real_s and char_s. 0 is a type
// no library accepts.
constexpr int32_t kNoType = 0;
constexpr int32_t kRealArrayType = 1;
constexpr int32_t kStringType = 2;

// The most elements of an array, and the most bytes of a string.
constexpr double kMaxElements = 134217728.0;  // 2^27

constexpr char kQueryKey[] = "IsLxData";
constexpr int32_t kQueryKeyLength = 8;
constexpr char kDllMessageKey[] = "DllMessage";
constexpr int32_t kDllMessageKeyLength = 10;

constexpr int32_t kRealKind = 2;  // run errors of real functions

struct Header {
  int32_t* descriptor;
  void* data;
};
static_assert(sizeof(Header) <= lvx::platform::kLowAllocMax);

lvx::dll::Engine gEngine;
bool gInitialised = false;

// The live objects: header address -> type.
class Objects {
 public:
  ~Objects() { releaseAll(); }

  // A new zero-filled object, or null when memory is short. `sizes` are the sizes of
  // the dimensions; `total` their product; `elementBytes` the size of one element.
  void* make(int32_t type, const std::vector<int32_t>& sizes, int64_t total,
             std::size_t elementBytes) noexcept {
    // The descriptor is padded to 8 bytes so the data that follow are aligned for
    // doubles; one hidden zero byte after the data ends every string.
    const std::size_t words = sizes.size() + 2;
    const std::size_t descriptorBytes = (words * sizeof(int32_t) + 7) / 8 * 8;
    const std::size_t dataBytes = static_cast<std::size_t>(total) * elementBytes;
    void* block = std::calloc(1, descriptorBytes + dataBytes + 1);
    if (!block) return nullptr;
    auto* header = static_cast<Header*>(lvx::platform::lowAlloc(sizeof(Header)));
    if (!header || reinterpret_cast<std::uintptr_t>(header) > UINT32_MAX) {
      lvx::platform::lowFree(header);
      std::free(block);
      return nullptr;
    }
    header->descriptor = static_cast<int32_t*>(block);
    header->data = static_cast<char*>(block) + descriptorBytes;
    header->descriptor[0] = static_cast<int32_t>(words);
    header->descriptor[1] = static_cast<int32_t>(total);
    for (std::size_t i = 0; i < sizes.size(); ++i)
      header->descriptor[2 + i] = sizes[i];
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      live_.emplace(header, type);
    } catch (...) {
      destroy(header);
      return nullptr;
    }
    return header;
  }

  // The type of a live object; kNoType for anything else.
  int32_t type(const void* handle) const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_.find(handle);
    return it == live_.end() ? kNoType : it->second;
  }

  // Frees a live object; false when `handle` is not one.
  bool release(const void* handle) noexcept {
    Header* header = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = live_.find(handle);
      if (it == live_.end()) return false;
      header = static_cast<Header*>(const_cast<void*>(it->first));
      live_.erase(it);
    }
    destroy(header);
    return true;
  }

  // The text of a live string object: its bytes up to the first zero byte or its size.
  // False when `handle` is not a live string; throws when memory is short.
  bool text(const void* handle, std::string& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_.find(handle);
    if (it == live_.end() || it->second != kStringType) return false;
    const auto* header = static_cast<const Header*>(handle);
    const auto* bytes = static_cast<const char*>(header->data);
    out.assign(bytes, strnlen(bytes, static_cast<std::size_t>(header->descriptor[1])));
    return true;
  }

  void releaseAll() noexcept {
    std::unordered_map<const void*, int32_t> all;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all.swap(live_);
    }
    for (const auto& entry : all)
      destroy(static_cast<Header*>(const_cast<void*>(entry.first)));
  }

 private:
  static void destroy(Header* header) noexcept {
    std::free(header->descriptor);
    lvx::platform::lowFree(header);
  }

  mutable std::mutex mutex_;
  std::unordered_map<const void*, int32_t> live_;
};

Objects gObjects;

// ---- handles in real values ----

const void* handleOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bits & UINT32_MAX));
}

double valueOf(const void* handle) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void runError(const char* function, int32_t code, void* hCall) {
  if (gEngine.TestRunErr() == 0) gEngine.SetRunErr(kRealKind, function, code, 0, hCall);
}

// A size argument: a number from 1 to 2^27, its fraction dropped; 0 otherwise (NaN
// included).
int32_t sizeOf(double value) {
  if (!(value >= 1.0 && value < kMaxElements + 1.0)) return 0;
  return static_cast<int32_t>(value);
}

// ---- the type query (key IsLxData) ----

void LVX_CALL IsLxData(void* handle, int32_t* typeOut) {
  if (typeOut) *typeOut = gObjects.type(handle);
}

// The key's destructor: the query lives as long as the library.
void LVX_CALL keepQuery(void*) {}

// ---- script functions ----

// NewRealArray(n1, n2, ...): a zero-filled real array of one or more dimensions.
double LVX_CALL NewRealArray(int32_t m, double* args, void* hCall) {
  static const char kName[] = "NewRealArray";
  if (m < 0) {
    runError(kName, 1, hCall);
    return 0;
  }
  std::vector<int32_t> sizes;
  try {
    sizes.reserve(static_cast<std::size_t>(m) + 1);
  } catch (...) {
    runError(kName, 3, hCall);
    return 0;
  }
  int64_t total = 1;
  for (int32_t i = 0; i <= m; ++i) {
    const int32_t size = sizeOf(args[i]);
    total *= size;
    if (size == 0 || total > static_cast<int64_t>(kMaxElements)) {
      runError(kName, 2, hCall);
      return 0;
    }
    sizes.push_back(size);
  }
  const void* handle = gObjects.make(kRealArrayType, sizes, total, sizeof(double));
  if (!handle) {
    runError(kName, 3, hCall);
    return 0;
  }
  return valueOf(handle);
}

// NewString(size): a zero-filled byte string of `size` bytes.
double LVX_CALL NewString(int32_t, double* args, void* hCall) {
  static const char kName[] = "NewString";
  const int32_t size = sizeOf(args[0]);
  if (size == 0) {
    runError(kName, 1, hCall);
    return 0;
  }
  std::vector<int32_t> sizes;
  const void* handle = nullptr;
  try {
    sizes.push_back(size);
    handle = gObjects.make(kStringType, sizes, size, 1);
  } catch (...) {
  }
  if (!handle) {
    runError(kName, 2, hCall);
    return 0;
  }
  return valueOf(handle);
}

// FreeData(h): frees a live object of any type.
double LVX_CALL FreeData(int32_t, double* args, void* hCall) {
  if (!gObjects.release(handleOf(args[0]))) runError("FreeData", 1, hCall);
  return 0;
}

// OutString(h): writes a string object's text through the host's DllMessage.
double LVX_CALL OutString(int32_t, double* args, void* hCall) {
  static const char kName[] = "OutString";
  std::string text;
  try {
    if (!gObjects.text(handleOf(args[0]), text)) {
      runError(kName, 1, hCall);
      return 0;
    }
  } catch (...) {
    runError(kName, 2, hCall);
    return 0;
  }
  auto out = reinterpret_cast<LvxDllMessage>(
      gEngine.SearchKey(kDllMessageKey, kDllMessageKeyLength, lvx::dll::kHostHookKeyType));
  if (out) out(text.c_str());
  return 0;
}

// ---- registration ----

lvx::dll::RegistrationRow gConstants[] = {
    lvx::dll::intConstRow("real_s", kRealArrayType),
    lvx::dll::intConstRow("char_s", kStringType),
    lvx::dll::endRow(),
};

lvx::dll::RegistrationRow gFunctions[] = {
    lvx::dll::functionRow("NewRealArray", LVX_REAL_FUNC, reinterpret_cast<void*>(&NewRealArray),
                          -2),
    lvx::dll::functionRow("NewString", LVX_REAL_FUNC, reinterpret_cast<void*>(&NewString), 0),
    lvx::dll::functionRow("FreeData", LVX_REAL_FUNC, reinterpret_cast<void*>(&FreeData), 0),
    lvx::dll::functionRow("OutString", LVX_REAL_FUNC, reinterpret_cast<void*>(&OutString), 0),
    lvx::dll::endRow(),
};

void unregisterAll() {
  lvx::dll::unregisterTable(gEngine, gConstants);
  lvx::dll::unregisterTable(gEngine, gFunctions);
  gEngine.DeletePrivateKey(kQueryKey, kQueryKeyLength, lvx::dll::kPublishedKeyType, &keepQuery);
}

int32_t initialise(void* hEngine) {
  if (gInitialised) return 0;
  if (!gEngine.bind(hEngine,
                    {"TestRunErr", "SetRunErr", "SetFunction", "SetConst", "DeleteConstOrFunction",
                     "InsertKey", "SearchKey", "DeletePrivateKey"})) {
    return 0;
  }
  void* existing = nullptr;
  if (gEngine.InsertKey(kQueryKey, kQueryKeyLength, lvx::dll::kPublishedKeyType,
                        reinterpret_cast<void*>(&IsLxData), &keepQuery, &existing) != 0) {
    return 0;
  }
  // Without both identifiers no other library could recognise the objects.
  if (!lvx::dll::registerTable(gEngine, gConstants, "LxData32注册常量失败！")) {
    unregisterAll();
    return 0;
  }
  lvx::dll::registerTable(gEngine, gFunctions, "LxData32注册函数失败！");
  gInitialised = true;
  return 1;
}

int32_t release() {
  if (gInitialised) {
    unregisterAll();
    gInitialised = false;
  }
  gObjects.releaseAll();
  return 1;
}

}  // namespace

LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {
  try {
    return (Init & 0xFF) ? initialise(hEngine) : release();
  } catch (...) {
    return 0;
  }
}
