// The 64 distribution worksheet functions called through the entry points
// they register: argument checks with their blamed arguments, the boundary
// values they return themselves, memory failure and interrupts with nothing
// leaked, and extreme arguments under the floating-point traps the bridge
// unmasks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fake_bridge.h"
#include "packs/stats/distributions/distributions.h"
#include "packs/stats/distributions/special.h"
#include "packs/stats/pack.h"

namespace {

using namespace vornp1;

// Looks worksheet functions up by name in the fake bridge's registration table and calls them
// through their raw entry pointers, so signatures and error codes are tested as a caller meets
// them. The fixture loads the pack and saves what it registered; before a test body runs, the fake
// is reset and that saved table put back. Point and Random pick the pointer type from the
// registered argument types and open the trap scope around the call. Tests then steer and inspect
// the shared state behind fake::S(): allocation failure, poll counts and live blocks. The last two
// tests skip the table and call the engine directly.
const fake::Registration* Find(const std::string& name) {
  // The result points into the fake's own vector, so it is good only until functions is next
  // assigned. Null means that nothing is registered under that name.
  for (const auto& r : fake::S().functions)
    if (r.name == name) return &r;
  return nullptr;
}

// Registers the pack once into the fake table and keeps its functions.
class Functions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The suites built on this fixture run this in the same process, so the pack is unloaded first
    // and LoadPack starts from the same state whichever suite ran before.
    UnloadPack();
    fake::Reset();
    ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
    registrations_ = fake::S().functions;
  }
  static void TearDownTestSuite() { UnloadPack(); }
  void SetUp() override {
    fake::Reset();
    // Find searches the fake's table, so the saved registrations go back after the reset, not
    // before it. The pack itself is not loaded again.
    fake::S().functions = registrations_;
    ResetInterruptPoll();
  }
  // Tests inject clocks that are local variables of their bodies. The pointer has to be dropped
  // here, before a later test asks for the time through it.
  void TearDown() override { parvane::SetClock(nullptr); }

  // p, q and d: (result, point, par1[, par2]) with an integer size where
  // the function takes one.
  static PackErrorCode Point(const std::string& name, double x, double a, double b, double* out) {
    const fake::Registration* r = Find(name);
    EXPECT_NE(r, nullptr) << name;
    // EXPECT_NE records the failure but does not return, so this stops the null pointer from being
    // used. The code is nonzero, so callers that expect 0 or a particular blame fail too.
    if (!r) return 0xFFFFFFFF;
    // Opened after the lookup and closed on return, so the callers' own comparisons run without
    // the traps.
    fake::TrapScope traps;
    // Two registered arguments mean a point and one parameter; b is then ignored, and the tables
    // below mostly carry 0 for it.
    if (r->arg_types.size() == 2)
      return reinterpret_cast<PackErrorCode (*)(double*, const double*, const double*)>(r->entry)(out, &x, &a);
    if (r->arg_types[1] == PackInteger) {
      // The size is held as a double in the tables and cut to a whole number here. It must fit an
      // int32: the largest one used, 2e9 for qnbinom, is just under 2,147,483,647.
      const int32_t sz = static_cast<int32_t>(a);
      return reinterpret_cast<PackErrorCode (*)(double*, const double*, const int32_t*, const double*)>(r->entry)(
          out, &x, &sz, &b);
    }
    return reinterpret_cast<PackErrorCode (*)(double*, const double*, const double*, const double*)>(r->entry)(
        out, &x, &a, &b);
  }
  // Chooses the signature as Point does, with an int32 count in place of the point and a vector as
  // the result. The caller passes in an empty vector and owns whatever comes back, to be released
  // with FreeResultVector.
  static PackErrorCode Random(const std::string& name, int32_t n, double a, double b, RealVector* out) {
    const fake::Registration* r = Find(name);
    EXPECT_NE(r, nullptr) << name;
    if (!r) return 0xFFFFFFFF;
    fake::TrapScope traps;
    if (r->arg_types.size() == 2)
      return reinterpret_cast<PackErrorCode (*)(RealVector*, const int32_t*, const double*)>(r->entry)(out, &n, &a);
    if (r->arg_types[1] == PackInteger) {
      const int32_t sz = static_cast<int32_t>(a);
      return reinterpret_cast<PackErrorCode (*)(RealVector*, const int32_t*, const int32_t*, const double*)>(
          r->entry)(out, &n, &sz, &b);
    }
    return reinterpret_cast<PackErrorCode (*)(RealVector*, const int32_t*, const double*, const double*)>(r->entry)(
        out, &n, &a, &b);
  }

  // Static because gtest builds a new fixture object for each test, while the pack is loaded once
  // per suite. It is a copy, so resetting the fake leaves it intact.
  static std::vector<fake::Registration> registrations_;
};
std::vector<fake::Registration> Functions::registrations_;

