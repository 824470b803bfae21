// The one-dimensional discrete wavelet transform with the 4-coefficient
// Daubechies filter by the pyramid algorithm, and its inverse.
#pragma once
#include <cstdint>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// One filter step on a[1..nn] (forward for direction >= 0); 0 or 7.
using WaveletStep = PackErrorCode (*)(double* a, uint32_t nn, int direction);
PackErrorCode Daubechies4Step(double* a, uint32_t nn, int direction);

// The shared routine: result = the transform of v. `own_message` is the
// merged number of the calling function's "number of rows must be a power
// of 2", reported against argument 1.
PackErrorCode WaveletTransform(RealVector* result, const RealVector* v, int direction, WaveletStep step,
                               uint32_t own_message);

// Callbacks of wave (Direction +1) and iwave (-1); MessageBase is the
// function class's first own message.
template <const int32_t* MessageBase, int Direction>
PackErrorCode Daubechies4Transform(RealVector* result, const RealVector* v) {
  return WaveletTransform(result, v, Direction, &Daubechies4Step, static_cast<uint32_t>(*MessageBase));
}

}  // namespace vornp1
