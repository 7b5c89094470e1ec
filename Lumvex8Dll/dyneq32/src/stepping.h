// What several integrators share: the classical fourth-order Runge-Kutta step and the
// variable-step rule of the one-step functions (passes with 1, 2, 4, ... substeps until
// two successive end values agree to eps), which also gives the multistep methods their
// starting values.
#pragma once

#include <cstdint>

#include "dyneq.h"

namespace lvx::dyneq {

// The most passes the variable-step rule makes: the substep is halved at most this many
// times (2^kMaxHalvings substeps in the last pass). A derivative that never lets two
// passes agree (infinities, NaN, a discontinuity) ends the step there.
inline constexpr int32_t kMaxHalvings = 20;

// One classical Runge-Kutta step of length h from (t, y): out := y(t + h). `work` holds
// at least kRk4Blocks * n doubles and overlaps neither y nor out; out may be y.
inline constexpr int32_t kRk4Blocks = 4;
void rk4Step(const Derivative& f, double t, const double* y, double h, double* out, double* work);

// The variable-step rule over [t, t + h] for a one-step method `substep(t, h, in, out)`
// (out := the method's value at t + h from in at t; it may use its own scratch):
// pass p uses 2^p substeps of h / 2^p from `start`; after each pass the largest
// absolute difference between its end value and the previous pass's (for the first
// pass: `start`) is taken, and the rule stops as soon as it is below eps. `out` gets the
// last pass's end value; `previous` and `current` are scratch of n doubles each (none
// may overlap). False when kMaxHalvings was reached without agreement, when a run error
// became pending (a stop), or when the values stopped being finite; out then holds the
// last pass's values.
template <typename Substep>
bool halvingStep(int64_t n, double t, double h, double eps, const double* start, double* out,
                 double* previous, double* current, Substep&& substep);

}  // namespace lvx::dyneq

#include "stepping_impl.h"
