/*
 * Results are built in arrays allocated here, and failures come back as a nonzero code: a
 * function's own message through `own`, or a general one for lack of memory, size or interruption.
 * The two matrix functions check their arguments, size the result, then copy column by column. The
 * root finder copies its coefficients into work vectors, takes out one root at a time with
 * Laguerre's iteration on a shrinking polynomial, then refines the roots on the full one and sorts
 * them. Coefficients and work vectors run from 0, roots from 1.
 */
#include "packs/stats/stacking/stacking.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "packs/stats/common/messages.h"
#include "packs/stats/common/masked_fp.h"

namespace vornp1 {

namespace {

// Roots closer to the real axis than this fraction of their real part are
// taken as real.
constexpr double kRealAxis = 4e-6;
// Tied to kFractions: iterations 10, 20, ... 80 use its entries 0 to 7, so a higher limit needs
// more fractions or the index runs past the table.
constexpr int32_t kMaxIterations = 80;
// Laguerre's convergence test: the polynomial's value within the rounding
// bound of its evaluation in double precision. A single-precision factor
// (1e-7) stops clustered and multiple roots percent-level away from their
// places and lets deflation of a degree-99 polynomial wander to wrong roots.
constexpr double kRoundingFactor = 2.220446049250313e-16;
// Fractional steps that break limit cycles, every 10th iteration.
constexpr double kFractions[] = {0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};

}  // namespace

ComplexPair ComplexMake(double re, double im) { return {re, im}; }
ComplexPair ComplexAdd(ComplexPair a, ComplexPair b) { return {a.re + b.re, a.im + b.im}; }
ComplexPair ComplexSub(ComplexPair a, ComplexPair b) { return {a.re - b.re, a.im - b.im}; }
ComplexPair ComplexMul(ComplexPair a, ComplexPair b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
// Dividing through by the larger part of b avoids forming re² + im², which could overflow. For
// (1+2i)/(3+4i) the second branch gives r = 0.75, den = 6.25 and the quotient 0.44+0.08i.
ComplexPair ComplexDiv(ComplexPair a, ComplexPair b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re, den = b.re + r * b.im;
    return {(a.re + r * a.im) / den, (a.im - r * a.re) / den};
  }
  const double r = b.re / b.im, den = b.im + r * b.re;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}
// Squares only the ratio of the smaller part to the larger, at most 1, so large parts do not
// overflow on the way. A zero part returns early, which also keeps 0/0 out of the ratio.
double ComplexAbs(ComplexPair z) {
  const double x = std::fabs(z.re), y = std::fabs(z.im);
  if (x == 0) return y;
  if (y == 0) return x;
  if (x > y) return x * std::sqrt(1 + (y / x) * (y / x));
  return y * std::sqrt(1 + (x / y) * (x / y));
}
ComplexPair ComplexSqrt(ComplexPair z) {
  // Without this exit both ratios below would be 0/0.
  if (z.re == 0 && z.im == 0) return {0, 0};
  const double x = std::fabs(z.re), y = std::fabs(z.im);
  double w;
  if (x >= y) {
    const double r = y / x;
    w = std::sqrt(x) * std::sqrt(0.5 * (1 + std::sqrt(1 + r * r)));
  } else {
    const double r = x / y;
    w = std::sqrt(y) * std::sqrt(0.5 * (r + std::sqrt(1 + r * r)));
  }
  // w is the root's larger part, sqrt((|z| + |re|) / 2), and the other part follows by division,
  // so nothing is lost to cancellation. For -3+4i, w = 2 and the result is 1+2i; the sign of im
  // decides the sign of w when re is negative.
  if (z.re >= 0) return {w, z.im / (2 * w)};
  return {std::fabs(z.im) / (2 * w), z.im >= 0 ? w : -w};
}
ComplexPair ComplexScale(double x, ComplexPair z) { return {x * z.re, x * z.im}; }

// Needs m >= 1 and a nonzero a[m]. *x is both the starting point and the running iterate, so it
// holds the last estimate even when an error is returned.
PackErrorCode Laguerre(const ComplexPair* a, int32_t m, ComplexPair* x, PackErrorCode too_many) {
  for (int32_t iter = 1; iter <= kMaxIterations; ++iter) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    // The value b, first derivative d and half the second derivative f.
    ComplexPair b = a[m], d = {0, 0}, f = {0, 0};
    double err = ComplexAbs(b);
    const double abx = ComplexAbs(*x);
    for (int32_t k = m - 1; k >= 0; --k) {
      // The order f, d, b matters: each update uses the previous value of the next one. err
      // gathers the magnitudes met on the way, from which the rounding bound is formed.
      f = ComplexAdd(ComplexMul(*x, f), d);
      d = ComplexAdd(ComplexMul(*x, d), b);
      b = ComplexAdd(ComplexMul(*x, b), a[k]);
      err = ComplexAbs(b) + abx * err;
    }
    err *= kRoundingFactor;
    if (ComplexAbs(b) <= err) return 0;
    const ComplexPair g = ComplexDiv(d, b);
    const ComplexPair g2 = ComplexMul(g, g);
    // f is half the second derivative, hence the factor 2. For x²+1 at x = 0: b = 1, d = 0, f = 1,
    // so g = 0, h = -2, sq = 2i, the step is 2/(2i) = -i, and x lands on the root i at once.
    const ComplexPair h = ComplexSub(g2, ComplexScale(2.0, ComplexDiv(f, b)));
    const ComplexPair sq = ComplexSqrt(ComplexScale(double(m - 1), ComplexSub(ComplexScale(double(m), h), g2)));
    ComplexPair gp = ComplexAdd(g, sq);
    const ComplexPair gm = ComplexSub(g, sq);
    const double abp = ComplexAbs(gp), abm = ComplexAbs(gm);
    // The larger denominator gives the smaller step and avoids the cancelling sum.
    if (abp < abm) gp = gm;
    // Both denominators vanish where the derivatives do, as for x³+1 at 0. A step of length 1 +
    // |x|, in a direction that turns with iter, then leaves the spot.
    const ComplexPair dx = std::fmax(abp, abm) > 0
                               ? ComplexDiv(ComplexMake(double(m), 0), gp)
                               : ComplexScale(1 + abx, ComplexMake(std::cos(double(iter)), std::sin(double(iter))));
    const ComplexPair x1 = ComplexSub(*x, dx);
    // The step is too small to change x in double precision, so more iterations would gain
    // nothing.
    if (x->re == x1.re && x->im == x1.im) return 0;
    if (iter % 10 != 0)
      *x = x1;
    else
      *x = ComplexSub(*x, ComplexScale(kFractions[iter / 10 - 1], dx));
  }
  return too_many;
}

