// The 64 distribution worksheet functions: argument checks that blame the
// offending argument, boundary values, then the distribution engine.
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// Kind of a worksheet function: random numbers, distribution, quantile, density.
enum DistributionKind { kRandom, kCdf, kQuantile, kDensity };

// The common bodies: a and b are the parameters after the point (an integer
// size arrives converted to a double).
PackErrorCode RandomFunction(uint32_t code, RealVector* result, int32_t n, double a, double b);
PackErrorCode PointFunction(DistributionKind kind, uint32_t code, double* result, double x, double a, double b);

// Entry points with the exact prototypes the bridge calls.
template <uint32_t Code>
PackErrorCode RealRandom1(RealVector* r, const int32_t* n, const double* a) {
  return RandomFunction(Code, r, *n, *a, 0);
}
template <uint32_t Code>
PackErrorCode RealRandom2(RealVector* r, const int32_t* n, const double* a, const double* b) {
  return RandomFunction(Code, r, *n, *a, *b);
}
template <uint32_t Code>
PackErrorCode SizeRandom(RealVector* r, const int32_t* n, const int32_t* sz, const double* b) {
  return RandomFunction(Code, r, *n, *sz, *b);
}
template <DistributionKind Kind, uint32_t Code>
PackErrorCode Point1(double* r, const double* x, const double* a) {
  return PointFunction(Kind, Code, r, *x, *a, 0);
}
template <DistributionKind Kind, uint32_t Code>
PackErrorCode Point2(double* r, const double* x, const double* a, const double* b) {
  return PointFunction(Kind, Code, r, *x, *a, *b);
}
template <DistributionKind Kind, uint32_t Code>
PackErrorCode SizePoint(double* r, const double* x, const int32_t* sz, const double* b) {
  return PointFunction(Kind, Code, r, *x, *sz, *b);
}

}  // namespace vornp1
