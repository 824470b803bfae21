/*
 * Fits a local regression, packs the fitted model into one flat vector of doubles and later
 * evaluates it at new points from that vector. LoessCallback checks the data, runs LoessSetup and
 * LoessFit, and writes the sections at the offsets that Layout computes. LoessInterpolate checks
 * such a vector before reading it, then goes through PredictFromVector, which rebuilds a
 * LoessModel, loads the vector and calls LoessPredict. LocalRegressionGrid chains fit and
 * evaluation over an even grid. The fit works on scaled predictors, so evaluation must divide its
 * points by the same stored divisors.
 */
#include "packs/stats/loess/loess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "packs/stats/common/masked_fp.h"

namespace vornp1 {

namespace {

// Common messages used here.
constexpr uint32_t kMemory = 7, kInterrupt = 26, kUnequal = 28, kPositive = 31, kRealVector = 40,
                   kRealScalar = 41, kRange = 45, kFactors = 47, kObservations = 48, kExtrapolate = 49,
                   kConverging = 50, kFormat = 54, kMatrix = 39;

// Data beyond this magnitude could overflow the squares of the local fits.
constexpr double kLargestData = 1e100;

bool Usable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestData; }

// A count of zero still asks for one element, so a null return can be read as a failed allocation
// and not as an empty array.
double* Reals(uint64_t count) { return static_cast<double*>(Allocate(std::max<uint64_t>(count, 1) * sizeof(double))); }

// Casting NaN or a value outside the int32 range is undefined, so entries from a vector a user
// could edit need the range loop of ValidTree first.
int32_t ReadParam(const double* v, int32_t index) { return static_cast<int32_t>(v[index]); }

// The model vector's sections, from n, p and the tree's sizes.
struct Layout {
  int64_t n, p, d, nc, nv, length;
  int64_t fitted() const { return 2; }
  int64_t residuals() const { return 2 + n; }
  int64_t params() const { return 2 + 2 * n; }
  int64_t cut_dims() const { return 9 + 2 * n; }
  int64_t cut_values() const { return 9 + 2 * n + nc; }
  int64_t box() const { return 9 + 2 * n + 2 * nc; }
  int64_t vertices() const { return 9 + 2 * n + 2 * nc + 2 * d; }
  // The tail sections are counted back from the end: robust n, divisors p, then s, one_delta,
  // two_delta and span. The result must equal vertices() + nv * (d + 1), so a section added in the
  // middle has to enter length as well.
  int64_t robust() const { return length - 4 - n - p; }
  int64_t divisors() const { return length - 4 - p; }
};

// The 13 covers two leading entries, seven tree parameters and four closing scalars. With n = 10,
// p = 1, nc = 1, nv = 2 the length is 13 + 30 + 1 + 4 + 4 = 52; box starts at 31, vertices at 33,
// robust at 37, divisors at 47 and the scalars at 48.
Layout MakeLayout(int64_t n, int64_t p, int64_t nc, int64_t nv) {
  Layout l{n, p, p, nc, nv, 0};
  l.length = 13 + 3 * n + p + 2 * (nc + p) + nv * (p + 1);
  return l;
}

// Tree sizes of a vector that a user may have edited: integers of the
// fitted kind, within what arrays sized from n can hold.
bool ValidTree(const double* v, int32_t n, int32_t p) {
  // The seven parameters start right after the two leading entries, n fitted values and n
  // residuals. The caller must already know that the vector holds at least 2n + 9 entries.
  const int64_t base = 2 + 2 * int64_t(n);
  for (int32_t i = 0; i < 7; ++i) {
    const double t = v[base + i];
    if (!std::isfinite(t) || t != std::floor(t) || t < 0 || t > 2147483647.0) return false;
  }
  const int32_t d = ReadParam(v, base), nn = ReadParam(v, base + 1), vc = ReadParam(v, base + 2),
                nc = ReadParam(v, base + 3), nv = ReadParam(v, base + 4);
  // The capacity is the one LoessSetup uses for its allocations, so nc and nv that pass here fit
  // the arrays LoadModel copies into. The vertex count per cell is 2 to the power p, for example 4
  // with two predictors, and the tree has at least those corners.
  const int32_t cap = LoessTreeCapacity(n);
  if (d != p || nn != n || vc != (1 << p) || nc < 1 || nc > cap || nv < vc || nv > cap) return false;
  // The product is formed in 64 bits because a large capacity could overflow int32 before the
  // comparison.
  if (ReadParam(v, base + 5) != 49 + int64_t(cap) * (vc + 3) || ReadParam(v, base + 6) != 49 + int64_t(cap) * (2 * d + 2))
    return false;
  return true;
}

// Everything in the vector that the evaluation reads: finite numbers,
// cut dimensions that name a predictor, positive divisors.
bool ValidContents(const double* v, const Layout& l) {
  for (int64_t i = 0; i < l.nc; ++i) {
    const double a = v[l.cut_dims() + i];
    // Zero marks a cell without a cut, whose cut value is then not examined. The condition is
    // written positively and negated so that NaN, which fails each comparison, is refused too.
    if (!(a == 0 || (a == std::floor(a) && a >= 1 && a <= l.d))) return false;
    if (a != 0 && !std::isfinite(v[l.cut_values() + i])) return false;
  }
  // Box and vertex values lie next to each other, so one loop covers both. With d = 2 and nv = 4
  // it tests 4 + 12 = 16 entries.
  for (int64_t i = 0; i < 2 * l.d + l.nv * (l.d + 1); ++i)
    if (!std::isfinite(v[l.box() + i])) return false;
  for (int64_t i = 0; i < l.p; ++i) {
    const double div = v[l.divisors() + i];
    if (!std::isfinite(div) || !(div > 0)) return false;
  }
  return true;
}

// The model takes over the fit and the tree a vector carries; every other
// option keeps its default.
void LoadModel(LoessModel* m, const double* v) {
  // The model must come from LoessSetup with the same n and p, and nc and nv must not exceed its
  // tree capacity: the copies below check no bounds.
  const int32_t n = m->n, p = m->p;
  const int64_t base = 2 + 2 * int64_t(n);
  const Layout l = MakeLayout(n, p, ReadParam(v, base + 3), ReadParam(v, base + 4));
  std::memcpy(m->fitted, v + l.fitted(), sizeof(double) * n);
  std::memcpy(m->residuals, v + l.residuals(), sizeof(double) * n);
  for (int32_t i = 0; i < 7; ++i) m->tree.params[i] = ReadParam(v, base + i);
  for (int64_t i = 0; i < l.nc; ++i) {
    m->tree.cut_dims[i] = static_cast<int32_t>(v[l.cut_dims() + i]);
    m->tree.cut_values[i] = v[l.cut_values() + i];
  }
  std::memcpy(m->tree.box, v + l.box(), sizeof(double) * 2 * p);
  std::memcpy(m->tree.vertex_values, v + l.vertices(), sizeof(double) * l.nv * (p + 1));
  std::memcpy(m->robust, v + l.robust(), sizeof(double) * n);
  std::memcpy(m->divisors, v + l.divisors(), sizeof(double) * p);
  m->s = v[l.length - 4];
  m->one_delta = v[l.length - 3];
  m->two_delta = v[l.length - 2];
  m->span = v[l.length - 1];
}

// Column j of a real matrix argument.
const double* Column(const PackArray* a, uint32_t j) { return a->real[j]; }

// A block of n x p doubles, column after column.
double* CopyColumns(const PackArray* a) {
  const uint64_t n = a->rows, p = a->cols;
  double* block = Reals(n * p);
  if (!block) return nullptr;
  for (uint64_t j = 0; j < p; ++j) std::memcpy(block + j * n, Column(a, uint32_t(j)), sizeof(double) * n);
  return block;
}

// Smallest and largest finite value (NaN never enters a comparison, which
// the unmasked invalid-operation trap would turn into a fault).
void Extremes(const double* v, uint64_t n, double* lo, double* hi) {
  // The first finite value sets both ends, so later values can extend only one of them and the
  // else-if chain suffices. Infinities are skipped like NaN; input without a finite value, or with
  // n = 0, yields 0 and 0.
  bool any = false;
  for (uint64_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) continue;
    if (!any) {
      *lo = *hi = v[i];
      any = true;
    } else if (v[i] > *hi) {
      *hi = v[i];
    } else if (v[i] < *lo) {
      *lo = v[i];
    }
  }
  if (!any) *lo = *hi = 0;
}

