// LU and Cholesky factorizations, solutions, inverses, norms and condition
// numbers.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"

namespace vornp2 {

// Factors square matrices in place and builds solutions, inverses, norms and condition numbers on
// top, with real and complex twins of most routines. The LU step overwrites a matrix with the
// multipliers of L below the diagonal and U on and above it, and fills a pivot vector; the solve
// step needs exactly that pair, and an inverse repeats the solve for the columns of the identity.
// Condition numbers multiply the norms of a matrix and its inverse, except the real 2-norm one,
// which divides singular values. Indices run from 1. Code after a failure call counts on that call
// not returning.
double Modulus(double re, double im) {
  double a = std::fabs(re), b = std::fabs(im);
  if (a == 0 || b == 0) return a + b;
  if (a > b) std::swap(a, b);
  double t = a / b;
  return b * std::sqrt(1.0 + t * t);
}

Complex Divide(Complex a, Complex b) {
  // Scaled division: never forms |b|^2, which could over- or underflow.
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    double r = b.im / b.re, d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  double r = b.re / b.im, d = b.im + b.re * r;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

namespace {

inline Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline double Abs(Complex z) { return Modulus(z.re, z.im); }
inline bool IsZero(Complex z) { return z.re == 0 && z.im == 0; }

// Sum of squares kept as scale^2 * ssq so that large or tiny elements
// neither overflow nor vanish.
struct ScaledSum {
  // The sum so far is scale^2 * ssq, with scale the largest magnitude added. Adding 3 and then 4
  // gives scale 3, ssq 1, then r = 0.75, ssq = 1.5625, scale = 4, and Root returns 4 * 1.25 = 5.
  double scale = 0, ssq = 1;
  void Add(double x) {
    double a = std::fabs(x);
    // A zero must leave here: while scale is still 0 it would reach the else branch and divide 0
    // by 0.
    if (a == 0) return;
    if (scale < a) {
      double r = scale / a;
      ssq = 1 + ssq * r * r;
      scale = a;
    } else {
      double r = a / scale;
      ssq += r * r;
    }
  }
  double Root() const { return scale == 0 ? 0.0 : scale * std::sqrt(ssq); }
};

// Elimination shared by the real and complex routes. Abs of an element gives
// its magnitude; the complex route uses the modulus rather than its square,
// which orders the pivots the same way but cannot overflow.
template <class T, class AbsFn, class ZeroFn, class DivFn, class SubMulFn>
void LUCore(T** a, int32_t n, int32_t* p, double* s, int32_t singular, AbsFn abs, ZeroFn zero,
            DivFn div, SubMulFn submul) {
  // Row scales: s(i) holds the largest magnitude of row i while the row
  // waits for its pivot step. Dividing by it (not multiplying by its
  // reciprocal) keeps rows of subnormal numbers from overflowing.
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    double big = 0;
    for (int32_t j = 1; j <= n; ++j) big = std::max(big, abs(a[i][j]));
    // A zero row proves the matrix singular, and its scale of 0 would spoil the divisions that
    // choose the pivot.
    if (big == 0) RaiseCallError(singular);
    s[i] = big;
  }
  double m = 0;  // running largest scaled element of the rows of U
  for (int32_t k = 1; k <= n; ++k) {
    PollInterrupt();
    int32_t r = k;
    // Pivots are compared relative to their row's size, so a row multiplied by a large constant
    // gains no advantage.
    double best = abs(a[k][k]) / s[k];
    for (int32_t i = k + 1; i <= n; ++i) {
      double t = abs(a[i][k]) / s[i];
      if (t >= best) {  // among equal values the last row wins
        best = t;
        r = i;
      }
    }
    // The exchange starts at column 1, so multipliers stored by earlier steps travel with their
    // row. The solve routines depend on this, because they apply the interchanges one at a time
    // while substituting.
    if (r != k) {
      // Exchange the elements, not the row pointers: the storage stays one
      // row-major block with rows in order.
      for (int32_t j = 1; j <= n; ++j) std::swap(a[r][j], a[k][j]);
      // The displaced row k still waits for its pivot step and takes its scale along. The scale of
      // the chosen row is no longer needed, as s[k] gets a new meaning below.
      s[r] = s[k];
    }
    // Recorded even when no exchange took place, so that the solve can read an index at every
    // step.
    p[k] = r;
    if (zero(a[k][k])) RaiseCallError(singular);
    // By now s[k - 1] holds the largest multiplier of column k - 1, so m grows with both the
    // elements of U and the multipliers. All pivots up to k are tested again because m may have
    // grown since they passed. With diag(1, 1e-20), m is 1 at k = 2, and the second pivot is
    // refused if it lies below kEpsilon although it is not zero.
    if (k >= 2) {
      for (int32_t j = k - 1; j <= n; ++j) m = std::max(m, abs(a[k - 1][j]) * s[k - 1]);
      for (int32_t i = 1; i <= k; ++i)
        if (abs(a[i][i]) < kEpsilon * m) RaiseCallError(singular);
    }
    // From here s[k] is no longer a row scale but the largest multiplier of column k, starting
    // from the 1 on the diagonal of L.
    s[k] = 1;
    const T* __restrict pivot_row = a[k];
    for (int32_t i = k + 1; i <= n; ++i) {
      T* __restrict row = a[i];
      // The multiplier takes the place of the element it eliminates, which is how L and U share
      // one matrix.
      row[k] = div(row[k], pivot_row[k]);
      s[k] = std::max(s[k], abs(row[k]));
      if (zero(row[k])) continue;
      const T f = row[k];
      for (int32_t j = k + 1; j <= n; ++j) submul(row[j], pivot_row[j], f);
    }
  }
}

}  // namespace

// On return a holds both factors and p the row interchanges, p(k) being the row exchanged with row
// k at step k. The original matrix is lost, so callers that still need it pass a copy.
void RealLU(RealMatrix* a, IndexVector* p) {
  if (!a || !a->row) FailWithError(kMsgInternalNull);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidDimension);
  if (a->rows != a->cols) FailWithError(kMsgRealNotSquare);
  if (!p) FailWithError(kMsgInternalNull);
  int32_t n = a->rows;
  MakeIndexVector(p, n);
  RealVector s;
  MakeRealVector(&s, n);
  LUCore<double>(
      a->row, n, p->data, s.data, kMsgRealSingular, [](double x) { return std::fabs(x); },
      [](double x) { return x == 0; }, [](double x, double y) { return x / y; },
      [](double& x, double u, double f) { x -= u * f; });
  FreeRealVector(&s);
}

