// Dense least-squares kernels of the local fits: Householder QR, the
// application of its orthogonal factor, and the singular value
// decomposition, with LINPACK's interfaces (arguments by address, 32-bit
// integers, column-major with leading dimensions, 1-based indices). Vector
// operations come from the reference BLAS. They allocate nothing.
#pragma once
#include <cstdint>

namespace vornp1 {

// x (ld x p, n rows used) becomes R above the diagonal and the Householder
// vectors below it; job 0 factors without pivoting, nonzero pivots columns
// as jpvt asks (initial > 0, free 0, final < 0) and returns the order.
void LinpackQrDecompose(double* x, const int32_t* ld, const int32_t* n, const int32_t* p, double* qraux,
                        int32_t* jpvt, double* work, const int32_t* job);

// job "abcde": a Q*y into qy; b..e Q'*y into qty, then c the solution b,
// d the residual rsd, e the fit xb. info: first zero diagonal of R when a
// solution is asked, else 0. x is restored before return.
void LinpackQrApply(double* x, const int32_t* ld, const int32_t* n, const int32_t* k, const double* qraux,
                    const double* y, double* qy, double* qty, double* b, double* rsd, double* xb,
                    const int32_t* job, int32_t* info);

// job "ab": a 0 none, 1 all n, >= 2 min(n, p) left vectors into u; b
// nonzero the right vectors into v. s descending and non-negative; info 0,
// or the index of the first value that did not converge in 30 sweeps.
// u may be the same storage as x.
void LinpackSvd(double* x, const int32_t* ldx, const int32_t* n, const int32_t* p, double* s, double* e,
                double* u, const int32_t* ldu, double* v, const int32_t* ldv, double* work, const int32_t* job,
                int32_t* info);

}  // namespace vornp1
