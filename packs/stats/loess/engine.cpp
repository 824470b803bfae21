/*
 * Smooths observations in d predictors by local quadratic regression and can later evaluate the
 * surface from a stored description. LoessEngineFit grows a tree of boxes with BuildTree, runs
 * LocalFit at the tree's vertices and lets Interpolate blend vertex values and slopes at the
 * observations. In exact mode AddDiagonal sums the operator's diagonal for the trace, otherwise a
 * formula estimates it, and Deltas derives two constants from it. LoessEngineEvaluate regrows the
 * tree from its cuts through Split, so the numbering of vertices must follow from the box, the
 * cuts and their order alone.
 */
#include "packs/stats/loess/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "packs/stats/framework/arrays.h"
#include "packs/stats/loess/kernels.h"

extern "C" {
double dnrm2_(const int32_t* n, const double* x, const int32_t* incx);
void dscal_(const int32_t* n, const double* a, double* x, const int32_t* incx);
}

namespace vornp1 {

namespace {

constexpr int32_t kIncrement = 1;
constexpr int32_t kOk = 0, kNoMemory = 7, kInterrupted = 26, kNotConverging = 50;
constexpr double kEpsilon = 2.220446049250313080847e-16;  // 2^-52
constexpr int32_t kMaxLevels = 20;                          // a descent reaching this level fails
constexpr int32_t kMaxPending = 20, kMaxLeaves = 256;       // the leaf search around a vertex
// Equals Coefficients(4) = 6 * 5 / 2. The fixed arrays of Fit are sized by it, and LocalFit
// refuses a larger k.
constexpr int32_t kMaxCoefficients = 15;
constexpr int32_t kLd = kMaxCoefficients;  // leading dimension of the triangle's SVD

// The tree: cells and vertices numbered from 1, as stored in descriptions.
struct Kd {
  // vc is the number of corners of a cell, 2^d; nc and nv count what is in use, ncmax and nvmax
  // what fits. Index 0 of the arrays stays unused, hence the + 1 in their sizes.
  int32_t d = 0, vc = 0, ncmax = 0, nvmax = 0, nc = 0, nv = 0;
  int32_t* a = nullptr;   // cut dimension (1-based), 0 for a leaf
  double* xi = nullptr;   // cut value
  int32_t* lo = nullptr;  // lower son
  int32_t* hi = nullptr;  // upper son
  int32_t* cv = nullptr;  // vc vertex numbers per cell
  double* v = nullptr;    // d coordinates per vertex
  int32_t* pl = nullptr;  // first and last permutation positions of a cell (fits only)
  int32_t* pu = nullptr;

