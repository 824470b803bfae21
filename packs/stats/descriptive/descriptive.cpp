#include "packs/stats/descriptive/descriptive.h"

#include <algorithm>
#include <cmath>

#include "packs/stats/common/messages.h"
#include "packs/stats/common/masked_fp.h"
#include "packs/stats/common/poll.h"

namespace vornp1 {

namespace {

// Sums beyond this in the sample variance are reported as an overflow.
constexpr double kSumLimit = 1e150;
// 2^-51: elements this close to the first count as equal to it.
constexpr double kEqualTolerance = 4.440892098500626e-16;

// The deviation sums of two arrays of equal shape: cross sums, square sums
// and the plain sums of the deviations from the four means. Elements are
// visited row by row; absent parts are skipped and count as zeros.
struct Sums {
  double R = 0, I = 0, SA = 0, SB = 0;
  double Sar = 0, Sai = 0, Sbr = 0, Sbi = 0;
  double N = 0;
};

PackErrorCode Accumulate(const PackArray* a, const PackArray* b, Sums* s) {
  const uint32_t rows = a->rows, cols = a->cols;
  s->N = double(rows) * double(cols);
  LoopPoll poll;
  double mar = 0, mai = 0, mbr = 0, mbi = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      if (poll()) return kMsgInterrupted;
      if (a->real) mar += a->real[c][r];
      if (a->imag) mai += a->imag[c][r];
      if (b->real) mbr += b->real[c][r];
      if (b->imag) mbi += b->imag[c][r];
    }
  mar /= s->N, mai /= s->N, mbr /= s->N, mbi /= s->N;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      if (poll()) return kMsgInterrupted;
      const double ar = a->real ? a->real[c][r] - mar : 0.0;
      const double ai = a->imag ? a->imag[c][r] - mai : 0.0;
      const double br = b->real ? b->real[c][r] - mbr : 0.0;
      const double bi = b->imag ? b->imag[c][r] - mbi : 0.0;
      s->R += ar * br + ai * bi;
      s->I += ai * br - ar * bi;
      s->SA += ar * ar + ai * ai;
      s->SB += br * br + bi * bi;
      s->Sar += ar, s->Sai += ai, s->Sbr += br, s->Sbi += bi;
    }
  return 0;
}

// The population covariance sum(a conj(b)) / N, the deviation sums
// correcting the rounding in the means.
PackErrorCode CovarianceOf(const PackArray* a, const PackArray* b, double* re, double* im) {
  if (a->rows != b->rows || a->cols != b->cols) return PackError(0, kMsgUnequalArrays);
  Sums s;
  if (PackErrorCode e = Accumulate(a, b, &s)) return e;
  *re = (s.R - (s.Sbi * s.Sai + s.Sbr * s.Sar) / s.N) / s.N;
  *im = (s.I - (s.Sai * s.Sbr - s.Sbi * s.Sar) / s.N) / s.N;
  return 0;
}

// Whether x counts as equal to the first element x0: absolutely within the
// tolerance for |x0| < 1, relatively to |x0| otherwise. (Measuring against
// x0 itself would make every negative x0 an absolute test.)
bool NearFirst(double x, double x0) {
  const double scale = std::fabs(x0) < 1 ? 1.0 : std::fabs(x0);
  return std::fabs(x - x0) <= kEqualTolerance * scale;
}

PackErrorCode SampleVarianceOf(const PackVector* v, OwnMessages own, double* result) {
  const uint32_t n = v->length;
  if (n < 2) return own(1, 0);
  LoopPoll poll;
  const double N = n;
  if (v->real && v->imag) {
    double sr = 0, si = 0;
    bool interrupted = false;
    for (uint32_t k = 0; k < n; ++k) {
      if (poll()) {
        interrupted = true;
        break;
      }
      sr += v->real[k];
      si += v->imag[k];
    }
    if (std::fabs(sr) > kSumLimit || std::fabs(si) > kSumLimit) return kMsgOverflow;
    if (interrupted) return kMsgInterrupted;
    const double mr = sr / N, mi = si / N;
    double S = 0;
    for (uint32_t k = 0; k < n; ++k) {
      if (poll()) return kMsgInterrupted;
      const double dr = v->real[k] - mr, di = v->imag[k] - mi;
      S += dr * dr + di * di;
    }
    *result = S == 0 ? 0.0 : S / (N - 1);
    return 0;
  }
  // One part (or none: all zeros).
  const double* x = v->real ? v->real : v->imag;
  if (!x) {
    *result = 0;
    return 0;
  }
  double sum = 0;
  bool equal = true, interrupted = false;
  const double x0 = x[0];
  for (uint32_t k = 0; k < n; ++k) {
    if (poll()) {
      interrupted = true;
      break;
    }
    sum += x[k];
    if (equal && !NearFirst(x[k], x0)) equal = false;
  }
  if (std::fabs(sum) > kSumLimit) return kMsgOverflow;
  if (interrupted) return kMsgInterrupted;
  if (equal) {
    *result = 0;
    return 0;
  }
  const double mean = sum / N;
  double S = 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (poll()) return kMsgInterrupted;
    const double d = x[k] - mean;
    S += d * d;
  }
  *result = S == 0 ? 0.0 : S / (N - 1);
  return 0;
}

// Puts the k-th smallest of x[lo..hi] at x[k], everything before it no
// larger and everything after it no smaller. Ranges above kSelectChunk
// elements are partitioned here, polling once per pass; the library's
// selection finishes a range of at most kSelectChunk elements (well under a
// millisecond without a poll), and also any range after 2 log2(n) passes
// (a pathological order). False when the user interrupted.
constexpr int64_t kSelectChunk = int64_t(1) << 16;

