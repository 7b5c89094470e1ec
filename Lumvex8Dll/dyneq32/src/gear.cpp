// gear: stiff systems y' = f(t, y) by Gear's backward-differentiation method of orders 1
// to 6 with variable step and order, kept in Nordsieck form (row j of the history holds
// h^j y^(j) / j!), Newton iteration on the corrector with the Jacobian of a second
// expression; and brinv, the full-pivot Gauss-Jordan inversion of the iteration matrix.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver.h"
#include "dyneq.h"

namespace lvx::dyneq {
namespace {

constexpr const char* kName = "gear";
constexpr const char* kInverseName = "brinv";
constexpr int32_t kInverseSingular = 1;  // brinv's run-error code: the matrix is singular

// Result values.
constexpr double kFinished = 1;  // b reached, or k points stored
constexpr double kStopped = 0;   // a run error became pending (a stop, brinv, f or J)
// The step would have to fall below 1.00001 * hmin: the error test or the corrector
// failed with the step already at its floor.
constexpr double kBelowMinimum = -1;
// The order chosen would leave 1 .. kMaxOrder, the rows of the coefficient tables. The
// order selection only ever moves by one inside that range; this guards the tables.
constexpr double kOrderOutOfRange = -2;
// The corrector failed to converge kMaxCorrectorFailures times in a row on one step (a
// failure with a matrix carried over from an earlier step evaluates the Jacobian again;
// one with a fresh matrix quarters the step). f or J giving infinities or NaN end here.
constexpr double kNoConvergence = -3;
// The error test failed kMaxErrorFailures times in a row on one step, the last of them
// restarted at order 1 with a tenth of the step: eps is below what the arithmetic of this
// problem can deliver.
constexpr double kNoAccuracy = -4;

constexpr int32_t kMaxOrder = 6;
// Newton iterations per corrector attempt.
constexpr int32_t kMaxIterations = 3;
// Bound on the corrector failures of one step (each quarters the step or refreshes the
// Jacobian), after which the result is kNoConvergence.
constexpr int32_t kMaxCorrectorFailures = 10;
// Bound on the error-test failures of one step, after which the result is kNoAccuracy.
// From the third failure on each retry restarts at order 1 with a tenth of the step.
constexpr int32_t kMaxErrorFailures = 10;
constexpr int32_t kRestartAfterErrorFailures = 3;
// The step never falls below this multiple of hmin.
constexpr double kMinimumFactor = 1.00001;
// A new step differs from the old one by at most this factor upwards.
constexpr double kMaxGrowth = 10;
// A step-size change of less than this factor upwards is not worth a new matrix.
constexpr double kWorthChanging = 1.1;

// The corrector coefficients l0 .. lq of each order q (the corrected history is the
// predicted one plus l_j times the correction e in row j).
constexpr double kCorrector[kMaxOrder][kMaxOrder + 1] = {
    {1.0, 1.0},
    {2.0 / 3.0, 1.0, 1.0 / 3.0},
    {6.0 / 11.0, 1.0, 6.0 / 11.0, 1.0 / 11.0},
    {24.0 / 50.0, 1.0, 35.0 / 50.0, 10.0 / 50.0, 1.0 / 50.0},
    {120.0 / 274.0, 1.0, 225.0 / 274.0, 85.0 / 274.0, 15.0 / 274.0, 1.0 / 274.0},
    {720.0 / 1764.0, 1.0, 1624.0 / 1764.0, 735.0 / 1764.0, 175.0 / 1764.0, 21.0 / 1764.0,
     1.0 / 1764.0},
};

// The error constants of each order q: the correction must stay within column 0 times
// eps at order q; columns 1 and 2 scale the estimates for order q + 1 and q - 1 when a
// new order is chosen (order 6 has no higher and order 1 no lower neighbour: their 1 is
// never used).
constexpr double kErrorConstants[kMaxOrder][3] = {
    {2, 3, 1},
    {4.5, 6, 1},
    {7.333, 9.167, 0.5},
    {10.42, 12.5, 0.1667},
    {13.7, 15.98, 0.04133},
    {17.15, 1, 0.008267},
};

// Preference given to keeping the order, raising it and lowering it when the three
// step-size factors are compared (a larger bias makes that choice less attractive).
constexpr double kBiasSame = 1.2;
constexpr double kBiasUp = 1.4;
constexpr double kBiasDown = 1.3;
// Added to each error ratio so that a zero estimate still gives a finite step factor.
constexpr double kRatioFloor = 1e-6;
// The largest reduction a failed error test makes at once.
constexpr double kMaxReduction = 1e4;

// Inverts the n-by-n matrix a (row after row) in place by Gauss-Jordan elimination with
// full pivoting; rows and cols receive the pivot positions (n each). False when a pivot
// p has |p| + 1 == 1: the run error (2, "brinv", 1) is recorded unless one is pending.
bool brinv(double* a, int64_t n, int64_t* rows, int64_t* cols, void* hCall) {
  const auto at = [&](int64_t i, int64_t j) -> double& { return a[i * n + j]; };
  for (int64_t k = 0; k < n; ++k) {
    double largest = 0;
    for (int64_t i = k; i < n; ++i) {
      for (int64_t j = k; j < n; ++j) {
        const double v = std::fabs(at(i, j));
        if (v > largest) {
          largest = v;
          rows[k] = i;
          cols[k] = j;
        }
      }
    }
    if (!(largest + 1.0 != 1.0)) {
      fail(engine(), LVX_ERR_REAL, kInverseName, kInverseSingular, hCall);
      return false;
    }
    if (rows[k] != k)
      for (int64_t j = 0; j < n; ++j)
        std::swap(at(k, j), at(rows[k], j));
    if (cols[k] != k)
      for (int64_t i = 0; i < n; ++i)
        std::swap(at(i, k), at(i, cols[k]));
    const double pivot = 1.0 / at(k, k);
    at(k, k) = pivot;
    for (int64_t j = 0; j < n; ++j)
      if (j != k) at(k, j) *= pivot;
    for (int64_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double factor = at(i, k);
      for (int64_t j = 0; j < n; ++j)
        if (j != k) at(i, j) -= factor * at(k, j);
    }
    for (int64_t i = 0; i < n; ++i)
      if (i != k) at(i, k) *= -pivot;
  }
  // Undo the interchanges in reverse order: a row swap of the matrix is a column swap of
  // its inverse and the other way round.
  for (int64_t k = n - 1; k >= 0; --k) {
    if (cols[k] != k)
      for (int64_t j = 0; j < n; ++j)
        std::swap(at(k, j), at(cols[k], j));
    if (rows[k] != k)
      for (int64_t i = 0; i < n; ++i)
        std::swap(at(i, k), at(i, rows[k]));
  }
  return true;
}

// The most equations gear takes: the Jacobian expression has n (n + 1) + 1 parameters,
// a count the engine keeps in 32 bits. A larger n is refused as n < 2 is (code 1).
constexpr int32_t kMaxStiffEquations = 46340;
static_assert(int64_t{kMaxStiffEquations} * (kMaxStiffEquations + 1) + 1 <= INT32_MAX &&
                  int64_t{kMaxStiffEquations + 1} * (kMaxStiffEquations + 2) + 1 > INT32_MAX,
              "the largest n whose Jacobian parameters can be counted");

// The checked arguments.
struct Arguments {
  int32_t n = 0;
  Derivative f;
  toolkit::RealExpr jacobian;
  double a = 0, b = 0, hmin = 0, hmax = 0, h = 0, eps = 0;
  const double* y0 = nullptr;
  int32_t k = 0;
  double* tout = nullptr;
  double* z = nullptr;  // n rows of k values
};

// The run-error codes of gear's argument checks, in the order they are made, and of its
// work space.
enum GearError : int32_t {
  kErrGearEquations = 1,  // n outside kMinEquations .. kMaxStiffEquations
  kErrGearName = 2,       // a name is not a string of the calling expression
  kErrGearNoExpression = 3,
  kErrGearParameters = 4,  // f without 2n + 1 parameters, J without n (n + 1) + 1
  kErrGearNotReal = 5,     // y0, tout or z is not a real array
  kErrGearDimensions = 6,  // y0 or tout is not a vector, or z not a matrix
  kErrGearInterval = 7,    // a, b, hmin, hmax, h, eps or k out of order
  kErrGearSizes = 8,       // y0 shorter than n, tout than k, or z not n by k
  kErrGearWorkSpace = 9,
};

// Arguments: n, f, J, a, b, hmin, hmax, h, eps, y0, k, tout, z. Codes 1-8 in order; the
// first failure is recorded and the answer is false.
bool checkArguments(const double* x, void* hCall, Arguments* out) {
  const auto failWith = [&](int32_t code) {
    fail(engine(), LVX_ERR_REAL, kName, code, hCall);
    return false;
  };
  Arguments p;
  if (!countOf(x[kGearN], &p.n) || p.n < kMinEquations || p.n > kMaxStiffEquations)
    return failWith(kErrGearEquations);
  const char* fName = toolkit::stringArg(engine(), hCall, x[kGearF]);
  const char* jName = toolkit::stringArg(engine(), hCall, x[kGearJacobian]);
  if (!fName || !jName) return failWith(kErrGearName);
  toolkit::RealExpr fExpr;
  if (!toolkit::findReal(engine(), hCall, fName, &fExpr) ||
      !toolkit::findReal(engine(), hCall, jName, &p.jacobian)) {
    return failWith(kErrGearNoExpression);
  }
  const int64_t n = p.n;
  if (fExpr.paraMax != derivativeParaMax(n) || p.jacobian.paraMax != n * (n + 1))
    return failWith(kErrGearParameters);
  p.f = Derivative(fExpr.handle, fExpr.para, p.n);
  Object y0{}, tout{}, z{};
  if (!dataTypes().realArray(x[kGearY0], &y0) || !dataTypes().realArray(x[kGearTout], &tout) ||
      !dataTypes().realArray(x[kGearZ], &z)) {
    return failWith(kErrGearNotReal);
  }
  if (!isVector(y0) || !isVector(tout) || !isMatrix(z)) return failWith(kErrGearDimensions);
  p.a = x[kGearA];
  p.b = x[kGearB];
  p.hmin = x[kGearHmin];
  p.hmax = x[kGearHmax];
  p.h = x[kGearH];
  p.eps = x[kGearEps];
  const bool interval = p.b > p.a && p.hmin > 0 && p.hmax > 0 && p.hmin < p.hmax && p.hmin < p.h &&
                        p.h < p.hmax && p.eps > 0;
  if (!interval || !countOf(x[kGearK], &p.k) || p.k < 1) return failWith(kErrGearInterval);
  if (y0.elements() < n || tout.elements() < p.k || !hasShape(z, n, p.k))
    return failWith(kErrGearSizes);
  p.y0 = y0.reals();
  p.tout = tout.reals();
  p.z = z.reals();
  *out = p;
  return true;
}

// The integration: the history, the iteration matrix and the step and order control.
class Integrator {
 public:
  // `work` holds kWorkDoubles * n doubles, `matrix` n * n, `pivots` 2n (16n bytes).
  static constexpr int64_t kWorkDoubles = 21;

