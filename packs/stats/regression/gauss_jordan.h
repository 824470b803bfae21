// Gauss-Jordan elimination with full pivoting, used by the nonlinear fit.
#pragma once
#include <cstdint>

#include "pack/pack.h"

namespace vornp1 {

// Solves a X = b in place: a[1..n][1..n] becomes its inverse and
// b[1..n][1..m] the solution (work matrices indexed from 1, as
// AllocRealMatrix makes them). Returns 0, 7 (work vectors refused),
// 26 (interrupted) or `singular`, the caller's own singular-matrix error,
// which is passed in rather than read from a library-wide variable so that
// a nested fit cannot overwrite it. n < 1 does nothing and returns 0.
PackErrorCode GaussJordanEliminate(double** a, int32_t n, double** b, int32_t m, PackErrorCode singular);

}  // namespace vornp1
