// Eigenvalues and eigenvectors of general real and complex matrices:
// balancing by powers of 2, reduction to upper Hessenberg form (stabilized
// elementary transformations for real matrices, unitary Householder
// transformations for complex ones), shifted QR iteration, back-substitution
// in the triangular form and back-transformation.
#include <algorithm>
#include <cmath>

#include "packs/matrix/call.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"

namespace vornp2 {
namespace {

// Finds the eigenvalues, and on request the eigenvectors, of a square matrix through a chain of
// in-place steps on a working copy. RealEigen and ComplexEigen drive the chain and finish by
// undoing the balancing and scaling each vector. The steps share arrays: low and igh bound the
// active block, scale records the balancing, and perm or ort together with the elements below the
// diagonal of h records the reduction, which is turned into z before the QR iteration changes h. A
// null z means eigenvalues only, and the QR updates then stay within the active block. Indices run
// from 1.
constexpr double kRadix = 2.0;
// Balancing factors stay within these bounds, so that no row or column of
// very large or tiny numbers is scaled into overflow or underflow.
constexpr double kMaxFactor = 0x1p500;

template <class M>
void CheckSquare(const M& a) {
  if (!a.row) FailWithError(kMsgInvalidParameter);
  if (a.rows < 1 || a.cols < 1) FailWithError(kMsgInvalidMatrixDimension);
  if (a.rows != a.cols) FailWithError(kMsgNotSquare);
}

// These overloads let one Balance and Unbalance serve both element types. For complex numbers the
// sum of the two magnitudes stands in for the modulus; it is at most about 1.41 times as large and
// needs no root.
inline double Abs1(double x) { return std::fabs(x); }
inline double Abs1(Complex z) { return std::fabs(z.re) + std::fabs(z.im); }
inline bool NonZero(double x) { return x != 0; }
inline bool NonZero(Complex z) { return z.re != 0 || z.im != 0; }
inline void Scale(double* x, double f) { *x *= f; }
inline void Scale(Complex* z, double f) {
  z->re *= f;
  z->im *= f;
}
inline Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// For 3+4i, t = sqrt((3 + 5)/2) = 2 and the result is 2 + 4/4 i = 2+i. With a negative real part t
// becomes the imaginary part instead, so -4 gives 0+2i. The real part of the result is never
// negative.
inline Complex Sqrt(Complex z) {
  // Principal square root without forming z·z.
  double t = std::sqrt((std::fabs(z.re) + Modulus(z.re, z.im)) * 0.5);
  // Happens for z = 0, where the divisions by 2t below would be 0/0.
  if (t == 0) return {0, 0};
  if (z.re >= 0) return {t, z.im / (2 * t)};
  return {std::fabs(z.im) / (2 * t), z.im >= 0 ? t : -t};
}

// Balancing: rows and columns that isolate eigenvalues are permuted to the
// bottom and the top (rows and columns outside low..high), then rows and
// columns low..high are scaled by powers of 2 while that lowers their norms
// off the diagonal below 0.95 times the former value. scale(j) records the
// permutation index (outside low..high) or the factor (inside).
template <class T>
void Balance(T** a, int32_t n, double* scale, int32_t* low, int32_t* high) {
  // k..l is the block still active; it shrinks from both ends as eigenvalues are split off, and
  // ends up as low..high.
  int32_t k = 1, l = n;
  // Swaps columns and rows j and m together, which keeps the eigenvalues. The loops may stop at
  // row l and start at column k because the parts left out are already zero. The index is stored
  // before the early return, so Unbalance finds one even where nothing moved.
  auto exchange = [&](int32_t j, int32_t m) {
    scale[m] = j;
    if (j == m) return;
    for (int32_t i = 1; i <= l; ++i) std::swap(a[i][j], a[i][m]);
    for (int32_t i = k; i <= n; ++i) std::swap(a[j][i], a[m][i]);
  };
  // Rows isolating an eigenvalue go to the bottom.
  for (bool found = true; found && l >= 1;) {
    found = false;
    for (int32_t j = l; j >= 1; --j) {
      bool isolated = true;
      for (int32_t i = 1; i <= l && isolated; ++i)
        if (i != j && NonZero(a[j][i])) isolated = false;
      if (!isolated) continue;
      exchange(j, l);
      // The whole matrix came apart into single roots. scale(1) was just set to 1, which Unbalance
      // can equally read as a factor, so the scaling below is not needed.
      if (l == 1) {
        *low = k;
        *high = l;
        return;
      }
      --l;
      found = true;
      // The search restarts, because leaving out a row and its column can isolate a row that was
      // not isolated before.
      break;
    }
  }
  // Columns isolating an eigenvalue go to the left.
  for (bool found = true; found;) {
    found = false;
    for (int32_t j = k; j <= l; ++j) {
      bool isolated = true;
      // Only rows k..l count here: what lies below l was split off by the first search.
      for (int32_t i = k; i <= l && isolated; ++i)
        if (i != j && NonZero(a[i][j])) isolated = false;
      if (!isolated) continue;
      exchange(j, k);
      ++k;
      found = true;
      break;
    }
  }
  for (int32_t i = k; i <= l; ++i) scale[i] = 1.0;
  // Multiplying column i by f and row i by 1/f changes the ratio of their norms by f^2, so c moves
  // by the radix squared while r stays.
  const double b2 = kRadix * kRadix;
  for (bool changed = true; changed;) {
    changed = false;
    PollInterrupt();
    for (int32_t i = k; i <= l; ++i) {
      double c = 0, r = 0;
      for (int32_t j = k; j <= l; ++j) {
        if (j == i) continue;
        c += Abs1(a[j][i]);
        r += Abs1(a[i][j]);
      }
      // With one norm zero no factor could bring the two together, and the loops below would run
      // up to the bound.
      if (c == 0 || r == 0) continue;
      double g = r / kRadix, f = 1.0, s = c + r;
      while (c < g && f < kMaxFactor) {
        f *= kRadix;
        c *= b2;
      }
      g = r * kRadix;
      while (c >= g && f > 1.0 / kMaxFactor) {
        f /= kRadix;
        c /= b2;
      }
      // c now holds the old column norm times f^2, so (c + r)/f is the sum of both norms after
      // scaling. With c = 1 and r = 64, f reaches 8 and c 64; the sum drops from 65 to 128/8 = 16,
      // below 0.95 * 65, and the scaling is done.
      if ((c + r) / f >= 0.95 * s) continue;
      g = 1.0 / f;
      // Factors multiply up over the sweeps. Each change alters the norms of other rows and
      // columns, so another full sweep follows.
      scale[i] *= f;
      changed = true;
      for (int32_t j = k; j <= n; ++j) Scale(&a[i][j], g);
      for (int32_t j = 1; j <= l; ++j) Scale(&a[j][i], f);
    }
  }
  *low = k;
  *high = l;
}

// Undoes the balancing on the rows of the eigenvector matrix z.
template <class T>
void Unbalance(T** z, int32_t n, const double* scale, int32_t low, int32_t high) {
  // The vectors of the balanced matrix become those of the original by multiplying row i by its
  // factor, the one that was applied to column i.
  for (int32_t i = low; i <= high; ++i) {
    double s = scale[i];
    for (int32_t j = 1; j <= n; ++j) Scale(&z[i][j], s);
  }
  // Interchanges are undone in reverse order: first the rows above the block, from low - 1 up to
  // the top, then those below it from high + 1 to n. With low = 4, ii = 1, 2, 3 visits rows 3, 2,
  // 1.
  for (int32_t ii = 1; ii <= n; ++ii) {
    int32_t i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - ii;
    int32_t k = static_cast<int32_t>(scale[i]);
    if (k != i)
      for (int32_t j = 1; j <= n; ++j) std::swap(z[i][j], z[k][j]);
  }
}

// Divides each column by its element of largest modulus (the first of
// equals), which becomes exactly 1; zero columns stay as they are.
void UnitLargestElement(ComplexMatrix* v) {
  int32_t n = v->rows;
  for (int32_t j = 1; j <= v->cols; ++j) {
    int32_t at = 0;
    double best = 0;
    for (int32_t i = 1; i <= n; ++i) {
      double m = Modulus(v->row[i][j].re, v->row[i][j].im);
      if (m > best) {
        best = m;
        at = i;
      }
    }
    if (at == 0) continue;
    // A copy, because the loop also divides the element it was taken from.
    Complex piv = v->row[at][j];
    for (int32_t i = 1; i <= n; ++i) v->row[i][j] = Divide(v->row[i][j], piv);
    // Sets the value exactly, whatever rounding the division left.
    v->row[at][j] = {1.0, 0.0};
  }
}

// 1 / t stays finite only for t >= 1 here, where the test matters: the
// back-substitution rescales a vector whose component has grown so large
// that adding its reciprocal changes nothing.
inline bool TooLarge(double t) { return t > 1.0 && t + 1.0 / t <= t; }

// --- real ---

// Reduction to upper Hessenberg form by stabilized elementary similarity
// transformations; the multipliers stay below the subdiagonal, the row
// interchanges in perm.
void ElementaryHessenberg(double** a, int32_t n, int32_t low, int32_t igh, int32_t* perm) {
  // Step m clears column m - 1 below the subdiagonal. Blocks of one or two rows have nothing to
  // clear, and the loop does not run.
  for (int32_t m = low + 1; m <= igh - 1; ++m) {
    PollInterrupt();
    int32_t mm1 = m - 1;
    double x = 0;
    int32_t i = m;
    for (int32_t j = m; j <= igh; ++j)
      if (std::fabs(a[j][mm1]) > std::fabs(x)) {
        x = a[j][mm1];
        i = j;
      }
    // Stored even if no exchange follows, since ElementaryTransform reads an index for each step.
    perm[m] = i;
    if (i != m) {
      // Rows and then columns are exchanged, so the result is still similar to the input.
      for (int32_t j = mm1; j <= n; ++j) std::swap(a[i][j], a[m][j]);
      for (int32_t j = 1; j <= igh; ++j) std::swap(a[j][i], a[j][m]);
    }
    if (x == 0) continue;
    for (int32_t r = m + 1; r <= igh; ++r) {
      double y = a[r][mm1];
      if (y == 0) continue;
      y /= x;
      // The multiplier fills the place of the element it eliminates; ElementaryTransform picks it
      // up there.
      a[r][mm1] = y;
      double* ar = a[r];
      const double* am = a[m];
      // Subtracting y times row m from row r is paired with adding y times column r to column m.
      // Leaving out either half would change the eigenvalues.
      for (int32_t j = m; j <= n; ++j) ar[j] -= y * am[j];
      for (int32_t j = 1; j <= igh; ++j) a[j][m] += y * a[j][r];
    }
  }
}

// The accumulated transformations of ElementaryHessenberg.
void ElementaryTransform(double** a, int32_t n, int32_t low, int32_t igh, const int32_t* perm, double** z) {
  // Starts from the identity and works through the reduction steps from last to first, so that row
  // and column mp are still those of the identity when step mp is put in. It must run before
  // HessenbergQR, which clears the places that hold the multipliers.
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) z[i][j] = 0;
    z[j][j] = 1;
  }
  for (int32_t mp = igh - 1; mp >= low + 1; --mp) {
    for (int32_t i = mp + 1; i <= igh; ++i) z[i][mp] = a[i][mp - 1];
    int32_t i = perm[mp];
    if (i == mp) continue;
    // Replays the interchange: row mp takes over row i, and row i becomes the unit row that mp
    // was, with its 1 in column mp.
    for (int32_t j = mp; j <= igh; ++j) {
      z[mp][j] = z[i][j];
      z[i][j] = 0;
    }
    z[i][mp] = 1;
  }
}