  double& V(int32_t i, int32_t k) const { return v[int64_t(i) * d + k]; }
  int32_t& C(int32_t p, int32_t c) const { return cv[int64_t(p) * vc + c]; }
};

// Carves typed arrays out of one integer and one real block.
struct Blocks {
  int32_t* ints = nullptr;
  double* reals = nullptr;
  uint64_t int_used = 0, real_used = 0;
  bool Allocate(uint64_t int_count, uint64_t real_count) {
    // The extra element keeps a request from being for zero bytes. TakeInts and TakeReals check no
    // limit, so the counts given here must cover the sum of all later takes.
    ints = static_cast<int32_t*>(vornp1::Allocate((int_count + 1) * sizeof(int32_t)));
    reals = static_cast<double*>(vornp1::Allocate((real_count + 1) * sizeof(double)));
    return ints && reals;
  }
  int32_t* TakeInts(uint64_t count) {
    int32_t* p = ints + int_used;
    int_used += count;
    return p;
  }
  double* TakeReals(uint64_t count) {
    double* p = reals + real_used;
    real_used += count;
    return p;
  }
  void Release() {
    Free(ints);
    Free(reals);
    ints = nullptr;
    reals = nullptr;
  }
};

// Three integers per cell for a, lo and hi, plus its 2^d corner numbers. This sum and KdReals must
// change together with LayOut.
uint64_t KdInts(int32_t d, int32_t ncmax) { return uint64_t(ncmax + 1) * (3 + (uint64_t(1) << d)); }
uint64_t KdReals(int32_t d, int32_t ncmax, int32_t nvmax) {
  return uint64_t(ncmax + 1) + uint64_t(nvmax + 1) * d;
}

void LayOut(Kd& kd, Blocks& b, int32_t d, int32_t ncmax, int32_t nvmax) {
  kd.d = d;
  kd.vc = 1 << d;
  kd.ncmax = ncmax;
  kd.nvmax = nvmax;
  kd.a = b.TakeInts(ncmax + 1);
  kd.lo = b.TakeInts(ncmax + 1);
  kd.hi = b.TakeInts(ncmax + 1);
  kd.cv = b.TakeInts(uint64_t(ncmax + 1) * kd.vc);
  kd.xi = b.TakeReals(ncmax + 1);
  kd.v = b.TakeReals(uint64_t(nvmax + 1) * d);
}

// The box is cell 1; vertex i has the upper bound in predictor k when bit k
// of i - 1 is set.
void SetBox(Kd& kd, const double* lower, const double* upper) {
  // With d = 2 the vertices 1 to 4 are (low, low), (high, low), (low, high) and (high, high).
  // Corner 0 of a cell is therefore its lowest point and corner vc - 1 its highest, which other
  // code relies on to read a cell's bounds.
  for (int32_t i = 1; i <= kd.vc; ++i)
    for (int32_t k = 0; k < kd.d; ++k) kd.V(i, k) = (((i - 1) >> k) & 1) ? upper[k] : lower[k];
  kd.nv = kd.vc;
  kd.nc = 1;
  for (int32_t c = 0; c < kd.vc; ++c) kd.C(1, c) = c + 1;
  kd.a[1] = 0;
  kd.xi[1] = 0;
}

// Splits cell p at t in predictor k (0-based): two sons and the vertices of
// the cut plane, one per vertex of the lower face, an existing vertex with
// the same coordinates reused. The face is walked with the predictors below
// k varying slowest, as the published method numbers its new vertices.
int32_t Split(Kd& kd, int32_t p, int32_t k, double t) {
  const int32_t half = 1 << k;
  // A split adds two cells and at most vc / 2 vertices. Testing this before anything is written
  // leaves the tree intact on refusal and keeps the provisional slot below within v.
  if (kd.nc + 2 > kd.ncmax || kd.nv + kd.vc / 2 > kd.nvmax) return kNotConverging;
  int32_t made[1 << kLoessMaxPredictors] = {};
  const int32_t old_nv = kd.nv;
  const int32_t r = half, s = kd.vc / (2 * half);
  for (int32_t i = 0; i < r; ++i)
    for (int32_t j = 0; j < s; ++j) {
      // Inserts a zero bit at position k, which names a corner of the lower face. With d = 3 and k
      // = 1, c0 runs through 0, 4, 1, 5.
      const int32_t c0 = i + (j << (k + 1));
      // The candidate is written just past the vertices in use and counts only if no match is
      // found; otherwise the next candidate overwrites it.
      const int32_t slot = kd.nv + 1;
      const int32_t from = kd.C(p, c0);
      for (int32_t q = 0; q < kd.d; ++q) kd.V(slot, q) = kd.V(from, q);
      kd.V(slot, k) = t;
      int32_t match = 0;
      // Exact comparison is enough because coordinates are copied from corners and cut values, not
      // recomputed. The search ends at old_nv, since the new vertices of one cut differ from each
      // other.
      for (int32_t m = 1; m <= old_nv && !match; ++m) {
        bool same = true;
        for (int32_t q = 0; q < kd.d && same; ++q) same = kd.V(m, q) == kd.V(slot, q);
        if (same) match = m;
      }
      made[c0] = match ? match : ++kd.nv;
    }
  const int32_t lo = kd.nc + 1, hi = kd.nc + 2;
  kd.a[p] = k + 1;
  kd.xi[p] = t;
  kd.lo[p] = lo;
  kd.hi[p] = hi;
  // Both sons share the vertices of the cut plane: the lower son takes them as its upper corners
  // in predictor k, the upper son as its lower ones.
  for (int32_t c = 0; c < kd.vc; ++c) {
    if (c & half) {
      kd.C(lo, c) = made[c - half];
      kd.C(hi, c) = kd.C(p, c);
    } else {
      kd.C(lo, c) = kd.C(p, c);
      kd.C(hi, c) = made[c];
    }
  }
  kd.a[lo] = kd.a[hi] = 0;
  kd.xi[lo] = kd.xi[hi] = 0;
  kd.nc += 2;
  return kOk;
}

// Cubic Hermite basis on [0, 1]: Phi0 and Phi1 carry the end values, Psi0 and Psi1 the end slopes.
// At h = 0.5 they give 0.5, 0.5, 0.125 and -0.125.
double Phi0(double h) { return (1 - h) * (1 - h) * (1 + 2 * h); }
double Phi1(double h) { return h * h * (3 - 2 * h); }
double Psi0(double h) { return h * (1 - h) * (1 - h); }
double Psi1(double h) { return -h * h * (1 - h); }

// Descends from cell `from` to the leaf holding z; path receives the cells
// (level counted from the root through `level`).
int32_t Descend(const Kd& kd, int32_t from, const double* z, int32_t* path, int32_t* level) {
  int32_t p = from;
  path[(*level)++] = p;
  while (kd.a[p] != 0) {
    // Stops the descent while path, with room for kMaxLevels cells, can still take another entry.
    if (*level + 1 >= kMaxLevels) return kNotConverging;
    // A point exactly on the cut goes to the upper son.
    p = z[kd.a[p] - 1] >= kd.xi[p] ? kd.hi[p] : kd.lo[p];
    path[(*level)++] = p;
  }
  return kOk;
}

// The vertex interpolation at z with vertex values vv (d + 1 per vertex).
int32_t Interpolate(const Kd& kd, const double* vv, const double* z, double* out) {
  const int32_t d = kd.d, vc = kd.vc, stride = d + 1;
  int32_t path[kMaxLevels];
  int32_t level = 0;
  if (Descend(kd, 1, z, path, &level) != kOk) return kNotConverging;
  const int32_t leaf = path[level - 1];
  double g[1 << kLoessMaxPredictors][kLoessMaxPredictors + 1];
  for (int32_t c = 0; c < vc; ++c)
    for (int32_t q = 0; q <= d; ++q) g[c][q] = vv[int64_t(kd.C(leaf, c)) * stride + q];
  const int32_t lower = kd.C(leaf, 0), upper = kd.C(leaf, vc - 1);
  // Each pass removes one predictor, the last first, by joining corner c with corner c + half.
  // With d = 2 four corners become two and then one, whose value is the result.
  for (int32_t i = d; i >= 1; --i) {
    const double lo = kd.V(lower, i - 1), hi = kd.V(upper, i - 1);
    const double width = hi - lo;
    const double h = (z[i - 1] - lo) / width;
    // Allows a point to lie outside the cell by a thousandth of its width; anything farther out is
    // refused instead of extrapolated.
    if (h < -0.001 || h > 1.001) return kNotConverging;
    const double p0 = Phi0(h), p1 = Phi1(h), s0 = Psi0(h), s1 = Psi1(h);
    const int32_t half = 1 << (i - 1);
    for (int32_t c = 0; c < half; ++c) {
      const double* L = g[c];
      const double* U = g[c + half];
      double next[kLoessMaxPredictors + 1];
      // Slopes are per unit of the predictor while h runs from 0 to 1, so they are multiplied by
      // the cell's width. The slopes in the remaining predictors are blended by Phi alone.
      next[0] = p0 * L[0] + p1 * U[0] + (s0 * L[i] + s1 * U[i]) * width;
      for (int32_t j = 1; j < i; ++j) next[j] = p0 * L[j] + p1 * U[j];
      for (int32_t j = 0; j < i; ++j) g[c][j] = next[j];
    }
  }
  double s = g[0][0];
  if (d == 2) {
    // Blending along the four edges, each taken from the finer side.
    const double lo1 = kd.V(lower, 0), hi1 = kd.V(upper, 0), lo2 = kd.V(lower, 1), hi2 = kd.V(upper, 1);
    struct Edge {
      int32_t perp, along;  // predictors (0-based)
      double at;            // coordinate of the edge in perp
      bool far_upper;       // the far side is the upper son
      int32_t end0, end1;   // the leaf's corners on the edge
      int32_t far0, far1;   // the far leaf's corners on the shared edge
    };
    const Edge edges[4] = {
        {1, 0, hi2, true, 2, 3, 0, 1},   // north
        {1, 0, lo2, false, 0, 1, 2, 3},  // south
        {0, 1, hi1, true, 1, 3, 0, 2},   // east
        {0, 1, lo1, false, 0, 2, 1, 3},  // west
    };
    double value[4], slope[4];
    for (int32_t e = 0; e < 4; ++e) {
      const Edge& E = edges[e];
      int32_t v0 = kd.C(leaf, E.end0), v1 = kd.C(leaf, E.end1);
      double u0 = kd.V(v0, E.along), u1 = kd.V(v1, E.along);
      // Goes back up the path to the nearest ancestor whose cut made this edge. If there is none,
      // the edge lies on the outer box and the leaf's own corners are used.
      for (int32_t up = level - 2; up >= 0; --up) {
        const int32_t q = path[up];
        if (kd.a[q] == E.perp + 1 && kd.xi[q] == E.at) {
          int32_t far_path[kMaxLevels];
          int32_t far_level = up + 1;
          // z lies on the near side of the cut, so this descent keeps turning towards the shared
          // edge and ends in the far leaf that touches it.
          if (Descend(kd, E.far_upper ? kd.hi[q] : kd.lo[q], z, far_path, &far_level) != kOk)
            return kNotConverging;
          const int32_t far = far_path[far_level - 1];
          const int32_t f0 = kd.C(far, E.far0), f1 = kd.C(far, E.far1);
          // Where the far leaf's edge is shorter, its vertices replace the leaf's own. Leaves on
          // both sides then compute the edge from the same two vertices, which keeps the surface
          // continuous there.
          if (kd.V(f0, E.along) > u0) {
            v0 = f0;
            u0 = kd.V(f0, E.along);
          }
          if (kd.V(f1, E.along) < u1) {
            v1 = f1;
            u1 = kd.V(f1, E.along);
          }
          break;
        }
      }
      const double* g0 = vv + int64_t(v0) * stride;
      const double* g1 = vv + int64_t(v1) * stride;
      const double w = u1 - u0;
      const double h = (z[E.along] - u0) / w;
      value[e] = Phi0(h) * g0[0] + Phi1(h) * g1[0] + (Psi0(h) * g0[1 + E.along] + Psi1(h) * g1[1 + E.along]) * w;
      // The slope across the edge is blended by Phi alone, as no second derivatives are stored.
      slope[e] = Phi0(h) * g0[1 + E.perp] + Phi1(h) * g1[1 + E.perp];
    }
    const double w2 = hi2 - lo2, h2 = (z[1] - lo2) / w2;
    const double sns = Phi0(h2) * value[1] + Phi1(h2) * value[0] + (Psi0(h2) * slope[1] + Psi1(h2) * slope[0]) * w2;
    const double w1 = hi1 - lo1, h1 = (z[0] - lo1) / w1;
    const double sew = Phi0(h1) * value[3] + Phi1(h1) * value[2] + (Psi0(h1) * slope[3] + Psi1(h1) * slope[2]) * w1;
    // The two directional blends each contain the corner interpolation, so it is subtracted once.
    s = sns + sew - s;
  }
  *out = s;
  return kOk;
}

// Floyd and Rivest's selection: afterwards key(a[k]) is the (k - l + 1)-th
// smallest of positions l..r, smaller keys before it and larger after.
template <typename T, typename Key>
void Select(T* a, int32_t l, int32_t r, int32_t k, Key key) {
  while (l < r) {
    const double t = key(a[k]);
    int32_t i = l, j = r;
    // These swaps put a key not above t at the left end and one not below t at the right end after
    // the first exchange below, so the inner scans stop without bounds tests.
    std::swap(a[l], a[k]);
    if (t < key(a[r])) std::swap(a[l], a[r]);
    while (i < j) {
      std::swap(a[i], a[j]);
      ++i;
      --j;
      while (key(a[i]) < t) ++i;
      while (t < key(a[j])) --j;
    }
    // Moves the pivot, left at one of the two ends, to its final position j.
    if (key(a[l]) == t) {
      std::swap(a[l], a[j]);
    } else {
      ++j;
      std::swap(a[r], a[j]);
    }
    // Keeps the side that contains k. When j equals k both bounds move, l passes r and the loop
    // ends.
    if (j <= k) l = j + 1;
    if (k <= j) r = j - 1;
  }
}

// An observation's squared distance to the fit's point, kept beside its
// number so that the selection reads memory in order.
struct Near {
  double dist;
  int32_t index;
};

// One constant, d slopes and d(d + 1) / 2 quadratic terms: 3, 6, 10 and 15 for d = 1 to 4.
int32_t Coefficients(int32_t d) { return (d + 2) * (d + 1) / 2; }

// Everything one fit works in.
struct Fit {
  Kd kd;
  // k is the number of coefficients of a local fit, nf the number of neighbours it uses.
  int32_t n = 0, d = 0, k = 0, nf = 0;
  double f = 0;
  const double* x = nullptr;
  const double* y = nullptr;
  const double* weights = nullptr;
  double* vval = nullptr;   // vertex values and slopes
  double* vval2 = nullptr;  // zero but for the vertex whose operator row is being added
  int32_t* perm = nullptr;
  int32_t* psi = nullptr;
  int32_t* row_of = nullptr;  // neighbour row of each observation, -1 elsewhere
  Near* near = nullptr;
  double* design = nullptr;
  double* w = nullptr;
  double* wy = nullptr;
  double* qty = nullptr;
  double* q1 = nullptr;   // Q's first k columns (exact trace)
  double* op = nullptr;   // (d + 1) x k: V S+ U' limited to value and slopes
  double* unit = nullptr;
  double tri[kLd * kLd], vm[kLd * kLd], sv[kLd + 1], ev[kLd + 1], work[kLd + 1], qraux[kLd + 1],
      colnorm[kLd];
  // Number of local fits whose smallest singular value fell below the tolerance.
  // LoessDeltaApproximation accepts an unusually small trace when this is not 0.
  int32_t nsing = 0;

