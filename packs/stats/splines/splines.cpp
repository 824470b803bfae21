/*
 * Fits cubic splines by solving a tridiagonal system for the second derivatives at the knots, and
 * evaluates them from those derivatives and the data. A fitted vector holds neither knots nor
 * values, so evaluation needs the same Mx and My again. In two dimensions the fit stores one
 * spline along the first axis per column of My; evaluation reduces these to one value per column,
 * then solves a new spline along the second axis.
 */
#include "packs/stats/splines/splines.h"

#include <algorithm>
#include <cmath>

#include "packs/stats/common/messages.h"
#include "packs/stats/common/masked_fp.h"
#include "packs/stats/common/poll.h"

namespace vornp1 {

namespace {

bool StrictlyIncreasing(const double* x, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i)
    if (!(x[i] > x[i - 1])) return false;  // a NaN fails too
  return true;
}

}  // namespace

PackErrorCode SplineCoefficients(const double* x, const double* y, int32_t n, int32_t end, double* M) {
  if (PollUserInterrupt()) return kMsgInterrupted;
  if (n < 3) return PackError(1, kMsgTooFewElements);
  double* sub = nullptr;
  double* diag = nullptr;
  double* sup = nullptr;
  if (!AllocRealVector(&sub, 0, n - 1) || !AllocRealVector(&diag, 0, n - 1) || !AllocRealVector(&sup, 0, n - 1)) {
    FreeRealVector(sub, 0, n - 1);
    FreeRealVector(diag, 0, n - 1);
    FreeRealVector(sup, 0, n - 1);
    return kMsgNotEnoughMemory;
  }
  auto h = [x](int32_t i) { return x[i + 1] - x[i]; };
  // The right-hand sides live in M until they are solved for.
  for (int32_t i = 1; i <= n - 2; ++i) {
    // Row i reads sub * M[i-1] + diag * M[i] + sup * M[i+1] = 6 * (change of slope at knot i),
    // which keeps the first derivative continuous. Points (0,0), (1,1), (2,4) give diag 4 and
    // right side 12, so linear ends yield M[1] = 3.
    sub[i] = h(i - 1);
    diag[i] = 2 * (h(i - 1) + h(i));
    sup[i] = h(i);
    M[i] = 6 * ((y[i + 1] - y[i]) / h(i) - (y[i] - y[i - 1]) / h(i - 1));
  }
  const bool cubic = end == kCubicEnds, parabolic = end == kParabolicEnds;
  // Three knots with cubic ends: both end conditions fall on the one inner
  // knot and leave the cubic undetermined; the parabola through the three
  // points (M constant) is taken, which the cubic-ends formulas would
  // otherwise compute from an element not yet solved for.
  if (parabolic || (cubic && n == 3)) {
    // Here M[0] = M[1] and M[n-1] = M[n-2], so the outer coefficients fold into the diagonal. The
    // same three points now get diag 6 and M = 2 throughout, the second derivative of x squared.
    diag[1] += h(0);
    diag[n - 2] += h(n - 2);
  } else if (cubic) {
    // The third derivative stays continuous across knots 1 and n-2. M[0] and M[n-1] are eliminated
    // by the formulas applied after the solve, so both places must change together. With unit
    // spacing diag[1] becomes 6 and sup[1] becomes 0.
    diag[1] = (2 * h(1) + h(0)) * (h(0) + h(1)) / h(1);
    sup[1] = (h(1) * h(1) - h(0) * h(0)) / h(1);
    sub[n - 2] = (h(n - 3) * h(n - 3) - h(n - 2) * h(n - 2)) / h(n - 3);
    diag[n - 2] = (h(n - 2) + 2 * h(n - 3)) * (h(n - 3) + h(n - 2)) / h(n - 3);
  }
  LoopPoll poll;
  PackErrorCode code = 0;
  for (int32_t j = 2; j <= n - 2; ++j) {
    if (poll()) {
      code = kMsgInterrupted;
      break;
    }
    // Strictly increasing x makes each diagonal entry outweigh its neighbours in the row, so
    // elimination needs no row exchanges. sub[1] and sup[n-2] are never read.
    const double r = sub[j] / diag[j - 1];
    diag[j] -= r * sup[j - 1];
    M[j] -= r * M[j - 1];
  }
  if (code == 0) {
    M[n - 2] = M[n - 2] / diag[n - 2];
    for (int32_t j = n - 3; j >= 1; --j) {
      if (poll()) {
        code = kMsgInterrupted;
        break;
      }
      M[j] = (M[j] - sup[j] * M[j + 1]) / diag[j];
    }
  }
  if (code == 0) {
    if (parabolic || (cubic && n == 3)) {
      M[0] = M[1];
      M[n - 1] = M[n - 2];
    } else if (cubic) {
      // With n at least 4 here, M[2] and M[n-3] are inner elements already solved.
      M[0] = ((h(0) + h(1)) * M[1] - h(0) * M[2]) / h(1);
      M[n - 1] = ((h(n - 3) + h(n - 2)) * M[n - 2] - h(n - 2) * M[n - 3]) / h(n - 3);
    } else {
      M[0] = M[n - 1] = 0;
    }
  }
  FreeRealVector(sub, 0, n - 1);
  FreeRealVector(diag, 0, n - 1);
  FreeRealVector(sup, 0, n - 1);
  return code;
}

