// Array functions: stack two matrices, cut out (and flip) a block, and the
// complex roots of a polynomial.
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// A complex number in the work arrays: real part, imaginary part.
struct ComplexPair {
  double re, im;
};
ComplexPair ComplexMake(double re, double im);
ComplexPair ComplexAdd(ComplexPair a, ComplexPair b);
ComplexPair ComplexSub(ComplexPair a, ComplexPair b);
ComplexPair ComplexMul(ComplexPair a, ComplexPair b);
ComplexPair ComplexDiv(ComplexPair a, ComplexPair b);  // Smith's method
double ComplexAbs(ComplexPair z);
ComplexPair ComplexSqrt(ComplexPair z);  // the principal root
ComplexPair ComplexScale(double x, ComplexPair z);

// Refines x towards a root of the polynomial a[0..m] (a[k] the coefficient
// of x^k) by Laguerre's method; 0, 26 or `too_many` after 80 iterations.
PackErrorCode Laguerre(const ComplexPair* a, int32_t m, ComplexPair* x, PackErrorCode too_many);

// Worksheet entry points; `own` is the function's first own message.
PackErrorCode Stack(PackArray* result, const PackArray* a, const PackArray* b, OwnMessages own);
PackErrorCode Submatrix(PackArray* result, const PackArray* m, const int32_t* nrl, const int32_t* nrh,
                        const int32_t* ncl, const int32_t* nch, int32_t origin, OwnMessages own);
PackErrorCode PolynomialRoots(PackVector* result, const PackVector* coefficients, OwnMessages own);

}  // namespace vornp1
