// Conversions between the number kinds and the truth of a value, as the executors,
// the built-ins and constant folding use them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "lumvex32.h"

namespace lvx {

// A double converted to int32: truncated toward zero; NaN and values outside the
// 32-bit range give INT32_MIN (the value the compilers give such number texts too).
inline int32_t toInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A value is true when it is not 0 (NaN is true); a complex value by its real part.
inline bool truthOf(int32_t v) {
  return v != 0;
}
inline bool truthOf(double v) {
  return v != 0;
}
inline bool truthOf(const Complex& v) {
  return v.re != 0;
}

// Converts a value of one kind into another: to integer by truncation (complex: of
// the real part); integer and real to complex with imaginary part 0; complex to real:
// the real part.
template <class To, class From>
To convert(const From& v) {
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, Complex>) {
    return {static_cast<double>(v), 0};
  } else if constexpr (std::is_same_v<From, Complex>) {
    return convert<To>(v.re);
  } else if constexpr (std::is_same_v<To, int32_t>) {
    return toInt32(v);
  } else {
    return static_cast<To>(v);
  }
}

// A complex destination receiving a real or integer value keeps its imaginary part.
template <class To, class From>
void assignConverted(To& dst, const From& v) {
  if constexpr (std::is_same_v<To, Complex> && !std::is_same_v<From, Complex>) {
    dst.re = static_cast<double>(v);
  } else {
    dst = convert<To>(v);
  }
}

// Numbers that stand for integers (counts, kinds, string indexes) in an argument.
inline int32_t asInt(int32_t v) {
  return v;
}
inline int32_t asInt(double v) {
  return toInt32(v);
}
inline int32_t asInt(const Complex& v) {
  return toInt32(v.re);
}

}  // namespace lvx
