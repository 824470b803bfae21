// cvar, corr, var, stdev, Var, Stdev and median through the bridge.
#include <cmath>
#include <limits>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A NaN in expected means the median must be NaN, since NaN never compares equal; other values
// must match exactly.
struct MedianCase {
  const char* name;
  Value a;
  double expected;
};

class MedianValues : public Bridge, public ::testing::WithParamInterface<MedianCase> {};

TEST_P(MedianValues, MiddleElementOrMeanOfTheTwo) {
  const MedianCase& c = GetParam();
  const double m = Ok("median", {c.a}).real();
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(m));
  else
    EXPECT_EQ(m, c.expected);
}

// The matrix is taken as one pool: 1, 2, 3, 5, 8, 9 has the middle pair 3 and 5, hence 4. The huge
// pair would overflow if summed before halving, so its expected value adds the halves. For
// opposite infinities the mean of the two is -inf + inf, which is NaN.
INSTANTIATE_TEST_SUITE_P(
    Median, MedianValues,
    ::testing::Values(MedianCase{"odd", Col({3, 1, 2}), 2}, MedianCase{"even", Col({4, 1, 3, 2}), 2.5},
                      MedianCase{"one", Value(7.0), 7}, MedianCase{"matrix", Rows({{9, 1, 5}, {2, 8, 3}}), 4},
                      MedianCase{"ties", Col({2, 2, 1, 2}), 2},
                      MedianCase{"infinities", Col({-kInf, 1, kInf}), 1},
                      MedianCase{"opposite_infinities", Col({-kInf, kInf}), kNaN},
                      MedianCase{"nan_anywhere", Col({1, kNaN, 3, 2, 0}), kNaN},
                      MedianCase{"huge_pair", Col({1.6e308, 1.7e308}), 1.6e308 / 2 + 1.7e308 / 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, MedianOfManyElementsMatchesASortedCopy) {
  // Enough elements for the partition passes before the final selection,
  // with many repeated values.
  std::vector<double> v(300001);
  // A fixed seed gives the same data on each run. The 64-bit product wraps by design, and the
  // shift keeps the top 14 bits, so values lie in 0 to 16383 and 300001 elements must repeat many
  // of them.
  uint64_t s = 12345;
  for (double& x : v) x = double((s = s * 6364136223846793005u + 1442695040888963407u) >> 50);
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  // With 300001 elements the middle index is 150000. Dropping one leaves 300000, whose middle pair
  // is 149999 and 150000. The values are small integers, so their mean is exact and equality can
  // be demanded.
  EXPECT_EQ(Ok("median", {Col(v)}).real(), sorted[150000]);
  v.pop_back();
  sorted = v;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Ok("median", {Col(v)}).real(), (sorted[149999] + sorted[150000]) / 2);
  // Already sorted, and sorted backwards.
  EXPECT_EQ(Ok("median", {Col(sorted)}).real(), (sorted[149999] + sorted[150000]) / 2);
  std::reverse(sorted.begin(), sorted.end());
  EXPECT_EQ(Ok("median", {Col(sorted)}).real(), (sorted[149999] + sorted[150000]) / 2);
  // A break in any of the partition passes.
  SweepInterrupts("median", {Col(v)});
}

TEST_F(Bridge, MedianAllocationFailureLeavesNothing) { SweepAllocations("median", {Col({3, 1, 2, 5})}); }

// Every error table of these functions runs through this one body.
TEST_P(Errors, ReportTheMessageAndBlameTheArgument) {
  const ErrorCase& c = GetParam();
  ExpectError(c.function, c.args, c.text, c.argument);
}

// Argument 0 goes with the shape mismatches and overflows here, 1 with too few elements. A
// constant vector has no spread, so the correlation would divide by zero, and that is reported as
// overflow. The 1e150 cases must fail although the squares, 1e300, still fit in a double.
INSTANTIATE_TEST_SUITE_P(
    Descriptive, Errors,
    ::testing::Values(
        ErrorCase{"cvar_shapes", "cvar", {Rows({{1, 2}}), Col({1, 2})}, "unequal array dimensions", 0},
        ErrorCase{"corr_shapes", "corr", {Rows({{1, 2}}), Col({1, 2})}, "unequal vector dimensions", 0},
        ErrorCase{"corr_constant", "corr", {Col({1, 2, 3}), Col({4, 4, 4})}, "overflow", 0},
        ErrorCase{"Var_one_element", "Var", {Col({2})}, "too few elements", 1},
        ErrorCase{"Stdev_one_element", "Stdev", {Col({2})}, "too few elements", 1},
        ErrorCase{"Var_huge_sum", "Var", {Col({1e150, 1e150})}, "overflow", 0},
        ErrorCase{"Var_infinity", "Var", {Col({1, kInf})}, "overflow", 0},
        ErrorCase{"Stdev_complex_huge_sum", "Stdev", {ComplexCol({1, 2}, {1e150, 1e150})}, "overflow", 0}),
    CaseName);

struct ScalarCase {
  const char* name;
  const char* function;
  std::vector<Value> args;
  std::complex<double> expected;
};

class Scalars : public Bridge, public ::testing::WithParamInterface<ScalarCase> {};

// The tolerance is absolute up to magnitude 1 and relative above it. For an expected NaN only the
// real part is checked.
TEST_P(Scalars, Value) {
  const ScalarCase& c = GetParam();
  const std::complex<double> got = Ok(c.function, c.args).scalar();
  if (std::isnan(c.expected.real())) {
    EXPECT_TRUE(std::isnan(got.real())) << got;
    return;
  }
  EXPECT_NEAR(got.real(), c.expected.real(), 1e-15 * std::max(1.0, std::abs(c.expected)));
  EXPECT_NEAR(got.imag(), c.expected.imag(), 1e-15 * std::max(1.0, std::abs(c.expected)));
}

// Neighbouring doubles one step further from zero than ±1e6. The step is 2^-33, about 1.2e-16 of
// the value, well inside the 2^-51 within which elements count as equal.
const double kJustAbove = std::nextafter(1e6, 2e6), kJustBelow = std::nextafter(-1e6, -2e6);

// The conjugate falls on the second argument of cvar. In cvar_conjugate the products a·conj(b) sum
// to 5-20i, a mean of (15-60i)/9; taking away the product of the means, (28-49i)/9, leaves
// (-13-11i)/9. Swapping the arguments flips the sign of the imaginary part. Var and Stdev divide
// by N - 1: 1, 2, 3 gives 2/2 = 1. The purely imaginary case gives +1, so squared magnitudes are
// summed, not plain squares.
INSTANTIATE_TEST_SUITE_P(
    Descriptive, Scalars,
    ::testing::Values(
        // Population variance: the denominator is N = 4, not 3.
        ScalarCase{"cvar_with_itself", "cvar", {Rows({{1, 2}, {3, 4}}), Rows({{1, 2}, {3, 4}})}, {1.25, 0}},
        ScalarCase{"cvar_conjugate",
                   "cvar",
                   {ComplexCol({1, 2, 4}, {0, 1, -1}), ComplexCol({0, 3, 1}, {2, 0, 5})},
                   {-13.0 / 9, -11.0 / 9}},
        ScalarCase{"cvar_swapped",
                   "cvar",
                   {ComplexCol({0, 3, 1}, {2, 0, 5}), ComplexCol({1, 2, 4}, {0, 1, -1})},
                   {-13.0 / 9, 11.0 / 9}},
        ScalarCase{"var_of_one", "var", {Value(5.0)}, {0, 0}},
        ScalarCase{"stdev_real", "stdev", {Rows({{1, 2}, {3, 4}})}, {std::sqrt(1.25), 0}},
        ScalarCase{"Var_one_two_three", "Var", {Col({1, 2, 3})}, {1, 0}},
        ScalarCase{"Var_equal_elements", "Var", {Col({5, 5, 5})}, {0, 0}},
        ScalarCase{"Stdev_imaginary_only", "Stdev", {ComplexCol({0, 0, 0}, {1, 2, 3})}, {1, 0}},
        // Elements within 2^-51 of the first count as equal, relatively to
        // its magnitude whatever its sign.
        ScalarCase{"Var_nearly_equal_positive", "Var", {Col({1e6, kJustAbove, 1e6})}, {0, 0}},
        ScalarCase{"Var_nearly_equal_negative", "Var", {Col({-1e6, kJustBelow, -1e6})}, {0, 0}},
        ScalarCase{"var_nan", "var", {Col({1, kNaN})}, {kNaN, 0}},
        ScalarCase{"cvar_infinity", "cvar", {Col({1, kInf}), Col({1, 2})}, {kNaN, 0}},
        ScalarCase{"Var_nan", "Var", {Col({1, kNaN, 2})}, {kNaN, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Var and Stdev get complex input, so their sweep covers data with an imaginary part; the others
// run on real matrices.
TEST_F(Bridge, DescriptiveSweeps) {
  const Value a = Rows({{1, 2, 3}, {4, 5, 7}}), b = Rows({{2, 1, 0}, {5, 5, 1}});
  for (const char* f : {"cvar", "corr"}) SweepInterrupts(f, {a, b});
  for (const char* f : {"var", "stdev", "median"}) SweepInterrupts(f, {a});
  for (const char* f : {"Var", "Stdev"}) SweepInterrupts(f, {ComplexCol({1, 2, 4}, {0, 1, 3})});
}

}  // namespace
}  // namespace summary

namespace summary {
namespace {

// In engine-driven start-up the registration's final word carries the
// units formula to the engine.
TEST(UnitsFormulas, ReachTheEngine) {
  // Builds its own engine instead of using the Bridge fixture, because the library has to be
  // loaded through LoadDriven.
  engine::Engine e;
  std::string error;
  engine::Library* lib =
      e.LoadDriven((kBin / "vorndll.so").string(), "", {(kBin / "efi" / "vornp1.so").string()}, {}, &error);
  ASSERT_NE(lib, nullptr) << error;
  // The two lists run in parallel, which lets the index from Find below serve for both.
  ASSERT_EQ(lib->units_formulas.size(), lib->functions.size());
  // std::nullopt stands for a function that must have no formula at all. The formula for var
  // brings in its argument twice, as a variance has squared units, while stdev and median keep the
  // argument's units.
  const struct {
    const char* name;
    std::optional<std::string> units;
  } cases[] = {{"cvar", "R := A0 ; R += A1"}, {"corr", ""},         {"var", "R := A0 ; R += A0"},
               {"stdev", "R := A0"},          {"median", "R := A0"}, {"Var", std::nullopt},
               {"regress", std::nullopt},     {"cspline", std::nullopt}};
  for (const auto& c : cases) {
    const int32_t at = lib->Find(c.name);
    // Stops on a name that was not found, before a negative index is turned into size_t.
    ASSERT_GE(at, 0) << c.name;
    EXPECT_EQ(lib->units_formulas[size_t(at)], c.units) << c.name;
  }
}

}  // namespace
}  // namespace summary
