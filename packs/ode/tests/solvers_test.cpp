// The solvers against plain C++ right-hand sides, run under the same fault
// guard and floating-point traps as a worksheet call.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "packs/ode/call_memory.h"
#include "packs/ode/elliptic.h"
#include "packs/ode/ivp_solvers.h"
#include "packs/ode/ode_error.h"
#include "packs/ode/tests/test_data.h"
#include "platform/base/guard.h"

namespace ode {
namespace {

// Heap allocator that counts live blocks and can fail the k-th request.
struct CountingHeap {
  // Shared by every test through static storage, so the fixture clears it before each one. An
  // entry left here after tracked memory has been freed is a leak.
  static inline std::map<void*, size_t> live;
  // The counter is raised before the comparison, so requests are numbered from 1 and fail_at = 0
  // means that none fails.
  static inline uint64_t requests = 0, fail_at = 0;
  static void* Allocate(size_t bytes) {
    // A refused request is not entered in live, and only that one request fails: the counter then
    // moves past fail_at and later requests succeed again.
    if (++requests == fail_at) return nullptr;
    void* p = std::calloc(1, bytes);
    live[p] = bytes;
    return p;
  }
  static void Release(void* p, size_t bytes) {
    auto it = live.find(p);
    // A fatal assertion returns from this function, so an unknown pointer is neither erased nor
    // passed to free. The size check below is not fatal, and the block is still freed after a
    // mismatch.
    ASSERT_NE(it, live.end()) << "freeing a block never allocated";
    EXPECT_EQ(it->second, bytes) << "freeing with the wrong size";
    live.erase(it);
    std::free(p);
  }
};

// A right-hand side (and Jacobian) as C++ callables over 1-based arrays.
struct Native {
  int n = 0;
  std::function<void(double, const double*, double*)> f;
  std::function<void(double, const double*, double*, double**)> jac;
  // Counts only calls made through System(); calling f directly, as StiffTry does, leaves it
  // unchanged.
  int64_t evals = 0;
  // The system keeps a raw pointer to this object as its context, so the Native must stay alive
  // and in place for as long as the returned OdeSystem is used. A copy of the Native needs its own
  // System() call.
  OdeSystem System() {
    OdeSystem s;
    s.nvar = n;
    s.ctx = this;
    // Captures nothing and finds its object through the context argument, which is how evals ends
    // up counted in the caller's own Native.
    s.derivs = [](void* c, double x, const double* y, double* d) {
      auto* self = static_cast<Native*>(c);
      ++self->evals;
      self->f(x, y, d);
    };
    s.jacobian = [](void* c, double x, const double* y, double* dfdx, double** dfdy) {
      // A Native whose jac was left empty would throw std::bad_function_call here, so problems
      // without a Jacobian are run only with methods that do not ask for one.
      static_cast<Native*>(c)->jac(x, y, dfdx, dfdy);
    };
    return s;
  }
};

// Started from (0, 1), the solution is y1 = sin x and y2 = cos x, which gives the tests an exact
// answer to compare with.
Native Harmonic() {
  Native s;
  s.n = 2;
  s.f = [](double, const double* y, double* d) {
    d[1] = y[2];
    d[2] = -y[1];
  };
  s.jac = [](double, const double*, double* dfdx, double** dfdy) {
    dfdx[1] = dfdx[2] = 0;
    dfdy[1][1] = 0, dfdy[1][2] = 1, dfdy[2][1] = -1, dfdy[2][2] = 0;
  };
  return s;
}

// Both products y1 * y2 make the system nonlinear, so unlike Harmonic its Jacobian changes along
// the solution. At the tests' start (2, 1) the slopes are 2.4 - 1.2 = 1.2 and -0.8 + 0.6 = -0.2.
Native PredatorPrey() {
  Native s;
  s.n = 2;
  s.f = [](double, const double* y, double* d) {
    d[1] = 1.2 * y[1] - 0.6 * y[1] * y[2];
    d[2] = -0.8 * y[2] + 0.3 * y[1] * y[2];
  };
  s.jac = [](double, const double* y, double* dfdx, double** dfdy) {
    dfdx[1] = dfdx[2] = 0;
    dfdy[1][1] = 1.2 - 0.6 * y[2], dfdy[1][2] = -0.6 * y[1];
    dfdy[2][1] = 0.3 * y[2], dfdy[2][2] = -0.8 + 0.3 * y[1];
  };
  return s;
}

// Stiff: the rate constants run from 0.04 to 3e7. The three derivatives add up to zero, so y1 + y2
// + y3 keeps its starting value, and each column of the Jacobian must add up to zero too, which is
// a quick check after any edit.
Native Robertson() {
  Native s;
  s.n = 3;
  s.f = [](double, const double* y, double* d) {
    d[1] = -0.04 * y[1] + 1.0e4 * y[2] * y[3];
    d[2] = 0.04 * y[1] - 1.0e4 * y[2] * y[3] - 3.0e7 * y[2] * y[2];
    d[3] = 3.0e7 * y[2] * y[2];
  };
  s.jac = [](double, const double* y, double* dfdx, double** dfdy) {
    dfdx[1] = dfdx[2] = dfdx[3] = 0;
    dfdy[1][1] = -0.04, dfdy[1][2] = 1.0e4 * y[3], dfdy[1][3] = 1.0e4 * y[2];
    dfdy[2][1] = 0.04, dfdy[2][2] = -1.0e4 * y[3] - 6.0e7 * y[2], dfdy[2][3] = -1.0e4 * y[2];
    dfdy[3][1] = 0, dfdy[3][2] = 6.0e7 * y[2], dfdy[3][3] = 0;
  };
  return s;
}

// Run returns these in the same integer as a raised message, so neither may equal a kMsg value;
// otherwise a failure would read as success or as a fault.
constexpr int32_t kOk = -1;
constexpr int32_t kFaulted = -2;

// Gives each test fresh call memory on top of CountingHeap. Tests and helpers do not free what
// they allocate: TearDown releases it all, also after a raised error has cut a solver short, and
// then checks that nothing is left.
class Solvers : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingHeap::live.clear();
    // Disarms a failure left set by a test that ended early, which would otherwise hit an
    // allocation in the next one.
    CountingHeap::requests = CountingHeap::fail_at = 0;
    // The heap has to be in place before tracking starts, so that each block is obtained from and
    // returned to the same allocator.
    SetMemoryServices(MemoryServices{CountingHeap::Allocate, CountingHeap::Release});
    StartTrackedMemory();
  }
  void TearDown() override {
    // Must come before the leak check, since blocks still tracked at the end of a test are normal.
    // A block given up with TrackedForget is no longer covered and has to be released by the test
    // itself.
    FreeTrackedMemory();
    EXPECT_TRUE(CountingHeap::live.empty()) << CountingHeap::live.size() << " blocks leaked";
  }
  // Runs body as a call would: traps on, raised errors caught; returns the
  // raised message, kOk, or kFaulted for a floating-point fault.
  static int32_t Run(const std::function<void()>& body) {
    int32_t code = kOk;
    // Underflow and inexact results are left out of the mask, because ordinary rounding and
    // decaying solutions cause them. The try block sits inside the guard, so a Raise is caught
    // before it could pass through Guarded.
    const uint32_t fault = parvane::Guarded(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, [&] {
      try {
        body();
      } catch (const Raise& r) {
        code = r.code;
      }
    });
    // A fault takes precedence; code would still hold kOk then, because the body never finished.
    return fault ? kFaulted : code;
  }
};

