// The jumps of loop instructions after which an interpreted activation goes on in the
// machine code, set for one test and put back after it.
#pragma once

#include <cstdint>

#include "jit.h"

namespace lvx {

class LoopRounds {
 public:
  explicit LoopRounds(uintptr_t n) : saved_(g_jitLoopRounds) { g_jitLoopRounds = n; }
  ~LoopRounds() { g_jitLoopRounds = saved_; }
  LoopRounds(const LoopRounds&) = delete;
  LoopRounds& operator=(const LoopRounds&) = delete;

 private:
  uintptr_t saved_;
};

}  // namespace lvx
