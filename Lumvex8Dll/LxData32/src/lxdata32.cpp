// LxData32: data objects for scripts and for the libraries that take them as
// arguments: real arrays of one or more dimensions, and zero-filled byte strings.
//
// The headers (lvx/toolkit/data_object.h has the layout) are taken from the
// low-address pool, so that their addresses fit in 32 bits; descriptor and data share
// one heap block.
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

#include "lvx/platform/lowpool.h"
#include "lvx/toolkit/arguments.h"
#include "lvx/toolkit/data_object.h"
#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/keys.h"
#include "lvx/toolkit/registration.h"

namespace {

namespace tk = lvx::toolkit;
using tk::Object;
using tk::ObjectHeader;

// Type identifiers, published as the integer constants real_s and char_s. 0 is a type
// no library accepts.
constexpr int32_t kNoType = 0;
constexpr int32_t kRealArrayType = 1;
constexpr int32_t kStringType = 2;

// The most elements of an array, and the most bytes of a string.
constexpr double kMaxElements = 134217728.0;  // 2^27

static_assert(sizeof(ObjectHeader) <= lvx::platform::kLowAllocMax);

lvx::dll::Engine g_engine;
bool g_initialised = false;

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
    const std::size_t words =
        static_cast<std::size_t>(tk::descriptorWords(static_cast<int32_t>(sizes.size())));
    const std::size_t descriptorBytes = (words * sizeof(int32_t) + 7) / 8 * 8;
    const std::size_t dataBytes = static_cast<std::size_t>(total) * elementBytes;
    void* block = std::calloc(1, descriptorBytes + dataBytes + 1);
    if (!block) return nullptr;
    auto* header = static_cast<ObjectHeader*>(lvx::platform::lowAlloc(sizeof(ObjectHeader)));
    if (!header || reinterpret_cast<std::uintptr_t>(header) > UINT32_MAX) {
      lvx::platform::lowFree(header);
      std::free(block);
      return nullptr;
    }
    header->descriptor = static_cast<int32_t*>(block);
    header->data = static_cast<char*>(block) + descriptorBytes;
    header->descriptor[tk::kDescriptorLengthWord] = static_cast<int32_t>(words);
    header->descriptor[tk::kElementsWord] = static_cast<int32_t>(total);
    for (std::size_t i = 0; i < sizes.size(); ++i)
      header->descriptor[tk::kFirstSizeWord + i] = sizes[i];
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
    ObjectHeader* header = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = live_.find(handle);
      if (it == live_.end()) return false;
      header = static_cast<ObjectHeader*>(const_cast<void*>(it->first));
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
    const Object object = Object::at(handle);
    out.assign(object.bytes(),
               strnlen(object.bytes(), static_cast<std::size_t>(object.elements())));
    return true;
  }

  void releaseAll() noexcept {
    std::unordered_map<const void*, int32_t> all;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all.swap(live_);
    }
    for (const auto& entry : all)
      destroy(static_cast<ObjectHeader*>(const_cast<void*>(entry.first)));
  }

 private:
  static void destroy(ObjectHeader* header) noexcept {
    std::free(header->descriptor);
    lvx::platform::lowFree(header);
  }

  mutable std::mutex mutex_;
  std::unordered_map<const void*, int32_t> live_;
};

Objects g_objects;

void runError(const char* function, int32_t code, void* hCall) {
  tk::fail(g_engine, LVX_ERR_REAL, function, code, hCall);
}

// A size argument: a number from 1 to 2^27, its fraction dropped; 0 otherwise (NaN
// included).
int32_t sizeOf(double value) {
  if (!(value >= 1.0 && value < kMaxElements + 1.0)) return 0;
  return static_cast<int32_t>(value);
}

// ---- the type query (key IsLxData) ----

void LVX_CALL IsLxData(void* handle, int32_t* typeOut) {
  if (typeOut) *typeOut = g_objects.type(handle);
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
  const void* handle = g_objects.make(kRealArrayType, sizes, total, sizeof(double));
  if (!handle) {
    runError(kName, 3, hCall);
    return 0;
  }
  return tk::valueOf(handle);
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
    handle = g_objects.make(kStringType, sizes, size, 1);
  } catch (...) {
  }
  if (!handle) {
    runError(kName, 2, hCall);
    return 0;
  }
  return tk::valueOf(handle);
}

// FreeData(h): frees a live object of any type.
double LVX_CALL FreeData(int32_t, double* args, void* hCall) {
  if (!g_objects.release(tk::handleOf(args[0]))) runError("FreeData", 1, hCall);
  return 0;
}

// OutString(h): writes a string object's text through the host's DllMessage.
double LVX_CALL OutString(int32_t, double* args, void* hCall) {
  static const char kName[] = "OutString";
  std::string text;
  try {
    if (!g_objects.text(tk::handleOf(args[0]), text)) {
      runError(kName, 1, hCall);
      return 0;
    }
  } catch (...) {
    runError(kName, 2, hCall);
    return 0;
  }
  tk::output(g_engine, text.c_str());
  return 0;
}

// ---- registration ----

tk::RegistrationRow g_constants[] = {
    tk::intConstRow(tk::kRealArrayTypeName, kRealArrayType),
    tk::intConstRow(tk::kStringTypeName, kStringType),
    tk::endRow(),
};

tk::RegistrationRow g_functions[] = {
    tk::functionRow("NewRealArray", &NewRealArray, -2),
    tk::functionRow("NewString", &NewString, 0),
    tk::functionRow("FreeData", &FreeData, 0),
    tk::functionRow("OutString", &OutString, 0),
    tk::endRow(),
};

void unregisterAll() {
  tk::unregisterTable(g_engine, g_constants);
  tk::unregisterTable(g_engine, g_functions);
  tk::withdraw(g_engine, tk::kIsLxDataKey, &keepQuery);
}

int32_t initialise(void* hEngine) {
  if (g_initialised) return 0;
  if (!g_engine.bind(hEngine,
                     {"TestRunErr", "SetRunErr", "SetFunction", "SetConst", "DeleteConstOrFunction",
                      "InsertKey", "SearchKey", "DeletePrivateKey"})) {
    return 0;
  }
  if (tk::insert(g_engine, tk::kIsLxDataKey, reinterpret_cast<void*>(&IsLxData), &keepQuery) != 0) {
    return 0;
  }
  // Without both identifiers no other library could recognise the objects.
  if (!tk::registerTable(g_engine, g_constants, "LxData32注册常量失败！")) {
    unregisterAll();
    return 0;
  }
  tk::registerTable(g_engine, g_functions, "LxData32注册函数失败！");
  g_initialised = true;
  return 1;
}

int32_t release() {
  if (g_initialised) {
    unregisterAll();
    g_initialised = false;
  }
  g_objects.releaseAll();
  return 1;
}

}  // namespace

LVX_DEFINE_LIBRARY_ENTRY(initialise, release)
