/*
 * Extends a real series by nfut forecast values. Predict holds the floating-point guard while
 * Forecast checks the arguments, answers a constant series directly, and otherwise passes the
 * coefficients from BurgCoefficients to PredictForward. The numeric routines count from 1 and
 * RealVector data from 0, so pointers are shifted by one where the two meet.
 */
#include "packs/stats/prediction/predict.h"

#include "packs/stats/common/masked_fp.h"

namespace vornp1 {

PackErrorCode BurgCoefficients(const double* data, int32_t n, int32_t m, double* xms, double* d) {
  data -= 1;  // 1-based from here
  double *wk1 = nullptr, *wk2 = nullptr, *wkm = nullptr;
  if (!AllocRealVector(&wk1, 1, n) || !AllocRealVector(&wk2, 1, n) || !AllocRealVector(&wkm, 1, m)) {
    if (wk2) FreeRealVector(wk2, 1, n);
    if (wk1) FreeRealVector(wk1, 1, n);
    return kMsgNotEnoughMemory;
  }
  double p = 0;
  for (int32_t j = 1; j <= n; ++j) p += data[j] * data[j];
  *xms = p / n;
  wk1[1] = data[1];
  wk2[n - 1] = data[n];
  for (int32_t j = 2; j <= n - 1; ++j) {
    wk1[j] = data[j];
    wk2[j - 1] = data[j];
  }
  PackErrorCode code = 0;
  for (int32_t k = 1; k <= m; ++k) {
    if (PollUserInterrupt()) {
      code = kMsgInterrupted;
      break;
    }
    double num = 0, denom = 0;
    for (int32_t j = 1; j <= n - k; ++j) {
      num += wk1[j] * wk2[j];
      denom += wk1[j] * wk1[j] + wk2[j] * wk2[j];
    }
    // A zero denominator means the remaining forward and backward errors are
    // all zero: the series is already predicted exactly, so the reflection
    // coefficient is 0 rather than 0/0.
    d[k] = denom != 0 ? 2.0 * num / denom : 0.0;
    *xms *= 1.0 - d[k] * d[k];
    // The lower coefficients of order k are built from those of order k - 1. They are read from
    // the copy in wkm because d is being overwritten in the same loop.
    for (int32_t i = 1; i <= k - 1; ++i) d[i] = wkm[i] - d[k] * wkm[k - i];
    if (k == m) break;
    for (int32_t i = 1; i <= k; ++i) wkm[i] = d[i];
    // Ascending j allows the update in place: wk1[j] reads wk2[j] before it changes, and wk2[j]
    // reads only entries at j + 1, which still belong to the previous order.
    for (int32_t j = 1; j <= n - k - 1; ++j) {
      wk1[j] -= wkm[k] * wk2[j];
      wk2[j] = wk2[j + 1] - wkm[k] * wk1[j + 1];
    }
  }
  FreeRealVector(wkm, 1, m);
  FreeRealVector(wk2, 1, n);
  FreeRealVector(wk1, 1, n);
  return code;
}

PackErrorCode PredictForward(const double* data, int32_t n, const double* d, int32_t m, double* future,
                             int32_t nfut) {
  double* reg = nullptr;
  if (!AllocRealVector(&reg, 1, m)) return kMsgNotEnoughMemory;
  data -= 1;
  for (int32_t j = 1; j <= m; ++j) reg[j] = data[n + 1 - j];
  PackErrorCode code = 0;
  for (int32_t j = 1; j <= nfut; ++j) {
    if (PollUserInterrupt()) {
      code = kMsgInterrupted;
      break;
    }
    double sum = 0;
    for (int32_t k = 1; k <= m; ++k) sum += d[k] * reg[k];
    // Shifting from the old end keeps reg[1] the newest value, and each forecast feeds the next:
    // with d[1] = 0.8 and a last value of 4 the results are 3.2, then 2.56.
    for (int32_t k = m; k >= 2; --k) reg[k] = reg[k - 1];
    future[j] = reg[1] = sum;
  }
  FreeRealVector(reg, 1, m);
  return code;
}

namespace {

PackErrorCode Forecast(RealVector* result, const RealVector* v, int32_t m, int32_t nfut, uint32_t message_base) {
  const uint32_t own_integer = message_base, own_fewer = message_base + 1;
  const int64_t n = v->length;
  if (m <= 0) return PackError(2, own_integer);
  if (nfut <= 0) return PackError(3, own_integer);
  if (m >= n) return PackError(2, own_fewer);
  bool all_equal = true;
  for (int64_t i = 1; i < n; ++i) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    // The negated equality counts a NaN as different, so a series holding one is not taken for
    // constant.
    if (!(v->data[i] == v->data[0])) all_equal = false;
  }
  result->length = static_cast<uint32_t>(nfut);
  if (all_equal) {
    if (!AllocResultVector(result)) return kMsgNotEnoughMemory;
    for (int32_t j = 0; j < nfut; ++j) result->data[j] = v->data[0];
    return 0;
  }
  // A result that could never be allocated is refused before the work.
  if (uint64_t(nfut) > kPackMaxElements) return kMsgNotEnoughMemory;
  {
    double* d = nullptr;
    if (!AllocRealVector(&d, 1, m)) return kMsgNotEnoughMemory;
    double xms = 0;
    PackErrorCode code = BurgCoefficients(v->data, static_cast<int32_t>(n), m, &xms, d);
    if (!code) {
      if (!AllocResultVector(result)) {
        code = kMsgNotEnoughMemory;
      } else {
        // The result vector counts from 0 and future from 1, hence the - 1.
        code = PredictForward(v->data, static_cast<int32_t>(n), d, m, result->data - 1, nfut);
        if (code) FreeResultVector(result);
      }
    }
    FreeRealVector(d, 1, m);
    return code;
  }
}

}  // namespace

PackErrorCode Predict(RealVector* result, const RealVector* v, int32_t m, int32_t nfut, uint32_t message_base) {
  MaskedFloatingPoint masked;
  return Forecast(result, v, m, nfut, message_base);
}

}  // namespace vornp1