// Also the starting content of the output, so a row that names a value fails if the function
// reports success without writing one.
constexpr double kNoValue = -12345.0;  // "an error is expected"

// One call and its expected outcome. The first field becomes part of the gtest name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
  const char* call;  // for the test name
  const char* name;
  // For r-functions x is the count n; otherwise it is the point, or the probability for
  // q-functions. b is a placeholder where the function has one parameter.
  double x, a, b;
  // Arguments count from 1. Argument 0 with a nonzero message is an error that blames no argument,
  // as in qbinom_p0_engine, which expects 0 and 44.
  uint32_t argument, message;  // expected blame, 0/0 for success
  double value;                // expected value on success (kNoValue: any)
};

// WithParamInterface, not TestWithParam: Functions already derives from ::testing::Test, and
// TestWithParam would bring in a second copy of that base.
class ArgumentChecks : public Functions, public ::testing::WithParamInterface<Case> {};

TEST_P(ArgumentChecks, BlameTheirArgumentOrReturnTheBoundary) {
  const Case& c = GetParam();
  double out = kNoValue;
  PackErrorCode e;
  if (c.name[0] == 'r') {
    RealVector v{0, nullptr};
    e = Random(c.name, static_cast<int32_t>(c.x), c.a, c.b, &v);
    if (e == 0) {
      EXPECT_EQ(v.length, uint32_t(c.x));
    }
    // Released after success and failure alike, so that the check on live blocks below does not
    // count a vector the caller was handed.
    FreeResultVector(&v);
  } else {
    e = Point(c.name, c.x, c.a, c.b, &out);
  }
  EXPECT_EQ(PackErrorArgument(e), c.argument) << c.call;
  EXPECT_EQ(PackErrorMessage(e), c.message) << c.call;
  if (c.message == 0 && c.value != kNoValue) {
    // The tolerance is relative, so an expected 0 must be met exactly, while an expected 7 may be
    // off by 7e-13.
    EXPECT_NEAR(out, c.value, 1e-13 * std::fabs(c.value)) << c.call;
  }
  EXPECT_TRUE(fake::S().live.empty()) << c.call;
}

constexpr double kAny = kNoValue;
// ppois at 0 with mean 2 is the chance of no event, exp(-2), about 0.1353.
const double kE2 = std::exp(-2.0);

