/*
 * Fits linear combinations of basis functions to data and evaluates the polynomial kind
 * afterwards. LinearFit takes its basis from a worksheet function and Regress from the monomials
 * listed by BuildTerms; both run LeastSquaresFit through a callback with a context. Regress
 * returns a vector of three header values followed by the coefficients, which EvaluateRegression
 * decodes for RegressInterpolate and the grid export. Coefficients carry no exponents of their
 * own, so fitting and evaluation must both use the term order of FillTerms.
 */
#include "packs/stats/regression/regression.h"

#include <algorithm>
#include <cmath>

#include "packs/stats/common/messages.h"
#include "packs/stats/common/masked_fp.h"
#include "packs/stats/common/poll.h"
#include "packs/stats/regression/least_squares.h"

namespace vornp1 {

namespace {

// Positions of the own messages.
constexpr uint32_t kOwnIncreasing = 0, kOwnMoreData = 1, kOwnNotConverging = 2, kOwnInteger = 3;

// Writes Terms(k, n) in factors 0..k-1 into rows of `width` exponents
// starting at `out` (all zero on entry); returns the rows written.
uint64_t FillTerms(uint32_t k, uint32_t n, int32_t* out, uint32_t width) {
  // The only term of degree 0 is the constant, whose exponents are the zeros already there.
  if (n == 0) return 1;
  if (k == 1) {
    for (uint32_t e = 0; e <= n; ++e) out[uint64_t(e) * width] = int32_t(e);
    return uint64_t(n) + 1;
  }
  // One row for each factor, then the constant as the last row, which again needs no writing.
  if (n == 1) {
    for (uint32_t j = 0; j < k; ++j) out[uint64_t(j) * width + j] = 1;
    return uint64_t(k) + 1;
  }
  // Terms containing the last factor come first: they are the terms of degree n - 1 with that
  // exponent raised by one. The terms without it follow. For k = 2, n = 2 the rows are (1,1),
  // (0,2), (0,1), (0,0), (1,0), (2,0).
  const uint64_t first = FillTerms(k, n - 1, out, width);
  for (uint64_t r = 0; r < first; ++r) ++out[r * width + (k - 1)];
  return first + FillTerms(k - 1, n, out + first * width, width);
}

// The data a basis evaluation needs.
struct PolynomialBasis {
  const PackArray* mx;
  const int32_t* terms;
  uint32_t k;
  uint32_t degree;
  double* powers;  // k x (degree + 1)
};

// Basis of regress: x is the row number from 1.
PackErrorCode PolynomialValues(void* context, double x, double* values, int32_t m) {
  auto* p = static_cast<PolynomialBasis*>(context);
  // The fit engine passes a single number per point, so the row number stands in for the k
  // coordinates, which are looked up in mx here.
  const uint32_t row = uint32_t(RoundToInt(x) - 1);
  const uint32_t stride = p->degree + 1;
  for (uint32_t j = 0; j < p->k; ++j) {
    double* pw = p->powers + uint64_t(j) * stride;
    const double v = p->mx->real ? p->mx->real[j][row] : 0.0;
    // Each factor's powers are computed once per row and shared by all terms. Power 0 is 1
    // whatever the value, so a factor with exponent 0 leaves the product alone.
    pw[0] = 1;
    for (uint32_t e = 1; e <= p->degree; ++e) pw[e] = pw[e - 1] * v;
  }
  for (int32_t t = 0; t < m; ++t) {
    const int32_t* ex = p->terms + uint64_t(t) * p->k;
    double prod = 1;
    for (uint32_t j = 0; j < p->k; ++j) prod *= p->powers[uint64_t(j) * stride + uint32_t(ex[j])];
    // Terms count from 0, the engine's values from 1.
    values[t + 1] = prod;
  }
  return 0;
}

// Basis of linfit: the worksheet function F evaluated into values[1..m].
struct FunctionBasis {
  void* f;
};

PackErrorCode FunctionValues(void* context, double x, double* values, int32_t m) {
  auto* b = static_cast<FunctionBasis*>(context);
  // The vector header points into the engine's own array, so the function's m results land in
  // values[1..m] without a copy.
  RealVector storage{uint32_t(m), values + 1};
  if (!g_bridge || !g_bridge->TabulonEvaluatePrealloc) return kMsgArgumentFunction;
  if (!g_bridge->TabulonEvaluatePrealloc(b->f, &storage, &x)) return kMsgArgumentFunction;
  return 0;
}

// The work of one least-squares fit of m coefficients to n points.
struct FitWork {
  int32_t n = 0, m = 0;
  double* x = nullptr;
  double* y = nullptr;
  double* sigma = nullptr;
  double* a = nullptr;
  double* w = nullptr;
  double** u = nullptr;
  double** v = nullptr;