  double X(int32_t i, int32_t q) const { return x[int64_t(q) * n + i]; }
};

// The local fit at q: value and d slopes into out; with `operator_rows`
// also the operator that maps the neighbours' responses to them.
int32_t LocalFit(Fit& F, const double* q, double* out, bool operator_rows) {
  // The columns are differences from q, so the first d + 1 coefficients are the surface's value
  // and slopes at q. psi, w, op and q1 are left filled for AddDiagonal, which must therefore run
  // before the next local fit.
  const int32_t n = F.n, d = F.d, k = F.k, nf = F.nf;
  if (PollUserInterrupt()) return kInterrupted;
  for (int32_t i = 0; i < n; ++i) {
    double s = 0;
    for (int32_t j = 0; j < d; ++j) {
      const double t = F.X(i, j) - q[j];
      s += t * t;
    }
    F.near[i] = Near{s, i};
  }
  Select(F.near, 0, n - 1, nf - 1, [](const Near& e) { return e.dist; });
  for (int32_t r = 0; r < nf; ++r) F.psi[r] = F.near[r].index;
  // Distances are squared, so rho is a squared radius; a span above 1 widens it. With a span up to
  // 1 the farthest neighbour sits at ratio 1 and gets weight 0.
  const double rho = F.near[nf - 1].dist * std::max(1.0, F.f);
  // Fails when the nf nearest observations all coincide with q; the negated form also catches NaN.
  if (!(rho > 0)) return kNotConverging;
  bool any = false;
  for (int32_t r = 0; r < nf; ++r) {
    const int32_t i = F.psi[r];
    const double ratio = std::sqrt(F.near[r].dist / rho);
    double wt = 0;
    if (ratio < 1) {
      const double c = 1 - ratio * ratio * ratio;
      // The root of the tricube weight, because design row and response are both scaled by it and
      // the squared residual then carries the full weight. At ratio 0.5 and unit weight, c = 0.875
      // and wt is about 0.818.
      wt = std::sqrt(F.weights[i] * c * c * c);
    }
    F.w[r] = wt;
    any = any || wt > 0;
  }
  if (!any) return kNotConverging;
  // At least k + 1 neighbours are needed, so two predictors with k = 6 call for nf of 7 or more.
  if (k > nf - 1 || k > kMaxCoefficients) return kNotConverging;
  if (PollUserInterrupt()) return kInterrupted;
  // Columns: 1, the differences, then each square followed by its products
  // with the later predictors; every row scaled by its weight.
  for (int32_t r = 0; r < nf; ++r) {
    const int32_t i = F.psi[r];
    double diff[kLoessMaxPredictors];
    for (int32_t j = 0; j < d; ++j) diff[j] = F.X(i, j) - q[j];
    const double wt = F.w[r];
    int32_t c = 0;
    F.design[r + int64_t(c++) * nf] = wt;
    for (int32_t j = 0; j < d; ++j) F.design[r + int64_t(c++) * nf] = wt * diff[j];
    for (int32_t j = 0; j < d; ++j) {
      F.design[r + int64_t(c++) * nf] = wt * diff[j] * diff[j];
      for (int32_t l = j + 1; l < d; ++l) F.design[r + int64_t(c++) * nf] = wt * diff[j] * diff[l];
    }
    F.wy[r] = wt * F.y[i];
  }
  for (int32_t c = 0; c < k; ++c) {
    double* col = F.design + int64_t(c) * nf;
    // Columns are brought to unit length so that the singular-value tolerance does not depend on
    // the units of the predictors. An all-zero column keeps the factor 1 to avoid a division by 0.
    double norm = dnrm2_(&nf, col, &kIncrement);
    if (norm > 0) {
      const double scale = 1.0 / norm;
      dscal_(&nf, &scale, col, &kIncrement);
    } else {
      norm = 1;
    }
    F.colnorm[c] = norm;
  }
  const int32_t job0 = 0;
  int32_t jpvt[kMaxCoefficients] = {};
  // Job 0 asks for no pivoting, so column c remains coefficient c in all that follows.
  LinpackQrDecompose(F.design, &nf, &nf, &k, F.qraux, jpvt, F.work, &job0);
  const int32_t job_qty = 1000, job_qy = 10000;
  int32_t info = 0;
  LinpackQrApply(F.design, &nf, &nf, &k, F.qraux, F.wy, nullptr, F.qty, nullptr, nullptr, nullptr, &job_qty,
                 &info);
  if (PollUserInterrupt()) return kInterrupted;
  // Below the diagonal, design holds the Householder vectors that LinpackQrApply still needs. So R
  // is copied out, with zeros under the diagonal, before its decomposition overwrites it.
  for (int32_t j = 0; j < kLd; ++j)
    for (int32_t i = 0; i < kLd; ++i) F.tri[i + j * kLd] = (i <= j && j < k) ? F.design[i + int64_t(j) * nf] : 0;
  const int32_t ld = kLd, job_svd = 21;
  LinpackSvd(F.tri, &ld, &k, &k, F.sv, F.ev, F.tri, &ld, F.vm, &ld, F.work, &job_svd, &info);
  if (info != 0) return kNotConverging;
  // Relative to the largest singular value, which comes first. Directions at or below it are left
  // out, so a rank-deficient neighbourhood still gets a minimum-norm solution in the scaled
  // columns.
  const double tol = F.sv[0] * (100 * kEpsilon);
  if (F.sv[k - 1] <= tol) ++F.nsing;
  // Undoes the column scaling, so the coefficients formed from vm refer to the original
  // differences.
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) F.vm[i + j * kLd] /= F.colnorm[i];
  double gamma[kMaxCoefficients];
  // Divides U'Q'Wy by the singular values; multiplying by vm below completes the solution.
  for (int32_t j = 0; j < k; ++j) {
    gamma[j] = 0;
    if (F.sv[j] > tol) {
      double t = 0;
      for (int32_t i = 0; i < k; ++i) t += F.tri[i + j * kLd] * F.qty[i];
      gamma[j] = t / F.sv[j];
    }
  }
  for (int32_t a = 0; a <= d; ++a) {
    double t = 0;
    for (int32_t j = 0; j < k; ++j) t += F.vm[a + j * kLd] * gamma[j];
    out[a] = t;
  }
  if (operator_rows) {
    // The same solution without the response: op times the transpose of q1, times the weights,
    // maps the neighbours' responses to value and slopes at q.
    for (int32_t a = 0; a <= d; ++a)
      for (int32_t j = 0; j < k; ++j) {
        double t = 0;
        for (int32_t c = 0; c < k; ++c)
          if (F.sv[c] > tol) t += F.vm[a + c * kLd] / F.sv[c] * F.tri[j + c * kLd];
        F.op[a + int64_t(j) * (d + 1)] = t;
      }
    // Applying Q to the j-th unit vector yields its column j, the factor AddDiagonal needs per
    // neighbour.
    for (int32_t j = 0; j < k; ++j) {
      std::fill(F.unit, F.unit + nf, 0.0);
      F.unit[j] = 1;
      LinpackQrApply(F.design, &nf, &nf, &k, F.qraux, F.unit, F.q1 + int64_t(j) * nf, nullptr, nullptr, nullptr,
                     nullptr, &job_qy, &info);
    }
  }
  return kOk;
}

// Adds vertex iv's part of the operator diagonal: for every observation of
// the leaves around the vertex that is one of its neighbours.
int32_t AddDiagonal(Fit& F, int32_t iv, double* diagonal) {
  // Interpolation is linear in the vertex values. With the other vertices at zero, interpolating
  // this vertex's operator column for observation i therefore gives its share of diagonal[i], and
  // the shares add up over the vertices.
  const Kd& kd = F.kd;
  const int32_t d = F.d, k = F.k, nf = F.nf, stride = d + 1;
  double q[kLoessMaxPredictors];
  for (int32_t j = 0; j < d; ++j) q[j] = kd.V(iv, j);
  int32_t pending[kMaxPending], leaves[kMaxLeaves];
  int32_t np = 0, nl = 0;
  pending[np++] = 1;
  while (np > 0) {
    const int32_t p = pending[--np];
    if (kd.a[p] == 0) {
      if (nl >= kMaxLeaves) return kNotConverging;
      leaves[nl++] = p;
      continue;
    }
    // A vertex on the cut follows both sons, so every leaf whose closed box contains it is found.
    // That includes leaves where it lies in the middle of an edge, which the two-predictor
    // blending can also read.
    const double t = q[kd.a[p] - 1];
    const bool lower = t <= kd.xi[p], upper = t >= kd.xi[p];
    if (np + int32_t(lower) + int32_t(upper) > kMaxPending) return kNotConverging;
    if (lower) pending[np++] = kd.lo[p];
    if (upper) pending[np++] = kd.hi[p];
  }
  // Turns the neighbour list into a lookup by observation. The entries go back to -1 at the end,
  // and nothing returns in between.
  for (int32_t r = 0; r < nf; ++r) F.row_of[F.psi[r]] = r;
  int32_t code = kOk;
  double* slot = F.vval2 + int64_t(iv) * stride;
  for (int32_t li = 0; li < nl && code == kOk; ++li) {
    const int32_t p = leaves[li];
    for (int32_t pos = kd.pl[p]; pos <= kd.pu[p] && code == kOk; ++pos) {
      const int32_t i = F.perm[pos];
      const int32_t r = F.row_of[i];
      if (r < 0) continue;
      if (PollUserInterrupt()) {
        code = kInterrupted;
        break;
      }
      // Value and slopes at the vertex per unit of observation i's response; r is that
      // observation's row in the local fit.
      for (int32_t a = 0; a <= d; ++a) {
        double t = 0;
        for (int32_t j = 0; j < k; ++j) t += F.op[a + int64_t(j) * (d + 1)] * F.q1[r + int64_t(j) * nf];
        slot[a] = F.w[r] * t;
      }
      double z[kLoessMaxPredictors], value = 0;
      for (int32_t j = 0; j < d; ++j) z[j] = F.X(i, j);
      code = Interpolate(kd, F.vval2, z, &value);
      if (code == kOk) diagonal[i] += value;
    }
  }
  // Runs after a failure too, since the next vertex relies on vval2 being zero throughout.
  for (int32_t a = 0; a <= d; ++a) slot[a] = 0;
  for (int32_t r = 0; r < nf; ++r) F.row_of[F.psi[r]] = -1;
  return code;
}

// Builds the tree over the observations: box, then cells split in order of
// creation until they hold at most fc observations or the tree is full.
int32_t BuildTree(Fit& F, double fc) {
  Kd& kd = F.kd;
  const int32_t n = F.n, d = F.d;
  double lower[kLoessMaxPredictors], upper[kLoessMaxPredictors];
  for (int32_t j = 0; j < d; ++j) {
    double lo = F.X(0, j), hi = lo;
    for (int32_t i = 1; i < n; ++i) {
      lo = std::min(lo, F.X(i, j));
      hi = std::max(hi, F.X(i, j));
    }
    // Widens the box by half a percent of the range: data from 0 to 10 get -0.05 to 10.05. The
    // second term gives a constant predictor some width, so Interpolate does not divide by 0.
    const double margin = 0.005 * std::max(hi - lo, 1e-10 * std::max(std::fabs(lo), std::fabs(hi)) + 1e-30);
    lower[j] = lo - margin;
    upper[j] = hi + margin;
  }
  SetBox(kd, lower, upper);
  for (int32_t i = 0; i < n; ++i) F.perm[i] = i;
  kd.pl[1] = 0;
  kd.pu[1] = n - 1;
  // nc grows while the loop runs, so sons are appended and visited later. Their numbers thus
  // follow the order of splitting, which LoessEngineEvaluate repeats.
  for (int32_t p = 1; p <= kd.nc; ++p) {
    const int32_t l = kd.pl[p], u = kd.pu[p];
    bool leaf = double(u - l + 1) <= fc;
    // The same capacity test as in Split, made early so that a full tree yields a leaf and not an
    // error.
    if (!leaf) leaf = kd.nc + 2 > kd.ncmax || kd.nv + kd.vc / 2 > kd.nvmax;
    if (!leaf) {
      int32_t cut = 0;
      double widest = -1;
      for (int32_t j = 0; j < d; ++j) {
        double lo = F.X(F.perm[l], j), hi = lo;
        for (int32_t pos = l + 1; pos <= u; ++pos) {
          lo = std::min(lo, F.X(F.perm[pos], j));
          hi = std::max(hi, F.X(F.perm[pos], j));
        }
        // Strictly greater, so the first of several equally wide predictors is cut.
        if (hi - lo > widest) {
          widest = hi - lo;
          cut = j;
        }
      }
      const double* key = F.x + int64_t(cut) * n;
      // The middle position: for l = 0 and u = 9 it is 4, giving positions 0 to 4 to the lower son
      // and 5 to 9 to the upper, unless ties move it.
      int32_t m = (l + u) / 2;
      Select(F.perm, l, u, m, [key](int32_t i) { return key[i]; });
      // Ties move the cut down, but never out of the cell (positions below
      // l belong to other cells).
      while (m > l && key[F.perm[m - 1]] == key[F.perm[m]]) --m;
      const double t = key[F.perm[m]];
      // A cut on the cell's own bound would make a son of no width, so the cell stays a leaf
      // however many observations it holds.
      leaf = t == kd.V(kd.C(p, 0), cut) || t == kd.V(kd.C(p, kd.vc - 1), cut);
      if (!leaf) {
        if (Split(kd, p, cut, t) != kOk) return kNotConverging;
        kd.pl[kd.lo[p]] = l;
        kd.pu[kd.lo[p]] = m;
        kd.pl[kd.hi[p]] = m + 1;
        kd.pu[kd.hi[p]] = u;
      }
    }
    if (leaf) kd.a[p] = 0;
    if (PollUserInterrupt()) return kInterrupted;
  }
  return kOk;
}

// Regroups the observations by the leaf that evaluates them. A split keeps
// the observation on the cut in the lower son, but the evaluation takes it
// to the upper one; with three or four predictors the two leaves' vertices
// differ there, and the diagonal must follow the evaluation.
int32_t HoldWhereEvaluated(Fit& F) {
  Kd& kd = F.kd;
  // pu first serves as a counter per cell, and psi, free until the first local fit, holds the leaf
  // of each observation.
  for (int32_t p = 1; p <= kd.nc; ++p) kd.pu[p] = 0;
  for (int32_t i = 0; i < F.n; ++i) {
    if (PollUserInterrupt()) return kInterrupted;
    double z[kLoessMaxPredictors];
    for (int32_t j = 0; j < F.d; ++j) z[j] = F.X(i, j);
    int32_t path[kMaxLevels], level = 0;
    if (Descend(kd, 1, z, path, &level) != kOk) return kNotConverging;
    F.psi[i] = path[level - 1];
    ++kd.pu[F.psi[i]];
  }
  // Turns counts into ranges. Counts 3, 0, 2 give pl = 0, 3, 3, and once the loop below has placed
  // the observations pu = 2, 2, 4; an empty cell ends one before its start and is skipped by loops
  // over it.
  int32_t start = 0;
  for (int32_t p = 1; p <= kd.nc; ++p) {
    const int32_t count = kd.pu[p];
    kd.pl[p] = start;
    kd.pu[p] = start - 1;
    start += count;
  }
  for (int32_t i = 0; i < F.n; ++i) F.perm[++kd.pu[F.psi[i]]] = i;
  return kOk;
}

// Interpolates between the degree 1 and degree 2 approximations by the number of coefficients.
// With k = Coefficients(d), alpha is 1 and the degree 2 pair is the result, yet a failure for
// degree 1 still ends the call.
int32_t Deltas(int32_t n, double trace, int32_t d, int32_t k, int32_t nsing, double* one, double* two) {
  double d1[2], d2[2];
  for (int32_t g = 1; g <= 2; ++g) {
    if (LoessDeltaApproximation(n, trace, d, k, nsing, g, &d1[g - 1], &d2[g - 1]) != kOk) return kNotConverging;
    if (!(d1[g - 1] > 0) || !(d2[g - 1] > 0)) return kNotConverging;
  }
  const double dk1 = d + 1, dk2 = Coefficients(d);
  const double alpha = (k - dk1) / (dk2 - dk1);
  *one = (1 - alpha) * d1[0] + alpha * d1[1];
  *two = (1 - alpha) * d2[0] + alpha * d2[1];
  return kOk;
}

// Published delta coefficients: [delta][degree][d][c1 c2 c3].
constexpr double kDeltaTable[48] = {
    .2971620, .3802660, .5886043, .4263766, .3346498, .6271053, .5241198, .3484836, .6687687, .6338795, .4076457,
    .7207693, .1611761, .3091323, .4401023, .2939609, .3580278, .5555741, .3972390, .4171278, .6293196, .4675173,
    .4699070, .6674802, .2848308, .2254512, .2914126, .5393624, .2517230, .3898970, .7603231, .2969113, .4740130,
    .9664956, .3629838, .5348889, .2075670, .2822574, .2369957, .3911566, .2981154, .3623232, .5508869, .3501989,
    .4371032, .7002667, .4291632, .4930370};

// The built-in correction surface as a stored tree description.
constexpr int32_t kSurfaceCells = 17, kSurfaceVertices = 10;
// The eight nonzero entries are cuts of one predictor. Each adds two cells and one vertex, so the
// tree grows to 1 + 16 = 17 cells and 2 + 8 = 10 vertices, exactly the capacities above.
constexpr int32_t kSurfaceCutDims[kSurfaceCells] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr double kSurfaceCutValues[kSurfaceCells] = {.3705, .2017, .5591, .1204, .2815, .4536, .7132, 0, 0,
                                                     0,     0,     0,     0,     0,     .8751, 0, 0};
constexpr double kSurfaceValues[2 * kSurfaceVertices] = {
    -9.0572e-2, 4.4844, -1.0856e-2, -0.7736, -5.3718e-2, -0.3495,   2.6152e-2, -0.7286, -5.8387e-2, 0.1611,
    9.5807e-2,  -0.7978, -3.1926e-2, -0.4457, -6.4170e-2, 3.2813e-2, -2.0636e-2, 0.3350, 4.0172e-2, -4.1032e-2};

}  // namespace