// Same contract as RealLU, with its own messages; the pivot size is the modulus, and the scaled
// Divide forms the multipliers.
void ComplexLU(ComplexMatrix* a, IndexVector* p) {
  if (!a || !a->row) FailWithError(kMsgInvalidParameter);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a->rows != a->cols) FailWithError(kMsgNotSquare);
  if (!p) FailWithError(kMsgInvalidParameter);
  int32_t n = a->rows;
  MakeIndexVector(p, n);
  RealVector s;
  MakeRealVector(&s, n);
  LUCore<Complex>(
      a->row, n, p->data, s.data, kMsgComplexSingular, [](Complex z) { return Abs(z); }, IsZero,
      Divide, [](Complex& x, Complex u, Complex f) {
        Complex t = Mul(u, f);
        x.re -= t.re;
        x.im -= t.im;
      });
  FreeRealVector(&s);
}

// Overwrites b with the solution. a and p must be the untouched output of RealLU for one matrix:
// only their sizes are checked here, and the divisions by the diagonal rely on RealLU having
// refused zero pivots.
void RealLUSolve(const RealMatrix& a, const IndexVector& p, RealVector* b) {
  if (!a.row || !p.data || !b || !b->data) FailWithError(kMsgInternalNull);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidDimension);
  if (a.rows != a.cols) FailWithError(kMsgRealNotSquare);
  int32_t n = a.rows;
  if (b->length != n || p.length != n) FailWithError(kMsgIncompatibleDimension);
  double* x = b->data;
  int32_t first = 0;  // first row with a nonzero sum: earlier ones need no subtraction
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    // Undoes the interchange of step i while substituting: the value wanted in place i is fetched
    // from p(i), and the one it displaces moves there for a later step.
    int32_t ip = p.data[i];
    double sum = x[ip];
    x[ip] = x[i];
    if (first)
      for (int32_t j = first; j < i; ++j) sum -= a.row[i][j] * x[j];
    else if (sum != 0)
      first = i;
    x[i] = sum;
  }
  // Back-substitution with U, from the last row up; x(j) for j > i is already final when row i
  // uses it.
  for (int32_t i = n; i >= 1; --i) {
    PollInterrupt();
    double sum = x[i];
    for (int32_t j = i + 1; j <= n; ++j) sum -= a.row[i][j] * x[j];
    x[i] = sum / a.row[i][i];
  }
}

