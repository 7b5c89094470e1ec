// dfte: the linear boundary-value problem u(x) y'' + v(x) y' + w(x) y = r(x) on [a, b]
// with y(a) = ya and y(b) = yb, by central differences on n points and on 2n - 1 points,
// the two solutions combined by Richardson extrapolation; and atrde, the tridiagonal
// solver both systems go through.
#include <cmath>
#include <cstdint>

#include "driver.h"
#include "dyneq.h"

namespace lvx::dyneq {
namespace {

constexpr const char* kName = "dfte";
constexpr const char* kTridiagonalName = "atrde";

// The run-error codes of atrde.
constexpr int32_t kTridiagonalSize = 1;      // the band does not hold 3n - 2 values
constexpr int32_t kTridiagonalSingular = 2;  // a pivot p with |p| + 1 == 1

// y must hold this many values per point: the coarse solution, the bands of both systems
// and the fine solution.
constexpr int64_t kWorkPerPoint = 9;

// Solves the tridiagonal system of n rows whose m = 3n - 2 band values are stored row
// after row (row 0: diagonal, upper; rows 1 .. n-2: lower, diagonal, upper; row n-1:
// lower, diagonal); d holds the right-hand side and receives the solution. Gaussian
// elimination without interchanges; the band is overwritten. A failure is recorded as
// run error (2, "atrde", code) unless one is pending; the answer is false.
bool atrde(double* band, int64_t n, int64_t m, double* d, void* hCall) {
  const auto failWith = [&](int32_t code) {
    fail(engine(), LVX_ERR_REAL, kTridiagonalName, code, hCall);
    return false;
  };
  if (n < 1 || m != 3 * n - 2) return failWith(kTridiagonalSize);
  // Row k's diagonal is band[3k] and its upper neighbour band[3k + 1]; row k + 1's lower
  // neighbour is band[3k + 2].
  for (int64_t k = 0; k + 1 < n; ++k) {
    const double p = band[3 * k];
    if (std::fabs(p) + 1.0 == 1.0) return failWith(kTridiagonalSingular);
    band[3 * k + 1] /= p;
    d[k] /= p;
    const double lower = band[3 * k + 2];
    band[3 * k + 3] -= lower * band[3 * k + 1];
    d[k + 1] -= lower * d[k];
  }
  const double p = band[3 * (n - 1)];
  if (std::fabs(p) + 1.0 == 1.0) return failWith(kTridiagonalSingular);
  d[n - 1] /= p;
  for (int64_t k = n - 2; k >= 0; --k)
    d[k] -= band[3 * k + 1] * d[k + 1];
  return true;
}

// The coefficient expression: parameters x, u, v, w, r.
struct Coefficients {
  toolkit::RealExpr expr;
  double u = 0, v = 0, w = 0, r = 0;

