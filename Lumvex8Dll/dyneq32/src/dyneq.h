// The ODE library's state, the problem every integrator works on (its arguments checked
// in one place, the derivative expression, the arrays), the argument lists of all
// seventeen functions, and every registered function.
#pragma once

#include <cstdint>
#include <memory>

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

// Whether the n values of v are all finite.
bool allFinite(const double* v, int64_t n);

// The integration ends here: a stop or another run error is pending, or the new values
// v[0 .. n-1] are not finite.
inline bool mustEnd(const double* v, int64_t n) {
  return errorPending() || !allFinite(v, n);
}

// ---- the arrays ----

// The shapes of the arrays the functions take: y, y0 and tout are vectors, z is a matrix
// with a row for each equation and a column for each output point, stored row after row.
inline constexpr int32_t kVectorDimensions = 1;
inline constexpr int32_t kMatrixDimensions = 2;
inline constexpr int32_t kRowsDimension = 0;
inline constexpr int32_t kColumnsDimension = 1;

inline bool isVector(const Object& a) {
  return a.dimensions() == kVectorDimensions;
}
inline bool isMatrix(const Object& a) {
  return a.dimensions() == kMatrixDimensions;
}
inline bool hasShape(const Object& matrix, int64_t rows, int64_t columns) {
  return matrix.size(kRowsDimension) == rows && matrix.size(kColumnsDimension) == columns;
}

// Column j of the matrix z of `rows` rows and k columns from values[0 .. rows-1], and
// back: element (i, j) is z[i * k + j].
inline void storeColumn(double* z, int64_t rows, int32_t k, int32_t j, const double* values) {
  for (int64_t i = 0; i < rows; ++i)
    z[i * k + j] = values[i];
}
inline void loadColumn(const double* z, int64_t rows, int32_t k, int32_t j, double* values) {
  for (int64_t i = 0; i < rows; ++i)
    values[i] = z[i * k + j];
}

// Vectors a method needs beyond its share of y, allocated once per call and never on
// the derivative's path; null when the memory is not there (the function then ends).
using Scratch = std::unique_ptr<double[]>;
Scratch scratch(int64_t count);

// ---- the right-hand side ----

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

// The highest parameter index (the engine's ParaMax) of a derivative expression of n
// equations: it has the 2n + 1 parameters t, y1 ... yn, d1 ... dn.
inline int64_t derivativeParaMax(int64_t n) {
  return 2 * n;
}

// The most equations a function takes: the derivative expression has 2n + 1 parameters,
// a count the engine keeps in 32 bits. A larger n is refused as n < 2 is (code 1), so
// that every size computed from n (2n + 1, the work space of y, the scratch vectors)
// is computed without overflow.
inline constexpr int32_t kMinEquations = 2;
inline constexpr int32_t kMaxEquations = (INT32_MAX - 1) / 2;

// ---- the initial-value functions' argument lists ----

// The positions of the arguments:
//   one-step:        n, name, t, y, h [, eps]
//   whole-interval:  n, name, t, y, h, k, z [, eps]
enum ProblemArgument : int32_t {
  kArgN = 0,
  kArgName = 1,
  kArgT = 2,
  kArgY = 3,
  kArgH = 4,
  kArgK = 5,  // whole-interval
  kArgZ = 6,  // whole-interval
};
inline constexpr int32_t kOneStepArguments = kArgH + 1;
inline constexpr int32_t kIntervalArguments = 2;  // k and z

// The run-error codes of the argument checks, in the order they are made. The last two
// checks come in the other order for the two kinds of function: a one-step function
// checks y's size before h and eps, a whole-interval one k, h and eps before the sizes.
enum ProblemError : int32_t {
  kErrEquations = 1,  // n outside kMinEquations .. kMaxEquations
  kErrName = 2,       // the name is not a string of the calling expression
  kErrNoExpression = 3,
  kErrParameters = 4,  // the expression does not have 2n + 1 parameters
  kErrNotReal = 5,     // y (or z) is not a real array
  kErrDimensions = 6,  // y is not a vector (or z not a matrix)
  kErrFirstSizes = 7,
  kErrSecondSizes = 8,
};

