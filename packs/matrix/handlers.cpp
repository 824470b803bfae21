#include "packs/matrix/handlers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "packs/matrix/call.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"
#include "packs/matrix/values.h"
#include "platform/base/fpenv.h"

namespace vornp2 {

namespace {

const EfiCallbackTable& Cb() { return *g_engine.cb; }
// The presence of the block decides, not its contents: a value whose imaginary parts are all zero
// still takes the complex route.
bool IsComplex(const EfiValue& v) { return v.im != nullptr; }

void SetScalar(double x) {
  ClearScalarResult();
  g_result.scalar_re = x;
}

// Allocates an array result of this shape and domain in g_result.
void BeginResult(int32_t rows, int32_t cols, int32_t domain) {
  // The dimensions go in before AllocResultArray, which is given only the result, the kind and the
  // domain and has no other source for the size.
  g_result.rows = rows;
  g_result.cols = cols;
  g_result_kind = kKindMatrix;
  g_result_domain = domain;
  AllocResultArray(&g_result, kKindMatrix, domain);
}

// [P L U] of a factorized n x n matrix, written straight into the n x 3n
// complex result: L below the diagonal with ones on it, U on and above.
template <bool kComplex, class Get>
void StoreLU(int32_t n, const IndexVector& piv, Get element) {
  if (int64_t(n) * 3 > INT32_MAX) RaiseCallError(kMsgSizeTooLarge);
  BeginResult(n, 3 * n, kDomainComplex);
  const size_t ld = size_t(n);
  double* re = g_result.re;
  double* im = g_result.im;
  // The engine's blocks arrive cleared: only the nonzero elements of P, L
  // and U are written.
  const size_t l0 = ld * ld, u0 = 2 * ld * ld;  // first elements of L and U
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    for (int32_t j = 1; j <= n; ++j) {
      Complex z = element(i, j);
      if (z.re == 0 && z.im == 0) continue;
      size_t at = (j < i ? l0 : u0) + size_t(i - 1) + ld * size_t(j - 1);
      re[at] = z.re;
      if (kComplex) im[at] = z.im;  // a real matrix leaves the block cleared
    }
    re[l0 + size_t(i - 1) * (ld + 1)] = 1.0;
  }
  // q(i): the row of P*M that row i of M ends up in. At step k rows k and
  // p(k) were exchanged.
  IndexVector q;
  int32_t* qd = MakeIndexVector(&q, n);
  for (int32_t i = 1; i <= n; ++i) qd[i] = i;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t a = 0, b = 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (qd[i] == k) a = i;
      if (qd[i] == piv.data[k]) b = i;
    }
    qd[a] = piv.data[k];
    qd[b] = k;
  }
  for (int32_t k = 1; k <= n; ++k) re[size_t(qd[k] - 1) + ld * size_t(k - 1)] = 1.0;
  FreeIndexVector(&q);
}

template <class RealFn, class ComplexFn>
void ScalarOfMatrix(RealFn real_fn, ComplexFn complex_fn) {
  const EfiValue& m = g_args[0];
  double x;
  if (IsComplex(m)) {
    ComplexMatrix a;
    ToComplexMatrix(m, &a);
    x = complex_fn(a);
    FreeComplexMatrix(&a);
  } else {
    RealMatrix a;
    ToRealMatrix(m, &a);
    x = real_fn(a);
    FreeRealMatrix(&a);
  }
  SetScalar(x);
}

}  // namespace

void HandleQR() {
  RealMatrix a, q, r;
  ToRealMatrix(g_args[0], &a);
  GivensQR(a, &q, &r);
  FreeRealMatrix(&a);
  StoreSideBySide(&q, &r);
}

void HandleSvds() {
  RealMatrix a;
  ToRealMatrix(g_args[0], &a);
  SingularValues(&a);
  RealVector s;
  double* d = MakeRealVector(&s, a.cols);
  // One value per column is read off the diagonal, so the matrix needs at least as many rows as
  // columns.
  for (int32_t l = 1; l <= a.cols; ++l) d[l] = a.row[l][l];
  FreeRealMatrix(&a);
  StoreRealVector(&s);
}

void HandleSvd() {
  RealMatrix u, v;
  RealVector w;
  ToRealMatrix(g_args[0], &u);
  // u goes in as the argument and comes out as U. The singular values in w are not part of this
  // result.
  SingularValueDecomposition(&u, &v, &w);
  FreeRealVector(&w);
  StoreStacked(&u, &v);
}

