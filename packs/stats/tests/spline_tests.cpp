// lspline, pspline, cspline and interp of spline vectors through the bridge.
#include <cmath>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

// The knots are unevenly spaced (gaps of 1, 1.5, 0.5 and 1.5), so a formula that assumed equal
// steps would not pass the tests that use them.
const Value kKnots = Col({0, 1, 2.5, 3, 4.5});
const Value kValues = Col({1, 3, 2, 0, 1});

// Each row gives the case name, the function, its arguments, the expected message and the number
// of the blamed argument, counted from 1. Sizes are chosen so that one check is at stake. With n
// knots in a column the spline vector has n + 3 elements, so interp_spline_length passes 5 where 3
// knots need 6 and argument 1 is blamed, while interp_spline_two_knots passes a fitting 2 + 3 = 5
// and the knots are blamed instead. The 2d cases use 12 zeros, 3 more than the 9 values of a 3 x 3
// grid.
INSTANTIATE_TEST_SUITE_P(
    Splines, Errors,
    ::testing::Values(
        ErrorCase{"lspline_two_points", "lspline", {Col({0, 1}), Col({1, 2})}, "too few elements", 1},
        ErrorCase{"cspline_rows", "cspline", {Col({0, 1, 2}), Col({1, 2})}, "unequal vector dimensions", 2},
        ErrorCase{"pspline_not_increasing", "pspline", {Col({0, 2, 2, 3}), Col({1, 2, 3, 4})}, "must be increasing",
                  1},
        ErrorCase{"lspline_three_columns", "lspline", {Rows({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}), Col({1, 2, 3})},
                  "input must be 1 or 2 dimensional", 1},
        ErrorCase{"lspline_2d_not_square", "lspline", {Rows({{0, 0}, {1, 1}, {2, 2}}), Col({1, 2, 3})},
                  "unequal vector dimensions", 2},
        ErrorCase{"lspline_2d_two_rows", "lspline", {Rows({{0, 0}, {1, 1}}), Rows({{1, 2}, {3, 4}})},
                  "too few elements", 2},
        ErrorCase{"cspline_2d_second_column_not_increasing", "cspline",
                  {Rows({{0, 3}, {1, 2}, {2, 4}}), Rows({{1, 2, 3}, {3, 4, 5}, {5, 6, 7}})}, "must be increasing", 1},
        ErrorCase{"interp_kind2", "interp", {Col({2, 3, 0, 0, 0, 0}), Col({0, 1, 2}), Col({1, 2, 3}), 1.0},
                  "invalid format", 1},
        ErrorCase{"interp_spline_length", "interp", {Col({0, 3, 0, 0, 0}), Col({0, 1, 2}), Col({1, 2, 3}), 1.0},
                  "invalid format", 1},
        ErrorCase{"interp_spline_vector_point", "interp",
                  {Col({0, 3, 0, 0, 0, 0}), Col({0, 1, 2}), Col({1, 2, 3}), Col({1, 2})}, "must be real scalar", 4},
        ErrorCase{"interp_spline_three_columns", "interp",
                  {Col({0, 3, 0, 0}), Rows({{0, 1, 2}}), Rows({{1, 2, 3}}), 1.0}, "input must be 1 or 2 dimensional",
                  2},
        ErrorCase{"interp_spline_data_rows", "interp", {Col({0, 3, 0, 0, 0, 0}), Col({0, 1, 2}), Col({1, 2}), 1.0},
                  "unequal vector dimensions", 3},
        ErrorCase{"interp_spline_two_knots", "interp", {Col({0, 3, 0, 0, 0}), Col({0, 1}), Col({1, 2}), 1.0},
                  "too few elements", 2},
        ErrorCase{"interp_2d_scalar_point", "interp",
                  {Col(std::vector<double>(12, 0.0)), Rows({{0, 0}, {1, 1}, {2, 2}}),
                   Rows({{1, 2, 3}, {3, 4, 5}, {5, 6, 7}}), 1.0},
                  "must be real vector", 4},
        ErrorCase{"interp_2d_three_coordinates", "interp",
                  {Col(std::vector<double>(12, 0.0)), Rows({{0, 0}, {1, 1}, {2, 2}}),
                   Rows({{1, 2, 3}, {3, 4, 5}, {5, 6, 7}}), Col({1, 1, 1})},
                  "input must be 1 or 2 dimensional", 4},
        ErrorCase{"interp_2d_not_square", "interp",
                  {Col(std::vector<double>(12, 0.0)), Rows({{0, 0}, {1, 1}, {2, 2}}), Col({1, 2, 3}), Col({1, 1})},
                  "unequal vector dimensions", 3}),
    CaseName);

// The vector starts with three header elements, here 0, 3 and the end code 0, followed by one
// second derivative per knot. Linear ends make the outer two 0. The middle one solves 2 * (1 + 2)
// * m = 6 * (-0.5 - 2), so m = -2.5; the test asks only that it isn't 0.
TEST_F(Bridge, LinearEndsOnThreePoints) {
  const std::vector<double> v = OkColumn("lspline", {Col({0, 1, 3}), Col({0, 2, 1})});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 3);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(v[5], 0);
  EXPECT_NE(v[4], 0);
}

