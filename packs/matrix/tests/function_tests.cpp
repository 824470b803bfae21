// The worksheet functions through the engine: argument checks with their
// blamed arguments, column padding, the named examples, and the identities
// that each factorization must satisfy.
#include <cmath>

#include "packs/matrix/tests/pack_fixture.h"

namespace vornp2_test {
namespace {

// Calls the worksheet functions through the fixture's engine and checks either the values they
// return or the message and argument number they are refused with. Calls that must succeed go
// through Ok, refused ones mostly through Fails, and tables of cases drive the parameterized
// tests, one test per row. Rows takes its literals row by row, while the re and im vectors
// compared afterwards run column by column, so the same matrix is spelled in a different order as
// input and as expectation. SetTolerance changes state held by the engine e that geninv reads, so
// it has to precede the call that depends on it. The callback made here adds its two arguments, so
// a matrix built from it holds i + j at zero-based (i, j).
auto F2 = [] { return Fn(2, [](const std::vector<Value>& a) { return Value(a[0].real() + a[1].real()); }); };

// Takes the value by copy and marks only that copy. The number inside stays valid, so a refusal of
// WithFlags(Value(2.0), 0x100) can come only from the added flag.
Value WithFlags(Value v, uint32_t flags) {
  v.extra_flags = flags;
  return v;
}

struct CheckCase {
  const char* label;
  const char* function;
  // A factory rather than a ready vector: the values are built when the test body calls args(),
  // not when the table of cases is registered.
  std::function<std::vector<Value>()> args;
  int32_t message;
  int32_t argument;  // from 1; 0 = whole call
};

class ArgumentCheckTest : public PackTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ArgumentCheckTest, RefusedWithMessageOnArgument) {
  const CheckCase& c = GetParam();
  Fails(c.function, c.args(), c.message, c.argument);
}

// Has static storage, so the case lambdas below use it without a capture. It is a valid argument
// for every function that receives it as a matrix, which leaves the other argument or the
// tolerance as the cause of a refusal.
const Matrix kI2 = Rows(2, 2, {1, 0, 0, 1});

// Messages 21 to 24 tell which kind was wanted: scalar, matrix, vector, function. The same fault
// can have one number for real and another for complex input: a tall lu gives 90 or 337, a wrong
// lsolve length 88 or 338. Message 40 blames the count that is too large by itself (9e6 rows), but
// 0 for 3000 x 3000, where only the product of 9,000,000 is too large; diag of 3000 elements needs
// as many and blames its one argument. For cholesky_indefinite the second pivot is 1 - 2 * 2 = -3.
// Labels become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Checks, ArgumentCheckTest,
    ::testing::Values(
        CheckCase{"string_for_matrix", "rank", [] { return std::vector<Value>{Value("abc")}; }, 22, 1},
        CheckCase{"function_for_matrix", "qr", [] { return std::vector<Value>{Value(F2())}; }, 22, 1},
        CheckCase{"odd_scalar_for_matrix", "rank", [] { return std::vector<Value>{WithFlags(Value(1.0), 0x100)}; }, 22, 1},
        CheckCase{"matrix_for_vector", "lsolve", [] { return std::vector<Value>{kI2, Rows(3, 2, {1, 2, 3, 4, 5, 6})}; }, 23, 2},
        CheckCase{"complex_for_real_matrix", "qr", [] { return std::vector<Value>{ComplexRows(1, 2, {{1, 1}, {2, 0}})}; }, 45, 1},
        CheckCase{"complex_scalar_for_real", "rank", [] { return std::vector<Value>{Value(cplx(1, 2))}; }, 45, 1},
        CheckCase{"complex_for_real_second", "rank", [] { return std::vector<Value>{ComplexRows(2, 1, {{0, 1}, {1, 0}})}; }, 45, 1},
        CheckCase{"zero_rows", "matrix", [] { return std::vector<Value>{Value(0.0), Value(3.0), Value(F2())}; }, 42, 1},
        CheckCase{"negative_cols", "matrix", [] { return std::vector<Value>{Value(2.0), Value(-1.0), Value(F2())}; }, 42, 2},
        CheckCase{"integer_too_large", "matrix", [] { return std::vector<Value>{Value(3e9), Value(1.0), Value(F2())}; }, 26, 1},
        CheckCase{"integer_too_small", "matrix", [] { return std::vector<Value>{Value(2.0), Value(-3e9), Value(F2())}; }, 27, 2},
        CheckCase{"not_a_number_count", "matrix", [] { return std::vector<Value>{Value(NAN), Value(1.0), Value(F2())}; }, 44, 1},
        CheckCase{"complex_count", "matrix", [] { return std::vector<Value>{Value(cplx(2, 1)), Value(1.0), Value(F2())}; }, 45, 1},
        CheckCase{"matrix_for_scalar", "matrix", [] { return std::vector<Value>{kI2, Value(1.0), Value(F2())}; }, 21, 1},
        CheckCase{"string_for_scalar", "matrix", [] { return std::vector<Value>{Value(1.0), Value("x"), Value(F2())}; }, 21, 2},
        CheckCase{"odd_flag_for_scalar", "matrix", [] { return std::vector<Value>{WithFlags(Value(2.0), 0x100), Value(1.0), Value(F2())}; }, 21, 1},
        CheckCase{"number_for_function", "matrix", [] { return std::vector<Value>{Value(2.0), Value(1.0), Value(5.0)}; }, 24, 3},
        CheckCase{"function_of_one", "matrix", [] { return std::vector<Value>{Value(2.0), Value(1.0), Value(Fn(1, [](const std::vector<Value>&) { return Value(0.0); }))}; }, 48, 3},
        CheckCase{"function_of_three", "matrix", [] { return std::vector<Value>{Value(2.0), Value(1.0), Value(Fn(3, [](const std::vector<Value>&) { return Value(0.0); }))}; }, 47, 3},
        CheckCase{"rows_too_many", "matrix", [] { return std::vector<Value>{Value(9e6), Value(1.0), Value(F2())}; }, 40, 1},
        CheckCase{"cols_too_many", "matrix", [] { return std::vector<Value>{Value(1.0), Value(9e6), Value(F2())}; }, 40, 2},
        CheckCase{"elements_too_many", "matrix", [] { return std::vector<Value>{Value(3000.0), Value(3000.0), Value(F2())}; }, 40, 0},
        CheckCase{"diag_too_large", "diag", [] { return std::vector<Value>{Matrix::Column(std::vector<double>(3000, 1.0))}; }, 40, 1},
        CheckCase{"lu_wide", "lu", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6})}; }, 33, 1},
        CheckCase{"lu_tall_real", "lu", [] { return std::vector<Value>{Rows(3, 2, {1, 2, 3, 4, 5, 6})}; }, 90, 0},
        CheckCase{"lu_tall_complex", "lu", [] { return std::vector<Value>{ComplexRows(3, 2, {{1, 1}, 2, 3, 4, 5, 6})}; }, 337, 0},
        CheckCase{"cholesky_tall", "cholesky", [] { return std::vector<Value>{Rows(3, 2, {1, 2, 3, 4, 5, 6})}; }, 33, 1},
        CheckCase{"cholesky_indefinite", "cholesky", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 2, 1})}; }, 343, 0},
        CheckCase{"norm1_not_square", "norm1", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6})}; }, 337, 0},
        CheckCase{"cond2_not_square", "cond2", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6})}; }, 337, 0},
        CheckCase{"cond2_singular", "cond2", [] { return std::vector<Value>{Rows(2, 2, {1, 0, 0, 0})}; }, 232, 0},
        CheckCase{"cond1_singular", "cond1", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 2, 4})}; }, 91, 0},
        CheckCase{"condi_singular_complex", "condi", [] { return std::vector<Value>{ComplexRows(2, 2, {{1, 1}, {2, 2}, {1, 0}, {2, 0}})}; }, 340, 0},
        CheckCase{"svds_wide", "svds", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6})}; }, 334, 0},
        CheckCase{"svd_wide", "svd", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6})}; }, 334, 0},
        CheckCase{"lsolve_zero_row", "lsolve", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 0, 0}), Matrix::Column({1, 2})}; }, 91, 0},
        CheckCase{"lsolve_length", "lsolve", [] { return std::vector<Value>{kI2, Matrix::Column({1, 2, 3})}; }, 88, 0},
        CheckCase{"lsolve_length_complex", "lsolve", [] { return std::vector<Value>{kI2, ComplexRows(3, 1, {{1, 1}, 2, 3})}; }, 338, 0},
        CheckCase{"lsolve_not_square", "lsolve", [] { return std::vector<Value>{Rows(2, 3, {1, 2, 3, 4, 5, 6}), Matrix::Column({1, 2})}; }, 90, 0},
        CheckCase{"lsolve_singular_complex", "lsolve", [] { return std::vector<Value>{ComplexRows(2, 2, {{1, 1}, {2, 2}, {2, 2}, {4, 4}}), Matrix::Column({1, 2})}; }, 340, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PackTest, GeninvRefusesNegativeTolerance) {
  e.SetTolerance(-1e-3);
  // The matrix is valid, so the refusal comes from the tolerance. That is engine state and not an
  // argument, hence argument 0.
  Fails("geninv", {kI2}, 101, 0);
}

