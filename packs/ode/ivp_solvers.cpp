/*
 * Advances systems of first-order differential equations, with four adaptive step methods and one
 * fixed-step Runge-Kutta routine. Odeint drives the adaptive ones: it evaluates the derivative,
 * builds the error scale, and calls AdaptiveStep, which dispatches to the chosen method. That
 * method retries with a shorter h until the scaled error is within eps, then reports the step
 * taken and a proposal for the next. A trial that yields a non-finite value is rejected like an
 * inaccurate one. Vectors and matrices are indexed from 1. The extrapolation methods keep their
 * order and cost tables in file-level state, which StartNewIntegration marks for a fresh start.
 */
#include "packs/ode/ivp_solvers.h"

#include <cmath>

#include "packs/ode/call_memory.h"
#include "packs/ode/ode_error.h"
#include "platform/base/fpenv.h"

namespace ode {
namespace {

// A NaN in a makes the comparison fail and returns b, so a NaN can vanish here; ScaledError
// therefore tests each term before calling this.
inline double Max(double a, double b) { return a > b ? a : b; }
inline double Min(double a, double b) { return a < b ? a : b; }
// Gives a the sign of b, with zero counted as positive.
inline double Sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }
inline int Sgn(double v) { return (v > 0.0) - (v < 0.0); }

// The unchecked route to the derivative, for places that have no trial step to reject: the start
// of each driver step and the stages of Rk4.
inline void Derivs(const OdeSystem& s, double x, const double* y, double* dydx) {
  s.derivs(s.ctx, x, y, dydx);
}

bool AllFinite(const double* v, int n) {
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The derivative inside a trial step: false when its values are not all
// finite, which rejects the step.
bool TrialDerivs(const OdeSystem& s, double x, const double* y, double* dydx) {
  // Without a try_derivs callback the plain one is used and its output tested here, so callers see
  // the same contract either way.
  if (s.try_derivs) return s.try_derivs(s.ctx, x, y, dydx);
  s.derivs(s.ctx, x, y, dydx);
  return AllFinite(dydx, s.nvar);
}

// errmax = max(floor, max over i of |err[i] / yscal[i]|) / eps; false when
// a term is not finite (a comparison would lose a NaN).
bool ScaledError(const double* err, const double* yscal, int n, double eps, double floor, double* errmax) {
  // The floor keeps errmax above zero where the caller needs that. An error of 2e-7 against a
  // scale of 1 with eps = 1e-6 gives 0.2; values up to 1 mean the step is accurate enough.
  double e = floor;
  for (int i = 1; i <= n; ++i) {
    const double t = std::fabs(err[i] / yscal[i]);
    if (!std::isfinite(t)) return false;
    e = Max(e, t);
  }
  *errmax = e / eps;
  // The division by a small eps can overflow even when each term was finite.
  return std::isfinite(*errmax);
}

// ---------------------------------------------------------------------------
// Cash-Karp embedded Runge-Kutta step and its step-size control.

// False when a stage's derivative or the result is not finite.
bool Rkck(const OdeSystem& sys, StepWork& w, const double* y, const double* dydx, double x,
          double h, double* yout, double* yerr) {
  // The a values place the stages in x, the b values weight earlier slopes within a stage, and the
  // c values form the fifth-order result.
  static constexpr double a2 = 0.2, a3 = 0.3, a4 = 0.6, a5 = 1.0, a6 = 0.875, b21 = 0.2,
                          b31 = 3.0 / 40.0, b32 = 9.0 / 40.0, b41 = 0.3, b42 = -0.9, b43 = 1.2,
                          b51 = -11.0 / 54.0, b52 = 2.5, b53 = -70.0 / 27.0, b54 = 35.0 / 27.0,
                          b61 = 1631.0 / 55296.0, b62 = 175.0 / 512.0, b63 = 575.0 / 13824.0,
                          b64 = 44275.0 / 110592.0, b65 = 253.0 / 4096.0, c1 = 37.0 / 378.0,
                          c3 = 250.0 / 621.0, c4 = 125.0 / 594.0, c6 = 512.0 / 1771.0,
                          dc5 = -277.0 / 14336.0;
  // Differences between the fifth-order and the embedded fourth-order weights, so yerr comes
  // directly from the slopes without computing a second solution.
  static constexpr double dc1 = c1 - 2825.0 / 27648.0, dc3 = c3 - 18575.0 / 48384.0,
                          dc4 = c4 - 13525.0 / 55296.0, dc6 = c6 - 0.25;
  const int n = sys.nvar;
  double *ak2 = w.ak2, *ak3 = w.ak3, *ak4 = w.ak4, *ak5 = w.ak5, *ak6 = w.ak6, *yt = w.ytemp;
  // The slope at x is passed in as dydx, so six stages cost five new evaluations, and a retry with
  // another h can reuse it.
  for (int i = 1; i <= n; ++i) yt[i] = y[i] + b21 * h * dydx[i];
  if (!TrialDerivs(sys, x + a2 * h, yt, ak2)) return false;
  for (int i = 1; i <= n; ++i) yt[i] = y[i] + h * (b31 * dydx[i] + b32 * ak2[i]);
  if (!TrialDerivs(sys, x + a3 * h, yt, ak3)) return false;
  for (int i = 1; i <= n; ++i) yt[i] = y[i] + h * (b41 * dydx[i] + b42 * ak2[i] + b43 * ak3[i]);
  if (!TrialDerivs(sys, x + a4 * h, yt, ak4)) return false;
  for (int i = 1; i <= n; ++i)
    yt[i] = y[i] + h * (b51 * dydx[i] + b52 * ak2[i] + b53 * ak3[i] + b54 * ak4[i]);
  if (!TrialDerivs(sys, x + a5 * h, yt, ak5)) return false;
  for (int i = 1; i <= n; ++i)
    yt[i] = y[i] + h * (b61 * dydx[i] + b62 * ak2[i] + b63 * ak3[i] + b64 * ak4[i] + b65 * ak5[i]);
  if (!TrialDerivs(sys, x + a6 * h, yt, ak6)) return false;
  for (int i = 1; i <= n; ++i) {
    yout[i] = y[i] + h * (c1 * dydx[i] + c3 * ak3[i] + c4 * ak4[i] + c6 * ak6[i]);
    yerr[i] = h * (dc1 * dydx[i] + dc3 * ak3[i] + dc4 * ak4[i] + dc5 * ak5[i] + dc6 * ak6[i]);
  }
  // Only yout is tested here; yerr is left to ScaledError.
  return AllFinite(yout, n);
}

// Retries from the same *x and y with a shorter h; both change only after a trial is accepted.
// dydx must be the derivative at the entry point.
void Rkqs(const OdeSystem& sys, StepWork& w, double* y, const double* dydx, double* x,
          double htry, double eps, const double* yscal, double* hdid, double* hnext) {
  // kErrCon is about (5 / 0.9) to the power -5, the error at which the growth formula reaches 5.
  // Below it the growth is fixed at fivefold, which also keeps a zero error out of the power.
  static constexpr double kSafety = 0.9, kPGrow = -0.2, kPShrink = -0.25, kErrCon = 1.89e-4;
  const int n = sys.nvar;
  double* ynew = w.c;  // the fifth-order solution; ytemp is busy inside Rkck
  double h = htry, errmax = 0.0;
  for (;;) {
    const bool ok = Rkck(sys, w, y, dydx, *x, h, ynew, w.yerr) && ScaledError(w.yerr, yscal, n, eps, 0.0, &errmax);
    if (ok && errmax <= 1.0) break;
    // errmax has no meaning for a failed trial, hence the fixed factor there. For an inaccurate
    // one, errmax = 16 gives 0.9 * 16^-0.25 = 0.45 of h.
    const double htemp = ok ? kSafety * h * std::pow(errmax, kPShrink) : kFailedTrialShrink * h;
    // Shrink at most a hundredfold per retry.
    h = h >= 0.0 ? Max(htemp, 0.01 * h) : Min(htemp, 0.01 * h);
    if (*x + h == *x) RaiseCallError(kMsgRkqsStepTooSmall);
  }
  *hnext = errmax > kErrCon ? kSafety * h * std::pow(errmax, kPGrow) : 5.0 * h;
  *x += (*hdid = h);
  for (int i = 1; i <= n; ++i) y[i] = ynew[i];
}

// ---------------------------------------------------------------------------
// Polynomial extrapolation shared by both Bulirsch-Stoer methods: the
// estimate yest at xest = (h / nsteps)^2 enters row iest of the table d.

void Pzextr(StepWork& w, int iest, double xest, const double* yest, double* yz, double* dy, int nv) {
  // Neville's scheme evaluated at step size zero: yz becomes the extrapolated value and dy the
  // last correction, which callers use as the error estimate. Rows must arrive in order from iest
  // = 1, since each one builds on the differences left in d.
  double** d = w.d;
  double* xs = w.xest;
  double* c = w.c;
  xs[iest] = xest;
  for (int j = 1; j <= nv; ++j) dy[j] = yz[j] = yest[j];
  if (iest == 1) {
    for (int j = 1; j <= nv; ++j) d[j][1] = yest[j];
    return;
  }
  for (int j = 1; j <= nv; ++j) c[j] = yest[j];
  for (int k1 = 1; k1 < iest; ++k1) {
    // For h = 1 with 2 and then 4 substeps, xest is 0.25 and then 0.0625, so f1 = 1/3 and f2 =
    // 4/3. The result is the new estimate plus a third of its difference from the old one.
    double delta = 1.0 / (xs[iest - k1] - xest);
    const double f1 = xest * delta, f2 = xs[iest - k1] * delta;
    for (int j = 1; j <= nv; ++j) {
      // The old difference has to be read before the new one replaces it in the same cell.
      const double q = d[j][k1];
      d[j][k1] = dy[j];
      delta = c[j] - q;
      dy[j] = f1 * delta;
      c[j] = f2 * delta;
      yz[j] += dy[j];
    }
  }
  for (int j = 1; j <= nv; ++j) d[j][iest] = dy[j];
}

// Modified midpoint rule: nstep substeps over htot. False when a
// derivative is not finite.
bool Mmid(const OdeSystem& sys, StepWork& w, const double* y, const double* dydx, double xs,
          double htot, int nstep, double* yout) {
  const int n = sys.nvar;
  double *ym = w.ym, *yn = w.yn;
  // yout holds the latest derivative during the loop and becomes the result only at the end. The
  // error of this rule has only even powers of h, which is why the extrapolation works in h
  // squared.
  double h = htot / nstep;
  for (int i = 1; i <= n; ++i) {
    ym[i] = y[i];
    yn[i] = y[i] + h * dydx[i];
  }
  double x = xs + h;
  if (!TrialDerivs(sys, x, yn, yout)) return false;
  const double h2 = 2.0 * h;
  for (int k = 2; k <= nstep; ++k) {
    for (int i = 1; i <= n; ++i) {
      // Each substep leaps over the middle point: from ym, two substeps along the slope at yn. The
      // pair then moves on by one.
      const double swap = ym[i] + h2 * yout[i];
      ym[i] = yn[i];
      yn[i] = swap;
    }
    x += h;
    if (!TrialDerivs(sys, x, yn, yout)) return false;
  }
  // The final average damps the difference between the two interleaved sequences.
  for (int i = 1; i <= n; ++i) yout[i] = 0.5 * (ym[i] + yn[i] + h * yout[i]);
  return true;
}

// Semi-implicit midpoint rule: nstep substeps over htot, one LU of
// I - h * dfdy for the whole sequence. False when a derivative is not finite.
bool Simpr(const OdeSystem& sys, StepWork& w, const double* y, const double* dydx,
           const double* dfdx, double* const* dfdy, double xs, double htot, int nstep,
           double* yout) {
  const int n = sys.nvar;
  double** a = w.a;
  double *del = w.del, *ytemp = w.ytemp;
  const double h = htot / nstep;
  for (int i = 1; i <= n; ++i) {
    // The matrix is built in a because Ludcmp overwrites it; dfdy stays intact for the next column
    // and for retries.
    for (int j = 1; j <= n; ++j) a[i][j] = -h * dfdy[i][j];
    a[i][i] += 1.0;
  }
  Ludcmp(a, n, w.indx, w.vv);
  // yout serves in turn as right-hand side, solution and derivative. The dfdx term accounts for
  // equations that depend on x explicitly.
  for (int i = 1; i <= n; ++i) yout[i] = h * (dydx[i] + h * dfdx[i]);
  Lubksb(a, n, w.indx, yout);
  for (int i = 1; i <= n; ++i) ytemp[i] = y[i] + (del[i] = yout[i]);
  double x = xs + h;
  if (!TrialDerivs(sys, x, ytemp, yout)) return false;
  for (int k = 2; k <= nstep; ++k) {
    for (int i = 1; i <= n; ++i) yout[i] = h * yout[i] - del[i];
    Lubksb(a, n, w.indx, yout);
    // del carries the increment of the previous substep, and ytemp the running solution.
    for (int i = 1; i <= n; ++i) ytemp[i] += (del[i] += 2.0 * yout[i]);
    x += h;
    if (!TrialDerivs(sys, x, ytemp, yout)) return false;
  }
  // The closing smoothing step takes one more solve with the same factors but no further
  // derivative.
  for (int i = 1; i <= n; ++i) yout[i] = h * yout[i] - del[i];
  Lubksb(a, n, w.indx, yout);
  for (int i = 1; i <= n; ++i) yout[i] += ytemp[i];
  return true;
}

// State one Bulirsch-Stoer method keeps between steps and between calls.
template <int KMAXX>
struct Extrapolation {
  static constexpr int IMAXX = KMAXX + 1;
  bool fresh = true;  // the next step starts a new integration
  bool first = true;
  // No real tolerance equals -1, so the first step runs Setup.
  double epsold = -1.0;
  int32_t nvold = -1;
  double xnew = 0.0;
  double hnext_prev = 0.0;  // the hnext the last step proposed
  // kopt is the column where convergence is expected, and kmax the last column a step may try.
  int kmax = 0, kopt = 0;
  // a[k] is the cumulative number of derivative evaluations through column k. alf[k][q] is the
  // step factor used to judge an error seen in column k against a target of column q.
  double a[IMAXX + 1] = {};
  double alf[KMAXX + 1][KMAXX + 1] = {};
  int64_t setups = 0;
};

// The reduction factor is held between 1e-5 (kRedMax) and 0.7 (kRedMin), so every retry shortens
// the step noticeably. kScalMx = 0.1 limits growth to tenfold.
constexpr double kSafe1 = 0.25, kSafe2 = 0.7, kRedMax = 1.0e-5, kRedMin = 0.7, kTiny = 1.0e-30,
                 kScalMx = 0.1;

// These outlive a call, so a later integration with the same eps can reuse the tables.
Extrapolation<kBsColumns> g_bs;
Extrapolation<kStiffBsColumns> g_sbs;
// Substeps per column, with an unused zero at index 0. The entry after the last column is there
// because Setup also prices one column beyond it.
constexpr int kBsSeq[kBsColumns + 2] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18};
constexpr int kSbsSeq[kStiffBsColumns + 2] = {0, 2, 6, 10, 14, 22, 34, 50, 70};

// The work and correction tables for one eps; the semi-implicit method also
// counts the Jacobian's cost (nv) into the work of each column.
template <int KMAXX>
void Setup(Extrapolation<KMAXX>& s, const int* nseq, double eps, int nv, bool semi_implicit) {
  // Values that no real x or h matches, so the next step chooses its order afresh.
  s.hnext_prev = s.xnew = -1.0e29;
  const double eps1 = kSafe1 * eps;
  // The extra 1 counts the derivative at the start of the step. With 2, 4, 6 and 8 substeps the
  // totals are 3, 7, 13 and 21.
  s.a[1] = nseq[1] + 1;
  for (int k = 1; k <= KMAXX; ++k) s.a[k + 1] = s.a[k] + nseq[k + 1];
  for (int iq = 2; iq <= KMAXX; ++iq)
    for (int k = 1; k < iq; ++k)
      s.alf[k][iq] = std::pow(eps1, (s.a[k + 1] - s.a[iq + 1]) /
                                        ((s.a[iq + 1] - s.a[1] + 1.0) * (2 * k + 1)));
  s.epsold = eps;
  s.nvold = nv;
  if (semi_implicit) {
    // Raising the first total lifts all later ones by nv, which makes extra columns relatively
    // cheaper and can move the optimal order.
    s.a[1] += nv;
    for (int k = 1; k <= KMAXX; ++k) s.a[k + 1] = s.a[k] + nseq[k + 1];
  }
  // Stops at the first column after which another one costs more than it gains. For g_bs with eps
  // = 1e-6, alf[1][2] is about 15.9; 13 is not above 7 * 15.9, so the search passes column 2.
  for (s.kopt = 2; s.kopt < KMAXX; ++s.kopt)
    if (s.a[s.kopt + 1] > s.a[s.kopt] * s.alf[s.kopt - 1][s.kopt]) break;
  s.kmax = s.kopt;
  ++s.setups;
}

// One step of either Bulirsch-Stoer method; the semi-implicit one evaluates
// the Jacobian once and uses the semi-implicit midpoint rule.
template <int KMAXX>
void ExtrapolationStep(Extrapolation<KMAXX>& s, const int* nseq, bool semi_implicit,
                       const OdeSystem& sys, StepWork& w, double* y, const double* dydx,
                       double* xx, double htry, double eps, const double* yscal, double* hdid,
                       double* hnext, int32_t underflow_message) {
  const int nv = sys.nvar;
  // The number of equations matters only to the semi-implicit tables, where it is part of the
  // cost.
  if (eps != s.epsold || (semi_implicit && nv != s.nvold)) Setup(s, nseq, eps, nv, semi_implicit);
  double h = htry;
  // y receives the extrapolated values while columns are tried, so each column starts from this
  // copy.
  for (int i = 1; i <= nv; ++i) w.ysav[i] = y[i];
  // The Jacobian belongs to the start of the step, which retries do not move, so one evaluation
  // serves them all.
  if (semi_implicit) sys.jacobian(sys.ctx, *xx, y, w.dfdx, w.dfdy);
  // A step that does not continue where the last one proposed chooses its
  // order afresh; so does the first step of every integration, whose
  // previous proposal belongs to another call.
  if (s.fresh || *xx != s.xnew || h != s.hnext_prev) {
    s.first = true;
    s.kopt = s.kmax;
    s.fresh = false;
  }
  bool reduct = false, done = false;
  int k = 0, km = 0;
  double errmax = 0.0, red = 1.0;
  double* err = w.err;
  for (;;) {
    bool failed = false;
    for (k = 1; k <= s.kmax; ++k) {
      s.xnew = *xx + h;
      if (s.xnew == *xx) RaiseCallError(underflow_message);
      const bool ok = semi_implicit ? Simpr(sys, w, w.ysav, dydx, w.dfdx, w.dfdy, *xx, h, nseq[k], w.yseq)
                                    : Mmid(sys, w, w.ysav, dydx, *xx, h, nseq[k], w.yseq);
      // A state can overflow although its derivative was finite, so the column's result is tested
      // as well.
      if (!ok || !AllFinite(w.yseq, nv)) {
        failed = true;
        break;
      }
      const double q = h / nseq[k];
      Pzextr(w, k, q * q, w.yseq, y, w.yerr, nv);
      if (k != 1) {
        if (!ScaledError(w.yerr, yscal, nv, eps, kTiny, &errmax) || !AllFinite(y, nv)) {
          failed = true;
          break;
        }
        km = k - 1;
        // Estimates the factor by which h is too long for this column: errmax = 2 in column 2
        // gives (2 / 0.25)^(1/3) = 2.
        err[km] = std::pow(errmax / kSafe1, 1.0 / (2 * km + 1));
      }
      // Convergence is tested only near the expected column, to avoid accepting an accidental
      // early agreement; a fresh start has no reliable expectation and tests from column 2.
      if (k != 1 && (k >= s.kopt - 1 || s.first)) {
        if (errmax < 1.0) {
          done = true;
          break;
        }
        // The cases decide whether to give up on this h before spending more columns. Here none
        // remain: an error factor of 2 gives red = 0.7 / 2 = 0.35. The later cases compare the
        // factor with what further columns could still gain.
        if (k == s.kmax || k == s.kopt + 1) {
          red = kSafe2 / err[km];
          break;
        } else if (k == s.kopt && s.alf[s.kopt - 1][s.kopt] < err[km]) {
          red = 1.0 / err[km];
          break;
        } else if (s.kopt == s.kmax && s.alf[km][s.kmax - 1] < err[km]) {
          red = s.alf[km][s.kmax - 1] * kSafe2 / err[km];
          break;
        } else if (s.alf[km][s.kopt] < err[km]) {
          red = s.alf[km][s.kopt - 1] / err[km];
          break;
        }
      }
    }
    // Leaving the column loop has three meanings: done accepts, failed imposes the fixed shrink,
    // and otherwise red was set by one of the cases above.
    if (done) break;
    if (failed) red = kFailedTrialShrink;
    red = Min(red, kRedMin);
    red = Max(red, kRedMax);
    h *= red;
    reduct = true;
  }
  *xx = s.xnew;
  *hdid = h;
  s.first = false;
  double wrkmin = 1.0e35, scale = 1.0;
  // Picks the column with the least work per unit of x. Factors 0.5 and 0.2 with costs 7 and 13
  // give 3.5 and 2.6, so column 3 wins and the next step is h / 0.2, five times as long.
  for (int kk = 1; kk <= km; ++kk) {
    const double fact = Max(err[kk], kScalMx);
    const double work = fact * s.a[kk + 1];
    if (work < wrkmin) {
      scale = fact;
      wrkmin = work;
      s.kopt = kk + 1;
    }
  }
  *hnext = h / scale;
  // The order may also rise by one, but only if the best column was the last one computed and this
  // step needed no reduction. The gain of the untried column is estimated from alf.
  if (s.kopt >= k && s.kopt != s.kmax && !reduct) {
    const double fact = Max(scale / s.alf[s.kopt - 1][s.kopt], kScalMx);
    if (s.a[s.kopt + 1] * fact <= wrkmin) {
      *hnext = h / fact;
      ++s.kopt;
    }
  }
  // The next call compares its h with this exactly; a step cut short by the driver therefore
  // counts as a new start.
  s.hnext_prev = *hnext;
}

// ---------------------------------------------------------------------------
// Fourth-order Rosenbrock step with Shampine's parameters.

void Stiff(const OdeSystem& sys, StepWork& w, double* y, double* dydx, double* x, double htry,
           double eps, const double* yscal, double* hdid, double* hnext) {
  // 0.1296 is (0.9 / 1.5) to the fourth power, so the growth formula meets the 1.5 limit exactly
  // there and smaller errors simply use 1.5.
  static constexpr double kSafety = 0.9, kGrow = 1.5, kPGrow = -0.25, kShrink = 0.5,
                          kPShrink = -1.0 / 3.0, kErrCon = 0.1296;
  static constexpr int kMaxTry = 40;
  static constexpr double GAM = 1.0 / 2.0, A21 = 2.0, A31 = 48.0 / 25.0, A32 = 6.0 / 25.0,
                          C21 = -8.0, C31 = 372.0 / 25.0, C32 = 12.0 / 5.0,
                          C41 = -112.0 / 125.0, C42 = -54.0 / 125.0, C43 = -2.0 / 5.0,
                          B1 = 19.0 / 9.0, B2 = 1.0 / 2.0, B3 = 25.0 / 108.0,
                          B4 = 125.0 / 108.0, E1 = 17.0 / 54.0, E2 = 7.0 / 36.0, E3 = 0.0,
                          E4 = 125.0 / 108.0, C1X = 1.0 / 2.0, C2X = -3.0 / 2.0,
                          C3X = 121.0 / 50.0, C4X = 29.0 / 250.0, A2X = 1.0, A3X = 3.0 / 5.0;
  const int n = sys.nvar;
  double **a = w.a, **dfdy = w.dfdy;
  double *dfdx = w.dfdx, *ysav = w.ysav, *dysav = w.dysav, *err = w.yerr;
  double *g1 = w.g1, *g2 = w.g2, *g3 = w.g3, *g4 = w.g4;
  const double xsav = *x;
  // The stages overwrite y and dydx, so every try restarts from these copies. On return dydx holds
  // a stage slope, not the derivative at the new point.
  for (int i = 1; i <= n; ++i) {
    ysav[i] = y[i];
    dysav[i] = dydx[i];
  }
  sys.jacobian(sys.ctx, xsav, ysav, dfdx, dfdy);
  double h = htry;
  for (int jtry = 1; jtry <= kMaxTry; ++jtry) {
    // h is on the diagonal (2 / h for GAM = 1/2) and Ludcmp destroys the matrix, so each try
    // rebuilds and factors it again.
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) a[i][j] = -dfdy[i][j];
      a[i][i] += 1.0 / (GAM * h);
    }
    Ludcmp(a, n, w.indx, w.vv);
    for (int i = 1; i <= n; ++i) g1[i] = dysav[i] + h * C1X * dfdx[i];
    Lubksb(a, n, w.indx, g1);
    for (int i = 1; i <= n; ++i) y[i] = ysav[i] + A21 * g1[i];
    *x = xsav + A2X * h;
    bool ok = TrialDerivs(sys, *x, y, dydx);
    if (ok) {
      for (int i = 1; i <= n; ++i) g2[i] = dydx[i] + h * C2X * dfdx[i] + C21 * g1[i] / h;
      Lubksb(a, n, w.indx, g2);
      for (int i = 1; i <= n; ++i) y[i] = ysav[i] + A31 * g1[i] + A32 * g2[i];
      *x = xsav + A3X * h;
      ok = TrialDerivs(sys, *x, y, dydx);
    }
    if (ok) {
      for (int i = 1; i <= n; ++i)
        g3[i] = dydx[i] + h * C3X * dfdx[i] + (C31 * g1[i] + C32 * g2[i]) / h;
      Lubksb(a, n, w.indx, g3);
      // The fourth stage reuses the slope of the third, so a try needs two new derivative
      // evaluations for its four solves.
      for (int i = 1; i <= n; ++i)
        g4[i] = dydx[i] + h * C4X * dfdx[i] + (C41 * g1[i] + C42 * g2[i] + C43 * g3[i]) / h;
      Lubksb(a, n, w.indx, g4);
      for (int i = 1; i <= n; ++i) {
        y[i] = ysav[i] + B1 * g1[i] + B2 * g2[i] + B3 * g3[i] + B4 * g4[i];
        err[i] = E1 * g1[i] + E2 * g2[i] + E3 * g3[i] + E4 * g4[i];
      }
    }
    *x = xsav + h;
    if (*x == xsav) RaiseCallError(kMsgStiffStepTooSmall);
    double errmax = 0.0;
    ok = ok && AllFinite(y, n) && ScaledError(err, yscal, n, eps, 0.0, &errmax);
    if (ok && errmax <= 1.0) {
      *hdid = h;
      *hnext = errmax > kErrCon ? kSafety * h * std::pow(errmax, kPGrow) : kGrow * h;
      return;
    }
    // After a failed stage there is no error value to scale by, so the fixed factor applies.
    if (!ok) {
      h *= kFailedTrialShrink;
      continue;
    }
    *hnext = kSafety * h * std::pow(errmax, kPShrink);
    // The formula may at most halve h: errmax = 8 gives 0.45, which is raised to 0.5. For negative
    // h the comparison turns round.
    h = h >= 0.0 ? Max(*hnext, kShrink * h) : Min(*hnext, kShrink * h);
  }
  RaiseCallError(kMsgStiffNotConverging);
}

}  // namespace

