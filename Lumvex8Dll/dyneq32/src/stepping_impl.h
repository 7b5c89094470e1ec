// The variable-step rule's template (included by stepping.h).
#pragma once

#include <cmath>
#include <cstdint>

namespace lvx::dyneq {

template <typename Substep>
bool halvingStep(int64_t n, double t, double h, double eps, const double* start, double* out,
                 double* previous, double* current, Substep&& substep) {
  for (int64_t i = 0; i < n; ++i)
    previous[i] = start[i];
  int64_t substeps = 1;
  double length = h;
  for (int32_t pass = 0; pass <= kMaxHalvings; ++pass) {
    for (int64_t i = 0; i < n; ++i)
      current[i] = start[i];
    for (int64_t j = 0; j < substeps; ++j) {
      substep(t + static_cast<double>(j) * length, length, current, out);
      for (int64_t i = 0; i < n; ++i)
        current[i] = out[i];
      if (errorPending()) return false;
    }
    double change = 0;
    bool finite = true;
    for (int64_t i = 0; i < n; ++i) {
      if (!std::isfinite(current[i])) finite = false;
      change = std::fmax(change, std::fabs(current[i] - previous[i]));
    }
    if (!finite) return false;
    if (change < eps) return true;
    for (int64_t i = 0; i < n; ++i)
      previous[i] = current[i];
    substeps *= 2;
    length /= 2;
  }
  return false;
}

}  // namespace lvx::dyneq