// One complex argument is enough to send both through the complex solver. The two routes meet in
// x, so the solution is stored as a complex vector even when both arguments are real.
void HandleLsolve() {
  const EfiValue& m = g_args[0];
  const EfiValue& v = g_args[1];
  ComplexVector x;
  if (!IsComplex(m) && !IsComplex(v)) {
    RealMatrix a;
    RealVector b;
    ToRealMatrix(m, &a);
    ToRealVector(v, &b);
    RealSolve(&a, &b);
    RealToComplexVector(b, &x);
    FreeRealVector(&b);
    FreeRealMatrix(&a);
  } else {
    ComplexMatrix a;
    if (IsComplex(m)) {
      ToComplexMatrix(m, &a);
    } else {
      RealMatrix r;
      ToRealMatrix(m, &r);
      RealToComplexMatrix(r, &a);
      FreeRealMatrix(&r);
    }
    ToComplexVector(v, &x);
    ComplexSolve(&a, &x);
    FreeComplexMatrix(&a);
  }
  StoreComplexVector(&x);
}

void HandleLU() {
  const EfiValue& m = g_args[0];
  if (m.rows < m.cols) RaiseEfiError(kMsgMustBeSquare, m.blame);
  IndexVector p;
  if (IsComplex(m)) {
    ComplexMatrix a;
    ToComplexMatrix(m, &a);
    ComplexLU(&a, &p);
    StoreLU<true>(a.rows, p, [&](int32_t i, int32_t j) { return a.row[i][j]; });
    FreeComplexMatrix(&a);
  } else {
    RealMatrix a;
    ToRealMatrix(m, &a);
    RealLU(&a, &p);
    StoreLU<false>(a.rows, p, [&](int32_t i, int32_t j) { return Complex{a.row[i][j], 0.0}; });
    FreeRealMatrix(&a);
  }
  FreeIndexVector(&p);
}

void HandleNormE() { ScalarOfMatrix(RealNormE, ComplexNormE); }
void HandleNormI() { ScalarOfMatrix(RealNormInf, ComplexNormInf); }
void HandleNorm1() { ScalarOfMatrix(RealNorm1, ComplexNorm1); }
void HandleNorm2() { ScalarOfMatrix(RealNorm2, ComplexNorm2); }
void HandleCondE() { ScalarOfMatrix(RealCondE, ComplexCondE); }
void HandleCondI() { ScalarOfMatrix(RealCondInf, ComplexCondInf); }
void HandleCond1() { ScalarOfMatrix(RealCond1, ComplexCond1); }
void HandleCond2() { ScalarOfMatrix(RealCond2, ComplexCond2); }

void HandleRank() {
  RealMatrix a;
  ToRealMatrix(g_args[0], &a);
  int32_t r = MatrixRank(a);
  FreeRealMatrix(&a);
  SetScalar(r);
}

void HandleGeninv() {
  double tol = Cb().EfiTolerance(g_call.call_context, g_call.argument_context);
  RealMatrix a, x;
  ToRealMatrix(g_args[0], &a);
  GeneralizedInverse(a, tol, &x);
  FreeRealMatrix(&a);
  StoreRealMatrix(&x);
}

void HandleCholesky() {
  const EfiValue& m = g_args[0];
  if (m.rows != m.cols) RaiseEfiError(kMsgMustBeSquare, m.blame);
  RealMatrix a, l;
  RealVector packed;
  ToRealMatrix(m, &a);
  // Only the upper triangle counts: mirror it into the lower one.
  for (int32_t i = 2; i <= a.rows; ++i)
    for (int32_t j = 1; j < i; ++j) a.row[i][j] = a.row[j][i];
  PackLowerTriangle(a, &packed);
  FreeRealMatrix(&a);
  // The order must match the packed length: a 3 x 3 argument gives 6 packed elements, which
  // CholeskyPacked checks against n = 3.
  CholeskyPacked(&packed, m.rows);
  UnpackLowerTriangle(packed, &l);
  FreeRealVector(&packed);
  StoreRealMatrix(&l);
}