// Worksheet functions called back by `matrix` that fail: the engine's own
// code, message 0 for status 0, message 21 for a non-scalar value.
TEST_F(PackTest, MatrixCallbackFailures) {
  // The code is captured by value because the returned function outlives this call. The explicit
  // Value return type is needed too: a body that only throws would be deduced as void.
  auto fails_with = [](int32_t code) {
    return Fn(2, [code](const std::vector<Value>&) -> Value { throw engine::EvaluationError{code, "bad"}; });
  };
  // Uses Call instead of Fails because engine_error has to be looked at as well: it tells that 7
  // is the engine's own code and not a message number of the pack. The blamed argument is 3, the
  // callback.
  CallResult r = e.Call("matrix", {Value(2.0), Value(2.0), Value(fails_with(7))});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_TRUE(r.error->engine_error);
  EXPECT_EQ(r.error->message, 7);
  EXPECT_EQ(r.error->argument, 3);
  ExpectClean(r);

  Fails("matrix", {Value(2.0), Value(2.0), Value(fails_with(0))}, 0, 3);
  // A status below -1 has no engine code to pass on: message 25.
  Fails("matrix", {Value(2.0), Value(2.0), Value(fails_with(-2))}, 25, 3);
  // Here the callback succeeds and its result is refused. The number is the same 21 as for a
  // matrix passed as a count, but the blame falls on argument 3.
  Fails("matrix", {Value(2.0), Value(2.0), Value(Fn(2, [](const std::vector<Value>&) { return Value(kI2); }))}, 21, 3);
}

// --- padding ---

struct PadCase {
  // Also compared by name in the test, where "lsolve" gets a second argument, and used as the
  // start of the test's name.
  const char* function;
  Matrix m;
};

class PaddingTest : public PackTest, public ::testing::WithParamInterface<PadCase> {};