// Complex counterpart of RealLUSolve, with the same interchange order and the same skipping of
// leading zeros, for factors made by ComplexLU.
void ComplexLUSolve(const ComplexMatrix& a, const IndexVector& p, ComplexVector* b) {
  if (!a.row || !p.data || !b || !b->data) FailWithError(kMsgInvalidParameter);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a.rows != a.cols) FailWithError(kMsgNotSquare);
  int32_t n = a.rows;
  if (b->length != n || p.length != n) FailWithError(kMsgIncompatibleMatrix);
  Complex* x = b->data;
  int32_t first = 0;
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    int32_t ip = p.data[i];
    Complex sum = x[ip];
    x[ip] = x[i];
    if (first) {
      for (int32_t j = first; j < i; ++j) {
        Complex t = Mul(a.row[i][j], x[j]);
        sum.re -= t.re;
        sum.im -= t.im;
      }
    } else if (!IsZero(sum)) {
      first = i;
    }
    x[i] = sum;
  }
  for (int32_t i = n; i >= 1; --i) {
    PollInterrupt();
    Complex sum = x[i];
    for (int32_t j = i + 1; j <= n; ++j) {
      Complex t = Mul(a.row[i][j], x[j]);
      sum.re -= t.re;
      sum.im -= t.im;
    }
    // Tested before the call because Divide has no answer for a zero divisor.
    if (IsZero(a.row[i][i])) FailWithError(kMsgComplexSingular);
    x[i] = Divide(sum, a.row[i][i]);
  }
}

// Destroys both arguments: a ends as its LU factors and b as the solution. The length of b is
// compared first, so a mismatch is reported before a is changed.
void RealSolve(RealMatrix* a, RealVector* b) {
  if (!a || !a->row || !b || !b->data) FailWithError(kMsgInternalNull);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidDimension);
  if (a->rows != a->cols) FailWithError(kMsgRealNotSquare);
  if (b->length != a->rows) FailWithError(kMsgIncompatibleDimension);
  IndexVector p;
  RealLU(a, &p);
  RealLUSolve(*a, p, b);
  FreeIndexVector(&p);
}

// The length of b is compared in ComplexLUSolve, by which time a already holds its factors.
void ComplexSolve(ComplexMatrix* a, ComplexVector* b) {
  if (!a || !a->row || !b || !b->data) FailWithError(kMsgInvalidParameter);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a->rows != a->cols) FailWithError(kMsgNotSquare);
  IndexVector p;
  ComplexLU(a, &p);
  ComplexLUSolve(*a, p, b);
  FreeIndexVector(&p);
}

// Leaves the LU factors in *a. One factorization serves all n solves, and solution i becomes
// column i of the inverse.
void RealInverse(RealMatrix* a, RealMatrix* inverse) {
  if (!a || !a->row || !inverse) FailWithError(kMsgInternalNull);
  IndexVector p;
  RealLU(a, &p);
  int32_t n = a->rows;
  double** x = RealMatrixFromData(inverse, n, n, nullptr);
  RealVector col;
  MakeRealVector(&col, n);
  for (int32_t i = 1; i <= n; ++i) {
    // The unit vector is rebuilt on each pass, since RealLUSolve replaced it with a solution.
    for (int32_t k = 1; k <= n; ++k) col.data[k] = k == i ? 1.0 : 0.0;
    RealLUSolve(*a, p, &col);
    for (int32_t k = 1; k <= n; ++k) x[k][i] = col.data[k];
  }
  FreeRealVector(&col);
  FreeIndexVector(&p);
}

// Factors a private copy, so unlike RealInverse it leaves its argument unchanged.
void ComplexInverse(const ComplexMatrix& a, ComplexMatrix* inverse) {
  if (!a.row || !inverse) FailWithError(kMsgInvalidParameter);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a.rows != a.cols) FailWithError(kMsgNotSquare);
  ComplexMatrix lu;
  CopyComplexMatrix(a, &lu);
  IndexVector p;
  ComplexLU(&lu, &p);
  int32_t n = a.rows;
  Complex** x = ComplexMatrixFromData(inverse, n, n, nullptr);
  ComplexVector col;
  MakeComplexVector(&col, n);
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t k = 1; k <= n; ++k) col.data[k] = {k == i ? 1.0 : 0.0, 0.0};
    ComplexLUSolve(lu, p, &col);
    for (int32_t k = 1; k <= n; ++k) x[k][i] = col.data[k];
  }
  FreeComplexVector(&col);
  FreeIndexVector(&p);
  FreeComplexMatrix(&lu);
}