// Integrates through the given abscissae with the adaptive driver, as the
// capitalised functions do, and returns y at each.
std::vector<std::vector<double>> Intervals(Native& p, StepMethod m, std::vector<double> y0,
                                           const std::vector<double>& xs, double eps) {
  // Bound to the caller's p, which is taken by reference, so the evaluation count is available to
  // the test afterwards.
  OdeSystem sys = p.System();
  DriverWork w = AllocDriverWork(m, p.n);
  DriverState st;
  double* y = AllocVector(1, p.n);
  // Shifts from the 0-based vector to the solvers' 1-based array.
  for (int i = 1; i <= p.n; ++i) y[i] = y0[i - 1];
  // Starting with y0 keeps out[k] lined up with xs[k].
  std::vector<std::vector<double>> out{y0};
  int32_t nok, nbad;
  // Called once ahead of the loop, not per interval, so all intervals belong to one integration.
  StartNewIntegration();
  for (size_t k = 1; k < xs.size(); ++k) {
    const double h = xs[k] - xs[k - 1];
    // y is updated in place, so the end of one interval is the start of the next. The first step
    // tried is half the interval, for instance 0.5 for abscissae one apart, and a smallest step of
    // 0 sets no lower limit.
    Odeint(sys, w, st, y, xs[k - 1], xs[k], eps, h / 2, 0.0, &nok, &nbad);
    out.emplace_back(y + 1, y + 1 + p.n);
  }
  return out;
}

