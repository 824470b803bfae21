// vornp1 as the worksheet reaches it: the engine loads the bridge, the
// bridge loads efi/vornp1.so, and calls go through ExecuteEFI with the
// engine's allocator, uniform numbers and user break. Also `tabulon`.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using engine::Value;

// The build passes this directory in as a macro; both the bridge library and the tabulon program
// are looked up in it.
const fs::path kBin = PARVANE_BIN_DIR;

// The tests below use lib_ without checking it: a fatal failure in SetUp keeps GoogleTest from
// running the test body.
class ThroughTheBridge : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    lib_ = Load(kBin / "vorndll.so");
    ASSERT_NE(lib_, nullptr);
  }
  engine::Library* lib_ = nullptr;
};

// Joins 16 distribution names with four prefixes, so 64 functions are looked up, for example "q"
// and "F" as "qF". Find answers with an index, where 0 is already a hit and a negative number
// means not found.
TEST_F(ThroughTheBridge, RegistersExactlyTheBuiltFunctions) {
  for (const char* d : {"norm", "beta", "binom", "cauchy", "chisq", "exp", "F", "gamma", "geom", "lnorm", "logis",
                        "nbinom", "pois", "t", "unif", "weibull"})
    for (const char* k : {"r", "p", "q", "d"}) {
      const std::string name = std::string(k) + d;
      EXPECT_GE(lib_->Find(name), 0) << name;
    }
  for (const char* built : {"loess", "READBMP"}) EXPECT_GE(lib_->Find(built), 0) << built;
  const int32_t i = lib_->Find("qF");
  // Parameters takes the index from Find, so a negative one must stop the test here.
  ASSERT_GE(i, 0);
  EXPECT_EQ(lib_->Parameters(i), "p,df1,df2");
}

// loess fits, interp evaluates its vector at a point, and a vector that
// no longer matches the data is refused; the engine's memory balances.
TEST_F(ThroughTheBridge, LoessAndInterp) {
  std::vector<double> x(40), y(40);
  for (size_t i = 0; i < x.size(); ++i) {
    // The fractional parts of multiples of this constant give distinct, unsorted points in [0, 1):
    // 0, 0.618, 0.236, 0.854 and so on. The fit therefore has to cope with data that is not in
    // order of x.
    x[i] = std::fmod(double(i) * 0.6180339887498949, 1.0);
    y[i] = std::sin(6 * x[i]);
  }
  const Value mx = engine::Matrix::Column(x), my = engine::Matrix::Column(y);
  engine::CallResult fit = Call("loess", {mx, my, 0.75});
  ASSERT_TRUE(fit.ok) << (fit.error ? fit.error->text : "");
  ASSERT_TRUE(fit.value && fit.value->is_matrix());
  const engine::Matrix vs = fit.value->matrix();
  // The vector describes itself: element 0 is 1 and element 1 is its own length.
  EXPECT_EQ(vs.re[0], 1.0);
  EXPECT_EQ(vs.re[1], double(vs.rows));
  // After the two leading elements come values in the order of the data, so point 3 belongs to
  // element 5. Evaluating at x[3] must give that element again, up to rounding.
  engine::CallResult at = Call("interp", {vs, mx, my, x[3]});
  ASSERT_TRUE(at.ok) << (at.error ? at.error->text : "");
  EXPECT_NEAR(at.value->real(), vs.re[2 + 3], 1e-13);
  // Every x is below 1, so 1.5 lies outside the data. Blamed arguments count from 1, which makes
  // the point argument 4.
  engine::CallResult beyond = Call("interp", {vs, mx, my, 1.5});
  ASSERT_TRUE(beyond.error);
  EXPECT_EQ(beyond.error->text, "loess cannot extrapolate");
  EXPECT_EQ(beyond.error->argument, 4);
  // The edit goes into a copy at element 2 + 80 + 4 = 86. The point 0.5 lies within the data, so
  // the refusal can only come from the vector.
  engine::Matrix edited = vs;
  edited.re[2 + 2 * 40 + 4] = 1e9;  // the vertex count
  engine::CallResult refused = Call("interp", {edited, mx, my, 0.5});
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->text, "invalid format");
  EXPECT_EQ(refused.error->argument, 1);
  // The results above are still in scope here, so values handed back to the caller do not count as
  // live blocks.
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// The function name also serves as the test name, so a second case for the same function would
// clash in GoogleTest.
struct ValueCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

