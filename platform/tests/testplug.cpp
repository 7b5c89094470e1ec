// A tiny shared library for the loader tests.
#include <cstring>

namespace {
int gCalls = 0;
}

extern "C" {

// Answers 42; a caller sees that the right library answered.
__attribute__((visibility("default"))) int lvx_test_answer() {
  return 42;
}

// Counts its calls, so tests can tell one loaded copy from another.
__attribute__((visibility("default"))) int lvx_test_count() {
  return ++gCalls;
}

// Uses the C library, so the plugin depends on it and a name it only imports (strlen)
// is reachable through its dependencies but is not one of its own exports.
__attribute__((visibility("default"))) int lvx_test_length(const char* text) {
  return static_cast<int>(std::strlen(text));
}
}
