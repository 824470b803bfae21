// Interpolating cubic splines through one- or two-dimensional data and
// their evaluation.
//
// The spline vector, doubles from index 0: 0 (its kind), 3 (header
// elements), the end condition (0 linear, 1 parabolic, 2 cubic ends), then
// the second derivatives at the knots: n of them for one-dimensional data,
// n blocks of n for two-dimensional data (block j for column j of My).
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/framework/arrays.h"
#include "packs/stats/regression/regression.h"

namespace vornp1 {

constexpr double kSplineKind = 0;
enum SplineEnd : int32_t { kLinearEnds = 0, kParabolicEnds = 1, kCubicEnds = 2 };

// Second derivatives M[0..n-1] of the spline through (x[i], y[i]), n >= 3,
// x strictly increasing, with end condition `end` (any other code counts
// as linear ends). 0, 7 or 26.
PackErrorCode SplineCoefficients(const double* x, const double* y, int32_t n, int32_t end, double* M);

// The spline's value at t; outside the knots the end interval's cubic goes on.
double SplineValue(const double* M, const double* x, const double* y, int32_t n, double t);

// lspline, pspline, cspline.
PackErrorCode SplineFit(RealVector* result, const PackArray* mx, const PackArray* my, int32_t end);
template <int32_t End>
PackErrorCode SplineEntry(RealVector* result, const PackArray* mx, const PackArray* my) {
  return SplineFit(result, mx, my, End);
}

// interp's evaluation of a spline vector (arguments numbered as interp's).
PackErrorCode SplineInterpolate(double* result, const RealVector* v, const PackArray* mx, const PackArray* my,
                                const PackAnyValue* x);

// The export: natural spline through n points evaluated on an even grid of
// g points from min x to max x into *out (g doubles from `allocate`).
int32_t SplineInterpolationOnGrid(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                  ExportAllocate allocate, ExportFree free);

}  // namespace vornp1
