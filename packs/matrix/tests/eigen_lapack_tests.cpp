// Eigenvalues against reference LAPACK, linked into this test program only:
// dsyev for symmetric, dgeev for general real, zgeev for complex and dggev
// for generalized problems, on random, graded, triangular, defective and
// 1 x 1 inputs. The pack's values are compared as sets (the orders differ).
#include "packs/matrix/tests/eigen_support.h"

extern "C" {
// These are Fortran entry points: arguments go by pointer and matrices are column-major. The
// trailing size_t values are the hidden lengths of the character arguments, two per routine here,
// so the callers end with 1, 1.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, size_t, size_t);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info,
            size_t, size_t);
void zgeev_(const char* jobvl, const char* jobvr, const int* n, std::complex<double>* a, const int* lda,
            std::complex<double>* w, std::complex<double>* vl, const int* ldvl, std::complex<double>* vr,
            const int* ldvr, std::complex<double>* work, const int* lwork, double* rwork, int* info, size_t, size_t);
void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b, const int* ldb,
            double* alphar, double* alphai, double* beta, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, size_t, size_t);
}

namespace vornp2_test {
namespace {

// LAPACK overwrites its input, so both branches work on copies. The leading dimension of the
// unused eigenvector arrays must still be at least 1, hence `one` with `dummy`. The workspace of
// 64n + 64 lies above the documented minimums; for n = 6 it is 448, where dgeev without vectors
// needs 18.
std::vector<cplx> LapackEigenvalues(const Matrix& a) {
  int n = int(a.rows), info = 0, one = 1, lwork = 64 * n + 64;
  std::vector<cplx> out;
  if (a.complex()) {
    std::vector<cplx> m(a.re.size()), w(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
    for (size_t k = 0; k < m.size(); ++k) m[k] = {a.re[k], a.im[k]};
    // zgeev requires exactly this much real workspace, 2n, and has no length argument with which
    // to check it.
    std::vector<double> rwork(static_cast<size_t>(2 * n));
    cplx dummy;
    zgeev_("N", "N", &n, m.data(), &n, w.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, rwork.data(), &info,
           1, 1);
    out = w;
  } else {
    std::vector<double> m = a.re, wr(static_cast<size_t>(n)), wi(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
    double dummy;
    dgeev_("N", "N", &n, m.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info,
           1, 1);
    for (int k = 0; k < n; ++k) out.emplace_back(wr[size_t(k)], wi[size_t(k)]);
  }
  // A positive info means the QR iteration did not converge. The check is not fatal, so the values
  // are still returned and compared.
  EXPECT_EQ(info, 0);
  return out;
}

// With "L" dsyev reads just the lower triangle, so an unsymmetric matrix would be solved as a
// different, symmetric one without an error. The caller has to establish symmetry first.
std::vector<double> LapackSymmetric(const Matrix& a) {
  int n = int(a.rows), info = 0, lwork = 64 * n + 64;
  std::vector<double> m = a.re, w(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
  dsyev_("N", "L", &n, m.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return w;
}

// Finite generalized eigenvalues (|beta| above roundoff of B).
std::vector<cplx> LapackGeneralized(const Matrix& a, const Matrix& b) {
  // dggev returns each eigenvalue as a fraction, (ar + i·ai) / be, so that an infinite one can be
  // expressed with be = 0.
  int n = int(a.rows), info = 0, one = 1, lwork = 64 * n + 64;
  std::vector<double> ma = a.re, mb = b.re, ar(static_cast<size_t>(n)), ai(static_cast<size_t>(n)), be(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
  double dummy;
  dggev_("N", "N", &n, ma.data(), &n, mb.data(), &n, ar.data(), ai.data(), be.data(), &dummy, &one, &dummy, &one,
         work.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  double bmax = std::max(MaxAbs(b), 1e-300);
  std::vector<cplx> out;
  // The threshold follows the largest element of B. In gen_b_singular that is 3, so a beta up to
  // 3e-12 counts as zero and its value is dropped before the division. That B has rank 3, which
  // leaves at most three finite values of the five.
  for (int k = 0; k < n; ++k)
    if (std::abs(be[size_t(k)]) > 1e-12 * bmax) out.emplace_back(ar[size_t(k)] / be[size_t(k)], ai[size_t(k)] / be[size_t(k)]);
  return out;
}

// Copies the upper triangle onto the lower; m must be square. Element (i, j) is stored at i +
// j·rows, so with 3 rows element (2, 0) at index 2 takes the value of (0, 2) at index 6. The
// parameter is a copy, so the caller's matrix stays as it was.
Matrix Symmetrize(Matrix m) {
  for (uint32_t i = 0; i < m.rows; ++i)
    for (uint32_t j = 0; j < i; ++j) m.re[i + size_t(j) * m.rows] = m.re[j + size_t(i) * m.rows];
  return m;
}

Matrix Complexify(const Matrix& re, uint64_t seed) {
  return Matrix::Complex(re.rows, re.cols, re.re, RandomMatrix(re.rows, re.cols, seed).re);
}

struct LapackCase {
  const char* label;
  // A callable, so the matrix is built when the test runs and not while the table is initialized.
  std::function<Matrix()> a;
  std::function<Matrix()> b;  // generalized when set
  double tolerance;           // relative to the largest eigenvalue modulus
};

class LapackEigenTest : public PackTest, public ::testing::WithParamInterface<LapackCase> {};

TEST_P(LapackEigenTest, EigenvaluesMatchAsSets) {
  const LapackCase& c = GetParam();
  Matrix a = c.a();
  std::vector<cplx> ours, ref;
  // A nullptr entry in the table makes an empty std::function, which tests false here.
  if (c.b) {
    Matrix b = c.b();
    ours = Values(Ok("genvals", {a, b}));
    ref = LapackGeneralized(a, b);
  } else {
    ours = Values(Ok("eigenvals", {a}));
    // The comparison is exact: one differing last bit sends the matrix to dgeev. A 1 x 1 real
    // matrix has nothing to mirror, so general1 is compared with dsyev too.
    bool symmetric = !a.complex() && Symmetrize(a).re == a.re;
    if (symmetric) {
      for (double x : LapackSymmetric(a)) ref.emplace_back(x, 0);
      // Exact zeros are required here, since a real symmetric matrix has real eigenvalues; a tiny
      // imaginary part would fail.
      for (const cplx& z : ours) EXPECT_EQ(z.imag(), 0);
    } else {
      ref = LapackEigenvalues(a);
    }
  }
  double scale = 1e-300;
  for (const cplx& z : ref) scale = std::max(scale, std::abs(z));
  // SetDistance returns infinity for unequal counts; stopping here reports the two sizes instead.
  ASSERT_EQ(ours.size(), ref.size());
  // The bound must be inclusive: the cases with tolerance 0 ask for 0 <= 0, an exact match.
  EXPECT_LE(SetDistance(ours, ref), c.tolerance * scale);
}

// Tolerances widen with size and conditioning. general_defective has the triple eigenvalue 3 in
// one Jordan block, where roundoff moves values by about eps^(1/3), or 6e-6, hence 1e-4. In
// general_graded the off-diagonal products are 1e4 · 1e-4 = 1, so the eigenvalues stay below 3 and
// the error is measured against them, not against 1e4.
const LapackCase kLapackCases[] = {
    {"symmetric1", [] { return Rows(1, 1, {-4}); }, nullptr, 0},
    {"symmetric6", [] { return Symmetrize(RandomMatrix(6, 6, 81)); }, nullptr, 1e-14},
    {"symmetric60", [] { return Symmetrize(RandomMatrix(60, 60, 82, -10, 10)); }, nullptr, 1e-13},
    {"general1", [] { return Rows(1, 1, {2.5}); }, nullptr, 0},
    {"general6", [] { return RandomMatrix(6, 6, 83); }, nullptr, 1e-13},
    {"general60", [] { return RandomMatrix(60, 60, 84); }, nullptr, 1e-12},
    {"general_graded", [] { return Rows(4, 4, {1, 1e4, 0, 0, 1e-4, 1, 1e4, 0, 0, 1e-4, 1, 1e4, 0, 0, 1e-4, 1}); }, nullptr, 1e-12},
    {"general_defective", [] { return Rows(3, 3, {3, 1, 0, 0, 3, 1, 0, 0, 3}); }, nullptr, 1e-4},
    {"complex1", [] { return ComplexRows(1, 1, {{1, -1}}); }, nullptr, 0},
    {"complex6", [] { return Complexify(RandomMatrix(6, 6, 85), 86); }, nullptr, 1e-13},
    {"complex50", [] { return Complexify(RandomMatrix(50, 50, 87), 88); }, nullptr, 1e-12},
    {"gen1", [] { return Rows(1, 1, {3}); }, [] { return Rows(1, 1, {-2}); }, 1e-15},
    {"gen6", [] { return RandomMatrix(6, 6, 89); }, [] { return RandomMatrix(6, 6, 90); }, 1e-11},
    {"gen40", [] { return RandomMatrix(40, 40, 91); }, [] { return RandomMatrix(40, 40, 92); }, 1e-9},
    {"gen_b_singular", [] { return RandomMatrix(5, 5, 93); },
     [] { return Rows(5, 5, {1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0}); }, 1e-11},
};

// The label becomes part of the test name, so labels must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, LapackEigenTest, ::testing::ValuesIn(kLapackCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornp2_test
