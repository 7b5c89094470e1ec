// The one-step integrators: improved Euler (Heun), Witty's method, the classical
// Runge-Kutta method and Gill's form of it. The whole-interval functions take k - 1
// fixed steps and fill the columns of z; the one-step functions take one step h, refined
// by step halving until two passes agree to eps, and write y(t + h) into y[0 .. n-1].
//
// Whole-interval functions carry the solution in y[0 .. n-1] (at the end it holds the
// last column written). Every integration ends, leaving the arrays as far as they got,
// when a run error becomes pending (a failing derivative or a stop) or the values stop
// being finite; the functions return 0 in every case.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "dyneq.h"
#include "stepping.h"

namespace lvx::dyneq {
namespace {

constexpr Shape kElr1{"elr1", true, false, 1};
constexpr Shape kElr2{"elr2", false, true, 4};
constexpr Shape kWity{"wity", true, false, 2};
constexpr Shape kRkt1{"rkt1", true, false, 2};
constexpr Shape kRkt2{"rkt2", false, true, 5};
constexpr Shape kGil1{"gil1", false, true, 5};
constexpr Shape kGil2{"gil2", true, true, 5};

// Gill's coefficients in their decimal form: a and b weigh each stage's
// increment, c gives the time of the next stage as a fraction of the step.
constexpr double kGillA[4] = {0.5, 0.29289321881, 1.7071067812, 0.166666667};
constexpr double kGillB[4] = {2, 1, 1, 2};
constexpr double kGillC[4] = {0.5, 0.5, 1, 1};
// The weight of each stage's slope in the round-off accumulator q: the stage's a for
// the first three, 1/2 for the last, which brings q back to zero at the end of a step in
// exact arithmetic; what remains is the rounding error the next step corrects.
constexpr double kGillQ[4] = {0.5, 0.29289321881, 1.7071067812, 0.5};

// Vectors a method needs beyond its share of y, allocated once per call and never on
// the derivative's path; null when the memory is not there (the function then ends).
std::unique_ptr<double[]> scratch(int64_t count) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<size_t>(count)]);
}

bool allFinite(const double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The common frame of every function: nothing at all while a run error is pending, the
// arguments checked, then `body` on the problem. The value is always 0.
template <typename Body>
double solve(const Shape& shape, const double* x, void* hCall, Body&& body) {
  if (errorPending()) return 0;
  Problem p;
  if (checkProblem(shape, x, hCall, &p)) body(p);
  return 0;
}

// The whole interval with fixed steps: column 0 gets the initial values, then for
// j = 1 .. k-1 `step(tj)` advances y[0 .. n-1] in place from tj = t + (j-1)h to tj + h
// (false: it could not) and column j gets the result.
template <typename Step>
void acrossInterval(const Problem& p, Step&& step) {
  p.storeColumn(0, p.y);
  for (int32_t j = 1; j < p.k; ++j) {
    if (!step(p.t + static_cast<double>(j - 1) * p.h)) return;
    if (errorPending() || !allFinite(p.y, p.n)) return;
    p.storeColumn(j, p.y);
  }
}

// One step h from (t, y[0 .. n-1]) by the halving rule, the result in y[0 .. n-1]. The
// rule's vectors live in y: the start value in y[n ..], the previous and current pass
// ends in y[2n ..] and y[3n ..]; y[4n ..] is left to the method.
template <typename Substep>
bool halvedStep(const Problem& p, double t, Substep&& substep) {
  const int64_t n = p.n;
  double* start = p.y + n;
  std::copy(p.y, p.y + n, start);
  return halvingStep(n, t, p.h, p.eps, start, p.y, p.y + 2 * n, p.y + 3 * n, substep);
}

// Improved Euler: p = y + h f(t, y); q = y + h f(t + h, p); out = (p + q) / 2. `work`
// holds 2n doubles; out may be y.
void heunStep(const Derivative& f, double t, const double* y, double h, double* out, double* work) {
  const int64_t n = f.size();
  double* d = work;
  double* predicted = work + n;
  f(t, y, d);
  for (int64_t i = 0; i < n; ++i)
    predicted[i] = y[i] + h * d[i];
  f(t + h, predicted, d);
  for (int64_t i = 0; i < n; ++i)
    out[i] = (predicted[i] + y[i] + h * d[i]) / 2;
}

// Gill's step of length h from t, in place on y, with the round-off accumulator q
// (carried from one step to the next) and d, n doubles of scratch.
void gillStep(const Derivative& f, double t, double h, double* y, double* q, double* d) {
  const int64_t n = f.size();
  double at = t;
  for (int32_t s = 0; s < 4; ++s) {
    f(at, y, d);
    for (int64_t i = 0; i < n; ++i) {
      const double k = h * d[i];
      const double r = kGillA[s] * (k - kGillB[s] * q[i]);
      y[i] += r;
      q[i] += 3 * r - kGillQ[s] * k;
    }
    at = t + kGillC[s] * h;
  }
}

// Gill's method as a substep of the halving rule: q starts at zero with each pass (its
// first substep starts exactly at the step's start) and is carried through the pass.
class GillSubstep {
 public:
  GillSubstep(const Derivative& f, double stepStart, double* q, double* d)
      : f_(f), stepStart_(stepStart), q_(q), d_(d) {}

  void operator()(double t, double h, const double* in, double* out) const {
    const int64_t n = f_.size();
    if (t == stepStart_) std::fill(q_, q_ + n, 0.0);
    std::copy(in, in + n, out);
    gillStep(f_, t, h, out, q_, d_);
  }

 private:
  const Derivative& f_;
  double stepStart_;
  double* q_;
  double* d_;
};

}  // namespace