PackErrorCode Stack(PackArray* result, const PackArray* a, const PackArray* b, OwnMessages own) {
  result->real = result->imag = nullptr;
  if (a->cols != b->cols) {
    result->rows = result->cols = 0;
    return own(2, 0);
  }
  // Added in 64 bits, since two 32-bit row counts can wrap.
  const uint64_t rows = uint64_t(a->rows) + b->rows;
  if (rows * a->cols > kPackMaxElements) {
    result->rows = result->cols = 0;
    return PackError(0, kMsgSubscriptTooLarge);
  }
  result->rows = uint32_t(rows);
  result->cols = a->cols;
  // The result has a part if either input has it; the input lacking it contributes zeros.
  const bool real = a->real || b->real, imag = a->imag || b->imag;
  if (!AllocArray(result, real, imag)) {
    result->rows = result->cols = 0;
    return kMsgNotEnoughMemory;
  }
  // Storage is one array per column, so b's rows go directly below a's within the same column.
  auto copy = [&](double** out, double** top, double** bottom, bool poll) -> bool {
    for (uint32_t c = 0; c < result->cols; ++c) {
      if (poll && PollUserInterrupt()) return false;
      for (uint32_t r = 0; r < a->rows; ++r) out[c][r] = top ? top[c][r] : 0.0;
      for (uint32_t r = 0; r < b->rows; ++r) out[c][a->rows + r] = bottom ? bottom[c][r] : 0.0;
    }
    return true;
  };
  if (result->real && !copy(result->real, a->real, b->real, true)) {
    FreeArray(result);
    return kMsgInterrupted;
  }
  // This pass does not poll, so it cannot return false and its result needs no check.
  if (result->imag) copy(result->imag, a->imag, b->imag, false);
  return 0;
}

