// Real arrays of the data-object library: flat access from a start index, a sum of an
// expression over parallel one-dimensional arrays, and access to one element of an
// array of any number of dimensions.
//
// Indexes and counts lose their fraction (truncation toward zero); an index that is NaN,
// infinite or outside its range is the function's index error and nothing is read or
// written.
#include <cmath>
#include <memory>
#include <new>

#include "olx.h"

namespace lvx::olx {
namespace {

// `v` without its fraction when 0 <= it < size.
bool indexIn(double v, int64_t size, int64_t* out) {
  const double t = std::trunc(v);
  if (!(t >= 0 && t < static_cast<double>(size))) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

// Shared checks of SetRealArray and GetRealArray: the array, the start index and room
// for the m - 1 values after it. Returns false after recording the run error.
bool flatRange(const char* name, int32_t m, const double* x, void* hCall, Object* a,
               int64_t* start) {
  if (m < 1) {
    fail(engine(), LVX_ERR_REAL, name, 1, hCall);
    return false;
  }
  if (!dataTypes().realArray(x[0], a)) {
    fail(engine(), LVX_ERR_REAL, name, 2, hCall);
    return false;
  }
  const int64_t elements = a->elements();
  if (!indexIn(x[1], elements, start)) {
    fail(engine(), LVX_ERR_REAL, name, 3, hCall);
    return false;
  }
  if (m - 1 > elements - *start) {
    fail(engine(), LVX_ERR_REAL, name, 4, hCall);
    return false;
  }
  return true;
}

// The element of the real array x[0] that the k indexes after it select (the last index
// fastest), or null after recording the run error: code 1 no index (k < 1), 2 x[0] is
// not a real array, 3 the array does not have k dimensions, 4 an index out of range.
double* element(const char* name, int32_t k, const double* x, void* hCall) {
  if (k < 1) {
    fail(engine(), LVX_ERR_REAL, name, 1, hCall);
    return nullptr;
  }
  Object a{};
  if (!dataTypes().realArray(x[0], &a)) {
    fail(engine(), LVX_ERR_REAL, name, 2, hCall);
    return nullptr;
  }
  if (a.dimensions() != k) {
    fail(engine(), LVX_ERR_REAL, name, 3, hCall);
    return nullptr;
  }
  const double* index = x + 1;
  int64_t offset = 0;
  for (int32_t j = 0; j < k; ++j) {
    int64_t i = 0;
    if (!indexIn(index[j], a.size(j), &i)) {
      fail(engine(), LVX_ERR_REAL, name, 4, hCall);
      return nullptr;
    }
    offset = offset * a.size(j) + i;
  }
  return a.reals() + offset;
}

}  // namespace

// SetRealArray(a, i, x1, x2, ...): a[i], a[i+1], ... = x1, x2, ...; i + count of values,
// also written into the slot of i.
LVX_OLX_REAL(SetRealArray) {
  Object a{};
  int64_t start = 0;
  if (!flatRange("SetRealArray", m, x, hCall, &a, &start)) return 0;
  double* out = a.reals() + start;
  for (int32_t v = 2; v <= m; ++v)
    *out++ = x[v];
  x[1] = static_cast<double>(start + m - 1);
  return x[1];
}

// GetRealArray(a, i, &x1, &x2, ...): x1, x2, ... = a[i], a[i+1], ...; i + count of
// values, also written into the slot of i.
LVX_OLX_REAL(GetRealArray) {
  Object a{};
  int64_t start = 0;
  if (!flatRange("GetRealArray", m, x, hCall, &a, &start)) return 0;
  const double* in = a.reals() + start;
  for (int32_t v = 2; v <= m; ++v)
    x[v] = *in++;
  x[1] = static_cast<double>(start + m - 1);
  return x[1];
}

// DataArraySum(f, n, a1, ..., ak): the sum over i < n of f(a1[i], ..., ak[i]). Every
// argument is checked before f runs once. The loop ends early when a run error is
// pending (f's own, or a stop from the host); the sum so far is then returned.
LVX_OLX_REAL(DataArraySum) {
  constexpr const char* kName = "DataArraySum";
  if (m < 2) {
    fail(engine(), LVX_ERR_REAL, kName, 3, hCall);
    return 0;
  }
  RealExpr f;
  if (const toolkit::NamedReal failure = toolkit::namedReal(engine(), hCall, x[0], &f)) {
    fail(engine(), LVX_ERR_REAL, kName, failure, hCall);
    return 0;
  }
  // A parameterless f is its own error, although its count never matches either.
  if (f.paraMax < 0) {
    fail(engine(), LVX_ERR_REAL, kName, 4, hCall);
    return 0;
  }
  const int32_t k = f.paraMax + 1;
  if (m - 1 != k) {
    fail(engine(), LVX_ERR_REAL, kName, 3, hCall);
    return 0;
  }
  const double n = std::trunc(x[1]);
  if (!(n >= 1)) {
    fail(engine(), LVX_ERR_REAL, kName, 5, hCall);
    return 0;
  }
  std::unique_ptr<const double*[]> column(new (std::nothrow) const double*[k]);
  if (!column) {
    fail(engine(), LVX_ERR_REAL, kName, 6, hCall);
    return 0;
  }
  for (int32_t j = 0; j < k; ++j) {
    Object a{};
    if (!dataTypes().realArray(x[2 + j], &a)) {
      fail(engine(), LVX_ERR_REAL, kName, 7, hCall);
      return 0;
    }
    if (a.dimensions() != 1) {
      fail(engine(), LVX_ERR_REAL, kName, 8, hCall);
      return 0;
    }
    if (static_cast<double>(a.elements()) < n) {
      fail(engine(), LVX_ERR_REAL, kName, 9, hCall);
      return 0;
    }
    column[j] = a.reals();
  }
  const dll::Engine& e = engine();
  const auto count = static_cast<int64_t>(n);  // at most the elements of an array
  double sum = 0;
  for (int64_t i = 0; i < count && e.TestRunErr() == 0; ++i) {
    for (int32_t j = 0; j < k; ++j) {
      // f may have freed an array: read only from arrays that are still alive.
      Object a{};
      if (i > 0 && (!dataTypes().realArray(x[2 + j], &a) || a.reals() != column[j])) {
        fail(engine(), LVX_ERR_REAL, kName, 7, hCall);
        return sum;
      }
      f.para[j] = column[j][i];
    }
    sum += e.RealCal(f.handle, f.para);
  }
  return sum;
}

// SetMultiRealArray(a, i1, ..., ik, v): the element (i1, ..., ik) of the k-dimensional
// array a becomes v; v.
LVX_OLX_REAL(SetMultiRealArray) {
  double* cell = element("SetMultiRealArray", m - 1, x, hCall);
  if (!cell) return 0;
  *cell = x[m];
  return x[m];
}

// GetMultiRealArray(a, i1, ..., ik): the element (i1, ..., ik) of the k-dimensional
// array a.
LVX_OLX_REAL(GetMultiRealArray) {
  const double* cell = element("GetMultiRealArray", m, x, hCall);
  return cell ? *cell : 0;
}

}  // namespace lvx::olx
