// Merson's method with variable step (mrsn) and the rational-extrapolation integrators
// (pbs1, pbs2): Gragg's modified midpoint rule over a piece of the step, taken with a
// growing number of substeps and extrapolated to substep 0 by rational functions of the
// squared substep (Bulirsch and Stoer).
//
// The whole-interval functions carry the solution in y[0 .. n-1] (at the end it holds the
// last column written); pbs1 writes its result into y[0 .. n-1] when the step succeeds.
// A stop, a run error of the derivative, values that stop being finite or a step that
// cannot meet eps within the bounds below end an integration; the columns stored until
// then stay in z. Every function returns 0.
#include <cmath>
#include <cstdint>

#include "driver.h"
#include "dyneq.h"

namespace lvx::dyneq {
namespace {

// ---- Merson's method ----

// The smallest substep of mrsn is h / 2^kMaxMersonHalvings: a substep that still misses
// eps at that size (or yields infinities or NaN, which never meet eps) ends the function.
constexpr int32_t kMaxMersonHalvings = 30;
// At most this many substeps (accepted and rejected) cover one output step of mrsn.
constexpr int64_t kMaxMersonSubsteps = int64_t{1} << 20;
// A substep whose error estimate is below eps / kMersonGrowth lets the next one double.
constexpr double kMersonGrowth = 32;

// One Merson substep of length h from (t, s) with four blocks of n doubles of scratch
// a, b, c, d. Afterwards c holds the new value at t + h and the answer is the largest
// absolute component of the error estimate (NaN when the values are not finite).
double mersonSubstep(const Derivative& f, double t, const double* s, double h, double* a, double* b,
                     double* c, double* d) {
  const int64_t n = f.size();
  f(t, s, a);  // k1
  for (int64_t i = 0; i < n; ++i)
    b[i] = s[i] + h / 3 * a[i];
  f(t + h / 3, b, b);  // k2
  for (int64_t i = 0; i < n; ++i)
    b[i] = s[i] + h / 6 * (a[i] + b[i]);
  f(t + h / 3, b, b);  // k3
  for (int64_t i = 0; i < n; ++i)
    c[i] = s[i] + h / 8 * (a[i] + 3 * b[i]);
  f(t + h / 2, c, c);  // k4
  for (int64_t i = 0; i < n; ++i)
    d[i] = s[i] + h / 2 * (a[i] - 3 * b[i] + 4 * c[i]);
  f(t + h, d, d);  // k5
  double error = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double e = h / 30 * (2 * a[i] - 9 * b[i] + 8 * c[i] - d[i]);
    c[i] = s[i] + h / 6 * (a[i] + 4 * c[i] + d[i]);
    if (!std::isfinite(e) || !std::isfinite(c[i])) return NAN;
    error = std::fmax(error, std::fabs(e));
  }
  return error;
}

// Advances s from t over h with Merson substeps whose error estimates stay below eps.
// `proposal` carries the substep size from one output step to the next. False on a
// stop, on the bounds above, or on values that are not finite; s then holds the last
// accepted value.
bool mersonInterval(const Derivative& f, double t, double h, double eps, double* s,
                    double* proposal, double* work) {
  const int64_t n = f.size();
  double* a = work;
  double* b = work + n;
  double* c = work + 2 * n;
  double* d = work + 3 * n;
  const double smallest = std::ldexp(h, -kMaxMersonHalvings);
  double done = 0;
  for (int64_t count = 0; count < kMaxMersonSubsteps; ++count) {
    const double remaining = h - done;
    const bool last = *proposal >= remaining;
    const double length = last ? remaining : *proposal;
    const double error = mersonSubstep(f, t + done, s, length, a, b, c, d);
    if (errorPending()) return false;
    if (!(error < eps)) {
      if (length <= smallest) return false;
      *proposal = length / 2;
      continue;
    }
    for (int64_t i = 0; i < n; ++i)
      s[i] = c[i];
    if (last) {
      if (error < eps / kMersonGrowth) *proposal = std::fmin(2 * *proposal, h);
      return true;
    }
    done += length;
    if (error < eps / kMersonGrowth) *proposal = std::fmin(2 * length, h);
  }
  return false;
}

// ---- rational extrapolation ----

// The numbers of modified-midpoint substeps of the successive rows of the extrapolation
// tableau; a piece whose extrapolated values do not settle to eps within these rows is
// halved.
constexpr int32_t kSubstepCounts[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128};
constexpr int32_t kMaxRows = sizeof(kSubstepCounts) / sizeof(kSubstepCounts[0]);
// The smallest piece is h / 2^kMaxPieceHalvings: a piece of that size that does not
// settle (or yields infinities or NaN) ends the function.
constexpr int32_t kMaxPieceHalvings = 16;
// At most this many pieces (settled or not) cover one step h.
constexpr int64_t kMaxPieces = int64_t{1} << 18;
// A piece that settles within this many rows lets the next piece double.
constexpr int32_t kQuickRows = kMaxRows / 2;

// Gragg's modified midpoint rule over [t, t + length] from s with m (even) substeps into
// out; u, v, g are scratch of n doubles each.
void modifiedMidpoint(const Derivative& f, double t, const double* s, double length, int32_t m,
                      double* out, double* u, double* v, double* g) {
  const int64_t n = f.size();
  const double step = length / m;
  f(t, s, g);
  for (int64_t i = 0; i < n; ++i) {
    u[i] = s[i];
    v[i] = s[i] + step * g[i];
  }
  // u, v are the values at substeps j - 1 and j.
  for (int32_t j = 1; j < m; ++j) {
    f(t + j * step, v, g);
    for (int64_t i = 0; i < n; ++i) {
      const double next = u[i] + 2 * step * g[i];
      u[i] = v[i];
      v[i] = next;
    }
  }
  f(t + length, v, g);
  for (int64_t i = 0; i < n; ++i)
    out[i] = (v[i] + u[i] + step * g[i]) / 2;
}

// Row `row` of the rational extrapolation tableau, every component: column 0 of
// `current` holds the new midpoint values, `previous` is the row before; column k of a
// row is at [k * n]. squaredRatios[k] is (substep of row - k / substep of row)^2.
void extrapolateRow(int64_t n, int32_t row, const double* previous, double* current,
                    const double* squaredRatios) {
  for (int64_t c = 0; c < n; ++c) {
    for (int32_t k = 1; k <= row; ++k) {
      const double here = current[(k - 1) * n + c];
      const double above = previous[(k - 1) * n + c];
      const double aboveLeft = k >= 2 ? previous[(k - 2) * n + c] : 0;
      const double d1 = here - above;
      const double d2 = here - aboveLeft;
      double value = here;
      // Equal neighbours, or an infinite bracket, leave the column unchanged.
      if (d1 != 0 && d2 != 0) {
        const double ratio = squaredRatios[k];
        const double denominator = ratio * (1 - d1 / d2) - 1;
        if (denominator != 0 && std::isfinite(denominator)) {
          value = here + d1 / denominator;
        } else {
          value = here + d1 / (ratio - 1);  // the polynomial step where the fit fails
        }
      }
      current[k * n + c] = value;
    }
  }
}

// The extrapolation's work: the modified midpoint scratch from the y work space and a
// tableau of two rows of kMaxRows columns, allocated once per call.
struct Extrapolator {
  const Derivative& f;
  double* u;
  double* v;
  double* g;
  double* fresh;
  double* previous;
  double* current;