// The same matrix, once packed and once with padding between its columns,
// gives identical results.
TEST_P(PaddingTest, ResultIgnoresColumnPadding) {
  Value plain = GetParam().m;
  Value padded = GetParam().m;
  // Only this copy is padded. A routine that stepped from column to column by the row count alone
  // would read the padding as elements and give a different result.
  padded.pad_rows = 3;
  std::vector<Value> a{plain}, b{padded};
  // lsolve is the one function in the table that takes two arguments. The right-hand side has 3
  // elements to match the 3 rows of kR3 and kC3, and is unpadded in both calls.
  if (std::string(GetParam().function) == "lsolve") {
    a.push_back(Matrix::Column({1, 2, 3}));
    b.push_back(Matrix::Column({1, 2, 3}));
  }
  // Both calls must succeed before anything is compared. The comparisons below are exact, without
  // a tolerance: the elements are the same in both layouts, so the arithmetic should be too.
  Value x = Ok(GetParam().function, a);
  Value y = Ok(GetParam().function, b);
  if (x.is_scalar()) {
    EXPECT_EQ(x.scalar(), y.scalar());
  } else {
    ASSERT_TRUE(x.is_matrix() && y.is_matrix());
    EXPECT_EQ(x.matrix().re, y.matrix().re);
    EXPECT_EQ(x.matrix().im, y.matrix().im);
  }
}

// Symmetric with leading minors 4, 19 and 70, so it is positive definite. This lets one matrix
// serve cholesky as well as lsolve, lu and cond2, which need a nonsingular one.
const Matrix kR3 = Rows(3, 3, {4, 1, 2, 1, 5, 3, 2, 3, 6});
// Nonzero imaginary parts make this a complex argument, which qr, rank and the other functions
// with a real check would refuse with 45. Use it only in rows whose function accepts complex
// input.
const Matrix kC3 = ComplexRows(3, 3, {{4, 1}, 1, 2, {1, -1}, 5, {3, 2}, 2, 3, {6, 1}});

INSTANTIATE_TEST_SUITE_P(
    Layouts, PaddingTest,
    ::testing::Values(PadCase{"qr", kR3}, PadCase{"svds", kR3}, PadCase{"svd", kR3}, PadCase{"lsolve", kR3},
                      PadCase{"lsolve", kC3}, PadCase{"lu", kR3}, PadCase{"lu", kC3}, PadCase{"norme", kC3},
                      PadCase{"normi", kR3}, PadCase{"norm1", kC3}, PadCase{"norm2", kR3}, PadCase{"cond1", kC3},
                      PadCase{"cond2", kR3}, PadCase{"rank", kR3}, PadCase{"geninv", kR3},
                      PadCase{"cholesky", kR3}, PadCase{"rref", kC3}, PadCase{"diag", Matrix::Column({1, 2, 3})}),
    [](const auto& info) {
      // The index keeps names unique when a function appears twice with the same kind of matrix;
      // the two lsolve rows become lsolve_3 and lsolve_complex_4.
      return std::string(info.param.function) + (info.param.m.complex() ? "_complex" : "") + "_" +
             std::to_string(info.index);
    });

// --- the named examples ---

TEST_F(PackTest, LsolveAvoidsZeroPivotByExchange) {
  // The first pivot is 0, so elimination without a row exchange would divide by zero. The
  // equations read x2 = 2 and x1 = 3, which gives {3, 2}.
  Value x = Ok("lsolve", {Rows(2, 2, {0, 1, 1, 0}), Matrix::Column({2, 3})});
  ASSERT_TRUE(x.is_matrix());
  const Matrix& m = x.matrix();
  // lsolve returns a complex matrix even when both arguments are real; the imaginary parts are
  // then exactly 0.
  ASSERT_TRUE(m.complex());
  EXPECT_EQ(m.rows, 2u);
  EXPECT_EQ(m.cols, 1u);
  EXPECT_EQ(m.re, (std::vector<double>{3, 2}));
  EXPECT_EQ(m.im, (std::vector<double>{0, 0}));
}

TEST_F(PackTest, LsolveComplexRoutes) {
  // Real M with a complex right-hand side, and a complex M.
  Matrix m = Rows(2, 2, {2, 1, 1, 3});
  Matrix v = ComplexRows(2, 1, {{1, 2}, {3, -1}});
  Value x = Ok("lsolve", {m, v});
  // Checks the residual M * x against v, so no solution has to be worked out by hand.
  std::vector<cplx> mx = Product(m, x.matrix());
  EXPECT_LE(MaxDiff(mx, v), 1e-14);
  // The determinant is (1 + i)(1 - i) - 2i * 3 = 2 - 6i, so the system has one solution. This call
  // pairs a complex matrix with a real right-hand side, the reverse of the one above.
  Matrix mc = ComplexRows(2, 2, {{1, 1}, {0, 2}, {3, 0}, {1, -1}});
  Value y = Ok("lsolve", {mc, Matrix::Column({1, 1})});
  EXPECT_LE(MaxDiff(Product(mc, y.matrix()), Matrix::Column({1, 1})), 1e-14);
}

TEST_F(PackTest, LuOfRealTwoByTwoIsPLU) {
  Matrix m = Rows(2, 2, {1, 2, 3, 4});
  Value r = Ok("lu", {m});
  const Matrix& plu = r.matrix();
  ASSERT_EQ(plu.rows, 2u);
  ASSERT_EQ(plu.cols, 6u);
  ASSERT_TRUE(plu.complex());
  // The result is n x 3n with P, L and U side by side, so for n = 2 they start at columns 0, 2 and
  // 4. The pivot 3 beats 1, so P * M = [[3, 4], [1, 2]], with 1/3 below the diagonal of L and U =
  // [[3, 4], [0, 2/3]].
  Matrix P = Block(plu, 0, 0, 2, 2), L = Block(plu, 0, 2, 2, 2), U = Block(plu, 0, 4, 2, 2);
  // Rows exchanged: P = [[0, 1], [1, 0]].
  EXPECT_EQ(P.re, (std::vector<double>{0, 1, 1, 0}));
  std::vector<cplx> lhs = Product(P, m), rhs = Product(L, U);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(lhs[k] - rhs[k]), 0, 1e-15);
  EXPECT_EQ(L.at(0, 0), 1);
  EXPECT_EQ(L.at(0, 1), 0);
  EXPECT_EQ(U.at(1, 0), 0);
}

