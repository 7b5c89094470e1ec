// Embeds the engine: linked against lumvex32.so, it compiles the real expression
// (x)=x*x+1, evaluates it at 3 and prints the result.
#include <cstdint>
#include <cstdio>

#include "lumvex32.h"

int main() {
  if (!InitLumvex()) {
    std::fprintf(stderr, "InitLumvex failed\n");
    return 1;
  }
  void* handle = nullptr;
  int32_t paraMax = 0;
  double* para = nullptr;
  int32_t errBegin = 0;
  int32_t errEnd = 0;
  const int32_t code = RealCom("(x)=x*x+1", 0, &handle, &paraMax, &para, &errBegin, &errEnd);
  if (code != 0 || paraMax != 0) {
    std::fprintf(stderr, "RealCom: code %d, %d parameters\n", code, paraMax + 1);
    FreeLumvex();
    return 1;
  }
  para[0] = 3;
  std::printf("%g\n", RealCal(handle, para));
  FreeLumvex();
  return 0;
}
