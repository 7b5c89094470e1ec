// The multistep integrators over k - 1 steps of length h: the bilateral method (gjfq),
// the Adams-Bashforth-Moulton predictor-corrector (adms) and Hamming's
// predictor-modifier-corrector (hamg), each a stepper of the column driver. Each takes
// its starting values with the variable-step Runge-Kutta step to accuracy eps, then
// builds its history from the columns stored so far, and keeps its history of solution
// values and derivatives in y, whose first n elements serve as one of the history slots.
// A stop, a run error of the derivative or values that stop being finite end the
// integration; the columns stored until then stay in z.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "driver.h"
#include "dyneq.h"
#include "stepping.h"

namespace lvx::dyneq {
namespace {

// The most corrector evaluations of one bilateral step: each one costs a derivative
// evaluation and shrinks the change by about h/3 times the equation's Lipschitz
// constant, so a few suffice for any sensible h. When ten do not bring two successive
// values within eps (a step too long for the equation), the last one is taken.
constexpr int32_t kMaxCorrections = 10;

// The methods' work space starts at this block of y (block 0 is the newest value).
constexpr int32_t kWorkBlock = 1;

// The newest of `count` history slots goes first: the oldest slot's storage becomes
// slot 0, to be overwritten with the new value.
template <int32_t count>
void age(double* (&slots)[count]) {
  std::rotate(slots, slots + count - 1, slots + count);
}

// The starting steps: from the value y at t + (j - 1) h the variable-step Runge-Kutta
// step to accuracy eps into y. Its work, kStarterBlocks blocks of n doubles, is the
// methods' work space, which holds no history yet.
class Starter {
 public:
  static constexpr int32_t kStarterBlocks = 3 + kRk4Blocks;

  Starter(const Problem& p, double* y, double* work)
      : p_(p),
        y_(y),
        out_(work),
        previous_(work + p.n),
        current_(work + 2 * int64_t{p.n}),
        stages_(work + 3 * int64_t{p.n}) {}

  // y at t + j h, or null when the integration has to end (y is then unchanged).
  const double* operator()(int32_t j) {
    const int64_t n = p_.n;
    const auto rungeKutta = [&](double t, double h, const double* in, double* end) {
      rk4Step(p_.f, t, in, h, end, stages_);
    };
    // Without agreement the finest pass's value is the best there is.
    halvingStep(n, p_.timeAt(j - 1), p_.h, p_.eps, y_, out_, previous_, current_, rungeKutta);
    if (mustEnd(out_, n)) return nullptr;
    std::copy(out_, out_ + n, y_);
    return y_;
  }

 private:
  const Problem& p_;
  double* y_;
  double *out_, *previous_, *current_, *stages_;
};

// A multistep method over the grid: steps 1 .. Method::kStarters by the starter, then
// `begin()` (the history from the stored columns; false when the integration has to
// end) before the first step `advance(j)` of the method's own.
template <typename Method>
class MultistepStepper {
 public:
  explicit MultistepStepper(const Problem& p)
      : method_(p, p.block(kWorkBlock)), start_(p, p.y, p.block(kWorkBlock)) {}
  bool ready() const { return true; }
  const double* operator()(int32_t j) {
    if (j <= Method::kStarters) return start_(j);
    if (j == Method::kStarters + 1 && !method_.begin()) return nullptr;
    return method_.advance(j);
  }

 private:
  Method method_;
  Starter start_;
};

// The bilateral method: the explicit two-step predictor
//   p = 5 y[k-1] - 4 y[k] + 2h (2 f[k] + f[k-1])
// and the implicit two-step formula
//   q = 4 y[k] - 3 y[k-1] + (2h/3) (f[k+1] - 2 f[k] - 2 f[k-1])
// are both of third order with opposite error terms, so the solution lies between them
// and their mean is of fourth order. The mean (p + q)/2 is corrected with f[k+1] taken
// at the previous mean until two successive means agree to eps.
class Bilateral {
 public:
  static constexpr int32_t kStarters = 1;
  static constexpr int32_t kBlocks = 6;  // of work space

  Bilateral(const Problem& p, double* w)
      : p_(p),
        n_(p.n),
        ys_{p.y, w},
        fs_{w + n_, w + 2 * n_},
        predicted_(w + 3 * n_),
        mean_(w + 4 * n_),
        next_(w + 5 * n_) {}