TEST_F(Solvers, FixedStepIsTheClassicalFourthOrderStep) {
  // y' = -y, h = 0.1: each step multiplies by R(-0.1) = 1 - 0.1 + 0.1^2/2 - 0.1^3/6 + 0.1^4/24.
  Native p;
  p.n = 1;
  p.f = [](double, const double* y, double* d) { d[1] = -y[1]; };
  // Stored by columns with 11 rows: x at step k is table[k] and y is table[11 + k], so table[21]
  // is y at x = 1.
  std::vector<double> table(11 * 2);
  ASSERT_EQ(Run([&] {
    double* v = AllocVector(1, 1);
    v[1] = 1.0;
    Rkdumb(p.System(), v, 0.0, 1.0, 10, table.data(), 11);
  }), kOk);
  // Comes to 0.9048375. Working in long double keeps the reference's own rounding from using up
  // the tight tolerance below.
  const long double r = 1.0L - 0.1L + 0.005L - 0.1L * 0.1L * 0.1L / 6.0L + 0.0001L / 24.0L;
  long double expect = 1.0L;
  for (int k = 0; k <= 10; ++k) {
    EXPECT_NEAR(table[11 + k], static_cast<double>(expect), 4e-16) << "step " << k;
    EXPECT_NEAR(table[k], 0.1 * k, 1e-15);
    expect *= r;
  }
  // The true e^-1 is 0.3678794412, about 3.3e-7 lower. This value therefore pins the error of the
  // fourth-order formula itself, and a more accurate method would fail here.
  EXPECT_NEAR(table[21], 0.3678797744, 1e-10);
  EXPECT_EQ(p.evals, 40);  // four evaluations per step
}

struct MethodCase {
  // Becomes the suffix of the test name, so it must be unique within its suite and hold only
  // letters, digits and underscores.
  const char* name;
  StepMethod method;
};

class EachMethod : public Solvers, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(EachMethod, HarmonicOscillatorMatchesSineAndCosine) {
  Native p = Harmonic();
  std::vector<double> xs;
  for (int k = 0; k <= 10; ++k) xs.push_back(k);
  std::vector<std::vector<double>> got;
  ASSERT_EQ(Run([&] { got = Intervals(p, GetParam().method, {0.0, 1.0}, xs, 1e-10); }), kOk);
  for (int k = 0; k <= 10; ++k) {
    // The tolerance is 2000 times the requested accuracy, leaving room for errors to build up over
    // ten intervals.
    EXPECT_NEAR(got[k][0], std::sin(xs[k]), 2e-7) << "x = " << xs[k];
    EXPECT_NEAR(got[k][1], std::cos(xs[k]), 2e-7) << "x = " << xs[k];
  }
}

TEST_P(EachMethod, PredatorPreyMatchesReference) {
  const auto ref = ReadTable("predator_prey.txt");
  // Stops the test on a short or missing table; with no rows the loops below would check nothing
  // and pass.
  ASSERT_EQ(ref.size(), 11u);
  Native p = PredatorPrey();
  std::vector<double> xs;
  // Column 0 of the table holds the abscissae and the next two hold y1 and y2. Row 0 must hold the
  // start (2, 1), since it is compared as well.
  for (const auto& r : ref) xs.push_back(r[0]);
  std::vector<std::vector<double>> got;
  ASSERT_EQ(Run([&] { got = Intervals(p, GetParam().method, {2.0, 1.0}, xs, 1e-10); }), kOk);
  for (size_t k = 0; k < ref.size(); ++k)
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(got[k][i], ref[k][i + 1], 1e-6 * ref[k][i + 1]) << k;
}

