// The pack against reference LAPACK, linked into this test program only:
// singular values, rank, generalized inverse, solutions, Cholesky and QR
// factors, norms and condition numbers, on random, ill-conditioned,
// rank-deficient, tall and 1 x 1 inputs.
#include <cmath>

#include "packs/matrix/tests/pack_fixture.h"

extern "C" {
// These follow the Fortran calling convention: every argument goes by pointer and arrays are
// column-major. The trailing size_t values are the hidden lengths of the character arguments, one
// for each, so dgesvd_ takes two, dpotrf_ one and dgesv_ none.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
             double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
             const int* lwork, int* info, size_t, size_t);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
// std::complex<double> stores the real and imaginary part side by side, which matches Fortran's
// double complex, so vectors of it can be passed directly. zgesvd_ needs an additional real
// workspace, rwork.
void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda, int* ipiv,
            std::complex<double>* b, const int* ldb, int* info);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, std::complex<double>* a,
             const int* lda, double* s, std::complex<double>* u, const int* ldu, std::complex<double>* vt,
             const int* ldvt, std::complex<double>* work, const int* lwork, double* rwork, int* info, size_t,
             size_t);
}

namespace vornp2_test {
namespace {

// The spacing of doubles just above 1, 2^-52; the error bounds below are multiples of it.
constexpr double kEps = 2.220446049250313e-16;

// Singular values by LAPACK, largest first; U and V^T column-major when asked.
std::vector<double> LapackSvd(const Matrix& a, std::vector<double>* u = nullptr, std::vector<double>* vt = nullptr) {
  // With k the smaller dimension, U is m x k and V^T is k x n. Their leading dimensions are
  // therefore m and k, which callers need for indexing.
  int m = int(a.rows), n = int(a.cols), k = std::min(m, n);
  // dgesvd_ destroys its input, so it works on a copy. a.re must hold the columns without gaps,
  // because m is passed as the leading dimension.
  std::vector<double> work_a = a.re, s(static_cast<size_t>(k)), uu(size_t(m) * k), vv(size_t(k) * n);
  int lwork = -1, info = 0;
  double q;
  // The one letter chosen from u serves both factors, so vt receives V^T only if u is asked for as
  // well.
  const char* job = u ? "S" : "N";
  // With lwork = -1 this call computes nothing but the best workspace size, which it returns in q.
  // The second call does the work.
  dgesvd_(job, job, &m, &n, work_a.data(), &m, s.data(), uu.data(), &m, vv.data(), &k, &q, &lwork, &info, 1, 1);
  lwork = int(q);
  std::vector<double> work(static_cast<size_t>(lwork));
  dgesvd_(job, job, &m, &n, work_a.data(), &m, s.data(), uu.data(), &m, vv.data(), &k, work.data(), &lwork, &info,
          1, 1);
  // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a value.
  EXPECT_EQ(info, 0);
  if (u) *u = uu;
  if (vt) *vt = vv;
  return s;
}

// Entries 1 / (i + j + 1) with zero-based indexes. The matrix is the classic ill-conditioned
// example: at n = 10 its condition number is about 1.6e13, although it is regular.
Matrix Hilbert(uint32_t n) {
  std::vector<double> h(size_t(n) * n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) h[i + size_t(j) * n] = 1.0 / (i + j + 1);
  return Matrix::Real(n, n, h);
}

// The product of an m x r and an r x n factor has rank r at most. The second factor gets a shifted
// seed so that the two do not start from the same random sequence. Product returns complex
// numbers, but both factors are real, so the real parts are enough.
Matrix LowRank(uint32_t m, uint32_t n, uint32_t r, uint64_t seed) {
  std::vector<cplx> p = Product(RandomMatrix(m, r, seed), RandomMatrix(r, n, seed + 7));
  std::vector<double> re(p.size());
  for (size_t k = 0; k < p.size(); ++k) re[k] = p[k].real();
  return Matrix::Real(m, n, re);
}

// full_rank marks inputs whose smallest singular value may be divided by. Tests that need an
// inverse, a unique solution or a unique triangle skip the others.
struct RefCase {
  const char* label;
  std::function<Matrix()> make;
  bool full_rank;
};

// The large entries stop at 1e150 because the Cholesky test squares them: 1e300, summed over six
// rows, still stays below the largest double of about 1.8e308.
const RefCase kCases[] = {
    {"one", [] { return Rows(1, 1, {7.25}); }, true},
    {"random3", [] { return RandomMatrix(3, 3, 11); }, true},
    {"random10", [] { return RandomMatrix(10, 10, 12, -5, 5); }, true},
    {"random40", [] { return RandomMatrix(40, 40, 13); }, true},
    {"tall20x7", [] { return RandomMatrix(20, 7, 14); }, true},
    {"hilbert10", [] { return Hilbert(10); }, true},
    {"rank3of8", [] { return LowRank(8, 8, 3, 15); }, false},
    {"wide4x9rank2", [] { return LowRank(4, 9, 2, 16); }, false},
    {"large_entries", [] { return RandomMatrix(6, 6, 17, -1e150, 1e150); }, true},
};

class ReferenceTest : public PackTest, public ::testing::WithParamInterface<RefCase> {};

TEST_P(ReferenceTest, SingularValuesAndRank) {
  Matrix a = GetParam().make();
  // Transposing keeps the singular values, so a wide input is turned for svds and for the
  // reference. The rank below is still asked of the input as given.
  Matrix tall = a.rows >= a.cols ? a : Transpose(a);
  std::vector<double> s = LapackSvd(tall);
  Value w = Ok("svds", {tall});
  ASSERT_EQ(w.matrix().re.size(), s.size());
  for (size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(w.matrix().re[k], s[k], 64 * kEps * s[0]) << "value " << k;
  // Inputs that are not square are replaced by the 2 x 2 Hilbert matrix for this check, and the
  // expected value switches along with them.
  EXPECT_NEAR(Ok("norm2", {a.rows == a.cols ? a : Hilbert(2)}).real(),
              a.rows == a.cols ? s[0] : LapackSvd(Hilbert(2))[0], 64 * kEps * s[0]);
  int rank = 0;
  // Counts the values above max(m, n) * eps relative to the largest. For hilbert10 the cutoff is
  // about 2.2e-15 and the smallest ratio about 6e-14, so all ten count.
  for (double x : s) rank += x > s[0] * std::max(a.rows, a.cols) * kEps;
  EXPECT_EQ(Ok("rank", {a}).real(), rank);
  if (a.rows == a.cols && GetParam().full_rank) {
    // The relative bound below grows with c. For hilbert10, 64 * kEps * c is about 0.23, so hardly
    // more than the magnitude is checked there, while a well-conditioned input is held to nearly
    // 1e-12.
    double c = s.front() / s.back();
    // The smallest value carries an absolute error of a few eps * s1.
    EXPECT_NEAR(Ok("cond2", {a}).real(), c, c * (1e-12 + 64 * kEps * c));
  }
}

TEST_P(ReferenceTest, GeneralizedInverseMatchesLapack) {
  Matrix a = GetParam().make();
  int m = int(a.rows), n = int(a.cols), k = std::min(m, n);
  std::vector<double> u, vt;
  std::vector<double> s = LapackSvd(a, &u, &vt);
  // The cutoff is relative to the largest value but is passed on as an absolute number. It drops
  // rounding noise in the low-rank inputs, and also the smallest genuine values of hilbert10.
  double tol = s[0] * 1e-9;
  // pinv = V diag(1/s) U^T over the values above tol.
  std::vector<double> x(size_t(n) * m, 0.0);
  for (int l = 0; l < k; ++l) {
    if (s[l] <= tol) continue;
    // vt[l + i * k] is element (i, l) of V and u[j + l * m] is element (j, l) of U, so each pass
    // adds one rank-one term to the n x m result.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) x[i + size_t(j) * n] += vt[l + size_t(i) * k] * u[j + size_t(l) * m] / s[l];
  }
  // Has to precede the call: geninv uses the engine's tolerance, and both sides must drop the same
  // singular values for their inverses to agree.
  e.SetTolerance(tol);
  Value g = Ok("geninv", {a});
  ASSERT_EQ(g.matrix().rows, a.cols);
  ASSERT_EQ(g.matrix().cols, a.rows);
  double big = 0;
  for (double v : x) big = std::max(big, std::abs(v));
  // Values at or below tol are not inverted, so the condition number that matters never exceeds
  // 1e9.
  double cond = s[0] / std::max(tol, s[size_t(k) - 1]);
  for (size_t q = 0; q < x.size(); ++q) EXPECT_NEAR(g.matrix().re[q], x[q], 1e-12 * cond * big) << q;
}

TEST_P(ReferenceTest, SolutionMatchesLapack) {
  Matrix a = GetParam().make();
  if (a.rows != a.cols || !GetParam().full_rank) GTEST_SKIP();
  int n = int(a.rows), one = 1, info = 0;
  std::vector<double> lu = a.re, b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[size_t(i)] = std::sin(i + 1.0);
  // dgesv_ overwrites b with the solution, so the right-hand side is copied for the pack
  // beforehand.
  std::vector<double> v = b;
  std::vector<int> piv(static_cast<size_t>(n));
  dgesv_(&n, &one, lu.data(), &n, piv.data(), b.data(), &n, &info);
  ASSERT_EQ(info, 0);
  Value x = Ok("lsolve", {a, Matrix::Column(v)});
  // The error of a solution grows with the condition number, which is why the bound below contains
  // it instead of a fixed tolerance.
  std::vector<double> s = LapackSvd(a);
  double cond = s.front() / s.back();
  double big = 0;
  for (double y : b) big = std::max(big, std::abs(y));
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x.matrix().re[size_t(i)], b[size_t(i)], 64 * cond * kEps * big) << i;

  // cond1 = norm1(A) * norm1(inverse(A)), the inverse by LAPACK.
  std::vector<double> inv = a.re;
  // dgetri_ needs the factors and pivots from this call, so a.re is factored afresh here. Its own
  // info also reports a zero pivot, so one check after both is enough.
  dgetrf_(&n, &n, inv.data(), &n, piv.data(), &info);
  int lwork = n * 64;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgetri_(&n, inv.data(), &n, piv.data(), work.data(), &lwork, &info);
  ASSERT_EQ(info, 0);
  // The largest column sum of absolute values: for rows (1, 2) and (3, 4) the sums are 4 and 6, so
  // the norm is 6.
  auto norm1 = [n](const std::vector<double>& m) {
    double best = 0;
    for (int j = 0; j < n; ++j) {
      double c = 0;
      for (int i = 0; i < n; ++i) c += std::abs(m[size_t(i) + size_t(j) * n]);
      best = std::max(best, c);
    }
    return best;
  };
  double c1 = norm1(a.re) * norm1(inv);
  EXPECT_NEAR(Ok("cond1", {a}).real(), c1, 64 * cond * kEps * c1);
}

TEST_P(ReferenceTest, CholeskyMatchesLapack) {
  Matrix a = GetParam().make();
  int n = int(a.cols), info = 0;
  // The transpose times the matrix is symmetric but only semidefinite when the input lacks full
  // rank. Adding scale to the diagonal makes it positive definite, so every input can be used
  // here, wide ones included.
  std::vector<cplx> g = Product(Transpose(a), a);
  double scale = MaxAbs(a) * MaxAbs(a);
  std::vector<double> mr(g.size());
  for (size_t k = 0; k < g.size(); ++k) mr[k] = g[k].real();
  // i * (n + 1) steps along the diagonal: 0, 4, 8 for n = 3.
  for (int i = 0; i < n; ++i) mr[size_t(i) * (n + 1)] += scale;
  std::vector<double> l = mr;
  dpotrf_("L", &n, l.data(), &n, &info, 1);
  ASSERT_EQ(info, 0);
  Value r = Ok("cholesky", {Matrix::Real(uint32_t(n), uint32_t(n), mr)});
  // Only the lower triangle is compared, because dpotrf_ with "L" leaves the other half of its
  // input in place. The factor with a positive diagonal is unique, so no signs need matching.
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      EXPECT_NEAR(r.matrix().re[size_t(i) + size_t(j) * n], l[size_t(i) + size_t(j) * n], 1e-13 * std::sqrt(scale * n));
}

TEST_P(ReferenceTest, QRTriangleMatchesLapackUpToRowSigns) {
  Matrix a = GetParam().make();
  if (!GetParam().full_rank || a.rows < a.cols) GTEST_SKIP();
  int m = int(a.rows), n = int(a.cols), info = 0;
  // dgeqrf_ overwrites f with R on and above the diagonal and with its reflectors below it.
  std::vector<double> f = a.re, tau(static_cast<size_t>(n));
  int lwork = 64 * n;
  std::vector<double> work(static_cast<size_t>(lwork));
  dgeqrf_(&m, &n, f.data(), &m, tau.data(), work.data(), &lwork, &info);
  ASSERT_EQ(info, 0);
  Value qr = Ok("qr", {a});
  // The result holds the m x m factor Q followed by the m x n factor R. For tall20x7 it has 27
  // columns and R starts at column 20.
  Matrix R = Block(qr.matrix(), 0, uint32_t(m), uint32_t(m), uint32_t(n));
  double big = MaxAbs(a) * std::sqrt(double(m));
  for (int i = 0; i < n; ++i) {
    // At full rank, R is determined up to the sign of each row, so the diagonal elements decide
    // whether a row must be flipped. f[i * (m + 1)] is that element in column-major storage with
    // leading dimension m.
    double sign = (R.at(uint32_t(i), uint32_t(i)) >= 0) == (f[size_t(i) * (m + 1)] >= 0) ? 1 : -1;
    for (int j = i; j < n; ++j)
      EXPECT_NEAR(R.at(uint32_t(i), uint32_t(j)), sign * f[size_t(i) + size_t(j) * m], 1e-12 * big) << i << "," << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Complex solutions and 2-norms against LAPACK's complex routines.
TEST_F(PackTest, ComplexSolutionAndNormMatchLapack) {
  // A fixed seed repeats the same matrices on each run, so a failure can be reproduced.
  std::mt19937_64 g(21);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1, 4, 12}) {
    std::vector<cplx> z(size_t(n) * n), v(static_cast<size_t>(n));
    for (cplx& c : z) c = {u(g), u(g)};
    for (cplx& c : v) c = {u(g), u(g)};
    std::vector<double> re(z.size()), im(z.size()), vre(v.size()), vim(v.size());
    for (size_t k = 0; k < z.size(); ++k) re[k] = z[k].real(), im[k] = z[k].imag();
    for (size_t k = 0; k < v.size(); ++k) vre[k] = v[k].real(), vim[k] = v[k].imag();
    Matrix a = Matrix::Complex(uint32_t(n), uint32_t(n), re, im);
    // Copies, since zgesv_ replaces the matrix by its factors and the right-hand side by the
    // solution, while z is needed again for the norms.
    std::vector<cplx> lu = z, b = v;
    std::vector<int> piv(static_cast<size_t>(n));
    int one = 1, info = 0;
    zgesv_(&n, &one, lu.data(), &n, piv.data(), b.data(), &n, &info);
    ASSERT_EQ(info, 0);
    Value x = Ok("lsolve", {a, Matrix::Complex(uint32_t(n), 1, vre, vim)});
    for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(x.matrix().cat(uint32_t(i), 0) - b[size_t(i)]), 1e-11) << n;

    std::vector<cplx> w = z, work(static_cast<size_t>(8 * n));
    std::vector<double> s(static_cast<size_t>(n)), rwork(static_cast<size_t>(5 * n));
    int lwork = 8 * n;
    cplx dummy;
    int ld = 1;
    // With "N" for both jobs no singular vectors are formed, so one dummy element with leading
    // dimension 1 stands in for U and V^T.
    zgesvd_("N", "N", &n, &n, w.data(), &n, s.data(), &dummy, &ld, &dummy, &ld, work.data(), &lwork, rwork.data(),
            &info, 1, 1);
    ASSERT_EQ(info, 0);
    EXPECT_NEAR(Ok("norm2", {a}).real(), s[0], 1e-13 * s[0]);
    // Looser than the norm check above: the smallest singular value has an absolute error in
    // proportion to the largest, so its relative error is greater.
    EXPECT_NEAR(Ok("cond2", {a}).real(), s[0] / s.back(), 1e-10 * s[0] / s.back());
  }
}

}  // namespace
}  // namespace vornp2_test