  bool begin() {
    p_.loadColumn(0, ys_[1]);
    p_.f(p_.t, ys_[1], fs_[1]);
    p_.f(p_.t + p_.h, ys_[0], fs_[0]);
    return !mustEnd(fs_[0], n_);
  }

  const double* advance(int32_t j) {
    const int64_t n = n_;
    const double h = p_.h;
    const double t = p_.timeAt(j);
    const double *y0 = ys_[0], *y1 = ys_[1], *f0 = fs_[0], *f1 = fs_[1];
    for (int64_t i = 0; i < n; ++i) {
      predicted_[i] = 5 * y1[i] - 4 * y0[i] + 2 * h * (2 * f0[i] + f1[i]);
      mean_[i] = predicted_[i];
    }
    for (int32_t pass = 0; pass < kMaxCorrections; ++pass) {
      p_.f(t, mean_, next_);
      double change = 0;
      for (int64_t i = 0; i < n; ++i) {
        const double q = 4 * y0[i] - 3 * y1[i] + 2 * h / 3 * (next_[i] - 2 * f0[i] - 2 * f1[i]);
        const double v = (predicted_[i] + q) / 2;
        change = std::fmax(change, std::fabs(v - mean_[i]));
        mean_[i] = v;
      }
      if (mustEnd(mean_, n)) return nullptr;
      if (change < p_.eps) break;
    }
    age(ys_);
    age(fs_);
    std::copy(mean_, mean_ + n, ys_[0]);
    p_.f(t, ys_[0], fs_[0]);
    return allFinite(fs_[0], n) ? ys_[0] : nullptr;
  }

 private:
  const Problem& p_;
  const int64_t n_;
  double* ys_[2];  // y[k], y[k-1]
  double* fs_[2];  // f[k], f[k-1]
  double* predicted_;
  double* mean_;
  double* next_;  // f at the mean
};

// Adams-Bashforth-Moulton of fourth order in PECE form: the predictor
//   p = y[k] + h/24 (55 f[k] - 59 f[k-1] + 37 f[k-2] - 9 f[k-3]),
// one evaluation at p, the corrector
//   y[k+1] = y[k] + h/24 (9 f(p) + 19 f[k] - 5 f[k-1] + f[k-2])
// applied once, and the evaluation at y[k+1] for the next step.
class AdamsBashforthMoulton {
 public:
  static constexpr int32_t kStarters = 3;
  static constexpr int32_t kBlocks = 6;  // of work space

  AdamsBashforthMoulton(const Problem& p, double* w)
      : p_(p),
        n_(p.n),
        y_(p.y),
        fs_{w, w + n_, w + 2 * n_, w + 3 * n_},
        predicted_(w + 4 * n_),
        slope_(w + 5 * n_) {}

  // The derivatives at the stored points of columns 3 .. 0.
  bool begin() {
    for (int32_t j = 0; j <= kStarters; ++j) {
      p_.loadColumn(kStarters - j, predicted_);
      p_.f(p_.timeAt(kStarters - j), predicted_, fs_[j]);
    }
    return !mustEnd(fs_[0], n_);
  }

  const double* advance(int32_t j) {
    const int64_t n = n_;
    const double h = p_.h;
    const double t = p_.timeAt(j);
    double* y = y_;
    const double *f0 = fs_[0], *f1 = fs_[1], *f2 = fs_[2], *f3 = fs_[3];
    for (int64_t i = 0; i < n; ++i)
      predicted_[i] = y[i] + h / 24 * (55 * f0[i] - 59 * f1[i] + 37 * f2[i] - 9 * f3[i]);
    p_.f(t, predicted_, slope_);
    for (int64_t i = 0; i < n; ++i)
      y[i] += h / 24 * (9 * slope_[i] + 19 * f0[i] - 5 * f1[i] + f2[i]);
    age(fs_);
    p_.f(t, y, fs_[0]);
    return allFinite(fs_[0], n) ? y : nullptr;
  }