class Values : public ThroughTheBridge, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Values, MatchR) {
  const ValueCase& c = GetParam();
  std::vector<Value> args(c.args.begin(), c.args.end());
  engine::CallResult r = Call(c.name, args);
  ASSERT_TRUE(r.ok) << c.name << (r.error ? ": " + r.error->text : "");
  ASSERT_TRUE(r.value && r.value->is_scalar());
  // The tolerance is relative: about 1e-12 for the qt case near -10.2, and 0 for pexp, whose
  // expected 0 must be met exactly.
  EXPECT_NEAR(r.value->real(), c.expected, 1e-13 * std::fabs(c.expected)) << c.name;
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// Values from R 4.2.2.
INSTANTIATE_TEST_SUITE_P(Worksheet, Values,
                         ::testing::Values(ValueCase{"pnorm", {1.96, 0, 1}, 0.97500210485177963},
                                           ValueCase{"qnorm", {0.975, 0, 1}, 1.9599639845400536},
                                           ValueCase{"dbinom", {3, 10, 0.3}, 0.26682793199999993},
                                           ValueCase{"pbinom", {2.5, 5, 0.5}, 0.5},
                                           ValueCase{"qpois", {0.5, 3}, 3},
                                           ValueCase{"pexp", {-1, -1}, 0},
                                           ValueCase{"ppois", {0, 2}, 0.1353352832366127},
                                           ValueCase{"qt", {0.001, 3}, -10.214531852407385},
                                           ValueCase{"pF", {2.5, 3, 7}, 0.85649054372106082},
                                           ValueCase{"qunif", {1, 2, 5}, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here call labels the test and name is the function, because rnorm appears twice. An argument of
// 0 means that the error blames no argument in particular.
struct ErrorCase {
  const char* call;
  const char* name;
  std::vector<double> args;
  const char* text;
  int32_t argument;
};

class Errors : public ThroughTheBridge, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ReportTheMessageAndTheBlamedArgument) {
  const ErrorCase& c = GetParam();
  std::vector<Value> args(c.args.begin(), c.args.end());
  engine::CallResult r = Call(c.name, args);
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, c.text);
  EXPECT_EQ(r.error->argument, c.argument);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// With the ends 5 and 2, qunif blames argument 2, the first of the pair, and not argument 3.
INSTANTIATE_TEST_SUITE_P(Worksheet, Errors,
                         ::testing::Values(ErrorCase{"rnorm_n", "rnorm", {0, 0, 1}, "must be positive", 1},
                                           ErrorCase{"rnorm_sd", "rnorm", {3, 0, 0}, "must be positive", 3},
                                           ErrorCase{"qbinom_p0", "qbinom", {0, 7, 0.3}, "invalid probability value", 0},
                                           ErrorCase{"qunif_interval", "qunif", {0.5, 5, 2}, "illegal interval", 2},
                                           ErrorCase{"rbinom_prob", "rbinom", {2, 5, 1.5}, "invalid probability value", 3},
                                           ErrorCase{"rgeom_too_many", "rgeom", {8000001, 0.5}, "not enough memory", 0}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST_F(ThroughTheBridge, RandomNumbersFollowTheEngineSeed) {
  engine_->SetSeed(42);
  engine::CallResult a = Call("rnorm", {Value(5.0), Value(0.0), Value(1.0)});
  // Without a new seed this call continues the sequence that the first one began.
  engine::CallResult b = Call("rnorm", {Value(5.0), Value(0.0), Value(1.0)});
  engine_->SetSeed(42);
  engine::CallResult c = Call("rnorm", {Value(5.0), Value(0.0), Value(1.0)});
  ASSERT_TRUE(a.ok && b.ok && c.ok);
  const engine::Matrix& ma = a.value->matrix();
  ASSERT_EQ(ma.rows, 5u);
  // The numbers must repeat exactly, with no tolerance. The comparison with b then shows that a
  // call advances the generator; a function that returned constants would pass the first check
  // alone.
  EXPECT_EQ(ma.re, c.value->matrix().re);
  EXPECT_NE(ma.re, b.value->matrix().re);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

TEST_F(ThroughTheBridge, AllocationFailureAtEachRequestLeavesNothing) {
  engine_testing::Sweep<engine_testing::AllocationFailure>(
      engine(), [&] { return Call("rgamma", {Value(50.0), Value(2.5)}); },
      [](const engine::CallResult& r, uint64_t) {
        // The ASSERT below leaves only this lambda, not the sweep around it. A call that hid the
        // refused request and returned a value would fail here.
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->text, "not enough memory");
      });
}

TEST_F(ThroughTheBridge, UserBreakEndsTheCallWithInterrupted) {
  // The pack asks the engine at most every 500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The sleep has outlasted the interval, so the call can reach a first poll. Without it the pack
  // might not ask at all, and the call would succeed.
  engine_->BreakAtPoll(1);
  engine::CallResult r = Call("rnorm", {Value(100000.0), Value(0.0), Value(1.0)});
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "interrupted");
  EXPECT_EQ(r.error->argument, 0);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// The result on standard output; with errors, standard error after it.
std::pair<int, std::string> RunTabulon(const std::string& line, bool errors = false) {
  engine_testing::TabulonResult r = engine_testing::RunTabulon({line});
  // Callers that parse a number leave errors off, so that text from standard error cannot mix with
  // the result.
  return {r.status, errors ? r.out + r.err : r.out};
}

TEST(Tabulon, EvaluatesDistributionFunctions) {
  // The program is optional in a build, so its absence skips the test and does not fail it.
  if (!fs::exists(kBin / "tabulon")) GTEST_SKIP() << "tabulon is not built";
  auto [status, out] = RunTabulon("pnorm(1.96, 0, 1)");
  EXPECT_EQ(status, 0);
  // strtod stops after the leading number, so a line end does no harm. Output without a number
  // reads as 0 and fails the comparison.
  EXPECT_NEAR(std::strtod(out.c_str(), nullptr), 0.97500210485177963, 1e-15) << out;
  std::tie(status, out) = RunTabulon("qchisq(0.95, 3) + dpois(2, 1.5)");
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(std::strtod(out.c_str(), nullptr), 7.8147279032511792 + 0.25102143016698358, 1e-13) << out;
  // Both streams are searched for the message, and the status must turn to 1.
  std::tie(status, out) = RunTabulon("rnorm(0, 0, 1)", true);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("must be positive"), std::string::npos) << out;
}

}  // namespace