TEST_F(PackTest, TinyLastPivotIsSingular) {
  // Exactly representable: the last pivot is 2^-60, nonzero but far below
  // eps times the largest scaled element of U.
  double t = std::ldexp(1.0, -60);
  // Elimination leaves exactly 1 - 1 * 1 = 0 here, while the next matrix keeps about 8.7e-19
  // against an eps of about 2.2e-16. Both must give 91, so a test of the pivot against zero alone
  // would not do.
  Fails("lsolve", {Rows(2, 2, {1, 1, 1, 1 + 0.0}), Matrix::Column({1, 1})}, 91, 0);
  Fails("lu", {Rows(2, 2, {1, 1, 0, t})}, 91, 0);
}

TEST_F(PackTest, CholeskyExamples) {
  // By hand: sqrt(4) = 2, then 2 / 2 = 1, then sqrt(3 - 1 * 1) = sqrt(2), with L in the lower
  // triangle.
  Value l = Ok("cholesky", {Rows(2, 2, {4, 2, 2, 3})});
  const Matrix& m = l.matrix();
  EXPECT_FALSE(m.complex());
  EXPECT_EQ(m.at(0, 0), 2);
  EXPECT_EQ(m.at(0, 1), 0);
  EXPECT_EQ(m.at(1, 0), 1);
  EXPECT_DOUBLE_EQ(m.at(1, 1), std::sqrt(2.0));
  // Only the upper triangle counts.
  Value l2 = Ok("cholesky", {Rows(2, 2, {4, 2, 99, 3})});
  // The 99 sits below the diagonal, and the matrix is neither refused as unsymmetric nor factored
  // differently.
  EXPECT_EQ(l2.matrix().re, m.re);
}

TEST_F(PackTest, QRExamples) {
  Value r = Ok("qr", {Rows(2, 1, {3, 4})});
  const Matrix& qr = r.matrix();
  ASSERT_EQ(qr.rows, 2u);
  ASSERT_EQ(qr.cols, 3u);
  // qr returns Q (m x m) and R (m x n) side by side, here 2 + 1 columns. The product is compared
  // instead of the factors, because R(0, 0) may be 5 or -5 with the sign of Q's first column to
  // match.
  Matrix Q = Block(qr, 0, 0, 2, 2), R = Block(qr, 0, 2, 2, 1);
  EXPECT_EQ(R.at(1, 0), 0);
  EXPECT_LE(MaxDiff(Product(Q, R), Rows(2, 1, {3, 4})), 1e-15);

  Value z = Ok("qr", {Rows(2, 2, {0, 0, 0, 0})});
  EXPECT_EQ(z.matrix().re, (std::vector<double>{1, 0, 0, 1, 0, 0, 0, 0}));

  // For a 3 x 2 matrix qr has 3 + 2 = 5 columns. svd stacks its factors instead, U (3 x 2) above V
  // (2 x 2), which gives 5 rows and 2 columns.
  EXPECT_EQ(Ok("qr", {Rows(3, 2, {1, 2, 3, 4, 5, 6})}).matrix().cols, 5u);
  Value s = Ok("svd", {Rows(3, 2, {1, 2, 3, 4, 5, 6})});
  EXPECT_EQ(s.matrix().rows, 5u);
  EXPECT_EQ(s.matrix().cols, 2u);
}

TEST_F(PackTest, SingularValueExamples) {
  Value s = Ok("svds", {Rows(2, 2, {3, 0, 0, 4})});
  // The values come in descending order, not in the order of the diagonal, so 3 and 4 give {4, 3}.
  EXPECT_EQ(s.matrix().re, (std::vector<double>{4, 3}));
  Value t = Ok("svds", {Rows(3, 2, {1, 4, 2, 5, 3, 6})});
  ASSERT_EQ(t.matrix().rows, 2u);
  EXPECT_GT(t.matrix().re[0], t.matrix().re[1]);
  EXPECT_EQ(Ok("cond2", {kI2}).real(), 1);
}

TEST_F(PackTest, RankExamples) {
  EXPECT_EQ(Ok("rank", {Rows(2, 2, {1, 2, 2, 4})}).real(), 1);
  // The second row is twice the first and the third is independent, so the rank is 2. The matrix
  // is wide, which rank accepts although svds and svd refuse it with 334.
  EXPECT_EQ(Ok("rank", {Rows(3, 5, {1, 2, 3, 4, 5, 2, 4, 6, 8, 10, 0, 1, 0, 1, 0})}).real(), 2);
  EXPECT_EQ(Ok("rank", {Rows(2, 2, {0, 0, 0, 0})}).real(), 0);
  // A scalar counts as a 1 x 1 matrix.
  EXPECT_EQ(Ok("rank", {Value(5.0)}).real(), 1);
  // A complex scalar with imaginary part 0 passes the real check.
  EXPECT_EQ(Ok("rank", {Value(cplx(3, 0))}).real(), 1);
}

