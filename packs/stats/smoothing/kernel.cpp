// The Gaussian kernel smoother: every y replaced by the kernel-weighted mean
// of all y, weighted by distance in x.
#include <cfloat>
#include <cmath>

#include "packs/stats/common/masked_fp.h"
#include "packs/stats/smoothing/smoothing.h"

namespace vornp1 {

namespace {

// The kernel is the normal density with standard deviation kSd * bw, whose
// quartiles lie at -0.25 bw and +0.25 bw.
constexpr double kSd = 0.37081589880582444;
constexpr double kTwoVariance = 0.27500886161434285;  // 2 kSd^2
constexpr double kTwoPi = 6.2831852;                  // cancels in the mean
constexpr double kLogCutoff = 460.51701859880916;    // ln(1e200)

PackErrorCode KernelSmooth(RealVector* result, const RealVector* vx, const RealVector* vy, const double* bwp) {
  const double bw = *bwp;
  if (!(bw > 0)) return kMsgMustBePositive;  // NaN too; blames the whole call
  if (vy->length != vx->length) return PackError(2, 28);
  const uint32_t n = vx->length;
  result->length = n;
  if (!AllocResultVector(result)) return kMsgNotEnoughMemory;
  {
    const double* x = vx->data;
    const double* y = vy->data;
    const double scale = 1.0 / (std::sqrt(kTwoPi) * kSd * bw);
    const double denom = kTwoVariance * bw * bw;
    for (uint32_t i = 0; i < n; ++i) {
      // Every row is n kernel evaluations: ask about a break once per row.
      if (PollUserInterrupt()) {
        FreeResultVector(result);
        return kMsgInterrupted;
      }
      double sw = 0, swy = 0;
      for (uint32_t j = 0; j < n; ++j) {
        const double d = x[i] - x[j];
        double k;
        if (std::fabs(d / bw) < 1e-100) {
          k = scale;
        } else {
          const double e = d * d / denom;
          k = e > kLogCutoff ? 0.0 : std::exp(-e) * scale;
        }
        sw += k;
        swy += k * y[j];
      }
      result->data[i] = sw != 0 ? swy / sw : DBL_MAX;
    }
    return PackErrorCode(0);
  }
}

}  // namespace

PackErrorCode KernelSmoothEntry(RealVector* result, const RealVector* vx, const RealVector* vy, const double* bw) {
  MaskedFloatingPoint masked;
  return KernelSmooth(result, vx, vy, bw);
}

}  // namespace vornp1
