// The one-step integrators: improved Euler (Heun), Witty's method, the classical
// Runge-Kutta method and Gill's form of it. The whole-interval functions are steppers of
// the column driver, which takes k - 1 fixed steps and fills the columns of z; the
// one-step functions take one step h, refined by step halving until two passes agree to
// eps, and write y(t + h) into y[0 .. n-1].
//
// The steppers advance the solution in place in y[0 .. n-1] (at the end it holds the
// last column written). Every integration ends, leaving the arrays as far as they got,
// when a run error becomes pending (a failing derivative or a stop) or the values stop
// being finite; the functions return 0 in every case.
#include <algorithm>
#include <cstdint>

#include "driver.h"
#include "dyneq.h"
#include "stepping.h"

namespace lvx::dyneq {
namespace {

// Gill's coefficients in their decimal form: a and b weigh each stage's
// increment, c gives the time of the next stage as a fraction of the step.
constexpr int32_t kGillStages = 4;
constexpr double kGillA[kGillStages] = {0.5, 0.29289321881, 1.7071067812, 0.166666667};
constexpr double kGillB[kGillStages] = {2, 1, 1, 2};
constexpr double kGillC[kGillStages] = {0.5, 0.5, 1, 1};
// The weight of each stage's slope in the round-off accumulator q: the stage's a for
// the first three, 1/2 for the last, which brings q back to zero at the end of a step in
// exact arithmetic; what remains is the rounding error the next step corrects.
constexpr double kGillQ[kGillStages] = {0.5, 0.29289321881, 1.7071067812, 0.5};

// The blocks of y under the halving rule: the solution, the start value, the previous
// and the current pass's end values; the method's own work starts at kHalvingMethodBlock.
constexpr int32_t kHalvingStartBlock = 1;
constexpr int32_t kHalvingPreviousBlock = 2;
constexpr int32_t kHalvingCurrentBlock = 3;
constexpr int32_t kHalvingMethodBlock = 4;

// Witty's method keeps its slope d in this block of y.
constexpr int32_t kWittySlopeBlock = 1;

// One step h from (t, y[0 .. n-1]) by the halving rule, the result in y[0 .. n-1]; the
// rule's vectors live in the blocks of y named above.
template <typename Substep>
bool halvedStep(const Problem& p, double t, Substep&& substep) {
  const int64_t n = p.n;
  double* start = p.block(kHalvingStartBlock);
  std::copy(p.y, p.y + n, start);
  return halvingStep(n, t, p.h, p.eps, start, p.y, p.block(kHalvingPreviousBlock),
                     p.block(kHalvingCurrentBlock), substep);
}

// Improved Euler: p = y + h f(t, y); q = y + h f(t + h, p); out = (p + q) / 2. `work`
// holds kHeunBlocks * n doubles; out may be y.
constexpr int32_t kHeunBlocks = 2;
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

// A step formula `formula(f, t, y, h, out, work)` (out may be y) with `blocks` blocks of
// n doubles of work from the heap.
using Formula = void (*)(const Derivative&, double, const double*, double, double*, double*);

// The formula over the grid, in place on y[0 .. n-1].
template <Formula formula, int32_t blocks>
class FormulaStepper {
 public:
  explicit FormulaStepper(const Problem& p) : p_(p), work_(scratch(blocks * int64_t{p.n})) {}
  bool ready() const { return work_ != nullptr; }
  const double* operator()(int32_t j) {
    formula(p_.f, p_.timeAt(j - 1), p_.y, p_.h, p_.y, work_.get());
    return p_.y;
  }

 private:
  const Problem& p_;
  Scratch work_;
};

// The formula as the substep of the halving rule over the one step h of a one-step
// function.
template <Formula formula, int32_t blocks>
void halvedFormula(const Problem& p) {
  const Scratch work = scratch(blocks * int64_t{p.n});
  if (!work) return;
  halvedStep(p, p.t, [&](double t, double h, const double* in, double* out) {
    formula(p.f, t, in, h, out, work.get());
  });
}

// Witty's method: d = f(t, y) once, in its block of y; each step m = y + (h/2) d,
// g = f(t + h/2, m), y := y + h g, d := 2g - d.
class WittyStepper {
 public:
  explicit WittyStepper(const Problem& p)
      : p_(p), g_(scratch(p.n)), d_(p.block(kWittySlopeBlock)) {}
  bool ready() const { return g_ != nullptr; }
  const double* operator()(int32_t j) {
    const int64_t n = p_.n;
    const double t = p_.timeAt(j - 1);
    double* g = g_.get();
    if (j == 1) p_.f(t, p_.y, d_);
    for (int64_t i = 0; i < n; ++i)
      g[i] = p_.y[i] + p_.h / 2 * d_[i];
    p_.f(t + p_.h / 2, g, g);
    for (int64_t i = 0; i < n; ++i) {
      p_.y[i] += p_.h * g[i];
      d_[i] = 2 * g[i] - d_[i];
    }
    return p_.y;
  }

 private:
  const Problem& p_;
  Scratch g_;
  double* d_;
};

// Gill's step of length h from t, in place on y, with the round-off accumulator q
// (carried from one step to the next) and d, n doubles of scratch.
void gillStep(const Derivative& f, double t, double h, double* y, double* q, double* d) {
  const int64_t n = f.size();
  double at = t;
  for (int32_t s = 0; s < kGillStages; ++s) {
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

// Gill's method over the grid, each step by the halving rule; the accumulator q comes
// from the heap, the stage slope from the method's block of y.
class GillStepper {
 public:
  explicit GillStepper(const Problem& p) : p_(p), q_(scratch(p.n)) {}
  bool ready() const { return q_ != nullptr; }
  const double* operator()(int32_t j) {
    const double t = p_.timeAt(j - 1);
    return halvedStep(p_, t, GillSubstep(p_.f, t, q_.get(), p_.block(kHalvingMethodBlock)))
               ? p_.y
               : nullptr;
  }

 private:
  const Problem& p_;
  Scratch q_;
};

}  // namespace

LVX_DYNEQ_FUNCTION(elr1) {
  return integrateColumns<kElr1, FormulaStepper<heunStep, kHeunBlocks>>(x, hCall);
}

LVX_DYNEQ_FUNCTION(elr2) {
  return problemFrame(kElr2, x, hCall, halvedFormula<heunStep, kHeunBlocks>);
}

LVX_DYNEQ_FUNCTION(wity) {
  return integrateColumns<kWity, WittyStepper>(x, hCall);
}

LVX_DYNEQ_FUNCTION(rkt1) {
  return integrateColumns<kRkt1, FormulaStepper<rk4Step, kRk4Blocks>>(x, hCall);
}

LVX_DYNEQ_FUNCTION(rkt2) {
  return problemFrame(kRkt2, x, hCall, halvedFormula<rk4Step, kRk4Blocks>);
}

LVX_DYNEQ_FUNCTION(gil1) {
  return problemFrame(kGil1, x, hCall, [](const Problem& p) {
    const Scratch q = scratch(p.n);
    if (!q) return;
    halvedStep(p, p.t, GillSubstep(p.f, p.t, q.get(), p.block(kHalvingMethodBlock)));
  });
}

LVX_DYNEQ_FUNCTION(gil2) {
  return integrateColumns<kGil2, GillStepper>(x, hCall);
}

}  // namespace lvx::dyneq
