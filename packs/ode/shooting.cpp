/*
 * Turns a two-point boundary-value problem into root finding over the unknown start values.
 * HandleSbval and HandleBvalfit check the arguments in g_args, fill a Shooting record on their own
 * frame and pass its address to Newton as ctx. Newton calls back into a residual function, which
 * loads start values, integrates and scores them. NewtonState carries the residual between the
 * Jacobian, the gradient and the line search, so an evaluation that overwrites fvec affects the
 * steps after it.
 */
#include "packs/ode/shooting.h"

#include <cmath>

#include "packs/ode/call_memory.h"
#include "packs/ode/ivp_functions.h"
#include "packs/ode/ivp_solvers.h"
#include "packs/ode/ode_error.h"

namespace ode {
namespace {

inline double Max(double a, double b) { return a > b ? a : b; }

constexpr int32_t kMaxIterations = 200;
constexpr double kTolF = 1.0e-8, kTolMin = 1.0e-12, kTolX = 3.0e-16, kStepMax = 100.0, kAlf = 1.0e-4;
constexpr double kJacobianStep = 1.0e-8;

// Each residual integrates at this accuracy from a first step of 1 % of the
// interval, storing nothing.
constexpr double kShootingEps = 1.0e-14;

struct NewtonState {
  int32_t n;
  Residual fv;
  void* ctx;
  double* fvec;  // the residual of the last evaluation
};

// 0.5 * the sum of squares of the residual at x, which is left in fvec.
double Merit(NewtonState& s, const double* x) {
  s.fv(s.ctx, x, s.fvec);
  double sum = 0.0;
  for (int32_t i = 1; i <= s.n; ++i) sum += s.fvec[i] * s.fvec[i];
  return 0.5 * sum;
}

// Forward differences, one residual per column.
void ForwardJacobian(NewtonState& s, double* x, double** df, double* f) {
  // f is a separate scratch vector because s.fvec must keep the residual at the unperturbed x for
  // every column.
  for (int32_t j = 1; j <= s.n; ++j) {
    const double temp = x[j];
    double h = kJacobianStep * std::fabs(temp);
    // A zero component would give a zero step and a division by zero below.
    if (h == 0.0) h = kJacobianStep;
    x[j] = temp + h;
    h = x[j] - temp;  // the step as represented
    s.fv(s.ctx, x, f);
    x[j] = temp;
    for (int32_t i = 1; i <= s.n; ++i) df[i][j] = (f[i] - s.fvec[i]) / h;
  }
}

// Backtracking along p from xold: sets x and *f; *check = 1 when the step
// fell below its smallest length (x is then xold).
void LineSearch(NewtonState& s, const double* xold, double fold, const double* g, double* p, double* x,
                double* f, double stpmax, int32_t* check) {
  const int32_t n = s.n;
  *check = 0;
  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) sum += p[i] * p[i];
  sum = std::sqrt(sum);
  if (sum > stpmax)
    for (int32_t i = 1; i <= n; ++i) p[i] *= stpmax / sum;
  // For an exact, unshortened Newton step g = J^T f and p = -J^-1 f, so slope is -|f|^2, or -2 *
  // fold.
  double slope = 0.0;
  for (int32_t i = 1; i <= n; ++i) slope += g[i] * p[i];
  // The Newton direction descends unless rounding spoiled the Jacobian;
  // the backtracking formulas would then divide by zero.
  if (!(slope < 0.0)) RaiseCallError(kMsgLineSearchFailed);
  double test = 0.0;
  for (int32_t i = 1; i <= n; ++i) test = Max(test, std::fabs(p[i]) / Max(std::fabs(xold[i]), 1.0));
  // Below this fraction no component moves by more than kTolX relative to max(|xold|, 1). With p =
  // 0.5 and xold = 0.2, test is 0.5 and alamin 6e-16.
  const double alamin = kTolX / test;
  double alam = 1.0, alam2 = 0.0, f2 = 0.0;
  for (;;) {
    for (int32_t i = 1; i <= n; ++i) x[i] = xold[i] + alam * p[i];
    *f = Merit(s, x);
    // The merit has just been evaluated at the trial point, so *f and s.fvec belong to that point
    // although x goes back to xold.
    if (alam < alamin) {
      for (int32_t i = 1; i <= n; ++i) x[i] = xold[i];
      *check = 1;
      return;
    }
    // Accepts only a sufficient decrease: with fold = 2, slope = -4 and alam = 1 the merit has to
    // reach 1.9996 or less.
    if (*f <= fold + kAlf * alam * slope) return;
    double tmplam;
    if (alam == 1.0) {
      // Minimum of the parabola through fold, slope and the full-step merit. With fold = 2, slope
      // = -4 and *f = 6 it lies at 4 / 16 = 0.25. The failed test above keeps the denominator
      // positive.
      tmplam = -slope / (2.0 * (*f - fold - slope));
    } else {
      // From the second cut on, a cubic a*t^3 + b*t^2 + slope*t + fold is fitted to the last two
      // trials, and its minimum is the next length.
      const double rhs1 = *f - fold - alam * slope, rhs2 = f2 - fold - alam2 * slope;
      const double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const double b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0) {
        tmplam = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) RaiseCallError(kMsgLineSearchFailed);
        tmplam = (-b + std::sqrt(disc)) / (3.0 * a);
      }
      if (tmplam > 0.5 * alam) tmplam = 0.5 * alam;
    }
    alam2 = alam;
    f2 = *f;
    // A cut keeps at least a tenth of the length. Max returns its second argument when tmplam is a
    // NaN, so the loop still shrinks then.
    alam = Max(tmplam, 0.1 * alam);
  }
}