double LoessCorrectionSurface(double z) {
  // Regrown once into fixed storage; splitting is deterministic.
  struct Surface {
    int32_t a[kSurfaceCells + 1], lo[kSurfaceCells + 1], hi[kSurfaceCells + 1], cv[(kSurfaceCells + 1) * 2];
    double xi[kSurfaceCells + 1], v[kSurfaceVertices + 1], vval[(kSurfaceVertices + 1) * 2];
    // Points into the arrays of this same object, so a Surface must not be copied or moved.
    Kd kd;
    Surface() {
      kd.d = 1;
      kd.vc = 2;
      kd.ncmax = kSurfaceCells;
      kd.nvmax = kSurfaceVertices;
      kd.a = a;
      kd.lo = lo;
      kd.hi = hi;
      kd.cv = cv;
      kd.xi = xi;
      kd.v = v;
      const double lower = -0.005, upper = 1.005;
      SetBox(kd, &lower, &upper);
      for (int32_t p = 1; p <= kd.nc; ++p)
        if (kSurfaceCutDims[p - 1] != 0) Split(kd, p, 0, kSurfaceCutValues[p - 1]);
      // Value and slope per vertex in order of creation; the offset 2 skips the unused vertex 0.
      for (int32_t i = 0; i < 2 * kSurfaceVertices; ++i) vval[2 + i] = kSurfaceValues[i];
    }
  };
  static const Surface surface;
  double value = 0;
  Interpolate(surface.kd, surface.vval, &z, &value);
  return value;
}

