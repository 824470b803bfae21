// linfit, regress, interp of regression vectors and the polynomial export.
#include <dlfcn.h>

#include <cmath>
#include <limits>

#include "pack/pack.h"
#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

// Checks linfit, regress and interp through the engine, then calls two functions exported by the
// pack directly through dlsym. The Bridge tests pass column vectors and callbacks to a worksheet
// function and compare its coefficients, or its message and blamed argument, with known values.
// The export tests hand over their own allocator, Blocks, whose live count must be back at zero
// after each test. One export test runs without a bridge and expects refusal; the others derive
// from LoadedExports, which needs Bridge::SetUp to load the pack first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// F(x) = (1, x, x^2).
Value Quadratic() {
  return Value(engine::MakeFunction(1, [](const std::vector<Value>& a) {
    const double x = a[0].real();
    return Value(Matrix::Column({1, x, x * x}));
  }));
}

// The explicit return type is needed: the body only throws, so the lambda would otherwise be
// deduced to return void.
Value Failing() {
  return Value(engine::MakeFunction(1, [](const std::vector<Value>&) -> Value {
    throw engine::EvaluationError{0, "no value"};
  }));
}

// Shared by the table of refusals and by the nested fits, where the outer call must report exactly
// this text.
const char* const kMoreData = "need more data points than parameters";

