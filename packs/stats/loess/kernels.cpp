/*
 * Dense linear algebra kernels over Fortran BLAS: a Householder QR with optional column pivoting,
 * the routine that applies its result, and a singular value decomposition. LinpackQrDecompose
 * overwrites x with R above the diagonal and the reflections below it, keeping each reflection's
 * leading entry in qraux. LinpackQrApply needs exactly that x and qraux to form products with Q,
 * solutions, residuals and fitted values. LinpackSvd stands apart and destroys its input x.
 * Matrices are column-major and indexed from 1 through small lambdas, and workspace and outputs
 * belong to the caller.
 */
#include "packs/stats/loess/kernels.h"

#include <algorithm>
#include <cmath>

// Reference BLAS, level 1 (Fortran interface).
extern "C" {
// Fortran takes every argument by address. The int32_t lengths and strides fit a BLAS built with
// 32-bit integers; one built with 64-bit integers would read beyond them.
double ddot_(const int32_t* n, const double* x, const int32_t* incx, const double* y, const int32_t* incy);
void daxpy_(const int32_t* n, const double* a, const double* x, const int32_t* incx, double* y,
            const int32_t* incy);
void dcopy_(const int32_t* n, const double* x, const int32_t* incx, double* y, const int32_t* incy);
double dnrm2_(const int32_t* n, const double* x, const int32_t* incx);
void drot_(const int32_t* n, double* x, const int32_t* incx, double* y, const int32_t* incy, const double* c,
           const double* s);
void drotg_(double* a, double* b, double* c, double* s);
void dscal_(const int32_t* n, const double* a, double* x, const int32_t* incx);
void dswap_(const int32_t* n, double* x, const int32_t* incx, double* y, const int32_t* incy);
}

