// Linear prediction: continues a series by a linear combination of its last
// values, with the coefficients estimated by Burg's maximum-entropy method.
#pragma once
#include <cstdint>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// d[1..m] and the mean square discrepancy xms from data[1..n]; 0, 7 or 26.
PackErrorCode BurgCoefficients(const double* data, int32_t n, int32_t m, double* xms, double* d);
// future[1..nfut] from the last m values of data[1..n]; 0, 7 or 26.
PackErrorCode PredictForward(const double* data, int32_t n, const double* d, int32_t m, double* future,
                             int32_t nfut);

// The callback; own messages from *MessageBase: 1 "must be an integer >= 1",
// 2 "must be less than the number of data points", 3 "program error".
PackErrorCode Predict(RealVector* result, const RealVector* v, int32_t m, int32_t nfut, uint32_t message_base);
template <const int32_t* MessageBase>
PackErrorCode PredictEntry(RealVector* result, const RealVector* v, const int32_t* m, const int32_t* nfut) {
  return Predict(result, v, *m, *nfut, static_cast<uint32_t>(*MessageBase));
}

}  // namespace vornp1