 private:
  const Problem& p_;
  const int64_t n_;
  double* y_;
  double* fs_[4];  // f[k] ... f[k-3]
  double* predicted_;
  double* slope_;  // f at the prediction
};

// Hamming's method: the predictor
//   p = y[k-3] + 4h/3 (2 f[k] - f[k-1] + 2 f[k-2]),
// modified with the previous step's difference m = p - 112/121 (p[k] - c[k]) (none
// before the first step), the corrector with f' = f(t[k+1], m)
//   c = (9 y[k] - y[k-2] + 3h (f' + 2 f[k] - f[k-1])) / 8
// and the final value y[k+1] = c + 9/121 (p - c).
class Hamming {
 public:
  static constexpr int32_t kStarters = 3;
  static constexpr int32_t kBlocks = 10;  // of work space

  Hamming(const Problem& p, double* w)
      : p_(p),
        n_(p.n),
        ys_{p.y, w, w + n_, w + 2 * n_},
        fs_{w + 3 * n_, w + 4 * n_, w + 5 * n_},
        lastPredicted_(w + 6 * n_),
        lastCorrected_(w + 7 * n_),
        predicted_(w + 8 * n_),
        modified_(w + 9 * n_) {}

  // The values of columns 2 .. 0 (column 3 is the newest, in y), the derivatives at
  // columns 3 .. 1, and no difference to modify the first prediction with.
  bool begin() {
    for (int32_t j = 1; j <= kStarters; ++j)
      p_.loadColumn(kStarters - j, ys_[j]);
    for (int32_t j = 0; j < kStarters; ++j)
      p_.f(p_.timeAt(kStarters - j), ys_[j], fs_[j]);
    if (mustEnd(fs_[0], n_)) return false;
    std::fill(lastPredicted_, lastPredicted_ + n_, 0.0);
    std::fill(lastCorrected_, lastCorrected_ + n_, 0.0);
    return true;
  }

  const double* advance(int32_t j) {
    const int64_t n = n_;
    const double h = p_.h;
    const double t = p_.timeAt(j);
    const double *y0 = ys_[0], *y2 = ys_[2], *y3 = ys_[3];
    const double *f0 = fs_[0], *f1 = fs_[1], *f2 = fs_[2];
    for (int64_t i = 0; i < n; ++i) {
      predicted_[i] = y3[i] + 4 * h / 3 * (2 * f0[i] - f1[i] + 2 * f2[i]);
      modified_[i] = predicted_[i] - 112.0 / 121 * (lastPredicted_[i] - lastCorrected_[i]);
    }
    p_.f(t, modified_, modified_);  // then f at the modified value
    double* corrected = lastCorrected_;
    for (int64_t i = 0; i < n; ++i)
      corrected[i] = (9 * y0[i] - y2[i] + 3 * h * (modified_[i] + 2 * f0[i] - f1[i])) / 8;
    std::swap(lastPredicted_, predicted_);
    // The oldest value y[k-3] was only needed by the predictor.
    double* fresh = ys_[3];
    for (int64_t i = 0; i < n; ++i)
      fresh[i] = corrected[i] + 9.0 / 121 * (lastPredicted_[i] - corrected[i]);
    age(ys_);
    age(fs_);
    p_.f(t, ys_[0], fs_[0]);
    return allFinite(fs_[0], n) ? ys_[0] : nullptr;
  }

 private:
  const Problem& p_;
  const int64_t n_;
  double* ys_[4];  // y[k] ... y[k-3]
  double* fs_[3];  // f[k] ... f[k-2]
  double* lastPredicted_;
  double* lastCorrected_;
  double* predicted_;
  double* modified_;
};

// Whether a method and its starter find their work space in y under `shape`.
template <typename Method>
constexpr bool fitsIn(const Shape& shape) {
  return kWorkBlock + std::max(Method::kBlocks, Starter::kStarterBlocks) <= shape.yPerEquation;
}
static_assert(fitsIn<Bilateral>(kGjfq) && fitsIn<AdamsBashforthMoulton>(kAdms) &&
                  fitsIn<Hamming>(kHamg),
              "a multistep method's work must fit in y");

}  // namespace

LVX_DYNEQ_FUNCTION(gjfq) {
  return integrateColumns<kGjfq, MultistepStepper<Bilateral>>(x, hCall);
}

LVX_DYNEQ_FUNCTION(adms) {
  return integrateColumns<kAdms, MultistepStepper<AdamsBashforthMoulton>>(x, hCall);
}

LVX_DYNEQ_FUNCTION(hamg) {
  return integrateColumns<kHamg, MultistepStepper<Hamming>>(x, hCall);
}

}  // namespace lvx::dyneq
