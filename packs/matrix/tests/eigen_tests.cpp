// The eigenvalue functions through the engine: the named examples, the
// routes and their checks, residuals A·v = λ·v and A·v = λ·B·v with unit
// columns, the order of conjugate pairs, the iteration limits, and the
// committed numpy/scipy eigenvalues of matrices that are hard to get right.
#include <cmath>
#include <fstream>
#include <sstream>

#include "packs/matrix/tests/eigen_support.h"

namespace vornp2_test {
namespace {

TEST_F(PackTest, EigenvaluesOfTheNamedExamples) {
  // Symmetric: the QL iteration leaves 1 first here, imaginary parts 0.
  std::vector<cplx> w = Values(Ok("eigenvals", {Rows(2, 2, {2, 1, 1, 2})}));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[0].real(), 1, 4 * kEps);
  EXPECT_NEAR(w[1].real(), 3, 8 * kEps);
  EXPECT_EQ(w[0].imag(), 0);
  EXPECT_EQ(w[1].imag(), 0);

  // A rotation: i first, -i second.
  w = Values(Ok("eigenvals", {Rows(2, 2, {0, -1, 1, 0})}));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(std::abs(w[0] - cplx(0, 1)), 0, 4 * kEps);
  EXPECT_NEAR(std::abs(w[1] - cplx(0, -1)), 0, 4 * kEps);

  Value v = Ok("eigenvecs", {Rows(2, 2, {1, 0, 0, 1})});
  ASSERT_TRUE(v.matrix().complex());
  EXPECT_EQ(MaxDiff({1, 0, 0, 1}, v.matrix()), 0);

  for (const Value& one : {Value(Rows(1, 1, {-7.5})), Value(ComplexRows(1, 1, {{2, -3}}))}) {
    w = Values(Ok("eigenvals", {one}));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], one.matrix().cat(0, 0));
    Value u = Ok("eigenvecs", {one});
    EXPECT_EQ(u.matrix().cat(0, 0), cplx(1, 0));
  }
}

TEST_F(PackTest, NearlySymmetricMatrixTakesTheGeneralRoute) {
  // A last-bit difference below the diagonal: the general route balances
  // and reduces to Hessenberg form, which orders these values differently
  // from the QL iteration.
  Matrix sym = Rows(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
  Matrix near = sym;
  near.re[1] = std::nextafter(1.0, 2.0);  // element (1, 0)
  std::vector<cplx> ws = Values(Ok("eigenvals", {sym}));
  std::vector<cplx> wn = Values(Ok("eigenvals", {near}));
  EXPECT_LT(SetDistance(ws, wn), 1e-14);
  EXPECT_NE(ws, wn);
}

TEST_F(PackTest, ConjugatePairsSitTogetherPositiveImaginaryFirst) {
  // A random real matrix with several complex pairs.
  Matrix a = RandomMatrix(7, 7, 31);
  std::vector<cplx> w = Values(Ok("eigenvals", {a}));
  Matrix v = Ok("eigenvecs", {a}).matrix();
  int pairs = 0;
  for (size_t j = 0; j < w.size(); ++j) {
    if (w[j].imag() == 0) continue;
    ASSERT_GT(w[j].imag(), 0) << "position " << j;
    ASSERT_LT(j + 1, w.size());
    EXPECT_EQ(w[j + 1], std::conj(w[j]));
    for (uint32_t i = 0; i < v.rows; ++i)
      EXPECT_NEAR(std::abs(v.cat(i, uint32_t(j + 1)) - std::conj(v.cat(i, uint32_t(j)))), 0, 1e-15);
    ++pairs;
    ++j;
  }
  EXPECT_GE(pairs, 1);
}

// Every route of eigenvecs and genvecs: unit columns whose element of largest
// modulus is real and positive, and small residuals.
struct RouteCase {
  const char* label;
  std::function<Matrix()> a;
  std::function<Matrix()> b;  // set for genvecs
};

Matrix SymmetricRandom(uint32_t n, uint64_t seed) {
  Matrix r = RandomMatrix(n, n, seed);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < i; ++j) r.re[i + size_t(j) * n] = r.re[j + size_t(i) * n];
  return r;
}

