// The pending run error as a value the tests compare: taken (and cleared) after every
// run, so that two tiers' runs can be compared error for error.
#pragma once

#include <cstdint>
#include <string>

#include "lumvex32.h"

namespace lvx {

struct TakenRunError {
  int32_t kind = 0;
  std::string name;
  int32_t code = 0;
  bool operator==(const TakenRunError&) const = default;
};

inline TakenRunError takeRunError() {
  TakenRunError r;
  const char* name = nullptr;
  int32_t exprKind = 0;
  void* handle = nullptr;
  GetRunErr(&r.kind, &name, &r.code, &exprKind, &handle);
  r.name = name ? name : "";
  return r;
}

}  // namespace lvx