  Integrator(const Arguments& p, double* work, double* matrix, int64_t* pivots, void* hCall)
      : p_(p), n_(p.n), matrix_(matrix), pivots_(pivots), hCall_(hCall) {
    z_ = work;                 // history rows 0 .. kMaxOrder
    saved_ = z_ + 7 * n_;      // the history before the step being tried
    e_ = saved_ + 7 * n_;      // the accumulated correction of this step
    previousE_ = e_ + n_;      // the correction of the previous step
    scale_ = previousE_ + n_;  // the largest |y_i| so far, at least 1
    y_ = scale_ + n_;          // the corrector's iterate
    d_ = y_ + n_;              // f(t, y), then the residual
    delta_ = d_ + n_;          // the Newton correction
    point_ = delta_ + n_;      // a value interpolated at b
  }

  double run();

 private:
  double* row(int32_t j) const { return z_ + j * n_; }
  bool pending() const { return errorPending(); }
  // Weighted squared norm of v.
  double norm2(const double* v) const {
    double s = 0;
    for (int64_t i = 0; i < n_; ++i) {
      const double r = v[i] / scale_[i];
      s += r * r;
    }
    return s;
  }
  void predict();
  // Rescales the history for the step h * r (rows up to the order).
  void rescale(double r);
  // Evaluates the Jacobian at (t, y) and inverts I - h l0 J. False on a pending error.
  bool newMatrix(double t, const double* y);
  enum class Corrector { kConverged, kFailed, kStopped };
  Corrector correct(double t);
  void store(double t, const double* y);
  // What the step would have to be divided by at order q (from the squared norm d of this
  // step's correction), at order q - 1 (from the highest history row) and at order q + 1
  // (from the change of the correction since the previous step).
  double sameDivisor(double d) const { return divisor(d, 0, q_ + 1, kBiasSame); }
  double lowerDivisor() const {
    return q_ > 1 ? divisor(norm2(row(q_)), 2, q_, kBiasDown) : kNever;
  }
  double higherDivisor() {
    if (q_ >= kMaxOrder) return kNever;
    for (int64_t i = 0; i < n_; ++i)
      delta_[i] = e_[i] - previousE_[i];
    return divisor(norm2(delta_), 1, q_ + 2, kBiasUp);
  }
  // bias * (d / (c eps)^2)^(1 / (2 p)) with c the error constant in `column` of the
  // order's row: the local error grows like h^p.
  double divisor(double d, int32_t column, int32_t p, double bias) const {
    const double allowed = kErrorConstants[q_ - 1][column] * p_.eps;
    return bias * (std::pow(d / (allowed * allowed), 0.5 / p) + kRatioFloor);
  }
  static constexpr double kNever = 1e20;  // a divisor for an order that does not exist