TEST_P(EachMethod, TrialStepWithNonFiniteDerivativeIsRetriedSmaller) {
  // y' = -50 y from y = 1 over [0, 0.4], whose right-hand side (like a
  // logarithm's) has no finite value below 0: the first trials overshoot
  // there and are rejected, never the call. The solution stays positive.
  Native p;
  p.n = 1;
  int overshoots = 0;
  p.f = [&](double, const double* y, double* d) {
    if (y[1] < 0) ++overshoots;
    // Returning an infinity raises no trap by itself, but arithmetic on it such as infinity minus
    // infinity does. The solver has to reject the trial before that happens, or Run reports
    // kFaulted. The first step is 0.2, so the second Cash-Karp stage already lands at 1 - 0.2 *
    // 0.2 * 50 = -1.
    d[1] = y[1] < 0 ? HUGE_VAL : -50.0 * y[1];
  };
  p.jac = [](double, const double*, double* dfdx, double** dfdy) { dfdx[1] = 0, dfdy[1][1] = -50.0; };
  std::vector<std::vector<double>> got;
  ASSERT_EQ(Run([&] { got = Intervals(p, GetParam().method, {1.0}, {0.0, 0.4}, 1e-8); }), kOk);
  // Proves that the case was exercised; without an overshoot the accuracy check alone would say
  // nothing about rejected trials.
  EXPECT_GT(overshoots, 0);
  EXPECT_NEAR(got[1][0], std::exp(-20.0), 1e-2 * std::exp(-20.0));
}

INSTANTIATE_TEST_SUITE_P(Adaptive, EachMethod,
                         ::testing::Values(MethodCase{"CashKarp", StepMethod::kCashKarp},
                                           MethodCase{"BulirschStoer", StepMethod::kBulirschStoer},
                                           MethodCase{"Rosenbrock", StepMethod::kRosenbrock},
                                           MethodCase{"SemiImplicitBS", StepMethod::kSemiImplicitBS}),
                         [](const auto& info) { return std::string(info.param.name); });

class StiffMethod : public Solvers, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(StiffMethod, RobertsonMatchesStiffReference) {
  const auto ref = ReadTable("robertson.txt");
  ASSERT_EQ(ref.size(), 11u);
  Native p = Robertson();
  // Intervals of 4: a first step of 2 sends the semi-implicit midpoint rule,
  // linearised where y1 = y2 = 0 and nothing looks stiff, into overflow,
  // which rejects the step like too large an error.
  std::vector<double> xs;
  // Written out here rather than read from the table, so the rows of the table must lie at these
  // same abscissae: 0, 4, ... 40.
  for (int k = 0; k <= 40; k += 4) xs.push_back(k);
  std::vector<std::vector<double>> got;
  ASSERT_EQ(Run([&] { got = Intervals(p, GetParam().method, {1.0, 0.0, 0.0}, xs, 1e-6); }), kOk);
  // Starts at 1 because row 0 is the given start, not a computed result.
  for (size_t k = 1; k < ref.size(); ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[k][i], ref[k][i + 1], 1e-5 * ref[k][i + 1]) << "x = " << ref[k][0];
  // A stiff method should not need anything like the explicit step count.
  EXPECT_LT(p.evals, 20000);
}

