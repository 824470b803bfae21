// The interrupt poll of a long loop. PollUserInterrupt reads the clock on
// every call; a loop over millions of elements asks it on its first step and
// then once every kStride steps, which keeps the answer within a fraction of
// a millisecond of the per-element poll at a small part of its cost.
#pragma once
#include <cstdint>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

class LoopPoll {
 public:
  static constexpr uint32_t kStride = 256;
  // Nonzero when the user asked to interrupt.
  int operator()() {
    if (count_++ % kStride != 0) return 0;
    return PollUserInterrupt();
  }

 private:
  uint32_t count_ = 0;
};

}  // namespace vornp1
