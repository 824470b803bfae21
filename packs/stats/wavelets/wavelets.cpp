/*
 * Filters a vector of power-of-two length in place, level by level, after copying it into the
 * result. WaveletTransform sets up the floating-point scope and hands over to Transform, which
 * checks the length, allocates the result and calls the step on prefixes of it. A forward step
 * leaves sums in the first half and differences in the second, so the next level works on the
 * first half only; the inverse takes the same prefixes in the opposite order.
 */
#include "packs/stats/wavelets/wavelets.h"

#include <cmath>
#include <cstring>

#include "packs/stats/common/masked_fp.h"

namespace vornp1 {

namespace {

// (1 + sqrt 3) / (4 sqrt 2) and its companions, as published to 16 digits.
constexpr double C0 = 0.4829629131445341;
constexpr double C1 = 0.8365163037378079;
constexpr double C2 = 0.2241438680420134;
constexpr double C3 = -0.1294095225512604;

}  // namespace

PackErrorCode Daubechies4Step(double* data, uint32_t nn, int direction) {
  if (nn < 4) return 0;
  double* w = nullptr;
  if (!AllocRealVector(&w, 1, static_cast<int32_t>(nn))) return kMsgNotEnoughMemory;
  double* a = data - 1;  // a[1..nn]
  const uint32_t nh = nn >> 1;
  if (direction >= 0) {
    uint32_t i = 1;
    for (uint32_t j = 1; j <= nn - 3; j += 2, ++i) {
      w[i] = C0 * a[j] + C1 * a[j + 1] + C2 * a[j + 2] + C3 * a[j + 3];
      // C0 + C2 equals C1 + C3 to rounding, so a constant stretch gives a difference of about 0
      // here.
      w[i + nh] = C3 * a[j] - C2 * a[j + 1] + C1 * a[j + 2] - C0 * a[j + 3];
    }
    // The last pair wraps round to a[1] and a[2]. With nn = 4 the loop runs once, for j = 1, and
    // this row uses a[3], a[4], a[1], a[2].
    w[i] = C0 * a[nn - 1] + C1 * a[nn] + C2 * a[1] + C3 * a[2];
    w[i + nh] = C3 * a[nn - 1] - C2 * a[nn] + C1 * a[1] - C0 * a[2];
  } else {
    // The inverse wraps at the start instead: the first two outputs need the last sum, a[nh], and
    // the last difference, a[nn].
    w[1] = C2 * a[nh] + C1 * a[nn] + C0 * a[1] + C3 * a[nh + 1];
    w[2] = C3 * a[nh] - C0 * a[nn] + C1 * a[1] - C2 * a[nh + 1];
    uint32_t j = 3;
    for (uint32_t i = 1; i < nh; ++i, j += 2) {
      w[j] = C2 * a[i] + C1 * a[i + nh] + C0 * a[i + 1] + C3 * a[i + nh + 1];
      w[j + 1] = C3 * a[i] - C0 * a[i + nh] + C1 * a[i + 1] - C2 * a[i + nh + 1];
    }
  }
  std::memcpy(data, w + 1, nn * sizeof(double));
  FreeRealVector(w, 1, static_cast<int32_t>(nn));
  return 0;
}

namespace {

PackErrorCode Transform(RealVector* result, const RealVector* v, int direction, WaveletStep step,
                        uint32_t own_message) {
  const uint32_t n = v->length;
  // The bit test is exact: 8 & 7 is 0, but 6 & 5 is 4 and is refused. Testing n < 2 first keeps 0
  // away from the logarithm.
  if (n < 2 || IsNotInteger(std::log(double(n)) / std::log(2.0)) || (n & (n - 1)) != 0)
    return PackError(1, own_message);
  result->length = n;
  if (!AllocResultVector(result)) return kMsgNotEnoughMemory;
  std::memcpy(result->data, v->data, n * sizeof(double));
  // Two elements are too few for the filter, so they come back as a plain copy.
  if (n < 4) return 0;
  // The lambda gives every failure one way out, so the result is freed in a single place below.
  const PackErrorCode code = [&]() -> PackErrorCode {
    if (direction >= 0) {
      // For n = 8 this runs nn = 8, then 4; the inverse runs 4, then 8.
      for (uint32_t nn = n; nn >= 4; nn >>= 1) {
        if (PollUserInterrupt()) return kMsgInterrupted;
        if (PackErrorCode e = step(result->data, nn, direction)) return e;
      }
    } else {
      for (uint32_t nn = 4; nn <= n; nn <<= 1) {
        if (PollUserInterrupt()) return kMsgInterrupted;
        if (PackErrorCode e = step(result->data, nn, direction)) return e;
        if (nn == n) break;  // n = 2^31 would wrap
      }
    }
    return 0;
  }();
  if (code) FreeResultVector(result);
  return code;
}

}  // namespace

PackErrorCode WaveletTransform(RealVector* result, const RealVector* v, int direction, WaveletStep step,
                               uint32_t own_message) {
  MaskedFloatingPoint masked;
  return Transform(result, v, direction, step, own_message);
}

}  // namespace vornp1