INSTANTIATE_TEST_SUITE_P(Stiff, StiffMethod,
                         ::testing::Values(MethodCase{"Rosenbrock", StepMethod::kRosenbrock},
                                           MethodCase{"SemiImplicitBS", StepMethod::kSemiImplicitBS}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Solvers, RejectedCashKarpStepShrinksAtMostAHundredfold) {
  // The derivative jumps at x = 0.15: a first try of h = 1 fails badly, a
  // tenth of it (stages up to 0.1) would pass, a hundredth is what is taken.
  Native p;
  p.n = 1;
  // The stages of a step of 1 straddle the jump and differ by up to 1e10 against an accuracy of
  // 1e-6, which drives the reduction to its limit.
  p.f = [](double x, const double*, double* d) { d[1] = x < 0.15 ? 0.0 : 1e10; };
  double hdid = 0, hnext = 0, x = 0;
  ASSERT_EQ(Run([&] {
    StepWork* w = AllocStepWork(StepMethod::kCashKarp, 1);
    double* y = AllocVector(1, 1);
    double* dydx = AllocVector(1, 1);
    double* yscal = AllocVector(1, 1);
    // dydx must be the derivative at the starting point, here f(0) = 0. The accepted step then
    // sees only zeros and has no error at all.
    y[1] = 1, dydx[1] = 0, yscal[1] = 1;
    AdaptiveStep(p.System(), *w, y, dydx, &x, 1.0, 1e-6, yscal, &hdid, &hnext);
  }), kOk);
  EXPECT_DOUBLE_EQ(hdid, 0.01);
  EXPECT_DOUBLE_EQ(x, 0.01);
  EXPECT_DOUBLE_EQ(hnext, 0.05);  // no error at all: five times the step
}

struct StoreCase {
  const char* name;
  int32_t kmax;
  double dxsav;
  int32_t expect_kount;  // -1: check spacing only
};

class Storage : public Solvers, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(Storage, StoredPointsFollowCountAndSpacing) {
  const StoreCase c = GetParam();
  Native p = Harmonic();
  // Declared outside the body so that kount can be checked after Run. Its xp and yp point into
  // tracked memory, so their contents are copied out.
  DriverState st;
  std::vector<double> xp;
  std::vector<double> last;
  int32_t nok = 0, nbad = 0;
  ASSERT_EQ(Run([&] {
    OdeSystem sys = p.System();
    DriverWork w = AllocDriverWork(StepMethod::kCashKarp, 2);
    st.kmax = c.kmax;
    st.dxsav = c.dxsav;
    // Sized to exactly kmax points, so the driver may not store one more than that.
    st.xp = AllocVector(1, c.kmax);
    st.yp = AllocMatrix(1, 2, 1, c.kmax);
    double* y = AllocVector(1, 2);
    y[1] = 0, y[2] = 1;
    // Integrates backwards, with a negative first step to match, so spacing has to be judged by
    // magnitude.
    Odeint(sys, w, st, y, 0.0, -10.0, 1e-8, -0.1, 0.0, &nok, &nbad);
    xp.assign(st.xp + 1, st.xp + 1 + st.kount);
    last = {st.yp[1][st.kount], st.yp[2][st.kount]};
  }), kOk);
  if (c.expect_kount >= 0) {
    EXPECT_EQ(st.kount, c.expect_kount);
  }
  ASSERT_GE(xp.size(), 2u);
  EXPECT_LE(st.kount, c.kmax);
  EXPECT_EQ(xp.front(), 0.0);
  // Exact equality: the last step must land on the end point itself, and the end point must be
  // stored even when kmax leaves few places.
  EXPECT_EQ(xp.back(), -10.0);
  EXPECT_NEAR(last[0], std::sin(-10.0), 1e-6);
  // Every stored point but the end point keeps the spacing.
  for (size_t i = 1; i + 1 < xp.size(); ++i) EXPECT_GE(std::fabs(xp[i] - xp[i - 1]), std::fabs(c.dxsav));
  // With no spacing asked for, the start of each step is stored and then the end point, one more
  // than the number of steps, until kmax cuts it off.
  if (c.dxsav == 0) {
    EXPECT_EQ(st.kount, std::min(c.kmax, nok + nbad + 1));
  }
}

// The interval is 10 long, so a spacing of 20 in either sign leaves just the two ends. Twice 1e308
// exceeds the largest double, about 1.8e308, so a driver that doubled the spacing would trap and
// Run would return kFaulted.
INSTANTIATE_TEST_SUITE_P(
    Driver, Storage,
    ::testing::Values(StoreCase{"TwoPointsOnly", 2, 0.0, 2},
                      StoreCase{"SpacingBeyondInterval", 100, 20.0, 2},
                      StoreCase{"HugeSpacingDoesNotOverflow", 100, 1e308, 2},
                      StoreCase{"NegativeSpacingCountsByMagnitude", 100, -20.0, 2},
                      StoreCase{"EveryStepUntilFull", 5, 0.0, 5},
                      StoreCase{"EveryStepRoomToSpare", 10000, 0.0, -1},
                      StoreCase{"HalfUnitSpacing", 10000, 0.5, -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  // Held as a callable because cases are built when the suite is registered, while their
  // allocations need the memory that SetUp prepares.
  std::function<void()> body;
  int32_t message;
};

class Failures : public Solvers, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, RaiseTheirMessage) { EXPECT_EQ(Run(GetParam().body), GetParam().message); }

// Runs the driver over [x1, x2] with the method, accuracy and smallest step.
void Drive(Native p, StepMethod m, double x1, double x2, double eps, double hmin,
           std::vector<double> y0) {
  // p is this function's own copy and outlives the integration; the evaluation count is lost with
  // it.
  OdeSystem sys = p.System();
  DriverWork w = AllocDriverWork(m, p.n);
  DriverState st;
  double* y = AllocVector(1, p.n);
  for (int i = 1; i <= p.n; ++i) y[i] = y0[i - 1];
  int32_t nok, nbad;
  StartNewIntegration();
  // The first step is a hundredth of the interval and takes its sign. In DriverBelowSmallestStep
  // that is 0.1, and even a fivefold increase to 0.5 stays below the smallest step of 5.
  Odeint(sys, w, st, y, x1, x2, eps, (x2 - x1) * 0.01, hmin, &nok, &nbad);
}

// Takes a single adaptive step without the driver, so that the chosen htry is the very first step
// size tried.
void StiffTry(Native p, double htry) {
  StepWork* w = AllocStepWork(StepMethod::kRosenbrock, p.n);
  double* y = AllocVector(1, p.n);
  double* dydx = AllocVector(1, p.n);
  double* yscal = AllocVector(1, p.n);
  for (int i = 1; i <= p.n; ++i) y[i] = yscal[i] = 1.0;
  double x = 0, hdid, hnext;
  // AdaptiveStep expects the derivative at the starting point to be filled in already.
  p.f(x, y, dydx);
  AdaptiveStep(p.System(), *w, y, dydx, &x, htry, 1e-6, yscal, &hdid, &hnext);
}

Native PoleAtOneThird() {
  // y' = 1 / (x - 1/3): y stays finite (a logarithm) while the steps shrink
  // geometrically towards the pole until they no longer move x. The pole is
  // taken in extended precision so that no abscissa hits it exactly.
  Native p;
  p.n = 1;
  p.f = [](double x, const double*, double* d) {
    // The double nearest to 1/3 is about 1.85e-17 away from it. With a wider long double the
    // difference stays non-zero and the slope is at most about 5.4e16; a zero difference would
    // trap as a division by zero and yield kFaulted instead of the message.
    d[1] = static_cast<double>(1.0L / (static_cast<long double>(x) - 1.0L / 3.0L));
  };
  p.jac = [](double x, const double*, double* dfdx, double** dfdy) {
    const long double t = static_cast<long double>(x) - 1.0L / 3.0L;
    dfdx[1] = static_cast<double>(-1.0L / (t * t));
    dfdy[1][1] = 0;
  };
  return p;
}

Native Jump() {
  // The derivative jumps right after the start: no step size is accurate.
  Native p;
  p.n = 1;
  // Zero at x = 0 itself, so the starting slope never agrees with the later stages, however small
  // the step gets.
  p.f = [](double x, const double*, double* d) { d[1] = x > 0 ? 1e10 : 0.0; };
  p.jac = [](double, const double*, double* dfdx, double** dfdy) { dfdx[1] = 0, dfdy[1][1] = 0; };
  return p;
}

Native SingularAtHalf() {
  // dF/dy = 4 makes I / (h / 2) - dF/dy vanish for h = 0.5.
  Native p;
  p.n = 1;
  // With h = 0.5 the one-by-one matrix is 1 / 0.25 - 4 = 0. The case depends on StiffTry being
  // given exactly 0.5.
  p.f = [](double, const double* y, double* d) { d[1] = 4 * y[1]; };
  p.jac = [](double, const double*, double* dfdx, double** dfdy) { dfdx[1] = 0, dfdy[1][1] = 4; };
  return p;
}

// One period is about 6.3e-5, so [0, 10] holds some 159,000 of them, more than the driver's step
// limit can resolve at 1e-10. It has no Jacobian and suits only methods that need none.
Native Oscillating() {
  Native p;
  p.n = 1;
  p.f = [](double x, const double*, double* d) { d[1] = std::cos(1e5 * x); };
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Step, Failures,
    ::testing::Values(
        FailureCase{"CashKarpAtJump",
                    [] { Drive(PoleAtOneThird(), StepMethod::kCashKarp, 0, 2, 1e-8, 0, {1}); },
                    kMsgRkqsStepTooSmall},
        FailureCase{"BulirschStoerAtJump",
                    [] { Drive(PoleAtOneThird(), StepMethod::kBulirschStoer, 0, 2, 1e-8, 0, {1}); },
                    kMsgBsStepTooSmall},
        FailureCase{"RosenbrockAtJump",
                    [] { Drive(PoleAtOneThird(), StepMethod::kRosenbrock, 0, 2, 1e-8, 0, {1}); },
                    kMsgStiffStepTooSmall},
        FailureCase{"SemiImplicitAtJump",
                    [] { Drive(PoleAtOneThird(), StepMethod::kSemiImplicitBS, 0, 2, 1e-8, 0, {1}); },
                    kMsgStifbsStepTooSmall},
        FailureCase{"RosenbrockFortyTries", [] { StiffTry(Jump(), 1.0); }, kMsgStiffNotConverging},
        FailureCase{"RosenbrockSingularMatrix", [] { StiffTry(SingularAtHalf(), 0.5); },
                    kMsgSingular},
        FailureCase{"DriverTooManySteps",
                    [] { Drive(Oscillating(), StepMethod::kCashKarp, 0, 10, 1e-10, 0, {0}); },
                    kMsgTooManySteps},
        FailureCase{"DriverBelowSmallestStep",
                    [] { Drive(Harmonic(), StepMethod::kCashKarp, 0, 10, 1e-8, 5.0, {0, 1}); },
                    kMsgDriverStepTooSmall},
        FailureCase{"FixedStepNoLongerMovesX",
                    [] {
                      Native p = Harmonic();
                      std::vector<double> t(3 * 3);
                      double* v = AllocVector(1, 2);
                      // Doubles near 1e20 are 16384 apart, so the end rounds to 1e20 + 16384 and
                      // two steps give h = 8192. Adding that is an exact tie, which rounds back to
                      // 1e20, and x does not move.
                      Rkdumb(p.System(), v, 1e20, 1e20 + 2e4, 2, t.data(), 3);
                    },
                    kMsgRkfixedStepTooSmall}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Solvers, ExtrapolationTablesAreReusedForTheSameAccuracyOnly) {
  for (StepMethod m : {StepMethod::kBulirschStoer, StepMethod::kSemiImplicitBS}) {
    std::vector<double> xs{0, 1, 2, 3};
    auto solve = [&](double eps) {
      Native p = PredatorPrey();
      std::vector<std::vector<double>> got;
      EXPECT_EQ(Run([&] { got = Intervals(p, m, {2, 1}, xs, eps); }), kOk);
      // Releases the call's memory between solves, so tables that are kept must not live in it.
      // Tracking has to remain usable afterwards without a new StartTrackedMemory.
      FreeTrackedMemory();
      return got;
    };
    const auto first = solve(1e-9);
    // Read after the first solve because an earlier test in the same process may have left tables
    // behind; only the differences from here on are meaningful.
    const int64_t setups = ExtrapolationSetups(m);
    const auto again = solve(1e-9);
    EXPECT_EQ(ExtrapolationSetups(m), setups) << "same eps: tables kept";
    solve(1e-7);
    EXPECT_EQ(ExtrapolationSetups(m), setups + 1) << "other eps: tables rebuilt";
    const auto rebuilt = solve(1e-9);
    // Going back to the first accuracy costs another setup: only the tables for the latest eps are
    // held.
    EXPECT_EQ(ExtrapolationSetups(m), setups + 2);
    // Compared bit for bit, so neither reusing nor rebuilding the tables may change a single
    // rounding.
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, rebuilt);
  }
}

TEST_F(Solvers, AllocationFailureAtEachPointRaisesAndLeaksNothing) {
  for (StepMethod m : {StepMethod::kCashKarp, StepMethod::kBulirschStoer, StepMethod::kRosenbrock,
                       StepMethod::kSemiImplicitBS}) {
    bool finished = false;
    // Fails the first request, then the second, and so on until a run completes. If a run makes 12
    // requests, k = 13 is never reached and ends the loop. The bound of 200 stops a search that
    // never succeeds, which then fails on finished.
    for (uint64_t k = 1; !finished && k < 200; ++k) {
      CountingHeap::requests = 0;
      CountingHeap::fail_at = k;
      const int32_t code = Run([&] { Drive(PredatorPrey(), m, 0, 1, 1e-8, 0, {2, 1}); });
      // Done on each pass, so that a leak is reported with the request that caused it and does not
      // spill into the next pass.
      FreeTrackedMemory();
      EXPECT_TRUE(CountingHeap::live.empty()) << "failure at request " << k;
      if (code == kOk) {
        finished = true;
      } else {
        EXPECT_EQ(code, kMsgNoMemory) << "failure at request " << k;
      }
    }
    EXPECT_TRUE(finished);
  }
  CountingHeap::fail_at = 0;
}

TEST_F(Solvers, CallMemoryUnlinksAnyBlockAndIgnoresStrangers) {
  void* a = TrackedAlloc(8);
  void* b = TrackedAlloc(16);
  void* c = TrackedAlloc(24);
  ASSERT_TRUE(a && b && c);
  int stranger = 0;
  TrackedFree(&stranger);  // not ours: ignored
  TrackedFree(a);          // the oldest: the static node takes over its successor
  EXPECT_EQ(TrackedCount(), 2u);
  TrackedForget(c);  // kept by the caller
  EXPECT_EQ(TrackedCount(), 1u);
  // Added after both the oldest and the newest block have left the list, which checks that its
  // links still hold. Only b and d are tracked now.
  void* d = TrackedAlloc(32);
  TrackedFree(b);
  TrackedFree(d);
  EXPECT_EQ(TrackedCount(), 0u);
  // Forgetting a block does not free it, so it is handed back here, or TearDown would count it as
  // leaked. Release accepts it only if TrackedAlloc returned the heap's own pointer and asked for
  // exactly 24 bytes.
  CountingHeap::Release(c, 24);
  EXPECT_EQ(AllocVector(3, 2), nullptr);  // an empty range allocates nothing
}

}  // namespace
}  // namespace ode