// Shared by the two evaluation front ends: setup, take over the vector,
// predict at m points (overwritten by their scaled values).
PackErrorCode PredictFromVector(const double* vector, const PackArray* mx, const PackArray* my, double* points,
                                int32_t m, double* out) {
  const int32_t n = int32_t(mx->rows), p = int32_t(mx->cols);
  double* block = CopyColumns(mx);
  if (!block) return kMemory;
  LoessModel model;
  int32_t code = LoessSetup(block, Column(my, 0), n, p, &model);
  // LoessSetup has made its own copy of the predictors, so the block can go at once, whether or
  // not setup succeeded.
  Free(block);
  if (code != 0) return code;
  LoadModel(&model, vector);
  LoessPrediction prediction;
  // A failed LoessPredict has already released its arrays and left null pointers, so the common
  // cleanup below does not free them twice.
  code = LoessPredict(points, m, &model, &prediction, 0);
  if (code == 0) std::memcpy(out, prediction.fitted, sizeof(double) * m);
  LoessPredictionFree(&prediction);
  LoessFree(&model);
  return code;
}

}  // namespace

// Copies x and y, so the caller keeps ownership of both. On success the caller owes a LoessFree;
// on failure everything allocated so far has been released.
int32_t LoessSetup(const double* x, const double* y, int32_t n, int32_t p, LoessModel* model) {
  *model = LoessModel{};
  model->n = n;
  model->p = p;
  const uint64_t un = n, up = p, cap = LoessTreeCapacity(n);
  // The two lists are matched by position: a new array needs its size at the same index in counts
  // and an entry in the list of LoessFree.
  double** reals[] = {&model->x, &model->y, &model->prior_weights, &model->fitted, &model->residuals,
                      &model->pseudovalues, &model->diagonal, &model->robust, &model->divisors,
                      &model->tree.cut_values, &model->tree.box, &model->tree.vertex_values};
  const uint64_t counts[] = {un * up, un, un, un, un, un, un, un, up, cap, 2 * up, (up + 1) * cap};
  bool ok = true;
  for (size_t i = 0; i < std::size(reals) && ok; ++i) ok = (*reals[i] = Reals(counts[i])) != nullptr;
  if (ok) ok = (model->tree.cut_dims = static_cast<int32_t*>(Allocate(cap * sizeof(int32_t)))) != nullptr;
  if (!ok) {
    // LoessFree also visits pointers that were not reached yet, which is why the model is reset
    // before the first allocation.
    LoessFree(model);
    return kMemory;
  }
  model->tree.capacity = int32_t(cap);
  std::memcpy(model->x, x, sizeof(double) * un * up);
  std::memcpy(model->y, y, sizeof(double) * un);
  for (uint64_t i = 0; i < un; ++i) model->prior_weights[i] = model->robust[i] = 1.0;
  for (uint64_t j = 0; j < up; ++j) model->divisors[j] = 1.0;
  return 0;
}