  // The extrapolated value at t + length from s into out; false when the rows did not
  // settle to eps, on a stop, or on values that are not finite.
  bool piece(double t, const double* s, double length, double eps, double* out, int32_t* rowsUsed) {
    const int64_t n = f.size();
    for (int32_t row = 0; row < kMaxRows; ++row) {
      const int32_t m = kSubstepCounts[row];
      modifiedMidpoint(f, t, s, length, m, current, u, v, g);
      if (errorPending()) return false;
      double ratios[kMaxRows] = {};
      for (int32_t k = 1; k <= row; ++k) {
        const double r = static_cast<double>(m) / kSubstepCounts[row - k];
        ratios[k] = r * r;
      }
      extrapolateRow(n, row, previous, current, ratios);
      double change = 0;
      bool finite = true;
      for (int64_t c = 0; c < n; ++c) {
        const double best = current[row * n + c];
        if (!std::isfinite(best)) finite = false;
        if (row > 0) change = std::fmax(change, std::fabs(best - previous[(row - 1) * n + c]));
        out[c] = best;
      }
      if (!finite) return false;
      if (row > 0 && change < eps) {
        *rowsUsed = row + 1;
        return true;
      }
      double* swap = previous;
      previous = current;
      current = swap;
    }
    return false;
  }