// Rows with two bad arguments fix the order of the checks: rnorm_n0_sd0 must blame n (1), while
// qnorm_sd_before_p has p = 2 and sd = 0 and must blame sd (3). Rows with a value fix the
// boundaries: pbinom_floor takes 2.5 as 2, and (1 + 5 + 10) / 32 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentChecks,
    ::testing::Values(
        // r-functions: n first (except runif), then the parameters
        Case{"rnorm_n0", "rnorm", 0, 0, 1, 1, 31, kAny}, Case{"rnorm_sd0", "rnorm", 3, 0, 0, 3, 31, kAny},
        Case{"rnorm_n0_sd0", "rnorm", 0, 0, 0, 1, 31, kAny}, Case{"runif_interval_first", "runif", 0, 5, 2, 2, 46, kAny},
        Case{"runif_n0", "runif", 0, 2, 5, 1, 31, kAny}, Case{"rbinom_prob_first", "rbinom", 3, 0, 1.5, 3, 44, kAny},
        Case{"rbinom_size", "rbinom", 3, 0, 0.5, 2, 31, kAny}, Case{"rgeom_prob1", "rgeom", 3, 1, 0, 2, 44, kAny},
        Case{"rnbinom_prob1_zeros", "rnbinom", 4, 3, 1, 0, 0, kAny}, Case{"rnbinom_prob0", "rnbinom", 4, 3, 0, 3, 44, kAny},
        Case{"rbeta_s2", "rbeta", 4, 1, -1, 3, 31, kAny}, Case{"rweibull_s", "rweibull", 4, 0, 0, 2, 31, kAny},
        Case{"rchisq_ok", "rchisq", 5, 2, 0, 0, 0, kAny}, Case{"rt_df", "rt", 5, -2, 0, 2, 31, kAny},
        // normal, Cauchy, logistic, t: engine for p and d, open interval for q
        Case{"qnorm_p0", "qnorm", 0, 0, 1, 1, 44, kAny}, Case{"qnorm_p1", "qnorm", 1, 0, 1, 1, 44, kAny},
        Case{"pnorm_sd", "pnorm", 1, 0, -1, 3, 31, kAny}, Case{"qnorm_sd_before_p", "qnorm", 2, 0, 0, 3, 31, kAny},
        Case{"qcauchy_p0", "qcauchy", 0, 0, 1, 1, 44, kAny}, Case{"dlogis_s", "dlogis", 0, 0, 0, 3, 31, kAny},
        Case{"qt_p1", "qt", 1, 3, 0, 1, 44, kAny}, Case{"pt_df", "pt", 0, 0, 0, 2, 31, kAny},
        // beta
        Case{"pbeta_above", "pbeta", 1.5, 2, 3, 0, 0, 1.0}, Case{"pbeta_below", "pbeta", -0.5, 2, 3, 0, 0, 0.0},
        Case{"qbeta_p1", "qbeta", 1, 2, 3, 0, 0, 1.0}, Case{"qbeta_p0", "qbeta", 0, 2, 3, 0, 0, 0.0},
        Case{"qbeta_p_above", "qbeta", 1.1, 2, 3, 1, 44, kAny}, Case{"dbeta_outside", "dbeta", 1.1, 2, 3, 0, 0, 0.0},
        Case{"dbeta_s1", "dbeta", 0.5, 0, 3, 2, 31, kAny},
        // shapes beyond the reach of the incomplete beta function's fraction
        Case{"pbeta_huge_s1", "pbeta", 0.5, 1e13, 3, 2, 45, kAny}, Case{"qF_huge_df2", "qF", 0.5, 3, 1e13, 3, 45, kAny},
        Case{"dbeta_huge_fine", "dbeta", 0.5, 1e13, 1e13, 0, 0, kAny},
        // binomial
        Case{"pbinom_floor", "pbinom", 2.5, 5, 0.5, 0, 0, 0.5}, Case{"pbinom_beyond", "pbinom", 6, 5, 0.5, 0, 0, 1.0},
        Case{"pbinom_below", "pbinom", -1, 5, 0.5, 0, 0, 0.0}, Case{"qbinom_p1", "qbinom", 1, 7, 0.3, 0, 0, 7.0},
        Case{"qbinom_p0_engine", "qbinom", 0, 7, 0.3, 0, 44, kAny},
        Case{"qbinom_p_before_params", "qbinom", 2, 0, 0.3, 1, 44, kAny},
        Case{"dbinom_halfway", "dbinom", 2.5, 5, 0.5, 0, 0, 0.0}, Case{"dbinom_p1", "dbinom", 5, 5, 1, 0, 0, 1.0},
        Case{"dbinom_beyond", "dbinom", 6, 5, 0.5, 0, 0, 0.0}, Case{"pbinom_prob", "pbinom", 1, 5, -0.1, 3, 44, kAny},
        // chi-squared, F, gamma, lognormal: nonpositive points give 0, p = 0 gives 0
        Case{"pchisq_0", "pchisq", 0, 2, 0, 0, 0, 0.0}, Case{"qchisq_p0", "qchisq", 0, 2, 0, 0, 0, 0.0},
        Case{"qchisq_p1", "qchisq", 1, 2, 0, 1, 44, kAny}, Case{"dchisq_neg", "dchisq", -1, 2, 0, 0, 0, 0.0},
        Case{"pF_df2", "pF", 1, 2, 0, 3, 31, kAny}, Case{"qF_p0", "qF", 0, 2, 3, 0, 0, 0.0},
        Case{"dgamma_0", "dgamma", 0, 2, 0, 0, 0, 0.0}, Case{"qgamma_neg", "qgamma", -0.1, 2, 0, 1, 44, kAny},
        Case{"plnorm_0", "plnorm", 0, 0, 1, 0, 0, 0.0}, Case{"qlnorm_p0", "qlnorm", 0, 0, 1, 0, 0, 0.0},
        // exponential: the point is tested before the rate in p and q
        Case{"pexp_point_first", "pexp", -1, -1, 0, 0, 0, 0.0}, Case{"qexp_p_first", "qexp", 1, -1, 0, 1, 44, kAny},
        Case{"qexp_p0", "qexp", 0, 2, 0, 0, 0, 0.0}, Case{"dexp_rate", "dexp", -1, -1, 0, 2, 31, kAny},
        // geometric
        Case{"pgeom_below", "pgeom", -1, 0.5, 0, 0, 0, 0.0}, Case{"qgeom_p0", "qgeom", 0, 0.5, 0, 1, 44, kAny},
        Case{"dgeom_prob", "dgeom", 1, 1.5, 0, 2, 44, kAny}, Case{"dgeom_neg", "dgeom", -2, 0.5, 0, 0, 0, 0.0},
        // negative binomial with prob = 1
        Case{"dnbinom_0", "dnbinom", 0, 3, 1, 0, 0, 1.0}, Case{"dnbinom_1", "dnbinom", 1, 3, 1, 0, 0, 0.0},
        Case{"pnbinom_prob1", "pnbinom", 2, 3, 1, 0, 0, 1.0}, Case{"qnbinom_prob1_p1", "qnbinom", 1, 3, 1, 0, 0, 0.0},
        Case{"qnbinom_prob1_p", "qnbinom", 0.5, 3, 1, 3, 44, kAny}, Case{"qnbinom_p0", "qnbinom", 0, 3, 0.5, 1, 44, kAny},
        Case{"pnbinom_size", "pnbinom", 1, 0, 0.5, 2, 31, kAny},
        // Poisson
        Case{"ppois_0", "ppois", 0, 2, 0, 0, 0, kE2}, Case{"ppois_below", "ppois", -1, 2, 0, 0, 0, 0.0},
        Case{"qpois_half", "qpois", 0.5, 3, 0, 0, 0, 3.0}, Case{"qpois_p1", "qpois", 1, 3, 0, 1, 44, kAny},
        Case{"dpois_lambda", "dpois", 1, 0, 0, 2, 31, kAny},
        // uniform
        Case{"qunif_p0", "qunif", 0, 2, 5, 0, 0, 2.0}, Case{"qunif_p1", "qunif", 1, 2, 5, 0, 0, 5.0},
        Case{"qunif_interval", "qunif", 0.5, 5, 2, 2, 46, kAny}, Case{"punif_equal", "punif", 1, 3, 3, 2, 46, kAny},
        Case{"punif_below", "punif", 2, 2, 5, 0, 0, 0.0}, Case{"punif_above", "punif", 5, 2, 5, 0, 0, 1.0},
        Case{"dunif_outside", "dunif", 6, 2, 5, 0, 0, 0.0}, Case{"dunif_inside", "dunif", 3, 2, 5, 0, 0, 1.0 / 3},
        // Weibull
        Case{"pweibull_0", "pweibull", 0, 2, 0, 0, 0, 0.0}, Case{"qweibull_p0", "qweibull", 0, 2, 0, 1, 44, kAny},
        Case{"dweibull_shape", "dweibull", 1, 0, 0, 2, 31, kAny}),
    [](const auto& info) { return std::string(info.param.call); });