PackErrorCode Submatrix(PackArray* result, const PackArray* m, const int32_t* nrl, const int32_t* nrh,
                        const int32_t* ncl, const int32_t* nch, int32_t origin, OwnMessages own) {
  result->real = result->imag = nullptr;
  const int64_t o = origin;
  // Accepts origin to origin + count - 1; with origin 1 and 3 rows that is 1 to 3, and with count
  // 0 nothing passes. The 64-bit arithmetic keeps the upper end from overflowing.
  auto inside = [o](int32_t i, uint32_t count) { return i >= o && int64_t(i) <= o + int64_t(count) - 1; };
  PackErrorCode error = 0;
  if (!inside(*nrl, m->rows)) error = own(2, 0);
  else if (!inside(*nrh, m->rows)) error = own(3, 0);
  else if (!inside(*ncl, m->cols)) error = own(4, 0);
  else if (!inside(*nch, m->cols)) error = own(5, 0);
  if (error) {
    result->rows = result->cols = 0;
    return error;
  }
  const int64_t r0 = *nrl - o, r1 = *nrh - o, c0 = *ncl - o, c1 = *nch - o;
  // Bounds may come in either order, and a reversed pair flips that direction. With origin 1, rows
  // 3 to 1 give r0 = 2, r1 = 0, three rows and a step of -1, reading source rows 2, 1, 0.
  result->rows = uint32_t(std::llabs(r1 - r0) + 1);
  result->cols = uint32_t(std::llabs(c1 - c0) + 1);
  if (!AllocArray(result, m->real != nullptr, m->imag != nullptr)) {
    result->rows = result->cols = 0;
    return kMsgNotEnoughMemory;
  }
  const int64_t rstep = r1 >= r0 ? 1 : -1, cstep = c1 >= c0 ? 1 : -1;
  for (uint32_t i = 0; i < result->cols; ++i) {
    if (PollUserInterrupt()) {
      FreeArray(result);
      return kMsgInterrupted;
    }
    const int64_t src = c0 + cstep * int64_t(i);
    for (uint32_t k = 0; k < result->rows; ++k) {
      const int64_t row = r0 + rstep * int64_t(k);
      if (result->real) result->real[i][k] = m->real[src][row];
      if (result->imag) result->imag[i][k] = m->imag[src][row];
    }
  }
  return 0;
}

