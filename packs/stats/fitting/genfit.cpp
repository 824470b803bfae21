/*
 * Fits the parameters of a worksheet model to points (x, y) by damped least squares and returns
 * them as a vector. GeneralFit enters Fit, which checks the data, allocates work arrays and
 * repeats MarquardtStep until chi-square settles. A step solves the damped normal equations with
 * GaussJordanEliminate, then has MarquardtCoefficients rebuild curvature, gradient and chi-square
 * at the trial point, one EvaluateModel call per observation. FitState carries the step arrays and
 * the last accepted chi-square from step to step, so it must see a start step, ordinary steps and
 * a finishing step in that order.
 */
#include "packs/stats/fitting/genfit.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "packs/stats/common/masked_fp.h"
#include "packs/stats/regression/gauss_jordan.h"

namespace vornp1 {

namespace {

constexpr uint32_t kOwnAllSame = 0, kOwnTooFewPoints = 1, kOwnSingularity = 2, kOwnNotConverging = 3;
constexpr int kMaxFailures = 10;
constexpr int kMaxSteps = 1000;

// Releases by the bounds stored in fit, so ma and mfit must still hold the values used at
// allocation. Null pointers are skipped, which lets a half-finished allocation come here.
void FreeStepArrays(FitState* fit) {
  if (fit->oneda) FreeRealMatrix(fit->oneda, 1, fit->mfit, 1, 1);
  if (fit->da) FreeRealVector(fit->da, 1, fit->ma);
  if (fit->beta) FreeRealVector(fit->beta, 1, fit->ma);
  if (fit->atry) FreeRealVector(fit->atry, 1, fit->ma);
}

}  // namespace

// The bridge fills ma + 1 numbers: element 0 is the model value and element l the derivative by
// parameter l. On failure ymod and dyda keep their old contents.
PackErrorCode EvaluateModel(FitState* fit, double x, const double* a, double* ymod, double* dyda, int32_t ma) {
  RealVector value{static_cast<uint32_t>(ma) + 1, nullptr};
  if (!AllocResultVector(&value)) return kMsgNotEnoughMemory;
  RealVector parameters{static_cast<uint32_t>(ma), const_cast<double*>(a + 1)};
  const int32_t ok = g_bridge && g_bridge->TabulonEvaluatePrealloc
                         ? g_bridge->TabulonEvaluatePrealloc(fit->function, &value, &x, &parameters)
                         : 0;
  PackErrorCode code = 30;  // "argument function error"
  if (ok) {
    *ymod = value.data[0];
    for (int32_t l = 1; l <= ma; ++l) dyda[l] = value.data[l];
    code = 0;
  }
  FreeResultVector(&value);
  return code;
}

// Packs the free parameters together: j and k advance where ia is nonzero. With ia = {1, 0, 1},
// parameter 3 fills row 2 of alpha and beta[2]. The lower triangle is summed and then mirrored
// above the diagonal.
PackErrorCode MarquardtCoefficients(FitState* fit, const double* x, const double* y, const double* sigma, int32_t n,
                                    const double* a, const int32_t* ia, int32_t ma, double** alpha, double* beta,
                                    double* chisq) {
  double* dyda = nullptr;
  if (!AllocRealVector(&dyda, 1, ma)) return kMsgNotEnoughMemory;
  int32_t mfit = 0;
  for (int32_t j = 1; j <= ma; ++j) mfit += ia[j] != 0;
  for (int32_t j = 1; j <= mfit; ++j) {
    for (int32_t k = 1; k <= j; ++k) alpha[j][k] = 0;
    beta[j] = 0;
  }
  *chisq = 0;
  PackErrorCode code = 0;
  for (int32_t i = 1; i <= n; ++i) {
    double ymod = 0;
    // Leaving by break instead of return lets dyda be released below.
    if ((code = EvaluateModel(fit, x[i], a, &ymod, dyda, ma))) break;
    const double sig2i = 1.0 / (sigma[i] * sigma[i]);
    const double dy = y[i] - ymod;
    for (int32_t j = 0, l = 1; l <= ma; ++l) {
      if (!ia[l]) continue;
      const double wt = dyda[l] * sig2i;
      ++j;
      for (int32_t k = 0, m = 1; m <= l; ++m)
        if (ia[m]) alpha[j][++k] += wt * dyda[m];
      beta[j] += dy * wt;
    }
    *chisq += dy * dy * sig2i;
  }
  for (int32_t j = 2; j <= mfit; ++j)
    for (int32_t k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  FreeRealVector(dyda, 1, ma);
  return code;
}

void CovarianceExpand(double** covar, int32_t ma, const int32_t* ia, int32_t mfit) {
  for (int32_t i = mfit + 1; i <= ma; ++i)
    for (int32_t j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0;
  // Works from the last parameter down, so a packed row moves out before its place is needed. With
  // ma = 3, ia = {1, 0, 1} and mfit = 2, row and column 2 trade places with the zeroed 3, then 1
  // swaps with itself.
  int32_t k = mfit;
  for (int32_t j = ma; j >= 1; --j) {
    if (!ia[j]) continue;
    for (int32_t i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int32_t i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

// A nonzero return has already released the step arrays, and so has the finishing step. The caller
// frees them when it abandons the fit after an ordinary step that returned 0. The starting call
// also goes on to make the first trial.
PackErrorCode MarquardtStep(FitState* fit, const double* x, const double* y, const double* sigma, int32_t n,
                            double* a, const int32_t* ia, int32_t ma, double** covar, double** alpha, double* chisq,
                            double* alamda) {
  if (*alamda < 0) {
    fit->ma = ma;
    fit->mfit = 0;
    for (int32_t j = 1; j <= ma; ++j) fit->mfit += ia[j] != 0;
    if (!AllocRealVector(&fit->atry, 1, ma) || !AllocRealVector(&fit->beta, 1, ma) ||
        !AllocRealVector(&fit->da, 1, ma) || !AllocRealMatrix(&fit->oneda, 1, fit->mfit, 1, 1)) {
      FreeStepArrays(fit);
      return kMsgNotEnoughMemory;
    }
    *alamda = 0.001;
    if (PackErrorCode e = MarquardtCoefficients(fit, x, y, sigma, n, a, ia, ma, alpha, fit->beta, chisq)) {
      FreeStepArrays(fit);
      return e;
    }
    fit->ochisq = *chisq;
    for (int32_t j = 1; j <= ma; ++j) fit->atry[j] = a[j];
  }
  const int32_t mfit = fit->mfit;
  // The damped matrix is built in covar while alpha stays undamped, because a rejected step is
  // retried from the same alpha and beta with a larger alamda.
  for (int32_t j = 1; j <= mfit; ++j) {
    for (int32_t k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    covar[j][j] = alpha[j][j] * (1.0 + *alamda);
    fit->oneda[j][1] = fit->beta[j];
  }
  // The singular-matrix code is this fit's own, handed down with the call.
  if (PackErrorCode e = GaussJordanEliminate(covar, mfit, fit->oneda, 1, fit->own(0, kOwnNotConverging))) {
    FreeStepArrays(fit);
    return e;
  }
  for (int32_t j = 1; j <= mfit; ++j) fit->da[j] = fit->oneda[j][1];
  if (*alamda == 0) {
    CovarianceExpand(covar, ma, ia, mfit);
    FreeStepArrays(fit);
    return 0;
  }
  for (int32_t j = 0, l = 1; l <= ma; ++l)
    if (ia[l]) fit->atry[l] = a[l] + fit->da[++j];
  // covar and da now serve as scratch for the trial point's curvature and gradient, copied to
  // alpha and beta if the trial is accepted.
  if (PackErrorCode e = MarquardtCoefficients(fit, x, y, sigma, n, fit->atry, ia, ma, covar, fit->da, chisq)) {
    FreeStepArrays(fit);
    return e;
  }
  if (*chisq < fit->ochisq) {
    // The floor keeps repeated shrinking from reaching 0, which the next call would take for the
    // finishing step.
    if (*alamda > 1e-305) *alamda *= 0.1;
    fit->ochisq = *chisq;
    for (int32_t j = 1; j <= mfit; ++j) {
      for (int32_t k = 1; k <= mfit; ++k) alpha[j][k] = covar[j][k];
      fit->beta[j] = fit->da[j];
    }
    for (int32_t l = 1; l <= ma; ++l) a[l] = fit->atry[l];
  } else {
    if (*alamda >= 1e305) {
      FreeStepArrays(fit);
      return fit->own(0, kOwnSingularity);
    }
    *alamda *= 10.0;
    *chisq = fit->ochisq;
  }
  return 0;
}

namespace {

struct FitWork {
  int32_t n = 0, ma = 0;
  double* sigma = nullptr;
  double** alpha = nullptr;
  double** covar = nullptr;
  int32_t* ia = nullptr;

  void Free() {
    if (ia) FreeIntVector(ia, 1, ma);
    if (covar) FreeRealMatrix(covar, 1, ma, 1, ma);
    if (alpha) FreeRealMatrix(alpha, 1, ma, 1, ma);
    if (sigma) FreeRealVector(sigma, 1, n);
  }
};

PackErrorCode Fit(RealVector* result, const RealVector* vx, const RealVector* vy, const RealVector* a0,
                  void* function, double tolerance, OwnMessages own) {
  if (vy->length != vx->length) return PackError(2, 28);
  const int64_t n64 = vx->length, ma64 = a0->length;
  // This also turns away empty data: with n = 0 the test holds for whatever ma is, so data[0]
  // exists below.
  if (ma64 >= n64) return own(3, kOwnTooFewPoints);
  bool all_same = true;
  for (int64_t i = 1; i < n64; ++i) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    if (!(vx->data[i] == vx->data[0])) all_same = false;
  }
  if (all_same) return own(1, kOwnAllSame);
  // Work indexed by 32-bit bounds; larger data could not be fitted anyway.
  if (n64 > INT32_MAX - 1) return kMsgNotEnoughMemory;
  const int32_t n = static_cast<int32_t>(n64), ma = static_cast<int32_t>(ma64);

  FitWork w;
  w.n = n;
  w.ma = ma;
  result->length = static_cast<uint32_t>(ma);
  if (!AllocRealVector(&w.sigma, 1, n) || !AllocRealMatrix(&w.alpha, 1, ma, 1, ma) ||
      !AllocRealMatrix(&w.covar, 1, ma, 1, ma) || !AllocIntVector(&w.ia, 1, ma) || !AllocResultVector(result)) {
    w.Free();
    result->data = nullptr;
    return kMsgNotEnoughMemory;
  }
  for (int32_t i = 1; i <= n; ++i) w.sigma[i] = 1.0;
  for (int32_t j = 1; j <= ma; ++j) w.ia[j] = 1;
  std::memcpy(result->data, a0->data, sizeof(double) * ma);

  FitState fit;
  fit.function = function;
  fit.own = own;
  // The step routines index from 1, hence the pointers moved back by one. Since a points into
  // result->data, accepted steps write the answer in place.
  const double* x = vx->data - 1;
  const double* y = vy->data - 1;
  double* a = result->data - 1;
  double chisq = 0, alamda = -1;
  PackErrorCode code = MarquardtStep(&fit, x, y, w.sigma, n, a, w.ia, ma, w.covar, w.alpha, &chisq, &alamda);
  for (int calls = 0; code == 0;) {
    if (PollUserInterrupt()) {
      FreeStepArrays(&fit);
      code = kMsgInterrupted;
      break;
    }
    const double ochisq = chisq;
    int failures = 0;
    for (;;) {
      code = MarquardtStep(&fit, x, y, w.sigma, n, a, w.ia, ma, w.covar, w.alpha, &chisq, &alamda);
      ++calls;
      if (code || chisq < ochisq || ++failures >= kMaxFailures) break;
    }
    if (code) break;
    // Ends on a perfect fit, on ten rejections in a row, or on a small relative gain: with
    // tolerance 0.001 and ochisq 50, a change below 0.05 stops the fit.
    if (chisq <= 0 || failures == kMaxFailures || ochisq * tolerance > std::fabs(ochisq - chisq)) {
      alamda = 0;  // the finishing step computes the covariance, which is not returned
      code = MarquardtStep(&fit, x, y, w.sigma, n, a, w.ia, ma, w.covar, w.alpha, &chisq, &alamda);
      break;
    }
    if (calls >= kMaxSteps) {
      // The last step returned 0, so its arrays are still held and must be released here.
      FreeStepArrays(&fit);
      code = own(0, kOwnSingularity);
      break;
    }
  }
  if (code) FreeResultVector(result);
  w.Free();
  return code;
}

}  // namespace

PackErrorCode GeneralFit(RealVector* result, const RealVector* x, const RealVector* y, const RealVector* a0,
                         void* function, double tolerance, OwnMessages own) {
  MaskedFloatingPoint masked;
  return Fit(result, x, y, a0, function, tolerance, own);
}

}  // namespace vornp1
