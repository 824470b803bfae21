#include "packs/stats/regression/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "packs/stats/framework/arrays.h"

namespace vornp1 {

namespace {

// sqrt(p^2 + q^2) without destructive overflow or underflow.
double Hypot(double p, double q) {
  const double ap = std::fabs(p), aq = std::fabs(q);
  const double big = std::max(ap, aq), small = std::min(ap, aq);
  if (big == 0) return 0;
  const double r = small / big;
  return big * std::sqrt(1 + r * r);
}

double WithSign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// The decomposition of u[1..m][1..n] (m >= n) into U W V^T. Rather than
// accumulating U (m x n) and applying its transpose to b afterwards, every
// left transformation is applied to b as it is made: c = U^T b comes out in
// b[1..n] at a cost of O(m) per transformation instead of O(m n), which is
// what the back-substitution needs. u is overwritten.
PackErrorCode Decompose(double** a, int32_t m, int32_t n, double* w, double** v, double* b, double* rv1,
                        PackErrorCode not_converging) {
  double g = 0, scale = 0, anorm = 0;
  int32_t l = 0;
  // Householder reduction to bidiagonal form.
  for (int32_t i = 1; i <= n; ++i) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0;
    double s = 0;
    for (int32_t k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
    if (scale != 0) {
      for (int32_t k = i; k <= m; ++k) {
        a[k][i] /= scale;
        s += a[k][i] * a[k][i];
      }
      double f = a[i][i];
      g = -WithSign(std::sqrt(s), f);
      const double h = f * g - s;
      a[i][i] = f - g;
      for (int32_t j = l; j <= n; ++j) {
        s = 0;
        for (int32_t k = i; k <= m; ++k) s += a[k][i] * a[k][j];
        f = s / h;
        for (int32_t k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      s = 0;
      for (int32_t k = i; k <= m; ++k) s += a[k][i] * b[k];
      f = s / h;
      for (int32_t k = i; k <= m; ++k) b[k] += f * a[k][i];
      for (int32_t k = i; k <= m; ++k) a[k][i] *= scale;
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i != n) {
      for (int32_t k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0) {
        for (int32_t k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -WithSign(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        for (int32_t k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int32_t j = l; j <= m; ++j) {
          s = 0;
          for (int32_t k = l; k <= n; ++k) s += a[j][k] * a[i][k];
          for (int32_t k = l; k <= n; ++k) a[j][k] += s * rv1[k];
        }
        for (int32_t k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Accumulation of the right-hand transformations.
  for (int32_t i = n; i >= 1; --i) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    if (i < n) {
      if (g != 0) {
        // Double division avoids a possible underflow.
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
    g = rv1[i];
    l = i;
  }
  // Diagonalization of the bidiagonal form by implicit shifted QR. An
  // element counts as zero when adding it to the norm leaves the norm as it
  // was.
  for (int32_t k = n; k >= 1; --k) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    for (int32_t its = 1; its <= 30; ++its) {
      bool flag = true;
      int32_t nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // rv1[1] is always zero, so the search ends at l = 1 at the latest.
        if (std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {
        // Cancellation of rv1[l] for l > 1.
        double c = 0, s = 1;
        for (int32_t i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          const double gg = w[i];
          double h = Hypot(f, gg);
          w[i] = h;
          h = 1 / h;
          c = gg * h;
          s = -f * h;
          const double y = b[nm], z = b[i];
          b[nm] = y * c + z * s;
          b[i] = z * c - y * s;
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0) {  // a singular value is made non-negative
          w[k] = -z;
          for (int32_t j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) return not_converging;
      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      double gg = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (2 * h * y);
      gg = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + WithSign(gg, f))) - h)) / x;
      double c = 1, s = 1;
      // The next QR transformation.
      for (int32_t j = l; j <= nm; ++j) {
        const int32_t i = j + 1;
        gg = rv1[i];
        y = w[i];
        h = s * gg;
        gg = c * gg;
        z = Hypot(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + gg * s;
        gg = gg * c - x * s;
        h = y * s;
        y *= c;
        for (int32_t jj = 1; jj <= n; ++jj) {
          const double vx = v[jj][j], vz = v[jj][i];
          v[jj][j] = vx * c + vz * s;
          v[jj][i] = vz * c - vx * s;
        }
        z = Hypot(f, h);
        w[j] = z;
        // The rotation can be arbitrary when z = 0.
        if (z != 0) {
          z = 1 / z;
          c = f * z;
          s = h * z;
        }
        f = c * gg + s * y;
        x = c * y - s * gg;
        const double by = b[j], bz = b[i];
        b[j] = by * c + bz * s;
        b[i] = bz * c - by * s;
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  return 0;
}

}  // namespace

PackErrorCode LeastSquaresFit(const double* x, const double* y, const double* sigma, int32_t n, double* a,
                              int32_t m, double** u, double** v, double* w, BasisFunction basis,
                              void* context, PackErrorCode not_converging) {
  double* b = nullptr;
  double* values = nullptr;
  double* rv1 = nullptr;
  if (!AllocRealVector(&b, 1, n) || !AllocRealVector(&values, 1, m) || !AllocRealVector(&rv1, 1, m)) {
    FreeRealVector(b, 1, n);
    FreeRealVector(values, 1, m);
    FreeRealVector(rv1, 1, m);
    return kMsgNotEnoughMemory;
  }
  PackErrorCode code = 0;
  bool finite = true;
  for (int32_t i = 1; i <= n && code == 0; ++i) {
    if ((code = basis(context, x[i], values, m))) break;
    const double tmp = 1.0 / sigma[i];
    for (int32_t j = 1; j <= m; ++j) {
      u[i][j] = values[j] * tmp;
      finite = finite && std::isfinite(u[i][j]);
    }
    b[i] = y[i] * tmp;
    finite = finite && std::isfinite(b[i]);
  }
  if (code == 0 && !finite) {
    // The decomposition of a matrix holding NaN or infinities never
    // converges; such data have no fit.
    for (int32_t j = 1; j <= m; ++j) a[j] = std::numeric_limits<double>::quiet_NaN();
  } else if (code == 0 && (code = Decompose(u, n, m, w, v, b, rv1, not_converging)) == 0) {
    double wmax = 0;
    for (int32_t j = 1; j <= m; ++j) wmax = std::max(wmax, w[j]);
    const double thresh = 1e-13 * wmax;
    for (int32_t j = 1; j <= m; ++j)
      if (w[j] < thresh) w[j] = 0;
    // Back-substitution: b[1..m] holds U^T b already.
    for (int32_t j = 1; j <= m && code == 0; ++j) {
      if (PollUserInterrupt()) code = kMsgInterrupted;
      rv1[j] = w[j] != 0 ? b[j] / w[j] : 0.0;
    }
    for (int32_t j = 1; j <= m && code == 0; ++j) {
      if (PollUserInterrupt()) code = kMsgInterrupted;
      double s = 0;
      for (int32_t k = 1; k <= m; ++k) s += v[j][k] * rv1[k];
      a[j] = s;
    }
  }
  FreeRealVector(b, 1, n);
  FreeRealVector(values, 1, m);
  FreeRealVector(rv1, 1, m);
  return code;
}

}  // namespace vornp1
