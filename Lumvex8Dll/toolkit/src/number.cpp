// The number printer.
#include "lvx/toolkit/number.h"

#include <cstdio>

namespace lvx::toolkit {

int formatNumber(double x, int digits, char* out, std::size_t size) noexcept {
  return std::snprintf(out, size, "%.*g", digits, x);
}

std::string formatNumber(double x, int digits) {
  char buf[64];
  formatNumber(x, digits, buf, sizeof buf);
  return buf;
}

int formatComplex(Complex z, int digits, char* out, std::size_t size) noexcept {
  if (z.im == 0) return formatNumber(z.re, digits, out, size);
  return std::snprintf(out, size, "%.*g%s%.*gi", digits, z.re, z.im > 0 ? "+" : "", digits, z.im);
}

std::string formatComplex(Complex z, int digits) {
  char buf[128];
  formatComplex(z, digits, buf, sizeof buf);
  return buf;
}

}  // namespace lvx::toolkit
