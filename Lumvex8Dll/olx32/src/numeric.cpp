// The numerical methods: simp2 (double integral, variable-step Simpson rule),
// MultiInt (n-fold integral, composite 5-point Gauss-Legendre rule), HalfSolve (all
// roots in an interval by scanning and bisection) and GradSolve (steepest descent with
// a backtracking step).
//
// Every loop looks at the run-error record on each iteration, so a run error raised by
// an integrand, or a stop request that a host sets from another thread, ends it.
// The expressions are evaluated with argument buffers owned by the function (a local
// array, or the caller's real array for GradSolve); the expressions that could write
// into their parameters are refused, so those buffers are only read.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "olx.h"

namespace lvx::olx {
namespace {

bool pending() {
  return engine().TestRunErr() != 0;
}

double eval(const RealExpr& f, double* args) {
  return engine().RealCal(f.handle, args);
}

bool modifiesParameters(const RealExpr& f) {
  return engine().ParaModify(LVX_REAL, f.handle);
}

// Strictly the same sign (zero and NaN have none). Equivalent to y1 * y2 > 0 without
// the product's underflow or overflow.
bool sameSign(double y1, double y2) {
  return (y1 > 0 && y2 > 0) || (y1 < 0 && y2 < 0);
}
bool oppositeSign(double y1, double y2) {
  return (y1 > 0 && y2 < 0) || (y1 < 0 && y2 > 0);
}

// ---- simp2 ----

constexpr const char* kSimp2 = "simp2";

// One level of the variable-step Simpson scheme over [lo, lo + 2w]: `ends` is
// g(lo) + g(lo + 2w), `g(y)` the integrand, `minStep` the step below which the
// precision test no longer keeps the loop going. `*stopped` is set when a run error
// is pending.
template <class G>
double simpson(double lo, double w, double ends, double minStep, double eps, G&& g, bool* stopped) {
  double h = w;
  double t = w * ends;
  int64_t n = 1;
  double sPrev = 1e35;
  double err = eps + 1;
  double s = 0;
  while ((err >= eps && std::fabs(h) > minStep) || n < 16) {
    if (pending()) {
      *stopped = true;
      return 0;
    }
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (pending()) {
        *stopped = true;
        return 0;
      }
      sum += g(lo + static_cast<double>(2 * i + 1) * h);
    }
    const double u = t / 2 + h * sum;
    s = (4 * u - t) / 3;
    h /= 2;
    n *= 2;
    err = std::fabs(s - sPrev) / (std::fabs(s) + 1);
    sPrev = s;
    t = u;
  }
  return s;
}

}  // namespace

// simp2(a, b, y1, y2, f, eps): the integral of f(x, y) over a <= x <= b,
// y1(x) <= y <= y2(x). A NaN eps is refused like eps <= 0 (code 5); NaN or infinite
// limits end after the minimum number of halvings with a NaN result. A run error
// pending during the computation (raised by an expression or set by the host) ends it;
// the result is then 0.
LVX_OLX_REAL(simp2) {
  (void)m;  // the compiler checks the argument count (exactly six)
  const char* names[3];
  for (int i = 0; i < 3; ++i) {
    names[i] = stringArg(engine(), hCall, x[2 + i]);
    if (!names[i]) {
      fail(engine(), LVX_ERR_REAL, kSimp2, 1, hCall);
      return 0;
    }
  }
  RealExpr ex[3];
  for (int i = 0; i < 3; ++i) {
    if (!findReal(engine(), hCall, names[i], &ex[i])) {
      fail(engine(), LVX_ERR_REAL, kSimp2, 2, hCall);
      return 0;
    }
  }
  for (const RealExpr& e : ex) {
    if (modifiesParameters(e)) {
      fail(engine(), LVX_ERR_REAL, kSimp2, 3, hCall);
      return 3;
    }
  }
  if (ex[0].paraMax != 0 || ex[1].paraMax != 0 || ex[2].paraMax != 1) {
    fail(engine(), LVX_ERR_REAL, kSimp2, 4, hCall);
    return 0;
  }
  const double a = x[0], b = x[1], eps = x[5];
  if (!(eps > 0)) {
    fail(engine(), LVX_ERR_REAL, kSimp2, 5, hCall);
    return 0;
  }
  const RealExpr &y1 = ex[0], &y2 = ex[1], &f = ex[2];
  bool stopped = false;
  // Every evaluation first looks for a pending run error: a program that recurses
  // through simp2 must not evaluate on after its error.
  auto evaluate = [&](const RealExpr& e, double* args) {
    if (stopped || pending()) {
      stopped = true;
      return 0.0;
    }
    return eval(e, args);
  };
  // The inner integral for a fixed x; the argument buffer is (x, y).
  auto inner = [&](double xv) {
    double args[2] = {xv, 0};
    const double ylo = evaluate(y1, args);
    const double yup = evaluate(y2, args);
    const double w = (yup - ylo) / 2;
    auto fy = [&](double y) {
      args[0] = xv;
      args[1] = y;
      return evaluate(f, args);
    };
    const double ends = fy(ylo) + fy(yup);
    return simpson(ylo, w, ends, std::fabs(w * 2e-6), eps, fy, &stopped);
  };
  const double w = (b - a) / 2;
  const double ga = inner(a);
  const double ends = ga + inner(b);
  const double result = simpson(a, w, ends, std::fabs((b - a) * 1e-6), eps, inner, &stopped);
  return stopped || pending() ? 0 : result;
}

