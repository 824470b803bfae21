// Linear least-squares fits: linfit (basis functions from the worksheet)
// and regress (a multivariate polynomial), the evaluation of a regression
// vector, and the export's one-factor polynomial fit on a grid.
//
// The regression vector, doubles from index 0: 3 (its kind), 3 (header
// elements), the degree n, then the T = binomial(k + n, n) coefficients in
// term order (see Terms).
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/common/grid_export.h"
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

constexpr double kRegressionKind = 3;

// binomial(k + n, n), the number of monomials of degree at most n in k
// factors; saturates at kMaxTerms + 1 so that no count wraps.
constexpr uint64_t kMaxTerms = uint64_t(1) << 32;
uint64_t TermCount(uint32_t k, uint32_t n);

// The exponent table of Terms(k, n): T rows of k exponents, row-major, in
// the fitting order: for k = 1: 1, x, ..., x^n; for n = 1: x1, ..., xk, 1;
// otherwise xk times each term of Terms(k, n - 1), then Terms(k - 1, n) in
// x1 .. x(k-1). Engine memory (one block); null when refused or T > kMaxTerms.
int32_t* BuildTerms(uint32_t k, uint32_t n, uint64_t* count);

// Worksheet entry points. `own` is the function's first own message
// ("must be increasing", "need more data points than parameters",
// "not converging", and for regress "must be integer").
PackErrorCode LinearFit(RealVector* result, const RealVector* x, const RealVector* y, void* f, OwnMessages own);
PackErrorCode Regress(RealVector* result, const PackArray* mx, const RealVector* vy, const int32_t* n,
                      OwnMessages own);

// interp's evaluation of a regression vector v at x (a real scalar or real
// vector) with Mx and My the fitted data; arguments blamed as interp's
// (1 v, 2 Mx, 3 My, 4 x). `own` is regress's own messages.
PackErrorCode RegressInterpolate(double* result, const RealVector* v, const PackArray* mx, const PackArray* my,
                                 const PackAnyValue* x, OwnMessages own);

// The export: fit of the given degree to n points, evaluated on an even grid
// of g points from min x to max x into *out (g doubles from `allocate`).
int32_t PolynomialRegressionOnGrid(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                   int32_t degree, ExportAllocate allocate, ExportFree free, OwnMessages own);

}  // namespace vornp1