// ---------------------------------------------------------------------------

void Ludcmp(double** a, int32_t n, int32_t* indx, double* vv) {
  // Crout's method with partial pivoting, in place: U on and above the diagonal, L below it with
  // an implied unit diagonal. indx records the row exchanges for Lubksb.
  static constexpr double kTinyPivot = 1.0e-20;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = Max(big, std::fabs(a[i][j]));
    // A row of zeros has no scale and makes the system unsolvable, so it is reported instead of
    // divided by.
    if (big == 0.0) RaiseCallError(kMsgSingular);
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Pivots are compared relative to the largest element of their row. For rows (1, 2) and (3,
      // 4) the candidates are 0.5 and 0.75, so the second row moves up.
      const double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) {
        const double dum = a[imax][k];
        a[imax][k] = a[j][k];
        a[j][k] = dum;
      }
      // vv[j] is not needed again, so the scale is copied down rather than swapped.
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    // An exactly zero pivot is replaced so that the divisions here and in Lubksb can proceed.
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
    if (j != n) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= dum;
    }
  }
}

// Solves in place: b enters as the right-hand side and leaves as the solution. The factors are not
// changed, so one Ludcmp serves several calls.
void Lubksb(double* const* a, int32_t n, const int32_t* indx, double* b) {
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    // Undoes the row exchanges on the way, in the order Ludcmp made them.
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    // ii stays 0 until the first nonzero element, which skips sums over leading zeros.
    if (ii) {
      for (int j = ii; j <= i - 1; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

StepWork* AllocStepWork(StepMethod method, int32_t n) {
  auto* w = static_cast<StepWork*>(TrackedAlloc(sizeof(StepWork)));
  if (!w) RaiseCallError(kMsgNoMemory);
  *w = StepWork{};
  w->method = method;
  w->n = n;
  // These three are allocated for every method; the switch adds what the chosen one needs, and
  // other fields keep their default values.
  w->yerr = AllocVector(1, n);
  w->c = AllocVector(1, n);
  w->ysav = AllocVector(1, n);
  switch (method) {
    case StepMethod::kCashKarp:
      w->ytemp = AllocVector(1, n);
      w->ak2 = AllocVector(1, n);
      w->ak3 = AllocVector(1, n);
      w->ak4 = AllocVector(1, n);
      w->ak5 = AllocVector(1, n);
      w->ak6 = AllocVector(1, n);
      break;
    case StepMethod::kBulirschStoer:
    case StepMethod::kSemiImplicitBS: {
      const int cols = method == StepMethod::kBulirschStoer ? kBsColumns : kStiffBsColumns;
      // One row per equation and one column per extrapolation column, as Pzextr indexes it.
      w->d = AllocMatrix(1, n, 1, cols);
      w->xest = AllocVector(1, cols);
      w->err = AllocVector(1, cols);
      w->yseq = AllocVector(1, n);
      if (method == StepMethod::kBulirschStoer) {
        w->ym = AllocVector(1, n);
        w->yn = AllocVector(1, n);
      } else {
        w->ytemp = AllocVector(1, n);
        w->del = AllocVector(1, n);
        w->a = AllocMatrix(1, n, 1, n);
        w->dfdx = AllocVector(1, n);
        w->dfdy = AllocMatrix(1, n, 1, n);
        w->vv = AllocVector(1, n);
        w->indx = AllocIntVector(1, n);
      }
      break;
    }
    case StepMethod::kRosenbrock:
      w->a = AllocMatrix(1, n, 1, n);
      w->dfdx = AllocVector(1, n);
      w->dfdy = AllocMatrix(1, n, 1, n);
      w->dysav = AllocVector(1, n);
      w->g1 = AllocVector(1, n);
      w->g2 = AllocVector(1, n);
      w->g3 = AllocVector(1, n);
      w->g4 = AllocVector(1, n);
      w->vv = AllocVector(1, n);
      w->indx = AllocIntVector(1, n);
      break;
  }
  return w;
}

// Expects dydx to be the derivative at *x. On return *x and y have advanced by *hdid, which may be
// shorter than htry, and *hnext proposes the next step.
void AdaptiveStep(const OdeSystem& sys, StepWork& w, double* y, double* dydx, double* x,
                  double htry, double eps, const double* yscal, double* hdid, double* hnext) {
  // A trial that overflows is rejected by the finiteness checks rather than
  // trapped: the traps come back when the step ends, whichever way.
  parvane::fp::MaskedCallOut trial_arithmetic;
  switch (w.method) {
    case StepMethod::kCashKarp:
      Rkqs(sys, w, y, dydx, x, htry, eps, yscal, hdid, hnext);
      break;
    case StepMethod::kBulirschStoer:
      ExtrapolationStep(g_bs, kBsSeq, false, sys, w, y, dydx, x, htry, eps, yscal, hdid, hnext,
                        kMsgBsStepTooSmall);
      break;
    case StepMethod::kSemiImplicitBS:
      ExtrapolationStep(g_sbs, kSbsSeq, true, sys, w, y, dydx, x, htry, eps, yscal, hdid, hnext,
                        kMsgStifbsStepTooSmall);
      break;
    case StepMethod::kRosenbrock:
      Stiff(sys, w, y, dydx, x, htry, eps, yscal, hdid, hnext);
      break;
  }
}

void StartNewIntegration() {
  // Only the order choice is reset; the tables stay valid as long as eps does, and for the
  // semi-implicit method the number of equations.
  g_bs.fresh = true;
  g_sbs.fresh = true;
}

int64_t ExtrapolationSetups(StepMethod method) {
  return method == StepMethod::kSemiImplicitBS ? g_sbs.setups : g_bs.setups;
}

void Rk4(const OdeSystem& sys, const double* y, const double* dydx, double x, double h,
         double* yout, double* yt, double* dyt, double* dym) {
  const int n = sys.nvar;
  const double hh = h * 0.5, h6 = h / 6.0, xh = x + hh;
  for (int i = 1; i <= n; ++i) yt[i] = y[i] + hh * dydx[i];
  Derivs(sys, xh, yt, dyt);
  for (int i = 1; i <= n; ++i) yt[i] = y[i] + hh * dyt[i];
  Derivs(sys, xh, yt, dym);
  for (int i = 1; i <= n; ++i) {
    yt[i] = y[i] + h * dym[i];
    // The two midpoint slopes are summed now because the last evaluation overwrites dyt; the sum
    // then gets the weight 2 in the final formula.
    dym[i] += dyt[i];
  }
  Derivs(sys, x + h, yt, dyt);
  for (int i = 1; i <= n; ++i) yout[i] = y[i] + h6 * (dydx[i] + dyt[i] + 2.0 * dym[i]);
}

void Rkdumb(const OdeSystem& sys, const double* vstart, double x1, double x2, int64_t n,
            double* table, int64_t stride) {
  const int nvar = sys.nvar;
  double* v = AllocVector(1, nvar);
  double* vout = AllocVector(1, nvar);
  double* dv = AllocVector(1, nvar);
  double* yt = AllocVector(1, nvar);
  double* dyt = AllocVector(1, nvar);
  double* dym = AllocVector(1, nvar);
  for (int i = 1; i <= nvar; ++i) {
    // The caller's start vector is left unchanged. Column 0 of the table holds x, so equation i
    // begins at i * stride.
    v[i] = vstart[i];
    table[i * stride] = v[i];
  }
  table[0] = x1;
  double x = x1;
  const double h = (x2 - x1) / static_cast<double>(n);
  for (int64_t k = 1; k <= n; ++k) {
    Derivs(sys, x, v, dv);
    Rk4(sys, v, dv, x, h, vout, yt, dyt, dym);
    // Stops when x can no longer advance, before a repeated x enters the table.
    if (x + h == x) RaiseCallError(kMsgRkfixedStepTooSmall);
    x += h;
    table[k] = x;
    for (int i = 1; i <= nvar; ++i) {
      v[i] = vout[i];
      table[k + i * stride] = v[i];
    }
  }
  FreeVector(dym, 1, nvar);
  FreeVector(dyt, 1, nvar);
  FreeVector(yt, 1, nvar);
  FreeVector(dv, 1, nvar);
  FreeVector(vout, 1, nvar);
  FreeVector(v, 1, nvar);
}

// Kept apart from Odeint so that a caller with many intervals allocates once.
DriverWork AllocDriverWork(StepMethod method, int32_t nvar) {
  DriverWork w;
  w.yscal = AllocVector(1, nvar);
  w.y = AllocVector(1, nvar);
  w.dydx = AllocVector(1, nvar);
  w.step = AllocStepWork(method, nvar);
  return w;
}

void Odeint(const OdeSystem& sys, DriverWork& work, DriverState& st, double* ystart, double x1,
            double x2, double eps, double h1, double hmin, int32_t* nok, int32_t* nbad) {
  static constexpr double kTinyScale = 1.0e-30;
  const int nvar = sys.nvar;
  double *y = work.y, *dydx = work.dydx, *yscal = work.yscal;
  double x = x1, xsav = x1;
  // Only the size of h1 matters; its direction is taken from the end points.
  double h = Sign(h1, x2 - x1);
  double hdid = 0.0, hnext = 0.0;
  // The first point is always due: nothing stored yet (x - 2 * dxsav in the
  // published routine, which overflows for huge spacings).
  bool saved_any = false;
  *nok = *nbad = 0;
  st.kount = 0;
  for (int i = 1; i <= nvar; ++i) y[i] = ystart[i];
  auto store = [&]() {
    ++st.kount;
    st.xp[st.kount] = x;
    for (int i = 1; i <= nvar; ++i) st.yp[i][st.kount] = y[i];
  };
  for (int32_t nstp = 1; nstp <= kMaxDriverSteps; ++nstp) {
    Derivs(sys, x, y, dydx);
    // Errors are judged relative to the size of y plus its change over the step. The tiny term
    // keeps the divisor above zero when both vanish.
    for (int i = 1; i <= nvar; ++i) yscal[i] = std::fabs(y[i]) + std::fabs(dydx[i] * h) + kTinyScale;
    // One slot stays reserved for the end point: with kmax = 2 only the start is stored here.
    // Later points must lie at least dxsav away from the last one stored.
    if (st.kmax > 0 && st.kount < st.kmax - 1 &&
        (!saved_any || std::fabs(x - xsav) >= std::fabs(st.dxsav))) {
      store();
      xsav = x;
      saved_any = true;
    }
    // Would the step pass x2? Compared by signs: the products may overflow.
    if (Sgn(x + h - x2) * Sgn(x + h - x1) > 0) h = x2 - x;
    AdaptiveStep(sys, *work.step, y, dydx, &x, h, eps, yscal, &hdid, &hnext);
    // An unchanged h means the first trial was accepted; a shorter one means at least one was
    // rejected.
    if (hdid == h)
      ++*nok;
    else
      ++*nbad;
    // Works in both directions, and landing exactly on x2 gives zero, which counts as arrived.
    if (Sgn(x - x2) * Sgn(x2 - x1) >= 0) {
      for (int i = 1; i <= nvar; ++i) ystart[i] = y[i];
      if (st.kmax > 0) store();
      return;
    }
    // With hmin = 0, as the handlers pass it, only a proposal of zero length stops here.
    if (std::fabs(hnext) <= hmin) RaiseCallError(kMsgDriverStepTooSmall);
    h = hnext;
  }
  RaiseCallError(kMsgTooManySteps);
}

}  // namespace ode