// Francis double-shift QR on the Hessenberg matrix h; with z, the
// transformations are accumulated into it and h keeps the quasi-triangular
// form for the back-substitution.
void HessenbergQR(double** h, int32_t n, int32_t low, int32_t igh, double* wr, double* wi, double** z) {
  const bool vec = z != nullptr;
  double norm = 0;
  // k trails i by one, so row i is summed from its subdiagonal element on and the multipliers
  // stored further left stay out of the norm. Roots that balancing isolated are read straight off
  // the diagonal.
  for (int32_t i = 1, k = 1; i <= n; ++i) {
    for (int32_t j = k; j <= n; ++j) norm += std::fabs(h[i][j]);
    k = i;
    if (i < low || i > igh) {
      wr[i] = h[i][i];
      wi[i] = 0;
    }
  }
  int32_t en = igh;
  // Total of the exceptional shifts taken off the diagonal; it is added back as each root is
  // found.
  double t = 0;
  while (en >= low) {
    int32_t its = 0;
    int32_t na = en - 1, enm2 = na - 1;
    for (;;) {
      PollInterrupt();
      int32_t l;
      // Looks upward for a negligible subdiagonal element. l ends as the first row of the block
      // that en belongs to, or as low if none was found.
      for (l = en; l > low; --l) {
        double s = std::fabs(h[l - 1][l - 1]) + std::fabs(h[l][l]);
        // Two zero diagonal elements give no measure of size, so the norm takes their place.
        if (s == 0) s = norm;
        if (std::fabs(h[l][l - 1]) <= kEpsilon * s) break;
      }
      double x = h[en][en];
      if (l == en) {  // one root
        h[en][en] = x + t;
        wr[en] = h[en][en];
        wi[en] = 0;
        en = na;
        break;
      }
      // Reached only with l < en, so row na lies inside the block.
      double y = h[na][na];
      double w = h[en][na] * h[na][en];
      if (l == na) {  // two roots
        // Roots of the trailing 2 by 2 block. For [[1, 2], [3, 2]]: x = 2, y = 1, w = 6, p = -0.5,
        // q = 6.25, zz = 2.5.
        double p = (y - x) / 2.0;
        double q = p * p + w;
        double zz = std::sqrt(std::fabs(q));
        h[en][en] = x + t;
        x = h[en][en];
        h[na][na] = y + t;
        if (q >= 0) {
          // Taking the sign of p avoids cancellation, and the other root follows by division. In
          // the example zz = -0.5 - 2.5 = -3, so the roots are 2 - 3 = -1 and 2 - 6/(-3) = 4.
          zz = p + (p >= 0 ? zz : -zz);
          wr[na] = x + zz;
          wr[en] = wr[na];
          if (zz != 0) wr[en] = x - w / zz;
          wi[na] = wi[en] = 0;
          if (vec) {
            // A rotation that makes h(en, na) zero, so that two real roots leave a truly
            // triangular block. It is applied to rows, to columns and to z, which keeps the three
            // consistent.
            x = h[en][na];
            double s = std::fabs(x) + std::fabs(zz);
            p = x / s;
            q = zz / s;
            double r = std::sqrt(p * p + q * q);
            p /= r;
            q /= r;
            for (int32_t j = na; j <= n; ++j) {
              zz = h[na][j];
              h[na][j] = q * zz + p * h[en][j];
              h[en][j] = q * h[en][j] - p * zz;
            }
            for (int32_t i = 1; i <= en; ++i) {
              zz = h[i][na];
              h[i][na] = q * zz + p * h[i][en];
              h[i][en] = q * h[i][en] - p * zz;
            }
            for (int32_t i = low; i <= igh; ++i) {
              zz = z[i][na];
              z[i][na] = q * zz + p * z[i][en];
              z[i][en] = q * z[i][en] - p * zz;
            }
          }
        } else {
          // The member with the positive imaginary part goes first.
          wr[na] = wr[en] = x + p;
          // The order matters later: the back-substitution handles a pair when it meets the
          // negative member, and RealEigen looks for a positive one followed by its partner.
          wi[na] = zz;
          wi[en] = -zz;
        }
        en = enm2;
        break;
      }
      // its is reset for each new root or pair, so the limit applies to one search and not to the
      // whole matrix.
      if (its >= g_iteration_limits.real_qr) FailWithError(kMsgTooManyIterations);
      if (its == 10 || its == 20 || its == 30) {  // exceptional shift
        t += x;
        // The ordinary shift is not converging, so x is really subtracted here and remembered in
        // t. The replacement pair of shifts has sum 1.5s and product 0.5625s^2 + 0.4375s^2 = s^2.
        for (int32_t i = low; i <= en; ++i) h[i][i] -= x;
        double s = std::fabs(h[en][na]) + std::fabs(h[na][enm2]);
        x = y = 0.75 * s;
        w = -0.4375 * s * s;
      }
      ++its;
      // Two consecutive small subdiagonal elements.
      int32_t m;
      double p = 0, q = 0, r = 0;
      // Finds the lowest row m where the double step may start. p, q, r are the leading entries of
      // the first column of the shifted product; only their direction matters, so they are divided
      // by their sum to stay in range.
      for (m = enm2; m >= l; --m) {
        double zz = h[m][m];
        r = x - zz;
        double s = y - zz;
        // The divisor is not zero: a zero subdiagonal element would have ended the search for l
        // further down.
        p = (r * s - w) / h[m + 1][m] + h[m][m + 1];
        q = h[m + 1][m + 1] - zz - r - s;
        r = h[m + 2][m + 1];
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        // Must come before the test below, which reads the column left of m.
        if (m == l) break;
        double tst1 = std::fabs(p) * (std::fabs(h[m - 1][m - 1]) + std::fabs(zz) + std::fabs(h[m + 1][m + 1]));
        double tst2 = tst1 + std::fabs(h[m][m - 1]) * (std::fabs(q) + std::fabs(r));
        // The terms are so small that adding them changes nothing, so the element left of row m
        // can be ignored.
        if (tst2 == tst1) break;
      }
      // Clears what lies below the subdiagonal, such as multipliers left by the reduction, before
      // the step uses these places.
      for (int32_t i = m + 2; i <= en; ++i) {
        h[i][i - 2] = 0;
        if (i != m + 2) h[i][i - 3] = 0;
      }
      // Double QR step on rows l..en and columns m..en.
      for (int32_t k = m; k <= na; ++k) {
        // The last reflection spans two rows instead of three, as row k + 2 would lie past en.
        bool notlast = k != na;
        if (k != m) {
          p = h[k][k - 1];
          q = h[k + 1][k - 1];
          r = notlast ? h[k + 2][k - 1] : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          // Nothing is left to eliminate in this column, and dividing by x would be 0/0.
          if (x == 0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        double s = std::sqrt(p * p + q * q + r * r);
        // s takes the sign of p, so that p + s below adds magnitudes and cannot cancel.
        if (p < 0) s = -s;
        // The reflection turns column k - 1 into a single element, -s in the scaled units, hence
        // the factor x. At k = m no such column was scaled; the element left of the block just
        // changes sign, if there is one.
        if (k != m)
          h[k][k - 1] = -s * x;
        else if (l != m)
          h[k][k - 1] = -h[k][k - 1];
        p += s;
        x = p / s;
        y = q / s;
        double zz = r / s;
        q /= p;
        r /= p;
        // Eigenvalues depend only on the block l..en; the vectors need the complete triangular
        // form, so the updates then cover full rows and columns.
        int32_t jlast = vec ? n : en;
        int32_t ifirst = vec ? 1 : l;
        // Below row k + 3 these columns are zero, so the column update can stop there.
        int32_t ilast = std::min(en, k + 3);
        if (!notlast) {
          double* hk = h[k];
          double* hk1 = h[k + 1];
          for (int32_t j = k; j <= jlast; ++j) {
            double pp = hk[j] + q * hk1[j];
            hk[j] -= pp * x;
            hk1[j] -= pp * y;
          }
          for (int32_t i = ifirst; i <= ilast; ++i) {
            double* hi = h[i];
            double pp = x * hi[k] + y * hi[k + 1];
            hi[k] -= pp;
            hi[k + 1] -= pp * q;
          }
          if (vec)
            for (int32_t i = low; i <= igh; ++i) {
              double* zi = z[i];
              double pp = x * zi[k] + y * zi[k + 1];
              zi[k] -= pp;
              zi[k + 1] -= pp * q;
            }
        } else {
          double* hk = h[k];
          double* hk1 = h[k + 1];
          double* hk2 = h[k + 2];
          for (int32_t j = k; j <= jlast; ++j) {
            double pp = hk[j] + q * hk1[j] + r * hk2[j];
            hk[j] -= pp * x;
            hk1[j] -= pp * y;
            hk2[j] -= pp * zz;
          }
          // Columns k..k+2 of h, then of z.
          auto columns = [&](double** m, int32_t i0, int32_t i1) {
            for (int32_t i = i0; i <= i1; ++i) {
              double* mi = m[i];
              double pp = x * mi[k] + y * mi[k + 1] + zz * mi[k + 2];
              mi[k] -= pp;
              mi[k + 1] -= pp * q;
              mi[k + 2] -= pp * r;
            }
          };
          columns(h, ifirst, ilast);
          if (vec) columns(z, low, igh);
        }
      }
    }
  }
  // A zero norm means h is zero, so z already holds vectors; the small divisors made from norm
  // below would be zero as well.
  if (!vec || norm == 0) return;

  // Back-substitution for the vectors of the quasi-triangular form; column
  // en of h receives the vector of eigenvalue en (two columns for a pair).
  for (int32_t en2 = n; en2 >= 1; --en2) {
    if (en2 % 5 == 0) PollInterrupt();
    const int32_t e = en2;
    double p = wr[e], q = wi[e];
    int32_t na = e - 1;
    // The positive member of a pair was served together with its partner in the pass before.
    if (q > 0) continue;
    if (q == 0) {
      int32_t m = e;
      // The last component is chosen as 1 and the others follow upward. The diagonal may be
      // overwritten because the eigenvalues are kept in wr and wi.
      h[e][e] = 1.0;
      double zz = 0, s = 0;
      for (int32_t i = e - 1; i >= 1; --i) {
        double w = h[i][i] - p;
        double r = 0;
        for (int32_t j = m; j <= e; ++j) r += h[i][j] * h[j][e];
        // Lower row of a 2 by 2 block: its two unknowns must be solved together, so its values are
        // kept until the next pass reaches the upper row.
        if (wi[i] < 0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (wi[i] == 0) {
          double tt = w;
          if (tt == 0) {
            // Equal eigenvalues: a tiny perturbation of the norm's size.
            tt = norm;
            // Shrinks until adding it to norm changes nothing, which keeps the divisor nonzero at
            // the level of rounding.
            do tt *= 0.01;
            while (norm + tt > norm);
          }
          h[i][e] = -r / tt;
        } else {
          double x = h[i][i + 1], y = h[i + 1][i];
          double qq = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
          // Solves the two equations of the block by determinants, qq being the determinant. The
          // second unknown comes from whichever equation has the larger divisor.
          double tt = (x * s - zz * r) / qq;
          h[i][e] = tt;
          h[i + 1][e] = std::fabs(x) > std::fabs(zz) ? (-r - w * tt) / x : (-s - y * tt) / zz;
        }
        double tt = std::fabs(h[i][e]);
        // Divides the components found so far by the newest one. A vector may be rescaled freely,
        // and this stops the growth before it overflows.
        if (TooLarge(tt))
          for (int32_t j = i; j <= e; ++j) h[j][e] /= tt;
      }
      continue;
    }
    // Complex pair: columns na (real part) and e (imaginary part); the last
    // component is chosen imaginary so that the vector matrix is triangular.
    int32_t m = na;
    // Uses the larger of the two off-diagonal elements as the divisor.
    if (std::fabs(h[e][na]) > std::fabs(h[na][e])) {
      h[na][na] = q / h[e][na];
      h[na][e] = -(h[e][e] - p) / h[e][na];
    } else {
      Complex c = Divide({0.0, -h[na][e]}, {h[na][na] - p, q});
      h[na][na] = c.re;
      h[na][e] = c.im;
    }
    // Cleared only now, since the first branch above divides by it. The pair (0, 1) in row e
    // stands for the imaginary last component.
    h[e][na] = 0;
    h[e][e] = 1;
    double zz = 0, r = 0, s = 0;
    for (int32_t i = na - 1; i >= 1; --i) {
      double w = h[i][i] - p;
      double ra = 0, sa = 0;
      for (int32_t j = m; j <= e; ++j) {
        ra += h[i][j] * h[j][na];
        sa += h[i][j] * h[j][e];
      }
      if (wi[i] < 0) {
        zz = w;
        r = ra;
        s = sa;
        continue;
      }
      m = i;
      if (wi[i] == 0) {
        Complex c = Divide({-ra, -sa}, {w, q});
        h[i][na] = c.re;
        h[i][e] = c.im;
      } else {
        double x = h[i][i + 1], y = h[i + 1][i];
        // vr and vi are the parts of the complex determinant of the 2 by 2 block less the
        // eigenvalue. Both vanish for a repeated pair, and then a tiny value replaces them.
        double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
        double vi = (wr[i] - p) * 2.0 * q;
        if (vr == 0 && vi == 0) {
          double tst1 = norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
          vr = tst1;
          do vr *= 0.01;
          while (tst1 + vr > tst1);
        }
        Complex c = Divide({x * r - zz * ra + q * sa, x * s - zz * sa - q * ra}, {vr, vi});
        h[i][na] = c.re;
        h[i][e] = c.im;
        if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
          h[i + 1][na] = (-ra - w * h[i][na] + q * h[i][e]) / x;
          h[i + 1][e] = (-sa - w * h[i][e] - q * h[i][na]) / x;
        } else {
          Complex d = Divide({-r - y * h[i][na], -s - y * h[i][e]}, {zz, q});
          h[i + 1][na] = d.re;
          h[i + 1][e] = d.im;
        }
      }
      double tt = std::max(std::fabs(h[i][na]), std::fabs(h[i][e]));
      if (TooLarge(tt))
        for (int32_t j = i; j <= e; ++j) {
          h[j][na] /= tt;
          h[j][e] /= tt;
        }
    }
  }
  // Vectors of the isolated roots.
  for (int32_t i = 1; i <= n; ++i)
    if (i < low || i > igh)
      for (int32_t j = i; j <= n; ++j) z[i][j] = h[i][j];
  // z·h, row by row: z(i, j) = sum over k = low..min(j, igh) of z(i, k)·h(k, j).
  RealVector rowv;
  // Row i of z is both input and result, so the sums are gathered aside and copied back when the
  // row is complete.
  double* acc = MakeRealVector(&rowv, n);
  for (int32_t i = low; i <= igh; ++i) {
    if (i % 5 == 0) PollInterrupt();
    double* zi = z[i];
    for (int32_t j = low; j <= n; ++j) acc[j] = 0;
    for (int32_t k = low; k <= igh; ++k) {
      double zk = zi[k];
      const double* hk = h[k];
      for (int32_t j = k; j <= n; ++j) acc[j] += zk * hk[j];
    }
    for (int32_t j = low; j <= n; ++j) zi[j] = acc[j];
  }
  FreeRealVector(&rowv);
}

// Works on a copy of a. Writes n eigenvalues to values and, unless vectors is null, the matching
// vectors to the columns of vectors, each divided by its largest element.
void RealEigen(const RealMatrix& a, ComplexVector* values, ComplexMatrix* vectors) {
  CheckSquare(a);
  if (!values) FailWithError(kMsgInvalidParameter);
  int32_t n = a.rows;
  RealMatrix hm, zm;
  RealVector sv, wrv, wiv;
  IndexVector pv;
  CopyRealMatrix(a, &hm);
  double** h = hm.row;
  // Matrices of very large or subnormal numbers are scaled by a power of 2
  // first: the eigenvalues scale with it, the vectors do not change.
  double amax = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) amax = std::max(amax, std::fabs(h[i][j]));
  int ex = ExtremeExponent(amax);
  if (ex != 0)
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) h[i][j] = std::ldexp(h[i][j], -ex);
  double* scale = MakeRealVector(&sv, n);
  double* wr = MakeRealVector(&wrv, n);
  double* wi = MakeRealVector(&wiv, n);
  int32_t* perm = MakeIndexVector(&pv, n);
  int32_t low = 1, igh = n;
  Balance(h, n, scale, &low, &igh);
  ElementaryHessenberg(h, n, low, igh, perm);
  double** z = nullptr;
  if (vectors) {
    z = RealMatrixFromData(&zm, n, n, nullptr);
    ElementaryTransform(h, n, low, igh, perm, z);
  }
  HessenbergQR(h, n, low, igh, wr, wi, z);
  Complex* w = ComplexVectorFromData(values, n, nullptr);
  // Undoes the scaling by 2^-ex; the vectors need no such step.
  for (int32_t i = 1; i <= n; ++i) w[i] = {std::ldexp(wr[i], ex), std::ldexp(wi[i], ex)};
  if (vectors) {
    // Has to come before the final scaling of the columns, as it changes the sizes of their
    // elements.
    Unbalance(z, n, scale, low, igh);
    Complex** v = ComplexMatrixFromData(vectors, n, n, nullptr);
    for (int32_t j = 1; j <= n; ++j) {
      if (wi[j] == 0) {
        for (int32_t i = 1; i <= n; ++i) v[i][j] = {z[i][j], 0.0};
      } else if (wi[j] > 0 && j < n) {
        // Columns j and j + 1 of z hold the real and imaginary parts of the vector for the root
        // with positive imaginary part. Its partner gets the conjugate, and the extra ++j steps
        // over it.
        for (int32_t i = 1; i <= n; ++i) {
          v[i][j] = {z[i][j], z[i][j + 1]};
          v[i][j + 1] = {z[i][j], -z[i][j + 1]};
        }
        ++j;
      }
    }
    UnitLargestElement(vectors);
    FreeRealMatrix(&zm);
  }
  FreeIndexVector(&pv);
  FreeRealVector(&wiv);
  FreeRealVector(&wrv);
  FreeRealVector(&sv);
  FreeRealMatrix(&hm);
}

