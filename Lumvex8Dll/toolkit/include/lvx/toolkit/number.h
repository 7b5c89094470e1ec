// The one number printer of the system: a double with n significant digits, in the
// shorter of fixed and exponential form, trailing zeros dropped (3 prints as "3", 0.1
// as "0.1", 1e20 as "1e+20"). Result printers, `out`, `gcvt` and the tests all use it.
#pragma once

#include <cstddef>
#include <string>

#include "lumvex32.h"

namespace lvx::toolkit {

// The significant digits of a real result.
inline constexpr int kResultDigits = 16;

// Writes x with `digits` significant digits into `out` (always terminated when `size`
// is not 0); returns the length the full text has.
int formatNumber(double x, int digits, char* out, std::size_t size) noexcept;

std::string formatNumber(double x, int digits = kResultDigits);

// A complex number: its real part, then, when the imaginary part is not 0, "+" if it is
// positive, the imaginary part and "i" (1+2i, 3-0.5i, 4). Same contract as above.
int formatComplex(Complex z, int digits, char* out, std::size_t size) noexcept;

std::string formatComplex(Complex z, int digits = kResultDigits);

}  // namespace lvx::toolkit
