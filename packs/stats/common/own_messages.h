// A function's own messages: the merged number of its first one, as the
// pack's SetMessageBase stored it in the function's class, handed to the
// computation by its entry point (never kept in a library-wide variable, so
// a nested call of another function cannot change it).
#pragma once
#include <cstdint>

#include "pack/pack.h"

namespace vornp1 {

struct OwnMessages {
  int32_t base = 1;
  // Own message `position` (counted from 0) blaming `argument`.
  PackErrorCode operator()(uint32_t argument, uint32_t position) const {
    return PackError(argument, uint32_t(base) + position);
  }
};

}  // namespace vornp1