void LoessFree(LoessModel* model) {
  double** reals[] = {&model->x, &model->y, &model->prior_weights, &model->fitted, &model->residuals,
                      &model->pseudovalues, &model->diagonal, &model->robust, &model->divisors,
                      &model->tree.cut_values, &model->tree.box, &model->tree.vertex_values};
  for (double** r : reals) {
    Free(*r);
    *r = nullptr;
  }
  Free(model->tree.cut_dims);
  model->tree.cut_dims = nullptr;
}

int32_t LoessFit(LoessModel* m) {
  const int32_t n = m->n, p = m->p;
  // One pass: robustness iterations only for other families.
  const int32_t passes = std::strcmp(m->family, "gaussian") == 0 ? 1 : m->iterations;
  const bool interpolate = std::strcmp(m->surface, "interpolate") == 0;
  // The resolved choice is stored in the model, so a second fit of the same model keeps it. With
  // interpolation, 499 rows get the exact trace and 500 the approximate one.
  if (std::strcmp(m->trace_choice, "wait.to.decide") == 0)
    m->trace_choice = interpolate && n >= 500 ? "approximate" : "exact";
  m->trace = m->one_delta = m->two_delta = 0;
  for (int32_t i = 0; i < n; ++i) m->robust[i] = 1.0;

  // Scaling is done on a copy, and m->x keeps the original units. The tree is therefore built in
  // scaled units.
  double* x = Reals(uint64_t(n) * p);
  if (!x) return kMemory;
  std::memcpy(x, m->x, sizeof(double) * uint64_t(n) * p);
  // With one predictor a common divisor changes no order of distances, so scaling matters only
  // from two predictors on.
  if (m->normalize && p > 1) {
    double* sorted = Reals(n);
    if (!sorted) {
      Free(x);
      return kMemory;
    }
    // About a tenth of the values is dropped at each end, rounded up, so outliers do not set the
    // scale. For 0, 1, 2, 3, 4, 100 the cut is 1, the mean of 1 to 4 is 2.5, the sum of squares 5
    // and the divisor sqrt(5 / 3), about 1.29. At least four rows, as LoessCallback demands, keep
    // count - 1 above zero.
    const int32_t cut = int32_t(std::ceil(0.1 * n));
    for (int32_t j = 0; j < p; ++j) {
      std::memcpy(sorted, m->x + int64_t(j) * n, sizeof(double) * n);
      std::sort(sorted, sorted + n);
      // Mean with one correcting pass and the sum of squares, both in
      // extended precision, as a careful statistics package computes them.
      const int32_t count = n - 2 * cut;
      long double mean = 0, ss = 0, t = 0;
      for (int32_t i = cut; i < n - cut; ++i) mean += sorted[i];
      mean /= count;
      for (int32_t i = cut; i < n - cut; ++i) t += sorted[i] - mean;
      mean += t / count;
      for (int32_t i = cut; i < n - cut; ++i) ss += (sorted[i] - mean) * (sorted[i] - mean);
      const double divisor = std::sqrt(double(ss / (count - 1)));
      m->divisors[j] = divisor;
      // A predictor whose trimmed values are all equal cannot be scaled;
      // nor can one whose scaled values would outgrow the fit's range.
      bool scalable = divisor > 0;
      // Comparing with the bound times the divisor tests the quotient before dividing, so a tiny
      // divisor cannot overflow it.
      for (int32_t i = 0; i < n && scalable; ++i) scalable = std::fabs(x[int64_t(j) * n + i]) <= kLargestData * divisor;
      if (!scalable) {
        Free(sorted);
        Free(x);
        return kConverging;
      }
      for (int32_t i = 0; i < n; ++i) x[int64_t(j) * n + i] /= divisor;
    }
    Free(sorted);
  } else {
    for (int32_t j = 0; j < p; ++j) m->divisors[j] = 1.0;
  }

  int32_t code = 0;
  for (int32_t pass = 0; pass < passes && code == 0; ++pass) {
    for (int32_t i = 0; i < n; ++i) m->robust[i] *= m->prior_weights[i];
    const LoessFitMode mode = std::strcmp(m->trace_choice, "exact") == 0 ? LoessFitMode::kExactTrace
                                                                         : LoessFitMode::kApproximateTrace;
    int32_t squares[kLoessMaxPredictors];
    // The engine gets 2 for a predictor that keeps its square and 1 for one flagged in
    // drop_square.
    for (int32_t j = 0; j < p; ++j) squares[j] = 2 - m->drop_square[j];
    LoessEngineResults r;
    // The engine writes straight into the model's arrays and tree; only the scalar results need
    // copying after a successful call.
    r.fitted = m->fitted;
    r.diagonal = m->diagonal;
    r.tree = &m->tree;
    code = LoessEngineFit(m->y, x, m->prior_weights, m->robust, p, n, m->span, m->degree, squares,
                          m->span * m->cell, mode, &r);
    if (code != 0) break;
    m->trace = r.trace;
    m->one_delta = r.one_delta;
    m->two_delta = r.two_delta;
    for (int32_t i = 0; i < n; ++i) m->residuals[i] = m->y[i] - m->fitted[i];
  }
  Free(x);
  if (code != 0) return code;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += m->prior_weights[i] * m->residuals[i] * m->residuals[i];
  m->enp = m->one_delta + 2 * m->trace - n;
  // The weighted sum of squares is divided by one_delta, not by n: a sum of 8 with one_delta 2
  // gives s = 2.
  m->s = std::sqrt(sum / m->one_delta);
  return 0;
}

