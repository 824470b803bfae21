// Nonlinear least-squares fitting by the Levenberg-Marquardt method, the
// model evaluated through the bridge from the worksheet's function argument.
#pragma once
#include <cstdint>

#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// Everything one fit keeps between its steps. It lives on the stack of the
// call that runs the fit, so a model function that itself calls genfit
// starts a fit of its own and cannot disturb this one.
struct FitState {
  void* function = nullptr;  // the model F(x, a) -> (value, derivatives)
  OwnMessages own;
  int32_t ma = 0, mfit = 0;
  double* atry = nullptr;    // [1..ma] trial parameters
  double* beta = nullptr;    // [1..ma]
  double* da = nullptr;      // [1..ma] the increment
  double** oneda = nullptr;  // [1..mfit][1..1]
  double ochisq = 0;
};

// ymod = F(x, a[1..ma]) and dyda[1..ma] its derivatives; 0, 7 or 30.
PackErrorCode EvaluateModel(FitState* fit, double x, const double* a, double* ymod, double* dyda, int32_t ma);
// Curvature matrix alpha[1..mfit][1..mfit], gradient beta[1..mfit] and
// chi-square of the data x, y, sigma [1..n] at a.
PackErrorCode MarquardtCoefficients(FitState* fit, const double* x, const double* y, const double* sigma, int32_t n,
                                    const double* a, const int32_t* ia, int32_t ma, double** alpha, double* beta,
                                    double* chisq);
// One step: alamda < 0 starts the fit, 0 finishes it (covariance in covar).
PackErrorCode MarquardtStep(FitState* fit, const double* x, const double* y, const double* sigma, int32_t n,
                            double* a, const int32_t* ia, int32_t ma, double** covar, double** alpha, double* chisq,
                            double* alamda);
// Spreads the mfit x mfit covariance over all ma parameters.
void CovarianceExpand(double** covar, int32_t ma, const int32_t* ia, int32_t mfit);

// The callback. Own messages from own.base: 0 "vector elements cannot all
// be the same", 1 "must have more data points than parameters",
// 2 "singularity", 3 "not converging".
PackErrorCode GeneralFit(RealVector* result, const RealVector* x, const RealVector* y, const RealVector* a0,
                         void* function, double tolerance, OwnMessages own);

}  // namespace vornp1