// --- complex ---

// Unitary Householder reduction to upper Hessenberg form; the vectors stay
// below the subdiagonal, their first components in ort.
void UnitaryHessenberg(Complex** a, int32_t n, int32_t low, int32_t igh, Complex* ort, Complex* f) {
  for (int32_t m = low + 1; m <= igh - 1; ++m) {
    PollInterrupt();
    double h = 0;
    ort[m] = {0, 0};
    double scale = 0;
    for (int32_t i = m; i <= igh; ++i) scale += Abs1(a[i][m - 1]);
    // The column is already reduced. The zero left in ort(m) tells ComplexHessenbergQR to skip
    // this step.
    if (scale == 0) continue;
    for (int32_t i = igh; i >= m; --i) {
      // Dividing by scale keeps the squares summed in h from overflowing or vanishing.
      ort[i] = {a[i][m - 1].re / scale, a[i][m - 1].im / scale};
      h += ort[i].re * ort[i].re + ort[i].im * ort[i].im;
    }
    double g = std::sqrt(h);
    double fm = Modulus(ort[m].re, ort[m].im);
    if (fm != 0) {
      // Makes h half the squared length of the reflection vector once its first component is
      // enlarged. For the column (3, 4): scale = 7, h = 25/49, g = 5/7, fm = 3/7, so h becomes
      // 40/49 and g 5/3, and the subdiagonal element ends as 3 * -5/3 = -5.
      h += fm * g;
      g /= fm;
      ort[m].re *= 1.0 + g;
      ort[m].im *= 1.0 + g;
    } else {
      // With no phase to follow, the first component becomes the length itself. Storing scale in
      // the matrix lets the closing multiplication by -g produce the right subdiagonal element
      // here too.
      ort[m].re = g;
      a[m][m - 1].re = scale;
    }
    // (I - u·uᴴ/h)·A on rows m..igh: f(j) = sum over i of conj(u(i))·a(i, j).
    for (int32_t j = m; j <= n; ++j) f[j] = {0, 0};
    for (int32_t i = igh; i >= m; --i) {
      Complex u = ort[i];
      const Complex* ai = a[i];
      for (int32_t j = m; j <= n; ++j) {
        f[j].re += u.re * ai[j].re + u.im * ai[j].im;
        f[j].im += u.re * ai[j].im - u.im * ai[j].re;
      }
    }
    for (int32_t j = m; j <= n; ++j) {
      f[j].re /= h;
      f[j].im /= h;
    }
    for (int32_t i = m; i <= igh; ++i) {
      Complex u = ort[i];
      Complex* ai = a[i];
      for (int32_t j = m; j <= n; ++j) {
        ai[j].re += -f[j].re * u.re + f[j].im * u.im;
        ai[j].im += -f[j].re * u.im - f[j].im * u.re;
      }
    }
    // ...·(I - u·uᴴ/h) on columns m..igh of every row up to igh.
    for (int32_t i = 1; i <= igh; ++i) {
      Complex* ai = a[i];
      double fr = 0, fi = 0;
      for (int32_t j = igh; j >= m; --j) {
        fr += ort[j].re * ai[j].re - ort[j].im * ai[j].im;
        fi += ort[j].re * ai[j].im + ort[j].im * ai[j].re;
      }
      fr /= h;
      fi /= h;
      for (int32_t j = m; j <= igh; ++j) {
        ai[j].re += -fr * ort[j].re - fi * ort[j].im;
        ai[j].im += fr * ort[j].im - fi * ort[j].re;
      }
    }
    // Returns the first component to the units of the matrix, to match the rest of the vector,
    // which still lies unscaled in column m - 1.
    ort[m].re *= scale;
    ort[m].im *= scale;
    a[m][m - 1].re *= -g;
    a[m][m - 1].im *= -g;
  }
}

