// The super smoother: running-line smoothers of three spans, the span chosen
// point by point by cross-validation, and a final smoothing of the blend.
// Arrays are 1-based as in the method's published form.
#include <climits>
#include <cmath>

#include "packs/stats/common/masked_fp.h"
#include "packs/stats/smoothing/smoothing.h"

namespace vornp1 {

namespace {

constexpr double kTweeter = 0.05, kMidrange = 0.2, kWoofer = 0.5;
constexpr double kSpans[3] = {kTweeter, kMidrange, kWoofer};
constexpr double kBig = 1e20;
constexpr double kEps = 0.001;

// Running sums of the window: weighted means of x and y, and the weighted
// sums of squares and cross products about them.
struct Window {
  double xm = 0, ym = 0, var = 0, cvar = 0, fbw = 0;

  void Add(double x, double y, double wt) {
    const double fbo = fbw;
    fbw += wt;
    if (fbw > 0) {
      xm = (fbo * xm + wt * x) / fbw;
      ym = (fbo * ym + wt * y) / fbw;
    }
    const double tmp = fbo > 0 ? fbw * wt * (x - xm) / fbo : 0.0;
    var += tmp * (x - xm);
    cvar += tmp * (y - ym);
  }
  void Remove(double x, double y, double wt) {
    const double fbo = fbw;
    fbw -= wt;
    const double tmp = fbw > 0 ? fbo * wt * (x - xm) / fbw : 0.0;
    var -= tmp * (x - xm);
    cvar -= tmp * (y - ym);
    if (fbw > 0) {
      xm = (fbo * xm - wt * x) / fbw;
      ym = (fbo * ym - wt * y) / fbw;
    }
  }
};

}  // namespace

void RunningLineSmooth(int32_t n, const double* x, const double* y, const double* w, double span, bool residuals,
                       double vsmlsq, double* smo, double* acvr) {
  int32_t ibw = static_cast<int32_t>(0.5 * span * n + 0.5);
  if (ibw < 2) ibw = 2;
  // The first window never reaches past the data (fewer than 2 ibw + 1
  // points: one window of all of them that never moves).
  int32_t it = 2 * ibw + 1;
  if (it > n) it = n;
  Window s;
  for (int32_t j = 1; j <= it; ++j) s.Add(x[j], y[j], w[j]);
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t out = j - ibw - 1, in = j + ibw;
    if (out >= 1 && in <= n) {
      s.Remove(x[out], y[out], w[out]);
      s.Add(x[in], y[in], w[in]);
    }
    const bool sloped = s.var > vsmlsq;
    const double a = sloped ? s.cvar / s.var : 0.0;
    smo[j] = a * (x[j] - s.xm) + s.ym;
    if (!residuals) continue;
    double h = s.fbw > 0 ? 1.0 / s.fbw : 0.0;
    if (sloped) h += (x[j] - s.xm) * (x[j] - s.xm) / s.var;
    acvr[j] = 0;
    const double leverage = 1.0 - w[j] * h;
    if (leverage > 0)
      acvr[j] = std::fabs(y[j] - smo[j]) / leverage;
    else if (j > 1)
      acvr[j] = acvr[j - 1];
  }
}

void SuperSmooth(int32_t n, const double* x, const double* y, const double* w, double* smo, double* const* sc) {
  if (!(x[n] > x[1])) {
    double sy = 0, sw = 0;
    for (int32_t j = 1; j <= n; ++j) {
      sy += w[j] * y[j];
      sw += w[j];
    }
    const double a = sw > 0 ? sy / sw : 0.0;
    for (int32_t j = 1; j <= n; ++j) smo[j] = a;
    return;
  }
  // The scale of x from its quartiles; with fewer than four points they
  // would lie outside the data, so the first and last point stand in.
  int32_t i = n / 4, j = 3 * i;
  if (i < 1) {
    i = 1;
    j = n;
  }
  double scale = x[j] - x[i];
  while (scale <= 0 && (j < n || i > 1)) {
    if (j < n) ++j;
    if (i > 1) --i;
    scale = x[j] - x[i];
  }
  const double vsmlsq = (kEps * scale) * (kEps * scale);
  for (int k = 1; k <= 3; ++k) {
    RunningLineSmooth(n, x, y, w, kSpans[k - 1], true, vsmlsq, sc[2 * k - 1], sc[7]);
    RunningLineSmooth(n, x, sc[7], w, kMidrange, false, vsmlsq, sc[2 * k], nullptr);
  }
  for (int32_t p = 1; p <= n; ++p) {
    double resmin = kBig;
    for (int k = 1; k <= 3; ++k) {
      if (sc[2 * k][p] < resmin) {
        resmin = sc[2 * k][p];
        sc[7][p] = kSpans[k - 1];
      }
    }
  }
  RunningLineSmooth(n, x, sc[7], w, kMidrange, false, vsmlsq, sc[2], nullptr);
  for (int32_t p = 1; p <= n; ++p) {
    if (sc[2][p] <= kTweeter) sc[2][p] = kTweeter;
    if (sc[2][p] >= kWoofer) sc[2][p] = kWoofer;
    double f = sc[2][p] - kMidrange;
    if (f >= 0) {
      f /= kWoofer - kMidrange;
      sc[4][p] = (1.0 - f) * sc[3][p] + f * sc[5][p];
    } else {
      f = -f / (kMidrange - kTweeter);
      sc[4][p] = (1.0 - f) * sc[3][p] + f * sc[1][p];
    }
  }
  RunningLineSmooth(n, x, sc[4], w, kTweeter, false, vsmlsq, smo, nullptr);
}

namespace {

PackErrorCode SupSmooth(RealVector* result, const RealVector* vx, const RealVector* vy) {
  const uint32_t n = vx->length;
  for (uint32_t j = 1; j < n; ++j)
    if (!(vx->data[j] > vx->data[j - 1])) return PackError(1, 36);  // a NaN is not increasing either
  if (vy->length != n) return PackError(2, 28);
  if (uint64_t(n) * 7 > INT32_MAX - 1) return kMsgNotEnoughMemory;
  result->length = n;
  if (!AllocResultVector(result)) return kMsgNotEnoughMemory;
  if (n == 0) return 0;
  const int32_t m = static_cast<int32_t>(n);
  double *w = nullptr, *block = nullptr;
  if (!AllocRealVector(&w, 1, m) || !AllocRealVector(&block, 1, 7 * m)) {
    if (w) FreeRealVector(w, 1, m);
    FreeResultVector(result);
    return kMsgNotEnoughMemory;
  }
  for (int32_t j = 1; j <= m; ++j) w[j] = 1.0;
  double* columns[8] = {nullptr};
  for (int k = 1; k <= 7; ++k) columns[k] = block + int64_t(k - 1) * m;
  SuperSmooth(m, vx->data - 1, vy->data - 1, w, result->data - 1, columns);
  FreeRealVector(block, 1, 7 * m);
  FreeRealVector(w, 1, m);
  return 0;
}

}  // namespace

PackErrorCode SupSmoothEntry(RealVector* result, const RealVector* vx, const RealVector* vy) {
  MaskedFloatingPoint masked;
  return SupSmooth(result, vx, vy);
}

}  // namespace vornp1