namespace {

// d is scratch for the deflated polynomial, while a stays intact for the polishing pass. Entry 0
// of roots is not touched.
PackErrorCode FindRoots(const ComplexPair* a, int32_t m, ComplexPair* d, ComplexPair* roots, PackErrorCode too_many) {
  for (int32_t k = 0; k <= m; ++k) d[k] = a[k];
  for (int32_t j = m; j >= 1; --j) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    // Starting at zero tends to find small roots first, which keeps the deflation error low.
    ComplexPair x = {0, 0};
    if (PackErrorCode e = Laguerre(d, j, &x, too_many)) return e;
    // Done before deflation, so rounding noise in a real root does not spread into the remaining
    // coefficients. With real part 2, imaginary parts up to 8e-6 are dropped.
    if (std::fabs(x.im) <= kRealAxis * std::fabs(x.re)) x.im = 0;
    roots[j] = x;
    // Deflation by the root found.
    ComplexPair b = d[j];
    // Synthetic division in place, lowering the degree by one. For x²-3x+2 and root 1, d = {2, -3,
    // 1} becomes {-2, 1, ...}, that is x - 2; the final b is the remainder, 0 here, and is
    // discarded.
    for (int32_t k = j - 1; k >= 0; --k) {
      const ComplexPair c = d[k];
      d[k] = b;
      b = ComplexAdd(ComplexMul(x, b), c);
    }
  }
  // Polishing on the undeflated polynomial.
  for (int32_t j = 1; j <= m; ++j)
    if (PackErrorCode e = Laguerre(a, m, &roots[j], too_many)) return e;
  // Straight insertion by increasing real part; equal ones keep their order.
  for (int32_t j = 2; j <= m; ++j) {
    const ComplexPair x = roots[j];
    int32_t i = j - 1;
    for (; i >= 1 && roots[i].re > x.re; --i) roots[i + 1] = roots[i];
    roots[i + 1] = x;
  }
  return 0;
}

}  // namespace

PackErrorCode PolynomialRoots(PackVector* result, const PackVector* coefficients, OwnMessages own) {
  MaskedFloatingPoint fp;
  const uint32_t n = coefficients->length;
  result->real = result->imag = nullptr;
  result->length = 0;
  if (n < 2 || n > 100) return own(1, 0);
  const int32_t m = int32_t(n) - 1;
  auto part = [](const double* p, int32_t k) { return p ? p[k] : 0.0; };
  // A vanishing highest coefficient lowers the degree: the roots it stands
  // for are at infinity, and Laguerre's step would divide by it.
  if (part(coefficients->real, m) == 0 && part(coefficients->imag, m) == 0) return own(1, 0);
  // Work memory for a, d (0..m) and the roots (1..m), as complex vectors.
  double (*a)[2] = nullptr;
  double (*d)[2] = nullptr;
  double (*roots)[2] = nullptr;
  // Runs on success and failure alike, even after only some of the allocations worked, which is
  // why the pointers start as null.
  auto release = [&] {
    FreeComplexVector(a, 0, m);
    FreeComplexVector(d, 0, m);
    FreeComplexVector(roots, 1, m);
  };
  if (!AllocComplexVector(&a, 0, m) || !AllocComplexVector(&d, 0, m) || !AllocComplexVector(&roots, 1, m)) {
    release();
    return kMsgNotEnoughMemory;
  }
  PackVectorToComplex(a, 0, m, coefficients);
  // The casts below view the double[2] vectors as ComplexPair, which needs equal element sizes.
  static_assert(sizeof(ComplexPair) == sizeof(double[2]));
  auto* ca = reinterpret_cast<ComplexPair*>(a);
  auto* cd = reinterpret_cast<ComplexPair*>(d);
  auto* cr = reinterpret_cast<ComplexPair*>(roots);
  bool finite = true;
  for (int32_t k = 0; k <= m; ++k) finite = finite && std::isfinite(ca[k].re) && std::isfinite(ca[k].im);
  PackErrorCode code = 0;
  if (finite) {
    code = FindRoots(ca, m, cd, cr, own(0, 1));
  } else {
    // No root of a polynomial with a NaN or infinite coefficient.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t j = 1; j <= m; ++j) cr[j] = {nan, nan};
  }
  // The result is allocated only once the roots exist, so an earlier error leaves it empty with
  // length 0.
  if (code == 0) {
    result->length = uint32_t(m);
    if (!AllocVector(result, true, true)) {
      result->length = 0;
      code = kMsgNotEnoughMemory;
    } else {
      ComplexToPackVector(result, roots, 1, m);
    }
  }
  release();
  return code;
}

}  // namespace vornp1
