// The singular value decomposition engine of the linear least-squares fits.
#pragma once
#include <cstdint>

#include "pack/pack.h"

namespace vornp1 {

// Fills values[1..m] with the basis functions at x; 0 or an error code.
using BasisFunction = PackErrorCode (*)(void* context, double x, double* values, int32_t m);

// Solves the weighted least-squares problem min sum_i ((y[i] - sum_j a[j]
// basis_j(x[i])) / sigma[i])^2 for a[1..m] by the decomposition u = U W V^T
// of the design matrix (Golub-Reinsch). x, y, sigma hold [1..n]; u is an
// n x m work matrix, v m x m, w m, all indexed from 1 (n >= m). Singular
// values below 1e-13 of the largest are dropped. Returns 0, 7, 26, the
// basis function's error, or `not_converging` (the calling function's own
// message) when a singular value is not found in 30 iterations. A design
// matrix or data holding NaN or infinities gives NaN coefficients.
PackErrorCode LeastSquaresFit(const double* x, const double* y, const double* sigma, int32_t n, double* a,
                              int32_t m, double** u, double** v, double* w, BasisFunction basis,
                              void* context, PackErrorCode not_converging);

}  // namespace vornp1