namespace vornp1 {

namespace {

const int32_t kOne = 1;

// Thin by-value wrappers so that the algorithms read like their sources.
double Dot(int32_t n, const double* x, const double* y) { return ddot_(&n, x, &kOne, y, &kOne); }
void Axpy(int32_t n, double a, const double* x, double* y) { daxpy_(&n, &a, x, &kOne, y, &kOne); }
void Copy(int32_t n, const double* x, double* y) { dcopy_(&n, x, &kOne, y, &kOne); }
double Nrm2(int32_t n, const double* x) { return dnrm2_(&n, x, &kOne); }
void Rot(int32_t n, double* x, double* y, double c, double s) { drot_(&n, x, &kOne, y, &kOne, &c, &s); }
void Scal(int32_t n, double a, double* x) { dscal_(&n, &a, x, &kOne); }
void Swap(int32_t n, double* x, double* y) { dswap_(&n, x, &kOne, y, &kOne); }

// Magnitude of a with the sign of b; a zero b counts as positive.
double Sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

// Factors x in place. A nonzero job turns on pivoting: on entry a positive jpvt entry pins a
// column to the front, a negative one to the back, and zero leaves it free. On return jpvt[k] is
// the original index of the column now at k, so coefficients solved from R are in pivoted order.
// With job 0, jpvt and work are not touched.
void LinpackQrDecompose(double* x, const int32_t* ld, const int32_t* n_, const int32_t* p_, double* qraux,
                        int32_t* jpvt, double* work, const int32_t* job) {
  const int32_t ldx = *ld, n = *n_, p = *p_;
  auto X = [&](int32_t i, int32_t j) -> double& { return x[(i - 1) + int64_t(j - 1) * ldx]; };
  auto col = [&](int32_t i, int32_t j) { return &X(i, j); };
  --qraux, --jpvt, --work;  // 1-based
  int32_t pl = 1, pu = 0;
  if (*job != 0) {
    // Initial columns move to the front, final ones to the back.
    for (int32_t j = 1; j <= p; ++j) {
      const bool swapj = jpvt[j] > 0, negj = jpvt[j] < 0;
      // From here jpvt holds column numbers, with a minus sign marking back columns until the
      // second loop reaches them. Entry flags 0, 1, 0 swap columns 1 and 2 and give 2, 1, 3.
      jpvt[j] = negj ? -j : j;
      if (swapj) {
        if (j != pl) Swap(n, col(1, pl), col(1, j));
        jpvt[j] = jpvt[pl];
        jpvt[pl] = j;
        ++pl;
      }
    }
    pu = p;
    for (int32_t j = p; j >= 1; --j) {
      if (jpvt[j] >= 0) continue;
      jpvt[j] = -jpvt[j];
      if (j != pu) {
        Swap(n, col(1, pu), col(1, j));
        std::swap(jpvt[pu], jpvt[j]);
      }
      --pu;
    }
  }
  // qraux holds the running norm of the part of each free column still to be reduced, and work the
  // norm when it was last computed in full. With job 0, pl is 1 and pu is 0, so this loop and the
  // pivot search do nothing.
  for (int32_t j = pl; j <= pu; ++j) work[j] = qraux[j] = Nrm2(n, col(1, j));
  const int32_t lup = std::min(n, p);
  for (int32_t l = 1; l <= lup; ++l) {
    if (l >= pl && l < pu) {
      // The free column of largest norm becomes the pivot.
      double maxnrm = 0;
      int32_t maxj = l;
      for (int32_t j = l; j <= pu; ++j)
        if (qraux[j] > maxnrm) {
          maxnrm = qraux[j];
          maxj = j;
        }
      if (maxj != l) {
        Swap(n, col(1, l), col(1, maxj));
        // Column l is about to be reduced, so only the displaced column's norms need to be kept.
        qraux[maxj] = qraux[l];
        work[maxj] = work[l];
        std::swap(jpvt[maxj], jpvt[l]);
      }
    }
    // Zero marks "no reflection" for LinpackQrApply, and stays so for the last row or a column
    // that is already zero.
    qraux[l] = 0;
    if (l == n) break;
    double nrmxl = Nrm2(n - l + 1, col(l, l));
    if (nrmxl == 0) continue;
    // Giving the norm the sign of the diagonal puts the leading entry between 1 and 2 after the
    // next steps, so dividing by it cannot cancel or hit zero. For the column (3, 4) the norm is
    // 5, the vector becomes (1.6, 0.8) and the diagonal of R ends as -5.
    if (X(l, l) != 0) nrmxl = Sign(nrmxl, X(l, l));
    Scal(n - l + 1, 1.0 / nrmxl, col(l, l));
    X(l, l) = 1.0 + X(l, l);
    for (int32_t j = l + 1; j <= p; ++j) {
      const double t = -Dot(n - l + 1, col(l, l), col(l, j)) / X(l, l);
      Axpy(n - l + 1, t, col(l, l), col(l, j));
      if (j < pl || j > pu || qraux[j] == 0) continue;
      // Downdate the column norm; recompute it when cancellation looms.
      double tt = 1.0 - (std::fabs(X(l, j)) / qraux[j]) * (std::fabs(X(l, j)) / qraux[j]);
      tt = std::max(tt, 0.0);
      const double t2 = tt;
      // With a running norm of 5 and an entry of 3 leaving the column, tt is 0.64 and the norm
      // becomes 4. Once the remaining norm falls to about 5e-8 of the one in work, the added term
      // vanishes against 1.0 and the norm is recomputed.
      const double ratio = qraux[j] / work[j];
      tt = 1.0 + 0.05 * tt * ratio * ratio;
      if (tt != 1.0) {
        qraux[j] *= std::sqrt(t2);
      } else {
        qraux[j] = Nrm2(n - l, col(l + 1, j));
        work[j] = qraux[j];
      }
    }
    // The diagonal slot is needed for R, so the leading entry of the reflection moves to qraux.
    qraux[l] = X(l, l);
    X(l, l) = -nrmxl;
  }
}

// Applies the first k reflections, selected by the decimal digits of job. x is changed briefly and
// restored, so concurrent calls must not share it. info is the index of a zero diagonal of R met
// while solving for b, otherwise 0.
void LinpackQrApply(double* x, const int32_t* ld, const int32_t* n_, const int32_t* k_, const double* qraux,
                    const double* y, double* qy, double* qty, double* b, double* rsd, double* xb,
                    const int32_t* job_, int32_t* info) {
  const int32_t ldx = *ld, n = *n_, k = *k_, job = *job_;
  auto X = [&](int32_t i, int32_t j) -> double& { return x[(i - 1) + int64_t(j - 1) * ldx]; };
  // 1-based views; arrays a job does not ask for may be null.
  auto one_based = [](auto* p) { return p ? p - 1 : p; };
  qraux = one_based(qraux), y = one_based(y), qy = one_based(qy), qty = one_based(qty), b = one_based(b);
  rsd = one_based(rsd), xb = one_based(xb);
  *info = 0;
  // The digits from the left ask for qy, qty, b, rsd and xb. Any nonzero digit below the first
  // also turns on qty, since the other three are built from it. Job 110 therefore needs storage
  // for qty, b and rsd.
  const bool cqy = job / 10000 != 0, cqty = job % 10000 != 0, cb = (job % 1000) / 100 != 0,
             cr = (job % 100) / 10 != 0, cxb = job % 10 != 0;
  // A reflection needs at least two rows, so there are at most n - 1 of them.
  const int32_t ju = std::min(k, n - 1);
  if (ju == 0) {
    if (cqy) qy[1] = y[1];
    if (cqty) qty[1] = y[1];
    if (cxb) xb[1] = y[1];
    if (cb) {
      if (X(1, 1) == 0)
        *info = 1;
      else
        b[1] = y[1] / X(1, 1);
    }
    if (cr) rsd[1] = 0;
    return;
  }
  // One Householder reflection j applied to v (rows j..n).
  auto reflect = [&](int32_t j, double* v) {
    const double temp = X(j, j);
    // Puts the leading entry back in place so that the vector is contiguous for BLAS; the entry of
    // R returns afterwards.
    X(j, j) = qraux[j];
    const double t = -Dot(n - j + 1, &X(j, j), &v[j]) / X(j, j);
    Axpy(n - j + 1, t, &X(j, j), &v[j]);
    X(j, j) = temp;
  };
  if (cqy) Copy(n, &y[1], &qy[1]);
  if (cqty) Copy(n, &y[1], &qty[1]);
  // Q is the product of reflections 1 to ju, so Q y applies them last to first, and Q'y first to
  // last.
  if (cqy)
    for (int32_t j = ju; j >= 1; --j)
      if (qraux[j] != 0) reflect(j, qy);
  if (cqty)
    for (int32_t j = 1; j <= ju; ++j)
      if (qraux[j] != 0) reflect(j, qty);
  if (cb) Copy(k, &qty[1], &b[1]);
  if (cxb) Copy(k, &qty[1], &xb[1]);
  if (cr && k < n) Copy(n - k, &qty[k + 1], &rsd[k + 1]);
  if (cxb)
    for (int32_t i = k + 1; i <= n; ++i) xb[i] = 0;
  if (cr)
    for (int32_t i = 1; i <= k; ++i) rsd[i] = 0;
  if (cb) {
    // Back substitution by columns: once b[j] is known, its multiple of column j is taken off the
    // entries above. A zero diagonal stops it with the entries up to j unsolved.
    for (int32_t j = k; j >= 1; --j) {
      if (X(j, j) == 0) {
        *info = j;
        break;
      }
      b[j] /= X(j, j);
      if (j != 1) Axpy(j - 1, -b[j], &X(1, j), &b[1]);
    }
  }
  // xb keeps the first k entries of Q'y and rsd the rest; applying Q to each gives the fitted
  // values and residuals, which add up to y.
  if (cr || cxb)
    for (int32_t j = ju; j >= 1; --j) {
      if (qraux[j] == 0) continue;
      if (cr) reflect(j, rsd);
      if (cxb) reflect(j, xb);
    }
}

// Singular values come out in descending order in s when info is 0. s needs min(n + 1, p) entries,
// e needs p and work needs n. u and v are touched only if job asks for them.
void LinpackSvd(double* x, const int32_t* ldx_, const int32_t* n_, const int32_t* p_, double* s, double* e,
                double* u, const int32_t* ldu_, double* v, const int32_t* ldv_, double* work, const int32_t* job,
                int32_t* info) {
  const int32_t ldx = *ldx_, n = *n_, p = *p_, ldu = *ldu_, ldv = *ldv_;
  auto X = [&](int32_t i, int32_t j) -> double& { return x[(i - 1) + int64_t(j - 1) * ldx]; };
  auto U = [&](int32_t i, int32_t j) -> double& { return u[(i - 1) + int64_t(j - 1) * ldu]; };
  auto V = [&](int32_t i, int32_t j) -> double& { return v[(i - 1) + int64_t(j - 1) * ldv]; };
  --s, --e, --work;
  const int32_t maxit = 30;
  const int32_t jobu = (*job % 100) / 10;
  const int32_t ncu = jobu > 1 ? std::min(n, p) : n;
  const bool wantu = jobu != 0, wantv = *job % 10 != 0;
  *info = 0;

  // Householder reduction to bidiagonal form.
  const int32_t nct = std::min(n - 1, p);
  // Column reflections number nct and row reflections nrt. For n = 5, p = 3 these are 3 and 1; for
  // n = 2, p = 4 they are 1 and 2.
  const int32_t nrt = std::max(0, std::min(p - 2, n));
  const int32_t lu = std::max(nct, nrt);
  for (int32_t l = 1; l <= lu; ++l) {
    const int32_t lp1 = l + 1;
    if (l <= nct) {
      s[l] = Nrm2(n - l + 1, &X(l, l));
      if (s[l] != 0) {
        if (X(l, l) != 0) s[l] = Sign(s[l], X(l, l));
        Scal(n - l + 1, 1.0 / s[l], &X(l, l));
        X(l, l) = 1.0 + X(l, l);
      }
      s[l] = -s[l];
    }
    for (int32_t j = lp1; j <= p; ++j) {
      if (l <= nct && s[l] != 0) {
        const double t = -Dot(n - l + 1, &X(l, l), &X(l, j)) / X(l, l);
        Axpy(n - l + 1, t, &X(l, l), &X(l, j));
      }
      // Row l is gathered in e, where it is contiguous, and its reflection is built there.
      e[j] = X(l, j);
    }
    if (wantu && l <= nct)
      for (int32_t i = l; i <= n; ++i) U(i, l) = X(i, l);
    if (l <= nrt) {
      e[l] = Nrm2(p - l, &e[lp1]);
      if (e[l] != 0) {
        if (e[lp1] != 0) e[l] = Sign(e[l], e[lp1]);
        Scal(p - l, 1.0 / e[l], &e[lp1]);
        e[lp1] = 1.0 + e[lp1];
      }
      e[l] = -e[l];
      if (lp1 <= n && e[l] != 0) {
        for (int32_t i = lp1; i <= n; ++i) work[i] = 0;
        // work collects the trailing block times the row reflection, so the block is updated
        // column by column without strided access.
        for (int32_t j = lp1; j <= p; ++j) Axpy(n - l, e[j], &X(lp1, j), &work[lp1]);
        for (int32_t j = lp1; j <= p; ++j) Axpy(n - l, -e[j] / e[lp1], &work[lp1], &X(lp1, j));
      }
      if (wantv)
        for (int32_t i = lp1; i <= p; ++i) V(i, l) = e[i];
    }
  }

  // The final bidiagonal matrix of order m.
  int32_t m = std::min(p, n + 1);
  const int32_t nctp1 = nct + 1, nrtp1 = nrt + 1;
  if (nct < p) s[nctp1] = X(nctp1, nctp1);
  if (n < m) s[m] = 0;
  if (nrtp1 < m) e[nrtp1] = X(nrtp1, m);
  e[m] = 0;

  if (wantu) {
    for (int32_t j = nctp1; j <= ncu; ++j) {
      for (int32_t i = 1; i <= n; ++i) U(i, j) = 0;
      U(j, j) = 1;
    }
    // Going backwards lets each reflection work on the columns already formed to its right. Column
    // l starts as a unit vector, and its reflection reduces to that vector minus the stored one,
    // hence the negation and the added 1.
    for (int32_t l = nct; l >= 1; --l) {
      if (s[l] != 0) {
        for (int32_t j = l + 1; j <= ncu; ++j) {
          const double t = -Dot(n - l + 1, &U(l, l), &U(l, j)) / U(l, l);
          Axpy(n - l + 1, t, &U(l, l), &U(l, j));
        }
        Scal(n - l + 1, -1.0, &U(l, l));
        U(l, l) = 1.0 + U(l, l);
        for (int32_t i = 1; i <= l - 1; ++i) U(i, l) = 0;
      } else {
        for (int32_t i = 1; i <= n; ++i) U(i, l) = 0;
        U(l, l) = 1;
      }
    }
  }
  if (wantv) {
    for (int32_t l = p; l >= 1; --l) {
      const int32_t lp1 = l + 1;
      if (l <= nrt && e[l] != 0)
        for (int32_t j = lp1; j <= p; ++j) {
          const double t = -Dot(p - l, &V(lp1, l), &V(lp1, j)) / V(lp1, l);
          Axpy(p - l, t, &V(lp1, l), &V(lp1, j));
        }
      for (int32_t i = 1; i <= p; ++i) V(i, l) = 0;
      V(l, l) = 1;
    }
  }

  // Implicitly shifted QR sweeps on the bidiagonal matrix.
  const int32_t mm = m;
  int32_t iter = 0;
  while (m != 0) {
    // iter counts QR steps since the last converged value, not in total. On failure the values
    // after m have converged, while those up to m have not.
    if (iter >= maxit) {
      *info = m;
      return;
    }
    // kase 1: s(m) and e(l-1) negligible; 2: s(l) negligible; 3: QR step;
    // 4: convergence of s(m).
    int32_t l, kase;
    for (l = m - 1; l >= 1; --l) {
      const double test = std::fabs(s[l]) + std::fabs(s[l + 1]);
      const double ztest = test + std::fabs(e[l]);
      // An entry is negligible when adding it to its neighbours does not change the rounded sum.
      // Compiler options that simplify floating-point algebra would reduce this to a test for
      // exact zero.
      if (ztest == test) {
        e[l] = 0;
        break;
      }
    }
    if (l == m - 1) {
      kase = 4;
    } else {
      int32_t ls;
      for (ls = m; ls > l; --ls) {
        double test = 0;
        if (ls != m) test += std::fabs(e[ls]);
        if (ls != l + 1) test += std::fabs(e[ls - 1]);
        const double ztest = test + std::fabs(s[ls]);
        if (ztest == test) {
          s[ls] = 0;
          break;
        }
      }
      if (ls == l) {
        kase = 3;
      } else if (ls == m) {
        kase = 1;
      } else {
        kase = 2;
        l = ls;
      }
    }
    // l becomes the first index of the active block. In case 2 the negligible value is then at l -
    // 1, which is why that case works with e[l - 1] and column l - 1 of U.
    ++l;
    double cs, sn, f, g, t1;
    switch (kase) {
      case 1: {  // deflate negligible s(m)
        f = e[m - 1];
        e[m - 1] = 0;
        // The stray entry is chased upwards by column rotations, so only V changes; case 2 chases
        // along the rows and changes only U.
        for (int32_t k = m - 1; k >= l; --k) {
          t1 = s[k];
          drotg_(&t1, &f, &cs, &sn);
          s[k] = t1;
          if (k != l) {
            f = -sn * e[k - 1];
            e[k - 1] = cs * e[k - 1];
          }
          if (wantv) Rot(p, &V(1, k), &V(1, m), cs, sn);
        }
        break;
      }
      case 2: {  // split at negligible s(l)
        f = e[l - 1];
        e[l - 1] = 0;
        for (int32_t k = l; k <= m; ++k) {
          t1 = s[k];
          drotg_(&t1, &f, &cs, &sn);
          s[k] = t1;
          f = -sn * e[k];
          e[k] = cs * e[k];
          if (wantu) Rot(n, &U(1, k), &U(1, l - 1), cs, sn);
        }
        break;
      }
      case 3: {  // one QR step
        // Scaling keeps the squares and products below from overflowing.
        const double scale = std::max({std::fabs(s[m]), std::fabs(s[m - 1]), std::fabs(e[m - 1]),
                                       std::fabs(s[l]), std::fabs(e[l])});
        const double sm = s[m] / scale, smm1 = s[m - 1] / scale, emm1 = e[m - 1] / scale, sl = s[l] / scale,
                     el = e[l] / scale;
        const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) / 2.0;
        const double c = (sm * emm1) * (sm * emm1);
        double shift = 0;
        if (b != 0 || c != 0) {
          // Matching the sign of b avoids cancellation in the division. With sm, smm1 and emm1 all
          // 1, b is 0.5, c is 1 and shift is 0.618; sm squared minus shift is 0.382, the
          // eigenvalue of the trailing 2 x 2 block nearest to sm squared.
          shift = std::sqrt(b * b + c);
          if (b < 0) shift = -shift;
          shift = c / (b + shift);
        }
        f = (sl + sm) * (sl - sm) + shift;
        g = sl * el;
        for (int32_t k = l; k <= m - 1; ++k) {
          drotg_(&f, &g, &cs, &sn);
          if (k != l) e[k - 1] = f;
          f = cs * s[k] + sn * e[k];
          e[k] = cs * e[k] - sn * s[k];
          g = sn * s[k + 1];
          s[k + 1] = cs * s[k + 1];
          if (wantv) Rot(p, &V(1, k), &V(1, k + 1), cs, sn);
          // The first rotation acts on columns and leaves an entry below the diagonal; this one
          // acts on rows, removes it and pushes a new one to the right, until the sweep runs off
          // the end.
          drotg_(&f, &g, &cs, &sn);
          s[k] = f;
          f = cs * e[k] + sn * s[k + 1];
          s[k + 1] = -sn * e[k] + cs * s[k + 1];
          g = sn * e[k + 1];
          e[k + 1] = cs * e[k + 1];
          // When m is n + 1, U has no column k + 1 at the last step.
          if (wantu && k < n) Rot(n, &U(1, k), &U(1, k + 1), cs, sn);
        }
        e[m - 1] = f;
        ++iter;
        break;
      }
      default: {  // convergence: make s(l) positive, then sort it into place
        if (s[l] < 0) {
          s[l] = -s[l];
          if (wantv) Scal(p, -1.0, &V(1, l));
        }
        // The values after l are already in descending order, so the new one moves down past the
        // larger ones, taking its vectors along.
        while (l != mm && s[l] < s[l + 1]) {
          std::swap(s[l], s[l + 1]);
          if (wantv && l < p) Swap(p, &V(1, l), &V(1, l + 1));
          if (wantu && l < n) Swap(n, &U(1, l), &U(1, l + 1));
          ++l;
        }
        iter = 0;
        --m;
        break;
      }
    }
  }
}

}  // namespace vornp1
