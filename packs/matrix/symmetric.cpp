// Symmetric and Hermitian eigenvalues: Householder reduction to a real
// symmetric tridiagonal matrix, then the QL algorithm with implicit shifts.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"

namespace vornp2 {
namespace {


template <class M>
void CheckSquare(const M* a) {
  if (!a || !a->row) FailWithError(kMsgInvalidParameter);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a->rows != a->cols) FailWithError(kMsgNotSquare);
}

double Sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// Householder reduction of the symmetric matrix a (lower triangle read) to
// tridiagonal form: d the diagonal, e(i) the element left of d(i), e(1) = 0.
// With `vectors`, a becomes the orthogonal matrix of the reduction.
void Tridiagonalize(double** a, int32_t n, double* d, double* e, bool vectors) {
  RealVector work;
  double* p = MakeRealVector(&work, n);
  for (int32_t i = n; i >= 2; --i) {
    PollInterrupt();
    int32_t l = i - 1;
    double h = 0, scale = 0;
    double* ai = a[i];
    if (l > 1) {
      for (int32_t k = 1; k <= l; ++k) scale += std::fabs(ai[k]);
      if (scale == 0) {
        e[i] = ai[l];
      } else {
        for (int32_t k = 1; k <= l; ++k) {
          ai[k] /= scale;
          h += ai[k] * ai[k];
        }
        double f = ai[l];
        double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        ai[l] = f - g;
        // p = A·u / h over the leading l x l block, from its lower triangle
        // walked row by row.
        for (int32_t j = 1; j <= l; ++j) p[j] = 0;
        for (int32_t j = 1; j <= l; ++j) {
          const double* aj = a[j];
          double uj = ai[j], s = 0;
          for (int32_t k = 1; k < j; ++k) {
            s += aj[k] * ai[k];
            p[k] += aj[k] * uj;
          }
          p[j] += s + aj[j] * uj;
        }
        f = 0;
        for (int32_t j = 1; j <= l; ++j) {
          if (vectors) a[j][i] = ai[j] / h;
          p[j] /= h;
          f += p[j] * ai[j];
        }
        double hh = f / (h + h);
        for (int32_t j = 1; j <= l; ++j) p[j] -= hh * ai[j];
        for (int32_t j = 1; j <= l; ++j) {
          if (j % 5 == 0) PollInterrupt();
          double fj = ai[j], gj = p[j];
          double* aj = a[j];
          for (int32_t k = 1; k <= j; ++k) aj[k] -= fj * p[k] + gj * ai[k];
        }
      }
    } else {
      e[i] = ai[l];
    }
    d[i] = h;
  }
  d[1] = 0;
  e[1] = 0;
  if (!vectors) {
    for (int32_t i = 1; i <= n; ++i) d[i] = a[i][i];
    FreeRealVector(&work);
    return;
  }
  // Accumulate the transformations; column j of the leading block is
  // updated with the same coefficient g(j) = sum over k of a(i, k)·a(k, j).
  double* g = p;
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    int32_t l = i - 1;
    if (d[i] != 0) {
      for (int32_t j = 1; j <= l; ++j) g[j] = 0;
      for (int32_t k = 1; k <= l; ++k) {
        double aik = a[i][k];
        const double* ak = a[k];
        for (int32_t j = 1; j <= l; ++j) g[j] += aik * ak[j];
      }
      for (int32_t k = 1; k <= l; ++k) {
        double aki = a[k][i];
        double* ak = a[k];
        for (int32_t j = 1; j <= l; ++j) ak[j] -= g[j] * aki;
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1;
    for (int32_t j = 1; j <= l; ++j) a[j][i] = a[i][j] = 0;
  }
  FreeRealVector(&work);
}

// QL with implicit shifts on the tridiagonal (d, e) as Tridiagonalize left
// it. With zt, its rows (the transposed eigenvector matrix) take the
// rotations, so that each rotation runs along two contiguous rows.
void TridiagonalQL(double* d, double* e, int32_t n, double** zt) {
  for (int32_t i = 2; i <= n; ++i) e[i - 1] = e[i];
  e[n] = 0;
  for (int32_t l = 1; l <= n; ++l) {
    int32_t sweeps = 0;
    int32_t m;
    do {
      PollInterrupt();
      for (m = l; m <= n - 1; ++m) {
        double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == l) break;
      if (sweeps >= g_iteration_limits.ql) FailWithError(kMsgTooManyIterations);
      ++sweeps;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = Modulus(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + Sign(r, g));
      double s = 1, c = 1, p = 0;
      int32_t i;
      bool underflow = false;
      for (i = m - 1; i >= l; --i) {
        double f = s * e[i], b = c * e[i];
        e[i + 1] = r = Modulus(f, g);
        if (r == 0) {
          // Both rotation inputs vanished: the sweep ends here.
          d[i + 1] -= p;
          e[m] = 0;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        if (zt) {
          double* u = zt[i];
          double* v = zt[i + 1];
          for (int32_t k = 1; k <= n; ++k) {
            double fk = v[k];
            v[k] = s * u[k] + c * fk;
            u[k] = c * u[k] - s * fk;
          }
        }
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0;
    } while (m != l);
  }
}

// Scales the matrix by 2^-e when its numbers are extreme (ExtremeExponent);
// returns e, by which the eigenvalues are scaled back.
int ScaleExtreme(double** a, int32_t n) {
  double amax = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) amax = std::max(amax, std::fabs(a[i][j]));
  int e = ExtremeExponent(amax);
  if (e != 0)
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) a[i][j] = std::ldexp(a[i][j], -e);
  return e;
}

}  // namespace

IterationLimits g_iteration_limits;

int ExtremeExponent(double largest) {
  if (largest == 0 || !std::isfinite(largest) || (largest >= 0x1p-500 && largest <= 0x1p500)) return 0;
  int e = 0;
  std::frexp(largest, &e);
  return e;
}

int32_t IsSymmetric(const RealMatrix& a) {
  if (!a.row || a.rows != a.cols) return 0;
  for (int32_t i = 1; i <= a.rows; ++i)
    for (int32_t j = i + 1; j <= a.cols; ++j)
      if (a.row[i][j] != a.row[j][i]) return 0;
  return 1;
}

void SymmetricEigenvalues(const RealMatrix& a, RealVector* values) {
  CheckSquare(&a);
  if (!values) FailWithError(kMsgInvalidParameter);
  int32_t n = a.rows;
  RealMatrix c;
  CopyRealMatrix(a, &c);
  RealVector e;
  double* d = RealVectorFromData(values, n, nullptr);
  MakeRealVector(&e, n);
  int ex = ScaleExtreme(c.row, n);
  Tridiagonalize(c.row, n, d, e.data, false);
  TridiagonalQL(d, e.data, n, nullptr);
  for (int32_t i = 1; i <= n; ++i) d[i] = std::ldexp(d[i], ex);
  FreeRealVector(&e);
  FreeRealMatrix(&c);
}

void SymmetricEigenvectors(RealMatrix* a, RealVector* values) {
  CheckSquare(a);
  if (!values) FailWithError(kMsgInvalidParameter);
  int32_t n = a->rows;
  RealVector e;
  double* d = RealVectorFromData(values, n, nullptr);
  MakeRealVector(&e, n);
  int ex = ScaleExtreme(a->row, n);
  Tridiagonalize(a->row, n, d, e.data, true);
  RealMatrix zt;
  TransposeRealMatrix(*a, &zt);
  TridiagonalQL(d, e.data, n, zt.row);
  for (int32_t i = 1; i <= n; ++i) d[i] = std::ldexp(d[i], ex);
  // Each eigenvector (a row of zt) divided by its element of largest
  // magnitude, the first of equals, so that this element is exactly 1.
  for (int32_t j = 1; j <= n; ++j) {
    double* v = zt.row[j];
    int32_t at = 0;
    double best = 0;
    for (int32_t k = 1; k <= n; ++k)
      if (std::fabs(v[k]) > best) {
        best = std::fabs(v[k]);
        at = k;
      }
    if (at == 0) continue;
    double piv = v[at];
    for (int32_t k = 1; k <= n; ++k) v[k] /= piv;
    v[at] = 1.0;
  }
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) a->row[i][j] = zt.row[j][i];
  FreeRealMatrix(&zt);
  FreeRealVector(&e);
}

