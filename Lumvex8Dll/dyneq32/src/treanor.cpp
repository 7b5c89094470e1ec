// Treanor's method (tnr1, tnr2): a fourth-order Runge-Kutta scheme that fits, for each
// component, an exponential to how fast its derivative falls as the component grows, so
// that fast-decaying components (a stiff system's) are followed by the exponential rather
// than by a polynomial.
//
// Over a step from (t, y) the first three stages are the classical ones:
//   f1 = f(t, y), w2 = y + h/2 f1, f2 = f(t + h/2, w2), w3 = y + h/2 f2,
//   f3 = f(t + h/2, w3);
// and one more at the midpoint, w5 = y + h/2 f3, f5 = f(t + h/2, w5), measures each
// component's rate twice at the same time: p = (f3 - f2) / (w3 - w2) and
// q = (f5 - f3) / (w5 - w3). The successive differences w3 - w2, w5 - w3 are the
// derivative's Jacobian (times h/2) applied again and again, so q leans further towards
// the fastest mode than p does. A component takes the rate q when both are negative
// (it decays by itself) and the step is too long to follow it (q h below -1/2). Where
// they differ in sign (an oscillation: the change comes through other components, and
// the two views are ratios of two components that swap roles), where either is positive
// (growth) or cannot be formed (a zero difference, an infinity or NaN), its rate is 0.
//
// With a rate q the component is taken to obey u' = q u + G(s) for u = y(t + s) - y(t),
// where G = f - q u varies slowly:
//   Gm = (f2 + f3)/2 - q ((w2 + w3)/2 - y),  w4 = y + h phi1(qh) (f3 - q (w3 - y)),
//   f4 = f(t + h, w4),  Gh = f4 - q (w4 - y),
// and the new value integrates the quadratic through G at s = 0, h/2, h exactly:
//   y + h [ f1 (phi1 - 3 phi2 + 4 phi3) + Gm (4 phi2 - 8 phi3) + Gh (4 phi3 - phi2) ],
// with phi1(x) = (e^x - 1)/x, phi2 = (phi1 - 1)/x, phi3 = (phi2 - 1/2)/x. A linear decay
// is so followed exactly whatever the step. As qh tends to 0 the weights become 1/6, 2/3,
// 1/6, and a component of rate 0 gets the classical Runge-Kutta step exactly
// (w4 = y + h f3, y + h/6 (f1 + 2 f2 + 2 f3 + f4)).
//
// tnr2 carries the solution in y[0 .. n-1] (at the end it holds the last column
// written); a stop, a run error of the derivative or values that stop being finite end
// it, and the columns stored until then stay in z. tnr1 writes its result into
// y[0 .. n-1] unless a run error became pending during the step.
#include <cmath>
#include <cstdint>

#include "driver.h"
#include "dyneq.h"

