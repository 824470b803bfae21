// The generalized eigenvalue problem A·v = λ·B·v by the QZ method:
// Hessenberg-triangular reduction, QZ iteration to quasi-triangular form,
// extraction of λ = (alfr + i·alfi) / beta, back-substitution for the
// eigenvectors.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"

namespace vornp2 {
namespace {

// Sweeps spent on the current en before QZIterate replaces the computed shift, for one sweep, by a
// fixed start vector. The sweep counter restarts at each deflation, so the exceptional shift can
// occur again for another en.
constexpr int32_t kExceptionalShiftAt = 10;

// The magnitude of a with the sign of b; b = 0 counts as positive, so the result is 0 only when a
// is 0.
inline double Sign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// A Householder reflection that zeroes u2 (and u3) against u1, in the
// published form: v1, v2 (v3) and the ratios u2 = v2/v1 (u3 = v3/v1).
struct Reflector2 {
  double v1, v2, u2;
  // After the reflection a1 becomes -r·s and a2 becomes 0. For (3, 4): s = 7, r = 5/7, v1 = -1.6,
  // v2 = -0.8, u2 = 0.5; then t = 3 + 0.5·4 = 5, giving 3 - 8 = -5 and 4 - 4 = 0.
  explicit Reflector2(double a1, double a2) {
    double s = std::fabs(a1) + std::fabs(a2);
    if (s == 0) {  // nothing to zero: the identity
      v1 = v2 = u2 = 0;
      return;
    }
    // Dividing by s keeps the squares below from overflowing or underflowing.
    double p1 = a1 / s, p2 = a2 / s;
    // r takes the sign of p1, so p1 + r adds magnitudes without cancellation. That keeps v1
    // between -2 and -1, and the division by v1 below cannot hit zero.
    double r = Sign(std::sqrt(p1 * p1 + p2 * p2), p1);
    v1 = -(p1 + r) / r;
    v2 = -p2 / r;
    u2 = v2 / v1;
  }
  // Rows i and k of m over columns j0..j1.
  void Rows(double** m, int32_t i, int32_t k, int32_t j0, int32_t j1) const {
    double* ri = m[i];
    double* rk = m[k];
    for (int32_t j = j0; j <= j1; ++j) {
      double t = ri[j] + u2 * rk[j];
      ri[j] += t * v1;
      rk[j] += t * v2;
    }
  }
  // Columns j and k of m over rows i0..i1.
  void Cols(double** m, int32_t j, int32_t k, int32_t i0, int32_t i1) const {
    // Column j keeps the combined element and column k gets the zero. The reflector must therefore
    // be built from (element in j, element in k), which is why the callers name the higher column
    // first.
    for (int32_t i = i0; i <= i1; ++i) {
      double* r = m[i];
      double t = r[j] + u2 * r[k];
      r[j] += t * v1;
      r[k] += t * v2;
    }
  }
};

// The same reflection over three elements, with u1 kept and both others zeroed. Unlike Reflector2
// it has no identity case: s must be |a1| + |a2| + |a3| and not 0, which the callers test first.
struct Reflector3 {
  double v1, v2, v3, u2, u3;
  Reflector3(double a1, double a2, double a3, double s) {
    double p1 = a1 / s, p2 = a2 / s, p3 = a3 / s;
    double r = Sign(std::sqrt(p1 * p1 + p2 * p2 + p3 * p3), p1);
    v1 = -(p1 + r) / r;
    v2 = -p2 / r;
    v3 = -p3 / r;
    u2 = v2 / v1;
    u3 = v3 / v1;
  }
  void Rows(double** m, int32_t i, int32_t k, int32_t l, int32_t j0, int32_t j1) const {
    double* ri = m[i];
    double* rk = m[k];
    double* rl = m[l];
    for (int32_t j = j0; j <= j1; ++j) {
      double t = ri[j] + u2 * rk[j] + u3 * rl[j];
      ri[j] += t * v1;
      rk[j] += t * v2;
      rl[j] += t * v3;
    }
  }
  void Cols(double** m, int32_t j, int32_t k, int32_t l, int32_t i0, int32_t i1) const {
    for (int32_t i = i0; i <= i1; ++i) {
      double* r = m[i];
      double t = r[j] + u2 * r[k] + u3 * r[l];
      r[j] += t * v1;
      r[k] += t * v2;
      r[l] += t * v3;
    }
  }
};

// B to upper triangular form by Householder reflections applied to both
// matrices from the left, then A to upper Hessenberg form by plane
// reflections that keep B triangular; z accumulates the right-hand ones.
void HessenbergTriangular(double** a, double** b, int32_t n, double** z, double* t) {
  for (int32_t l = 1; l <= n - 1; ++l) {
    PollInterrupt();
    double s = 0;
    for (int32_t i = l + 1; i <= n; ++i) s += std::fabs(b[i][l]);
    // Column l is already zero below the diagonal, so neither matrix needs a reflection.
    if (s == 0) continue;
    s += std::fabs(b[l][l]);
    double r = 0;
    for (int32_t i = l; i <= n; ++i) {
      b[i][l] /= s;
      r += b[i][l] * b[i][l];
    }
    r = Sign(std::sqrt(r), b[l][l]);
    // Column l of B from the diagonal down now holds the Householder vector u itself, and rho is
    // half of u·u, the divisor of the reflection.
    b[l][l] += r;
    double rho = r * b[l][l];
    // Reflect columns l+1..n of B and all of A; sums taken row by row.
    for (double** m : {b, a}) {
      // In B the columns start after l, because column l stores u and must stay intact until both
      // matrices have been reflected. In A all columns change.
      int32_t j0 = m == b ? l + 1 : 1;
      for (int32_t j = j0; j <= n; ++j) t[j] = 0;
      for (int32_t i = l; i <= n; ++i) {
        double u = b[i][l];
        const double* mi = m[i];
        for (int32_t j = j0; j <= n; ++j) t[j] += u * mi[j];
      }
      for (int32_t j = j0; j <= n; ++j) t[j] = -t[j] / rho;
      for (int32_t i = l; i <= n; ++i) {
        double u = b[i][l];
        double* mi = m[i];
        for (int32_t j = j0; j <= n; ++j) mi[j] += t[j] * u;
      }
    }
    // The reflected diagonal element, with the scaling by s undone: a column (3, 4) has s = 7 and
    // r = 5/7 and leaves -5.
    b[l][l] = -s * r;
    for (int32_t i = l + 1; i <= n; ++i) b[i][l] = 0;
  }
  for (int32_t k = 1; k <= n - 2; ++k) {
    PollInterrupt();
    // Column k of A is cleared from the bottom up. Each row reflection that zeroes a(l+1, k) fills
    // in b(l+1, l), and a column reflection at once removes it. That one mixes only columns l and
    // l+1, both right of k, so the zeros already made in A survive.
    for (int32_t l = n - 1; l >= k + 1; --l) {
      int32_t l1 = l + 1;
      if (std::fabs(a[l][k]) + std::fabs(a[l1][k]) == 0) continue;
      Reflector2 q(a[l][k], a[l1][k]);
      q.Rows(a, l, l1, k, n);
      a[l1][k] = 0;
      // Rows l and l+1 of B are zero left of column l, so the update can start there.
      q.Rows(b, l, l1, l, n);
      if (std::fabs(b[l1][l1]) + std::fabs(b[l1][l]) == 0) continue;
      Reflector2 zr(b[l1][l1], b[l1][l]);
      // Column l+1 is passed first, so b(l+1, l+1) is kept and b(l+1, l) vanishes. B is zero below
      // row l+1 in these columns, whereas A and z need all rows.
      zr.Cols(b, l1, l, 1, l1);
      b[l1][l] = 0;
      zr.Cols(a, l1, l, 1, n);
      if (z) zr.Cols(z, l1, l, 1, n);
    }
  }
}

// QZ iteration to quasi-triangular A with B triangular. epsa and epsb are
// the negligibility bounds.
void QZIterate(double** a, double** b, int32_t n, double** z, double epsa, double epsb) {
  const bool vec = z != nullptr;
  // lor1 is the first row that column operations touch and enorn the last column that row
  // operations touch. For eigenvalues alone they shrink to the active block; with vectors they
  // stay at 1 and n, because back-substitution needs the whole of both triangles.
  int32_t lor1 = 1, enorn = n, en = n;
  // en is the last row of the part still to be reduced. At en <= 2 the rest is a 1 x 1 or 2 x 2
  // block, which QZValues handles directly.
  while (en > 2) {
    if (!vec) enorn = en;
    int32_t its = 0;
    int32_t na = en - 1, enm2 = na - 1;
    bool deflated = false;
    while (!deflated) {
      PollInterrupt();
      int32_t ish = 2;
      int32_t l, lm1;
      // Convergence or reducibility.
      for (l = en; l > 1; --l) {
        lm1 = l - 1;
        if (std::fabs(a[l][lm1]) <= epsa) break;
      }
      lm1 = l - 1;
      // The negligible element is set to exactly 0, since QZValues recognizes a split by comparing
      // with 0. If the scan found none, l is 1 and the whole leading part is active.
      if (l > 1) a[l][lm1] = 0;
      // l = en splits off one row and l = na two. With en = 5 and l = 4, rows 4 and 5 are finished
      // and en becomes 3.
      if (l > 1 && l >= na) {  // a 1 x 1 or 2 x 2 block split off
        en = lm1;
        deflated = true;
        break;
      }
      // ld remembers the top of the active block while l may move down in search of a later
      // starting row.
      int32_t ld = l;
      double a1 = 0, a2 = 0, a3 = 0, sh = 0;
      double a11 = 0, a21 = 0;
      // The loop is passed again whenever l changes, because the division by b(l, l) below needs
      // the small-diagonal test for the new l as well.
      for (;;) {
        int32_t l1 = l + 1;
        double b11 = b[l][l];
        if (std::fabs(b11) <= epsb) {
          // A small top of B: reflect it away and split.
          b[l][l] = 0;
          Reflector2 q(a[l][l], a[l1][l]);
          for (int32_t j = l; j <= enorn; ++j) {
            double t = a[l][j] + q.u2 * a[l1][j];
            a[l][j] += t * q.v1;
            a[l1][j] += t * q.v2;
            t = b[l][j] + q.u2 * b[l1][j];
            b[l][j] += t * q.v1;
            b[l1][j] += t * q.v2;
          }
          if (l != 1) a[l][lm1] = -a[l][lm1];
          lm1 = l;
          l = l1;
          // The reflection was built from this column, so its lower element is 0 in theory and is
          // made exactly so. The active block now starts one row further down; if at most two rows
          // remain, they are deflated.
          a[l][lm1] = 0;
          if (l >= na) {
            en = lm1;
            deflated = true;
            break;
          }
          ld = l;
          continue;
        }
        // The first column of A·B⁻¹ for the block starting at l; B being triangular, only b(l, l)
        // enters.
        a11 = a[l][l] / b11;
        a21 = a[l1][l] / b11;
        // A second pass after the single-shift search moved l: the shift sh is already chosen, and
        // only the start vector for the new row is needed.
        if (ish == 1) {
          a1 = a11 - sh;
          a2 = a21;
          // The sweep starts at column l and leaves a(l, l-1) out, so the sign change of the first
          // reflection is applied to it here.
          if (l != ld) a[l][lm1] = -a[l][lm1];
          break;
        }
        if (its >= g_iteration_limits.qz) FailWithError(kMsgTooManyIterations);
        // Breaks a possible cycle of repeating shifts. ish is still 2, so the three numbers start
        // a double-shift sweep.
        if (its == kExceptionalShiftAt) {
          a1 = 0;
          a2 = 1;
          a3 = 1.1605;
          break;
        }
        double b22 = b[l1][l1];
        // Small diagonal elements are replaced by epsb in local copies only, so that the shift
        // stays finite and B is not altered.
        if (std::fabs(b22) < epsb) b22 = epsb;
        double b33 = b[na][na];
        if (std::fabs(b33) < epsb) b33 = epsb;
        double b44 = b[en][en];
        if (std::fabs(b44) < epsb) b44 = epsb;
        double a33 = a[na][na] / b33, a34 = a[na][en] / b44, a43 = a[en][na] / b33, a44 = a[en][en] / b44;
        double b34 = b[na][en] / b44;
        // The eigenvalues of the trailing 2 x 2 block of A·B⁻¹ are -t ± sqrt(r). A negative r
        // means a complex pair, whose two shifts are applied together so that the arithmetic stays
        // real.
        double t = 0.5 * (a43 * b34 - a33 - a44);
        double r = t * t + a34 * a43 - a33 * a44;
        if (r < 0) {
          // Double shift: the zeroth column.
          double a12 = a[l][l1] / b22, a22 = a[l1][l1] / b22, b12 = b[l][l1] / b22;
          // The first column of the product of both shifted matrices, with the common factor a21
          // divided out; only its direction matters to the reflection.
          a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
          a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
          a3 = a[l1 + 1][l1] / b22;
          break;
        }
        // Single shift; look for two consecutive small subdiagonal elements.
        ish = 1;
        // Of the two real roots the one nearer to a44 becomes the shift. With a33 = 4, a44 = 2,
        // a34 = a43 = 1 and b34 = 0, t = -3 and r = 2; the roots are 4.414 and 1.586, and 1.586 is
        // taken.
        r = std::sqrt(r);
        sh = -t + r;
        double s = -t - r;
        if (std::fabs(s - a44) < std::fabs(sh - a44)) sh = s;
        bool moved = false;
        // If the product of two consecutive subdiagonal elements is negligible against the shifted
        // diagonal, the sweep can start at the lower row l. The search runs upwards, so it finds
        // the shortest sweep first.
        for (l = enm2; l > ld; --l) {
          lm1 = l - 1;
          l1 = l + 1;
          double tt = a[l][l];
          if (std::fabs(b[l][l]) > epsb) tt -= sh * b[l][l];
          if (std::fabs(a[l][lm1]) <= std::fabs(tt / a[l1][l]) * epsa) {
            moved = true;
            break;
          }
        }
        if (!moved) {
          // Nothing was found: the sweep starts at the top of the block, for which a11 and a21
          // were computed.
          l = ld;
          lm1 = l - 1;
          a1 = a11 - sh;
          a2 = a21;
          break;
        }
        // Continue at the small-top test for the new l.
      }
      if (deflated) break;
      ++its;
      if (!vec) lor1 = ld;
      // The QZ sweep.
      for (int32_t k = l; k <= na; ++k) {
        // A double shift works on three rows at a time, except at k = na, where only two are left.
        bool notlast = k != na && ish == 2;
        int32_t k1 = k + 1, k2 = k + 2;
        // In the first step the vector comes from the shift, so updates start at column l. Later
        // steps take it from column k-1, where the preceding step left its bulge.
        int32_t km1 = std::max(k - 1, l);
        // The last row the column operations can fill, bounded by en: with en = 9, k = 4 and a
        // double shift it is row 7.
        int32_t ll = std::min(en, k1 + ish);
        if (!notlast) {
          if (k != l) {
            a1 = a[k][km1];
            a2 = a[k1][km1];
          }
          if (std::fabs(a1) + std::fabs(a2) == 0) break;  // back to the convergence test
          Reflector2 q(a1, a2);
          for (int32_t j = km1; j <= enorn; ++j) {
            double t = a[k][j] + q.u2 * a[k1][j];
            a[k][j] += t * q.v1;
            a[k1][j] += t * q.v2;
            t = b[k][j] + q.u2 * b[k1][j];
            b[k][j] += t * q.v1;
            b[k1][j] += t * q.v2;
          }
          if (k != l) a[k1][km1] = 0;
        } else {
          if (k != l) {
            a1 = a[k][km1];
            a2 = a[k1][km1];
            a3 = a[k2][km1];
          }
          double s = std::fabs(a1) + std::fabs(a2) + std::fabs(a3);
          if (s == 0) continue;
          Reflector3 q(a1, a2, a3, s);
          for (int32_t j = km1; j <= enorn; ++j) {
            double t = a[k][j] + q.u2 * a[k1][j] + q.u3 * a[k2][j];
            a[k][j] += t * q.v1;
            a[k1][j] += t * q.v2;
            a[k2][j] += t * q.v3;
            t = b[k][j] + q.u2 * b[k1][j] + q.u3 * b[k2][j];
            b[k][j] += t * q.v1;
            b[k1][j] += t * q.v2;
            b[k2][j] += t * q.v3;
          }
          if (k != l) {
            a[k1][km1] = 0;
            a[k2][km1] = 0;
          }
          // Zero b(k+2, k+1) and b(k+2, k).
          s = std::fabs(b[k2][k2]) + std::fabs(b[k2][k1]) + std::fabs(b[k2][k]);
          // The row reflection has filled three elements of B below the diagonal. This clears the
          // two in row k+2; the two-column reflection further down clears the one in row k+1.
          if (s != 0) {
            Reflector3 zr(b[k2][k2], b[k2][k1], b[k2][k], s);
            zr.Cols(a, k2, k1, k, lor1, ll);
            zr.Cols(b, k2, k1, k, lor1, ll);
            b[k2][k] = 0;
            b[k2][k1] = 0;
            if (vec) zr.Cols(z, k2, k1, k, 1, n);
          }
        }
        // Zero b(k+1, k).
        double s = std::fabs(b[k1][k1]) + std::fabs(b[k1][k]);
        if (s == 0) continue;
        Reflector2 zr(b[k1][k1], b[k1][k]);
        zr.Cols(a, k1, k, lor1, ll);
        zr.Cols(b, k1, k, lor1, ll);
        b[k1][k] = 0;
        if (vec) zr.Cols(z, k1, k, 1, n);
      }
    }
  }
}

// The rotation (c real, s complex, c² + |s|² = 1) that the complex 2 x 2
// block's z and q are made of, from the vector (a1, a2).
void ComplexRotation(double a1, double a1i, double a2, double a2i, double* c, double* sr, double* si) {
  *c = std::sqrt(a1 * a1 + a1i * a1i);
  *sr = 1;
  *si = 0;
  // A zero first component leaves c = 0 and s = 1, an exchange, and avoids dividing by 0.
  if (*c == 0) return;
  *sr = (a1 * a2 + a1i * a2i) / *c;
  *si = (a1 * a2i - a1i * a2) / *c;
  // s is conj(a1)·a2 / |a1| before this normalization. The real vector (3, 4) gives c = 3, s = 4,
  // r = 5 and so 0.6 and 0.8.
  double r = std::sqrt(*c * *c + *sr * *sr + *si * *si);
  *c /= r;
  *sr /= r;
  *si /= r;
}

// The generalized eigenvalues of the quasi-triangular pair; 2 x 2 blocks
// with real eigenvalues are split. pair(k) marks the first of a complex
// pair. The discriminant of a block is taken as 0 below `flat`.
void QZValues(double** a, double** b, int32_t n, double** z, double epsb, double flat, double* alfr,
              double* alfi, double* beta, int32_t* pair) {
  // 2 after a 2 x 2 block: its upper row was handled together with the lower one, and the next
  // step skips it.
  int32_t isw = 1;
  for (int32_t en = n; en >= 1; --en) {
    PollInterrupt();
    int32_t na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    if (en == 1 || a[en][na] == 0) {
      // The sign of b moves into alfr so that beta is never negative: a = 6, b = -2 gives alfr =
      // -6, beta = 2 and λ = -3.
      alfr[en] = b[en][en] < 0 ? -a[en][en] : a[en][en];
      beta[en] = std::fabs(b[en][en]);
      alfi[en] = 0;
      continue;
    }
    // 2 x 2 block.
    double an = 0, bn = 0, e = 0, a1 = 0, a2 = 0;
    bool q_from_a = false;
    bool complex_pair = false;
    double a11 = 0, a12 = 0, a21 = 0, a22 = 0, b11 = 0, b12 = 0, b22 = 0, c = 0, d = 0;
    if (std::fabs(b[na][na]) <= epsb) {
      q_from_a = true;
    } else {
      bool apply_z = true;
      // With a negligible lower diagonal element of B, z alone zeroes a(en, na). bn = 0 records
      // that no q is needed afterwards.
      if (std::fabs(b[en][en]) <= epsb) {
        a1 = a[en][en];
        a2 = a[en][na];
        bn = 0;
      } else {
        // Both blocks are scaled to element sum 1, so that e, c and d are in scaled units and d
        // can be compared with flat.
        an = std::fabs(a[na][na]) + std::fabs(a[na][en]) + std::fabs(a[en][na]) + std::fabs(a[en][en]);
        bn = std::fabs(b[na][na]) + std::fabs(b[na][en]) + std::fabs(b[en][en]);
        a11 = a[na][na] / an;
        a12 = a[na][en] / an;
        a21 = a[en][na] / an;
        a22 = a[en][en] / an;
        b11 = b[na][na] / bn;
        b12 = b[na][en] / bn;
        b22 = b[en][en] / bn;
        e = a11 / b11;
        double ei = a22 / b22;
        double s = a21 / (b11 * b22);
        double t = (a22 - e * b22) / b22;
        // The diagonal ratio of smaller magnitude is the starting point; c and d then give both
        // roots as e + c ± sqrt(d). For A = (2 1; 1 2) and B = I, e = 2/3, c = 0 and d = 1/9. The
        // chosen root is 1, which times an / bn = 6 / 2 is the eigenvalue 3.
        if (std::fabs(e) > std::fabs(ei)) {
          e = ei;
          t = (a11 - e * b11) / b11;
        }
        c = 0.5 * (t - s * b12);
        d = c * c + s * (a12 - e * b12);
        if (std::fabs(d) < flat) d = 0;
        if (d < 0) {
          complex_pair = true;
          apply_z = false;
        } else {
          // Two real roots: zero both a(en, na) and b(en, na).
          e += c + Sign(std::sqrt(d), c);
          // A - e·B is singular at a root. z is taken from its larger row, and zeroing column na
          // there zeroes it in the other row too, up to roundoff.
          a11 -= e * b11;
          a12 -= e * b12;
          a22 -= e * b22;
          if (std::fabs(a11) + std::fabs(a12) >= std::fabs(a21) + std::fabs(a22)) {
            a1 = a12;
            a2 = a11;
          } else {
            a1 = a22;
            a2 = a21;
          }
        }
      }
      if (apply_z) {
        Reflector2 zr(a1, a2);
        zr.Cols(a, en, na, 1, en);
        zr.Cols(b, en, na, 1, en);
        if (z) zr.Cols(z, en, na, 1, n);
        if (bn != 0) {
          // Column na of A and of B are now parallel, so one q zeroes the lower element of both;
          // this picks the matrix to build it from.
          if (an < std::fabs(e) * bn) {
            q_from_a = true;
          } else {
            a1 = b[na][na];
            a2 = b[en][na];
          }
        }
      }
      if (complex_pair) {
        // A complex pair stays as a 2 x 2 block in A and B. The complex z and q are formed only to
        // obtain alfr, alfi and beta, and QZVectors later works on the untouched block.
        double ei = std::sqrt(-d);
        e += c;
        double a11r = a11 - e * b11, a11i = ei * b11;
        double a12r = a12 - e * b12, a12i = ei * b12;
        double a22r = a22 - e * b22, a22i = ei * b22;
        double c1, c1i, c2, c2i;
        if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i) >=
            std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
          c1 = a12r;
          c1i = a12i;
          c2 = -a11r;
          c2i = -a11i;
        } else {
          c1 = a22r;
          c1i = a22i;
          c2 = -a21;
          c2i = 0;
        }
        double cz, szr, szi;
        ComplexRotation(c1, c1i, c2, c2i, &cz, &szr, &szi);
        if (an < (std::fabs(e) + ei) * bn) {
          c1 = cz * a11 + szr * a12;
          c1i = szi * a12;
          c2 = cz * a21 + szr * a22;
          c2i = szi * a22;
        } else {
          c1 = cz * b11 + szr * b12;
          c1i = szi * b12;
          c2 = szr * b22;
          c2i = szi * b22;
        }
        double cq, sqr, sqi;
        ComplexRotation(c1, c1i, c2, c2i, &cq, &sqr, &sqi);
        // The diagonal elements the transformations would give.
        double ssr = sqr * szr + sqi * szi, ssi = sqr * szi - sqi * szr;
        for (int32_t which = 1; which <= 2; ++which) {
          double tr, ti, dr, di;
          if (which == 1) {
            tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
            ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
            dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
            di = cq * szi * b12 + ssi * b22;
          } else {
            tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
            ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
            dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
            di = -ssi * b11 - sqi * cz * b12;
          }
          // t has the sign of the imaginary part of the quotient. A negative one goes to en, so
          // position na holds the eigenvalue with the positive imaginary part, as QZVectors
          // expects.
          double t = ti * dr - tr * di;
          int32_t j = t < 0 ? en : na;
          double r = std::sqrt(dr * dr + di * di);
          beta[j] = bn * r;
          alfr[j] = an * (tr * dr + ti * di) / r;
          alfi[j] = an * t / r;
        }
        pair[na] = 1;
        isw = 2;
        continue;
      }
    }
    if (q_from_a) {
      a1 = a[na][na];
      a2 = a[en][na];
    }
    // Real q, when there is anything to reflect.
    if ((q_from_a || bn != 0) && std::fabs(a1) + std::fabs(a2) != 0) {
      Reflector2 q(a1, a2);
      q.Rows(a, na, en, na, n);
      q.Rows(b, na, en, na, n);
    }
    a[en][na] = 0;
    b[en][na] = 0;
    alfr[na] = b[na][na] < 0 ? -a[na][na] : a[na][na];
    alfr[en] = b[en][en] < 0 ? -a[en][en] : a[en][en];
    beta[na] = std::fabs(b[na][na]);
    beta[en] = std::fabs(b[en][en]);
    alfi[na] = alfi[en] = 0;
    isw = 2;
  }
}