  bool Allocate(int32_t points, int32_t coefficients) {
    // The sizes are stored before the first allocation because the destructor passes them as
    // bounds to every free. A refusal stops the chain and leaves the later pointers null; the
    // destructor still runs over all of them.
    n = points, m = coefficients;
    return AllocRealVector(&x, 1, n) && AllocRealVector(&y, 1, n) && AllocRealVector(&sigma, 1, n) &&
           AllocRealVector(&a, 1, m) && AllocRealVector(&w, 1, m) && AllocRealMatrix(&u, 1, n, 1, m) &&
           AllocRealMatrix(&v, 1, m, 1, m);
  }
  ~FitWork() {
    FreeRealVector(x, 1, n);
    FreeRealVector(y, 1, n);
    FreeRealVector(sigma, 1, n);
    FreeRealVector(a, 1, m);
    FreeRealVector(w, 1, m);
    FreeRealMatrix(u, 1, n, 1, m);
    FreeRealMatrix(v, 1, m, 1, m);
  }
};

// regress's fit into coefficients[0..T-1]; the exponent table is the caller's.
PackErrorCode FitPolynomial(const PackArray* mx, const double* vy, const int32_t* terms, uint32_t degree, int32_t T,
                            double* coefficients, OwnMessages own) {
  const int32_t rows = int32_t(mx->rows);
  FitWork work;
  double* powers = nullptr;
  // One row of degree + 1 powers for each column, the layout PolynomialValues indexes.
  const int32_t power_count = int32_t(std::min<uint64_t>(uint64_t(mx->cols) * (degree + 1), INT32_MAX - 1));
  if (!work.Allocate(rows, T) || !AllocRealVector(&powers, 0, power_count - 1)) {
    FreeRealVector(powers, 0, power_count - 1);
    return kMsgNotEnoughMemory;
  }
  for (int32_t i = 1; i <= rows; ++i) {
    // x carries the row number for PolynomialValues, and a sigma of 1 gives every point the same
    // weight.
    work.x[i] = i;
    work.y[i] = vy[i - 1];
    work.sigma[i] = 1;
  }
  PolynomialBasis basis{mx, terms, mx->cols, degree, powers};
  PackErrorCode code = LeastSquaresFit(work.x, work.y, work.sigma, rows, work.a, T, work.u, work.v, work.w,
                                       &PolynomialValues, &basis, own(0, kOwnNotConverging));
  // The caller's array is written only when the fit succeeded.
  if (code == 0)
    for (int32_t t = 0; t < T; ++t) coefficients[t] = work.a[t + 1];
  FreeRealVector(powers, 0, power_count - 1);
  return code;
}

// The value of the polynomial with coefficients c[0..T-1] at the point p[0..k-1].
double EvaluatePolynomial(const double* c, uint64_t T, const int32_t* terms, uint32_t k, const double* p) {
  // Row t of terms belongs to c[t]. For one factor of degree 2, c = 1, 2, 3 at p = 2 gives 1 + 4 +
  // 12 = 17.
  double sum = 0;
  for (uint64_t t = 0; t < T; ++t) {
    double prod = c[t];
    const int32_t* ex = terms + t * k;
    for (uint32_t j = 0; j < k; ++j)
      for (int32_t e = 0; e < ex[j]; ++e) prod *= p[j];
    sum += prod;
  }
  return sum;
}

bool WholeNonNegative(double v) { return !IsNotInteger(v) && v >= 0; }

}  // namespace

// Counts the monomials in k factors of total degree at most n. With two or more factors, kMaxTerms
// + 1 means too many rather than an exact count.
uint64_t TermCount(uint32_t k, uint32_t n) {
  // One factor: the loop below would climb by one per step up to n.
  if (k <= 1) return k == 0 ? 1 : uint64_t(n) + 1;
  // binomial(k + i, i) = binomial(k + i - 1, i - 1) (k + i) / i, exactly;
  // with two factors or more it passes kMaxTerms within 2^17 steps.
  unsigned __int128 c = 1;
  for (uint32_t i = 1; i <= n; ++i) {
    // Multiplying before dividing keeps each step exact: k = 2, n = 2 runs 1 * 3 / 1 = 3, then 3 *
    // 4 / 2 = 6. Dividing first would truncate.
    c = c * (uint64_t(k) + i) / i;
    if (c > kMaxTerms) return kMaxTerms + 1;
  }
  return uint64_t(c);
}

// Returns a table of *count rows with k exponents each, to be released with vornp1::Free. Null
// means too many terms, no factors or a refused allocation; *count is set in all of these cases.
int32_t* BuildTerms(uint32_t k, uint32_t n, uint64_t* count) {
  const uint64_t T = TermCount(k, n);
  *count = T;
  if (T > kMaxTerms || k == 0) return nullptr;
  auto* table = static_cast<int32_t*>(vornp1::Allocate(T * k * sizeof(int32_t)));
  if (!table) return nullptr;
  // The engine's allocator need not zero its blocks.
  std::fill(table, table + T * k, 0);
  FillTerms(k, n, table, k);
  return table;
}

PackErrorCode LinearFit(RealVector* result, const RealVector* x, const RealVector* y, void* f, OwnMessages own) {
  MaskedFloatingPoint fp;
  // The result is emptied first, so the early error returns leave no stale pointer or length in
  // it.
  result->length = 0;
  result->data = nullptr;
  if (x->length != y->length) return PackError(0, kMsgUnequalVectors);
  const uint32_t N = x->length;
  for (uint32_t i = 1; i < N; ++i) {
    if (PollUserInterrupt()) return kMsgInterrupted;
    // The negated comparison rejects equal neighbours and NaN as well as falling values.
    if (!(x->data[i] > x->data[i - 1])) return own(1, kOwnIncreasing);
  }
  if (N == 0 || !g_bridge || !g_bridge->TabulonEvaluate) return PackError(0, kMsgArgumentFunction);
  double x1 = x->data[0];
  // A trial evaluation at the first x tells how many functions f supplies; only the length of its
  // answer is used.
  const auto* first = static_cast<const RealVector*>(g_bridge->TabulonEvaluate(f, &x1));
  if (!first || first->length == 0) return PackError(0, kMsgArgumentFunction);
  const uint32_t M = first->length;
  // There must be more points than coefficients: three points allow at most two functions. Regress
  // is less strict and accepts as many rows as terms.
  if (M >= N) return own(3, kOwnMoreData);
  if (N >= uint32_t(INT32_MAX)) return kMsgNotEnoughMemory;
  FitWork work;
  result->length = M;
  if (!work.Allocate(int32_t(N), int32_t(M)) || !AllocResultVector(result)) {
    // The length was set for the allocation and must not survive without data. The work arrays are
    // released by the destructor of work.
    result->length = 0;
    result->data = nullptr;
    return kMsgNotEnoughMemory;
  }
  for (uint32_t i = 1; i <= N; ++i) {
    work.x[i] = x->data[i - 1];
    work.y[i] = y->data[i - 1];
    work.sigma[i] = 1;
  }
  FunctionBasis basis{f};
  PackErrorCode code = LeastSquaresFit(work.x, work.y, work.sigma, int32_t(N), work.a, int32_t(M), work.u, work.v,
                                       work.w, &FunctionValues, &basis, own(0, kOwnNotConverging));
  if (code != 0) {
    FreeResultVector(result);
    return PackErrorMessage(code);  // the whole call is blamed
  }
  for (uint32_t j = 0; j < M; ++j) result->data[j] = work.a[j + 1];
  return 0;
}

PackErrorCode Regress(RealVector* result, const PackArray* mx, const RealVector* vy, const int32_t* n,
                      OwnMessages own) {
  MaskedFloatingPoint fp;
  result->length = 0;
  result->data = nullptr;
  if (mx->rows != vy->length) return PackError(2, kMsgUnequalVectors);
  if (*n <= 0) return PackError(3, kMsgMustBePositive);
  // Tested before the terms are counted, since no columns would still count as one term.
  if (mx->cols == 0) return PackError(1, kMsgMustBeMatrix);
  const uint64_t T = TermCount(mx->cols, uint32_t(*n));
  // Two columns at degree 2 have 6 terms, so at least 6 rows are needed and the result has 9
  // elements.
  if (mx->rows < T) return own(2, kOwnMoreData);
  // rows >= T, so T fits the work arrays' 32-bit bounds when rows does.
  if (mx->rows >= uint32_t(INT32_MAX) || T + 3 > kPackMaxElements) return kMsgNotEnoughMemory;
  uint64_t count = 0;
  int32_t* terms = BuildTerms(mx->cols, uint32_t(*n), &count);
  // This also covers a term count above kMaxTerms, for which BuildTerms returns null.
  if (!terms) return kMsgNotEnoughMemory;
  result->length = uint32_t(T + 3);
  if (!AllocResultVector(result)) {
    vornp1::Free(terms);
    result->length = 0;
    return kMsgNotEnoughMemory;
  }
  result->data[0] = kRegressionKind;
  // The second element is the position of the first coefficient, and the third is the degree.
  // EvaluateRegression reads both back, so a longer header must change this number and the offset
  // passed to the fit together.
  result->data[1] = 3;
  result->data[2] = *n;
  PackErrorCode code = FitPolynomial(mx, vy->data, terms, uint32_t(*n), int32_t(T), result->data + 3, own);
  // The table is needed only during the fit and is released before the outcome is examined, which
  // covers both paths.
  vornp1::Free(terms);
  if (code != 0) {
    FreeResultVector(result);
    return PackErrorMessage(code);
  }
  return 0;
}

namespace {

// The checks and the sums of RegressInterpolate at `count` points of k
// coordinates each; `vector_error` is what a malformed vector header reports.
PackErrorCode EvaluateRegression(double* results, const RealVector* v, const PackArray* mx, uint32_t my_length,
                                 const double* points, uint32_t count, PackErrorCode vector_error,
                                 OwnMessages own) {
  if (mx->rows != my_length) return PackError(0, kMsgUnequalVectors);
  // The length is tested first because the other tests read elements 1 and 2; both must be whole
  // and non-negative before they become unsigned.
  if (v->length < 3 || !WholeNonNegative(v->data[2]) || !WholeNonNegative(v->data[1])) return vector_error;
  const uint32_t degree = uint32_t(RoundToInt(v->data[2]));
  const uint32_t header = uint32_t(RoundToInt(v->data[1]));
  const uint64_t T = TermCount(mx->cols, degree);
  if (mx->rows < T) return own(3, kOwnMoreData);
  // Header and coefficients must fill the vector exactly, which keeps the reads from header
  // onwards inside it: degree 2 in two columns with a header of 3 needs length 9.
  if (T + header != v->length) return PackError(1, kMsgUnequalVectors);
  uint64_t terms_count = 0;
  int32_t* terms = BuildTerms(mx->cols, degree, &terms_count);
  if (!terms) return kMsgNotEnoughMemory;
  LoopPoll poll;
  for (uint32_t i = 0; i < count; ++i) {
    if (poll()) {
      vornp1::Free(terms);
      return kMsgInterrupted;
    }
    // Points lie one after another, mx->cols coordinates each, so point i starts at i * cols.
    results[i] = EvaluatePolynomial(v->data + header, T, terms, mx->cols, points + uint64_t(i) * mx->cols);
  }
  vornp1::Free(terms);
  return 0;
}

}  // namespace

// Only the shapes of mx and my are consulted; the value comes from v and x alone.
PackErrorCode RegressInterpolate(double* result, const RealVector* v, const PackArray* mx, const PackArray* my,
                                 const PackAnyValue* x, OwnMessages own) {
  MaskedFloatingPoint fp;
  const uint32_t k = mx->cols;
  const double* point = nullptr;
  // A scalar serves as a point only for a single column, where its address acts as an array of one
  // coordinate. A vector of length 1 is accepted there too.
  if (x->type == PackRealScalar && k == 1) {
    point = &x->value.real;
  } else if (x->type == PackRealVector) {
    if (x->value.vector.length != k) return PackError(4, kMsgUnequalVectors);
    point = x->value.vector.real;
  } else {
    return PackError(4, k == 1 ? kMsgMustBeRealScalar : kMsgMustBeRealVector);
  }
  // An empty vector matches a matrix without columns and passes the length test above, so that
  // case is caught here.
  if (k == 0) return PackError(2, kMsgMustBeMatrix);
  return EvaluateRegression(result, v, mx, my->rows, point, 1, PackError(1, kMsgInvalidFormat), own);
}

int32_t PolynomialRegressionOnGrid(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                   int32_t degree, ExportAllocate allocate, ExportFree free, OwnMessages own) {
  return EvaluateOnGrid(x, y, n, out, g, allocate, free, 1, own(2, kOwnMoreData),
                        [&](const double* grid, double* block) {
                          // The fit as regress on x as one column.
                          double* column = const_cast<double*>(x);
                          // PackArray holds pointers to columns, so the address of one pointer
                          // makes x a matrix of n rows and one column without copying.
                          PackArray mx{uint32_t(n), 1, &column, nullptr};
                          RealVector vy{uint32_t(n), const_cast<double*>(y)};
                          int32_t deg = degree;
                          RealVector v{0, nullptr};
                          PackErrorCode code = Regress(&v, &mx, &vy, &deg, own);
                          // A failed Regress has already released its vector, so nothing is left
                          // to free on this path.
                          if (code != 0) return code;
                          // With one column each grid value is a complete point, so the g values
                          // are evaluated in one call straight into block.
                          code = EvaluateRegression(block, &v, &mx, uint32_t(n), grid, uint32_t(g),
                                                    own(1, kOwnInteger), own);
                          // The coefficients belong to this call and are freed whether or not the
                          // evaluation succeeded.
                          FreeResultVector(&v);
                          return code;
                        });
}

}  // namespace vornp1