Matrix ComplexRandom(uint32_t n, uint64_t seed, bool hermitian = false) {
  Matrix re = RandomMatrix(n, n, seed), im = RandomMatrix(n, n, seed + 1);
  if (hermitian)
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j <= i; ++j) {
        re.re[i + size_t(j) * n] = re.re[j + size_t(i) * n];
        im.re[i + size_t(j) * n] = i == j ? 0 : -im.re[j + size_t(i) * n];
      }
  return Matrix::Complex(n, n, re.re, im.re);
}

class RouteTest : public PackTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, UnitColumnsWithSmallResiduals) {
  const RouteCase& c = GetParam();
  Matrix a = c.a();
  Matrix v;
  std::vector<cplx> w;
  std::optional<Matrix> b;
  if (c.b) {
    b = c.b();
    v = Ok("genvecs", {a, *b}).matrix();
    w = Values(Ok("genvals", {a, *b}));
    ASSERT_EQ(v.cols, w.size());
  } else {
    v = Ok("eigenvecs", {a}).matrix();
    w = RayleighQuotients(a, v);
    ASSERT_EQ(v.cols, a.cols);
    EXPECT_LT(SetDistance(w, Values(Ok("eigenvals", {a}))), 1e-9 * (1 + MaxAbs(a)));
  }
  ASSERT_TRUE(v.complex());
  // genvecs keeps the sign or phase the back-substitution gave.
  ExpectUnitColumns(v, !c.b);
  EXPECT_LT(MaxResidual(a, v, w, b ? &*b : nullptr), 64 * kEps * a.rows);
}

const RouteCase kRoutes[] = {
    {"symmetric1", [] { return Rows(1, 1, {3}); }, nullptr},
    {"symmetric2", [] { return Rows(2, 2, {2, 1, 1, 2}); }, nullptr},
    {"symmetric_repeated", [] { return Rows(3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 5}); }, nullptr},
    {"symmetric30", [] { return SymmetricRandom(30, 41); }, nullptr},
    {"general5", [] { return RandomMatrix(5, 5, 42); }, nullptr},
    {"general40", [] { return RandomMatrix(40, 40, 43, -3, 3); }, nullptr},
    {"general_isolated", [] { return Rows(4, 4, {4, 1, 2, 3, 0, 5, 0, 0, 1, 2, 3, 4, 0, 0, 0, 6}); }, nullptr},
    {"general_graded", [] { return Rows(3, 3, {1, 1e6, 0, 1e-6, 1, 1e6, 0, 1e-6, 1}); }, nullptr},
    {"general_triangular", [] { return Rows(3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 6}); }, nullptr},
    {"complex1", [] { return ComplexRows(1, 1, {{0, 2}}); }, nullptr},
    {"complex6", [] { return ComplexRandom(6, 44); }, nullptr},
    {"complex30", [] { return ComplexRandom(30, 46); }, nullptr},
    {"hermitian8", [] { return ComplexRandom(8, 48, true); }, nullptr},
    {"complex_triangular", [] { return ComplexRows(3, 3, {{1, 1}, 2, 3, 0, {0, 4}, 5, 0, 0, {-6, 1}}); }, nullptr},
    {"gen_identity_b", [] { return RandomMatrix(6, 6, 51); }, [] { return Rows(6, 6, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}); }},
    {"gen_random12", [] { return RandomMatrix(12, 12, 52); }, [] { return RandomMatrix(12, 12, 53); }},
    {"gen_random40", [] { return RandomMatrix(40, 40, 54); }, [] { return RandomMatrix(40, 40, 55); }},
    {"gen_singular_b", [] { return RandomMatrix(5, 5, 56); }, [] { return Rows(5, 5, {1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0}); }},
    {"gen_rotation", [] { return Rows(2, 2, {0, 1, -1, 0}); }, [] { return Rows(2, 2, {2, 1, 0, 1}); }},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PackTest, EigenChecksAndEdgeCases) {
  Matrix wide = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix tall = Rows(3, 2, {1, 2, 3, 4, 5, 6});
  for (const char* f : {"eigenvals", "eigenvecs"}) {
    SCOPED_TRACE(f);
    Fails(f, {wide}, 33, 1);
    Fails(f, {tall}, 337, 0);
    Fails(f, {ComplexRows(3, 2, {{1, 1}, 2, 3, 4, 5, 6})}, 337, 0);
  }
  Matrix i2 = Rows(2, 2, {1, 0, 0, 1}), z2 = Rows(2, 2, {0, 0, 0, 0});
  for (const char* f : {"genvals", "genvecs"}) {
    SCOPED_TRACE(f);
    Fails(f, {tall, tall}, 33, 1);
    // A square, B 3 x 3: the numerics refuse the sizes.
    Fails(f, {i2, Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})}, 338, 0);
    Fails(f, {i2, tall}, 337, 0);
    // B = 0, A = I: the exchanged problem has only μ = 0.
    Fails(f, {i2, z2}, 49, 0);
  }
  // Two zero matrices: every position is 0/0, and each counts as 0.
  std::vector<cplx> w = Values(Ok("genvals", {Rows(3, 3, std::vector<double>(9, 0.0)), Rows(3, 3, std::vector<double>(9, 0.0))}));
  EXPECT_EQ(w, std::vector<cplx>(3, 0.0));
  // A = I, B = diag(1, 0): the infinite eigenvalue is left out.
  w = Values(Ok("genvals", {i2, Rows(2, 2, {1, 0, 0, 0})}));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NEAR(std::abs(w[0] - 1.0), 0, 4 * kEps);
  // Both singular: the direct problem, whose infinite eigenvalue is left out.
  w = Values(Ok("genvals", {Rows(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 2}), Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0})}));
  EXPECT_LT(SetDistance(w, {1.0, 0.0}), 1e-15);
  // genvals(A, I) gives the eigenvalues of A.
  Matrix a = RandomMatrix(6, 6, 61);
  EXPECT_LT(SetDistance(Values(Ok("genvals", {a, Rows(6, 6, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})})),
                        Values(Ok("eigenvals", {a}))),
            1e-13);
}