double SplineValue(const double* M, const double* x, const double* y, int32_t n, double t) {
  int32_t k;
  if (t < x[0]) {
    k = 0;
  } else if (t >= x[n - 1]) {
    // t at the last knot lands here too, since no interval starts there.
    k = n - 2;
  } else {
    int32_t lo = 0, hi = n - 1;
    // Keeps x[lo] <= t < x[hi], so t on an inner knot takes the interval to its right. A NaN t
    // ends at k = 0 and yields NaN.
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (x[mid] <= t)
        lo = mid;
      else
        hi = mid;
    }
    k = lo;
  }
  const double d = t - x[k], w = x[k + 1] - x[k];
  // The cubic in nested form. Knots 0, 1, 2 with values 0, 1, 4 and M = 2 give at t = 1.5: 1 + 0.5
  // * (3 - 1 + 0.5) = 2.25.
  return y[k] + d * ((y[k + 1] - y[k]) / w - w * (M[k + 1] + 2 * M[k]) / 6 +
                     d * (d * (M[k + 1] - M[k]) / (6 * w) + M[k] / 2));
}

PackErrorCode SplineFit(RealVector* result, const PackArray* mx, const PackArray* my, int32_t end) {
  MaskedFloatingPoint fp;
  // Set first so that a refused call leaves an empty result.
  result->length = 0;
  result->data = nullptr;
  const uint32_t n = mx->rows;
  uint64_t length = 0;
  if (mx->cols == 1) {
    if (my->rows != n) return PackError(2, kMsgUnequalVectors);
    if (n <= 2) return PackError(1, kMsgTooFewElements);
    if (!StrictlyIncreasing(mx->real[0], n)) return PackError(1, kMsgMustBeIncreasing);
    length = uint64_t(n) + 3;
  } else if (mx->cols == 2) {
    if (my->rows != n || my->cols != n) return PackError(2, kMsgUnequalVectors);
    if (n <= 2) return PackError(2, kMsgTooFewElements);
    if (!StrictlyIncreasing(mx->real[0], n) || !StrictlyIncreasing(mx->real[1], n))
      return PackError(1, kMsgMustBeIncreasing);
    length = uint64_t(n) * n + 3;
  } else {
    return PackError(1, kMsgNotOneOrTwoDimensional);
  }
  // Compared in 64 bits before narrowing: n = 65536 in two dimensions needs 4294967299 elements,
  // which 32 bits would hold as 3.
  if (length > kPackMaxElements) return kMsgNotEnoughMemory;
  result->length = uint32_t(length);
  if (!AllocResultVector(result)) {
    result->length = 0;
    return kMsgNotEnoughMemory;
  }
  result->data[0] = kSplineKind;
  result->data[1] = 3;
  result->data[2] = end;
  const uint32_t blocks = mx->cols == 1 ? 1 : n;
  for (uint32_t j = 0; j < blocks; ++j) {
    if (PackErrorCode code =
            SplineCoefficients(mx->real[0], my->real[j], int32_t(n), end, result->data + 3 + uint64_t(j) * n)) {
      // One failed column drops the whole vector, finished blocks included.
      FreeResultVector(result);
      return code;
    }
  }
  return 0;
}

