// The data objects of the data-object library (LxData32) as every library sees them.
//
// A handle is the address of a two-word header {descriptor, data}; it fits in 32 bits
// and travels in the low 32 bits of a real value's bit pattern. The descriptor is int32
// words: [0] dimensions + 2, [1] the total number of elements (a string: its size in
// bytes), [2..] the size of each dimension. The data are doubles, row after row, or
// bytes.
#pragma once

#include <cstdint>

namespace lvx::toolkit {

// The names of the integer constants that hold the type identifiers of real arrays and
// of byte strings.
inline constexpr const char* kRealArrayTypeName = "real_s";
inline constexpr const char* kStringTypeName = "char_s";

// What a handle points at.
struct ObjectHeader {
  int32_t* descriptor;
  void* data;
};

// The descriptor words.
inline constexpr int32_t kDescriptorLengthWord = 0;  // dimensions + 2
inline constexpr int32_t kElementsWord = 1;
inline constexpr int32_t kFirstSizeWord = 2;

// The number of descriptor words of an object of `dimensions` dimensions.
constexpr int32_t descriptorWords(int32_t dimensions) {
  return dimensions + kFirstSizeWord;
}

// The handle in the low 32 bits of `value`.
void* handleOf(double value) noexcept;
// The real value that carries `handle` (which must fit in 32 bits).
double valueOf(const void* handle) noexcept;

// The parts of an object.
struct Object {
  int32_t* descriptor = nullptr;
  void* data = nullptr;

  // The object behind a live handle.
  static Object at(const void* handle) {
    const auto* header = static_cast<const ObjectHeader*>(handle);
    return {header->descriptor, header->data};
  }
  int32_t dimensions() const { return descriptor[kDescriptorLengthWord] - kFirstSizeWord; }
  int32_t elements() const { return descriptor[kElementsWord]; }
  int32_t size(int32_t d) const { return descriptor[kFirstSizeWord + d]; }
  double* reals() const { return static_cast<double*>(data); }
  char* bytes() const { return static_cast<char*>(data); }
};

}  // namespace lvx::toolkit
