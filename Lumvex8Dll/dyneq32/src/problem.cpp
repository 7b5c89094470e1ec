// The checks every initial-value function makes of its arguments, the derivative
// expression's evaluation, and the small helpers of all the integrators.
#include <cmath>
#include <cstddef>
#include <new>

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

bool allFinite(const double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

Scratch scratch(int64_t count) {
  return Scratch(new (std::nothrow) double[static_cast<size_t>(count)]);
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
  Problem p;
  if (!countOf(x[kArgN], &p.n) || p.n < kMinEquations || p.n > kMaxEquations)
    return failWith(kErrEquations);
  const char* name = toolkit::stringArg(engine(), hCall, x[kArgName]);
  if (!name) return failWith(kErrName);
  toolkit::RealExpr expr;
  if (!toolkit::findReal(engine(), hCall, name, &expr)) return failWith(kErrNoExpression);
  if (expr.paraMax != derivativeParaMax(p.n)) return failWith(kErrParameters);
  p.f = Derivative(expr.handle, expr.para, p.n);
  p.t = x[kArgT];
  Object y{}, z{};
  if (!dataTypes().realArray(x[kArgY], &y)) return failWith(kErrNotReal);
  if (shape.wholeInterval && !dataTypes().realArray(x[kArgZ], &z)) return failWith(kErrNotReal);
  if (!isVector(y)) return failWith(kErrDimensions);
  if (shape.wholeInterval && !isMatrix(z)) return failWith(kErrDimensions);
  p.y = y.reals();
  p.yLength = y.elements();
  p.h = x[kArgH];
  if (shape.hasEps) p.eps = x[shape.epsAt()];
  const bool yRoom = static_cast<int64_t>(p.yLength) >= int64_t{shape.yPerEquation} * p.n;
  const bool steps = !(shape.hasEps && !(p.eps > 0)) && p.h > 0;
  if (shape.wholeInterval) {
    if (!countOf(x[kArgK], &p.k) || p.k < 1 || !steps) return failWith(shape.stepsError());
    if (!yRoom || !hasShape(z, p.n, p.k)) return failWith(shape.roomError());
    p.z = z.reals();
  } else {
    if (!yRoom) return failWith(shape.roomError());
    if (!steps) return failWith(shape.stepsError());
  }
  *out = p;
  return true;
}

}  // namespace lvx::dyneq