// ---- MultiInt ----

namespace {

constexpr const char* kMultiInt = "MultiInt";
constexpr double kNode[5] = {-0.9061798459, -0.5384693101, 0, 0.5384693101, 0.9061798459};
constexpr double kWeight[5] = {0.2369268851, 0.4786286705, 0.5688888889, 0.4786286705,
                               0.2369268851};

// Per dimension: its limit expressions, subinterval count and running state.
struct Dimension {
  RealExpr lo, up;  // dimensions 2..n
  int64_t count = 0;
  double start = 0;  // lower limit
  double h = 0;      // half the subinterval width
  int64_t sub = 0;   // current subinterval
  int node = 0;      // current node 0..4
  double nodeSum = 0;
  double total = 0;
};

}  // namespace

// MultiInt(n, a, b, lo2, up2, ..., loN, upN, f, k1, ..., kn). The dimension is taken
// without its fraction; a dimension below 1 is code 1 like a wrong argument count.
// Counts are taken without their fraction (NaN is code 7); a count above 2^53 is
// treated as 2^53 (such a run only ends through a run error). A run error pending
// during the computation ends it; the result is then 0.
LVX_OLX_REAL(MultiInt) {
  if (m < 0 || !(x[0] >= 1) || x[0] > m) {
    fail(engine(), LVX_ERR_REAL, kMultiInt, 1, hCall);
    return 0;
  }
  const int64_t n = static_cast<int64_t>(x[0]);
  if (3 * n + 2 != static_cast<int64_t>(m) + 1) {
    fail(engine(), LVX_ERR_REAL, kMultiInt, 1, hCall);
    return 0;
  }
  std::vector<Dimension> dim;
  std::vector<double> args;
  try {
    dim.resize(static_cast<std::size_t>(n));
    args.assign(static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    fail(engine(), LVX_ERR_REAL, kMultiInt, 2, hCall);
    return 0;
  }
  // Names: lo2, up2, ..., loN, upN, f at x[3] .. x[3 + 2(n-1)].
  const int64_t nameCount = 2 * (n - 1) + 1;
  std::vector<const char*> names;
  try {
    names.resize(static_cast<std::size_t>(nameCount));
  } catch (const std::bad_alloc&) {
    fail(engine(), LVX_ERR_REAL, kMultiInt, 2, hCall);
    return 0;
  }
  for (int64_t i = 0; i < nameCount; ++i) {
    names[i] = stringArg(engine(), hCall, x[3 + i]);
    if (!names[i]) {
      fail(engine(), LVX_ERR_REAL, kMultiInt, 3, hCall);
      return 0;
    }
  }
  RealExpr f;
  for (int64_t i = 0; i < nameCount; ++i) {
    RealExpr* target =
        i + 1 == nameCount ? &f : (i % 2 == 0 ? &dim[1 + i / 2].lo : &dim[1 + i / 2].up);
    if (!findReal(engine(), hCall, names[i], target)) {
      fail(engine(), LVX_ERR_REAL, kMultiInt, 4, hCall);
      return 0;
    }
  }
  for (int64_t i = 0; i < nameCount; ++i) {
    const RealExpr& e =
        i + 1 == nameCount ? f : (i % 2 == 0 ? dim[1 + i / 2].lo : dim[1 + i / 2].up);
    if (modifiesParameters(e)) {
      fail(engine(), LVX_ERR_REAL, kMultiInt, 5, hCall);
      return 0;
    }
  }
  // The limits of dimension j + 1 (index j) take j parameters: ParaMax j - 1.
  for (int64_t j = 1; j < n; ++j) {
    if (dim[j].lo.paraMax != j - 1 || dim[j].up.paraMax != j - 1) {
      fail(engine(), LVX_ERR_REAL, kMultiInt, 6, hCall);
      return 0;
    }
  }
  if (f.paraMax != n - 1) {
    fail(engine(), LVX_ERR_REAL, kMultiInt, 6, hCall);
    return 0;
  }
  constexpr double kMaxCount = 9007199254740992.0;  // 2^53
  for (int64_t j = 0; j < n; ++j) {
    const double k = x[3 + nameCount + j];
    if (!(k >= 2)) {
      fail(engine(), LVX_ERR_REAL, kMultiInt, 7, hCall);
      return 0;
    }
    dim[j].count = static_cast<int64_t>(k < kMaxCount ? k : kMaxCount);
  }

  const double a = x[1], b = x[2];
  // Enters dimension j: its limits from the current x1..xj, then its first node.
  auto enter = [&](int64_t j) {
    Dimension& d = dim[j];
    double lo = a, up = b;
    if (j > 0) {
      lo = eval(d.lo, args.data());
      up = eval(d.up, args.data());
    }
    d.start = lo;
    d.h = (up - lo) / (2 * static_cast<double>(d.count));
    d.sub = 0;
    d.node = 0;
    d.nodeSum = 0;
    d.total = 0;
  };
  int64_t j = 0;
  enter(0);
  for (;;) {
    if (pending()) return 0;
    Dimension& d = dim[j];
    const double mid = d.start + static_cast<double>(2 * d.sub + 1) * d.h;
    args[j] = mid + d.h * kNode[d.node];
    if (j + 1 < n) {
      enter(++j);
      continue;
    }
    double v = eval(f, args.data());
    // Adds v to the innermost dimension and carries finished sums outwards.
    for (;;) {
      Dimension& c = dim[j];
      c.nodeSum += kWeight[c.node] * v;
      if (++c.node < 5) break;
      c.total += c.h * c.nodeSum;
      c.nodeSum = 0;
      c.node = 0;
      if (++c.sub < c.count) break;
      v = c.total;
      if (j == 0) return pending() ? 0 : v;
      --j;
    }
  }
}

// ---- HalfSolve ----

namespace {
constexpr const char* kHalfSolve = "HalfSolve";
}

// HalfSolve(f, a, b, h, eps, r, m). NaN a, b, h, eps or m are refused with code 5; m is
// taken without its fraction. Two guards keep the scan finite where the step no longer
// moves x (x + h == x, or an infinite x): the scan ends there; and a bisection whose
// interval can no longer be halved (the midpoint equals an end) takes the midpoint as
// the root. A pending run error ends the search with the result -1.
LVX_OLX_REAL(HalfSolve) {
  (void)m;  // the compiler checks the argument count
  RealExpr f;
  if (const toolkit::NamedReal failure = toolkit::namedReal(engine(), hCall, x[0], &f)) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, failure, hCall);
    return 0;
  }
  if (f.paraMax != 0) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 3, hCall);
    return 0;
  }
  if (modifiesParameters(f)) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 4, hCall);
    return 0;
  }
  const double a = x[1], b = x[2], h = x[3], eps = x[4], mArg = x[6];
  if (!(a < b) || !(h > 0) || !(eps > 0) || !(mArg >= 1)) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 5, hCall);
    return 0;
  }
  Object r;
  if (!dataTypes().realArray(x[5], &r)) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 6, hCall);
    return 0;
  }
  if (r.dimensions() != 1) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 7, hCall);
    return 0;
  }
  if (mArg >= 2147483648.0 || r.elements() < static_cast<int64_t>(mArg)) {
    fail(engine(), LVX_ERR_REAL, kHalfSolve, 8, hCall);
    return 0;
  }
  const int64_t maxRoots = static_cast<int64_t>(mArg);
  double* roots = r.reals();

  double arg = 0;
  auto fx = [&](double v) {
    arg = v;
    return eval(f, &arg);
  };
  double xv = a;
  double y = fx(xv);
  const double limit = b + h / 2;
  int64_t i = 0;
  while (i < maxRoots && xv <= limit) {
    if (pending()) return -1;
    double root;
    if (std::fabs(y) < eps) {
      root = xv;
    } else {
      double x1 = xv + h;
      if (!(x1 > xv)) break;  // the step no longer moves x
      const double y1 = fx(x1);
      if (std::fabs(y1) < eps) {
        root = x1;
      } else if (sameSign(y, y1)) {
        xv = x1;
        y = y1;
        continue;
      } else {
        for (;;) {
          if (pending()) return -1;
          const double mid = (xv + x1) / 2;
          if (std::fabs(x1 - xv) < eps || !(mid > xv && mid < x1)) {
            root = mid;
            break;
          }
          const double ym = fx(mid);
          if (std::fabs(ym) < eps) {
            root = mid;
            break;
          }
          if (oppositeSign(ym, y)) {
            x1 = mid;
          } else {
            xv = mid;
            y = ym;
          }
        }
      }
    }
    roots[i++] = root;
    const double next = root + h / 2;
    if (!(next > root)) break;
    xv = next;
    y = fx(xv);
  }
  return pending() ? -1 : static_cast<double>(i);
}

