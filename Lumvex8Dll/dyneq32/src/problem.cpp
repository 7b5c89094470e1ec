// The checks every initial-value function makes of its arguments, and the derivative
// expression's evaluation.
#include <cmath>

#include "dyneq.h"

namespace lvx::dyneq {

void Derivative::operator()(double t, const double* y, double* d) const {
  para_[0] = t;
  for (int32_t i = 0; i < n_; ++i)
    para_[1 + i] = y[i];
  engine().RealCal(handle_, para_);
  for (int32_t i = 0; i < n_; ++i)
    d[i] = para_[1 + n_ + i];
  ++evaluations_;
}

bool countOf(double v, int32_t* out) {
  const double t = std::trunc(v);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(t);
  return true;
}

bool checkProblem(const Shape& shape, const double* x, void* hCall, Problem* out) {
  const auto failWith = [&](int32_t code) {
    fail(engine(), LVX_ERR_REAL, shape.name, code, hCall);
    return false;
  };
  // Argument positions: n, name, t, y, h, then k, z for whole-interval functions, then
  // eps where the function has one.
  const int32_t epsAt = shape.wholeInterval ? 7 : 5;
  Problem p;
  if (!countOf(x[0], &p.n) || p.n < 2 || p.n > kMaxEquations) return failWith(1);
  const char* name = toolkit::stringArg(engine(), hCall, x[1]);
  if (!name) return failWith(2);
  toolkit::RealExpr expr;
  if (!toolkit::findReal(engine(), hCall, name, &expr)) return failWith(3);
  if (expr.paraMax != int64_t{2} * p.n) return failWith(4);
  p.f = Derivative(expr.handle, expr.para, p.n);
  p.t = x[2];
  Object y{}, z{};
  if (!dataTypes().realArray(x[3], &y)) return failWith(5);
  if (shape.wholeInterval && !dataTypes().realArray(x[6], &z)) return failWith(5);
  if (y.dimensions() != 1) return failWith(6);
  if (shape.wholeInterval && z.dimensions() != 2) return failWith(6);
  p.y = y.reals();
  p.yLength = y.elements();
  p.h = x[4];
  if (shape.hasEps) p.eps = x[epsAt];
  const bool yRoom = static_cast<int64_t>(p.yLength) >= int64_t{shape.yPerEquation} * p.n;
  const bool steps = !(shape.hasEps && !(p.eps > 0)) && p.h > 0;
  if (shape.wholeInterval) {
    if (!countOf(x[5], &p.k) || p.k < 1 || !steps) return failWith(7);
    if (!yRoom || z.size(0) != p.n || z.size(1) != p.k) return failWith(8);
    p.z = z.reals();
  } else {
    if (!yRoom) return failWith(7);
    if (!steps) return failWith(8);
  }
  *out = p;
  return true;
}

}  // namespace lvx::dyneq