namespace {
// Place of element (j, i), j >= i, in a lower triangle stored column after column from index 1.
// For n = 3 column 1 takes places 1 to 3, (2, 2) goes to 2 + 4*1/2 = 4, (3, 2) to 5 and (3, 3) to
// 3 + 3*2/2 = 6. The 64-bit arguments keep the product from overflowing.
inline int64_t PackedIndex(int64_t n, int64_t j, int64_t i) { return j + (2 * n - i) * (i - 1) / 2; }
}  // namespace

// Reads nothing above the diagonal, so the symmetry of a is taken for granted and not tested.
void PackLowerTriangle(const RealMatrix& a, RealVector* packed) {
  if (!a.row || !packed) FailWithError(kMsgInternalNull);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidDimension);
  if (a.rows != a.cols) FailWithError(kMsgRealNotSquare);
  int64_t n = a.rows;
  int64_t len = n * (n + 1) / 2;
  // Vector lengths are 32-bit: n = 65535 gives 2147450880 and still fits, n = 65536 does not.
  if (len > INT32_MAX) FailWithError(kMsgNoMemory);
  double* d = RealVectorFromData(packed, static_cast<int32_t>(len), nullptr);
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = i; j <= n; ++j) d[PackedIndex(n, j, i)] = a.row[j][i];
}

// Replaces the packed triangle of A by that of L, where A = L times its transpose. For [[4, 2],
// [2, 5]] the packed 4, 2, 5 becomes 2, 1, 2: the root of 4, then 2/2, then the root of 5 - 1*1.
void CholeskyPacked(RealVector* packed, int32_t n64) {
  if (!packed || !packed->data) FailWithError(kMsgInvalidParameter);
  int64_t n = n64;
  if (n < 1 || packed->length != n * (n + 1) / 2) FailWithError(kMsgInvalidMatrixDimension);
  double* L = packed->data;
  // The diagonal of L holds square roots of pivots, so the tolerance is a square root as well.
  const double floor = std::sqrt(kEpsilon);
  double b = 0;  // largest magnitude of L so far
  for (int64_t i = 1; i <= n; ++i) {
    PollInterrupt();
    // Left-looking: column i less L(i, k) times column k for each earlier k.
    // Columns are contiguous in the packed form, so each step runs down two
    // columns; every element still subtracts its products in order of k.
    double* __restrict col = L + PackedIndex(n, i, i);  // rows i..n of column i
    const int64_t len = n - i + 1;
    for (int64_t k = 1; k < i; ++k) {
      if (k % 5 == 0) PollInterrupt();
      const double* __restrict ck = L + PackedIndex(n, i, k);  // rows i..n of column k
      // The first entry of this stretch of column k is L(i, k), the factor for the whole column
      // step.
      const double f = ck[0];
      if (f == 0) continue;
      for (int64_t j = 0; j < len; ++j) col[j] -= ck[j] * f;
    }
    double d = L[PackedIndex(n, i, i)];
    // Written as a negation so that a NaN is refused together with zero and negative pivots.
    if (!(d > 0)) FailWithError(kMsgNotPositiveDefinite);
    d = std::sqrt(d);
    L[PackedIndex(n, i, i)] = d;
    for (int64_t j = i + 1; j <= n; ++j) L[PackedIndex(n, j, i)] /= d;
    for (int64_t j = i; j <= n; ++j) b = std::max(b, std::fabs(L[PackedIndex(n, j, i)]));
    // Looks at the earlier diagonal elements again, because b may have grown with column i.
    for (int64_t k = 1; k <= i; ++k)
      if (L[PackedIndex(n, k, k)] < floor * b) FailWithError(kMsgNotPositiveDefinite);
  }
}