// Sixteen distributions times four kinds give the 64 names. The tests read the kind from the first
// letter, and the names also serve unchanged as gtest names.
std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (const char* d : {"norm", "beta", "binom", "cauchy", "chisq", "exp", "F", "gamma", "geom", "lnorm",
                        "logis", "nbinom", "pois", "t", "unif", "weibull"})
    for (const char* k : {"r", "p", "q", "d"}) names.push_back(std::string(k) + d);
  return names;
}

// Valid parameters for each distribution (point 0.3 for p, q and d).
std::pair<double, double> Parameters(const std::string& name) {
  const std::string d = name.substr(1);
  // The size must be whole because Point and Random pass it as an int32.
  if (d == "binom" || d == "nbinom") return {6, 0.4};
  if (d == "unif") return {-1, 2};
  // The parameter is a probability here, so the general 1.5 below would be refused with 44, as the
  // dgeom_prob row shows.
  if (d == "geom") return {0.3, 0};
  // Positive values that pass as mean, shape, rate, scale or degrees of freedom; one-parameter
  // functions ignore the 2.5.
  return {1.5, 2.5};
}

class EveryFunction : public Functions, public ::testing::WithParamInterface<std::string> {};

// Out of memory: the r-functions ask for their result once and report 7
// with no argument; p, q and d ask for nothing.
TEST_P(EveryFunction, AllocationFailureGivesMessage7AndLeaksNothing) {
  const std::string& name = GetParam();
  const auto [a, b] = Parameters(name);
  fake::S().fail_allocation_at = 1;
  if (name[0] == 'r') {
    RealVector v{0, nullptr};
    EXPECT_EQ(Random(name, 10, a, b, &v), PackError(0, 7));
    EXPECT_EQ(v.data, nullptr);
  } else {
    double out = 0;
    EXPECT_EQ(Point(name, name[0] == 'q' ? 0.7 : 0.3, a, b, &out), 0u);
    // Success alone would not show that no memory was wanted, since a function could ask, fail and
    // carry on. The request count rules that out.
    EXPECT_EQ(fake::S().requests, 0u);
  }
  EXPECT_TRUE(fake::S().live.empty());
}

