// Two-point boundary-value problems by shooting: Newton's method with a
// backtracking line search and a forward-difference Jacobian, whose residual
// integrates the system with the adaptive driver; and the handlers of sbval
// and bvalfit.
#pragma once
#include <cstdint>

#include "packs/ode/efi_glue.h"

namespace ode {

// A residual f[1..n] of the unknowns x[1..n] (1-based work arrays).
using Residual = void (*)(void* ctx, const double* x, double* f);

// Newton's method on x[1..n] from the given guess. check ends as 0 when a
// root was found (or x stopped moving), 1 when the search ended at a local
// minimum of the merit function 0.5 * |f|^2 that is no root. Raises "root
// finder failed" (45 singular Jacobian, 50 line search, 51 iterations).
void Newton(double* x, int32_t n, int32_t* check, Residual fv, void* ctx);

void HandleSbval(EfiValue& result);
void HandleBvalfit(EfiValue& result);

}  // namespace ode
