/*
 * Solves initial-value problems for worksheet calls: each handler reads its arguments from g_args,
 * checks them, integrates, and leaves a real matrix in result with x in the first column and one
 * further column per equation. The adaptive methods share two routines: IntervalSolve reports at n
 * equal intervals, while StoredSolve reports the points Odeint kept. HandleRkfixed lets Rkdumb
 * fill its table directly. StartNewIntegration has to run before the first Odeint of a call,
 * because the extrapolation methods keep state from earlier calls. HandOver comes last, once every
 * table value is written.
 */
#include "packs/ode/ivp_functions.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "packs/ode/call_memory.h"
#include "packs/ode/ivp_solvers.h"
#include "packs/ode/ode_error.h"

namespace ode {
namespace {

constexpr double kSmallestTolerance = 1e-16;
// The engine's own error code for an interval too short for the Rosenbrock
// step, passed on unchanged.
constexpr int32_t kEngineErrorTinyInterval = 107;

// Pairs a step method with its own message, so that IntervalSolve, which tests the interval width
// itself, reports the same error the step routine would raise.
struct Method {
  StepMethod step;
  int32_t too_small;  // the step method's "step size too small"
};

constexpr Method kCashKarp{StepMethod::kCashKarp, kMsgRkqsStepTooSmall};
constexpr Method kBulirschStoer{StepMethod::kBulirschStoer, kMsgBsStepTooSmall};
constexpr Method kRosenbrock{StepMethod::kRosenbrock, kMsgStiffStepTooSmall};
constexpr Method kSemiImplicitBS{StepMethod::kSemiImplicitBS, kMsgStifbsStepTooSmall};

// End points: finite and distinct.
void CheckEndPoints(const EfiValue& x1, const EfiValue& x2) {
  CheckFinite(x1);
  CheckFinite(x2);
  // Equal end points would give a zero step and no direction of integration. The comparison is
  // exact, so points one rounding unit apart still pass.
  if (x1.scalar_re == x2.scalar_re) RaiseEfiError(kMsgSameEndPoints, x2.blame);
}

// A step or interval count: its range, then its whole part, which must be at
// least 1 (a fraction in (0, 1) passes "> 0" but leaves no step).
int64_t StepCount(const EfiValue& n) {
  if (n.scalar_re > 2147483647.0) RaiseEfiError(kMsgIntegerTooLarge, n.blame);
  if (n.scalar_re < -2147483648.0) RaiseEfiError(kMsgIntegerMagnitude, n.blame);
  const double whole = std::floor(n.scalar_re);
  if (whole < 1.0) RaiseEfiError(kMsgMustBePositive, n.blame);
  return static_cast<int64_t>(whole);
}


// The returned system points at wf, so wf must outlive every solver call made with it. Argument 4
// holds the derivative function; argument 5 holds the Jacobian and is taken only for the stiff
// methods.
OdeSystem MakeSystem(WorksheetFunctions& wf, int32_t nvar, bool stiff) {
  wf.nvar = nvar;
  wf.F = &g_args[4];
  wf.J = stiff ? &g_args[5] : nullptr;
  OdeSystem sys;
  sys.nvar = nvar;
  sys.derivs = CallDerivative;
  sys.try_derivs = TryDerivative;
  sys.jacobian = stiff ? CallJacobian : nullptr;
  sys.ctx = &wf;
  return sys;
}

// Rkadapt, Bulstoer, Stiffr, Stiffb: n equal intervals, each integrated
// adaptively with the worksheet tolerance.
void IntervalSolve(EfiValue& result, const Method& method, bool stiff, int32_t max_equations,
                   int32_t too_many_message) {
  const EfiValue &v = g_args[0], &x1v = g_args[1], &x2v = g_args[2], &nv = g_args[3];
  CheckEndPoints(x1v, x2v);
  const double x1 = x1v.scalar_re, x2 = x2v.scalar_re;
  const double tol = g_engine.cb->EfiTolerance(g_call.call_context, g_call.argument_context);
  // Written as a negated comparison so that a NaN tolerance is refused too.
  if (!(tol >= kSmallestTolerance)) RaiseCallError(kMsgTolTooSmall);
  const int64_t n = StepCount(nv);
  const double h = (x2 - x1) / static_cast<double>(n);
  const int32_t nvar = EquationCount(v);
  // A max_equations of 0 means no limit. The error is blamed on the derivative argument, not on v.
  if (max_equations > 0 && nvar > max_equations) RaiseEfiError(too_many_message, g_args[4].blame);

  WorksheetFunctions wf;
  const OdeSystem sys = MakeSystem(wf, nvar, stiff);
  double* y = InitialValues(v, nvar);
  const uint64_t rows = static_cast<uint64_t>(n) + 1;
  // One row per interval plus the starting point: x1 = 0, x2 = 1 and n = 4 give h = 0.25 and 5
  // rows.
  AllocTable(result, rows, static_cast<uint64_t>(nvar) + 1);
  double* table = result.re;
  table[0] = x1;
  // The table is stored column by column, so row i of column j sits at i + rows * j; with 5 rows,
  // row 3 of column 2 is element 13.
  for (int32_t j = 1; j <= nvar; ++j) table[rows * j] = y[j];

  StartNewIntegration();
  // One set of work arrays serves all n intervals, which keeps allocation out of the loop.
  DriverWork work = AllocDriverWork(method.step, nvar);
  DriverState state;
  int32_t nok = 0, nbad = 0;
  double x = x1;
  for (uint64_t i = 1; i <= static_cast<uint64_t>(n); ++i) {
    const double x_new = x + h;
    // An h below the spacing of doubles at x would leave x where it is: at x = 1, adding 1e-17
    // still gives 1.
    if (x_new == x) RaiseCallError(method.too_small);
    // Odeint writes the end values back into y, so each interval starts where the previous one
    // stopped. Half the interval is only the first trial step; the step control changes it from
    // there.
    Odeint(sys, work, state, y, x, x_new, tol, h / 2, 0.0, &nok, &nbad);
    table[i] = x_new;
    for (int32_t j = 1; j <= nvar; ++j) table[i + rows * j] = y[j];
    x = x_new;
  }
  HandOver(result);
}

// rkadapt, bulstoer, stiffr, stiffb: one adaptive integration over the whole
// interval with accuracy acc, returning the points the integrator stored.
void StoredSolve(EfiValue& result, const Method& method, bool stiff, int32_t max_equations,
                 int32_t too_many_message) {
  // The Jacobian takes slot 5 in the stiff calls and moves the last two arguments up by one: slots
  // 5 and 6 become 6 and 7.
  const int k_arg = stiff ? 6 : 5, s_arg = stiff ? 7 : 6;
  const EfiValue &v = g_args[0], &x1v = g_args[1], &x2v = g_args[2], &accv = g_args[3];
  const EfiValue &kv = g_args[k_arg], &sv = g_args[s_arg];
  CheckEndPoints(x1v, x2v);
  const double x1 = x1v.scalar_re, x2 = x2v.scalar_re;
  const double acc = accv.scalar_re;
  if (acc < kSmallestTolerance) RaiseEfiError(kMsgAccTooSmall, accv.blame);
  // An infinite accuracy would accept every step, however wrong.
  CheckFinite(accv);
  if (kv.scalar_re > 10000.0) RaiseEfiError(kMsgKAtMost10000, kv.blame);
  const double kwhole = std::floor(kv.scalar_re);
  // At least two points are needed because Odeint keeps one slot free for the end point; with 2,
  // the start and the end are stored.
  if (kwhole < 2.0) RaiseEfiError(kMsgKAtLeast2, kv.blame);
  DriverState state;
  state.kmax = static_cast<int32_t>(kwhole);
  CheckFinite(sv);
  state.dxsav = sv.scalar_re;
  if (method.step == StepMethod::kRosenbrock && std::fabs(x2 - x1) < 1.2e-306)
    RaiseCallError(-kEngineErrorTinyInterval);
  // The first trial step is a hundredth of the interval and carries its sign, so backward
  // integration works the same way.
  const double h1 = (x2 - x1) * 0.01;
  const int32_t nvar = EquationCount(v);
  if (max_equations > 0 && nvar > max_equations) RaiseEfiError(too_many_message, g_args[4].blame);

  WorksheetFunctions wf;
  const OdeSystem sys = MakeSystem(wf, nvar, stiff);
  double* y = InitialValues(v, nvar);
  // One row per equation and one column per stored point, both counted from 1; the copy into the
  // table below turns this into one column per equation.
  state.yp = AllocMatrix(1, nvar, 1, state.kmax);
  state.xp = AllocVector(1, state.kmax);
  state.kount = 0;

  StartNewIntegration();
  DriverWork work = AllocDriverWork(method.step, nvar);
  int32_t nok = 0, nbad = 0;
  Odeint(sys, work, state, y, x1, x2, acc, h1, 0.0, &nok, &nbad);

  const uint64_t rows = state.kount > 0 ? static_cast<uint64_t>(state.kount) : 2;
  AllocTable(result, rows, static_cast<uint64_t>(nvar) + 1);
  double* table = result.re;
  if (state.kount > 0) {
    for (uint64_t r = 0; r < rows; ++r) {
      table[r] = state.xp[r + 1];
      for (int32_t j = 1; j <= nvar; ++j) table[r + rows * j] = state.yp[j][r + 1];
    }
  } else {
    table[0] = x1;
    table[1] = x2;
    for (int32_t j = 1; j <= nvar; ++j) {
      table[rows * j] = v.re[j - 1];
      table[1 + rows * j] = y[j];
    }
  }
  HandOver(result);
}

}  // namespace

void CheckFinite(const EfiValue& x) {
  if (!std::isfinite(x.scalar_re)) RaiseEfiError(kMsgFloatingPoint, x.blame);
}

int32_t EquationCount(const EfiValue& v) {
  // Leaves room for the extra x column: nvar + 1 still fits in an int32_t, and so do loop counters
  // that run past nvar.
  if (v.rows > std::numeric_limits<int32_t>::max() - 2) RaiseCallError(kMsgNoMemory);
  return v.rows;
}

double* InitialValues(const EfiValue& v, int32_t nvar) {
  static constexpr EfiArgCheck kVector{kit::kVector, kit::kReal, kit::kAnySign, 0};
  double* y = AllocVector(1, nvar);
  // The copy is counted from 1, as the solvers expect, while v.re itself is counted from 0.
  CopyVectorIn(y, 1, nvar, v, kVector);
  for (int32_t i = 1; i <= nvar; ++i)
    if (!std::isfinite(y[i])) RaiseEfiError(kMsgFloatingPoint, v.blame);
  return y;
}

void AllocTable(EfiValue& result, uint64_t rows, uint64_t cols) {
  constexpr uint64_t kMaxExtent = std::numeric_limits<int32_t>::max();
  // Tested in 64 bits before the narrowing casts. The largest accepted n, 2147483647, gives
  // 2147483648 rows and ends here instead of wrapping to a negative extent.
  if (rows > kMaxExtent || cols > kMaxExtent) RaiseCallError(kMsgNoMemory);
  result.rows = static_cast<int32_t>(rows);
  result.cols = static_cast<int32_t>(cols);
  AllocResultArray(result, EfiResultSpec{kit::kMatrix, kit::kReal});
  // Tracking starts as soon as the array exists, since the integration that follows can raise an
  // error at any derivative call.
  TrackedAdopt(result.re, result.byte_size);
}

void HandOver(EfiValue& result) { TrackedForget(result.re); }

// The two zeros mean no limit on the number of equations, so the message number is not used.
void HandleRkadapt(EfiValue& r) { IntervalSolve(r, kCashKarp, false, 0, 0); }
void HandleStiffr(EfiValue& r) { IntervalSolve(r, kRosenbrock, true, 0, 0); }
void HandleStiffb(EfiValue& r) {
  IntervalSolve(r, kSemiImplicitBS, true, kStiffBsColumns, kMsgStiffbTooMany);
}
void HandleBulstoer(EfiValue& r) { IntervalSolve(r, kBulirschStoer, false, kBsColumns, kMsgBulstoerTooMany); }

void HandleRkadaptLower(EfiValue& r) { StoredSolve(r, kCashKarp, false, 0, 0); }
void HandleStiffrLower(EfiValue& r) { StoredSolve(r, kRosenbrock, true, 0, 0); }
void HandleStiffbLower(EfiValue& r) {
  StoredSolve(r, kSemiImplicitBS, true, kStiffBsColumns, kMsgStiffbLowerTooMany);
}
void HandleBulstoerLower(EfiValue& r) {
  StoredSolve(r, kBulirschStoer, false, kBsColumns, kMsgBulstoerLowerTooMany);
}

void HandleRkfixed(EfiValue& result) {
  const EfiValue &v = g_args[0], &x1v = g_args[1], &x2v = g_args[2], &nv = g_args[3];
  CheckEndPoints(x1v, x2v);
  const int64_t n = StepCount(nv);
  const int32_t nvar = EquationCount(v);
  WorksheetFunctions wf;
  const OdeSystem sys = MakeSystem(wf, nvar, false);
  double* y = InitialValues(v, nvar);
  const uint64_t rows = static_cast<uint64_t>(n) + 1;
  AllocTable(result, rows, static_cast<uint64_t>(nvar) + 1);
  // Rkdumb writes straight into the result, with rows as the distance between columns. No
  // tolerance is read, because the step is fixed at (x2 - x1) / n.
  Rkdumb(sys, y, x1v.scalar_re, x2v.scalar_re, n, result.re, static_cast<int64_t>(rows));
  HandOver(result);
}

}  // namespace ode