// Fills only the diagonal and what lies below it; elements above keep what the new matrix started
// with.
void UnpackLowerTriangle(const RealVector& packed, RealMatrix* out) {
  if (!packed.data || !out) FailWithError(kMsgInternalNull);
  // n from the packed length n(n+1)/2.
  int64_t n = static_cast<int64_t>((std::sqrt(8.0 * packed.length + 1) - 1) / 2);
  while (n * (n + 1) / 2 < packed.length) ++n;
  while (n > 0 && n * (n + 1) / 2 > packed.length) --n;
  // The two loops correct any rounding of the square root, and this test rejects lengths that are
  // no triangle number. Length 6 gives n = 3; length 7 also settles at 3, but 6 != 7 fails.
  if (n < 1 || n * (n + 1) / 2 != packed.length) FailWithError(kMsgInvalidDimension);
  double** a = RealMatrixFromData(out, static_cast<int32_t>(n), static_cast<int32_t>(n), nullptr);
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = i; j <= n; ++j) a[j][i] = packed.data[PackedIndex(n, j, i)];
}

namespace {

template <class M>
void RequireSquare(const M& a) {
  if (!a.row) FailWithError(kMsgInvalidParameter);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a.rows != a.cols) FailWithError(kMsgNotSquare);
}

}  // namespace

// Largest column sum of magnitudes: [[1, -2], [3, 4]] has column sums 4 and 6, so the result is 6.
// RealNormInf takes row sums instead and returns 7.
double RealNorm1(const RealMatrix& a) {
  RequireSquare(a);
  double best = 0;
  for (int32_t j = 1; j <= a.cols; ++j) {
    double s = 0;
    for (int32_t i = 1; i <= a.rows; ++i) s += std::fabs(a.row[i][j]);
    best = std::max(best, s);
  }
  return best;
}

double RealNormInf(const RealMatrix& a) {
  RequireSquare(a);
  double best = 0;
  for (int32_t i = 1; i <= a.rows; ++i) {
    double s = 0;
    for (int32_t j = 1; j <= a.cols; ++j) s += std::fabs(a.row[i][j]);
    best = std::max(best, s);
  }
  return best;
}

// Root of the sum of all squared elements, gathered in a ScaledSum so that squaring cannot
// overflow.
double RealNormE(const RealMatrix& a) {
  RequireSquare(a);
  ScaledSum s;
  for (int32_t i = 1; i <= a.rows; ++i)
    for (int32_t j = 1; j <= a.cols; ++j) s.Add(a.row[i][j]);
  return s.Root();
}

double RealNorm2(const RealMatrix& a) {
  RequireSquare(a);
  RealMatrix c;
  // SingularValues works in place, hence the copy; the largest value is read from the first
  // diagonal element.
  CopyRealMatrix(a, &c);
  SingularValues(&c);
  double s1 = std::fabs(c.row[1][1]);
  FreeRealMatrix(&c);
  return s1;
}

double ComplexNorm1(const ComplexMatrix& a) {
  RequireSquare(a);
  double best = 0;
  for (int32_t j = 1; j <= a.cols; ++j) {
    double s = 0;
    for (int32_t i = 1; i <= a.rows; ++i) s += Abs(a.row[i][j]);
    best = std::max(best, s);
  }
  return best;
}

double ComplexNormInf(const ComplexMatrix& a) {
  RequireSquare(a);
  double best = 0;
  for (int32_t i = 1; i <= a.rows; ++i) {
    double s = 0;
    for (int32_t j = 1; j <= a.cols; ++j) s += Abs(a.row[i][j]);
    best = std::max(best, s);
  }
  return best;
}

double ComplexNormE(const ComplexMatrix& a) {
  RequireSquare(a);
  ScaledSum s;
  for (int32_t i = 1; i <= a.rows; ++i)
    for (int32_t j = 1; j <= a.cols; ++j) {
      // The squared modulus is the sum of the two squared parts, so both go in separately and no
      // modulus is needed.
      s.Add(a.row[i][j].re);
      s.Add(a.row[i][j].im);
    }
  return s.Root();
}