TEST_F(PackTest, GeninvExamples) {
  // The tolerance is the cut-off for singular values. With 0 none of the two is dropped, and the
  // result is the ordinary inverse; the determinant is 4 * 6 - 7 * 2 = 10.
  e.SetTolerance(0);
  Matrix m = Rows(2, 2, {4, 7, 2, 6});
  Value x = Ok("geninv", {m});
  std::vector<double> inv{0.6, -0.2, -0.7, 0.4};  // column-major inverse
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(x.matrix().re[k], inv[k], 1e-14);
  // Larger than any singular value of m, which cannot exceed sqrt(16 + 49 + 4 + 36), about 10.2.
  // All of them are dropped and the result is zero, without an error.
  e.SetTolerance(100);
  Value z = Ok("geninv", {m});
  EXPECT_EQ(z.matrix().re, (std::vector<double>(4, 0.0)));
  // A wide matrix: the n x m generalized inverse.
  e.SetTolerance(1e-12);
  // The setting of 100 would still be in force in the engine, so the tolerance is lowered before
  // this matrix is used.
  Matrix w = Rows(2, 3, {1, 0, 2, 0, 1, 1});
  Value g = Ok("geninv", {w});
  ASSERT_EQ(g.matrix().rows, 3u);
  ASSERT_EQ(g.matrix().cols, 2u);
  std::vector<cplx> wg = Product(w, g.matrix());  // full row rank: W * G = I
  EXPECT_LE(MaxDiff(wg, kI2), 1e-14);
}

TEST_F(PackTest, RrefExamples) {
  // The zero in the corner forces a row exchange before the first column can be reduced.
  Value r = Ok("rref", {Rows(2, 2, {0, 2, 1, 1})});
  EXPECT_EQ(r.matrix().re, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_FALSE(r.matrix().complex());
  // Complex: only the real part counts.
  Value c = Ok("rref", {ComplexRows(2, 2, {{0, 5}, {2, 1}, {1, -3}, {1, 7}})});
  EXPECT_EQ(c.matrix().re, (std::vector<double>{1, 0, 0, 1}));
  // Rank deficient: [[1, 2, 3], [2, 4, 6], [1, 0, 1]] -> [[1, 0, 1], [0, 1, 1], [0, 0, 0]].
  Value d = Ok("rref", {Rows(3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1})});
  // Column after column: (1, 0, 0), (0, 1, 0), (1, 1, 0).
  std::vector<double> want{1, 0, 0, 0, 1, 0, 1, 1, 0};
  for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(d.matrix().re[k], want[k], 1e-15) << k;
}

// Roundoff in a matrix of large numbers must not pass for a pivot: the
// threshold scales with the matrix.
TEST_F(PackTest, RrefThresholdScalesWithTheMatrix) {
  // The matrix is 0.1 to 0.9 times s, of rank 2. Doubles just below 1e12 lie about 1.2e-4 apart,
  // so elimination can leave residues of that size in the last row. A small fixed threshold would
  // take one as a pivot and turn the result into the identity.
  double s = 1e12;
  Value d = Ok("rref", {Rows(3, 3, {0.1 * s, 0.2 * s, 0.3 * s, 0.4 * s, 0.5 * s, 0.6 * s, 0.7 * s, 0.8 * s, 0.9 * s})});
  const Matrix& m = d.matrix();
  for (uint32_t j = 0; j < 3; ++j) EXPECT_LT(std::abs(m.at(2, j)), 1e-3) << "row 3 holds only roundoff";
  // The exact reduced form is [[1, 0, -1], [0, 1, 2], [0, 0, 0]].
  EXPECT_NEAR(m.at(0, 2), -1, 1e-9);
  EXPECT_NEAR(m.at(1, 2), 2, 1e-9);
}