namespace ode {
namespace {

struct LevelCase {
  // Valid sizes are 2^levels + 1: 9 - 1 = 8 = 2^3 gives 3 levels, while 6 - 1 = 5 is no power of
  // two.
  int64_t n;
  int32_t levels;  // or the message raised
  bool raises;
};

// Does without the Solvers fixture, so no memory services or tracking are set up for these cases.
class MultigridGrid : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MultigridGrid, LevelsOrTheirMessage) {
  const LevelCase& c = GetParam();
  // Both start at -1, so an unexpected raise leaves got wrong and a missing raise leaves raised
  // wrong; either way the comparison below fails.
  int32_t got = -1, raised = -1;
  try {
    got = MultigridLevels(c.n);
  } catch (const Raise& r) {
    raised = r.code;
  }
  if (c.raises) {
    EXPECT_EQ(raised, c.levels);
  } else {
    EXPECT_EQ(got, c.levels);
  }
}

// 2^16 + 1 rows would be 16 levels, beyond the 15 the method keeps (such a
// grid could not be passed through the engine at all).
INSTANTIATE_TEST_SUITE_P(Sizes, MultigridGrid,
                         ::testing::Values(LevelCase{5, 2, false}, LevelCase{9, 3, false},
                                           LevelCase{32769, 15, false}, LevelCase{65537, kMsgMatrixTooLarge, true},
                                           LevelCase{6, kMsgNotPowerOfTwo, true}, LevelCase{4, kMsgNotPowerOfTwo, true},
                                           LevelCase{3, 1, false}));

}  // namespace
}  // namespace ode