int32_t LoessDeltaApproximation(int32_t n, double trace, int32_t d, int32_t tau, int32_t nsing, int32_t degree,
                                double* delta1, double* delta2) {
  // The formula needs a positive trace and fewer coefficients than observations; tau = n would
  // make 1 - corx zero.
  if (!(trace > 0) || tau >= n || degree < 1 || degree > 2 || d < 1) return kNotConverging;
  const double corx = std::sqrt(double(tau) / n);
  // Places the trace on a scale where trace = n gives 0 and trace = tau gives 1. With n = 100, tau
  // = 6 and trace = 12, corx is 0.245 and z about 0.612.
  double z = (std::sqrt(tau / trace) - corx) / (1 - corx);
  // A z above 1 means a trace below tau, accepted when singular local fits were counted and then
  // cut back to 1.
  if (z < 0 || (z > 1 && nsing == 0)) return kNotConverging;
  z = std::min(1.0, std::max(0.0, z));
  const double c4 = std::exp(LoessCorrectionSurface(z));
  // Three coefficients per predictor count and twelve per degree, with the second delta 24 further
  // on. For d = 2 and degree 2 the rows start at 15 and 39.
  const int32_t base = 3 * (std::min(d, 4) - 1) + 12 * (degree - 1);
  double* out[2] = {delta1, delta2};
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t i = base + 24 * t;
    double c[3];
    for (int32_t r = 0; r < 3; ++r) {
      c[r] = kDeltaTable[i + r];
      // Beyond four predictors the table is continued along the line through its entries for three
      // and four.
      if (d > 4) c[r] += (d - 4) * (kDeltaTable[i + r] - kDeltaTable[i + r - 3]);
    }
    *out[t] = n - trace * std::exp(c[0] * std::pow(z, c[1]) * std::pow(1 - z, c[2]) * c4);
  }
  return kOk;
}

