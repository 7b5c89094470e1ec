// The engine every expression fuzz target starts: a registered function, a constant
// and an expression of module 1, so that inputs can name them.
#pragma once

#include <cstdint>

#include "lumvex32.h"

namespace lvx::fuzz {

inline double LVX_CALL twice(int32_t, double* x, void*) {
  return 2 * x[0];
}

inline void startEngine() {
  InitLumvex();
  SetFunction(5, "twice", reinterpret_cast<void*>(&twice), 0);
  const double k = 2.5;
  SetConst(8, "k", &k);
  void* h = nullptr;
  int32_t pm, b, e;
  double* para;
  RealCom("g(a,b)=a*b", 1, &h, &pm, &para, &b, &e);
}

}  // namespace lvx::fuzz