PackErrorCode SplineInterpolate(double* result, const RealVector* v, const PackArray* mx, const PackArray* my,
                                const PackAnyValue* x) {
  MaskedFloatingPoint fp;
  if (mx->cols != 1 && mx->cols != 2) return PackError(2, kMsgNotOneOrTwoDimensional);
  if (mx->rows != my->rows) return PackError(3, kMsgUnequalVectors);
  const uint32_t n = mx->rows;
  if (mx->cols == 1) {
    if (v->length != uint64_t(n) + 3) return PackError(1, kMsgInvalidFormat);
    if (x->type != PackRealScalar) return PackError(4, kMsgMustBeRealScalar);
    // Fewer than three knots were never a spline (the fits refuse them).
    if (n <= 2) return PackError(2, kMsgTooFewElements);
    *result = SplineValue(v->data + 3, mx->real[0], my->real[0], int32_t(n), x->value.real);
    return 0;
  }
  if (my->cols != n) return PackError(3, kMsgUnequalVectors);
  if (v->length != uint64_t(n) * n + 3) return PackError(1, kMsgInvalidFormat);
  if (x->type != PackRealVector) return PackError(4, kMsgMustBeRealVector);
  if (x->value.vector.length != 2) return PackError(4, kMsgNotOneOrTwoDimensional);
  if (n <= 2) return PackError(2, kMsgTooFewElements);
  const double* point = x->value.vector.real;
  double* work = static_cast<double*>(Allocate(uint64_t(2) * n * sizeof(double)));
  if (!work) return kMsgNotEnoughMemory;
  double* r = work;
  double* second = work + n;
  for (uint32_t j = 0; j < n; ++j)
    r[j] = SplineValue(v->data + 3 + uint64_t(j) * n, mx->real[0], my->real[j], int32_t(n), point[0]);
  // A stored end code other than 0, 1 or 2 counts as linear ends.
  const int32_t end = RoundToInt(v->data[2]);
  // r now samples the surface at point[0], one value per knot of the second axis, and is the data
  // of a second spline with the same ends. Each two-dimensional evaluation therefore solves a
  // system of its own.
  PackErrorCode code = SplineCoefficients(mx->real[1], r, int32_t(n), end, second);
  if (code == 0) *result = SplineValue(second, mx->real[1], r, int32_t(n), point[1]);
  Free(work);
  return code;
}

int32_t SplineInterpolationOnGrid(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                  ExportAllocate allocate, ExportFree free) {
  return EvaluateOnGrid(x, y, n, out, g, allocate, free, 3, PackError(1, kMsgTooFewElements),
                        [&](const double* grid, double* block) {
                          // The coefficients as lspline on x as one column.
                          double* xc = const_cast<double*>(x);
                          double* yc = const_cast<double*>(y);
                          PackArray mx{uint32_t(n), 1, &xc, nullptr};
                          PackArray my{uint32_t(n), 1, &yc, nullptr};
                          RealVector v{0, nullptr};
                          // SplineFit frees its own vector when it fails, so only the path below
                          // has to release v.
                          if (PackErrorCode code = SplineFit(&v, &mx, &my, kLinearEnds)) return code;
                          LoopPoll poll;
                          PackErrorCode code = 0;
                          for (int32_t i = 0; i < g && code == 0; ++i) {
                            if (poll()) code = kMsgInterrupted;
                            else block[i] = SplineValue(v.data + 3, x, y, n, grid[i]);
                          }
                          FreeResultVector(&v);
                          return code;
                        });
}

}  // namespace vornp1