TEST_F(PackTest, ExchangedProblemKeepsPurelyImaginaryMu) {
  // B singular, A not: B·v = μ·A·v has μ = ±i/2 besides μ = 0, so the
  // original problem has the finite eigenvalues λ = 1/μ = ∓2i. A test on the
  // real part of μ alone would drop them and report no solution.
  Matrix a = Rows(3, 3, {0, -2, 0, 2, 0, 0, 0, 0, 1});
  Matrix b = Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0});
  std::vector<cplx> w = Values(Ok("genvals", {a, b}));
  EXPECT_LT(SetDistance(w, {cplx(0, 2), cplx(0, -2)}), 1e-14);
  Matrix v = Ok("genvecs", {a, b}).matrix();
  ASSERT_EQ(v.cols, 2u);
  ExpectUnitColumns(v, false);
  EXPECT_LT(MaxResidual(a, v, w, &b), 1e-14);
}

TEST_F(PackTest, GeneralizedValuesDoNotDependOnTheScale) {
  // Roundoff cleaning measured against each matrix's norm: the pencil of
  // matrices of 1e-20 has the eigenvalues of the one of size 1.
  Matrix a = RandomMatrix(4, 4, 71), b = RandomMatrix(4, 4, 72);
  Matrix sa = a, sb = b;
  for (double& x : sa.re) x *= 1e-20;
  for (double& x : sb.re) x *= 1e-20;
  std::vector<cplx> w = Values(Ok("genvals", {a, b}));
  EXPECT_LT(SetDistance(w, Values(Ok("genvals", {sa, sb}))), 1e-12 * (1 + std::abs(w[0])));
}