// Overwrites points with their scaled values, and a failure can leave them partly scaled, so
// callers pass a copy. On success the arrays in prediction belong to the caller; on failure they
// are already released.
int32_t LoessPredict(double* points, int32_t m, LoessModel* model, LoessPrediction* prediction, int32_t) {
  *prediction = LoessPrediction{};
  prediction->fitted = Reals(m);
  prediction->standard_errors = Reals(m);
  if (!prediction->fitted || !prediction->standard_errors) {
    LoessPredictionFree(prediction);
    return kMemory;
  }
  prediction->residual_scale = model->s;
  // Stored deltas may have been edited: no division by zero, no overflow.
  const double one = model->one_delta, two = model->two_delta;
  prediction->df = (std::isfinite(one) && std::isfinite(two) && std::fabs(one) < 1e150 && std::fabs(two) > 1e-150)
                       ? one * one / two
                       : std::numeric_limits<double>::quiet_NaN();
  const int32_t p = model->p;
  for (int32_t j = 0; j < p; ++j) {
    const double div = model->divisors[j];
    for (int32_t i = 0; i < m; ++i) {
      double& v = points[int64_t(j) * m + i];
      // Non-finite coordinates are passed on unscaled and do not trigger the range error below.
      if (!std::isfinite(v)) continue;
      if (!(std::fabs(v) <= kLargestData * div)) {
        LoessPredictionFree(prediction);
        return kConverging;
      }
      v /= div;
    }
  }
  for (int32_t i = 0; i < model->n; ++i) model->robust[i] *= model->prior_weights[i];
  const int32_t code = LoessEngineEvaluate(model->tree, m, points, prediction->fitted);
  if (code != 0) LoessPredictionFree(prediction);
  return code;
}