// Each case gives name, function, arguments, message and blamed argument, and is otherwise valid
// so that one check decides. The repeated and NaN x cases have four points for three functions, so
// the count cannot fail first. For interp the vector is 3, 3, degree, then one coefficient per
// term: two factors of degree 1 have three terms and need length 6, one factor needs 5. With
// degree 2e9 the row count must be reported before the length mismatch. Degree 2147483646 in one
// factor has 2147483647 terms, the largest int32_t.
INSTANTIATE_TEST_SUITE_P(
    Regression, Errors,
    ::testing::Values(
        ErrorCase{"linfit_as_many_points_as_functions", "linfit", {Col({1, 2, 3}), Col({1, 4, 9}), Quadratic()},
                  kMoreData, 3},
        ErrorCase{"linfit_repeated_x", "linfit", {Col({1, 1, 2, 3}), Col({1, 4, 9, 3}), Quadratic()},
                  "must be increasing", 1},
        ErrorCase{"linfit_nan_x", "linfit", {Col({1, kNaN, 2, 3}), Col({1, 4, 9, 3}), Quadratic()},
                  "must be increasing", 1},
        ErrorCase{"linfit_lengths", "linfit", {Col({1, 2, 3, 4}), Col({1, 4, 9}), Quadratic()},
                  "unequal vector dimensions", 0},
        ErrorCase{"linfit_function_fails", "linfit", {Col({1, 2, 3, 4}), Col({1, 4, 9, 3}), Failing()},
                  "argument function error", 0},
        ErrorCase{"regress_two_rows_degree2", "regress", {Col({1, 2}), Col({1, 4}), 2.0}, kMoreData, 2},
        ErrorCase{"regress_degree0", "regress", {Col({1, 2, 3}), Col({1, 4, 9}), 0.0}, "must be positive", 3},
        ErrorCase{"regress_lengths", "regress", {Col({1, 2, 3}), Col({1, 4}), 1.0}, "unequal vector dimensions", 2},
        // binomial(2 + 10^6, 10^6) terms: counted without wrapping, refused.
        ErrorCase{"regress_term_count_huge", "regress", {Rows({{1, 2}, {3, 4}, {5, 6}}), Col({1, 2, 3}), 1e6},
                  kMoreData, 2},
        ErrorCase{"regress_one_factor_largest_degree", "regress", {Col({1, 2, 3}), Col({1, 2, 3}), 2147483646.0},
                  kMoreData, 2},
        ErrorCase{"interp_regress_scalar_for_two_factors", "interp",
                  {Col({3, 3, 1, 0, 0, 0}), Rows({{1, 2}, {3, 4}, {5, 7}}), Col({1, 2, 3}), 1.0},
                  "must be real vector", 4},
        ErrorCase{"interp_regress_point_length", "interp",
                  {Col({3, 3, 1, 0, 0, 0}), Rows({{1, 2}, {3, 4}, {5, 7}}), Col({1, 2, 3}), Col({1, 2, 3})},
                  "unequal vector dimensions", 4},
        ErrorCase{"interp_regress_complex_point", "interp",
                  {Col({3, 3, 1, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), Value(std::complex<double>(1, 2))},
                  "must be real scalar", 4},
        ErrorCase{"interp_regress_fractional_degree", "interp",
                  {Col({3, 3, 1.5, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), 1.0}, "invalid format", 1},
        ErrorCase{"interp_regress_negative_header", "interp",
                  {Col({3, -3, 1, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), 1.0}, "invalid format", 1},
        ErrorCase{"interp_regress_vector_length", "interp",
                  {Col({3, 3, 1, 0, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), 1.0}, "unequal vector dimensions", 1},
        ErrorCase{"interp_regress_too_few_rows", "interp",
                  {Col({3, 3, 2, 0, 0, 0}), Col({1, 2}), Col({1, 2}), 1.0}, kMoreData, 3},
        ErrorCase{"interp_regress_huge_degree", "interp",
                  {Col({3, 3, 2e9, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), 1.0}, kMoreData, 3},
        ErrorCase{"interp_regress_degree_beyond_integers", "interp",
                  {Col({3, 3, 1e300, 0, 0}), Col({1, 2, 3}), Col({1, 2, 3}), 1.0}, "invalid format", 1},
        ErrorCase{"interp_regress_data_rows", "interp",
                  {Col({3, 3, 1, 0, 0}), Col({1, 2, 3}), Col({1, 2}), 1.0}, "unequal vector dimensions", 0}),
    CaseName);

// regress accepts as many rows as terms, here three of each, whereas linfit refuses three points
// for three functions. With no row to spare the curve passes through the data.
TEST_F(Bridge, RegressWithOneFactorFitsThreeRowsExactly) {
  // Through (-1, 6), (0, 1), (2, 9): y = 1 - 2x + 3x^2, terms 1, x, x^2.
  const std::vector<double> v = OkColumn("regress", {Col({-1, 0, 2}), Col({6, 1, 9}), 2.0});
  ASSERT_EQ(v.size(), 6u);
  // The first three entries are the header, with the degree in third place; the coefficients start
  // at index 3.
  const double want[] = {3, 3, 2, 1, -2, 3};
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(v[i], want[i], 1e-12) << i;
}

TEST_F(Bridge, RegressTermOrderInTwoFactorsOfDegreeTwo) {
  // Exact data of x1 x2 + 2 x2^2 + 3 x2 + 4 + 5 x1 + 6 x1^2: the
  // coefficients come back in that order.
  std::vector<std::vector<double>> rows;
  std::vector<double> y;
  // Twelve rows for six terms, with at least three levels of each factor. Two levels could not
  // separate a square from the linear and constant terms.
  for (double a : {-1.0, 0.0, 1.5, 2.0})
    for (double b : {-2.0, 0.5, 1.0}) {
      rows.push_back({a, b});
      y.push_back(a * b + 2 * b * b + 3 * b + 4 + 5 * a + 6 * a * a);
    }
  const std::vector<double> v = OkColumn("regress", {Rows(rows), Col(y), 2.0});
  // Three header entries and the six terms of a quadratic in two factors.
  ASSERT_EQ(v.size(), 9u);
  const double want[] = {3, 3, 2, 1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(v[i], want[i], 1e-12) << i;
  // interp evaluates the vector at a point of both factors.
  const double p = Ok("interp", {Col(v), Rows(rows), Col(y), Col({0.5, -1})}).real();
  // The terms are -0.5 + 2 - 3 + 4 + 2.5 + 1.5 = 6.5. Swapped factors or a shifted coefficient
  // would give another value.
  EXPECT_NEAR(p, 0.5 * -1 + 2 + 3 * -1 + 4 + 5 * 0.5 + 6 * 0.25, 1e-12);
}

// Any b and c with b + 2c = 3 fit the data equally well. The shortest such pair is 3 * (1, 2) / 5,
// which is (0.6, 1.2). Dividing by the vanishing singular value instead of dropping it would give
// huge or undefined coefficients.
TEST_F(Bridge, CollinearBasisDropsTheVanishingSingularValue) {
  // F = (1, x, 2x): the least-norm solution of y = 1 + 3x splits 3 between
  // x and 2x as 0.6 and 1.2.
  Value f = Value(engine::MakeFunction(1, [](const std::vector<Value>& a) {
    const double x = a[0].real();
    return Value(Matrix::Column({1, x, 2 * x}));
  }));
  const std::vector<double> c = OkColumn("linfit", {Col({0, 1, 2, 3, 4}), Col({1, 4, 7, 10, 13}), f});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[0], 1, 1e-12);
  EXPECT_NEAR(c[1], 0.6, 1e-12);
  EXPECT_NEAR(c[2], 1.2, 1e-12);
}

// A NaN in y is not an argument error: the call succeeds and both coefficients, after the three
// header entries, are NaN. Only a NaN in x is refused, as the linfit case in the table shows.
TEST_F(Bridge, FitsOfNaNDataAreNaN) {
  const std::vector<double> v = OkColumn("regress", {Col({1, 2, 3, 4}), Col({1, kNaN, 3, 4}), 1.0});
  ASSERT_EQ(v.size(), 5u);
  EXPECT_TRUE(std::isnan(v[3]) && std::isnan(v[4]));
}

// linfit's basis itself calls regress or genfit (whose own messages are
// other numbers): the inner failure must not change the outer call's message.
TEST_F(Bridge, NestedFitsKeepTheirOwnMessages) {
  // The callbacks capture this plain pointer by value; the fixture keeps ownership and outlives
  // every call made here.
  engine::Engine* e = engine_.get();
  // This basis is the same as Quadratic() apart from the failing call it makes first, so the outer
  // results can be predicted as if the inner fit were not there.
  Value inner_fails = Value(engine::MakeFunction(1, [e](const std::vector<Value>& a) {
    // regress on two rows of degree 2: its own "need more data points".
    engine::CallResult r = e->Call("regress", {Col({1, 2}), Col({1, 4}), 2.0});
    EXPECT_FALSE(r.ok);
    // A missing error compares as -1 and fails the check instead of dereferencing an empty
    // optional.
    EXPECT_EQ(r.error ? r.error->argument : -1, 2);
    const double x = a[0].real();
    return Value(Matrix::Column({1, x, x * x}));
  }));
  // The outer linfit then fails with its own "need more data points" (3 points, 3 functions).
  ExpectError("linfit", {Col({1, 2, 3}), Col({1, 4, 9}), inner_fails}, kMoreData, 3);
  // And an outer fit that succeeds while its basis runs a fit that fails.
  const std::vector<double> c = OkColumn("linfit", {Col({0, 1, 2, 3}), Col({1, 2, 5, 10}), inner_fails});
  // The data are 1 + x^2 at four points, so the outer fit has one point to spare and must return
  // 1, 0, 1 although the basis ran a failing fit at each evaluation.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[0], 1, 1e-12);
  EXPECT_NEAR(c[1], 0, 1e-12);
  EXPECT_NEAR(c[2], 1, 1e-12);
  // The same with genfit failing inside: two points for two parameters.
  Value model = Value(engine::MakeFunction(2, [](const std::vector<Value>& a) {
    const double x = a[0].real();
    return Value(Matrix::Column({a[1].matrix().re[0] * x, x, 1}));
  }));
  Value genfit_fails = Value(engine::MakeFunction(1, [e, model](const std::vector<Value>& a) {
    // The third argument holds the two starting parameters, which equals the number of points, so
    // genfit refuses.
    engine::CallResult r = e->Call("genfit", {Col({1, 2}), Col({1, 2}), Col({1, 1}), model});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error ? r.error->text : "", "must have more data points than parameters");
    const double x = a[0].real();
    return Value(Matrix::Column({1, x, x * x}));
  }));
  ExpectError("linfit", {Col({1, 2, 3}), Col({1, 4, 9}), genfit_fails}, kMoreData, 3);
  EXPECT_EQ(OkColumn("linfit", {Col({0, 1, 2, 3}), Col({1, 2, 5, 10}), genfit_fails}).size(), 3u);
}

// Reruns each call with failures injected at its allocations and, for regress and linfit, with
// breaks at its polls. The inputs have to be valid, otherwise a call would stop at an argument
// check before reaching the work being swept.
TEST_F(Bridge, RegressionSweeps) {
  const Value mx = Rows({{0, 1}, {1, 0}, {2, 2}, {3, 1}, {1, 3}, {2, 0}});
  const Value vy = Col({1, 2, 3, 5, 4, 2});
  SweepAllocations("regress", {mx, vy, 1.0});
  SweepInterrupts("regress", {mx, vy, 1.0});
  const Value x = Col({0, 1, 2, 3, 4}), y = Col({1, 2, 5, 10, 17});
  SweepAllocations("linfit", {x, y, Quadratic()});
  SweepInterrupts("linfit", {x, y, Quadratic()});
  // A hand-made vector, not a fit of mx and vy: header 3, 3, 1 and the three coefficients of a
  // plane, length 6 as two factors require.
  const Value v = Col({3, 3, 1, 0.5, 1, 0.25});
  SweepAllocations("interp", {v, mx, vy, Col({1, 2})});
}

// The export, found by name in the loaded pack.
using PolynomialRegressionFn = int32_t (*)(const double*, const double*, int32_t, double**, int32_t, int32_t,
                                           void* (*)(size_t), void (*)(void*, size_t));
using SplineInterpolationFn = int32_t (*)(const double*, const double*, int32_t, double**, int32_t,
                                          void* (*)(size_t), void (*)(void*, size_t));

// The allocator given to the exports. The count is static because the callbacks are plain function
// pointers with no context argument, so it is shared by all tests and each must bring it back to
// zero.
struct Blocks {
  static inline int live = 0;
  static void* Allocate(size_t bytes) {
    ++live;
    return std::malloc(bytes);
  }
  static void Free(void* p, size_t) {
    --live;
    std::free(p);
  }
};

// Both dlopen calls use this path, so that RTLD_NOLOAD can match the copy the bridge has loaded.
const std::string kPack = (kBin / "efi" / "vornp1.so").string();

// Before LoadDLL, or after the bridge that ran it went (it leaves its packs
// loaded), the exports have no memory to work with.
TEST(Exports, RefuseWithoutALoadedBridge) {
  void* h = dlopen(kPack.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto poly = reinterpret_cast<PolynomialRegressionFn>(dlsym(h, "PolynomialRegression"));
  auto spline = reinterpret_cast<SplineInterpolationFn>(dlsym(h, "SplineInterpolation"));
  ASSERT_NE(poly, nullptr);
  ASSERT_NE(spline, nullptr);
  const double x[] = {0, 1, 2, 3}, y[] = {1, 2, 5, 10};
  // A non-null marker that is never dereferenced. It shows that a refused call itself writes null,
  // rather than leaving the pointer as it was.
  double* out = reinterpret_cast<double*>(1);
  EXPECT_EQ(poly(x, y, 4, &out, 5, 2, &Blocks::Allocate, &Blocks::Free), 7);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<double*>(1);
  EXPECT_EQ(spline(x, y, 4, &out, 5, &Blocks::Allocate, &Blocks::Free), 7);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Blocks::live, 0);
  dlclose(h);
}

// Adds the two export pointers to a running bridge. Bridge::SetUp has to come first, since
// RTLD_NOLOAD gives null for a library that is not yet loaded.
class LoadedExports : public Bridge {
 protected:
  void SetUp() override {
    Bridge::SetUp();
    // The bridge loaded the pack and ran its LoadDLL; this finds that copy.
    handle_ = dlopen(kPack.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr) << dlerror();
    poly_ = reinterpret_cast<PolynomialRegressionFn>(dlsym(handle_, "PolynomialRegression"));
    spline_ = reinterpret_cast<SplineInterpolationFn>(dlsym(handle_, "SplineInterpolation"));
    ASSERT_NE(poly_, nullptr);
    ASSERT_NE(spline_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, when the handle may still be null.
    // Closing drops only the reference taken here.
    if (handle_) dlclose(handle_);
    EXPECT_EQ(Blocks::live, 0);
  }
  void* handle_ = nullptr;
  PolynomialRegressionFn poly_ = nullptr;
  SplineInterpolationFn spline_ = nullptr;
};

TEST_F(LoadedExports, PolynomialRegressionOnAGrid) {
  const double x[] = {3, 0, 1, 2}, y[] = {10, 1, 2, 5};  // 1 + x^2, unsorted
  double* out = nullptr;
  ASSERT_EQ(poly_(x, y, 4, &out, 4, 2, &Blocks::Allocate, &Blocks::Free), 0);
  ASSERT_NE(out, nullptr);
  // The grid runs from the smallest to the largest x, 0 to 3, so four points have step 1 and land
  // on x = i.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], 1 + i * i, 1e-12);
  // The caller owns the result and frees it with its size in bytes: 4 doubles of 8.
  Blocks::Free(out, 32);
  // One grid point: xmin alone.
  ASSERT_EQ(poly_(x, y, 4, &out, 1, 2, &Blocks::Allocate, &Blocks::Free), 0);
  EXPECT_NEAR(out[0], 1, 1e-12);
  Blocks::Free(out, 8);
}

struct ExportError {
  const char* name;
  int32_t n, g, degree;
  uint32_t message, argument;  // message 0: own message number from regress's first
  // Zero-based offset from regress's first own message, read only when message is 0.
  int32_t own_position;
};

class PolynomialExportErrors : public LoadedExports, public ::testing::WithParamInterface<ExportError> {};

TEST_P(PolynomialExportErrors, FailWithNoBlockKept) {
  const ExportError& c = GetParam();
  // No case passes n above 4, the length of these arrays.
  const double x[] = {0, 1, 2, 3}, y[] = {1, 2, 5, 10};
  double* out = reinterpret_cast<double*>(1);
  const int32_t code = poly_(x, y, c.n, &out, c.g, c.degree, &Blocks::Allocate, &Blocks::Free);
  EXPECT_EQ(out, nullptr);
  const int32_t regress = lib_->Find("regress");
  ASSERT_GE(regress, 0);
  if (c.message != 0) {
    EXPECT_EQ(code, int32_t(PackError(c.argument, c.message)));
  } else {
    // Own messages of regress: 71 "must be increasing", 72 "need more data points..."
    EXPECT_EQ(code, int32_t(PackError(c.argument, 71 + c.own_position)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, PolynomialExportErrors,
    ::testing::Values(ExportError{"no_grid", 4, 0, 2, 7, 0, 0}, ExportError{"negative_grid", 4, -3, 2, 7, 0, 0},
                      ExportError{"degree0", 4, 5, 0, 31, 3, 0}, ExportError{"no_points", 0, 5, 1, 0, 2, 1},
                      ExportError{"too_few_points", 2, 5, 2, 0, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The data are cubes. Nine grid points over 0 to 4 have step 0.5, so even indices fall on knots:
// out[6] is at x = 3 and must be 27. Values between knots are not checked.
TEST_F(LoadedExports, SplineInterpolationOnAGrid) {
  const double x[] = {0, 1, 2, 3, 4}, y[] = {0, 1, 8, 27, 64};
  double* out = nullptr;
  ASSERT_EQ(spline_(x, y, 5, &out, 9, &Blocks::Allocate, &Blocks::Free), 0);
  ASSERT_NE(out, nullptr);
  // Knots at every other grid point give the data back.
  for (int i = 0; i < 9; i += 2) EXPECT_NEAR(out[i], y[i / 2], 1e-12);
  Blocks::Free(out, 72);
  out = reinterpret_cast<double*>(1);
  EXPECT_EQ(spline_(x, y, 2, &out, 9, &Blocks::Allocate, &Blocks::Free), int32_t(PackError(1, 51)));
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<double*>(1);
  EXPECT_EQ(spline_(x, y, 5, &out, 0, &Blocks::Allocate, &Blocks::Free), 7);
  EXPECT_EQ(out, nullptr);
  // Unlike PolynomialRegression, which takes its points in any order, the spline refuses x values
  // that do not increase.
  const double backwards[] = {4, 3, 2, 1, 0};
  EXPECT_EQ(spline_(backwards, y, 5, &out, 3, &Blocks::Allocate, &Blocks::Free), int32_t(PackError(1, 36)));
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace summary
