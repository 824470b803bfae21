#include "packs/stats/distributions/worksheet.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "packs/stats/distributions/distributions.h"

namespace vornp1 {

namespace {

constexpr double kEps = 2.220446049250313e-16;
constexpr double kLargestShape = 1e12;

PackErrorCode Blame(uint32_t argument, uint32_t message) { return PackError(argument, message); }

// The strict comparison accepts 1 and the double just below it, 1 - 2^-53. The next double above 1
// differs by exactly kEps and fails.
bool NearOne(double v) { return std::fabs(v - 1.0) < kEps; }

// Quiet comparisons: false for a NaN, without the invalid-operation
// exception that an ordered comparison raises and the bridge traps.
bool Lt(double v, double w) { return std::isless(v, w); }
bool Le(double v, double w) { return std::islessequal(v, w); }
bool Gt(double v, double w) { return std::isgreater(v, w); }
bool Ge(double v, double w) { return std::isgreaterequal(v, w); }

// One rule for every function: a parameter that is NaN fails its own check
// and is blamed with its own message; an infinite one cannot give a law
// and is blamed with "out of range" (the bounds of an interval with
// "illegal interval"), except Student's t, whose infinite degrees of
// freedom are the normal law. A location has no check of its own: NaN or
// infinite, it is out of range.
PackErrorCode Positive(uint32_t argument, double v) {
  if (!Gt(v, 0)) return Blame(argument, kMsgMustBePositive);
  return v < HUGE_VAL ? 0 : Blame(argument, kMsgOutOfRange);
}
PackErrorCode Location(uint32_t argument, double v) {
  return std::isfinite(v) ? 0 : Blame(argument, kMsgOutOfRange);
}
// Degrees of freedom enter the engine halved: the smallest subnormal
// would become 0.
PackErrorCode Halvable(uint32_t argument, double v) {
  if (PackErrorCode e = Positive(argument, v)) return e;
  return v / 2 > 0 ? 0 : Blame(argument, kMsgOutOfRange);
}

// The parameter checks of each distribution, in their order.
PackErrorCode CheckParameters(uint32_t code, double a, double b) {
  switch (code) {
    case kNormal: case kCauchy: case kLognormal: case kLogistic:
      if (PackErrorCode e = Location(2, a)) return e;
      return Positive(3, b);
    case kBeta:
      if (PackErrorCode e = Positive(2, a)) return e;
      if (PackErrorCode e = Positive(3, b)) return e;
      return a <= DBL_MAX - b ? 0 : Blame(3, kMsgOutOfRange);  // their sum must be a double
    case kF:
      if (PackErrorCode e = Halvable(2, a)) return e;
      return Halvable(3, b);
    case kBinomial:
      if (!(Ge(b, 0) && Le(b, 1))) return Blame(3, kMsgInvalidProbability);
      return a > 0 ? 0 : Blame(2, kMsgMustBePositive);  // a whole size
    case kStudentT:
      if (!Gt(a, 0)) return Blame(2, kMsgMustBePositive);
      return a / 2 > 0 ? 0 : Blame(2, kMsgOutOfRange);
    case kChiSquared:
      return Halvable(2, a);
    case kExponential: case kGamma: case kPoisson: case kWeibull:
      return Positive(2, a);
    case kGeometric:
      return (Gt(a, 0) && Lt(a, 1)) ? 0 : Blame(2, kMsgInvalidProbability);
    case kNegativeBinomial:
      if (!(a > 0)) return Blame(2, kMsgMustBePositive);  // a whole size
      return (Gt(b, 0) && Le(b, 1)) ? 0 : Blame(3, kMsgInvalidProbability);
    case kUniform:
      if (!std::isfinite(a)) return Blame(2, kMsgIllegalInterval);
      if (!std::isfinite(b)) return Blame(3, kMsgIllegalInterval);
      return a < b ? 0 : Blame(2, kMsgIllegalInterval);
    default:
      return kMsgUnknownDistribution;
  }
}

// One element through the engine with arrays of length 1.
PackErrorCode Engine(DistributionKind kind, uint32_t code, double* result, double x, double a, double b) {
  // Weibull is checked on a alone, and its one-parameter entry passes b = 0, so 1.0 stands in for
  // b here. For codes without a second parameter n2 = 0 gives the engine an empty array.
  const double par2 = code == kWeibull ? 1.0 : b;
  const uint32_t n2 = HasSecondParameter(code) ? 1 : 0;
  uint32_t e = 0;
  switch (kind) {
    case kCdf: e = DistributionCdf(code, result, 1, &x, 1, &a, 1, &par2, n2); break;
    case kQuantile: e = DistributionQuantile(code, result, 1, &x, 1, &a, 1, &par2, n2); break;
    case kDensity: e = DistributionDensity(code, result, 1, &x, 1, &a, 1, &par2, n2); break;
    default: e = kMsgNullPointer; break;
  }
  return e;
}

// Boundary values a function returns itself; `done` says one applied.
PackErrorCode CdfBounds(uint32_t code, double q, double a, double b, double* result, bool* done) {
  *done = true;
  // Every law's limits at the ends of the line.
  if (q == HUGE_VAL) return *result = 1, 0;
  if (q == -HUGE_VAL) return *result = 0, 0;
  switch (code) {
    case kBeta:
      if (q > 1) return *result = 1, 0;
      if (q < 0) return *result = 0, 0;
      break;
    case kBinomial:
      if (q < 0) return *result = 0, 0;
      if (q > a) return *result = 1, 0;
      break;
    case kChiSquared: case kF: case kGamma: case kLognormal: case kWeibull: case kExponential:
      if (q <= 0) return *result = 0, 0;
      break;
    case kGeometric:
      if (q < 0) return *result = 0, 0;
      break;
    case kNegativeBinomial:
      if (q < 0) return *result = 0, 0;
      if (NearOne(b)) return *result = 1, 0;
      break;
    case kPoisson:
      if (q < 0) return *result = 0, 0;
      if (q == 0) return *result = std::exp(-a), 0;
      break;
    case kUniform:
      if (q <= a) return *result = 0, 0;
      if (q >= b) return *result = 1, 0;
      break;
    default:
      break;
  }
  *done = false;
  return 0;
}

PackErrorCode QuantileBounds(uint32_t code, double p, double a, double b, double* result, bool* done) {
  *done = true;
  // Clears done itself because its callers return its result directly and skip the reset at the
  // end of the function.
  auto open = [&](void) -> PackErrorCode {  // p must lie in (0, 1)
    if (!(p > 0 && p < 1)) return Blame(1, kMsgInvalidProbability);
    *done = false;
    return 0;
  };
  switch (code) {
    case kNormal: case kCauchy: case kLogistic: case kStudentT: case kGeometric: case kPoisson: case kWeibull:
      return open();
    case kBeta:
      if (!(p >= 0 && p <= 1)) return Blame(1, kMsgInvalidProbability);
      if (p == 1) return *result = 1, 0;
      if (p == 0) return *result = 0, 0;
      break;
    case kBinomial:  // p was checked before the parameters
      // The largest possible outcome is the size itself. p = 0 is left to the engine.
      if (p == 1) return *result = a, 0;
      break;
    case kChiSquared: case kF: case kGamma: case kLognormal: case kExponential:
      if (!(p >= 0 && p < 1)) return Blame(1, kMsgInvalidProbability);
      if (p == 0) return *result = 0, 0;
      break;
    case kNegativeBinomial:
      // With success certain the whole mass sits at 0, so p = 1 has the answer 0, while another p
      // is refused by blaming b.
      if (NearOne(b)) {
        if (NearOne(p)) return *result = 0, 0;
        return Blame(3, kMsgInvalidProbability);
      }
      return open();
    case kUniform:
      if (!(p >= 0 && p <= 1)) return Blame(1, kMsgInvalidProbability);
      if (p == 0) return *result = a, 0;
      // The double just below 1 also yields b exactly, through NearOne.
      if (NearOne(p)) return *result = b, 0;
      break;
    default:
      break;
  }
  *done = false;
  return 0;
}

PackErrorCode DensityBounds(uint32_t code, double x, double a, double b, double* result, bool* done) {
  *done = true;
  switch (code) {
    case kBeta:
      if (x < 0 || x > 1) return *result = 0, 0;
      break;
    case kBinomial:
      if (x < 0 || x > a) return *result = 0, 0;
      break;
    case kChiSquared: case kExponential: case kF: case kGamma: case kLognormal: case kWeibull:
      if (x <= 0) return *result = 0, 0;
      break;
    case kGeometric: case kPoisson:
      if (x < 0) return *result = 0, 0;
      break;
    case kNegativeBinomial:
      // All mass lies at 0 when success is certain, so the density is 1 there and 0 elsewhere.
      if (NearOne(b)) return *result = (x == 0 ? 1.0 : 0.0), 0;
      break;
    case kUniform:
      if (x < a || x > b) return *result = 0, 0;
      break;
    default:
      break;
  }
  *done = false;
  return 0;
}

}  // namespace

PackErrorCode RandomFunction(uint32_t code, RealVector* result, int32_t n, double a, double b) {
  // The order decides which argument is blamed when several are bad: uniform reports its interval
  // before the count, the others report the count first. The result is untouched until these
  // checks pass.
  if (code == kUniform) {
    if (PackErrorCode e = CheckParameters(code, a, b)) return e;
    if (n <= 0) return Blame(1, kMsgMustBePositive);
  } else {
    if (n <= 0) return Blame(1, kMsgMustBePositive);
    if (PackErrorCode e = CheckParameters(code, a, b)) return e;
  }
  result->length = static_cast<uint32_t>(n);
  if (!AllocResultVector(result)) {
    result->length = 0;
    result->data = nullptr;
    return kMsgNotEnoughMemory;
  }
  // With success certain there are no failures to count, so each sample is 0 and the engine is not
  // asked.
  if (code == kNegativeBinomial && NearOne(b)) {
    for (uint32_t i = 0; i < result->length; ++i) result->data[i] = 0.0;
    return 0;
  }
  const double par2 = code == kWeibull ? 1.0 : b;
  const uint32_t n2 = HasSecondParameter(code) ? 1 : 0;
  if (uint32_t e = DistributionRandom(code, result->data, result->length, &a, 1, &par2, n2)) {
    // Also sets the length to 0, so the caller gets no half-filled vector along with the error.
    FreeResultVector(result);
    return e;
  }
  return 0;
}

// The checks run in their order with quiet comparisons: a NaN point meets
// no boundary and fails no check of its own, and once the parameters have
// passed it gives NaN.
PackErrorCode PointFunction(DistributionKind kind, uint32_t code, double* result, double x, double a, double b) {
  if (code == kBinomial && kind == kQuantile && (Lt(x, 0) || Gt(x, 1))) return Blame(1, kMsgInvalidProbability);
  if (code == kExponential && kind == kCdf && Le(x, 0)) return *result = 0, 0;  // before the rate
  if (code == kExponential && kind == kQuantile && (Lt(x, 0) || Ge(x, 1))) return Blame(1, kMsgInvalidProbability);
  if (PackErrorCode e = CheckParameters(code, a, b)) return e;
  // The incomplete beta function's fraction needs about sqrt(shape) terms;
  // beyond 1e12 it cannot settle, and a value it gave would be wrong.
  if ((code == kBeta || code == kF) && (kind == kCdf || kind == kQuantile)) {
    if (a > kLargestShape) return Blame(2, kMsgOutOfRange);
    if (b > kLargestShape) return Blame(3, kMsgOutOfRange);
  }
  if (std::isnan(x)) {
    *result = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  bool done = false;
  PackErrorCode e = 0;
  switch (kind) {
    case kCdf: e = CdfBounds(code, x, a, b, result, &done); break;
    case kQuantile: e = QuantileBounds(code, x, a, b, result, &done); break;
    case kDensity: e = DensityBounds(code, x, a, b, result, &done); break;
    default: return kMsgNullPointer;
  }
  if (e || done) return e;
  return Engine(kind, code, result, x, a, b);
}

}  // namespace vornp1