void LoessPredictionFree(LoessPrediction* prediction) {
  Free(prediction->fitted);
  Free(prediction->standard_errors);
  prediction->fitted = prediction->standard_errors = nullptr;
}

// Recomputes the length from the stored sizes, without ReadParam, since nothing has been validated
// yet. Returns -1, which matches no real length, for entries that are not finite, negative or
// beyond int32. Under that bound the products stay below 2^62 and cannot overflow int64.
int64_t LoessModelLength(const double* v, int32_t n, int32_t p) {
  const int64_t base = 2 + 2 * int64_t(n);
  const double d = v[base], nc = v[base + 3], nv = v[base + 4];
  for (double t : {d, nc, nv})
    if (!std::isfinite(t) || t < 0 || t > 2147483647.0) return -1;
  const int64_t rd = int64_t(d + 0.5), rnc = int64_t(nc + 0.5), td = int64_t(d), tnv = int64_t(nv);
  return tnv * (td + 1) + 2 * (rnc + rd) + 3 * int64_t(n) + p + 13;
}

PackErrorCode LoessCallback(RealVector* result, const PackArray* mxy, const PackVector* vz, const double* span) {
  MaskedFloatingPoint masked;  // guards as well: no trap may fire inside
  // Clearing the result first means that each error return leaves an empty vector. The first
  // number given to PackError is the position of the refused argument after result: mxy 1, vz 2,
  // span 3.
  result->length = 0;
  result->data = nullptr;
  const double f = *span;
  if (std::isnan(f) || !(f > 0)) return PackError(3, kPositive);
  if (mxy->rows < 4) return PackError(1, kObservations);
  if (mxy->cols > 4) return PackError(1, kFactors);
  if (mxy->cols == 0) return PackError(1, kMatrix);
  // The equal lengths must be settled before the data loops, which read vz by the row index of
  // mxy.
  if (vz->length != mxy->rows) return PackError(2, kUnequal);
  if (mxy->rows > uint32_t(INT32_MAX)) return kMemory;
  const int32_t n = int32_t(mxy->rows), p = int32_t(mxy->cols);
  for (int32_t j = 0; j < p; ++j)
    for (int32_t i = 0; i < n; ++i)
      if (!Usable(Column(mxy, j)[i])) return PackError(1, kRange);
  for (int32_t i = 0; i < n; ++i)
    if (!Usable(vz->real[i])) return PackError(2, kRange);

  double* block = CopyColumns(mxy);
  if (!block) return kMemory;
  LoessModel model;
  int32_t code = LoessSetup(block, vz->real, n, p, &model);
  Free(block);
  if (code != 0) return code;
  model.span = f;
  code = LoessFit(&model);
  if (code != 0) {
    LoessFree(&model);
    return code;
  }
  const int32_t nc = model.tree.params[3], nv = model.tree.params[4];
  const Layout l = MakeLayout(n, p, nc, nv);
  // Tested in 64 bits, before the length is narrowed to uint32.
  if (l.length > int64_t(kPackMaxElements)) {
    LoessFree(&model);
    return kMemory;
  }
  result->length = uint32_t(l.length);
  if (!AllocResultVector(result)) {
    result->length = 0;
    LoessFree(&model);
    return kMemory;
  }
  double* v = result->data;
  // LoessInterpolate accepts only vectors that start with 1.0. The writing order below has to stay
  // in step with Layout, LoadModel and LoessModelLength.
  v[0] = 1.0;
  v[1] = double(l.length);
  std::memcpy(v + l.fitted(), model.fitted, sizeof(double) * n);
  std::memcpy(v + l.residuals(), model.residuals, sizeof(double) * n);
  for (int32_t i = 0; i < 7; ++i) v[l.params() + i] = model.tree.params[i];
  for (int32_t i = 0; i < nc; ++i) {
    v[l.cut_dims() + i] = model.tree.cut_dims[i];
    v[l.cut_values() + i] = model.tree.cut_values[i];
  }
  std::memcpy(v + l.box(), model.tree.box, sizeof(double) * 2 * p);
  std::memcpy(v + l.vertices(), model.tree.vertex_values, sizeof(double) * int64_t(nv) * (p + 1));
  std::memcpy(v + l.robust(), model.robust, sizeof(double) * n);
  std::memcpy(v + l.divisors(), model.divisors, sizeof(double) * p);
  v[l.length - 4] = model.s;
  v[l.length - 3] = model.one_delta;
  v[l.length - 2] = model.two_delta;
  v[l.length - 1] = model.span;
  LoessFree(&model);
  return 0;
}