// The argument list of an initial-value function.
struct Shape {
  const char* name;      // the function's name, for its run errors
  bool wholeInterval;    // k and z follow h
  bool hasEps;           // eps is the last argument
  int32_t yPerEquation;  // y must hold at least this many times n elements

  constexpr int32_t arguments() const {
    return kOneStepArguments + (wholeInterval ? kIntervalArguments : 0) + (hasEps ? 1 : 0);
  }
  constexpr int32_t epsAt() const { return arguments() - 1; }
  // The codes of the size checks: y's room, and the steps (k, h and eps).
  constexpr int32_t roomError() const { return wholeInterval ? kErrSecondSizes : kErrFirstSizes; }
  constexpr int32_t stepsError() const { return wholeInterval ? kErrFirstSizes : kErrSecondSizes; }
};

// The fifteen initial-value functions.
inline constexpr Shape kElr1{"elr1", true, false, 1};
inline constexpr Shape kElr2{"elr2", false, true, 4};
inline constexpr Shape kWity{"wity", true, false, 2};
inline constexpr Shape kRkt1{"rkt1", true, false, 2};
inline constexpr Shape kRkt2{"rkt2", false, true, 5};
inline constexpr Shape kGil1{"gil1", false, true, 5};
inline constexpr Shape kGil2{"gil2", true, true, 5};
inline constexpr Shape kMrsn{"mrsn", true, true, 6};
inline constexpr Shape kPbs1{"pbs1", false, true, 6};
inline constexpr Shape kPbs2{"pbs2", true, true, 6};
inline constexpr Shape kGjfq{"gjfq", true, true, 9};
inline constexpr Shape kAdms{"adms", true, true, 9};
inline constexpr Shape kHamg{"hamg", true, true, 13};
inline constexpr Shape kTnr1{"tnr1", false, false, 14};
inline constexpr Shape kTnr2{"tnr2", true, false, 14};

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

  // The time of column j of z: t + j h.
  double timeAt(int32_t j) const { return t + static_cast<double>(j) * h; }
  // Block b of y, the n values from y[b * n] on (block 0 is the solution).
  double* block(int32_t b) const { return y + static_cast<int64_t>(b) * n; }
  void storeColumn(int32_t j, const double* values) const {
    dyneq::storeColumn(z, n, k, j, values);
  }
  void loadColumn(int32_t j, double* values) const { dyneq::loadColumn(z, n, k, j, values); }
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

// ---- the other two functions' argument lists ----

// gear(n, f, jacobian, a, b, hmin, hmax, h, eps, y0, k, tout, z)
enum GearArgument : int32_t {
  kGearN = 0,
  kGearF = 1,
  kGearJacobian = 2,
  kGearA = 3,
  kGearB = 4,
  kGearHmin = 5,
  kGearHmax = 6,
  kGearH = 7,
  kGearEps = 8,
  kGearY0 = 9,
  kGearK = 10,
  kGearTout = 11,
  kGearZ = 12,
  kGearArguments = 13,
};

// dfte(coefficients, a, b, ya, yb, n, y)
enum DfteArgument : int32_t {
  kDfteName = 0,
  kDfteA = 1,
  kDfteB = 2,
  kDfteYa = 3,
  kDfteYb = 4,
  kDfteN = 5,
  kDfteY = 6,
  kDfteArguments = 7,
};

}  // namespace lvx::dyneq

// ---- registered functions (the registration table is in entry.cpp) ----
// m, the number of arguments, is fixed by the registration; the functions do not read it.
#define LVX_DYNEQ_FUNCTION(name) \
  double LVX_CALL name([[maybe_unused]] int32_t m, double* x, void* hCall)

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
