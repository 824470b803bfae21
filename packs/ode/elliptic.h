// Elliptic equations on a square grid: successive over-relaxation of the
// general five-point difference equation, the full multigrid method for
// Poisson's equation, and the handlers of relax and multigrid. Grids are
// 1-based work matrices from the call memory.
#pragma once
#include <cstdint>

#include "packs/ode/efi_glue.h"

namespace ode {

// Solves a u[j+1][l] + b u[j-1][l] + c u[j][l+1] + d u[j][l-1] + e u[j][l] = f
// at the interior points of the n x n grid u (its boundary kept) by
// red-black over-relaxation with Chebyshev acceleration, rjac being the
// spectral radius of the Jacobi iteration. Stops when the residual falls
// below 1e-5 of the start's; a start that satisfies the equations exactly
// (so also a grid without interior) is returned as it is. Raises "too many
// iterations" after 1000 iterations.
void Sor(double* const* a, double* const* b, double* const* c, double* const* d, double* const* e,
         double* const* f, double** u, int32_t n, double rjac);

// The levels of the multigrid for an n x n grid, g with n = 2^g + 1:
// raises "(rows - 1) must be a power of 2" for any other n and "matrix too
// large" beyond 15 levels.
int32_t MultigridLevels(int64_t n);

// Full multigrid with ncycle V-cycles per level for u_xx + u_yy = source on
// the unit square, u = 0 on the boundary: u holds the source on entry and
// the solution on return. n = 2^g + 1, 2 <= g <= 15.
void Mglin(double** u, int32_t n, int64_t ncycle);

void HandleRelax(EfiValue& result);
void HandleMultigrid(EfiValue& result);

}  // namespace ode
