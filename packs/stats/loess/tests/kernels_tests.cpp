// The least-squares kernels against what must hold of any QR and SVD:
// reconstruction, orthogonality, order, and the degenerate shapes the local
// fits meet (a zero column, a 1 x 1 matrix).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "packs/stats/loess/kernels.h"

namespace {

using namespace vornp1;

// Fills an n x p column-major block from a generator seeded by the caller, so a failing shape
// fails with the same numbers on the next run.
std::vector<double> RandomMatrix(int32_t n, int32_t p, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(size_t(n) * p);
  for (double& v : a) v = u(rng);
  return a;
}

// One shape of the tables below. zero_column is a 0-based column index, and that column is cleared
// to make the matrix rank deficient.
struct Shape {
  int32_t n, p;
  int32_t zero_column;  // -1: none
};

class QrShapes : public ::testing::TestWithParam<Shape> {};

// Q'y from job 1000 and Q(Q'y) from job 10000 give y back; R' R = A' A.
TEST_P(QrShapes, FactorsAndAppliesQ) {
  const auto [n, p, zero] = GetParam();
  std::vector<double> a = RandomMatrix(n, p, 7);
  if (zero >= 0)
    for (int32_t i = 0; i < n; ++i) a[size_t(zero) * n + i] = 0;
  // The decomposition overwrites x with R and the reflectors, so a stays untouched for the
  // comparison with A' A.
  std::vector<double> x = a, qraux(p), work(p), y(n), qty(n), qy(n);
  std::vector<int32_t> jpvt(p, 0);
  for (int32_t i = 0; i < n; ++i) y[i] = std::sin(i + 1.0);
  const int32_t job = 0;
  LinpackQrDecompose(x.data(), &n, &n, &p, qraux.data(), jpvt.data(), work.data(), &job);
  int32_t info = -1;
  // The number of reflectors to apply can't exceed the smaller dimension, hence k rather than p.
  const int32_t k = std::min(n, p), j1000 = 1000, j10000 = 10000;
  LinpackQrApply(x.data(), &n, &n, &k, qraux.data(), y.data(), nullptr, qty.data(), nullptr, nullptr, nullptr,
                 &j1000, &info);
  EXPECT_EQ(info, 0);
  LinpackQrApply(x.data(), &n, &n, &k, qraux.data(), qty.data(), qy.data(), nullptr, nullptr, nullptr, nullptr,
                 &j10000, &info);
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(qy[i], y[i], 1e-13);
  double ynorm = 0, qnorm = 0;
  for (int32_t i = 0; i < n; ++i) ynorm += y[i] * y[i], qnorm += qty[i] * qty[i];
  // An orthogonal Q keeps the length of a vector. This catches a wrongly scaled reflector that its
  // own inverse would hide in the round trip above.
  EXPECT_NEAR(ynorm, qnorm, 1e-12);
  for (int32_t c1 = 0; c1 < p; ++c1)
    for (int32_t c2 = 0; c2 < p; ++c2) {
      double ata = 0, rtr = 0;
      for (int32_t i = 0; i < n; ++i) ata += a[size_t(c1) * n + i] * a[size_t(c2) * n + i];
      // R is only the upper triangle of x, and below the diagonal lie the reflectors. Row i
      // therefore stops at the smaller column index: for c1 = 2 and c2 = 1 the sum takes rows 0
      // and 1.
      for (int32_t i = 0; i <= std::min(c1, c2) && i < n; ++i) rtr += x[size_t(c1) * n + i] * x[size_t(c2) * n + i];
      EXPECT_NEAR(ata, rtr, 1e-12) << c1 << "," << c2;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, QrShapes,
                         ::testing::Values(Shape{12, 3, -1}, Shape{40, 15, -1}, Shape{6, 6, -1}, Shape{9, 4, 2},
                                           Shape{1, 1, -1}));

// The solution, residual and fit of job 00111 solve the least-squares
// problem; with pivoting the diagonal of R falls in magnitude.
TEST(QrApply, SolvesLeastSquaresAndPivots) {
  const int32_t n = 20, p = 4;
  std::vector<double> a = RandomMatrix(n, p, 3), y(n), coef = {1.5, -2, 0.25, 3};
  for (int32_t i = 0; i < n; ++i) {
    // The small cosine term keeps y out of the column space, so the residual isn't trivially zero.
    // It is also weak enough that the solution stays within 0.05 of coef.
    y[i] = 0.01 * std::cos(i);
    for (int32_t j = 0; j < p; ++j) y[i] += a[size_t(j) * n + i] * coef[j];
  }
  // The loop value doubles as the decomposition's job: 0 keeps the column order, 1 pivots. Zeros
  // in jpvt leave the columns free to move.
  for (const int32_t pivot : {0, 1}) {
    std::vector<double> x = a, qraux(p), work(p), qty(n), b(p), rsd(n), xb(n);
    std::vector<int32_t> jpvt(p, 0);
    LinpackQrDecompose(x.data(), &n, &n, &p, qraux.data(), jpvt.data(), work.data(), &pivot);
    const int32_t job = 111;
    int32_t info = -1;
    LinpackQrApply(x.data(), &n, &n, &p, qraux.data(), y.data(), nullptr, qty.data(), b.data(), rsd.data(),
                   xb.data(), &job, &info);
    EXPECT_EQ(info, 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(xb[i] + rsd[i], y[i], 1e-13);
    // The residual is orthogonal to every column.
    for (int32_t j = 0; j < p; ++j) {
      double t = 0;
      for (int32_t i = 0; i < n; ++i) t += a[size_t(j) * n + i] * rsd[i];
      EXPECT_NEAR(t, 0, 1e-13);
    }
    for (int32_t j = 0; j < p; ++j) {
      // With pivoting, b follows the permuted columns and jpvt counts from 1. If jpvt[0] is 4,
      // b[0] belongs to coef[3].
      const int32_t col = pivot ? jpvt[j] - 1 : j;
      EXPECT_NEAR(b[j], coef[col], 0.05);
    }
    if (pivot) {
      for (int32_t j = 1; j < p; ++j) {
        EXPECT_GE(std::fabs(x[size_t(j - 1) * n + j - 1]), std::fabs(x[size_t(j) * n + j]));
      }
    }
  }
}

TEST(QrApply, ReportsTheFirstZeroDiagonalForASolution) {
  const int32_t n = 5, p = 3;
  std::vector<double> x = RandomMatrix(n, p, 5), qraux(p), work(p), y(n, 1.0), qty(n), b(p);
  // Column 1 counted from 0 is cleared, so the second diagonal element of R is zero. info counts
  // from 1 and must come back as 2.
  for (int32_t i = 0; i < n; ++i) x[size_t(1) * n + i] = 0;
  std::vector<int32_t> jpvt(p, 0);
  const int32_t job = 0, solve = 100;
  LinpackQrDecompose(x.data(), &n, &n, &p, qraux.data(), jpvt.data(), work.data(), &job);
  int32_t info = 0;
  LinpackQrApply(x.data(), &n, &n, &p, qraux.data(), y.data(), nullptr, qty.data(), b.data(), nullptr, nullptr,
                 &solve, &info);
  EXPECT_EQ(info, 2);
}

class SvdShapes : public ::testing::TestWithParam<Shape> {};

// U S V' = A, U and V orthonormal, s descending and non-negative; a zero
// column shows up as the last singular value.
TEST_P(SvdShapes, DecomposesWithOrderedValues) {
  const auto [n, p, zero] = GetParam();
  // The leading dimension stays 15 for smaller matrices too, so a kernel that confuses ld with n
  // reads the zero padding and fails the reconstruction.
  const int32_t ld = 15;
  std::vector<double> a(size_t(ld) * p, 0.0), s(p + 1), e(p + 1), v(size_t(ld) * p), work(n + 1);
  const std::vector<double> r = RandomMatrix(n, p, 11);
  for (int32_t j = 0; j < p; ++j)
    for (int32_t i = 0; i < n; ++i) a[size_t(j) * ld + i] = j == zero ? 0 : r[size_t(j) * n + i];
  std::vector<double> x = a;
  // Job 21 asks for the first min(n, p) left vectors and for V. The left vectors are written over
  // x, which is why a keeps the input.
  const int32_t job = 21;
  int32_t info = -1;
  LinpackSvd(x.data(), &ld, &n, &p, s.data(), e.data(), x.data(), &ld, v.data(), &ld, work.data(), &job, &info);
  ASSERT_EQ(info, 0);
  const int32_t k = std::min(n, p);
  for (int32_t j = 0; j < k; ++j) {
    EXPECT_GE(s[j], 0);
    if (j) {
      EXPECT_LE(s[j], s[j - 1]);
    }
  }
  // Clearing one column of the 6 x 6 matrix leaves rank 5, and with descending order the zero must
  // be the sixth value.
  if (zero >= 0) {
    EXPECT_NEAR(s[k - 1], 0, 1e-14);
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < p; ++j) {
      double t = 0;
      for (int32_t c = 0; c < k; ++c) t += x[size_t(c) * ld + i] * s[c] * v[size_t(c) * ld + j];
      EXPECT_NEAR(t, a[size_t(j) * ld + i], 1e-13);
    }
  // V is p x p even when n < p, so for the 4 x 6 shape this also covers the two columns that the
  // reconstruction doesn't use.
  for (int32_t c1 = 0; c1 < p; ++c1)
    for (int32_t c2 = 0; c2 < p; ++c2) {
      double t = 0;
      for (int32_t i = 0; i < p; ++i) t += v[size_t(c1) * ld + i] * v[size_t(c2) * ld + i];
      EXPECT_NEAR(t, c1 == c2 ? 1 : 0, 1e-13);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SvdShapes,
                         ::testing::Values(Shape{3, 3, -1}, Shape{15, 15, -1}, Shape{10, 6, -1}, Shape{6, 6, 3},
                                           Shape{4, 6, -1}));

// A singular value can't be negative, so the sign of -2.5 has to move into one of the vectors. The
// test accepts it in either and checks the product. After the call x holds the left vector, not
// the input.
TEST(Svd, OneByOneGivesTheAbsoluteValue) {
  double x = -2.5, s[2], e[2], v = 0, work[2];
  const int32_t one = 1, job = 21;
  int32_t info = -1;
  LinpackSvd(&x, &one, &one, &one, s, e, &x, &one, &v, &one, work, &job, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(s[0], 2.5);
  EXPECT_EQ(std::fabs(v), 1.0);
  EXPECT_EQ(x * s[0] * v, -2.5);
}

}  // namespace