double LoessApproximateTrace(int32_t d, double f) {
  const double g1 = (-0.08125 * d + 0.13) * d + 1.05;
  // An infinite span gives the limit: no enlargement.
  const double grow = f >= g1 ? 0.0 : (g1 - f) / f;
  double t[2];
  // The result is the number of coefficients enlarged by g1 / f for spans below g1. For d = 1 and
  // f = 0.5, g1 is 1.09875, grow 1.1975 and the trace 3 * 2.1975 = 6.5925.
  for (int32_t g = 1; g <= 2; ++g) t[g - 1] = (g == 1 ? d + 1 : Coefficients(d)) * (1 + grow);
  const double dk1 = d + 1, dk2 = Coefficients(d);
  const double alpha = (Coefficients(d) - dk1) / (dk2 - dk1);
  return (1 - alpha) * t[0] + alpha * t[1];
}

int32_t LoessEngineFit(const double* y, const double* x, const double* prior_weights, const double* robust_weights,
                       int32_t d, int32_t n, double span, int32_t degree, const int32_t* square_degrees,
                       double cell_fraction, LoessFitMode mode, LoessEngineResults* results) {
  if (d < 1 || d > kLoessMaxPredictors || n < 1 || degree != 2) return kNotConverging;
  for (int32_t j = 0; j < d; ++j)
    if (square_degrees && square_degrees[j] != 2) return kNotConverging;
  const bool exact = mode == LoessFitMode::kExactTrace;
  Fit F;
  F.n = n;
  F.d = d;
  F.k = Coefficients(d);
  F.f = span;
  F.x = x;
  F.y = y;
  F.weights = exact ? prior_weights : robust_weights;
  // Compared as a real number before the conversion, so an infinite or huge span becomes n without
  // overflowing the integer. With n = 50 and span 0.75, nf is 37.
  const double nf_real = std::floor(double(n) * span);
  F.nf = nf_real >= n ? n : int32_t(nf_real);
  if (F.nf < 1) return kNotConverging;
  const double fc = std::floor(double(n) * cell_fraction);
  const int32_t nvmax = LoessTreeCapacity(n);
  const int32_t stride = d + 1;
  const uint64_t nf = F.nf, k = F.k;

  Blocks b;
  // These two sums must match the takes below term by term, as Blocks checks nothing. The last
  // real term exists for the exact trace alone.
  const uint64_t ints = KdInts(d, nvmax) + 2 * uint64_t(nvmax + 1) + 3 * uint64_t(n);
  const uint64_t reals = KdReals(d, nvmax, nvmax) + 2 * uint64_t(nvmax + 1) * stride + 2 * uint64_t(n) + nf * k + 4 * nf +
                         (exact ? nf * k + stride * k : 0);
  if (!b.Allocate(ints, reals)) {
    b.Release();
    return kNoMemory;
  }
  LayOut(F.kd, b, d, nvmax, nvmax);
  F.kd.pl = b.TakeInts(nvmax + 1);
  F.kd.pu = b.TakeInts(nvmax + 1);
  F.perm = b.TakeInts(n);
  F.psi = b.TakeInts(n);
  F.row_of = b.TakeInts(n);
  F.vval = b.TakeReals(uint64_t(nvmax + 1) * stride);
  F.vval2 = b.TakeReals(uint64_t(nvmax + 1) * stride);
  // A Near takes the room of two doubles, its index being padded to eight bytes.
  F.near = reinterpret_cast<Near*>(b.TakeReals(2 * uint64_t(n)));
  F.design = b.TakeReals(nf * k);
  F.w = b.TakeReals(nf);
  F.wy = b.TakeReals(nf);
  F.qty = b.TakeReals(nf);
  F.unit = b.TakeReals(nf);
  if (exact) {
    F.q1 = b.TakeReals(nf * k);
    F.op = b.TakeReals(stride * k);
  }
  // AddDiagonal expects both at rest: -1 for observations that are not neighbours and zeros in
  // vval2.
  std::fill(F.row_of, F.row_of + n, -1);
  std::fill(F.vval2, F.vval2 + uint64_t(nvmax + 1) * stride, 0.0);
  if (exact) std::fill(results->diagonal, results->diagonal + n, 0.0);

  int32_t code = BuildTree(F, fc);
  // Must follow the tree and precede the first LocalFit, because it uses psi for its own purpose.
  if (code == kOk && exact) code = HoldWhereEvaluated(F);
  // Vertices run from 1 and no splitting happens any more, so nv is fixed here.
  for (int32_t iv = 1; iv <= F.kd.nv && code == kOk; ++iv) {
    double q[kLoessMaxPredictors];
    for (int32_t j = 0; j < d; ++j) q[j] = F.kd.V(iv, j);
    code = LocalFit(F, q, F.vval + int64_t(iv) * stride, exact);
    if (code == kOk && exact) code = AddDiagonal(F, iv, results->diagonal);
  }
  for (int32_t i = 0; i < n && code == kOk; ++i) {
    if (PollUserInterrupt()) {
      code = kInterrupted;
      break;
    }
    double z[kLoessMaxPredictors];
    for (int32_t j = 0; j < d; ++j) z[j] = F.X(i, j);
    code = Interpolate(F.kd, F.vval, z, &results->fitted[i]);
  }
  if (code == kOk) {
    double trace = 0;
    if (exact) {
      for (int32_t i = 0; i < n; ++i) trace += results->diagonal[i];
      if (trace < 0) code = kNotConverging;
    } else {
      trace = LoessApproximateTrace(d, span);
    }
    results->trace = trace;
    if (code == kOk) code = Deltas(n, trace, d, F.k, F.nsing, &results->one_delta, &results->two_delta);
  }
  if (code == kOk) {
    // Prune into the description.
    LoessTree& t = *results->tree;
    const Kd& kd = F.kd;
    t.params[0] = d;
    t.params[1] = n;
    t.params[2] = kd.vc;
    t.params[3] = kd.nc;
    t.params[4] = kd.nv;
    t.params[5] = int32_t(std::min<int64_t>(49 + int64_t(nvmax) * (kd.vc + 3), INT32_MAX));
    t.params[6] = int32_t(std::min<int64_t>(49 + int64_t(nvmax) * (2 * d + 2), INT32_MAX));
    // Cells count from 1 in the tree and from 0 in the description.
    for (int32_t p = 1; p <= kd.nc; ++p) {
      t.cut_dims[p - 1] = kd.a[p];
      t.cut_values[p - 1] = kd.a[p] ? kd.xi[p] : 0.0;
    }
    for (int32_t j = 0; j < d; ++j) {
      // Vertex 1 has the lower bound in all predictors and vertex vc the upper, as SetBox numbers
      // them.
      t.box[j] = kd.V(1, j);
      t.box[d + j] = kd.V(kd.vc, j);
    }
    // Starts one stride in, leaving out the unused vertex 0.
    std::memcpy(t.vertex_values, F.vval + stride, sizeof(double) * uint64_t(kd.nv) * stride);
  }
  b.Release();
  return code;
}

