// The ODE library's state, the problem every integrator works on (its arguments checked
// in one place, the derivative expression, the arrays), and every registered function.
#pragma once

#include <cstdint>

#include "lumvex_dll.h"
#include "lvx/toolkit/arguments.h"

namespace lvx::dyneq {

using toolkit::fail;
using toolkit::Object;

struct State {
  dll::Engine e;
  toolkit::DataTypes data;  // the data-object library's query and real_s
};

State& state();

inline const dll::Engine& engine() {
  return state().e;
}
inline const toolkit::DataTypes& dataTypes() {
  return state().data;
}

// Whether a run error is pending: every function returns at once on entry, and long
// integrations end within a step (a stop from the run monitor or Ctrl+C is one).
inline bool errorPending() {
  return engine().TestRunErr() != 0;
}

// The right-hand side y' = f(t, y) of n equations: a real expression with parameters
// t, y1 ... yn, d1 ... dn that assigns f(t, y) to d1 ... dn.
class Derivative {
 public:
  Derivative() = default;
  Derivative(void* handle, double* para, int32_t n) : handle_(handle), para_(para), n_(n) {}

  int64_t size() const { return n_; }
  // d := f(t, y); d and y hold n values each (d may be y) and are not the expression's
  // parameters. Allocates nothing.
  void operator()(double t, const double* y, double* d) const;
  // Evaluations so far by this object.
  int64_t evaluations() const { return evaluations_; }

 private:
  void* handle_ = nullptr;
  double* para_ = nullptr;
  int32_t n_ = 0;
  mutable int64_t evaluations_ = 0;
};

// The most equations a function takes: the derivative expression has 2n + 1 parameters,
// a count the engine keeps in 32 bits. A larger n is refused as n < 2 is (code 1), so
// that every size computed from n (2n + 1, the work space of y, the scratch vectors)
// is computed without overflow.
inline constexpr int32_t kMaxEquations = (INT32_MAX - 1) / 2;

// The shapes of the initial-value functions' argument lists:
//   one-step:        n, name, t, y, h [, eps]
//   whole-interval:  n, name, t, y, h, k, z [, eps]
struct Shape {
  const char* name;      // the function's name, for its run errors
  bool wholeInterval;    // k and z follow h
  bool hasEps;           // eps is the last argument
  int32_t yPerEquation;  // y must hold at least this many times n elements
};

// An initial-value problem with its arguments checked.
struct Problem {
  int32_t n = 0;
  Derivative f;
  double t = 0;
  double* y = nullptr;  // y[0 .. n-1] the initial values, then work space
  int32_t yLength = 0;
  double h = 0;
  int32_t k = 0;        // whole-interval: the columns of z
  double* z = nullptr;  // whole-interval: n rows of k values, row after row
  double eps = 0;

  // Column j of z: element (i, j) is z[i * k + j].
  void storeColumn(int32_t j, const double* values) const {
    for (int64_t i = 0; i < n; ++i)
      z[static_cast<int64_t>(i) * k + j] = values[i];
  }
};

// Checks the arguments x[0..] of an initial-value function in the library's order:
// 1 2 <= n <= kMaxEquations; 2 the name is a string of the calling expression; 3 a real expression
// of that name is visible; 4 it has 2n + 1 parameters; 5 y (and z) are real arrays; 6 y is
// one-dimensional (and z two-dimensional); 7 one-step: y holds yPerEquation * n values,
// whole-interval: k >= 1, h > 0 (and eps > 0); 8 one-step: h > 0 (and eps > 0),
// whole-interval: y holds yPerEquation * n values and z is n by k. The first failure is
// recorded as run error (2, name, code) and the answer is false.
bool checkProblem(const Shape& shape, const double* x, void* hCall, Problem* out);

// A count argument as a 32-bit integer (truncated); false when it is NaN or outside the
// 32-bit range.
bool countOf(double v, int32_t* out);

}  // namespace lvx::dyneq

// ---- registered functions (the registration table is in entry.cpp) ----
#define LVX_DYNEQ_FUNCTION(name) double LVX_CALL name(int32_t m, double* x, void* hCall)

namespace lvx::dyneq {
// fixed and variable step one-step methods (onestep.cpp)
LVX_DYNEQ_FUNCTION(elr1);
LVX_DYNEQ_FUNCTION(elr2);
LVX_DYNEQ_FUNCTION(wity);
LVX_DYNEQ_FUNCTION(rkt1);
LVX_DYNEQ_FUNCTION(rkt2);
LVX_DYNEQ_FUNCTION(gil1);
LVX_DYNEQ_FUNCTION(gil2);
// extrapolation and multistep methods (multistep.cpp, extrapolation.cpp)
LVX_DYNEQ_FUNCTION(mrsn);
LVX_DYNEQ_FUNCTION(pbs1);
LVX_DYNEQ_FUNCTION(pbs2);
LVX_DYNEQ_FUNCTION(gjfq);
LVX_DYNEQ_FUNCTION(adms);
LVX_DYNEQ_FUNCTION(hamg);
LVX_DYNEQ_FUNCTION(tnr1);
LVX_DYNEQ_FUNCTION(tnr2);
// the stiff solver (gear.cpp) and the boundary-value solver (dfte.cpp)
LVX_DYNEQ_FUNCTION(gear);
LVX_DYNEQ_FUNCTION(dfte);
}  // namespace lvx::dyneq