// End code 1 marks parabolic ends. Five knots put the second derivatives in v[3] to v[7], and each
// outer one must equal its neighbour exactly, not just within rounding.
TEST_F(Bridge, ParabolicEndsRepeatTheInnerSecondDerivatives) {
  const std::vector<double> v = OkColumn("pspline", {kKnots, kValues});
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[2], 1);
  EXPECT_EQ(v[3], v[4]);
  EXPECT_EQ(v[7], v[6]);
}

// Cubic ends reproduce a cubic: the second derivatives of x^3 are 6x, and
// interp gives the cubic anywhere, beyond the knots too.
TEST_F(Bridge, CubicEndsReproduceACubic) {
  const std::vector<double> x = {-1, 0.5, 1, 2.5, 3, 4};
  std::vector<double> y;
  // The term -2t changes the values but not the second derivatives, so 6x still holds: the first
  // knot, x = -1, must give v[3] = -6.
  for (double t : x) y.push_back(t * t * t - 2 * t);
  const std::vector<double> v = OkColumn("cspline", {Col(x), Col(y)});
  ASSERT_EQ(v.size(), x.size() + 3);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(v[i + 3], 6 * x[i], 1e-12) << i;
  // The knots span -1 to 4, so -2 and 5.5 test both extrapolations, 4 is the last knot itself, and
  // 0 and 1.7 fall between knots. At 5.5 the expected value is 166.375 - 11 = 155.375.
  for (double t : {-2.0, 0.0, 1.7, 4.0, 5.5}) {
    const double got = Ok("interp", {Col(v), Col(x), Col(y), t}).real();
    EXPECT_NEAR(got, t * t * t - 2 * t, 1e-11) << t;
  }
}

// Three knots with cubic ends: the one cubic through them is undetermined;
// the parabola through the points is taken.
TEST_F(Bridge, CubicEndsOnThreeKnotsGiveTheParabola) {
  // The slopes between the points are 1 and 4, and (4 - 1) / (3 - 0) = 1 is the coefficient of
  // x^2. The parabola is therefore 1 + x^2, with second derivative 2 at every knot and the value 5
  // at x = 2.
  const std::vector<double> x = {0, 1, 3}, y = {1, 2, 10};  // 1 + x^2... (1, 2, 10)
  const std::vector<double> v = OkColumn("cspline", {Col(x), Col(y)});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(v[3], 2, 1e-14);
  EXPECT_NEAR(v[4], 2, 1e-14);
  EXPECT_NEAR(v[5], 2, 1e-14);
  EXPECT_NEAR(Ok("interp", {Col(v), Col(x), Col(y), 2.0}).real(), 5, 1e-13);
}

TEST_F(Bridge, InterpAtAKnotGivesItsValue) {
  const std::vector<double> v = OkColumn("lspline", {kKnots, kValues});
  // These plain numbers repeat kKnots and kValues, because the loop needs doubles to pass as the
  // point and to compare with; change them together. The loop includes both end knots, where an
  // interval search is most easily off by one.
  const std::vector<double> knots = {0, 1, 2.5, 3, 4.5}, values = {1, 3, 2, 0, 1};
  for (size_t i = 0; i < knots.size(); ++i)
    EXPECT_NEAR(Ok("interp", {Col(v), kKnots, kValues, knots[i]}).real(), values[i], 1e-14) << i;
}

// A two-dimensional vector whose stored end code is not 0, 1 or 2 (huge
// and NaN codes included) is evaluated as with linear ends.
TEST_F(Bridge, UnknownEndCodeOfATwoDimensionalVectorCountsAsLinear) {
  // Column by column the knots are 0, 1, 2, 4 and 0, 1, 3, 4, and both must increase strictly. The
  // values form a 4 x 4 grid, one row and one column per knot. The point (1.5, 2) used below is no
  // knot in either direction.
  const Value mx = Rows({{0, 0}, {1, 1}, {2, 3}, {4, 4}});
  const Value my = Rows({{1, 2, 0, 1}, {2, 2, 1, 0}, {0, 3, 1, 2}, {1, 1, 1, 1}});
  std::vector<double> v = OkColumn("lspline", {mx, my});
  const double linear = Ok("interp", {Col(v), mx, my, Col({1.5, 2})}).real();
  for (double code : {7.0, -1.0, 1e300, std::nan("")}) {
    // Only the end code changes; the second derivatives stay those lspline computed, so the result
    // must match exactly. In C++, converting 1e300 or NaN to an integer type is undefined, so the
    // code has to be judged as a double.
    v[2] = code;
    EXPECT_EQ(Ok("interp", {Col(v), mx, my, Col({1.5, 2})}).real(), linear) << code;
  }
}

TEST_F(Bridge, SplineSweeps) {
  SweepAllocations("cspline", {kKnots, kValues});
  SweepInterrupts("cspline", {kKnots, kValues});
  const Value mx = Rows({{0, 0}, {1, 1}, {2, 3}});
  const Value my = Rows({{1, 2, 0}, {2, 2, 1}, {0, 3, 1}});
  SweepAllocations("pspline", {mx, my});
  // The spline vector is made once, outside the sweeps, so that the failures and breaks injected
  // below strike interp alone and not the pspline call that prepares its input.
  const Value v = Ok("pspline", {mx, my});
  SweepAllocations("interp", {v, mx, my, Col({0.5, 2})});
  SweepInterrupts("interp", {v, mx, my, Col({0.5, 2})});
}

}  // namespace
}  // namespace summary