namespace lvx::dyneq {
namespace {

// Below this |ph| the phi functions are summed from their series (their closed forms
// lose digits to cancellation there); kSeriesTerms terms reach full double precision.
constexpr double kSeriesBelow = 0.5;
constexpr int32_t kSeriesTerms = 20;

// A component is fitted with an exponential only where its rate times the step lies
// below -kFitBelow.
constexpr double kFitBelow = 0.5;

// The blocks of n doubles that one Treanor step uses beside its start and end values.
constexpr int32_t kStepBlocks = 8;

struct Weights {
  double phi1, first, middle, last;
};

Weights weightsAt(double x) {
  double phi1, phi2, phi3;
  if (std::fabs(x) < kSeriesBelow) {
    // phi_k(x) = sum over j of x^j / (j + k)!
    phi1 = phi2 = phi3 = 0;
    double power = 1;      // x^j
    double factorial = 1;  // (j + 1)!
    for (int32_t j = 0; j < kSeriesTerms; ++j) {
      phi1 += power / factorial;
      phi2 += power / (factorial * (j + 2));
      phi3 += power / (factorial * (j + 2) * (j + 3));
      power *= x;
      factorial *= j + 2;
    }
  } else {
    phi1 = std::expm1(x) / x;
    phi2 = (phi1 - 1) / x;
    phi3 = (phi2 - 0.5) / x;
  }
  return {phi1, phi1 - 3 * phi2 + 4 * phi3, 4 * phi2 - 8 * phi3, 4 * phi3 - phi2};
}

// A component's decay rate from its stage values, or 0 where it is not decaying by
// itself: `spread` = w3 - w2, and w5 - w3 = h/2 (f3 - f2).
double rateOf(double h, double f2, double f3, double f5, double spread) {
  const double later = h / 2 * (f3 - f2);
  if (spread == 0 || later == 0) return 0;
  const double p = (f3 - f2) / spread;
  const double q = (f5 - f3) / later;
  if (!std::isfinite(p) || !std::isfinite(q) || !(p < 0) || !(q < 0)) return 0;
  // A decay that the step resolves anyway keeps the classical step, which stays of
  // fourth order however the rate was measured; the fit is for what the step cannot
  // follow.
  if (q * h > -kFitBelow) return 0;
  // Two measurements that disagree by more than a factor of two are rounding noise of
  // nearly equal stages, not a decay.
  if (q / p > 2 || q / p < 0.5) return 0;
  return q;
}

// One Treanor step of length h from (t, y) into out (out may be y); `work` holds
// kStepBlocks * n doubles and overlaps neither.
void treanorStep(const Derivative& f, double t, const double* y, double h, double* out,
                 double* work) {
  const int64_t n = f.size();
  double* f1 = work;
  double* w2 = work + n;
  double* f2 = work + 2 * n;
  double* w3 = work + 3 * n;
  double* f3 = work + 4 * n;
  double* rate = work + 5 * n;
  double* w4 = work + 6 * n;  // then f4
  double* f5 = work + 7 * n;  // first w5
  f(t, y, f1);
  for (int64_t i = 0; i < n; ++i)
    w2[i] = y[i] + h / 2 * f1[i];
  f(t + h / 2, w2, f2);
  for (int64_t i = 0; i < n; ++i)
    w3[i] = y[i] + h / 2 * f2[i];
  f(t + h / 2, w3, f3);
  for (int64_t i = 0; i < n; ++i)
    f5[i] = y[i] + h / 2 * f3[i];
  f(t + h / 2, f5, f5);
  for (int64_t i = 0; i < n; ++i) {
    rate[i] = rateOf(h, f2[i], f3[i], f5[i], w3[i] - w2[i]);
    if (rate[i] == 0) {
      w4[i] = y[i] + h * f3[i];
    } else {
      w4[i] = y[i] + h * weightsAt(rate[i] * h).phi1 * (f3[i] - rate[i] * (w3[i] - y[i]));
    }
  }
  // w2 keeps its stage value for Gm; w3 becomes w4's distance from y before f4 overwrites w4.
  for (int64_t i = 0; i < n; ++i)
    w3[i] = (w2[i] + w3[i]) / 2 - y[i];
  for (int64_t i = 0; i < n; ++i)
    w2[i] = w4[i] - y[i];
  f(t + h, w4, w4);
  for (int64_t i = 0; i < n; ++i) {
    const double p = rate[i];
    if (p == 0) {
      out[i] = y[i] + h / 6 * (f1[i] + 2 * (f2[i] + f3[i]) + w4[i]);
      continue;
    }
    const Weights w = weightsAt(p * h);
    const double middle = (f2[i] + f3[i]) / 2 - p * w3[i];
    const double end = w4[i] - p * w2[i];
    out[i] = y[i] + h * (w.first * f1[i] + w.middle * middle + w.last * end);
  }
}

// The blocks of y under tnr1: the start value, the result, then the step's work.
constexpr int32_t kTnr1ResultBlock = 1;
constexpr int32_t kTnr1WorkBlock = 2;
// Under tnr2 the step's work follows the running value.
constexpr int32_t kTnr2WorkBlock = 1;
static_assert(kTnr1WorkBlock + kStepBlocks <= kTnr1.yPerEquation &&
                  kTnr2WorkBlock + kStepBlocks <= kTnr2.yPerEquation,
              "a Treanor step's work must fit in y");

// Treanor's method over the grid, in place on y[0 .. n-1].
class TreanorStepper {
 public:
  explicit TreanorStepper(const Problem& p) : p_(p) {}
  bool ready() const { return true; }
  const double* operator()(int32_t j) {
    treanorStep(p_.f, p_.timeAt(j - 1), p_.y, p_.h, p_.y, p_.block(kTnr2WorkBlock));
    return p_.y;
  }

 private:
  const Problem& p_;
};

}  // namespace

// tnr1: y[0 .. n-1] := y(t + h) unless a run error became pending during the step.
LVX_DYNEQ_FUNCTION(tnr1) {
  return problemFrame(kTnr1, x, hCall, [](const Problem& p) {
    double* result = p.block(kTnr1ResultBlock);
    treanorStep(p.f, p.t, p.y, p.h, result, p.block(kTnr1WorkBlock));
    if (errorPending()) return;
    for (int32_t i = 0; i < p.n; ++i)
      p.y[i] = result[i];
  });
}

LVX_DYNEQ_FUNCTION(tnr2) {
  return integrateColumns<kTnr2, TreanorStepper>(x, hCall);
}

}  // namespace lvx::dyneq