TEST_F(PackTest, ExtremeMagnitudesOnEveryRoute) {
  // Subnormal numbers would keep the convergence tests from ever passing,
  // large ones overflow the shifts: each route scales by a power of two.
  Matrix base = Rows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
  Matrix cbase = ComplexRows(3, 3, {{1, 1}, 2, 3, 4, {5, -1}, 6, 7, 8, 10});
  Matrix sym = Rows(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
  std::vector<cplx> w0 = Values(Ok("eigenvals", {base})), c0 = Values(Ok("eigenvals", {cbase}));
  std::vector<cplx> s0 = Values(Ok("eigenvals", {sym}));
  for (double s : {1e-310, 1e-200, 1e200, 1e305}) {
    SCOPED_TRACE(s);
    auto scaled = [s](Matrix m) {
      for (double& x : m.re) x *= s;
      for (double& x : m.im) x *= s;
      return m;
    };
    auto unscaled = [s](std::vector<cplx> w) {
      for (cplx& z : w) z /= s;
      return w;
    };
    // Subnormal inputs keep only a few digits.
    double tol = s < 1e-300 ? 1e-10 : 1e-13;
    EXPECT_LT(SetDistance(unscaled(Values(Ok("eigenvals", {scaled(base)}))), w0), tol * 20);
    EXPECT_LT(SetDistance(unscaled(Values(Ok("eigenvals", {scaled(cbase)}))), c0), tol * 20);
    EXPECT_LT(SetDistance(unscaled(Values(Ok("eigenvals", {scaled(sym)}))), s0), tol * 20);
    ExpectUnitColumns(Ok("eigenvecs", {scaled(base)}).matrix());
    ExpectUnitColumns(Ok("eigenvecs", {scaled(cbase)}).matrix());
    Matrix i3 = Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_LT(SetDistance(Values(Ok("genvals", {scaled(base), scaled(i3)})), w0), tol * 20);
  }
}

// numpy/scipy eigenvalues of hard cases, committed as data.
struct DataCase {
  std::string name, kind;
  Matrix a, b;
  std::vector<cplx> values;
};

std::vector<DataCase> LoadCases() {
  std::ifstream in(std::string(MATRIX_TEST_DATA) + "/eigen.txt");
  std::vector<DataCase> out;
  std::string line;
  auto read_matrix = [&](uint32_t n) {
    std::vector<double> rm(size_t(n) * n);
    for (double& x : rm) in >> x;
    return Rows(n, n, rm);
  };
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) != 0) continue;
    std::istringstream h(line.substr(5));
    DataCase c;
    uint32_t n = 0;
    h >> c.name >> c.kind >> n;
    c.a = read_matrix(n);
    if (c.kind == "gen") c.b = read_matrix(n);
    std::string word;
    size_t k = 0;
    in >> word >> k;
    for (size_t q = 0; q < k; ++q) {
      double re, im;
      in >> re >> im;
      c.values.emplace_back(re, im);
    }
    out.push_back(c);
  }
  return out;
}

TEST_F(PackTest, MatchesCommittedReferenceValues) {
  std::vector<DataCase> cases = LoadCases();
  ASSERT_GE(cases.size(), 10u);
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<cplx> w = c.kind == "gen" ? Values(Ok("genvals", {c.a, c.b})) : Values(Ok("eigenvals", {c.a}));
    ASSERT_EQ(w.size(), c.values.size());
    // A defective eigenvalue of multiplicity k moves by about eps^(1/k).
    bool defective = c.name == "jordan3" || c.name == "companion_double_root";
    double tol = defective ? 1e-4 : 1e-12 * (1 + MaxAbs(c.a));
    EXPECT_LT(SetDistance(w, c.values), tol);
  }
}

TEST_F(PackTest, ComplexNormsOfExtremeMagnitudes) {
  // The Hermitian route scales by a power of two before forming Aᴴ·A.
  for (double s : {1e-300, 1e-160, 1.0, 1e160, 1e300}) {
    SCOPED_TRACE(s);
    Matrix a = ComplexRows(2, 2, {{3 * s, 4 * s}, 0, 0, {s, 0}});
    EXPECT_NEAR(Ok("norm2", {a}).real() / s, 5, 1e-14 * 5);
    EXPECT_NEAR(Ok("cond2", {a}).real(), 5, 1e-13 * 5);
  }
}

}  // namespace
}  // namespace vornp2_test