PackErrorCode LoessInterpolate(double* result, const RealVector* vector, const PackArray* mx, const PackArray* my,
                               const PackAnyValue* x) {
  MaskedFloatingPoint masked;  // guards as well: no trap may fire inside
  if (mx->cols > 4) return PackError(2, kFactors);
  uint32_t count = 0;
  const double* values = nullptr;
  if (x->type == PackRealScalar) {
    count = 1;
    values = &x->value.real;
  } else if (x->type == PackRealVector) {
    count = x->value.vector.length;
    values = x->value.vector.real;
  } else {
    return PackError(4, mx->cols == 1 ? kRealScalar : kRealVector);
  }
  if (my->rows != mx->rows) return PackError(1, kUnequal);
  if (count != mx->cols) return PackError(4, kUnequal);
  if (my->cols != 1) return PackError(3, kRealVector);
  const uint32_t n = mx->rows, p = mx->cols;
  // A NaN coordinate gives a NaN result, but only once the other coordinates and the whole vector
  // have passed their checks, so errors take precedence over a missing value.
  bool missing = false;
  for (uint32_t j = 0; j < p; ++j) {
    if (std::isnan(values[j])) {
      missing = true;
      continue;
    }
    double lo, hi;
    Extremes(Column(mx, j), n, &lo, &hi);
    // Points on the edge of the data are allowed. An infinite coordinate fails here as well, so
    // what remains is finite or NaN.
    if (values[j] > hi || values[j] < lo) return PackError(4, kExtrapolate);
  }
  const uint64_t length = vector->length;
  const double* v = vector->data;
  // The minimum length guarantees that all seven tree parameters exist before LoessModelLength
  // reads them, and the limit on n keeps their index 2n + 8 within int32. Sizes are checked next,
  // contents last, because each step relies on the one before.
  if (n == 0 || p == 0 || n > uint32_t(INT32_MAX) / 4 || length < 2 * uint64_t(n) + 9 || v[0] != 1.0)
    return PackError(1, kFormat);
  if (LoessModelLength(v, int32_t(n), int32_t(p)) != int64_t(length) || !ValidTree(v, int32_t(n), int32_t(p)))
    return PackError(1, kFormat);
  const int64_t base = 2 + 2 * int64_t(n);
  const Layout l = MakeLayout(n, p, ReadParam(v, base + 3), ReadParam(v, base + 4));
  if (!ValidContents(v, l)) return PackError(1, kFormat);
  if (missing) {
    *result = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  // A copy is needed because the prediction scales its points in place. The array must hold the
  // four predictors admitted above.
  double point[kLoessMaxPredictors];
  for (uint32_t j = 0; j < p; ++j) point[j] = values[j];
  // Failures of the evaluation keep their own codes: a point outside its
  // cell is 50 and an interrupt 26, not a shortage of memory.
  return PredictFromVector(v, mx, my, point, 1, result);
}

PackErrorCode LoessEvaluateGrid(RealVector* result, const RealVector* vector, const PackArray* mx,
                                const PackArray* my, const PackArray* points, bool result_supplied) {
  MaskedFloatingPoint masked;  // guards as well: no trap may fire inside
  const uint32_t m = points->rows;
  if (m > uint32_t(INT32_MAX)) return kMemory;
  // Only the first column is read, and it is copied so that the caller's points survive the
  // scaling.
  double* copy = Reals(m);
  if (!copy) return kMemory;
  std::memcpy(copy, Column(points, 0), sizeof(double) * m);
  if (!result_supplied) {
    result->length = m;
    if (!AllocResultVector(result)) {
      result->length = 0;
      Free(copy);
      return kMemory;
    }
  }
  const PackErrorCode code = PredictFromVector(vector->data, mx, my, copy, int32_t(m), result->data);
  // A vector supplied by the caller must already have room for m values and stays the caller's on
  // failure; only one allocated here is released.
  if (code != 0 && !result_supplied) FreeResultVector(result);
  Free(copy);
  return code;
}

uint32_t LocalRegressionGrid(const double* x, const double* y, uint32_t n, double** out, uint32_t g,
                             LoessAllocateFn allocate, LoessFreeFn free) {
  MaskedFloatingPoint masked;  // guards as well: no trap may fire inside
  if (!out) return 27;
  *out = nullptr;
  if (!allocate || !free || (n > 0 && (!x || !y))) return 27;
  // A grid of zero points ends in the same return as a failed allocation.
  double* grid = g ? Reals(g) : nullptr;
  if (!grid) return kMemory;
  double lo = 0, hi = 0;
  Extremes(x, n, &lo, &hi);
  grid[0] = lo;
  if (g > 1) {
    const double step = (hi - lo) / double(g - 1);
    // From 0 to 1 with g = 5 the step is 0.25. The points are summed up, so rounding accumulates
    // and the last one need not equal hi exactly.
    for (uint32_t i = 1; i < g; ++i) grid[i] = grid[i - 1] + step;
  }
  const size_t bytes = size_t(8) * g;
  // The block comes from the caller's allocate, since the caller will own it, while the grid uses
  // the pack's own Allocate and Free. The parameter free hides the C library function of that
  // name.
  double* block = static_cast<double*>(allocate(bytes));
  if (!block) {
    Free(grid);
    return kMemory;
  }
  // The casts only satisfy the field types of PackArray: fit and evaluation copy these columns
  // before changing anything.
  double* column_x[1] = {const_cast<double*>(x)};
  double* column_y[1] = {const_cast<double*>(y)};
  double* column_grid[1] = {grid};
  const PackArray mx{n, 1, column_x, nullptr};
  const PackArray my{n, 1, column_y, nullptr};
  const PackArray points{g, 1, column_grid, nullptr};
  const PackVector vz{n, const_cast<double*>(y), nullptr};
  const double span = 0.75;
  RealVector model{0, nullptr};
  uint32_t code = LoessCallback(&model, &mx, &vz, &span);
  if (code == 0) {
    // The results go directly into the caller's block, which is why result_supplied is true and
    // only the model vector is freed here.
    RealVector values{g, block};
    code = LoessEvaluateGrid(&values, &model, &mx, &my, &points, true);
    FreeResultVector(&model);
  }
  Free(grid);
  if (code != 0) {
    free(block, bytes);
    return code;
  }
  *out = block;
  return 0;
}

}  // namespace vornp1
