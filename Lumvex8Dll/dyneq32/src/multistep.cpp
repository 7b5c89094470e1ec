// The multistep integrators over k - 1 steps of length h: the bilateral method (gjfq),
// the Adams-Bashforth-Moulton predictor-corrector (adms) and Hamming's
// predictor-modifier-corrector (hamg). Each takes its starting values with the
// variable-step Runge-Kutta step to accuracy eps and keeps its history of solution
// values and derivatives in y, whose first n elements serve as one of the history slots.
// A stop, a run error of the derivative or values that stop being finite end the
// integration; the columns stored until then stay in z.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dyneq.h"
#include "stepping.h"

namespace lvx::dyneq {
namespace {

constexpr Shape kGjfq{"gjfq", true, true, 9};
constexpr Shape kAdms{"adms", true, true, 9};
constexpr Shape kHamg{"hamg", true, true, 13};

// The most corrector evaluations of one bilateral step: each one costs a derivative
// evaluation and shrinks the change by about h/3 times the equation's Lipschitz
// constant, so a few suffice for any sensible h. When ten do not bring two successive
// values within eps (a step too long for the equation), the last one is taken.
constexpr int32_t kMaxCorrections = 10;

bool allFinite(const double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Column j of z into `out`.
void loadColumn(const Problem& p, int32_t j, double* out) {
  for (int32_t i = 0; i < p.n; ++i)
    out[i] = p.z[static_cast<int64_t>(i) * p.k + j];
}

// The newest of `count` history slots goes first: the oldest slot's storage becomes
// slot 0, to be overwritten with the new value.
template <int32_t count>
void age(double* (&slots)[count]) {
  std::rotate(slots, slots + count - 1, slots + count);
}

// The integration ends here: a stop or another run error is pending, or the new values
// are not finite.
bool mustEnd(const double* v, int64_t n) {
  return errorPending() || !allFinite(v, n);
}

// Copies y into column 0 and makes the first `count` steps with the variable-step
// Runge-Kutta step to accuracy eps, each stored in its column; y ends with the last
// value. `work` holds 7n doubles. False when the integration has to end.
bool startingSteps(const Problem& p, int32_t count, double* y, double* work) {
  const int64_t n = p.n;
  double* out = work;
  double* previous = work + n;
  double* current = work + 2 * n;
  double* stages = work + 3 * n;
  const auto rungeKutta = [&](double t, double h, const double* in, double* end) {
    rk4Step(p.f, t, in, h, end, stages);
  };
  p.storeColumn(0, y);
  for (int32_t j = 1; j <= count; ++j) {
    const double t = p.t + (j - 1) * p.h;
    // Without agreement the finest pass's value is the best there is.
    halvingStep(n, t, p.h, p.eps, y, out, previous, current, rungeKutta);
    if (mustEnd(out, n)) return false;
    std::copy(out, out + n, y);
    p.storeColumn(j, y);
  }
  return true;
}

// The derivative at the stored point of column j.
void derivativeAt(const Problem& p, int32_t j, double* scratch, double* d) {
  loadColumn(p, j, scratch);
  p.f(p.t + j * p.h, scratch, d);
}

}  // namespace

// The bilateral method: the explicit two-step predictor
//   p = 5 y[k-1] - 4 y[k] + 2h (2 f[k] + f[k-1])
// and the implicit two-step formula
//   q = 4 y[k] - 3 y[k-1] + (2h/3) (f[k+1] - 2 f[k] - 2 f[k-1])
// are both of third order with opposite error terms, so the solution lies between them
// and their mean is of fourth order. The mean (p + q)/2 is corrected with f[k+1] taken
// at the previous mean until two successive means agree to eps.
LVX_DYNEQ_FUNCTION(gjfq) {
  (void)m;
  if (errorPending()) return 0;
  Problem p;
  if (!checkProblem(kGjfq, x, hCall, &p)) return 0;
  const int64_t n = p.n;
  const double h = p.h;
  double* w = p.y + n;
  double* ys[2] = {p.y, w};            // y[k], y[k-1]
  double* fs[2] = {w + n, w + 2 * n};  // f[k], f[k-1]
  double* predicted = w + 3 * n;
  double* mean = w + 4 * n;
  double* next = w + 5 * n;  // f at the mean
  if (!startingSteps(p, std::min(1, p.k - 1), p.y, w)) return 0;
  if (p.k <= 2) return 0;
  loadColumn(p, 0, ys[1]);
  p.f(p.t, ys[1], fs[1]);
  p.f(p.t + h, ys[0], fs[0]);
  if (mustEnd(fs[0], n)) return 0;
  for (int32_t j = 2; j < p.k; ++j) {
    const double t = p.t + j * h;
    const double *y0 = ys[0], *y1 = ys[1], *f0 = fs[0], *f1 = fs[1];
    for (int64_t i = 0; i < n; ++i) {
      predicted[i] = 5 * y1[i] - 4 * y0[i] + 2 * h * (2 * f0[i] + f1[i]);
      mean[i] = predicted[i];
    }
    for (int32_t pass = 0; pass < kMaxCorrections; ++pass) {
      p.f(t, mean, next);
      double change = 0;
      for (int64_t i = 0; i < n; ++i) {
        const double q = 4 * y0[i] - 3 * y1[i] + 2 * h / 3 * (next[i] - 2 * f0[i] - 2 * f1[i]);
        const double v = (predicted[i] + q) / 2;
        change = std::fmax(change, std::fabs(v - mean[i]));
        mean[i] = v;
      }
      if (mustEnd(mean, n)) return 0;
      if (change < p.eps) break;
    }
    age(ys);
    age(fs);
    std::copy(mean, mean + n, ys[0]);
    p.f(t, ys[0], fs[0]);
    if (mustEnd(fs[0], n)) return 0;
    p.storeColumn(j, ys[0]);
  }
  return 0;
}

// Adams-Bashforth-Moulton of fourth order in PECE form: the predictor
//   p = y[k] + h/24 (55 f[k] - 59 f[k-1] + 37 f[k-2] - 9 f[k-3]),
// one evaluation at p, the corrector
//   y[k+1] = y[k] + h/24 (9 f(p) + 19 f[k] - 5 f[k-1] + f[k-2])
// applied once, and the evaluation at y[k+1] for the next step.
LVX_DYNEQ_FUNCTION(adms) {
  (void)m;
  if (errorPending()) return 0;
  Problem p;
  if (!checkProblem(kAdms, x, hCall, &p)) return 0;
  const int64_t n = p.n;
  const double h = p.h;
  double* y = p.y;
  double* w = p.y + n;
  double* fs[4] = {w, w + n, w + 2 * n, w + 3 * n};  // f[k] ... f[k-3]
  double* predicted = w + 4 * n;
  double* slope = w + 5 * n;  // f at the prediction
  if (!startingSteps(p, std::min(3, p.k - 1), y, w)) return 0;
  if (p.k <= 4) return 0;
  for (int32_t j = 0; j < 4; ++j)
    derivativeAt(p, 3 - j, predicted, fs[j]);
  if (mustEnd(fs[0], n)) return 0;
  for (int32_t j = 4; j < p.k; ++j) {
    const double t = p.t + j * h;
    const double *f0 = fs[0], *f1 = fs[1], *f2 = fs[2], *f3 = fs[3];
    for (int64_t i = 0; i < n; ++i)
      predicted[i] = y[i] + h / 24 * (55 * f0[i] - 59 * f1[i] + 37 * f2[i] - 9 * f3[i]);
    p.f(t, predicted, slope);
    for (int64_t i = 0; i < n; ++i)
      y[i] += h / 24 * (9 * slope[i] + 19 * f0[i] - 5 * f1[i] + f2[i]);
    age(fs);
    p.f(t, y, fs[0]);
    if (mustEnd(y, n) || !allFinite(fs[0], n)) return 0;
    p.storeColumn(j, y);
  }
  return 0;
}

// Hamming's method: the predictor
//   p = y[k-3] + 4h/3 (2 f[k] - f[k-1] + 2 f[k-2]),
// modified with the previous step's difference m = p - 112/121 (p[k] - c[k]) (none
// before the first step), the corrector with f' = f(t[k+1], m)
//   c = (9 y[k] - y[k-2] + 3h (f' + 2 f[k] - f[k-1])) / 8
// and the final value y[k+1] = c + 9/121 (p - c).
LVX_DYNEQ_FUNCTION(hamg) {
  (void)m;
  if (errorPending()) return 0;
  Problem p;
  if (!checkProblem(kHamg, x, hCall, &p)) return 0;
  const int64_t n = p.n;
  const double h = p.h;
  double* w = p.y + n;
  double* ys[4] = {p.y, w, w + n, w + 2 * n};         // y[k] ... y[k-3]
  double* fs[3] = {w + 3 * n, w + 4 * n, w + 5 * n};  // f[k] ... f[k-2]
  double* lastPredicted = w + 6 * n;
  double* lastCorrected = w + 7 * n;
  double* predicted = w + 8 * n;
  double* modified = w + 9 * n;  // then f at the modified value
  if (!startingSteps(p, std::min(3, p.k - 1), p.y, w)) return 0;
  if (p.k <= 4) return 0;
  for (int32_t j = 1; j < 4; ++j)
    loadColumn(p, 3 - j, ys[j]);
  for (int32_t j = 0; j < 3; ++j)
    p.f(p.t + (3 - j) * h, ys[j], fs[j]);
  if (mustEnd(fs[0], n)) return 0;
  std::fill(lastPredicted, lastPredicted + n, 0.0);
  std::fill(lastCorrected, lastCorrected + n, 0.0);
  for (int32_t j = 4; j < p.k; ++j) {
    const double t = p.t + j * h;
    const double *y0 = ys[0], *y2 = ys[2], *y3 = ys[3];
    const double *f0 = fs[0], *f1 = fs[1], *f2 = fs[2];
    for (int64_t i = 0; i < n; ++i) {
      predicted[i] = y3[i] + 4 * h / 3 * (2 * f0[i] - f1[i] + 2 * f2[i]);
      modified[i] = predicted[i] - 112.0 / 121 * (lastPredicted[i] - lastCorrected[i]);
    }
    p.f(t, modified, modified);
    double* corrected = lastCorrected;
    for (int64_t i = 0; i < n; ++i)
      corrected[i] = (9 * y0[i] - y2[i] + 3 * h * (modified[i] + 2 * f0[i] - f1[i])) / 8;
    std::swap(lastPredicted, predicted);
    // The oldest value y[k-3] was only needed by the predictor.
    double* fresh = ys[3];
    for (int64_t i = 0; i < n; ++i)
      fresh[i] = corrected[i] + 9.0 / 121 * (lastPredicted[i] - corrected[i]);
    age(ys);
    age(fs);
    p.f(t, ys[0], fs[0]);
    if (mustEnd(ys[0], n) || !allFinite(fs[0], n)) return 0;
    p.storeColumn(j, ys[0]);
  }
  return 0;
}

}  // namespace lvx::dyneq
