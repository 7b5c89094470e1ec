// The classical Runge-Kutta step.
#include "stepping.h"

namespace lvx::dyneq {

void rk4Step(const Derivative& f, double t, const double* y, double h, double* out, double* work) {
  const int64_t n = f.size();
  double* k1 = work;
  double* k2 = work + n;
  double* k3 = work + 2 * n;
  double* next = work + 3 * n;  // the argument of each stage, then k4
  f(t, y, k1);
  for (int64_t i = 0; i < n; ++i)
    next[i] = y[i] + h / 2 * k1[i];
  f(t + h / 2, next, k2);
  for (int64_t i = 0; i < n; ++i)
    next[i] = y[i] + h / 2 * k2[i];
  f(t + h / 2, next, k3);
  for (int64_t i = 0; i < n; ++i)
    next[i] = y[i] + h * k3[i];
  f(t + h, next, next);
  for (int64_t i = 0; i < n; ++i)
    out[i] = y[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + next[i]);
}

}  // namespace lvx::dyneq
