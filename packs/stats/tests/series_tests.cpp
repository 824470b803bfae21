// supsmooth, ksmooth, medsmooth, predict, wave and iwave through the engine
// and the bridge, against R's supsmu, runmed and ar.burg where those compute
// the same thing.
#include <algorithm>
#include <cfloat>
#include <limits>
#include <random>

#include "packs/stats/tests/series_fixture.h"

namespace series {
namespace {

// Runs the smoothing, prediction and wavelet functions through the bridge, mostly as tables of
// cases with one parameterized test per table. Results are compared with stored R reference
// vectors, small worked examples, or a property such as iwave undoing wave. Further tables cover
// refused arguments, NaN and huge numbers, and calls cut short by failed allocations or user
// breaks. The R cases read their data by name from the reference file, which is parsed once and
// shared.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Gives the tests without parameters their own suite name; it adds nothing to the bridge fixture.
class Series : public Bridge {};

// --- against R ---

class SupsmuReference : public Bridge, public ::testing::WithParamInterface<std::string> {};

TEST_P(SupsmuReference, MatchesR) {
  // at() throws for an unknown case or field, so a missing reference file makes the test fail
  // instead of comparing two empty vectors.
  const auto& c = SmoothingReference().at(GetParam());
  const std::vector<double> got = OkColumn("supsmooth", {Col(c.at("x")), Col(c.at("y"))});
  const std::vector<double>& want = c.at("smooth");
  ASSERT_EQ(got.size(), want.size());
  // The tolerance is absolute near zero and relative for large values: for want = 100 it is
  // 1.01e-7.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << i;
}
INSTANTIATE_TEST_SUITE_P(R, SupsmuReference,
                         ::testing::Values("supsmu_n2", "supsmu_n3", "supsmu_n4", "supsmu_n5", "supsmu_sine100",
                                           "supsmu_random400", "supsmu_odd57", "supsmu_step600"));

class RunmedReference : public Bridge, public ::testing::WithParamInterface<std::string> {};

TEST_P(RunmedReference, GivesExactlyRsMedians) {
  const auto& c = SmoothingReference().at(GetParam());
  const std::vector<double> got = OkColumn("medsmooth", {Col(c.at("y")), Value(c.at("k")[0])});
  // Exact equality is possible because the median of an odd window is one of the data values, with
  // no arithmetic and so no rounding. Comparing the vectors also compares their lengths.
  EXPECT_EQ(got, c.at("median"));
}
// The last case uses the widest span medsmooth accepts, since a span equal to the number of points
// is refused.
INSTANTIATE_TEST_SUITE_P(R, RunmedReference,
                         ::testing::Values("runmed_k3", "runmed_k11_ties", "runmed_k101", "runmed_k_n_minus_1"));

class BurgReference : public Bridge, public ::testing::WithParamInterface<std::string> {};

// R's ar.burg without demeaning fits the same reflection coefficients; its
// forecasts then follow the same recursion.
TEST_P(BurgReference, ForecastsAsR) {
  const auto& c = SmoothingReference().at(GetParam());
  const std::vector<double>& want = c.at("pred");
  const std::vector<double> got =
      OkColumn("predict", {Col(c.at("v")), Value(c.at("m")[0]), Value(double(want.size()))});
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << i;
}
INSTANTIATE_TEST_SUITE_P(R, BurgReference, ::testing::Values("burg_ar2", "burg_ar4", "burg_sine"));

// --- worked examples ---

struct Example {
  const char* name;
  const char* function;
  std::vector<Value> args;
  std::vector<double> expected;
  double tolerance;
};

class Examples : public Bridge, public ::testing::WithParamInterface<Example> {};

TEST_P(Examples, GiveTheirResult) {
  const Example& e = GetParam();
  const std::vector<double> got = OkColumn(e.function, e.args);
  ASSERT_EQ(got.size(), e.expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], e.expected[i], e.tolerance) << i;
}

const double kR2 = 1.4142135623730951;
// medsmooth with span 3 keeps the ends 1 and 3, and takes the medians 2, 8 and 3 of (1,9,2),
// (9,2,8) and (2,8,3). For the alternating series Burg's reflection coefficients are 0.8 and then
// 1, which combine to the weights 0 and 1: each forecast repeats the value two steps back, giving
// 1, 2, 1. After that second step the errors are zero, which is what the order 4 case runs into.
// wave stops at two values, so a pair comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Worksheet, Examples,
    ::testing::Values(
        Example{"medsmooth_span3", "medsmooth", {Col({1, 9, 2, 8, 3}), Value(3.0)}, {1, 2, 8, 3, 3}, 0},
        Example{"medsmooth_span1", "medsmooth", {Col({4, -1, 7}), Value(1.0)}, {4, -1, 7}, 0},
        Example{"wave_ones", "wave", {Col({1, 1, 1, 1})}, {kR2, kR2, 0, 0}, 1e-15},
        Example{"iwave_ones", "iwave", {Col({kR2, kR2, 0, 0})}, {1, 1, 1, 1}, 1e-15},
        Example{"wave_pair_unchanged", "wave", {Col({3, -5})}, {3, -5}, 0},
        Example{"iwave_pair_unchanged", "iwave", {Col({3, -5})}, {3, -5}, 0},
        Example{"predict_alternating", "predict", {Col({1, 2, 1, 2, 1, 2}), Value(2.0), Value(3.0)}, {1, 2, 1}, 1e-14},
        Example{"predict_constant", "predict", {Col({5, 5, 5}), Value(2.0), Value(10.0)},
                {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
        // An exactly predictable series leaves no error to reflect on: a zero
        // denominator, coefficient 0, not 0/0.
        Example{"predict_exhausted_errors", "predict", {Col({1, 2, 1, 2, 1, 2}), Value(4.0), Value(2.0)}, {1, 2},
                1e-14},
        Example{"ksmooth_constant", "ksmooth", {Col({0, 1, 5, 5.5, 40}), Col({7, 7, 7, 7, 7}), Value(2.0)},
                {7, 7, 7, 7, 7}, 1e-15},
        // Points 40 apart in units of bw 1 get weight 0: each keeps its own y.
        Example{"ksmooth_far_apart", "ksmooth", {Col({0, 40, 80}), Col({1, 2, 3}), Value(1.0)}, {1, 2, 3}, 0},
        Example{"supsmooth_single_point", "supsmooth", {Col({3}), Col({8})}, {8}, 0},
        Example{"supsmooth_two_points", "supsmooth", {Col({1, 2}), Col({3, 5})}, {3, 5}, 1e-14},
        Example{"supsmooth_three_points", "supsmooth", {Col({1, 2, 4}), Col({1, 2, 4})}, {1, 2, 4}, 1e-14},
        Example{"supsmooth_four_points", "supsmooth", {Col({0, 1, 2, 3}), Col({-1, 1, 3, 5})}, {-1, 1, 3, 5}, 1e-14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Series, SupsmoothReproducesAStraightLine) {
  std::vector<double> x, y;
  for (int i = 0; i < 300; ++i) {
    // The spacing is uneven but x still increases: steps are 0.38, and 0.31 where i % 7 falls from
    // 6 to 0. Equal neighbours would be refused.
    x.push_back(i * 0.37 + (i % 7) * 0.01);
    y.push_back(2.5 - 0.75 * x.back());
  }
  const std::vector<double> got = OkColumn("supsmooth", {Col(x), Col(y)});
  ASSERT_EQ(got.size(), y.size());
  // A local straight-line fit reproduces a line whatever span is chosen, ends included, so only
  // rounding may remain.
  for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(got[i], y[i], 1e-11) << i;
}

TEST_F(Series, KsmoothWeightsByTheNormalDensity) {
  // With a quartile at 0.25 bw, the weight of a neighbour at distance d is
  // exp(-d^2 / (0.27500886161434285 bw^2)) relative to the point's own.
  const double bw = 2, d = 1;
  // With d = 1 and bw = 2 this is about 0.403.
  const double k = std::exp(-d * d / (0.27500886161434285 * bw * bw));
  const std::vector<double> got = OkColumn("ksmooth", {Col({0, d}), Col({0, 1}), Value(bw)});
  ASSERT_EQ(got.size(), 2u);
  // The point's own y is 0 and its neighbour's is 1, so the weighted mean is k / (1 + k), about
  // 0.287. At the other point the roles swap, giving about 0.713, and the two add up to 1.
  EXPECT_NEAR(got[0], k / (1 + k), 1e-15);
  EXPECT_NEAR(got[1], 1 / (1 + k), 1e-15);
}

TEST_F(Series, IwaveUndoesWaveForEveryPowerOfTwo) {
  // The fixed seed repeats the same numbers on each run. The generator is not reset between sizes,
  // so each length gets new data.
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  // Starts at 2 because a single row is refused, and covers the sixteen powers up to 2^16.
  for (uint32_t n = 2; n <= 65536; n *= 2) {
    std::vector<double> v(n);
    for (double& x : v) x = normal(gen);
    const std::vector<double> w = OkColumn("wave", {Col(v)});
    const std::vector<double> back = OkColumn("iwave", {Col(w)});
    ASSERT_EQ(back.size(), n);
    double worst = 0;
    for (uint32_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(back[i] - v[i]));
    // One check per size on the largest error, rather than up to 65536 separate failures.
    EXPECT_LT(worst, 1e-12) << n;
  }
}

TEST_F(Series, WaveKeepsTheCoarsestSmoothFirst) {
  // A constant has no detail at any level; all of it ends in the two smooth
  // values of the last step (16 -> 8 -> 4 -> 2), scaled by sqrt 2 per step.
  const std::vector<double> w = OkColumn("wave", {Col(std::vector<double>(16, 1.0))});
  ASSERT_EQ(w.size(), 16u);
  // Three halving steps multiply the constant by sqrt 2 each time: 2 * sqrt 2, about 2.83.
  EXPECT_NEAR(w[0], 2 * kR2, 1e-14);
  EXPECT_NEAR(w[1], 2 * kR2, 1e-14);
  for (int i = 2; i < 16; ++i) EXPECT_NEAR(w[i], 0.0, 1e-14) << i;
}

// --- refused arguments ---

struct Refusal {
  const char* name;
  const char* function;
  std::vector<Value> args;
  const char* text;
  int32_t argument;
};

class Refusals : public Bridge, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, BlameTheArgument) {
  const Refusal& c = GetParam();
  ExpectError(c.function, c.args, c.text, c.argument);
}

// Each case breaks one rule and keeps the others, so the message is not a matter of check order.
// Span 5 of five points is odd and positive, so only the limit refuses it; 4 is below the limit
// but even; -1 is odd but negative. For predict, order 3 is accepted with four points and refused
// with three. One row is refused by wave although 1 is a power of 2.
INSTANTIATE_TEST_SUITE_P(
    Worksheet, Refusals,
    ::testing::Values(
        Refusal{"supsmooth_equal_neighbours", "supsmooth", {Col({1, 2, 2, 3}), Col({1, 2, 3, 4})},
                "must be increasing", 1},
        Refusal{"supsmooth_nan_x", "supsmooth", {Col({1, kNaN, 3}), Col({1, 2, 3})}, "must be increasing", 1},
        Refusal{"supsmooth_lengths", "supsmooth", {Col({1, 2, 3}), Col({1, 2})}, "unequal vector dimensions", 2},
        Refusal{"ksmooth_zero_bw", "ksmooth", {Col({1, 2}), Col({1, 2}), Value(0.0)}, "must be positive", 0},
        Refusal{"ksmooth_nan_bw", "ksmooth", {Col({1, 2}), Col({1, 2}), Value(kNaN)}, "must be positive", 0},
        Refusal{"ksmooth_lengths", "ksmooth", {Col({1, 2, 3}), Col({1, 2, 3, 4}), Value(1.0)},
                "unequal vector dimensions", 2},
        Refusal{"medsmooth_span_n", "medsmooth", {Col({1, 2, 3, 4, 5}), Value(5.0)},
                "must be less than number of data points", 2},
        Refusal{"medsmooth_even", "medsmooth", {Col({1, 2, 3, 4, 5}), Value(4.0)}, "must be odd integer", 2},
        Refusal{"medsmooth_negative", "medsmooth", {Col({1, 2, 3, 4, 5}), Value(-1.0)}, "must be positive", 2},
        Refusal{"predict_m0", "predict", {Col({1, 2, 3}), Value(0.0), Value(2.0)}, "must be an integer >= 1", 2},
        Refusal{"predict_nfut0", "predict", {Col({1, 2, 3, 4}), Value(3.0), Value(0.0)}, "must be an integer >= 1", 3},
        Refusal{"predict_m_n", "predict", {Col({1, 2, 3}), Value(3.0), Value(2.0)},
                "must be less than the number of data points", 2},
        Refusal{"wave_six", "wave", {Col({1, 2, 3, 4, 5, 6})}, "number of rows must be a power of 2", 1},
        Refusal{"wave_one", "wave", {Col({1})}, "number of rows must be a power of 2", 1},
        Refusal{"iwave_six", "iwave", {Col({1, 2, 3, 4, 5, 6})}, "number of rows must be a power of 2", 1},
        Refusal{"iwave_one", "iwave", {Col({1})}, "number of rows must be a power of 2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- NaN and infinity: a value or a message, never a floating-point fault ---

struct Unusual {
  const char* name;
  const char* function;
  std::vector<Value> args;
};

class UnusualNumbers : public Bridge, public ::testing::WithParamInterface<Unusual> {};

TEST_P(UnusualNumbers, NeverAFloatingPointFault) {
  const Unusual& c = GetParam();
  engine::CallResult r = Call(c.function, c.args);
  if (!r.ok) {
    ASSERT_TRUE(r.error.has_value());
    EXPECT_NE(r.error->text, "floating point error");
    // A refusal must name the argument at fault; 0 would mean an error of the calculation itself.
    EXPECT_NE(r.error->argument, 0) << r.error->text;
  }
  // Checked on both paths: neither a result nor an error may leave a block allocated in the
  // engine.
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// Besides NaN and infinity, some finite inputs leave the range of a double on the way: 1e308 +
// 1e308 overflows, as does the square of 1e300, while the square of a bandwidth of 1e-300
// underflows to zero.
INSTANTIATE_TEST_SUITE_P(
    Worksheet, UnusualNumbers,
    ::testing::Values(
        Unusual{"supsmooth_nan_y", "supsmooth", {Col({1, 2, 3, 4, 5, 6}), Col({1, kNaN, 3, 4, 5, 6})}},
        Unusual{"supsmooth_inf_y", "supsmooth", {Col({1, 2, 3, 4, 5, 6}), Col({1, kInf, 3, -kInf, 5, 6})}},
        Unusual{"supsmooth_inf_x", "supsmooth", {Col({1, 2, 3, 4, 5, kInf}), Col({1, 2, 3, 4, 5, 6})}},
        Unusual{"supsmooth_huge", "supsmooth", {Col({-1e300, 0, 1e300, 1.5e300}), Col({1e308, -1e308, 1e308, 0})}},
        Unusual{"ksmooth_nan_x", "ksmooth", {Col({1, kNaN, 3}), Col({1, 2, 3}), Value(1.0)}},
        Unusual{"ksmooth_inf_y", "ksmooth", {Col({1, 2, 3}), Col({1, kInf, -kInf}), Value(1.0)}},
        Unusual{"ksmooth_inf_bw", "ksmooth", {Col({1, 2, 3}), Col({1, 2, 3}), Value(kInf)}},
        Unusual{"ksmooth_tiny_bw", "ksmooth", {Col({1, 2, 3}), Col({1, 2, 3}), Value(1e-300)}},
        Unusual{"medsmooth_nan", "medsmooth", {Col({kNaN, kNaN, 1, kInf, -kInf}), Value(3.0)}},
        Unusual{"predict_nan", "predict", {Col({1, 2, kNaN, 4, 5}), Value(2.0), Value(3.0)}},
        Unusual{"predict_inf", "predict", {Col({1, 2, kInf, 4, 5}), Value(2.0), Value(3.0)}},
        Unusual{"predict_huge", "predict", {Col({1e300, -1e300, 1e300, 2}), Value(2.0), Value(3.0)}},
        Unusual{"wave_nan", "wave", {Col({1, kNaN, kInf, 4})}},
        Unusual{"iwave_huge", "iwave", {Col({1e308, 1e308, -1e308, 1e308})}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- memory and user breaks ---

struct SweepCase {
  const char* name;
  const char* function;
  std::vector<Value> args;
  // False for a function that never polls for a break; the test then requires the poll count to be
  // zero.
  bool polls = true;
};

class Sweeps : public Bridge, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(Sweeps, LeaveTheEngineBalanced) {
  const SweepCase& c = GetParam();
  // The lambda repeats the whole call, since the sweep needs a fresh run for each allocation it
  // fails and each poll it breaks.
  const uint64_t polls = SweepBoth(*engine_, [&] { return Call(c.function, c.args); }, c.polls);
  if (!c.polls) {
    EXPECT_EQ(polls, 0u);  // the super smoother is linear in n and never asks
  }
}

// Wavy data with a slow rise. It goes down as well as up, so it serves as y or as a series, not as
// an x that must increase.
std::vector<double> Ramp(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(i * 0.3) + i * 0.01;
  return v;
}
// Strictly increasing x values 0 to n - 1, as supsmooth requires.
std::vector<double> Count(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

// The arguments are all valid, so the calls get past their checks to the allocations and polls.
// medsmooth is swept with a short and a long span over the same 3000 values, and the wavelet cases
// use 32 rows, a power of 2.
INSTANTIATE_TEST_SUITE_P(
    Worksheet, Sweeps,
    ::testing::Values(SweepCase{"supsmooth", "supsmooth", {Col(Count(40)), Col(Ramp(40))}, false},
                      SweepCase{"ksmooth", "ksmooth", {Col(Count(5)), Col(Ramp(5)), Value(1.5)}},
                      SweepCase{"medsmooth", "medsmooth", {Col(Ramp(3000)), Value(5.0)}},
                      SweepCase{"medsmooth_heaps", "medsmooth", {Col(Ramp(3000)), Value(301.0)}},
                      SweepCase{"predict", "predict", {Col(Ramp(30)), Value(3.0), Value(4.0)}},
                      SweepCase{"predict_constant", "predict", {Col({2, 2, 2}), Value(1.0), Value(4.0)}},
                      SweepCase{"wave", "wave", {Col(Ramp(32))}}, SweepCase{"iwave", "iwave", {Col(Ramp(32))}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace series
