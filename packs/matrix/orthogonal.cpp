// Givens QR, singular values and vectors, rank, generalized inverse and the
// reduced row echelon form.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"

namespace vornp2 {

namespace {

// Dense matrix routines whose rows, columns and vectors are indexed from 1. The two singular value
// entry points check the shape, scale the matrix, run one shared bidiagonal QR routine in place
// and scale the values back. Rank and generalized inverse build on them with a private copy or
// transpose, so their input stays unchanged. The QR factorization rotates a copy of the matrix and
// records the same rotations in a second one. The echelon reduction stands apart and addresses its
// array with the column first.
inline double Hypot(double a, double b) { return Modulus(a, b); }
// A zero b counts as positive. The Householder steps rely on that: with f = 0, g is still nonzero
// and f - g cannot vanish.
inline double SignOf(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// Golub-Reinsch: Householder reduction of a (m x n, m >= n) to bidiagonal
// form, then implicitly shifted QR sweeps. With `v` the left vectors
// overwrite a and v receives the right ones; without it only w is computed.
void GolubReinsch(double** a, int32_t m, int32_t n, double* w, double** v, double* e) {
  const bool vectors = v != nullptr;
  double g = 0, scale = 0, anorm = 0;
  int32_t l = 1;
  for (int32_t i = 1; i <= n; ++i) {
    PollInterrupt();
    l = i + 1;
    // Picks up the superdiagonal element that the previous pass's row step left in g and scale,
    // both 0 on the first pass. It must precede the reset, and it replaces the scratch value which
    // that step put into e[i].
    e[i] = scale * g;
    g = scale = 0;
    double s = 0;
    if (i <= m) {
      for (int32_t k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0) {
        for (int32_t k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        double f = a[i][i];
        // The sign opposite to f makes f - g add magnitudes instead of cancelling. For the column
        // (3, 4): scale = 7, s = 25/49, f = 3/7, g = -5/7, so the diagonal entry becomes 8/7, h is
        // -40/49 and w[i] = 7 * -5/7 = -5.
        g = -SignOf(std::sqrt(s), f);
        // Minus half the squared length of the Householder vector, so adding t / h times that
        // vector reflects a column.
        double h = f * g - s;
        a[i][i] = f - g;
        for (int32_t j = l; j <= n; ++j) {
          double t = 0;
          for (int32_t k = i; k <= m; ++k) t += a[k][i] * a[k][j];
          double ff = t / h;
          for (int32_t k = i; k <= m; ++k) a[k][j] += ff * a[k][i];
        }
        for (int32_t k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = scale = s = 0;
    if (i <= m && i != n) {
      for (int32_t k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0) {
        for (int32_t k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        g = -SignOf(std::sqrt(s), f);
        double h = f * g - s;
        a[i][l] = f - g;
        for (int32_t k = l; k <= n; ++k) e[k] = a[i][k] / h;
        for (int32_t j = l; j <= m; ++j) {
          double t = 0;
          for (int32_t k = l; k <= n; ++k) t += a[j][k] * a[i][k];
          for (int32_t k = l; k <= n; ++k) a[j][k] += t * e[k];
        }
        for (int32_t k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }

  if (vectors) {
    // Right-hand transformations.
    for (int32_t i = n; i >= 1; --i) {
      PollInterrupt();
      if (i < n) {
        if (g != 0) {
          // Dividing twice avoids forming a[i][l] * g, which could underflow.
          for (int32_t j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
          for (int32_t j = l; j <= n; ++j) {
            double s = 0;
            for (int32_t k = l; k <= n; ++k) s += a[i][k] * v[k][j];
            for (int32_t k = l; k <= n; ++k) v[k][j] += s * v[k][i];
          }
        }
        for (int32_t j = l; j <= n; ++j) v[i][j] = v[j][i] = 0;
      }
      v[i][i] = 1;
      g = e[i];
      l = i;
    }
    // Left-hand transformations.
    for (int32_t i = std::min(m, n); i >= 1; --i) {
      PollInterrupt();
      l = i + 1;
      g = w[i];
      for (int32_t j = l; j <= n; ++j) a[i][j] = 0;
      if (g != 0) {
        g = 1 / g;
        for (int32_t j = l; j <= n; ++j) {
          double s = 0;
          for (int32_t k = l; k <= m; ++k) s += a[k][i] * a[k][j];
          // s omits row i because that element was just set to 0. a[i][i] * w[i] equals h at the
          // column's own scale, so this is the reflection factor.
          double f = (s / a[i][i]) * g;
          for (int32_t k = i; k <= m; ++k) a[k][j] += f * a[k][i];
        }
        for (int32_t j = i; j <= m; ++j) a[j][i] *= g;
      } else {
        for (int32_t j = i; j <= m; ++j) a[j][i] = 0;
      }
      a[i][i] += 1;
    }
  }

  // Diagonalization of the bidiagonal form. An element is negligible when
  // its magnitude is at most eps * anorm.
  const double tiny = kEpsilon * anorm;
  for (int32_t k = n; k >= 1; --k) {
    PollInterrupt();
    for (int32_t its = 1;; ++its) {
      bool cancel = true;
      int32_t nm = 0;
      // Searches for the start of the block ending at k. l == 1 is tested first, so w[0] is not
      // read. A negligible e[l] splits the matrix there; a negligible w[l - 1] needs the
      // cancellation below. For a zero matrix tiny is 0, and the <= still holds.
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (l == 1 || std::fabs(e[l]) <= tiny) {
          cancel = false;
          break;
        }
        if (std::fabs(w[nm]) <= tiny) break;
      }
      if (cancel) {
        // w(nm) is negligible: chase e(l) out with rotations from the left.
        double c = 0, s = 1;
        for (int32_t i = l; i <= k; ++i) {
          double f = s * e[i];
          // With c = 0 on the first pass this clears e[l], which makes the split.
          e[i] = c * e[i];
          if (std::fabs(f) <= tiny) break;
          g = w[i];
          double h = Hypot(f, g);
          w[i] = h;
          c = g / h;
          s = -f / h;
          if (vectors)
            for (int32_t j = 1; j <= m; ++j) {
              double y = a[j][nm], z = a[j][i];
              a[j][nm] = y * c + z * s;
              a[j][i] = z * c - y * s;
            }
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0) {  // made positive, with its column of V
          w[k] = -z;
          if (vectors)
            for (int32_t j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its > 100) FailWithError(kMsgTooManyIterations);
      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = e[nm];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
      double c = 1, s = 1;
      // Each step rotates columns j and j + 1, then the same two rows, pushing the element that
      // appears outside the bidiagonal form one place further down.
      for (int32_t j = l; j <= nm; ++j) {
        int32_t i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Hypot(f, h);
        e[j] = z;
        if (z != 0) {
          c = f / z;
          s = h / z;
        } else {
          c = 1;
          s = 0;
        }
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        if (vectors)
          for (int32_t jj = 1; jj <= n; ++jj) {
            double xv = v[jj][j], zv = v[jj][i];
            v[jj][j] = xv * c + zv * s;
            v[jj][i] = zv * c - xv * s;
          }
        z = Hypot(f, h);
        w[j] = z;
        if (z != 0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        if (vectors)
          for (int32_t jj = 1; jj <= m; ++jj) {
            double ya = a[jj][j], za = a[jj][i];
            a[jj][j] = ya * c + za * s;
            a[jj][i] = za * c - ya * s;
          }
      }
      // The first step wrote a rotation length into e[l], which is no element of this block, so it
      // is cleared again.
      e[l] = 0;
      e[k] = f;
      w[k] = x;
    }
  }

  // Exchange sort into decreasing order, carrying the vectors along.
  for (int32_t p = 1; p <= n; ++p) {
    if (n > 1000 && p % 10 == 0) PollInterrupt();
    for (int32_t q = p + 1; q <= n; ++q) {
      if (!(w[q] > w[p])) continue;
      std::swap(w[p], w[q]);
      if (vectors) {
        for (int32_t j = 1; j <= m; ++j) std::swap(a[j][p], a[j][q]);
        for (int32_t j = 1; j <= n; ++j) std::swap(v[j][p], v[j][q]);
      }
    }
  }
}

// Scales a by a power of two so that its largest magnitude lies in [0.5, 1):
// it keeps the sweeps' products of two elements from over- or underflowing
// for matrices of very large or very small numbers. Returns the exponent
// that restores the singular values. The factor 2^-e itself may not be a
// double (e = 1024 for elements of 2^1023 and more, e < -1022 for
// subnormal ones), so each element is scaled by its exponent alone.
int ScaleToUnit(double** a, int32_t m, int32_t n) {
  double amax = 0;
  for (int32_t i = 1; i <= m; ++i)
    for (int32_t j = 1; j <= n; ++j) amax = std::max(amax, std::fabs(a[i][j]));
  if (amax == 0 || !std::isfinite(amax)) return 0;
  int e = 0;
  std::frexp(amax, &e);
  if (e == 0) return 0;
  if (e > -1000 && e < 1000) {
    double down = std::ldexp(1.0, -e);
    for (int32_t i = 1; i <= m; ++i)
      for (int32_t j = 1; j <= n; ++j) a[i][j] *= down;
  } else {
    for (int32_t i = 1; i <= m; ++i)
      for (int32_t j = 1; j <= n; ++j) a[i][j] = std::ldexp(a[i][j], -e);
  }
  return e;
}

void CheckSvdInput(const RealMatrix* a) {
  if (!a || !a->row) FailWithError(kMsgInvalidParameter);
  if (a->rows < 1 || a->cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a->rows < a->cols) FailWithError(kMsgRowsBelowCols);
}

}  // namespace

// Finds c and s for which c*y - s*x is 0 and c*x + s*y is the length of (x, y) up to sign. For x =
// 3, y = 4: t = 0.75, s = 1 / 1.25 = 0.8, c = 0.6, and the pair becomes 5 and 0.
void GivensRotation(double x, double y, double* c, double* s) {
  if (y == 0) {
    *c = 1;
    *s = 0;
  } else if (std::fabs(y) > std::fabs(x)) {
    double t = x / y;
    *s = 1 / std::sqrt(1 + t * t);
    *c = *s * t;
  } else {
    double t = y / x;
    *c = 1 / std::sqrt(1 + t * t);
    *s = *c * t;
  }
}

void RotateRows(double c, double s, int32_t i, int32_t k, RealMatrix* m) {
  if (!m || !m->row) FailWithError(kMsgNullVectorMatrix);
  if (i < 1 || i > m->rows || k < 1 || k > m->rows) FailWithError(kMsgWrongDimensions);
  double* ri = m->row[i];
  double* rk = m->row[k];
  for (int32_t j = 1; j <= m->cols; ++j) {
    if (m->cols > 1000 && j % 5 == 0) PollInterrupt();
    double u = rk[j], v = ri[j];
    ri[j] = s * u + c * v;
    rk[j] = c * u - s * v;
  }
}

void GivensQR(const RealMatrix& a, RealMatrix* q, RealMatrix* r) {
  if (!q || !r || !a.row) FailWithError(kMsgNullVectorMatrix);
  int32_t m = a.rows, n = a.cols;
  CopyRealMatrix(a, r);
  RealMatrix g;
  // g collects the rotations and has to start as the identity; a zero matrix gets no rotation and
  // ends with Q = I.
  RealMatrixFromData(&g, m, m, nullptr, true);
  double** R = r->row;
  int32_t done = 0;  // rows finished
  for (int32_t i = 1; i <= n && done < m; ++i) {
    PollInterrupt();
    // For (3, 4), ssq is 1 at scale 3, then 1 + (3/4)^2 = 1.5625 at scale 4, so nu = 4 * 1.25 = 5.
    double scale = 0, ssq = 1;  // column length without overflow
    for (int32_t k = 1; k <= m; ++k) {
      double x = std::fabs(R[k][i]);
      if (x == 0) continue;
      if (scale < x) {
        ssq = 1 + ssq * (scale / x) * (scale / x);
        scale = x;
      } else {
        ssq += (x / scale) * (x / scale);
      }
    }
    double nu = scale * std::sqrt(ssq);
    if (nu == 0) continue;
    double tau = i * nu * kEpsilon / std::sqrt(double(m - done));
    bool h = std::fabs(R[done + 1][i]) >= tau;
    // Working from the bottom up, each rotation folds R[k][i] into the row above, until the
    // column's weight sits in row done + 1.
    for (int32_t k = m; k >= done + 2; --k) {
      if (std::fabs(R[k][i]) < tau) continue;
      h = true;
      double c, s;
      GivensRotation(R[k - 1][i], R[k][i], &c, &s);
      RotateRows(c, s, k - 1, k, r);
      RotateRows(c, s, k - 1, k, &g);
    }
    if (h) ++done;
    // Writes exact zeros over the roundoff that the tau test skipped. When the column gave no
    // pivot, done has not moved and row done + 1 is cleared too.
    for (int32_t j = done + 1; j <= m; ++j) R[j][i] = 0;
  }
  TransposeRealMatrix(g, q);
  FreeRealMatrix(&g);
}

int ScaledSingularValues(RealMatrix* a) {
  CheckSvdInput(a);
  int32_t m = a->rows, n = a->cols;
  RealVector w, e;
  MakeRealVector(&w, n);
  MakeRealVector(&e, n);
  int up = ScaleToUnit(a->row, m, n);
  GolubReinsch(a->row, m, n, w.data, nullptr, e.data);
  for (int32_t l = 1; l <= n; ++l) a->row[l][l] = w.data[l];
  FreeRealVector(&e);
  FreeRealVector(&w);
  return up;
}

void SingularValues(RealMatrix* a) {
  int up = ScaledSingularValues(a);
  for (int32_t l = 1; l <= a->cols; ++l) a->row[l][l] = std::ldexp(a->row[l][l], up);
}

void SingularValueDecomposition(RealMatrix* a, RealMatrix* v, RealVector* w) {
  CheckSvdInput(a);
  if (!v || !w) FailWithError(kMsgInvalidParameter);
  int32_t m = a->rows, n = a->cols;
  RealMatrixFromData(v, n, n, nullptr);
  RealVectorFromData(w, n, nullptr);
  RealVector e;
  MakeRealVector(&e, n);
  int up = ScaleToUnit(a->row, m, n);
  GolubReinsch(a->row, m, n, w->data, v->row, e.data);
  for (int32_t l = 1; l <= n; ++l) w->data[l] = std::ldexp(w->data[l], up);
  FreeRealVector(&e);
}

int32_t MatrixRank(const RealMatrix& a) {
  if (!a.row) FailWithError(kMsgInvalidParameter);
  int32_t m = a.rows, n = a.cols;
  RealMatrix b;
  if (m >= n)
    CopyRealMatrix(a, &b);
  else
    TransposeRealMatrix(a, &b);
  // The values as scaled to a largest element near 1: the threshold
  // s1·max(m, n)·ε neither vanishes for subnormal matrices nor does s1
  // overflow for matrices near the largest double.
  ScaledSingularValues(&b);
  double s1 = b.row[1][1];
  int32_t rank = 0;
  if (s1 != 0) {
    double t = s1 * std::max(m, n) * kEpsilon;
    for (int32_t l = 1; l <= b.cols; ++l) {
      if (b.cols > 1000 && l % 2 == 0) PollInterrupt();
      if (std::fabs(b.row[l][l]) > t) ++rank;
    }
  }
  FreeRealMatrix(&b);
  return rank;
}

void GeneralizedInverse(const RealMatrix& a, double tolerance, RealMatrix* x) {
  if (!a.row || !x) FailWithError(kMsgInvalidParameter);
  if (tolerance < 0) FailWithError(kMsgNegativeTolerance);
  int32_t m = a.rows, n = a.cols;
  // The decomposition needs at least as many rows as columns; a wide matrix
  // goes through its transpose, whose generalized inverse is the transpose
  // of the one sought.
  bool wide = m < n;
  RealMatrix u, v;
  RealVector w;
  if (wide)
    TransposeRealMatrix(a, &u);
  else
    CopyRealMatrix(a, &u);
  SingularValueDecomposition(&u, &v, &w);
  int32_t k = u.cols;  // number of singular values
  for (int32_t l = 1; l <= k; ++l) {
    if (l % 2 == 0) PollInterrupt();
    double d = w.data[l];
    // The tolerance is not negative, so d > tolerance implies d > 0 and the division is defined. A
    // singular value at or below it contributes nothing.
    for (int32_t i = 1; i <= k; ++i) v.row[i][l] = d > tolerance ? v.row[i][l] / d : 0.0;
  }
  // pinv(B) = V * U^T for B = U diag(w) V^T (rows of B: u.rows).
  int32_t br = u.rows;
  // k is min(m, n) and br is max(m, n), so x is n x m on both paths.
  double** out = wide ? RealMatrixFromData(x, n, m, nullptr) : RealMatrixFromData(x, k, br, nullptr);
  for (int32_t i = 1; i <= k; ++i) {
    PollInterrupt();
    for (int32_t j = 1; j <= br; ++j) {
      double s = 0;
      for (int32_t l = 1; l <= k; ++l) s += v.row[i][l] * u.row[j][l];
      if (wide)
        out[j][i] = s;
      else
        out[i][j] = s;
    }
  }
  FreeRealVector(&w);
  FreeRealMatrix(&v);
  FreeRealMatrix(&u);
}

// Reduces a in place; the first index is the column, with m rows and n columns. A column whose
// entries from row j down are all at most t gets no pivot, and those small values stay in it.
void RowEchelon(double** a, int32_t m, int32_t n, double t) {
  int32_t c = 0;
  for (int32_t j = 1; j <= m; ++j) {
    double best = 0;
    int32_t brow = j;
    while (best <= t && c < n) {
      ++c;
      PollInterrupt();
      best = std::fabs(a[c][j]);
      brow = j;
      for (int32_t k = j + 1; k <= m; ++k)
        if (std::fabs(a[c][k]) > best) {
          best = std::fabs(a[c][k]);
          brow = k;
        }
    }
    // The negated test also ends the reduction when best is NaN.
    if (!(best > t)) return;  // no pivot left: rows j..m stay as they are
    if (brow != j)
      for (int32_t l = 1; l <= n; ++l) std::swap(a[l][j], a[l][brow]);
    double piv = a[c][j];
    for (int32_t l = c + 1; l <= n; ++l) a[l][j] /= piv;
    a[c][j] = 1;
    for (int32_t k = 1; k <= m; ++k) {
      if (k == j) continue;
      PollInterrupt();
      double f = a[c][k];
      a[c][k] = 0;
      if (f == 0) continue;
      for (int32_t l = c + 1; l <= n; ++l) a[l][k] -= f * a[l][j];
    }
  }
}

}  // namespace vornp2