LVX_DYNEQ_FUNCTION(elr1) {
  (void)m;
  return solve(kElr1, x, hCall, [](const Problem& p) {
    const auto work = scratch(2 * int64_t{p.n});
    if (!work) return;
    acrossInterval(p, [&](double t) {
      heunStep(p.f, t, p.y, p.h, p.y, work.get());
      return true;
    });
  });
}

LVX_DYNEQ_FUNCTION(elr2) {
  (void)m;
  return solve(kElr2, x, hCall, [](const Problem& p) {
    const auto work = scratch(2 * int64_t{p.n});
    if (!work) return;
    halvedStep(p, p.t, [&](double t, double h, const double* in, double* out) {
      heunStep(p.f, t, in, h, out, work.get());
    });
  });
}

// Witty's method: d = f(t, y) once, in y[n .. 2n-1]; each step m = y + (h/2) d,
// g = f(t + h/2, m), y := y + h g, d := 2g - d.
LVX_DYNEQ_FUNCTION(wity) {
  (void)m;
  return solve(kWity, x, hCall, [](const Problem& p) {
    const int64_t n = p.n;
    const auto g = scratch(n);
    if (!g) return;
    double* d = p.y + n;
    bool first = true;
    acrossInterval(p, [&](double t) {
      if (first) {
        p.f(t, p.y, d);
        first = false;
      }
      for (int64_t i = 0; i < n; ++i)
        g[i] = p.y[i] + p.h / 2 * d[i];
      p.f(t + p.h / 2, g.get(), g.get());
      for (int64_t i = 0; i < n; ++i) {
        p.y[i] += p.h * g[i];
        d[i] = 2 * g[i] - d[i];
      }
      return true;
    });
  });
}

LVX_DYNEQ_FUNCTION(rkt1) {
  (void)m;
  return solve(kRkt1, x, hCall, [](const Problem& p) {
    const auto work = scratch(4 * int64_t{p.n});
    if (!work) return;
    acrossInterval(p, [&](double t) {
      rk4Step(p.f, t, p.y, p.h, p.y, work.get());
      return true;
    });
  });
}

LVX_DYNEQ_FUNCTION(rkt2) {
  (void)m;
  return solve(kRkt2, x, hCall, [](const Problem& p) {
    const auto work = scratch(4 * int64_t{p.n});
    if (!work) return;
    halvedStep(p, p.t, [&](double t, double h, const double* in, double* out) {
      rk4Step(p.f, t, in, h, out, work.get());
    });
  });
}

LVX_DYNEQ_FUNCTION(gil1) {
  (void)m;
  return solve(kGil1, x, hCall, [](const Problem& p) {
    const auto q = scratch(p.n);
    if (!q) return;
    halvedStep(p, p.t, GillSubstep(p.f, p.t, q.get(), p.y + 4 * p.n));
  });
}

LVX_DYNEQ_FUNCTION(gil2) {
  (void)m;
  return solve(kGil2, x, hCall, [](const Problem& p) {
    const auto q = scratch(p.n);
    if (!q) return;
    acrossInterval(
        p, [&](double t) { return halvedStep(p, t, GillSubstep(p.f, t, q.get(), p.y + 4 * p.n)); });
  });
}

}  // namespace lvx::dyneq