// Back-substitution in the quasi-triangular pair, into the columns of b;
// then z·b gives the eigenvectors, each real vector scaled by its largest
// component magnitude and each complex pair by its largest modulus.
void QZVectors(double** a, double** b, int32_t n, double** z, double epsb, const double* alfr,
               const double* alfi, const double* beta, double* acc) {
  // Used twice: between columns, 2 skips the first column of a finished pair; inside a column, 2
  // means the lower row of a 2 x 2 block has been saved and waits for the upper one.
  int32_t isw = 1;
  for (int32_t en = n; en >= 1; --en) {
    if (en % 5 == 0) PollInterrupt();
    int32_t na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    if (alfi[en] == 0) {
      int32_t m = en;
      // Solves (beta·A - alfr·B)·x = 0 from the bottom up with the last component set to 1. This
      // form does not divide by beta, so infinite eigenvalues also get a vector. The solution
      // overwrites column en of B, which is why en runs downwards: later vectors need only columns
      // to its left.
      b[en][en] = 1;
      if (na == 0) continue;
      double alfm = alfr[m], betm = beta[m];
      double zz = 0, s = 0;
      for (int32_t i = en - 1; i >= 1; --i) {
        double w = betm * a[i][i] - alfm * b[i][i];
        double r = 0;
        // Row i of B is read here before its element in column en is replaced by the solution.
        for (int32_t j = m; j <= en; ++j) r += (betm * a[i][j] - alfm * b[i][j]) * b[j][en];
        // A nonzero subdiagonal element marks the lower row of a 2 x 2 block. Its coefficients are
        // kept, and both unknowns are solved at the row above.
        if (i != 1 && isw != 2 && betm * a[i][i - 1] != 0) {
          zz = w;
          s = r;
          isw = 3 - isw;
          continue;
        }
        m = i;
        if (isw != 2) {
          // A zero pivot, as with a repeated eigenvalue, is replaced by the small epsb instead of
          // dividing by 0.
          double t = w != 0 ? w : epsb;
          b[i][en] = -r / t;
          continue;
        }
        // Real 2 x 2 block.
        double x = betm * a[i][i + 1] - alfm * b[i][i + 1];
        double y = betm * a[i + 1][i];
        // The two equations are w·p + x·q' = -r and y·p + zz·q' = -s. Cramer's rule gives p, and
        // q' then comes from the equation where its coefficient is larger.
        double q = w * zz - x * y;
        if (q == 0) q = epsb;
        double t = (x * s - zz * r) / q;
        b[i][en] = t;
        if (std::fabs(x) > std::fabs(zz))
          b[i + 1][en] = (-r - w * t) / x;
        else
          b[i + 1][en] = (-s - y * t) / (zz != 0 ? zz : epsb);
        isw = 3 - isw;
      }
      continue;
    }
    // Complex vector in columns na (real part) and en (imaginary part).
    int32_t m = na;
    double almr = alfr[m], almi = alfi[m], betm = beta[m];
    double y = betm * a[en][na];
    // The last component is fixed as i, real part 0 and imaginary part 1, and row en gives the one
    // above it. b(en, en) is read in both lines and may be overwritten only afterwards.
    b[na][na] = -almi * b[en][en] / y;
    b[na][en] = (almr * b[en][en] - betm * a[en][en]) / y;
    b[en][na] = 0;
    b[en][en] = 1;
    double zz = 0, z1 = 0, r = 0, s = 0;
    for (int32_t i = na - 1; i >= 1; --i) {
      double w = betm * a[i][i] - almr * b[i][i];
      double w1 = -almi * b[i][i];
      double ra = 0, sa = 0;
      for (int32_t j = m; j <= en; ++j) {
        double x = betm * a[i][j] - almr * b[i][j];
        double x1 = -almi * b[i][j];
        ra += x * b[j][na] - x1 * b[j][en];
        sa += x * b[j][en] + x1 * b[j][na];
      }
      if (i != 1 && isw != 2 && betm * a[i][i - 1] != 0) {
        zz = w;
        z1 = w1;
        r = ra;
        s = sa;
        isw = 2;
        continue;
      }
      m = i;
      if (isw != 2) {
        Complex t = (w == 0 && w1 == 0) ? Divide({-ra, -sa}, {epsb, 0}) : Divide({-ra, -sa}, {w, w1});
        b[i][na] = t.re;
        b[i][en] = t.im;
        continue;
      }
      // Complex 2 x 2 block.
      double x = betm * a[i][i + 1] - almr * b[i][i + 1];
      double x1 = -almi * b[i][i + 1];
      double yy = betm * a[i + 1][i];
      // Cramer's rule in complex arithmetic for component i+1; component i follows from whichever
      // equation has its larger coefficient.
      double tr = yy * ra - w * r + w1 * s;
      double ti = yy * sa - w * s - w1 * r;
      double dr = w * zz - w1 * z1 - x * yy;
      double di = w * z1 + w1 * zz - x1 * yy;
      if (dr == 0 && di == 0) dr = epsb;
      Complex t = Divide({tr, ti}, {dr, di});
      b[i + 1][na] = t.re;
      b[i + 1][en] = t.im;
      isw = 1;
      if (std::fabs(yy) > std::fabs(w) + std::fabs(w1)) {
        b[i][na] = (-r - zz * b[i + 1][na] + z1 * b[i + 1][en]) / yy;
        b[i][en] = (-s - zz * b[i + 1][en] - z1 * b[i + 1][na]) / yy;
      } else {
        tr = -ra - x * b[i + 1][na] + x1 * b[i + 1][en];
        ti = -sa - x * b[i + 1][en] - x1 * b[i + 1][na];
        Complex u = (w == 0 && w1 == 0) ? Divide({tr, ti}, {epsb, 0}) : Divide({tr, ti}, {w, w1});
        b[i][na] = u.re;
        b[i][en] = u.im;
      }
    }
    isw = 2;  // the next position is this pair's first column
  }
  // z·b row by row: z(i, j) = sum over k <= j of z(i, k)·b(k, j).
  for (int32_t i = 1; i <= n; ++i) {
    if (i % 5 == 0) PollInterrupt();
    double* zi = z[i];
    // The product row is gathered in acc because the old row of z is still needed until every k
    // has been added.
    for (int32_t j = 1; j <= n; ++j) acc[j] = 0;
    for (int32_t k = 1; k <= n; ++k) {
      double zk = zi[k];
      const double* bk = b[k];
      for (int32_t j = k; j <= n; ++j) acc[j] += zk * bk[j];
    }
    for (int32_t j = 1; j <= n; ++j) zi[j] = acc[j];
  }
  for (int32_t j = 1; j <= n; ++j) {
    double d = 0;
    if (alfi[j] == 0) {
      for (int32_t i = 1; i <= n; ++i) d = std::max(d, std::fabs(z[i][j]));
      if (d != 0)
        for (int32_t i = 1; i <= n; ++i) z[i][j] /= d;
      continue;
    }
    // A complex pair needs column j+1, so this keeps the index within the matrix.
    if (j == n) break;
    for (int32_t i = 1; i <= n; ++i) d = std::max(d, Modulus(z[i][j], z[i][j + 1]));
    if (d != 0)
      for (int32_t i = 1; i <= n; ++i) {
        z[i][j] /= d;
        z[i][j + 1] /= d;
      }
    ++j;
  }
}

