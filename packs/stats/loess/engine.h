// The local regression engine: a k-d tree over the predictors, exact local
// quadratic fits at its vertices, cubic Hermite interpolation between them
// (blended across cell edges for two predictors), the exact or approximate
// trace of the operator matrix and the approximations of the two deltas.
// Codes: 0, 7 (memory), 26 (interrupted), 50 (not converging).
#pragma once
#include <cstdint>

namespace vornp1 {

enum class LoessFitMode { kExactTrace, kApproximateTrace };  // "interpolate/1.approx", "/2.approx"

constexpr int32_t kLoessMaxPredictors = 4;
constexpr int32_t kLoessMinTreeSize = 200;

// The pruned tree a fit leaves behind and an evaluation regrows from.
// params: d, n, vc, nc, nv, integer and real workspace sizes. The arrays
// hold capacity cells (cut dimensions 1-based, 0 for a leaf; cut values),
// the lower then the upper box corner (2d), and capacity vertices of d + 1
// values each (value, then the d slopes).
struct LoessTree {
  int32_t params[7];
  int32_t* cut_dims;
  double* cut_values;
  double* box;
  double* vertex_values;
  int32_t capacity;
};

// Largest tree of a fit of n observations: max(200, n) cells and vertices.
inline int32_t LoessTreeCapacity(int32_t n) { return n > kLoessMinTreeSize ? n : kLoessMinTreeSize; }

struct LoessEngineResults {
  double* fitted;    // n
  double* diagonal;  // n, written in kExactTrace mode only
  LoessTree* tree;
  double trace = 0, one_delta = 0, two_delta = 0;
};

// x is n x d, column-major, already scaled. degree must be 2 and no square
// dropped (the only configuration the pack uses).
int32_t LoessEngineFit(const double* y, const double* x, const double* prior_weights, const double* robust_weights,
                       int32_t d, int32_t n, double span, int32_t degree, const int32_t* square_degrees,
                       double cell_fraction, LoessFitMode mode, LoessEngineResults* results);

// Regrows the tree from its description and evaluates it at m points
// (m x d, column-major, scaled). The description's sizes are checked
// against each other before anything is read through them.
int32_t LoessEngineEvaluate(const LoessTree& tree, int32_t m, const double* points, double* values);

// The published delta approximation for one local degree (1 or 2):
// n observations, trace T, d predictors, tau coefficients of the fitted
// local model, nsing singular local fits. 0 or 50 (z out of range).
int32_t LoessDeltaApproximation(int32_t n, double trace, int32_t d, int32_t tau, int32_t nsing, int32_t degree,
                                double* delta1, double* delta2);
// The built-in correction surface S(z) on [0, 1].
double LoessCorrectionSurface(double z);
// The approximate trace for span f: the degree-2 value (alpha is 1).
double LoessApproximateTrace(int32_t d, double f);

}  // namespace vornp1