// An interrupt at each poll in turn: the call ends with 26, no argument,
// and gives its result vector back.
TEST_P(EveryFunction, InterruptAtEachPollGivesMessage26AndLeaksNothing) {
  const std::string& name = GetParam();
  const auto [a, b] = Parameters(name);
  fake::RushingClock clock;  // every poll reaches the engine
  parvane::SetClock(&clock);
  // A first run without a break counts the polls, which sets how many interrupted runs follow. For
  // a function that does not poll the count is 0 and the loop below is skipped.
  uint64_t polls = 0;
  {
    RealVector v{0, nullptr};
    double out = 0;
    fake::S().polls = 0;
    const PackErrorCode e = name[0] == 'r' ? Random(name, 6, a, b, &v) : Point(name, 0.7, a, b, &out);
    EXPECT_EQ(e, 0u);
    FreeResultVector(&v);
    polls = fake::S().polls;
  }
  if (name[0] == 'r') {
    EXPECT_EQ(polls, 6u);  // once per element
  }
  for (uint64_t k = 1; k <= polls; ++k) {
    // Each round starts from a fresh fake, so k counts polls from the start of this call and live
    // blocks from an earlier round cannot show up in this one. The table must be put back before
    // the lookup.
    fake::Reset();
    fake::S().functions = registrations_;
    fake::S().break_at_poll = k;
    RealVector v{0, nullptr};
    double out = 0;
    const PackErrorCode e = name[0] == 'r' ? Random(name, 6, a, b, &v) : Point(name, 0.7, a, b, &out);
    EXPECT_EQ(e, PackError(0, 26)) << name << " poll " << k;
    // Nothing is freed by the test here, so a null pointer and an empty live list mean the
    // function gave its block back itself.
    EXPECT_EQ(v.data, nullptr);
    EXPECT_TRUE(fake::S().live.empty()) << name << " poll " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(All, EveryFunction, ::testing::ValuesIn(AllNames()),
                         [](const auto& info) { return info.param; });

// Only the Poisson quantile searches, and it polls before each step.
TEST_F(Functions, PoissonQuantileSearchPollsAndStops) {
  fake::RushingClock clock;
  parvane::SetClock(&clock);
  double out = -1;
  // The answer lies a little above 460: the mean is 400, the standard deviation 20, and 0.999 is
  // about 3.09 deviations up.
  EXPECT_EQ(Point("qpois", 0.999, 400, 0, &out), 0u);
  const uint64_t polls = fake::S().polls;
  EXPECT_GT(polls, 1u);
  // The count restarts so that break_at_poll refers to the second call. The same arguments give
  // the same search, so the break falls on its last poll, when the answer is nearly found.
  fake::S().polls = 0;
  fake::S().break_at_poll = polls;
  EXPECT_EQ(Point("qpois", 0.999, 400, 0, &out), PackError(0, 26));
  // The first call left its quantile in out, so a 0 here was written by the interrupted call.
  EXPECT_EQ(out, 0.0);
}

// A million normal numbers interrupted at the third question: the call
// ends after that element, the vector is given back.
TEST_F(Functions, InterruptedMillionElementRequestEndsEarly) {
  fake::RushingClock clock;
  parvane::SetClock(&clock);
  fake::S().break_at_poll = 3;
  RealVector v{0, nullptr};
  EXPECT_EQ(Random("rnorm", 1000000, 0, 1, &v), PackError(0, 26));
  EXPECT_EQ(fake::S().polls, 3u);
  // A deliberately loose bound: it does not fix how many uniforms one normal number takes, but a
  // request that ran on would need far more.
  EXPECT_LT(fake::S().uniforms, 100u);
  EXPECT_TRUE(fake::S().live.empty());
}

// Arguments at the ends of the double range: no trap, a number or an
// infinity, never NaN.
struct Extreme {
  const char* name;
  double x, a, b;
};

class ExtremeArguments : public Functions, public ::testing::WithParamInterface<Extreme> {};

TEST_P(ExtremeArguments, NeverTrapAndNeverGiveNaN) {
  const Extreme& c = GetParam();
  double out = 0;
  // The call must also succeed, so a row needs parameters that pass the argument checks, however
  // extreme they are.
  const PackErrorCode e = Point(c.name, c.x, c.a, c.b, &out);
  EXPECT_EQ(e, 0u) << c.name;
  EXPECT_FALSE(std::isnan(out)) << c.name << "(" << c.x << ", " << c.a << ", " << c.b << ")";
}

// Many rows make the obvious formula overflow or underflow: the width of the uniform interval from
// -1e308 to 1e308 is 2e308, above the largest double of about 1.8e308. 4.9e-324 is the smallest
// positive double, and 1 - 1e-16 rounds to the last double below 1, so both are still valid
// probabilities. Functions recur, so the index keeps the test names unique.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtremeArguments,
    ::testing::Values(Extreme{"dlogis", 800, 0, 1}, Extreme{"dlogis", -800, 0, 1}, Extreme{"dlogis", 1e308, -1e308, 1},
                      Extreme{"plogis", -1e308, 1e308, 1e-300}, Extreme{"pweibull", 1e10, 100, 0},
                      Extreme{"pweibull", 1e-300, 1e-5, 0}, Extreme{"dweibull", 1e10, 100, 0},
                      Extreme{"dweibull", 1e-300, 0.5, 0}, Extreme{"dweibull", 1e-300, 1e300, 0},
                      Extreme{"dexp", 1e300, 1e10, 0}, Extreme{"pexp", 1e300, 1e300, 0},
                      Extreme{"dnorm", 1e308, -1e308, 1e-300}, Extreme{"dnorm", 0, 0, 1e-310},
                      Extreme{"pnorm", 1e308, -1e308, 1e-300}, Extreme{"dcauchy", 1e300, 0, 1e-300},
                      Extreme{"qcauchy", 1e-300, 0, 1e300}, Extreme{"qcauchy", 4.9e-324, 0, 1},
                      Extreme{"qlogis", 4.9e-324, 0, 1e300}, Extreme{"qweibull", 0.999, 1e-3, 0},
                      Extreme{"qexp", 0.5, 1e-310, 0}, Extreme{"qnorm", 4.9e-324, 0, 1},
                      Extreme{"qlnorm", 1 - 1e-16, 700, 10}, Extreme{"dlnorm", 1e-300, 0, 1e-300},
                      Extreme{"dgamma", 1e-310, 1e-3, 0}, Extreme{"dgamma", 1e308, 1e300, 0},
                      Extreme{"pgamma", 1e300, 0.5, 0}, Extreme{"dbeta", 1e-310, 0.01, 0.01},
                      Extreme{"dt", 1e300, 0.5, 0}, Extreme{"pt", -1e300, 1e-3, 0},
                      Extreme{"dF", 1e300, 0.5, 1e5}, Extreme{"pF", 1e308, 1e12, 1e-300},
                      Extreme{"qgamma", 0.999, 1e300, 0}, Extreme{"qt", 0.3, 1e300, 0}, Extreme{"pt", 2, 1e300, 0},
                      Extreme{"qpois", 0.3, 1e300, 0}, Extreme{"qnbinom", 0.5, 2e9, 1e-300},
                      Extreme{"dbeta", 0.5, 1e300, 1e300}, Extreme{"qchisq", 0.5, 1e-300, 0},
                      Extreme{"ppois", 1e308, 3, 0}, Extreme{"dpois", 1e300, 1e300, 0},
                      Extreme{"pgeom", 1e308, 0.5, 0}, Extreme{"dgeom", 1e300, 1e-300, 0},
                      Extreme{"qgeom", 0.5, 1e-300, 0}, Extreme{"dunif", 0, -1e308, 1e308},
                      Extreme{"punif", 0, -1e308, 1e308}, Extreme{"qunif", 0.3, -1e308, 1e308}),
    [](const auto& info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

// Parameters that cycle through the engine's arrays.
TEST(EngineArrays, ParametersCycleAndChecksComeFirst) {
  fake::Reset();
  // Element i takes q[i % 3] and m[i % 2]. The lengths differ and share no factor, so five results
  // use five different pairs and a mix-up of the two indices shows.
  const double q[] = {0.0, 1.0, -1.0};
  const double m[] = {0.0, 1.0};
  const double sd[] = {1.0};
  double out[5] = {};
  ASSERT_EQ(DistributionCdf(kNormal, out, 5, q, 3, m, 2, sd, 1), 0u);
  EXPECT_EQ(out[0], 0.5);                       // q 0, m 0
  EXPECT_EQ(out[1], 0.5);                       // q 1, m 1
  EXPECT_DOUBLE_EQ(out[2], NormalCdf(-1.0));    // q -1, m 0
  EXPECT_DOUBLE_EQ(out[3], NormalCdf(-1.0));    // q 0, m 1
  EXPECT_DOUBLE_EQ(out[4], NormalCdf(1.0));     // q 1, m 0
  const double bad_sd[] = {1.0, 0.0};
  // A marker value: the bad sd belongs to the second element, so a check made element by element
  // would already have overwritten out[0].
  out[0] = 7;
  EXPECT_EQ(DistributionCdf(kNormal, out, 2, q, 3, m, 2, bad_sd, 2), 31u);
  EXPECT_EQ(out[0], 7);  // nothing written before the check
  EXPECT_EQ(DistributionCdf(10, out, 1, q, 1, m, 1, sd, 1), 43u);
  const double p[] = {0.5, 1.0};
  EXPECT_EQ(DistributionQuantile(kNormal, out, 1, p, 2, m, 1, sd, 1), 44u);  // every probability is checked
  const double lo[] = {1.0, 2.0}, hi[] = {2.0};
  // Only one result is asked for, and its pair 1 and 2 is valid. The error comes from the second
  // pair, where hi cycles back to 2, so the pairs are checked beyond the output length.
  EXPECT_EQ(DistributionDensity(kUniform, out, 1, q, 1, lo, 2, hi, 1), 46u);  // 2 is not below 2
  const double same[] = {3.0};
  EXPECT_EQ(DistributionDensity(kUniform, out, 1, q, 1, same, 1, same, 1), 46u);
  const double sizes[] = {5.5}, prob[] = {0.5};
  // A size held as a double must be a whole number, and 5.5 is not.
  EXPECT_EQ(DistributionCdf(kBinomial, out, 1, q, 1, sizes, 1, prob, 1), 31u);
  const double one[] = {1.0};
  // The engine refuses prob = 1, while pnbinom(2, 3, 1) in the table above must give 1. The
  // worksheet function therefore has to deal with that case itself.
  EXPECT_EQ(DistributionCdf(kNegativeBinomial, out, 1, q, 1, same, 1, one, 1), 45u);
}

TEST(EngineValues, ExactCentresAndSearchStarts) {
  EXPECT_EQ(NormalCdf(0.0), 0.5);
  EXPECT_EQ(NormalQuantile(0.5), 0.0);
  bool stop = false;
  // With mean 3 the cumulative probability is about 0.423 at 2 and 0.647 at 3, so 3 is the first
  // count to reach 0.5.
  EXPECT_EQ(QuantileValue(kPoisson, 0.5, 3, 0, &stop), 3.0);
  EXPECT_EQ(CdfValue(kBeta, 1.0, 2, 3), 1.0);
  EXPECT_EQ(CdfValue(kBeta, 0.0, 2, 3), 0.0);
  EXPECT_EQ(DensityValue(kBinomial, 2.5, 5, 0.5), 0.0);
  // With prob = 1 all five trials succeed, so the whole mass sits at 5 and the factor for
  // failures, 0 to the power 0, has to count as 1.
  EXPECT_EQ(DensityValue(kBinomial, 5, 5, 1.0), 1.0);
  EXPECT_EQ(CdfValue(kBinomial, 9, 5, 0.5), 1.0);  // beyond the size
  // The true value is about 1 / (pi * 1e300), or 3.2e-301. Computed as 0.5 + atan(x) / pi it would
  // cancel to nothing, since atan has already rounded to -pi / 2.
  EXPECT_GT(CdfValue(kCauchy, -1e300, 0, 1), 0.0);  // the far tail keeps its digits
}

}  // namespace