  const Arguments& p_;
  const int64_t n_;
  double* matrix_;
  int64_t* pivots_;
  void* hCall_;
  double *z_, *saved_, *e_, *previousE_, *scale_, *y_, *d_, *delta_, *point_;
  double h_ = 0;
  int32_t q_ = 1;
  bool matrixCurrent_ = false;
  int32_t stored_ = 0;
};

void Integrator::predict() {
  // Multiply the history by the Pascal triangle: the Taylor polynomial moved by h.
  for (int32_t j0 = 0; j0 < q_; ++j0)
    for (int32_t j = q_; j > j0; --j) {
      double* lower = row(j - 1);
      const double* upper = row(j);
      for (int64_t i = 0; i < n_; ++i)
        lower[i] += upper[i];
    }
}

void Integrator::rescale(double r) {
  double factor = 1;
  for (int32_t j = 1; j <= q_; ++j) {
    factor *= r;
    double* v = row(j);
    for (int64_t i = 0; i < n_; ++i)
      v[i] *= factor;
  }
  h_ *= r;
  matrixCurrent_ = false;
}

bool Integrator::newMatrix(double t, const double* y) {
  double* para = p_.jacobian.para;
  para[0] = t;
  for (int64_t i = 0; i < n_; ++i)
    para[1 + i] = y[i];
  engine().RealCal(p_.jacobian.handle, para);
  if (pending()) return false;
  const double scale = h_ * kCorrector[q_ - 1][0];
  const double* jac = para + 1 + n_;
  for (int64_t i = 0; i < n_ * n_; ++i)
    matrix_[i] = -scale * jac[i];
  for (int64_t i = 0; i < n_; ++i)
    matrix_[i * n_ + i] += 1;
  if (!brinv(matrix_, n_, pivots_, pivots_ + n_, hCall_)) return false;
  matrixCurrent_ = true;
  return true;
}

// Newton iteration on  row1 + e = h f(t, row0 + l0 e)  from e = 0 (the history is
// predicted). Converged when the weighted norm of the last correction is within a
// fraction of eps.
Integrator::Corrector Integrator::correct(double t) {
  const double l0 = kCorrector[q_ - 1][0];
  const double bound = 0.5 / (q_ + 2) * p_.eps;
  const double* y0 = row(0);
  const double* hy1 = row(1);
  for (int64_t i = 0; i < n_; ++i) {
    e_[i] = 0;
    y_[i] = y0[i];
  }
  for (int32_t iteration = 0; iteration < kMaxIterations; ++iteration) {
    p_.f(t, y_, d_);
    if (pending()) return Corrector::kStopped;
    for (int64_t i = 0; i < n_; ++i)
      d_[i] = h_ * d_[i] - hy1[i] - e_[i];
    for (int64_t i = 0; i < n_; ++i) {
      const double* m = matrix_ + i * n_;
      double s = 0;
      for (int64_t j = 0; j < n_; ++j)
        s += m[j] * d_[j];
      delta_[i] = s;
    }
    for (int64_t i = 0; i < n_; ++i) {
      e_[i] += delta_[i];
      y_[i] = y0[i] + l0 * e_[i];
    }
    const double change = std::sqrt(norm2(delta_));
    if (!std::isfinite(change)) return Corrector::kFailed;
    if (change <= bound) return Corrector::kConverged;
  }
  return Corrector::kFailed;
}

void Integrator::store(double t, const double* y) {
  p_.tout[stored_] = t;
  storeColumn(p_.z, n_, p_.k, stored_, y);
  ++stored_;
}

double Integrator::run() {
  const double floor = kMinimumFactor * p_.hmin;
  double t = p_.a;
  h_ = p_.h;
  q_ = 1;
  for (int64_t i = 0; i < n_; ++i) {
    row(0)[i] = p_.y0[i];
    scale_[i] = std::max(1.0, std::fabs(p_.y0[i]));
    previousE_[i] = 0;
  }
  p_.f(t, row(0), row(1));
  if (pending()) return kStopped;
  for (int64_t i = 0; i < n_; ++i)
    row(1)[i] *= h_;

  // Accepted steps before the next step-size and order choice.
  int32_t wait = q_ + 1;
  int32_t correctorFailures = 0, errorFailures = 0;
  // At most k accepted steps, each with a bounded number of retries.
  while (stored_ < p_.k) {
    if (pending()) return kStopped;
    std::copy(z_, z_ + (q_ + 1) * n_, saved_);
    predict();
    const double tNew = t + h_;
    const bool freshMatrix = !matrixCurrent_;
    if (freshMatrix && !newMatrix(tNew, row(0))) return kStopped;
    const Corrector c = correct(tNew);
    if (c == Corrector::kStopped) return kStopped;
    if (c == Corrector::kFailed) {
      std::copy(saved_, saved_ + (q_ + 1) * n_, z_);
      if (++correctorFailures >= kMaxCorrectorFailures) return kNoConvergence;
      if (!freshMatrix) {
        // The matrix came from an earlier step: a new Jacobian first, the same step.
        matrixCurrent_ = false;
        continue;
      }
      if (h_ <= floor) return kBelowMinimum;
      rescale(std::max(0.25, floor / h_));
      wait = q_ + 1;
      continue;
    }

    const double d = norm2(e_);
    const double allowed = kErrorConstants[q_ - 1][0] * p_.eps;
    if (!(d <= allowed * allowed)) {
      // Error test failed: back to the saved history, then a smaller step (and perhaps a
      // lower order), or after repeated failures a restart at order 1.
      std::copy(saved_, saved_ + (q_ + 1) * n_, z_);
      if (++errorFailures >= kMaxErrorFailures) return kNoAccuracy;
      if (h_ <= floor) return kBelowMinimum;
      wait = q_ + 1;
      if (errorFailures >= kRestartAfterErrorFailures) {
        q_ = 1;
        const double r = std::max(0.1, floor / h_);
        h_ *= r;
        p_.f(t, row(0), row(1));
        if (pending()) return kStopped;
        for (int64_t i = 0; i < n_; ++i)
          row(1)[i] *= h_;
        matrixCurrent_ = false;
        wait = q_ + 1;
        continue;
      }
      const double same = sameDivisor(d);
      const double down = lowerDivisor();
      double r = 1 / std::clamp(std::min(same, down), 1.0, kMaxReduction);
      if (down < same) {
        if (q_ - 1 < 1) return kOrderOutOfRange;
        --q_;
      }
      if (!std::isfinite(r)) r = 0.25;
      rescale(std::max(r, floor / h_));
      continue;
    }

    // Accepted: correct the history, record the point.
    correctorFailures = 0;
    errorFailures = 0;
    const double* l = kCorrector[q_ - 1];
    for (int32_t j = 0; j <= q_; ++j) {
      double* v = row(j);
      for (int64_t i = 0; i < n_; ++i)
        v[i] += l[j] * e_[i];
    }
    t = tNew;
    for (int64_t i = 0; i < n_; ++i)
      scale_[i] = std::max(scale_[i], std::fabs(row(0)[i]));
    if (t >= p_.b) {
      // The step passed b: the value at b from the history's polynomial.
      const double s = (p_.b - t) / h_;
      for (int64_t i = 0; i < n_; ++i) {
        double v = 0;
        for (int32_t j = q_; j >= 0; --j)
          v = v * s + row(j)[i];
        point_[i] = v;
      }
      store(p_.b, point_);
      return kFinished;
    }
    store(t, row(0));

    if (--wait > 0) {
      std::copy(e_, e_ + n_, previousE_);
      continue;
    }
    // Choose the order and step for what follows: the factor each of orders q - 1, q and
    // q + 1 would allow, the largest wins.
    const double same = sameDivisor(d);
    const double up = higherDivisor();
    const double down = lowerDivisor();
    std::copy(e_, e_ + n_, previousE_);
    int32_t newQ = q_;
    double best = same;
    if (up < best) {
      best = up;
      newQ = q_ + 1;
    }
    if (down < best) {
      best = down;
      newQ = q_ - 1;
    }
    double r = 1 / std::max(best, 1 / kMaxGrowth);
    if (r * h_ > p_.hmax) r = p_.hmax / h_;
    if (r < kWorthChanging && newQ == q_) {
      wait = q_ + 1;
      continue;
    }
    if (newQ < 1 || newQ > kMaxOrder) return kOrderOutOfRange;
    if (newQ > q_) {
      // The new highest row from the last correction.
      double* v = row(newQ);
      for (int64_t i = 0; i < n_; ++i)
        v[i] = e_[i] * l[q_] / newQ;
    }
    q_ = newQ;
    if (r * h_ < floor) r = floor / h_;
    rescale(r);
    wait = q_ + 1;
  }
  return kFinished;
}

// The integration of checked arguments, with its work space; the function's value.
double integrate(const Arguments& p, void* hCall) {
  const auto n = static_cast<std::size_t>(p.n);
  // The 21n doubles of the method with the n-by-n iteration matrix behind them, and the
  // 16n bytes of the inversion's pivot positions; obtained once for the whole call.
  std::vector<double> work;
  std::vector<int64_t> pivots;
  try {
    work.resize(Integrator::kWorkDoubles * n + n * n);
    pivots.resize(2 * n);
  } catch (...) {
    fail(engine(), LVX_ERR_REAL, kName, kErrGearWorkSpace, hCall);
    return 0;
  }
  double* matrix = work.data() + Integrator::kWorkDoubles * n;
  Integrator integrator(p, work.data(), matrix, pivots.data(), hCall);
  const double result = integrator.run();
  return errorPending() ? kStopped : result;
}

}  // namespace

// Arguments: n, f, J, a, b, hmin, hmax, h, eps, y0, k, tout, z. Every accepted step is
// stored (its time in tout, its values in the next column of z), starting at column 0;
// the step that passes b stores the value at b itself, read from the history's
// polynomial. The integration ends at b or when k points are stored; y0 is not written.
LVX_DYNEQ_FUNCTION(gear) {
  return entryFrame<Arguments>([&](Arguments* p) { return checkArguments(x, hCall, p); },
                               [&](const Arguments& p) { return integrate(p, hCall); });
}

}  // namespace lvx::dyneq
