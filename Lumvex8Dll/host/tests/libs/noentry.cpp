// A shared library that is no extension library: it exports a function, but not
// LumvexDll.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t lvx_host_test_not_an_entry(void* hEngine,
                                                                                     int32_t init) {
  return hEngine != nullptr && init != 0 ? 1 : 0;
}