  // Advances s over [t, t + h] with pieces that settle to eps; `proposal` carries the
  // piece size from one step to the next. False on a stop or on the bounds above; s then
  // holds the value at the end of the last settled piece.
  bool interval(double t, double h, double eps, double* s, double* proposal) {
    const int64_t n = f.size();
    const double smallest = std::ldexp(h, -kMaxPieceHalvings);
    double done = 0;
    for (int64_t count = 0; count < kMaxPieces; ++count) {
      const double remaining = h - done;
      const bool last = *proposal >= remaining;
      const double length = last ? remaining : *proposal;
      int32_t rows = kMaxRows;
      if (!piece(t + done, s, length, eps, fresh, &rows)) {
        if (errorPending() || length <= smallest) return false;
        *proposal = length / 2;
        continue;
      }
      for (int64_t i = 0; i < n; ++i)
        s[i] = fresh[i];
      const double grown = rows <= kQuickRows ? std::fmin(2 * length, h) : length;
      if (last) {
        if (rows <= kQuickRows) *proposal = std::fmax(*proposal, grown);
        return true;
      }
      done += length;
      *proposal = grown;
    }
    return false;
  }
};

// The blocks of y that hold the extrapolation's u, v, g and fresh, from the first one on.
constexpr int32_t kExtrapolatorBlocks = 4;

// The rational extrapolation's scratch: kExtrapolatorBlocks blocks of the y work space
// from block `first` on, and a tableau from the heap (null when it cannot be had).
struct ExtrapolatorScratch {
  ExtrapolatorScratch(const Problem& p, int32_t first)
      : rows(scratch(int64_t{2} * kMaxRows * p.n)),
        extrapolator{p.f,
                     p.block(first),
                     p.block(first + 1),
                     p.block(first + 2),
                     p.block(first + 3),
                     rows.get(),
                     rows.get() + kMaxRows * int64_t{p.n}} {}

  Scratch rows;
  Extrapolator extrapolator;
};

// The blocks of y under pbs1: the solution, the running value s, then the extrapolation.
constexpr int32_t kPbs1ValueBlock = 1;
constexpr int32_t kPbs1ExtrapolatorBlock = 2;
// Under pbs2 the extrapolation follows the solution.
constexpr int32_t kPbs2ExtrapolatorBlock = 1;
static_assert(kPbs1ExtrapolatorBlock + kExtrapolatorBlocks <= kPbs1.yPerEquation &&
                  kPbs2ExtrapolatorBlock + kExtrapolatorBlocks <= kPbs2.yPerEquation,
              "the extrapolation's work must fit in y");

// Merson's method over the grid, in place on y[0 .. n-1]; its substep size carries from
// one output step to the next. Its four blocks of work follow the solution in y.
class MersonStepper {
 public:
  static constexpr int32_t kWorkBlock = 1;
  static constexpr int32_t kWorkBlocks = 4;  // a, b, c, d of mersonSubstep

  explicit MersonStepper(const Problem& p) : p_(p), proposal_(p.h) {}
  bool ready() const { return true; }
  const double* operator()(int32_t j) {
    return mersonInterval(p_.f, p_.timeAt(j - 1), p_.h, p_.eps, p_.y, &proposal_,
                          p_.block(kWorkBlock))
               ? p_.y
               : nullptr;
  }

 private:
  const Problem& p_;
  double proposal_;
};

// The rational extrapolation over the grid, in place on y[0 .. n-1]; its piece size
// carries from one output step to the next. Without its tableau it takes no step (z
// then holds only column 0).
class ExtrapolationStepper {
 public:
  explicit ExtrapolationStepper(const Problem& p)
      : p_(p), scratch_(p, kPbs2ExtrapolatorBlock), proposal_(p.h) {}
  bool ready() const { return true; }
  const double* operator()(int32_t j) {
    if (!scratch_.rows) return nullptr;
    return scratch_.extrapolator.interval(p_.timeAt(j - 1), p_.h, p_.eps, p_.y, &proposal_)
               ? p_.y
               : nullptr;
  }

 private:
  const Problem& p_;
  ExtrapolatorScratch scratch_;
  double proposal_;
};

}  // namespace

static_assert(MersonStepper::kWorkBlock + MersonStepper::kWorkBlocks <= kMrsn.yPerEquation,
              "Merson's work must fit in y");

LVX_DYNEQ_FUNCTION(mrsn) {
  return integrateColumns<kMrsn, MersonStepper>(x, hCall);
}

// pbs1: y[0 .. n-1] := y(t + h) when the step succeeds.
LVX_DYNEQ_FUNCTION(pbs1) {
  return problemFrame(kPbs1, x, hCall, [](const Problem& p) {
    const int64_t n = p.n;
    double* s = p.block(kPbs1ValueBlock);
    ExtrapolatorScratch work(p, kPbs1ExtrapolatorBlock);
    if (!work.rows) return;
    for (int64_t i = 0; i < n; ++i)
      s[i] = p.y[i];
    double proposal = p.h;
    if (!work.extrapolator.interval(p.t, p.h, p.eps, s, &proposal)) return;
    for (int64_t i = 0; i < n; ++i)
      p.y[i] = s[i];
  });
}

LVX_DYNEQ_FUNCTION(pbs2) {
  return integrateColumns<kPbs2, ExtrapolationStepper>(x, hCall);
}

}  // namespace lvx::dyneq