  void at(double x) {
    double* p = expr.para;
    p[0] = x;
    engine().RealCal(expr.handle, p);
    u = p[1];
    v = p[2];
    w = p[3];
    r = p[4];
  }
};

// Solves the central-difference system on `points` points of step h from a: the bands go
// to `band` (3 * points - 2 values), the solution to `out`. False on a failure of the
// tridiagonal solver or when a run error became pending while the coefficients were
// evaluated.
bool solveOnGrid(Coefficients& c, double a, double h, int64_t points, double ya, double yb,
                 double* band, double* out, void* hCall) {
  const double h2 = h * h;
  band[0] = 1;
  band[1] = 0;
  out[0] = ya;
  for (int64_t i = 1; i + 1 < points; ++i) {
    c.at(a + static_cast<double>(i) * h);
    double* row = band + 3 * i - 1;
    row[0] = c.u - c.v * h / 2;
    row[1] = c.w * h2 - 2 * c.u;
    row[2] = c.u + c.v * h / 2;
    out[i] = c.r * h2;
  }
  band[3 * points - 4] = 0;
  band[3 * points - 3] = 1;
  out[points - 1] = yb;
  if (errorPending()) return false;
  return atrde(band, points, 3 * points - 2, out, hCall);
}

// The run-error codes of dfte's argument checks, in the order they are made.
enum DfteError : int32_t {
  kErrDfteName = 1,  // the name is not a string of the calling expression
  kErrDfteNoExpression = 2,
  kErrDfteParameters = 3,  // the expression does not have the parameters x, u, v, w, r
  kErrDfteInterval = 4,    // n < kMinPoints or a >= b
  kErrDfteNotReal = 5,     // y is not a real array
  kErrDfteDimensions = 6,  // y is not a vector
  kErrDfteRoom = 7,        // y holds fewer than kWorkPerPoint * n values
};

// The coefficient expression's highest parameter index: x, u, v, w, r.
constexpr int32_t kCoefficientParaMax = 4;
// The fewest points: the two boundary values.
constexpr int32_t kMinPoints = 2;

// The checked arguments.
struct Arguments {
  Coefficients c;
  double a = 0, b = 0, ya = 0, yb = 0;
  int64_t points = 0;
  double* y = nullptr;  // kWorkPerPoint * points values
};

// Arguments: name, a, b, ya, yb, n, y. Codes 1-7 in order; the first failure is recorded
// and the answer is false.
bool checkArguments(const double* x, void* hCall, Arguments* out) {
  const auto failWith = [&](int32_t code) {
    fail(engine(), LVX_ERR_REAL, kName, code, hCall);
    return false;
  };
  Arguments p;
  const char* name = toolkit::stringArg(engine(), hCall, x[kDfteName]);
  if (!name) return failWith(kErrDfteName);
  if (!toolkit::findReal(engine(), hCall, name, &p.c.expr)) return failWith(kErrDfteNoExpression);
  if (p.c.expr.paraMax != kCoefficientParaMax) return failWith(kErrDfteParameters);
  p.a = x[kDfteA];
  p.b = x[kDfteB];
  p.ya = x[kDfteYa];
  p.yb = x[kDfteYb];
  int32_t n = 0;
  if (!countOf(x[kDfteN], &n) || n < kMinPoints || !(p.a < p.b)) return failWith(kErrDfteInterval);
  Object y{};
  if (!dataTypes().realArray(x[kDfteY], &y)) return failWith(kErrDfteNotReal);
  if (!isVector(y)) return failWith(kErrDfteDimensions);
  p.points = n;
  if (y.elements() < kWorkPerPoint * p.points) return failWith(kErrDfteRoom);
  p.y = y.reals();
  *out = p;
  return true;
}

// The solution: on the coarse grid in y[0 .. n-1] with its bands from y[n]; on the fine
// grid with its bands in y[n .. 7n - 1] and its solution from y[7n]; then the two
// combined at the coarse points.
void solve(Arguments& p, void* hCall) {
  const int64_t points = p.points;
  double* v = p.y;
  const double h = (p.b - p.a) / static_cast<double>(points - 1);
  if (!solveOnGrid(p.c, p.a, h, points, p.ya, p.yb, v + points, v, hCall)) return;
  const int64_t finePoints = 2 * points - 1;
  double* fine = v + 7 * points;
  if (!solveOnGrid(p.c, p.a, h / 2, finePoints, p.ya, p.yb, v + points, fine, hCall)) return;
  // The error of either solution is c h^2 + O(h^4) at the coarse points; the combination
  // cancels the h^2 term.
  for (int64_t i = 1; i + 1 < points; ++i)
    v[i] = (4 * fine[2 * i] - v[i]) / 3;
}

}  // namespace

LVX_DYNEQ_FUNCTION(dfte) {
  return entryFrame<Arguments>([&](Arguments* p) { return checkArguments(x, hCall, p); },
                               [&](Arguments& p) { solve(p, hCall); });
}

}  // namespace lvx::dyneq
