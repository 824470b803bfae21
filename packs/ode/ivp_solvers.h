// Initial-value solvers: the classical Runge-Kutta step, the adaptive step
// methods (Cash-Karp Runge-Kutta, Bulirsch-Stoer, Rosenbrock, semi-implicit
// Bulirsch-Stoer), the LU pair they share, the fixed-step integrator and the
// adaptive driver. All arrays are 1-based work arrays from the call memory;
// failures are raised (ode_error.h) for the whole call.
//
// Nothing here owns anything with a destructor: a floating-point fault may
// unwind these frames without running any.
#pragma once
#include <cstdint>

namespace ode {

// The right-hand side y' = F(x, y) and, for the stiff methods, its Jacobian
// (dfdx[i] = dF_i/dx, dfdy[i][j] = dF_i/dy_j). Arrays 1-based.
//
// `derivs` serves the points the integration has accepted, where a value
// that is not finite ends the call. Inside a trial step the adaptive methods
// call `try_derivs`, which answers false for such a value instead: the step
// is rejected and retried smaller, as for too large an error. Without
// `try_derivs` they call `derivs` and look at its values themselves.
struct OdeSystem {
  int32_t nvar = 0;
  void (*derivs)(void* ctx, double x, const double* y, double* dydx) = nullptr;
  void (*jacobian)(void* ctx, double x, const double* y, double* dfdx, double** dfdy) = nullptr;
  void* ctx = nullptr;
  bool (*try_derivs)(void* ctx, double x, const double* y, double* dydx) = nullptr;
};

// How much a step is cut when one of its trial evaluations was not finite.
constexpr double kFailedTrialShrink = 0.25;

enum class StepMethod { kCashKarp, kBulirschStoer, kRosenbrock, kSemiImplicitBS };

// Extrapolation table limits of the two Bulirsch-Stoer methods, and with them
// the most equations each can integrate.
constexpr int kBsColumns = 8;
constexpr int kStiffBsColumns = 7;

// Scratch of one step method for n equations, taken once per integration
// rather than once per step (the same memory every step would take and give
// back again).
struct StepWork {
  StepMethod method;
  int32_t n;
  double *ytemp, *yerr, *ak2, *ak3, *ak4, *ak5, *ak6;  // Cash-Karp
  double **d, *xest, *err, *ysav, *yseq, *ym, *yn, *c;  // extrapolation
  double **a, *dfdx, **dfdy, *dysav, *g1, *g2, *g3, *g4, *vv, *del;  // stiff
  int32_t* indx;
};
StepWork* AllocStepWork(StepMethod method, int32_t n);

// One adaptive step: advances x and y by the step taken (hdid) and proposes
// the next (hnext). dydx holds F at the start point (the stiff steps may
// overwrite it). The trial arithmetic runs with the floating-point traps
// masked; a trial whose derivative, solution or error estimate is not
// finite is rejected like one whose error is too large.
void AdaptiveStep(const OdeSystem& sys, StepWork& w, double* y, double* dydx, double* x,
                  double htry, double eps, const double* yscal, double* hdid, double* hnext);

// The classical fourth-order Runge-Kutta step from (x, y, dydx) with step h.
// Scratch: three vectors of n.
void Rk4(const OdeSystem& sys, const double* y, const double* dydx, double x, double h,
         double* yout, double* yt, double* dyt, double* dym);

// Crout LU with partial pivoting and implicit scaling, and its solve.
// A row of zeros raises "root finder failed"; a zero pivot becomes 1e-20.
void Ludcmp(double** a, int32_t n, int32_t* indx, double* vv);
void Lubksb(double* const* a, int32_t n, const int32_t* indx, double* b);

// The Bulirsch-Stoer methods keep their setup from one step to the next and
// from one call to the next. Calling this before an integration makes its
// first step choose its order afresh, whatever the previous call left.
void StartNewIntegration();
// How many times each method's tables were built (for tests).
int64_t ExtrapolationSetups(StepMethod method);

// Points the adaptive driver stores: at most kmax (0: none), at least
// |dxsav| apart; xp[1..kmax], yp[1..nvar][1..kmax].
struct DriverState {
  int32_t kmax = 0;
  int32_t kount = 0;
  double dxsav = 0;
  double* xp = nullptr;
  double** yp = nullptr;
};

constexpr int32_t kMaxDriverSteps = 10000;

// Work of the adaptive driver, taken once by a caller that runs it many times.
struct DriverWork {
  double *yscal, *y, *dydx;
  StepWork* step;
};
DriverWork AllocDriverWork(StepMethod method, int32_t nvar);

// Integrates ystart[1..nvar] from x1 to x2 with accuracy eps, first step h1
// and smallest step hmin.
void Odeint(const OdeSystem& sys, DriverWork& work, DriverState& state, double* ystart,
            double x1, double x2, double eps, double h1, double hmin, int32_t* nok,
            int32_t* nbad);

// Fixed steps: n classical Runge-Kutta steps from x1 to x2, writing the n + 1
// points into a column-major table of n + 1 rows (column 0 x, column i y_i)
// whose columns are `stride` apart.
void Rkdumb(const OdeSystem& sys, const double* vstart, double x1, double x2, int64_t n,
            double* table, int64_t stride);

}  // namespace ode
