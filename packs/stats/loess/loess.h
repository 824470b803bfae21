// Local regression for the worksheet: the model record and its fit driver,
// the loess model vector, the `loess` callback, the evaluation behind
// `interp` (vectors of kind 1) and the grid evaluation of LocalRegression.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/framework/arrays.h"
#include "packs/stats/loess/engine.h"

namespace vornp1 {

// Element 0 of a loess model vector: what interp dispatches on.
constexpr double kLoessKind = 1;

// One fit. Every array is owned by the record (LoessSetup, LoessFree).
struct LoessModel {
  int32_t n = 0, p = 0;
  double* y = nullptr;
  double* x = nullptr;  // n x p, column-major
  double* prior_weights = nullptr;
  // model options
  double span = 0.75;
  int32_t degree = 2;
  int32_t normalize = 1;
  int32_t parametric[8] = {};
  int32_t drop_square[8] = {};
  const char* family = "gaussian";
  // control options
  const char* surface = "interpolate";
  const char* statistics = "approximate";
  double cell = 0.2;
  const char* trace_choice = "wait.to.decide";
  int32_t iterations = 4;
  // tree description
  LoessTree tree = {};
  // outputs
  double* fitted = nullptr;
  double* residuals = nullptr;
  double enp = 0, s = 0, one_delta = 0, two_delta = 0;
  double* pseudovalues = nullptr;
  double trace = 0;
  double* diagonal = nullptr;
  double* robust = nullptr;
  double* divisors = nullptr;
};

struct LoessPrediction {
  double* fitted = nullptr;
  double* standard_errors = nullptr;
  double residual_scale = 0;
  double df = 0;
};

int32_t LoessSetup(const double* x, const double* y, int32_t n, int32_t p, LoessModel* model);
int32_t LoessFit(LoessModel* model);
void LoessFree(LoessModel* model);
int32_t LoessPredict(double* points, int32_t m, LoessModel* model, LoessPrediction* prediction, int32_t se);
void LoessPredictionFree(LoessPrediction* prediction);

// Length the model vector must have for n observations and p predictors,
// -1 when its tree sizes are no numbers of that kind.
int64_t LoessModelLength(const double* vector, int32_t n, int32_t p);

// The worksheet callback: (result, Mxy, vz, span).
PackErrorCode LoessCallback(RealVector* result, const PackArray* mxy, const PackVector* vz, const double* span);
// interp's branch for kind 1, with interp's argument numbers.
PackErrorCode LoessInterpolate(double* result, const RealVector* vector, const PackArray* mx, const PackArray* my,
                               const PackAnyValue* x);
// Evaluation of a valid one-predictor vector at m points (an m x 1 matrix).
PackErrorCode LoessEvaluateGrid(RealVector* result, const RealVector* vector, const PackArray* mx,
                                const PackArray* my, const PackArray* points, bool result_supplied);

using LoessAllocateFn = void* (*)(size_t bytes);
using LoessFreeFn = void (*)(void* block, size_t bytes);
// The export's body: fit with span 0.75 and evaluate on g even grid points.
uint32_t LocalRegressionGrid(const double* x, const double* y, uint32_t n, double** out, uint32_t g,
                             LoessAllocateFn allocate, LoessFreeFn free);

}  // namespace vornp1