// Complex QR with shifts on the Hessenberg matrix h (reduced by
// UnitaryHessenberg, ort its vectors); with z the eigenvectors of the
// original balanced matrix come out in its columns.
void ComplexHessenbergQR(Complex** h, int32_t n, int32_t low, int32_t igh, Complex* ort, Complex* w,
                         Complex** z) {
  const bool vec = z != nullptr;
  if (vec) {
    for (int32_t j = 1; j <= n; ++j) {
      for (int32_t i = 1; i <= n; ++i) z[i][j] = {0, 0};
      z[j][j] = {1, 0};
    }
    // The accumulated transformations of the reduction.
    for (int32_t i = igh - 1; i >= low + 1; --i) {
      if (!NonZero(ort[i]) || !NonZero(h[i][i - 1])) continue;
      // Equals minus half the squared length of the vector, which is why the update below adds. In
      // the example of (3, 4) the first component is 8, and -5 * 8 = -40 against (64 + 16)/2 = 40.
      double norm = h[i][i - 1].re * ort[i].re + h[i][i - 1].im * ort[i].im;
      // Later reduction steps overwrote this part of ort, so it is reloaded from below the
      // subdiagonal of h.
      for (int32_t k = i + 1; k <= igh; ++k) ort[k] = h[k][i - 1];
      for (int32_t j = i; j <= igh; ++j) {
        double sr = 0, si = 0;
        for (int32_t k = i; k <= igh; ++k) {
          sr += ort[k].re * z[k][j].re + ort[k].im * z[k][j].im;
          si += ort[k].re * z[k][j].im - ort[k].im * z[k][j].re;
        }
        sr /= norm;
        si /= norm;
        for (int32_t k = i; k <= igh; ++k) {
          z[k][j].re += sr * ort[k].re - si * ort[k].im;
          z[k][j].im += sr * ort[k].im + si * ort[k].re;
        }
      }
    }
  }
  // Real subdiagonal elements.
  for (int32_t i = low + 1; i <= igh; ++i) {
    int32_t ll = std::min(i + 1, igh);
    // Multiplies row i by the conjugate phase of the subdiagonal element and column i by the
    // phase, a similarity that makes the element real. The rotations below read only its real
    // part.
    if (h[i][i - 1].im == 0) continue;
    double norm = Modulus(h[i][i - 1].re, h[i][i - 1].im);
    double yr = h[i][i - 1].re / norm, yi = h[i][i - 1].im / norm;
    h[i][i - 1] = {norm, 0};
    int32_t jlast = vec ? n : igh;
    for (int32_t j = i; j <= jlast; ++j) {
      double si = yr * h[i][j].im - yi * h[i][j].re;
      h[i][j].re = yr * h[i][j].re + yi * h[i][j].im;
      h[i][j].im = si;
    }
    for (int32_t j = vec ? 1 : low; j <= ll; ++j) {
      double si = yr * h[j][i].im + yi * h[j][i].re;
      h[j][i].re = yr * h[j][i].re - yi * h[j][i].im;
      h[j][i].im = si;
    }
    if (vec)
      for (int32_t j = low; j <= igh; ++j) {
        double si = yr * z[j][i].im + yi * z[j][i].re;
        z[j][i].re = yr * z[j][i].re - yi * z[j][i].im;
        z[j][i].im = si;
      }
  }
  for (int32_t i = 1; i <= n; ++i)
    if (i < low || i > igh) w[i] = h[i][i];

  RealVector xv;
  double* xr = MakeRealVector(&xv, 2 * n);  // the rotations of one step
  // Second half of the same buffer, so xr and xi both accept indices 1..n.
  double* xi = xr + n;
  int32_t en = igh;
  // Sum of the shifts taken off the diagonal so far; a root is complete only when it has been
  // added back.
  Complex tshift{0, 0};
  while (en >= low) {
    int32_t its = 0;
    int32_t enm1 = en - 1;
    for (;;) {
      PollInterrupt();
      int32_t l;
      for (l = en; l > low; --l) {
        double tst1 = Abs1(h[l - 1][l - 1]) + Abs1(h[l][l]);
        if (std::fabs(h[l][l - 1].re) <= kEpsilon * tst1) break;
      }
      if (l == en) {  // a root found
        h[en][en].re += tshift.re;
        h[en][en].im += tshift.im;
        w[en] = h[en][en];
        en = enm1;
        break;
      }
      if (its >= g_iteration_limits.complex_qr) FailWithError(kMsgTooManyIterations);
      Complex s;
      if (its == 10 || its == 20) {
        // At en = 2 the second term would lie outside the matrix: left out.
        s = {std::fabs(h[en][enm1].re) + (en - 2 >= 1 ? std::fabs(h[enm1][en - 2].re) : 0.0), 0};
      } else {
        s = h[en][en];
        // The shift is the eigenvalue of the trailing 2 by 2 block nearer its last element. For
        // [[3, 2], [2, 0]]: x = 4, y = 1.5, zz = 2.5, q = 4/4 = 1, so s = 0 - 1 = -1, the other
        // root being 4.
        Complex x{h[enm1][en].re * h[en][enm1].re, h[enm1][en].im * h[en][enm1].re};
        if (NonZero(x)) {
          Complex y{(h[enm1][enm1].re - s.re) / 2.0, (h[enm1][enm1].im - s.im) / 2.0};
          Complex zz = Sqrt({y.re * y.re - y.im * y.im + x.re, 2.0 * y.re * y.im + x.im});
          // Picks the root that points the same way as y, so their sum does not cancel and the
          // divisor stays large.
          if (y.re * zz.re + y.im * zz.im < 0) zz = {-zz.re, -zz.im};
          Complex q = Divide(x, {y.re + zz.re, y.im + zz.im});
          s.re -= q.re;
          s.im -= q.im;
        }
      }
      for (int32_t i = low; i <= en; ++i) {
        h[i][i].re -= s.re;
        h[i][i].im -= s.im;
      }
      tshift.re += s.re;
      tshift.im += s.im;
      ++its;
      // Reduce to triangle (rows).
      int32_t jlast = vec ? n : en;
      for (int32_t i = l + 1; i <= en; ++i) {
        double sr = h[i][i - 1].re;
        h[i][i - 1].re = 0;
        double norm = Modulus(Modulus(h[i - 1][i - 1].re, h[i - 1][i - 1].im), sr);
        double cr = h[i - 1][i - 1].re / norm, ci = h[i - 1][i - 1].im / norm;
        xr[i - 1] = cr;
        xi[i - 1] = ci;
        h[i - 1][i - 1] = {norm, 0};
        // The element is now zero, so its imaginary part can hold the sine until the column pass
        // reads it. The test for a negligible element looks at the real part and is not disturbed.
        h[i][i - 1].im = sr / norm;
        double sn = h[i][i - 1].im;
        Complex* r0 = h[i - 1];
        Complex* r1 = h[i];
        for (int32_t j = i; j <= jlast; ++j) {
          double yr = r0[j].re, yi = r0[j].im, zr = r1[j].re, zi = r1[j].im;
          r0[j].re = cr * yr + ci * yi + sn * zr;
          r0[j].im = cr * yi - ci * yr + sn * zi;
          r1[j].re = cr * zr - ci * zi - sn * yr;
          r1[j].im = cr * zi + ci * zr - sn * yi;
        }
      }
      // Turns the last diagonal element real as well, so that the column pass leaves real
      // subdiagonal elements. The same factor goes back into column en at the end of the step.
      double si = h[en][en].im;
      double sr = 0;
      if (si != 0) {
        double norm = Modulus(h[en][en].re, si);
        sr = h[en][en].re / norm;
        si /= norm;
        h[en][en] = {norm, 0};
        for (int32_t j = en + 1; j <= jlast; ++j) {
          double yr = h[en][j].re, yi = h[en][j].im;
          h[en][j].re = sr * yr + si * yi;
          h[en][j].im = sr * yi - si * yr;
        }
      }
      // Inverse operation (columns).
      for (int32_t j = l + 1; j <= en; ++j) {
        double cr = xr[j - 1], ci = xi[j - 1], sn = h[j][j - 1].im;
        for (int32_t i = vec ? 1 : l; i <= j; ++i) {
          double yr = h[i][j - 1].re, yi = 0, zr = h[i][j].re, zi = h[i][j].im;
          // At i = j the imaginary part of h(j, j - 1) is the stored sine and no matrix value, so
          // it is neither used as one nor overwritten.
          if (i != j) {
            yi = h[i][j - 1].im;
            h[i][j - 1].im = cr * yi + ci * yr + sn * zi;
          }
          h[i][j - 1].re = cr * yr - ci * yi + sn * zr;
          h[i][j].re = cr * zr + ci * zi - sn * yr;
          h[i][j].im = cr * zi - ci * zr - sn * yi;
        }
        if (vec)
          for (int32_t i = low; i <= igh; ++i) {
            Complex* zi = z[i];
            double yr = zi[j - 1].re, yi = zi[j - 1].im, zr = zi[j].re, zim = zi[j].im;
            zi[j - 1].re = cr * yr - ci * yi + sn * zr;
            zi[j - 1].im = cr * yi + ci * yr + sn * zim;
            zi[j].re = cr * zr + ci * zim - sn * yr;
            zi[j].im = cr * zim - ci * zr - sn * yi;
          }
      }
      if (si != 0) {
        for (int32_t i = vec ? 1 : l; i <= en; ++i) {
          double yr = h[i][en].re, yi = h[i][en].im;
          h[i][en].re = sr * yr - si * yi;
          h[i][en].im = sr * yi + si * yr;
        }
        if (vec)
          for (int32_t i = low; i <= igh; ++i) {
            double yr = z[i][en].re, yi = z[i][en].im;
            z[i][en].re = sr * yr - si * yi;
            z[i][en].im = sr * yi + si * yr;
          }
      }
    }
  }
  FreeRealVector(&xv);
  if (!vec) return;

  // Back-substitution for the vectors of the triangular form.
  double norm = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i; j <= n; ++j) norm = std::max(norm, Abs1(h[i][j]));
  // A single row or a zero matrix needs no substitution: z already holds the vectors.
  if (n == 1 || norm == 0) return;
  for (int32_t en2 = n; en2 >= 2; --en2) {
    if (en2 % 5 == 0) PollInterrupt();
    Complex x = w[en2];
    h[en2][en2] = {1, 0};
    for (int32_t i = en2 - 1; i >= 1; --i) {
      double zr = 0, zi = 0;
      for (int32_t j = i + 1; j <= en2; ++j) {
        zr += h[i][j].re * h[j][en2].re - h[i][j].im * h[j][en2].im;
        zi += h[i][j].re * h[j][en2].im + h[i][j].im * h[j][en2].re;
      }
      // The difference is taken as eigenvalue minus diagonal element, so the quotient below needs
      // no change of sign.
      Complex y{x.re - w[i].re, x.im - w[i].im};
      if (!NonZero(y)) {
        // Equal eigenvalues: a tiny perturbation of the norm's size.
        y.re = norm;
        do y.re *= 0.01;
        while (norm + y.re > norm);
      }
      h[i][en2] = Divide({zr, zi}, y);
      double tr = Abs1(h[i][en2]);
      if (TooLarge(tr))
        for (int32_t j = i; j <= en2; ++j) {
          h[j][en2].re /= tr;
          h[j][en2].im /= tr;
        }
    }
  }
  for (int32_t i = 1; i <= n - 1; ++i)
    if (i < low || i > igh)
      for (int32_t j = i + 1; j <= n; ++j) z[i][j] = h[i][j];
  // z·h row by row, as for the real vectors.
  ComplexVector accv;
  Complex* acc = MakeComplexVector(&accv, n);
  for (int32_t i = low; i <= igh; ++i) {
    if (i % 5 == 0) PollInterrupt();
    Complex* zi = z[i];
    // Column low is left out: within the block its vector has a single component, a 1 in row low,
    // so the product would change nothing.
    for (int32_t j = low + 1; j <= n; ++j) acc[j] = {0, 0};
    for (int32_t k = low; k <= igh; ++k) {
      Complex zk = zi[k];
      const Complex* hk = h[k];
      for (int32_t j = std::max(k, low + 1); j <= n; ++j) {
        acc[j].re += zk.re * hk[j].re - zk.im * hk[j].im;
        acc[j].im += zk.re * hk[j].im + zk.im * hk[j].re;
      }
    }
    for (int32_t j = low + 1; j <= n; ++j) zi[j] = acc[j];
  }
  FreeComplexVector(&accv);
}