double ComplexNorm2(const ComplexMatrix& a) {
  RequireSquare(a);
  // The square root of the largest eigenvalue of the Hermitian H = Aᴴ·A.
  // A is first scaled by a power of two to largest part in [0.5, 1), so that
  // the products in H neither overflow nor underflow.
  int32_t n = a.rows;
  double amax = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j)
      amax = std::max(amax, std::max(std::fabs(a.row[i][j].re), std::fabs(a.row[i][j].im)));
  if (amax == 0) return 0;
  int e = 0;
  // Gives e with amax = f * 2^e and f in [0.5, 1): for 12 that is 0.75 * 2^4, so the matrix is
  // divided by 16. Powers of two leave the digits unchanged.
  std::frexp(amax, &e);
  ComplexMatrix sm, hm;
  Complex** s = ComplexMatrixFromData(&sm, n, n, nullptr);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) s[i][j] = {std::ldexp(a.row[i][j].re, -e), std::ldexp(a.row[i][j].im, -e)};
  // The products are added onto these elements, so the matrix has to start at zero.
  Complex** h = ComplexMatrixFromData(&hm, n, n, nullptr);
  // H(p, o) = sum over k of conj(s(k, p))·s(k, o), on and above the
  // diagonal, row k of s at a time.
  for (int32_t k = 1; k <= n; ++k) {
    PollInterrupt();
    const Complex* sk = s[k];
    for (int32_t p = 1; p <= n; ++p) {
      Complex c{sk[p].re, -sk[p].im};
      if (c.re == 0 && c.im == 0) continue;
      Complex* hp = h[p];
      for (int32_t o = p; o <= n; ++o) {
        hp[o].re += c.re * sk[o].re - c.im * sk[o].im;
        hp[o].im += c.re * sk[o].im + c.im * sk[o].re;
      }
    }
  }
  FreeComplexMatrix(&sm);
  // HermitianEigenvalues receives a full matrix, so the lower half is filled with the conjugates
  // of the upper.
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t o = p + 1; o <= n; ++o) h[o][p] = {h[p][o].re, -h[p][o].im};
  RealVector d;
  HermitianEigenvalues(hm, &d);
  FreeComplexMatrix(&hm);
  double lmax = 0;
  for (int32_t i = 1; i <= n; ++i) lmax = std::max(lmax, std::fabs(d.data[i]));
  FreeRealVector(&d);
  // Eigenvalues of H carry the scale twice, but their root carries it once, so e is added back
  // once.
  return std::ldexp(std::sqrt(lmax), e);
}

namespace {

// The norm comes in as a function, so one body serves three condition numbers. The copy is needed
// because RealInverse overwrites its input; a singular matrix ends in the error raised by RealLU.
template <class NormFn>
double RealCond(const RealMatrix& a, NormFn norm) {
  double na = norm(a);
  RealMatrix c, inv;
  CopyRealMatrix(a, &c);
  RealInverse(&c, &inv);
  double ni = norm(inv);
  FreeRealMatrix(&inv);
  FreeRealMatrix(&c);
  return na * ni;
}

template <class NormFn>
double ComplexCond(const ComplexMatrix& a, NormFn norm) {
  double na = norm(a);
  ComplexMatrix inv;
  ComplexInverse(a, &inv);
  double ni = norm(inv);
  FreeComplexMatrix(&inv);
  return na * ni;
}

}  // namespace

double RealCond1(const RealMatrix& a) { return RealCond(a, RealNorm1); }
double RealCondInf(const RealMatrix& a) { return RealCond(a, RealNormInf); }
double RealCondE(const RealMatrix& a) { return RealCond(a, RealNormE); }

// Needs no inverse: the result is the largest singular value over the smallest, read from the two
// ends of the diagonal. A smallest value of exactly zero is reported as a division by zero.
double RealCond2(const RealMatrix& a) {
  RequireSquare(a);
  RealMatrix c;
  CopyRealMatrix(a, &c);
  ScaledSingularValues(&c);  // the ratio is free of the scale
  int32_t n = c.cols;
  double s1 = c.row[1][1], sn = c.row[n][n];
  FreeRealMatrix(&c);
  if (sn == 0) FailWithError(kMsgDivisionByZero);
  return std::fabs(s1 / sn);
}

double ComplexCond1(const ComplexMatrix& a) { return ComplexCond(a, ComplexNorm1); }
double ComplexCondInf(const ComplexMatrix& a) { return ComplexCond(a, ComplexNormInf); }
double ComplexCondE(const ComplexMatrix& a) { return ComplexCond(a, ComplexNormE); }
// Unlike RealCond2 this goes through the inverse, so a singular matrix is reported by ComplexLU.
double ComplexCond2(const ComplexMatrix& a) { return ComplexCond(a, ComplexNorm2); }

}  // namespace vornp2
