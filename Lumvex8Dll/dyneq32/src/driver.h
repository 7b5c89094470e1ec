// The frame every registered function runs in, and the driver of the whole-interval
// functions. The work of an integration is split three ways: a stepper advances the
// solution over one output step (the method's formula, and the control of its substeps
// where it has one), the driver walks the output grid and fills the columns of z, and
// the frame comes first of all and checks the arguments.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dyneq.h"

namespace lvx::dyneq {

// The frame of a registered function: nothing at all while a run error is pending; then
// `check(&arguments)`, which records the first failing check as the function's run
// error; then `body(arguments)`. The function's value is the body's, or 0 when the body
// has none, when a run error was pending or when a check failed.
template <typename Arguments, typename Check, typename Body>
double entryFrame(Check&& check, Body&& body) {
  if (errorPending()) return 0;
  Arguments arguments;
  if (!check(&arguments)) return 0;
  if constexpr (std::is_void_v<std::invoke_result_t<Body&, Arguments&>>) {
    body(arguments);
    return 0;
  } else {
    return body(arguments);
  }
}

// The frame of an initial-value function with the argument list `shape`: body(problem)
// runs on the checked problem. The value is always 0.
template <typename Body>
double problemFrame(const Shape& shape, const double* x, void* hCall, Body&& body) {
  return entryFrame<Problem>([&](Problem* p) { return checkProblem(shape, x, hCall, p); },
                             [&](const Problem& p) { body(p); });
}

// A stepper of a whole-interval function is made from the checked problem and has
//   bool ready() const:            false when its scratch could not be had (nothing
//                                  is written then, not even column 0);
//   const double* operator()(j):   advances the solution from t + (j - 1) h, the time of
//                                  column j - 1, to t + j h, for j = 1 .. k - 1 in turn,
//                                  and answers where its n new values are; null when the
//                                  step could not be taken.
// The driver: column 0 gets y[0 .. n-1]; column j gets the values of step j. The
// integration ends, leaving z as far as it got, when a step could not be taken, when a
// run error became pending (a failing derivative or a stop) or when the new values are
// not finite.
template <typename Stepper>
void fillColumns(const Problem& p, Stepper& step) {
  p.storeColumn(0, p.y);
  for (int32_t j = 1; j < p.k; ++j) {
    const double* values = step(j);
    if (!values || mustEnd(values, p.n)) return;
    p.storeColumn(j, values);
  }
}

// A whole-interval function: the frame, the stepper made from the problem, the driver.
template <const Shape& shape, typename Stepper>
double integrateColumns(const double* x, void* hCall) {
  static_assert(shape.wholeInterval, "the driver fills the columns of z");
  return problemFrame(shape, x, hCall, [](const Problem& p) {
    Stepper step(p);
    if (step.ready()) fillColumns(p, step);
  });
}

}  // namespace lvx::dyneq
