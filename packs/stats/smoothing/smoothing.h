// The pack's scatter-plot smoothers: the super smoother, the Gaussian kernel
// smoother and the running median.
#pragma once
#include <cstdint>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// --- super smoother ---
// One running-line smoother of span `span` (a fraction of n) over x, y, w
// (1-based, n points); with residuals, acvr receives the cross-validated
// absolute residuals.
void RunningLineSmooth(int32_t n, const double* x, const double* y, const double* w, double span, bool residuals,
                       double vsmlsq, double* smo, double* acvr);
// The smoother proper into smo[1..n]; scratch is n x 7 (scratch[k] is column
// k, 1-based, each of n + 1 doubles with element 0 unused).
void SuperSmooth(int32_t n, const double* x, const double* y, const double* w, double* smo, double* const* scratch);
PackErrorCode SupSmoothEntry(RealVector* result, const RealVector* vx, const RealVector* vy);

// --- kernel smoother ---
PackErrorCode KernelSmoothEntry(RealVector* result, const RealVector* vx, const RealVector* vy, const double* bw);

// --- running median ---
// The medians of every window of `span` (odd) elements of v[0..m-1] into
// out[h..m-h-1], h = (span - 1) / 2; `window`, `heap` and `slot` are work
// of span elements each (`heap` and `slot` only above kSortedSpanLimit,
// below which the window is one sorted array). A window holding a NaN has
// median NaN. 0 or 26.
constexpr int32_t kSortedSpanLimit = 127;
PackErrorCode RunningMedian(const double* v, int64_t m, int32_t span, double* out, double* window, int32_t* heap,
                            int32_t* slot);
// own message: "must be less than number of data points" at *MessageBase.
PackErrorCode MedianSmooth(RealVector* result, const RealVector* v, int32_t span, uint32_t own_message);
template <const int32_t* MessageBase>
PackErrorCode MedianSmoothEntry(RealVector* result, const RealVector* v, const int32_t* span) {
  return MedianSmooth(result, v, *span, static_cast<uint32_t>(*MessageBase));
}

}  // namespace vornp1