bool Select(double* x, int64_t lo, int64_t hi, int64_t k) {
  int depth = 2;
  for (int64_t n = hi - lo + 1; n > 1; n >>= 1) depth += 2;
  if (PollUserInterrupt()) return false;
  while (hi - lo + 1 > kSelectChunk && depth-- > 0) {
    if (PollUserInterrupt()) return false;
    // The median of x[lo + 1], x[mid], x[hi - 1] becomes the pivot at x[lo];
    // of the other two, one is no smaller and one no larger than it, which
    // stops both scans inside the range.
    const int64_t mid = lo + (hi - lo) / 2;
    const double a = x[lo + 1], b = x[mid], c = x[hi - 1];
    const int64_t m = a < b ? (b < c ? mid : (a < c ? hi - 1 : lo + 1)) : (a < c ? lo + 1 : (b < c ? hi - 1 : mid));
    std::swap(x[lo], x[m]);
    const double pivot = x[lo];
    double* first = x + lo + 1;
    double* last = x + hi + 1;
    for (;;) {
      while (*first < pivot) ++first;
      --last;
      while (pivot < *last) --last;
      if (!(first < last)) break;
      std::swap(*first, *last);
      ++first;
    }
    // x[lo..cut-1] <= pivot <= x[cut..hi], lo < cut <= hi.
    const int64_t cut = first - x;
    if (k < cut)
      hi = cut - 1;
    else
      lo = cut;
  }
  std::nth_element(x + lo, x + k, x + hi + 1);
  return true;
}

}  // namespace

PackErrorCode Covariance(double* result, const PackArray* a, const PackArray* b) {
  MaskedFloatingPoint fp;
  return CovarianceOf(a, b, &result[0], &result[1]);
}

PackErrorCode Correlation(double* result, const PackArray* a, const PackArray* b) {
  MaskedFloatingPoint fp;
  if (a->rows != b->rows || a->cols != b->cols) return PackError(0, kMsgUnequalVectors);
  Sums s;
  if (PackErrorCode e = Accumulate(a, b, &s)) return e;
  const double d = std::sqrt((s.SA - (s.Sai * s.Sai + s.Sar * s.Sar) / s.N) *
                             (s.SB - (s.Sbi * s.Sbi + s.Sbr * s.Sbr) / s.N));
  if (d == 0) return PackError(0, kMsgOverflow);
  result[0] = s.R / d;
  result[1] = s.I / d;
  return 0;
}

PackErrorCode Variance(double* result, const PackArray* a) {
  MaskedFloatingPoint fp;
  double im = 0;
  return CovarianceOf(a, a, result, &im);
}

PackErrorCode StandardDeviation(double* result, const PackArray* a) {
  MaskedFloatingPoint fp;
  double re = 0, im = 0;
  if (PackErrorCode e = CovarianceOf(a, a, &re, &im)) return e;
  *result = std::sqrt(std::fabs(re));
  return 0;
}

PackErrorCode SampleVariance(double* result, const PackVector* v, OwnMessages own) {
  MaskedFloatingPoint fp;
  return SampleVarianceOf(v, own, result);
}

PackErrorCode SampleStandardDeviation(double* result, const PackVector* v, OwnMessages own) {
  MaskedFloatingPoint fp;
  double var = 0;
  if (PackErrorCode e = SampleVarianceOf(v, own, &var)) return e;
  *result = std::sqrt(std::fabs(var));
  return 0;
}

PackErrorCode MedianOfArray(double* result, const PackArray* a) {
  MaskedFloatingPoint fp;
  const uint64_t n64 = uint64_t(a->rows) * a->cols;
  if (n64 == 0) return PackError(1, kMsgTooFewElements);
  // The work vector's index range is 32-bit.
  if (n64 >= uint64_t(INT32_MAX)) return kMsgNotEnoughMemory;
  const int32_t n = int32_t(n64);
  double* x = nullptr;
  if (!AllocRealVector(&x, 1, n)) return kMsgNotEnoughMemory;
  // Row by row, as the elements are visited everywhere else. A NaN has no
  // place in an ascending order (a sort given one may run off the vector),
  // so it decides the result at once.
  int32_t k = 1;
  bool nan = false;
  for (uint32_t r = 0; r < a->rows && !nan; ++r)
    for (uint32_t c = 0; c < a->cols; ++c) {
      const double v = a->real ? a->real[c][r] : 0.0;
      if (std::isnan(v)) {
        nan = true;
        break;
      }
      x[k++] = v;
    }
  if (nan) {
    FreeRealVector(x, 1, n);
    *result = std::nan("");
    return 0;
  }
  // Only the two middle order statistics are needed: a selection puts the
  // lower one in place with everything above it to its right.
  const int32_t lo = (n + 1) / 2, hi = (n + 2) / 2;
  if (!Select(x, 1, n, lo)) {
    FreeRealVector(x, 1, n);
    return kMsgInterrupted;
  }
  double upper = x[lo];
  if (hi != lo) upper = *std::min_element(x + lo + 1, x + n + 1);
  *result = (x[lo] + upper) / 2;
  // Two huge middle elements of one sign overflow the sum, not the mean.
  if (std::isinf(*result) && std::isfinite(x[lo]) && std::isfinite(upper)) *result = x[lo] / 2 + upper / 2;
  FreeRealVector(x, 1, n);
  return 0;
}

PackErrorCode Median(double* result, const PackArray* a) { return MedianOfArray(result, a); }

}  // namespace vornp1