// ---- GradSolve ----

namespace {
constexpr const char* kGradSolve = "GradSolve";
}

// GradSolve(f, r, d, t, q, eps, rel, m). NaN d, t, q, eps or m are refused with code 5.
// r[0..n-1] holds x, r[n..2n-1] the trial point, r[2n..3n-1] the gradient.
// Zero gradient: when every difference quotient is 0 (or the gradient is not a number),
// x is a stationary point and no descent direction exists: the search stops there
// without dividing by the norm, leaves x unchanged, stores r[n] = f(x) and returns the
// number of iterations completed before (0 when the start point is stationary).
// A pending run error ends the search with the result -1.
LVX_OLX_REAL(GradSolve) {
  (void)m;  // the compiler checks the argument count
  RealExpr f;
  if (const toolkit::NamedReal failure = toolkit::namedReal(engine(), hCall, x[0], &f)) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, failure, hCall);
    return 0;
  }
  if (modifiesParameters(f)) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 3, hCall);
    return 0;
  }
  if (f.paraMax < 0) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 4, hCall);
    return 0;
  }
  const double d = x[2], q = x[4], eps = x[5], rel = x[6], mArg = x[7];
  double t = x[3];
  if (!(d != 0) || std::isnan(d) || !(t > 0) || !(q > 0) || !(q < 1) || !(eps > 0) ||
      !(mArg >= 1)) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 5, hCall);
    return 0;
  }
  Object r;
  if (!dataTypes().realArray(x[1], &r)) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 6, hCall);
    return 0;
  }
  if (r.dimensions() != 1) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 7, hCall);
    return 0;
  }
  const int64_t n = static_cast<int64_t>(f.paraMax) + 1;
  if (r.elements() < 3 * n) {
    fail(engine(), LVX_ERR_REAL, kGradSolve, 8, hCall);
    return 0;
  }
  double* xs = r.reals();
  double* trial = xs + n;
  double* grad = xs + 2 * n;

  int64_t k = 0;
  double f1 = 0;
  for (;;) {
    if (pending()) return -1;
    const double f0 = eval(f, xs);
    double scale = 0;
    for (int64_t j = 0; j < n; ++j) {
      if (pending()) return -1;
      const double saved = xs[j];
      xs[j] = saved + d;
      grad[j] = (eval(f, xs) - f0) / d;
      xs[j] = saved;
      scale = std::fmax(scale, std::fabs(grad[j]));
    }
    if (pending()) return -1;
    // The norm, scaled so that large quotients do not overflow its square.
    double sum = 0;
    if (scale > 0 && std::isfinite(scale)) {
      for (int64_t j = 0; j < n; ++j)
        sum += (grad[j] / scale) * (grad[j] / scale);
    }
    if (!(sum > 0)) {  // zero (or not finite) gradient: a stationary point
      xs[n] = f0;
      return static_cast<double>(k);
    }
    const double norm = std::sqrt(sum);
    for (;;) {
      if (pending()) return -1;
      for (int64_t j = 0; j < n; ++j)
        trial[j] = xs[j] - t * (grad[j] / scale) / norm;
      f1 = eval(f, trial);
      if (f1 > f0) {
        t = q * t;
      } else {
        break;
      }
    }
    for (int64_t j = 0; j < n; ++j)
      xs[j] = trial[j];
    ++k;
    t = t * 1.2345 / q;
    const double change = rel > 0 ? std::fabs((f0 - f1) / f1) : std::fabs(f1);
    if (!(static_cast<double>(k) < mArg && eps < change)) break;
  }
  if (pending()) return -1;
  xs[n] = f1;
  return static_cast<double>(k);
}

}  // namespace lvx::olx