// Same contract as RealEigen. The vectors are built directly in the caller's matrix, since no
// pairs of real columns have to be joined afterwards.
void ComplexEigen(const ComplexMatrix& a, ComplexVector* values, ComplexMatrix* vectors) {
  CheckSquare(a);
  if (!values) FailWithError(kMsgInvalidParameter);
  int32_t n = a.rows;
  ComplexMatrix hm;
  RealVector sv;
  ComplexVector ov, fv;
  CopyComplexMatrix(a, &hm);
  Complex** h = hm.row;
  double amax = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) amax = std::max(amax, Abs1(h[i][j]));
  int ex = ExtremeExponent(amax);
  if (ex != 0)
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) h[i][j] = {std::ldexp(h[i][j].re, -ex), std::ldexp(h[i][j].im, -ex)};
  double* scale = MakeRealVector(&sv, n);
  Complex* ort = MakeComplexVector(&ov, n);
  Complex* f = MakeComplexVector(&fv, n);
  int32_t low = 1, igh = n;
  Balance(h, n, scale, &low, &igh);
  UnitaryHessenberg(h, n, low, igh, ort, f);
  // Work space of the reduction only; ort must live on, because ComplexHessenbergQR rebuilds the
  // transformations from it.
  FreeComplexVector(&fv);
  Complex* w = ComplexVectorFromData(values, n, nullptr);
  Complex** z = vectors ? ComplexMatrixFromData(vectors, n, n, nullptr) : nullptr;
  ComplexHessenbergQR(h, n, low, igh, ort, w, z);
  if (ex != 0)
    for (int32_t i = 1; i <= n; ++i) w[i] = {std::ldexp(w[i].re, ex), std::ldexp(w[i].im, ex)};
  if (vectors) {
    Unbalance(z, n, scale, low, igh);
    UnitLargestElement(vectors);
  }
  FreeComplexVector(&ov);
  FreeRealVector(&sv);
  FreeComplexMatrix(&hm);
}

}  // namespace

