// The eigenvalue functions: eigenvals, eigenvecs, genvals and genvecs.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/handlers.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"
#include "packs/matrix/values.h"

namespace vornp2 {
namespace {

// Below this modulus an eigenvalue μ of the exchanged problem counts as 0
// (an infinite eigenvalue of the original one).
constexpr double kZeroMu = 1e-10;

// The result: the eigenvalues, or the eigenvector columns of unit length.
void StoreEigen(bool want_vectors, ComplexVector* w, ComplexMatrix* v) {
  if (want_vectors) {
    FreeComplexVector(w);
    NormalizeColumns(v);
    StoreComplexMatrix(v);
  } else {
    StoreComplexVector(w);
  }
}

// The eigenvalues or eigenvectors of g_args[0] on its route.
void Eigen(bool want_vectors) {
  const EfiValue& m = g_args[0];
  if (m.rows < m.cols) RaiseEfiError(kMsgMustBeSquare, m.blame);
  ComplexVector w;
  ComplexMatrix v;
  if (m.im) {
    ComplexMatrix a;
    ToComplexMatrix(m, &a);
    if (want_vectors)
      ComplexEigenvectors(a, &w, &v);
    else
      ComplexEigenvalues(a, &w);
    FreeComplexMatrix(&a);
  } else {
    RealMatrix a;
    ToRealMatrix(m, &a);
    if (IsSymmetric(a)) {
      RealVector d;
      if (want_vectors) {
        SymmetricEigenvectors(&a, &d);
        RealToComplexMatrix(a, &v);
      } else {
        SymmetricEigenvalues(a, &d);
        RealToComplexVector(d, &w);
      }
      FreeRealVector(&d);
    } else if (want_vectors) {
      RealEigenvectors(a, &w, &v);
    } else {
      RealEigenvalues(a, &w);
    }
    FreeRealMatrix(&a);
  }
  StoreEigen(want_vectors, &w, &v);
}

void Generalized(bool want_vectors) {
  const EfiValue& m1 = g_args[0];
  const EfiValue& m2 = g_args[1];
  if (m1.rows != m1.cols) RaiseEfiError(kMsgMustBeSquare, m1.blame);
  RealMatrix a, b;
  ToRealMatrix(m1, &a);
  ToRealMatrix(m2, &b);
  int32_t ra = MatrixRank(a), rb = MatrixRank(b);
  ComplexVector w;
  ComplexMatrix v;
  int32_t count = 0;
  if (rb < std::min(b.rows, b.cols) && ra == std::min(a.rows, a.cols)) {
    // B singular, A not: B·v = μ·A·v, and λ = 1/μ for the μ that are not 0.
    // The test is on the modulus of μ: a purely imaginary μ is a finite λ.
    ComplexVector mu;
    ComplexMatrix mv;
    int32_t found = 0;
    if (want_vectors)
      GeneralizedEigenvectors(&b, &a, &mu, &mv, &found);
    else
      GeneralizedEigenvalues(&b, &a, &mu, &found);
    for (int32_t k = 1; k <= found; ++k)
      if (Modulus(mu.data[k].re, mu.data[k].im) > kZeroMu) ++count;
    if (count > 0) {
      Complex* out = MakeComplexVector(&w, count);
      Complex** vv = want_vectors ? MakeComplexMatrix(&v, mv.rows, count) : nullptr;
      int32_t c = 0;
      for (int32_t k = 1; k <= found; ++k) {
        PollInterrupt();
        Complex z = mu.data[k];
        if (!(Modulus(z.re, z.im) > kZeroMu)) continue;
        ++c;
        out[c] = Divide({1.0, 0.0}, z);
        if (vv)
          for (int32_t i = 1; i <= mv.rows; ++i) vv[i][c] = mv.row[i][k];
      }
    }
    if (found > 0) {
      FreeComplexVector(&mu);
      if (want_vectors) FreeComplexMatrix(&mv);
    }
  } else if (want_vectors) {
    GeneralizedEigenvectors(&a, &b, &w, &v, &count);
  } else {
    GeneralizedEigenvalues(&a, &b, &w, &count);
  }
  FreeRealMatrix(&b);
  FreeRealMatrix(&a);
  if (count == 0) RaiseCallError(kMsgNoSolution);
  StoreEigen(want_vectors, &w, &v);
}

}  // namespace

void HandleEigenvals() { Eigen(false); }
void HandleEigenvecs() { Eigen(true); }
void HandleGenvals() { Generalized(false); }
void HandleGenvecs() { Generalized(true); }

}  // namespace vornp2