double MaxAbs(const double* v, int32_t n) {
  double m = 0.0;
  for (int32_t i = 1; i <= n; ++i) m = Max(m, std::fabs(v[i]));
  return m;
}

}  // namespace

void Newton(double* x, int32_t n, int32_t* check, Residual fv, void* ctx) {
  NewtonState s{n, fv, ctx, AllocVector(1, n)};
  double** fjac = AllocMatrix(1, n, 1, n);
  int32_t* indx = AllocIntVector(1, n);
  double* g = AllocVector(1, n);
  double* p = AllocVector(1, n);
  double* xold = AllocVector(1, n);
  double* work = AllocVector(1, n);
  double* vv = AllocVector(1, n);
  double f = Merit(s, x);
  *check = 0;
  // A hundredth of kTolF: the guess is returned untouched only if it is already much better than
  // an iterated root has to be.
  if (MaxAbs(s.fvec, n) < 0.01 * kTolF) return;
  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) sum += x[i] * x[i];
  // Fixed once from the guess: x = (3, 4) gives 100 * max(5, 2) = 500.
  const double stpmax = kStepMax * Max(std::sqrt(sum), static_cast<double>(n));
  for (int32_t its = 1; its <= kMaxIterations; ++its) {
    ForwardJacobian(s, x, fjac, work);
    // The gradient J^T f has to be formed before Ludcmp, which replaces fjac by its factors.
    for (int32_t i = 1; i <= n; ++i) {
      double gi = 0.0;
      for (int32_t j = 1; j <= n; ++j) gi += fjac[j][i] * s.fvec[j];
      g[i] = gi;
    }
    for (int32_t i = 1; i <= n; ++i) xold[i] = x[i];
    const double fold = f;
    for (int32_t i = 1; i <= n; ++i) p[i] = -s.fvec[i];
    Ludcmp(fjac, n, indx, vv);
    Lubksb(fjac, n, indx, p);
    LineSearch(s, xold, fold, g, p, x, &f, stpmax, check);
    // Tested before *check, so a small residual counts as a root even if the line search stopped
    // on its smallest step.
    if (MaxAbs(s.fvec, n) < kTolF) {
      *check = 0;
      return;
    }
    if (*check) {
      // A vanishing scaled gradient marks a minimum that is no root; otherwise x merely stopped
      // moving and *check is cleared.
      const double den = Max(f, 0.5 * n);
      double test = 0.0;
      for (int32_t i = 1; i <= n; ++i) test = Max(test, std::fabs(g[i]) * Max(std::fabs(x[i]), 1.0) / den);
      *check = test < kTolMin ? 1 : 0;
      return;
    }
    double test = 0.0;
    for (int32_t i = 1; i <= n; ++i) test = Max(test, std::fabs(x[i] - xold[i]) / Max(std::fabs(x[i]), 1.0));
    if (test < kTolX) return;
  }
  RaiseCallError(kMsgNewtonFailed);
}

namespace {

// One residual's integrations: the worksheet functions, the system, the
// driver's work (taken once per call) and the interval.
struct Shooting {
  WorksheetFunctions wf;
  OdeSystem sys;
  DriverWork work;
  DriverState state;
  double x1 = 0, x2 = 0, xi = 0, h1 = 0;
  int32_t n1 = 0;
  double *y = nullptr, *f1 = nullptr, *f2 = nullptr;
};

void Integrate(Shooting& s, double from, double to) {
  int32_t nok = 0, nbad = 0;
  Odeint(s.sys, s.work, s.state, s.y, from, to, kShootingEps, s.h1, 0.0, &nok, &nbad);
}

// sbval: y(x1) = L(x1, v), integrated to x2, scored by S(x2, y).
void ShootingResidual(void* ctx, const double* v, double* f) {
  auto& s = *static_cast<Shooting*>(ctx);
  CallLoad(s.wf, s.x1, v, s.y);
  Integrate(s, s.x1, s.x2);
  CallScore(s.wf, s.x2, s.y, f);
}

// bvalfit: both ends integrated to xi; the residual is the difference of
// their scores there.
void FittingResidual(void* ctx, const double* q, double* f) {
  auto& s = *static_cast<Shooting*>(ctx);
  CallLoad1(s.wf, s.x1, q, s.y);
  Integrate(s, s.x1, s.xi);
  CallScore(s.wf, s.xi, s.y, s.f1);
  // The 1-based offset makes q[n1 + 1] the first value L2 sees. s.y is reused, so the first score
  // must already be in f1.
  CallLoad2(s.wf, s.x2, q + s.n1, s.y);
  Integrate(s, s.x2, s.xi);
  CallScore(s.wf, s.xi, s.y, s.f2);
  for (int32_t i = 1; i <= s.wf.nvar; ++i) f[i] = s.f1[i] - s.f2[i];
}

// x1 and x2 must be set first, as h1 comes from them. sys.ctx points into s itself, so s must not
// be copied or moved afterwards.
void StartShooting(Shooting& s, const EfiValue& F, int32_t nvar) {
  s.wf.nvar = nvar;
  s.wf.F = &F;
  s.sys.nvar = nvar;
  s.sys.derivs = CallDerivative;
  s.sys.try_derivs = TryDerivative;
  s.sys.ctx = &s.wf;
  s.work = AllocDriverWork(StepMethod::kCashKarp, nvar);
  s.y = AllocVector(1, nvar);
  s.h1 = (s.x2 - s.x1) * 0.01;
}

}  // namespace