void HandleRref() {
  const EfiValue& v = g_args[0];
  int32_t m = v.rows, n = v.cols;
  double** a = ColumnArray(1, n, 1, m);
  double norm_inf = 0;
  // Goes row by row, although a is indexed by column first, because s gathers the absolute sum of
  // one row for the infinity norm. A missing real block reads as zeros.
  for (int32_t k = 1; k <= m; ++k) {
    PollInterrupt();
    double s = 0;
    for (int32_t l = 1; l <= n; ++l) {
      a[l][k] = v.re ? v.re[ElementIndex(v, k - 1, l - 1)] : 0.0;
      s += std::fabs(a[l][k]);
    }
    norm_inf = std::max(norm_inf, s);
  }
  // Threshold relative to the matrix: an absolute cap would let roundoff in
  // matrices of large numbers pass for pivots.
  double t = norm_inf * std::max(m, n) * kEpsilon;
  // For a 2 x 3 matrix whose largest row sum is 10 the threshold is 10 * 3 * 2^-52, about 6.7e-15.
  RowEchelon(a, m, n, t);
  BeginResult(m, n, kDomainReal);
  for (int32_t l = 1; l <= n; ++l)
    for (int32_t k = 1; k <= m; ++k) g_result.re[size_t(k - 1) + size_t(m) * size_t(l - 1)] = a[l][k];
  FreeColumnArray(a, 1, 1);
}

void HandleDiag() {
  const EfiValue& v = g_args[0];
  // The length of the argument becomes both dimensions. The limit is tested in double, where n * n
  // cannot wrap as it could in 32 bits; the largest n that passes is 2828.
  int32_t n = v.rows;
  // The n x n result is bounded like `matrix`'s.
  if (double(n) * double(n) > kMaxElements) RaiseEfiError(kMsgSizeTooLarge, v.blame);
  bool complex = v.im != nullptr;
  BeginResult(n, n, complex ? kDomainComplex : kDomainReal);
  size_t bytes = size_t(n) * size_t(n) * sizeof(double);
  // The engine hands out cleared blocks; clearing again costs little and
  // does not depend on it.
  std::memset(g_result.re, 0, bytes);
  if (complex) std::memset(g_result.im, 0, bytes);
  for (int32_t i = 0; i < n; ++i) {
    if (i % 3 == 2) PollInterrupt();
    // Diagonal elements are n + 1 apart: 0, 4 and 8 for n = 3.
    size_t k = size_t(i) + size_t(i) * size_t(n);
    if (v.re) g_result.re[k] = v.re[i];
    if (complex) g_result.im[k] = v.im[i];
  }
}

void HandleMatrix() {
  const EfiValue& mv = g_args[0];
  const EfiValue& nv = g_args[1];
  EfiValue& f = g_args[2];
  double m = mv.scalar_re, n = nv.scalar_re;
  if (m > kMaxElements) RaiseEfiError(kMsgSizeTooLarge, mv.blame);
  if (n > kMaxElements) RaiseEfiError(kMsgSizeTooLarge, nv.blame);
  if (m * n > kMaxElements) RaiseCallError(kMsgSizeTooLarge);
  int32_t rows = static_cast<int32_t>(std::floor(m));
  int32_t cols = static_cast<int32_t>(std::floor(n));
  BeginResult(rows, cols, kDomainComplex);
  bool any_imaginary = false;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      Cb().EfiPushReal(i);
      Cb().EfiPushReal(j);
      // The engine evaluates f with every exception masked, not with this
      // library's traps armed.
      int32_t status = parvane::fp::CallMasked([&] {
        Cb().EfiCallFunction(&f.function);
        return Cb().EfiCallStatus(0);
      });
      if (status != -1) RaiseEngineStatus(status, f.blame);
      uint32_t flags = Cb().EfiTypeFlagsAt(1);
      if (flags & (EfiFlagArray | EfiFlagNotANumber | EfiFlagFunction)) {
        Cb().EfiPop(1);
        RaiseEfiError(kMsgMustBeScalar, f.blame);
      }
      double re = Cb().EfiRealAt(1);
      double im = (flags & EfiFlagImag) ? Cb().EfiImagAt(1) : 0.0;
      Cb().EfiPop(1);
      size_t k = size_t(i) + size_t(rows) * size_t(j);
      g_result.re[k] = re;
      g_result.im[k] = im;
      if (im != 0) any_imaginary = true;
    }
    if (i % 10 == 0) PollInterrupt();
  }
  if (!any_imaginary) {
    Cb().EfiFree(g_result.im, g_result.byte_size);
    g_result.im = nullptr;
    g_result_domain = kDomainReal;
  }
}

}  // namespace vornp2