TEST_F(PackTest, DiagRealAndComplex) {
  Value r = Ok("diag", {Matrix::Column({1, 2})});
  EXPECT_FALSE(r.matrix().complex());
  EXPECT_EQ(r.matrix().re, (std::vector<double>{1, 0, 0, 2}));
  Value c = Ok("diag", {ComplexRows(2, 1, {{1, 1}, {0, -2}})});
  ASSERT_TRUE(c.matrix().complex());
  EXPECT_EQ(c.matrix().re, (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(c.matrix().im, (std::vector<double>{1, 0, 0, -2}));
  // A scalar is taken as a vector of one element and gives a 1 x 1 matrix.
  EXPECT_EQ(Ok("diag", {Value(3.0)}).matrix().re, (std::vector<double>{3}));
}

TEST_F(PackTest, MatrixBuildsFromTheFunction) {
  // The fractional count 2.5 is accepted and gives 2 rows. Indices passed to the callback start at
  // 0, so the columns are (0, 1), (1, 2) and (2, 3).
  Value r = Ok("matrix", {Value(2.5), Value(3.0), Value(F2())});
  ASSERT_TRUE(r.is_matrix());
  EXPECT_FALSE(r.matrix().complex());
  EXPECT_EQ(r.matrix().rows, 2u);
  EXPECT_EQ(r.matrix().re, (std::vector<double>{0, 1, 1, 2, 2, 3}));
  // Puts the first argument in the real part and the second in the imaginary part. The real parts
  // {0, 1, 0, 1} change down each column, which shows that the row index is passed first. Complex
  // values from the callback make the whole result complex.
  auto f = Fn(2, [](const std::vector<Value>& a) { return Value(cplx(a[0].real(), a[1].real())); });
  Value c = Ok("matrix", {Value(2.0), Value(2.0), Value(f)});
  ASSERT_TRUE(c.matrix().complex());
  EXPECT_EQ(c.matrix().re, (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(c.matrix().im, (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(PackTest, NormsOfAKnownMatrix) {
  // Column sums of moduli are 4 and 6, row sums 3 and 7, and the squares add up to 1 + 4 + 9 + 16
  // = 30.
  Matrix m = Rows(2, 2, {1, -2, 3, 4});
  EXPECT_EQ(Ok("norm1", {m}).real(), 6);
  EXPECT_EQ(Ok("normi", {m}).real(), 7);
  EXPECT_DOUBLE_EQ(Ok("norme", {m}).real(), std::sqrt(30.0));
  // Diagonal with moduli |3 + 4i| = 5 and |i| = 1. These are also its singular values, so norm2 is
  // 5 and cond2 is 5 / 1.
  Matrix c = ComplexRows(2, 2, {{3, 4}, 0, 0, {0, 1}});
  EXPECT_EQ(Ok("norm1", {c}).real(), 5);
  EXPECT_DOUBLE_EQ(Ok("norm2", {c}).real(), 5);
  EXPECT_DOUBLE_EQ(Ok("cond2", {c}).real(), 5);
  // Elements whose squares overflow still give a finite Euclidean norm.
  EXPECT_DOUBLE_EQ(Ok("norme", {Rows(1, 1, {1e200})}).real(), 1e200);
  // The square of 3e200 overflows and that of 4e-200 vanishes, both within one matrix.
  EXPECT_DOUBLE_EQ(Ok("norm2", {Rows(2, 2, {3e200, 0, 0, 4e-200})}).real(), 3e200);
}

// --- identities on generated inputs ---

struct Shape {
  // More than a name: labels containing "rank" skip the lu, cholesky and lsolve identities, and
  // "hilbert8" gets wider bounds in the geninv and lsolve ones. A new singular shape needs "rank"
  // in its label.
  const char* label;
  std::function<Matrix()> make;
};

// Element (i, j) is 1 / (i + j + 1). These matrices are nonsingular but badly conditioned, with a
// condition number of about 1.5e10 for n = 8.
Matrix Hilbert(uint32_t n) {
  std::vector<double> h(size_t(n) * n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) h[i + size_t(j) * n] = 1.0 / (i + j + 1);
  return Matrix::Real(n, n, h);
}

// An m x r matrix times an r x n one has rank at most r. The second factor uses seed + 1 so that
// it differs from the first. Product returns cplx values, of which the real parts are kept.
Matrix RankDeficient(uint32_t m, uint32_t n, uint32_t r, uint64_t seed) {
  Matrix a = RandomMatrix(m, r, seed), b = RandomMatrix(r, n, seed + 1);
  std::vector<cplx> p = Product(a, b);
  std::vector<double> re(p.size());
  for (size_t k = 0; k < p.size(); ++k) re[k] = p[k].real();
  return Matrix::Real(m, n, re);
}

// No shape has more columns than rows: svds refuses wide matrices with 334, and the svd and geninv
// identities call it for each shape. Fixed seeds repeat the same inputs in each run. The elements
// of "graded" have squares around 1e-300, near the lower end of the normal range.
const Shape kShapes[] = {
    {"one", [] { return Rows(1, 1, {-2.5}); }},
    {"random2", [] { return RandomMatrix(2, 2, 1); }},
    {"random7", [] { return RandomMatrix(7, 7, 2); }},
    {"random30", [] { return RandomMatrix(30, 30, 3); }},
    {"tall9x4", [] { return RandomMatrix(9, 4, 4); }},
    {"hilbert8", [] { return Hilbert(8); }},
    {"rank2of6", [] { return RankDeficient(6, 6, 2, 5); }},
    {"tallrank1", [] { return RankDeficient(5, 3, 1, 6); }},
    {"rank0_3x2", [] { return Rows(3, 2, {0, 0, 0, 0, 0, 0}); }},
    {"graded", [] { return Rows(3, 3, {1e-150, 2e-150, 0, 3e-150, 1e-150, 1e-150, 0, 1e-150, 5e-150}); }},
};

class IdentityTest : public PackTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(IdentityTest, QRIsOrthogonalTimesTriangular) {
  Matrix a = GetParam().make();
  Value r = Ok("qr", {a});
  Matrix Q = Block(r.matrix(), 0, 0, a.rows, a.rows), R = Block(r.matrix(), 0, a.rows, a.rows, a.cols);
  double scale = MaxAbs(a);
  // The bound grows with the largest element and the size. For rank0_3x2 the scale is 0, so the
  // product must be exactly zero.
  EXPECT_LE(MaxDiff(Product(Q, R), a), 1e-13 * scale * a.rows);
  std::vector<double> eye(size_t(a.rows) * a.rows);
  for (uint32_t i = 0; i < a.rows; ++i) eye[i + size_t(i) * a.rows] = 1;
  EXPECT_LE(MaxDiff(Product(Transpose(Q), Q), Matrix::Real(a.rows, a.rows, eye)), 1e-13 * a.rows);
  // Below the diagonal R must hold exact zeros, not roundoff. The limit min(i, a.cols) covers tall
  // matrices, where the rows from a.cols on are zero throughout.
  for (uint32_t i = 0; i < a.rows; ++i)
    for (uint32_t j = 0; j < std::min(i, a.cols); ++j) EXPECT_EQ(R.at(i, j), 0) << i << "," << j;
}

TEST_P(IdentityTest, SvdReassemblesTheMatrix) {
  Matrix a = GetParam().make();
  uint32_t m = a.rows, n = a.cols;
  Value uv = Ok("svd", {a});
  Value s = Ok("svds", {a});
  // U (m x n) lies above V (n x n) in one matrix of m + n rows.
  Matrix U = Block(uv.matrix(), 0, 0, m, n), V = Block(uv.matrix(), m, 0, n, n);
  const std::vector<double>& w = s.matrix().re;
  ASSERT_EQ(w.size(), n);
  for (size_t k = 1; k < n; ++k) EXPECT_GE(w[k - 1], w[k]);
  for (double x : w) EXPECT_GE(x, 0);
  // Multiplies column j of U by w[j], which gives U * S without building S. The vectors come from
  // svd and the values from svds, so this holds only if both functions use the same order.
  std::vector<double> us(U.re);
  for (uint32_t j = 0; j < n; ++j)
    for (uint32_t i = 0; i < m; ++i) us[i + size_t(j) * m] *= w[j];
  double scale = MaxAbs(a);
  EXPECT_LE(MaxDiff(Product(Matrix::Real(m, n, us), Transpose(V)), a), 1e-13 * scale * m);
  std::vector<double> eye(size_t(n) * n);
  for (uint32_t i = 0; i < n; ++i) eye[i + size_t(i) * n] = 1;
  EXPECT_LE(MaxDiff(Product(Transpose(V), V), Matrix::Real(n, n, eye)), 1e-13 * n);
}

TEST_P(IdentityTest, GeninvSatisfiesPenrose) {
  Matrix a = GetParam().make();
  Value s = Ok("svds", {a});
  // The cut-off follows the largest singular value, so the roundoff that stands for zero in a
  // rank-deficient matrix is dropped and not inverted. For the zero matrix it becomes 0, which
  // geninv accepts.
  e.SetTolerance(s.matrix().re[0] * 1e-10);
  Value g = Ok("geninv", {a});
  Matrix G = g.matrix();
  ASSERT_EQ(G.rows, a.cols);
  ASSERT_EQ(G.cols, a.rows);
  std::vector<cplx> ag = Product(a, G);
  std::vector<double> agr(ag.size());
  for (size_t k = 0; k < ag.size(); ++k) agr[k] = ag[k].real();
  Matrix AG = Matrix::Real(a.rows, a.rows, agr);
  double scale = MaxAbs(a);
  // The bound for A * G * A = A allows for conditioning: 1e-13 * 1e10 = 1e-3 times the scale for
  // hilbert8, 1e-10 times the scale for the rest.
  double cond = std::string(GetParam().label) == "hilbert8" ? 1e10 : 1e3;
  EXPECT_LE(MaxDiff(Product(AG, a), a), 1e-13 * cond * scale);
}

TEST_P(IdentityTest, LuIsPermutedLowerTimesUpper) {
  Matrix a = GetParam().make();
  // lu refuses matrices that are not square and singular ones, so those shapes have no factors to
  // check.
  if (a.rows != a.cols || std::string(GetParam().label).find("rank") != std::string::npos) GTEST_SKIP();
  uint32_t n = a.rows;
  Value r = Ok("lu", {a});
  Matrix P = Block(r.matrix(), 0, 0, n, n), L = Block(r.matrix(), 0, n, n, n), U = Block(r.matrix(), 0, 2 * n, n, n);
  std::vector<cplx> pm = Product(P, a);
  std::vector<double> pmr(pm.size());
  for (size_t k = 0; k < pm.size(); ++k) pmr[k] = pm[k].real();
  EXPECT_LE(MaxDiff(Product(L, U), Matrix::Real(n, n, pmr)), 1e-13 * MaxAbs(a) * n);
  // P is a permutation, L unit lower, U upper.
  for (uint32_t i = 0; i < n; ++i) {
    double row = 0;
    for (uint32_t j = 0; j < n; ++j) row += P.at(i, j);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(L.at(i, i), 1);
    // One loop visits both triangles: (i, j) lies above the diagonal and (j, i) below it.
    for (uint32_t j = i + 1; j < n; ++j) {
      EXPECT_EQ(L.at(i, j), 0);
      EXPECT_EQ(U.at(j, i), 0);
    }
  }
}

TEST_P(IdentityTest, CholeskyOfGramMatrix) {
  Matrix a = GetParam().make();
  // Without a skip, rank0_3x2 would give a shift of 0 and a zero matrix M, which is not positive
  // definite. Tall shapes of full rank stay in, because the Gram matrix is always square.
  if (std::string(GetParam().label).find("rank") != std::string::npos) GTEST_SKIP();
  // M = A^T A + I is symmetric positive definite.
  std::vector<cplx> g = Product(Transpose(a), a);
  uint32_t n = a.cols;
  std::vector<double> mr(g.size());
  // The amount added to the diagonal is the square of A's largest element, so it has the size of
  // A^T A itself. For "graded" it is (5e-150)^2 = 2.5e-299; a shift of 1 would swamp the Gram
  // matrix there.
  double scale = MaxAbs(a) * MaxAbs(a);
  for (size_t k = 0; k < g.size(); ++k) mr[k] = g[k].real();
  for (uint32_t i = 0; i < n; ++i) mr[i + size_t(i) * n] += scale;
  Matrix M = Matrix::Real(n, n, mr);
  Value l = Ok("cholesky", {M});
  Matrix L = l.matrix();
  EXPECT_LE(MaxDiff(Product(L, Transpose(L)), M), 1e-13 * MaxAbs(M) * n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) EXPECT_EQ(L.at(i, j), 0);
}

TEST_P(IdentityTest, LsolveSolves) {
  Matrix a = GetParam().make();
  if (a.rows != a.cols || std::string(GetParam().label).find("rank") != std::string::npos) GTEST_SKIP();
  std::vector<double> v(a.rows);
  // Gives -1.5, -0.5, 0.5 and so on: both signs and no zero element.
  for (size_t k = 0; k < v.size(); ++k) v[k] = double(k) - 1.5;
  Value x = Ok("lsolve", {a, Matrix::Column(v)});
  ASSERT_TRUE(x.matrix().complex());
  for (double im : x.matrix().im) EXPECT_EQ(im, 0);
  double tol = std::string(GetParam().label) == "hilbert8" ? 1e-6 : 1e-12;
  // This is a bound on the residual, not on the error of x. For random30 the largest element of v
  // is 27.5, so the bound is 1e-12 * 28.5.
  EXPECT_LE(MaxDiff(Product(a, x.matrix()), Matrix::Column(v)), tol * (1 + MaxAbs(Matrix::Column(v))));
}

// Each IdentityTest body runs once per shape. The label becomes the test's name, so it must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, IdentityTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PackTest, ComplexLuIdentity) {
  std::mt19937_64 g(9);
  std::uniform_real_distribution<double> u(-1, 1);
  const uint32_t n = 6;
  std::vector<cplx> z(n * n);
  // Braces fix the order of evaluation, so the real part is drawn before the imaginary one.
  for (cplx& c : z) c = {u(g), u(g)};
  Matrix a = ComplexRows(n, n, z);
  Value r = Ok("lu", {a});
  Matrix P = Block(r.matrix(), 0, 0, n, n), L = Block(r.matrix(), 0, n, n, n), U = Block(r.matrix(), 0, 2 * n, n, n);
  std::vector<cplx> pm = Product(P, a), lu = Product(L, U);
  double d = 0;
  // Keeps the largest elementwise modulus of P * A - L * U.
  for (size_t k = 0; k < pm.size(); ++k) d = std::max(d, std::abs(pm[k] - lu[k]));
  EXPECT_LT(d, 1e-14 * n);
}

// Complex LU of numbers whose squared moduli would overflow or vanish.
TEST_F(PackTest, ComplexLuOfExtremeMagnitudes) {
  // The squared modulus of 2s + si is 5 * s * s, that is 5e400 or 5e-400, both outside the range
  // of a double.
  for (double s : {1e200, 1e-200}) {
    Matrix a = ComplexRows(2, 2, {{2 * s, s}, {s, 0}, {0, s}, {3 * s, -s}});
    // The right-hand side is scaled along with the matrix, so the solution itself has ordinary
    // size.
    Value x = Ok("lsolve", {a, ComplexRows(2, 1, {{s, 0}, {0, s}})});
    std::vector<cplx> ax = Product(a, x.matrix());
    // Dividing by s makes the error relative; at s = 1e-200 an absolute bound of 1e-15 would
    // accept any result of that size.
    EXPECT_NEAR(std::abs(ax[0] - cplx(s, 0)) / s, 0, 1e-15);
    EXPECT_NEAR(std::abs(ax[1] - cplx(0, s)) / s, 0, 1e-15);
  }
}

}  // namespace
}  // namespace vornp2_test

namespace vornp2_test {
namespace {

// The singular-value routines at the ends of the double range: the scaling
// by the largest element's exponent must not itself overflow (elements of
// 2^1023 and more) or overflow its factor (subnormal elements).
class ExtremeMagnitudeTest : public PackTest, public ::testing::WithParamInterface<double> {};

TEST_P(ExtremeMagnitudeTest, SingularValueFunctionsKeepTheirScale) {
  const double s = GetParam();
  EXPECT_EQ(Ok("svds", {Rows(1, 1, {s})}).matrix().re[0], s);
  // Diagonal, so the singular values are s and s / 4 themselves and can be compared exactly.
  Matrix d = Rows(2, 2, {s, 0, 0, s / 4});
  std::vector<double> sv = Ok("svds", {d}).matrix().re;
  ASSERT_EQ(sv.size(), 2u);
  EXPECT_EQ(sv[0], s);
  EXPECT_EQ(sv[1], s / 4);
  EXPECT_EQ(Ok("norm2", {d}).real(), s);
  EXPECT_EQ(Ok("rank", {d}).real(), 2);
  // The singular values are 2s and 0. For the largest double 2s lies beyond the range, yet the
  // rank must still come out as 1.
  EXPECT_EQ(Ok("rank", {Rows(2, 2, {s, s, s, s})}).real(), 1);
  // s / 4 keeps few digits when s is subnormal.
  const double digits = s < 2.2250738585072014e-308 ? 1e-3 : 1e-15;
  EXPECT_NEAR(Ok("cond2", {d}).real(), 4, 4 * digits);
  Matrix u = Ok("svd", {d}).matrix();
  // The larger singular value comes first, so the first column of U is the first unit vector, with
  // either sign.
  EXPECT_NEAR(std::abs(u.at(0, 0)), 1, digits);
  // Leaves out 1e-310 and 4e-320, whose reciprocals overflow. The largest double stays in: its
  // reciprocal, about 5.6e-309, is subnormal but finite.
  if (std::isfinite(1 / s)) {
    // A positive fixed tolerance could exceed a tiny s and make geninv return 0 in place of 1 / s.
    e.SetTolerance(0);
    Matrix g = Ok("geninv", {Rows(1, 1, {s})}).matrix();
    EXPECT_NEAR(g.re[0] * s, 1, 1e-15);
  }
}

// Largest double, 2^1023, the reference rows' 1e150, 1, the smallest normal
// and subnormal numbers.
INSTANTIATE_TEST_SUITE_P(Magnitudes, ExtremeMagnitudeTest,
                         ::testing::Values(1.7976931348623157e308, 0x1p1023, 9e307, 1e150, 1.0, 2.2250738585072014e-308,
                                           1e-310, 4e-320));

}  // namespace
}  // namespace vornp2_test