void HandleSbval(EfiValue& result) {
  const EfiValue &v = g_args[0], &x1v = g_args[1], &x2v = g_args[2];
  CheckFinite(x1v);
  CheckFinite(x2v);
  if (x1v.scalar_re == x2v.scalar_re) RaiseEfiError(kMsgSameEndPoints, x2v.blame);
  const int32_t m = EquationCount(v);
  Shooting s;
  s.x1 = x1v.scalar_re;
  s.x2 = x2v.scalar_re;
  s.wf.load = &g_args[4];
  s.wf.load_length = m;
  s.wf.S = &g_args[5];
  s.wf.score_length = m;
  double* q = InitialValues(v, m);
  // sbval gets no equation count; it is the length the load function yields for the guess.
  const int32_t nvar = ProbeLoadLength(s.wf, s.x1, q);
  if (nvar < m) RaiseEfiError(kMsgTooManyUnknowns, v.blame);
  StartShooting(s, g_args[3], nvar);
  int32_t check = -1;
  Newton(q, m, &check, ShootingResidual, &s);
  if (check == 1) RaiseEfiError(kMsgSbvalShootingFailed, v.blame);
  result.rows = m;
  AllocResultArray(result, EfiResultSpec{kit::kVector, kit::kReal});
  CopyVectorOut(q, 1, m, result);
}

void HandleBvalfit(EfiValue& result) {
  const EfiValue &v1 = g_args[0], &v2 = g_args[1], &x1v = g_args[2], &x2v = g_args[3], &xiv = g_args[4];
  const int32_t n1 = EquationCount(v1), n2 = EquationCount(v2);
  if (int64_t{n1} + n2 > INT32_MAX - 2) RaiseCallError(kMsgNoMemory);
  const int32_t nvar = n1 + n2;
  CheckFinite(x1v);
  CheckFinite(x2v);
  if (x1v.scalar_re == x2v.scalar_re) RaiseEfiError(kMsgSameEndPoints, x1v.blame);
  const double x1 = x1v.scalar_re, x2 = x2v.scalar_re, xi = xiv.scalar_re;
  // Strictly between, in either order (comparisons only: a NaN or an
  // infinity is no fitting point, and differences could overflow).
  if (!((x1 < xi && xi < x2) || (x2 < xi && xi < x1))) RaiseEfiError(kMsgFittingPoint, xiv.blame);
  Shooting s;
  s.x1 = x1;
  s.x2 = x2;
  s.xi = xi;
  s.n1 = n1;
  s.wf.L1 = &g_args[6];
  s.wf.L2 = &g_args[7];
  s.wf.n1 = n1;
  s.wf.n2 = n2;
  s.wf.S = &g_args[8];
  s.wf.score_length = nvar;
  // Both guesses become one vector of unknowns: n1 = 1 and n2 = 3 put v1 in q[1] and v2 in
  // q[2..4].
  double* q = AllocVector(1, nvar);
  const double* q1 = InitialValues(v1, n1);
  const double* q2 = InitialValues(v2, n2);
  for (int32_t i = 1; i <= n1; ++i) q[i] = q1[i];
  for (int32_t i = 1; i <= n2; ++i) q[n1 + i] = q2[i];
  StartShooting(s, g_args[5], nvar);
  s.f1 = AllocVector(1, nvar);
  s.f2 = AllocVector(1, nvar);
  int32_t check = -1;
  Newton(q, nvar, &check, FittingResidual, &s);
  if (check == 1) RaiseEfiError(kMsgBvalfitShootingFailed, v1.blame);
  AllocTable(result, static_cast<uint64_t>(n1 > n2 ? n1 : n2), 2);
  const int32_t rows = result.rows;
  // Zeros fill the shorter column. With n1 = 1 and n2 = 3 the table has 3 rows, q[1] goes to re[0]
  // and q[2..4] to re[3..5].
  for (int32_t i = 0; i < 2 * rows; ++i) result.re[i] = 0.0;
  for (int32_t i = 1; i <= n1; ++i) result.re[i - 1] = q[i];
  for (int32_t i = 1; i <= n2; ++i) result.re[rows + i - 1] = q[n1 + i];
  HandOver(result);
}

}  // namespace ode