void HermitianEigenvalues(const ComplexMatrix& a, RealVector* values) {
  CheckSquare(&a);
  if (!values) FailWithError(kMsgInvalidParameter);
  int32_t n = a.rows;
  // Real and imaginary parts apart, lower triangle used.
  RealMatrix mr, mi;
  double** ar = RealMatrixFromData(&mr, n, n, nullptr);
  double** ai = RealMatrixFromData(&mi, n, n, nullptr);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      ar[i][j] = a.row[i][j].re;
      ai[i][j] = a.row[i][j].im;
    }
  RealVector ev, pv;
  double* d = RealVectorFromData(values, n, nullptr);
  double* e = MakeRealVector(&ev, n);
  double* pim = MakeRealVector(&pv, n);  // imaginary parts of p
  for (int32_t i = 1; i <= n; ++i) d[i] = ar[i][i];
  // Unitary Householder reduction to a real symmetric tridiagonal matrix:
  // row i of the lower triangle is u, scaled; p = A·u / h.
  for (int32_t i = n; i >= 1; --i) {
    PollInterrupt();
    int32_t l = i - 1;
    double h = 0, scale = 0;
    for (int32_t k = 1; k <= l; ++k) scale += std::fabs(ar[i][k]) + std::fabs(ai[i][k]);
    if (l < 1 || scale == 0) {
      e[i] = 0;
    } else {
      double* ur = ar[i];
      double* ui = ai[i];
      for (int32_t k = 1; k <= l; ++k) {
        ur[k] /= scale;
        ui[k] /= scale;
        h += ur[k] * ur[k] + ui[k] * ui[k];
      }
      double g = std::sqrt(h);
      e[i] = scale * g;
      double f = Modulus(ur[l], ui[l]);
      if (f != 0) {
        h += f * g;
        g = 1.0 + g / f;
        ur[l] *= g;
        ui[l] *= g;
      } else {
        ur[l] = g;
      }
      if (l > 1) {
        // p(j) = sum over k of A(j, k)·u(k) with A Hermitian, from the lower
        // triangle row by row: A(j, k) for k <= j, conj(A(k, j)) above.
        for (int32_t j = 1; j <= l; ++j) e[j] = pim[j] = 0;
        for (int32_t j = 1; j <= l; ++j) {
          const double* br = ar[j];
          const double* bi = ai[j];
          double gr = 0, gi = 0;
          for (int32_t k = 1; k <= j; ++k) {
            gr += br[k] * ur[k] + bi[k] * ui[k];
            gi += -br[k] * ui[k] + bi[k] * ur[k];
          }
          for (int32_t k = 1; k < j; ++k) {
            // Element (k, j) above the diagonal is conj(A(j, k)).
            e[k] += br[k] * ur[j] - bi[k] * ui[j];
            pim[k] += -br[k] * ui[j] - bi[k] * ur[j];
          }
          e[j] += gr;
          pim[j] += gi;
        }
        f = 0;
        for (int32_t j = 1; j <= l; ++j) {
          e[j] /= h;
          pim[j] /= h;
          f += e[j] * ur[j] - pim[j] * ui[j];
        }
        double hh = f / (h + h);
        for (int32_t j = 1; j <= l; ++j) {
          e[j] -= hh * ur[j];
          pim[j] = -(pim[j] - hh * -ui[j]);
        }
        for (int32_t j = 1; j <= l; ++j) {
          if (j % 5 == 0) PollInterrupt();
          double fr = ur[j], gr = e[j], fi = -ui[j], gi = -pim[j];
          double* br = ar[j];
          double* bi = ai[j];
          for (int32_t k = 1; k <= j; ++k) {
            br[k] = br[k] - fr * e[k] - gr * ur[k] + fi * pim[k] + gi * ui[k];
            bi[k] = bi[k] - fr * pim[k] - gr * ui[k] - fi * e[k] - gi * ur[k];
          }
        }
      }
    }
    double hh = d[i];
    d[i] = ar[i][i];
    ar[i][i] = hh;
  }
  FreeRealMatrix(&mi);
  FreeRealMatrix(&mr);
  FreeRealVector(&pv);
  TridiagonalQL(d, e, n, nullptr);
  FreeRealVector(&ev);
}

}  // namespace vornp2