// The description holds no cell corners or vertex coordinates. They are rebuilt by splitting in
// the stored order, which gives the vertices the numbers their stored values belong to.
int32_t LoessEngineEvaluate(const LoessTree& tree, int32_t m, const double* points, double* values) {
  const int32_t d = tree.params[0], n = tree.params[1], vc = tree.params[2], nc = tree.params[3],
                nv = tree.params[4];
  if (d < 1 || d > kLoessMaxPredictors || n < 1 || vc != (1 << d)) return kNotConverging;
  const int32_t nvmax = LoessTreeCapacity(n);
  // Tested before the counts serve as array sizes or loop limits for the stored arrays.
  if (nc < 1 || nc > nvmax || nc > tree.capacity || nv < vc || nv > nvmax || nv > tree.capacity)
    return kNotConverging;
  if (tree.params[5] != 49 + int64_t(nvmax) * (vc + 3) || tree.params[6] != 49 + int64_t(nvmax) * (2 * d + 2))
    return kNotConverging;
  for (int32_t j = 0; j < d; ++j)
    if (!std::isfinite(tree.box[j]) || !std::isfinite(tree.box[d + j]) || !(tree.box[j] < tree.box[d + j]))
      return kNotConverging;
  const int32_t stride = d + 1;
  for (int64_t i = 0; i < int64_t(nv) * stride; ++i)
    if (!std::isfinite(tree.vertex_values[i])) return kNotConverging;

  Blocks b;
  // Room for exactly nc cells, so a description with too many cuts makes Split fail. Vertices may
  // number up to nvmax while growing, and vval, sized by nv, is filled after the counts have been
  // compared.
  if (!b.Allocate(KdInts(d, nc), KdReals(d, nc, nvmax) + uint64_t(nv + 1) * stride)) {
    b.Release();
    return kNoMemory;
  }
  Kd kd;
  LayOut(kd, b, d, nc, nvmax);
  double* vval = b.TakeReals(uint64_t(nv + 1) * stride);
  SetBox(kd, tree.box, tree.box + d);
  int32_t code = kOk;
  for (int32_t p = 1; p <= kd.nc && code == kOk; ++p) {
    const int32_t a = tree.cut_dims[p - 1];
    // a is used as an index into the coordinates, so its range is tested first.
    if (a < 0 || a > d) {
      code = kNotConverging;
      break;
    }
    if (a != 0) {
      const double t = tree.cut_values[p - 1];
      const double lo = kd.V(kd.C(p, 0), a - 1), hi = kd.V(kd.C(p, vc - 1), a - 1);
      // A cut outside its cell would make a cell of no width.
      if (!std::isfinite(t) || !(t > lo && t < hi) || Split(kd, p, a - 1, t) != kOk) code = kNotConverging;
    }
    if (code == kOk && PollUserInterrupt()) code = kInterrupted;
  }
  // With other counts than stored, the vertex values would land on the wrong vertices.
  if (code == kOk && (kd.nc != nc || kd.nv != nv)) code = kNotConverging;
  if (code == kOk) std::memcpy(vval + stride, tree.vertex_values, sizeof(double) * uint64_t(nv) * stride);
  for (int32_t i = 0; i < m && code == kOk; ++i) {
    if (PollUserInterrupt()) {
      code = kInterrupted;
      break;
    }
    double z[kLoessMaxPredictors];
    // A point with an infinite or NaN coordinate gets NaN and the rest go on. A finite point
    // outside the box makes Interpolate fail and ends the call, with the values before it already
    // written.
    bool finite = true;
    for (int32_t j = 0; j < d; ++j) {
      z[j] = points[int64_t(j) * m + i];
      finite = finite && std::isfinite(z[j]);
    }
    if (!finite) {
      values[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    code = Interpolate(kd, vval, z, &values[i]);
  }
  b.Release();
  return code;
}

}  // namespace vornp1