// The common body of both entry points; null vectors asks for eigenvalues only. Both input
// matrices are overwritten. values and vectors are allocated only when the count is above 0, so a
// caller must look at count before using them.
void Generalized(RealMatrix* am, RealMatrix* bm, ComplexVector* values, ComplexMatrix* vectors,
                 int32_t* count) {
  if (!am || !bm || !am->row || !bm->row || !values || !count) FailWithError(kMsgInvalidParameter);
  if (am->rows < 1 || am->cols < 1 || bm->rows < 1 || bm->cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (am->rows != am->cols || bm->rows != bm->cols) FailWithError(kMsgNotSquare);
  if (am->rows != bm->rows) FailWithError(kMsgIncompatibleMatrix);
  *count = 0;
  int32_t n = am->rows;
  double** a = am->row;
  double** b = bm->row;
  // Each matrix of very large or subnormal numbers is scaled by a power of
  // 2 first; λ scales by 2^(ea - eb), the vectors do not change.
  int ex[2] = {0, 0};
  for (int q = 0; q < 2; ++q) {
    double** m = q == 0 ? a : b;
    double amax = 0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) amax = std::max(amax, std::fabs(m[i][j]));
    ex[q] = ExtremeExponent(amax);
    if (ex[q] != 0)
      for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) m[i][j] = std::ldexp(m[i][j], -ex[q]);
  }
  RealMatrix zm;
  double** z = vectors ? RealMatrixFromData(&zm, n, n, nullptr, true) : nullptr;
  RealVector work, fr, fi, fb;
  double* t = MakeRealVector(&work, n);
  HessenbergTriangular(a, b, n, z, t);
  // The norms of the Hessenberg and triangular matrices (largest row sum).
  double anorm = 0, bnorm = 0;
  for (int32_t i = 1; i <= n; ++i) {
    double ani = i != 1 ? std::fabs(a[i][i - 1]) : 0.0, bni = 0;
    for (int32_t j = i; j <= n; ++j) {
      ani += std::fabs(a[i][j]);
      bni += std::fabs(b[i][j]);
    }
    anorm = std::max(anorm, ani);
    bnorm = std::max(bnorm, bni);
  }
  // A zero matrix gets norm 1 so that the bounds stay positive; epsb also stands in for zero
  // divisors.
  if (anorm == 0) anorm = 1;
  if (bnorm == 0) bnorm = 1;
  double epsa = kEpsilon * anorm, epsb = kEpsilon * bnorm;
  QZIterate(a, b, n, z, epsa, epsb);
  double* alfr = MakeRealVector(&fr, n);
  double* alfi = MakeRealVector(&fi, n);
  double* beta = MakeRealVector(&fb, n);
  IndexVector pv;
  int32_t* pair = MakeIndexVector(&pv, n);  // 1 at the first of a complex pair
  for (int32_t k = 1; k <= n; ++k) pair[k] = 0;
  const double root_n = std::sqrt(double(n));
  QZValues(a, b, n, z, epsb, 100.0 * kEpsilon * root_n, alfr, alfi, beta, pair);
  // The vectors are computed before small parts are cleared, from the values as QZValues left
  // them. t has served its purpose in the reduction and is reused as the row buffer.
  if (z) QZVectors(a, b, n, z, epsb, alfr, alfi, beta, t);
  // Roundoff-sized parts become 0, measured against the norm of the matrix
  // they come from, so that the cleaning does not depend on the scale.
  const double clean_a = root_n * kEpsilon * anorm, clean_b = root_n * kEpsilon * bnorm;
  for (int32_t k = 1; k <= n; ++k) {
    if (std::fabs(alfr[k]) <= clean_a) alfr[k] = 0;
    if (std::fabs(alfi[k]) <= clean_a) alfi[k] = 0;
    if (std::fabs(beta[k]) <= clean_b) beta[k] = 0;
  }
  // Selection: finite eigenvalues and 0/0 positions, in order; a pair is
  // decided by the quasi-triangular structure, not by cleaned parts.
  int32_t r = 0;
  for (int32_t k = 1; k <= n; ++k) {
    bool first = pair[k] && k < n;
    // beta = 0 with a nonzero numerator is an infinite eigenvalue and is dropped: alfr = 5, beta =
    // 0 is not counted, while alfr = 0, beta = 0 is. The filling loop repeats the same test, so
    // that it writes exactly r entries.
    for (int32_t m = k; m <= (first ? k + 1 : k); ++m)
      if (beta[m] != 0 || (alfr[m] == 0 && alfi[m] == 0)) ++r;
    if (first) ++k;
  }
  if (r > 0) {
    Complex* w = ComplexVectorFromData(values, r, nullptr);
    Complex** v = vectors ? ComplexMatrixFromData(vectors, n, r, nullptr) : nullptr;
    int32_t c = 0;
    for (int32_t k = 1; k <= n; ++k) {
      if (k % 10 == 0) PollInterrupt();
      bool first = pair[k] && k < n;
      for (int32_t m = k; m <= (first ? k + 1 : k); ++m) {
        if (!(beta[m] != 0 || (alfr[m] == 0 && alfi[m] == 0))) continue;
        ++c;
        // A 0/0 position is reported as eigenvalue 0.
        w[c] = beta[m] != 0 ? Complex{alfr[m] / beta[m], alfi[m] / beta[m]} : Complex{0, 0};
        // Undoes the scaling of the two matrices: with exponents 600 and 590, a computed 3 becomes
        // 3·1024 = 3072.
        if (ex[0] != ex[1]) w[c] = {std::ldexp(w[c].re, ex[0] - ex[1]), std::ldexp(w[c].im, ex[0] - ex[1])};
        if (!v) continue;
        // A pair shares columns k (real part) and k+1 (imaginary part); the second eigenvalue gets
        // the conjugate vector.
        double sign = m == k ? 1.0 : -1.0;
        for (int32_t i = 1; i <= n; ++i) v[i][c] = first ? Complex{z[i][k], sign * z[i][k + 1]} : Complex{z[i][m], 0};
      }
      if (first) ++k;
    }
  }
  *count = r;
  FreeIndexVector(&pv);
  FreeRealVector(&fb);
  FreeRealVector(&fi);
  FreeRealVector(&fr);
  FreeRealVector(&work);
  if (z) FreeRealMatrix(&zm);
}

}  // namespace

void GeneralizedEigenvalues(RealMatrix* a, RealMatrix* b, ComplexVector* values, int32_t* count) {
  Generalized(a, b, values, nullptr, count);
}

void GeneralizedEigenvectors(RealMatrix* a, RealMatrix* b, ComplexVector* values, ComplexMatrix* vectors,
                             int32_t* count) {
  // Checked here because the common body would take null as a request for eigenvalues only.
  if (!vectors) FailWithError(kMsgInvalidParameter);
  Generalized(a, b, values, vectors, count);
}

}  // namespace vornp2