void RealEigenvalues(const RealMatrix& a, ComplexVector* values) { RealEigen(a, values, nullptr); }
void RealEigenvectors(const RealMatrix& a, ComplexVector* values, ComplexMatrix* vectors) {
  // Refused here because RealEigen would take a null pointer as a request for eigenvalues alone.
  if (!vectors) FailWithError(kMsgInvalidParameter);
  RealEigen(a, values, vectors);
}
void ComplexEigenvalues(const ComplexMatrix& a, ComplexVector* values) { ComplexEigen(a, values, nullptr); }
void ComplexEigenvectors(const ComplexMatrix& a, ComplexVector* values, ComplexMatrix* vectors) {
  if (!vectors) FailWithError(kMsgInvalidParameter);
  ComplexEigen(a, values, vectors);
}

// Scales each column to Euclidean length 1. The column (3, 4i) has length 5 and becomes (0.6,
// 0.8i). Dividing by a real number leaves the phases as they were.
void NormalizeColumns(ComplexMatrix* m) {
  for (int32_t j = 1; j <= m->cols; ++j) {
    double scale = 0, ssq = 1;  // length without overflow
    for (int32_t i = 1; i <= m->rows; ++i)
      for (double x : {m->row[i][j].re, m->row[i][j].im}) {
        double ax = std::fabs(x);
        // Keeps a leading zero from dividing 0 by 0 while scale is still zero.
        if (ax == 0) continue;
        if (scale < ax) {
          ssq = 1 + ssq * (scale / ax) * (scale / ax);
          scale = ax;
        } else {
          ssq += (ax / scale) * (ax / scale);
        }
      }
    if (scale == 0) continue;  // a zero column has no direction to keep
    double len = scale * std::sqrt(ssq);
    for (int32_t i = 1; i <= m->rows; ++i) {
      m->row[i][j].re /= len;
      m->row[i][j].im /= len;
    }
  }
}

}  // namespace vornp2
