// stack, submatrix and polyroots through the bridge.
#include <cmath>
#include <limits>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

// The degree is one less than the number of coefficients, so a column of 2 to 100 elements is
// within this limit.
const char* const kDegree = "degree of the polynomial must be between 1 and 99";

// The submatrix cases spoil one index each and expect that very argument to be blamed. Indices
// count from 0 here, so a 2 x 2 matrix allows 0 and 1, and 2 is already out of range. For
// polyroots, one coefficient means degree 0 and 101 mean degree 100. In {1, 2, 0} the highest
// coefficient is 0, which is refused rather than solved as 1 + 2x.
INSTANTIATE_TEST_SUITE_P(
    Stacking, Errors,
    ::testing::Values(
        ErrorCase{"stack_columns", "stack", {Rows({{1, 2}}), Rows({{1, 2, 3}})}, "array size mismatch", 2},
        ErrorCase{"submatrix_nrl", "submatrix", {Rows({{1, 2}, {3, 4}}), 2.0, 1.0, 0.0, 1.0}, "illegal dimensions", 2},
        ErrorCase{"submatrix_nrh", "submatrix", {Rows({{1, 2}, {3, 4}}), 0.0, -1.0, 0.0, 1.0}, "illegal dimensions", 3},
        ErrorCase{"submatrix_ncl", "submatrix", {Rows({{1, 2}, {3, 4}}), 0.0, 1.0, 5.0, 1.0}, "illegal dimensions", 4},
        ErrorCase{"submatrix_nch", "submatrix", {Rows({{1, 2}, {3, 4}}), 0.0, 1.0, 0.0, 2.0}, "illegal dimensions", 5},
        ErrorCase{"polyroots_constant", "polyroots", {Col({3})}, kDegree, 1},
        ErrorCase{"polyroots_101_coefficients", "polyroots", {Col(std::vector<double>(101, 1.0))}, kDegree, 1},
        ErrorCase{"polyroots_vanishing_top", "polyroots", {Col({1, 2, 0})}, kDegree, 1}),
    CaseName);

// The real matrix goes on top and the complex row below. The result is complex as soon as one side
// is, and the rows from the real side get imaginary part 0. Both parts are listed column by
// column, so the first column reads 1, 4, 7.
TEST_F(Bridge, StackKeepsThePartsEitherSideHas) {
  const Value a = Rows({{1, 2, 3}, {4, 5, 6}});
  const Value b = Value(Matrix::Complex(1, 3, {7, 8, 9}, {1, -1, 2}));
  const Matrix m = Ok("stack", {a, b}).matrix();
  ASSERT_EQ(m.rows, 3u);
  ASSERT_EQ(m.cols, 3u);
  ASSERT_TRUE(m.complex());
  EXPECT_EQ(m.re, (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(m.im, (std::vector<double>{0, 0, 1, 0, 0, -1, 0, 0, 2}));
}

struct SubmatrixCase {
  const char* name;
  // The number of the first row and column, handed to the engine before the call.
  int32_t origin;
  std::vector<Value> indices;  // nrl, nrh, ncl, nch
  uint32_t rows, cols;
  std::vector<double> column_major;
};

class Submatrices : public Bridge, public ::testing::WithParamInterface<SubmatrixCase> {};

// Each element of the source spells its own position counted from 1, so 42 is row 4, column 2 and
// a wrong pick shows at once. SetUp builds a new engine for every test, so the origin set here
// doesn't reach another case.
TEST_P(Submatrices, CountFromTheOriginAndFlipBackwardRanges) {
  const SubmatrixCase& c = GetParam();
  engine_->SetOrigin(c.origin);
  std::vector<Value> args{Rows({{11, 12, 13}, {21, 22, 23}, {31, 32, 33}, {41, 42, 43}})};
  args.insert(args.end(), c.indices.begin(), c.indices.end());
  const Matrix m = Ok("submatrix", args).matrix();
  EXPECT_EQ(m.rows, c.rows);
  EXPECT_EQ(m.cols, c.cols);
  EXPECT_EQ(m.re, c.column_major);
}

// The first two cases pass the same indices and differ only in origin. Rows 3 to 1 of column 1
// give 31, 21, 11 when counting from 1, but 42, 32, 22 when counting from 0.
INSTANTIATE_TEST_SUITE_P(
    Stacking, Submatrices,
    ::testing::Values(SubmatrixCase{"origin1_rows_backwards", 1, {3.0, 1.0, 1.0, 1.0}, 3, 1, {31, 21, 11}},
                      SubmatrixCase{"origin0_rows_backwards", 0, {3.0, 1.0, 1.0, 1.0}, 3, 1, {42, 32, 22}},
                      SubmatrixCase{"columns_backwards", 0, {0.0, 1.0, 2.0, 0.0}, 2, 3, {13, 23, 12, 22, 11, 21}},
                      SubmatrixCase{"one_element", 1, {4.0, 4.0, 3.0, 3.0}, 1, 1, {43}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second column holds 3 + 7i and 4 + 8i; rows 1 to 0 take it upwards, so both parts must be
// flipped alike.
TEST_F(Bridge, SubmatrixOfAComplexMatrixKeepsBothParts) {
  const Matrix m =
      Ok("submatrix", {Value(Matrix::Complex(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8})), 1.0, 0.0, 1.0, 1.0}).matrix();
  EXPECT_EQ(m.re, (std::vector<double>{4, 3}));
  EXPECT_EQ(m.im, (std::vector<double>{8, 7}));
}

// Coefficients run from the constant term upwards: {-2, 0, 1} is -2 + x^2. The smaller root comes
// first.
TEST_F(Bridge, PolyrootsOfXSquaredMinusTwoAreRealAndOrdered) {
  const Matrix m = Ok("polyroots", {Col({-2, 0, 1})}).matrix();
  ASSERT_EQ(m.rows, 2u);
  EXPECT_NEAR(m.re[0], -std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(m.re[1], std::sqrt(2.0), 1e-15);
  // Imaginary parts exactly 0, whether the engine keeps the part or not.
  for (double im : m.im) EXPECT_EQ(im, 0.0);
}

// A NaN coefficient is not an error: the call succeeds and still returns as many roots as the
// degree.
TEST_F(Bridge, PolyrootsOfANaNCoefficientAreNaN) {
  const Matrix m = Ok("polyroots", {Col({1, std::numeric_limits<double>::quiet_NaN(), 1})}).matrix();
  ASSERT_EQ(m.rows, 2u);
  for (double re : m.re) EXPECT_TRUE(std::isnan(re));
}

TEST_F(Bridge, StackingSweeps) {
  const Value a = Rows({{1, 2}, {3, 4}}), b = Value(Matrix::Complex(1, 2, {5, 6}, {1, 1}));
  SweepAllocations("stack", {a, b});
  SweepInterrupts("stack", {a, b});
  SweepAllocations("submatrix", {b, 0.0, 0.0, 1.0, 0.0});
  SweepInterrupts("submatrix", {a, 1.0, 0.0, 0.0, 1.0});
  const Value c = ComplexCol({1, -3, 0, 2}, {0, 1, 0.5, 0});
  SweepAllocations("polyroots", {c});
  SweepInterrupts("polyroots", {c});
}

}  // namespace
}  // namespace summary
