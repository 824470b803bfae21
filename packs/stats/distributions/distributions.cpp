#include "packs/stats/distributions/distributions.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "packs/stats/distributions/special.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTwoPow512 = 1.3407807929942597e154;  // bits 5FF0000000000000
constexpr double kTwoPow60 = 1152921504606846976.0;
constexpr double kTwoPow52 = 4503599627370496.0;
const double kLnMax = std::log(DBL_MAX);

// (x - loc) / scale without overflow: beyond the double range it is an
// infinity, which every caller treats as a far tail.
double Standardize(double x, double loc, double scale) {
  if (std::fabs(x) < 1e300 && std::fabs(loc) < 1e300 && scale >= 1e-7) return (x - loc) / scale;
  return ToDouble((static_cast<long double>(x) - loc) / scale);
}

double Affine(double loc, double scale, double z) {
  if (std::fabs(loc) < 1e300 && scale < 1e150 && std::fabs(z) < 1e150) return loc + scale * z;
  return ToDouble(static_cast<long double>(loc) + static_cast<long double>(scale) * z);
}

// "Integer x" of the discrete densities: the whole number nearest x, or -1.
double WholeNumber(double x) {
  if (!(x >= 0)) return -1;
  const double r = std::floor(x + 0.5);
  return std::fabs(x - r) <= std::fabs(x) * kEps ? r : -1;
}

bool IsWhole(double v) { return std::isgreater(v, 0) && v == std::floor(v + 0.5); }

// Beyond this many degrees of freedom Student's t is the normal law through
// t (1 - 1/(4 df)) / sqrt(1 + t^2 / (2 df)), which is exact to O(df^-2);
// the beta fraction would need some sqrt(df) terms.
constexpr double kHugeDf = 1e8;

double StudentAsNormal(double t, double df) {
  const double r = t / std::sqrt(df);
  // Far out, r^2 / 2 alone (its square would overflow).
  const double s = std::fabs(r) > 1e150 ? std::fabs(r) * M_SQRT1_2 : std::sqrt(1 + 0.5 * r * r);
  return t * (1 - 0.25 / df) / s;
}

// Lower tail of Student's t: half the beta tail on the side of the point.
double StudentCdf(double q, double df) {
  // x = df / (df + q^2), y = q^2 / (df + q^2), both without cancellation.
  const long double r = static_cast<long double>(q) / std::sqrt(df);
  const long double r2 = r * r;
  double lo, up;
  if (r2 > 1e300L) {
    // x would underflow: I_x(df/2, 1/2) by its first term, from ln x.
    lo = ExpOf(-0.5L * df * std::log(r2) - LogABeta(df / 2, 0.5));
    return q < 0 ? 0.5 * lo : 1.0 - 0.5 * lo;
  }
  const double x = ToDouble(1.0L / (1.0L + r2));
  const double y = ToDouble(r2 / (1.0L + r2));
  BetaTails(x, y, df / 2, 0.5, &lo, &up);
  return q < 0 ? 0.5 * lo : 0.5 + 0.5 * up;
}

double BetaDensityValue(double x, double y, double a, double b) {
  if (!(x > 0) || !(y > 0)) return 0.0;
  // a b / (a + b) formed so that neither huge nor tiny shapes leave the range.
  const long double v = static_cast<long double>(a / (a + b) * b) * BinomialTermSplit(a, b, x, y) /
                        (static_cast<long double>(x) * y);
  return ToDouble(v);
}

double GammaDensityValue(double x, double a) {
  if (!(x > 0)) return 0.0;
  if (a >= 1.0) return PoissonTerm(a - 1.0, x);
  return ToDouble(static_cast<long double>(PoissonTerm(a, x)) * a / x);
}

}  // namespace

bool IsDistributionCode(uint32_t code) { return code >= 1 && code <= 17 && code != 10; }

bool HasSecondParameter(uint32_t code) {
  switch (code) {
    case kBeta: case kCauchy: case kF: case kLognormal: case kLogistic: case kNormal:
    case kUniform: case kBinomial: case kNegativeBinomial: case kWeibull:
      return true;
    default:
      return false;
  }
}

uint32_t CheckDistributionParameters(uint32_t code, const double* par1, uint32_t n1, const double* par2,
                                     uint32_t n2, uint32_t count) {
  if (!IsDistributionCode(code)) return kMsgUnknownDistribution;
  if (!par1 || n1 == 0) return kMsgNullPointer;
  // Weibull's scale is optional for callers: a missing one reads as 1.
  const bool needs2 = HasSecondParameter(code) && code != kWeibull;
  if (needs2 && (!par2 || n2 == 0)) return kMsgNullPointer;
  auto all = [](const double* v, uint32_t n, auto pred) {
    for (uint32_t i = 0; i < n; ++i)
      if (!pred(v[i])) return false;
    return true;
  };
  // Quiet comparisons: a NaN fails them without raising the invalid
  // exception that the bridge traps.
  auto positive = [](double v) { return std::isgreater(v, 0) && std::isless(v, HUGE_VAL); };
  auto finite = [](double v) { return std::isfinite(v); };
  // Degrees of freedom are halved: the smallest subnormal would become 0.
  auto halvable = [](double v) { return std::isgreater(v / 2, 0) && std::isless(v, HUGE_VAL); };
  switch (code) {
    case kBeta:
      if (!all(par1, n1, positive) || !all(par2, n2, positive)) return kMsgMustBePositive;
      for (uint32_t i = 0; i < n1; ++i)  // each pair's sum must be a double
        for (uint32_t j = 0; j < n2; ++j)
          if (par1[i] > DBL_MAX - par2[j]) return kMsgOutOfRange;
      return 0;
    case kF:
      if (!all(par1, n1, halvable) || !all(par2, n2, halvable)) return kMsgMustBePositive;
      return 0;
    case kWeibull:
      if (!all(par1, n1, positive) || (par2 && !all(par2, n2, positive))) return kMsgMustBePositive;
      return 0;
    case kCauchy: case kLognormal: case kLogistic: case kNormal:
      // The location is unchecked by the original rules; a non-finite one
      // cannot give a number, so it is refused with the scale's message.
      if (!all(par2, n2, positive) || !all(par1, n1, finite)) return kMsgMustBePositive;
      return 0;
    case kStudentT:  // infinite degrees of freedom: the normal law
      return all(par1, n1, [](double v) { return std::isgreater(v / 2, 0); }) ? 0u : uint32_t(kMsgMustBePositive);
    case kChiSquared:
      return all(par1, n1, halvable) ? 0u : uint32_t(kMsgMustBePositive);
    case kExponential: case kGamma: case kPoisson:
      return all(par1, n1, positive) ? 0u : uint32_t(kMsgMustBePositive);
    case kUniform: {
      if (!all(par1, n1, finite) || !all(par2, n2, finite)) return kMsgIllegalInterval;
      if (n2 == 1) {
        for (uint32_t i = 0; i < n1; ++i)
          if (!(par1[i] < par2[0])) return kMsgIllegalInterval;
      } else if (n1 == 1) {
        for (uint32_t i = 0; i < n2; ++i)
          if (!(par1[0] < par2[i])) return kMsgIllegalInterval;
      } else {
        for (uint32_t i = 0; i < count; ++i)
          if (!(par1[i % n1] < par2[i % n2])) return kMsgIllegalInterval;
      }
      return 0;
    }
    case kBinomial:
      if (!all(par1, n1, [](double v) { return IsWhole(v) && v < HUGE_VAL; })) return kMsgMustBePositive;
      if (!all(par2, n2, [](double v) { return std::isgreaterequal(v, 0) && std::islessequal(v, 1); }))
        return kMsgOutOfRange;
      return 0;
    case kNegativeBinomial:
      if (!all(par1, n1, [](double v) { return IsWhole(v) && v < HUGE_VAL; })) return kMsgMustBePositive;
      if (!all(par2, n2, [](double v) { return std::isgreater(v, 0) && std::isless(v, 1); })) return kMsgOutOfRange;
      return 0;
    case kGeometric:
      return all(par1, n1, [](double v) { return std::isgreater(v, 0) && std::isless(v, 1); })
                 ? 0u
                 : uint32_t(kMsgOutOfRange);
    default:
      return kMsgUnknownDistribution;
  }
}

double CdfValue(uint32_t code, double q, double a, double b) {
  if (std::isnan(q)) return kNaN;
  double lo, up;
  switch (code) {
    case kBeta:
      if (q >= 1) return 1.0;
      if (q <= 0) return 0.0;
      BetaTails(q, 1.0 - q, a, b, &lo, &up);
      return lo;
    case kCauchy: {
      const double z = Standardize(q, a, b);
      // Below -1 the complementary angle keeps the small tail's digits.
      if (z < -1.0) return std::atan2(1.0, -z) / M_PI;
      return 0.5 + std::atan2(z, 1.0) / M_PI;
    }
    case kChiSquared:
      if (q <= 0) return 0.0;
      GammaTails(q / 2, a / 2, &lo, &up);
      return lo;
    case kExponential: {
      if (q <= 0) return 0.0;
      if (a > 1 && q > 800 / a) return 1.0;  // also keeps q a from overflowing
      const double t = q * a;
      return t > 800 ? 1.0 : -std::expm1(-t);
    }
    case kF: {
      if (q <= 0) return 0.0;
      const long double qd = static_cast<long double>(q) * a;
      const double x = ToDouble(qd / (qd + b)), y = ToDouble(b / (qd + b));
      BetaTails(x, y, a / 2, b / 2, &lo, &up);
      return lo;
    }
    case kGamma:
      if (q <= 0) return 0.0;
      GammaTails(q, a, &lo, &up);
      return lo;
    case kLognormal:
      if (q <= 0) return 0.0;
      if (q == HUGE_VAL) return 1.0;
      return NormalCdf(Standardize(std::log(q), a, b));
    case kLogistic: {
      const double y = -Standardize(q, a, b);
      return y < kLnMax - 1 ? 1.0 / (1.0 + std::exp(y)) : 0.0;
    }
    case kNormal:
      return NormalCdf(Standardize(q, a, b));
    case kStudentT:
      if (q == 0) return 0.5;
      if (q == HUGE_VAL) return 1.0;
      if (q == -HUGE_VAL) return 0.0;
      if (a > kHugeDf) return NormalCdf(StudentAsNormal(q, a));
      return StudentCdf(q, a);
    case kUniform:
      if (q < a) return 0.0;
      if (q > b) return 1.0;
      if (std::fabs(a) < 1e300 && std::fabs(b) < 1e300) return (q - a) / (b - a);  // q in [a, b]: no overflow
      return ToDouble((static_cast<long double>(q) - a) / (static_cast<long double>(b) - a));
    case kPoisson:
      if (q < 0) return 0.0;
      if (q == HUGE_VAL) return 1.0;
      GammaTails(a, std::floor(q) + 1, &lo, &up);
      return up;
    case kBinomial: {
      if (q < 0) return 0.0;
      const double k = std::floor(q);
      if (k >= a) return 1.0;  // also for k beyond the size
      BetaTails(1.0 - b, b, a - k, k + 1, &lo, &up);
      return lo;
    }
    case kGeometric: {
      if (q < 0) return 0.0;
      if (q == HUGE_VAL) return 1.0;
      const double e = ToDouble((static_cast<long double>(std::floor(q)) + 1) * std::log1p(-a));
      return -std::expm1(e);
    }
    case kNegativeBinomial:
      if (q < 0) return 0.0;
      if (q == HUGE_VAL) return 1.0;
      BetaTails(b, 1.0 - b, a, std::floor(q) + 1, &lo, &up);
      return lo;
    case kWeibull: {
      if (q <= 0) return 0.0;
      if (q == HUGE_VAL) return 1.0;
      const double la = ToDouble(static_cast<long double>(a) * std::log(q / b));
      if (la > 7.0) return 1.0;  // exp(-e^7) is below the last bit of 1
      return -std::expm1(-std::exp(la));
    }
    default:
      return kNaN;
  }
}

double DensityValue(uint32_t code, double x, double a, double b) {
  if (std::isnan(x)) return kNaN;
  if (std::isinf(x)) return 0.0;
  switch (code) {
    case kBeta:
      if (x <= 0 || x >= 1) return 0.0;
      return BetaDensityValue(x, 1.0 - x, a, b);
    case kCauchy: {
      const double z = Standardize(x, a, b);
      if (std::fabs(z) >= 0.5 * kTwoPow512) return 0.0;
      return ToDouble(1.0L / (M_PI * (static_cast<long double>(z) * z + 1.0L)) / b);
    }
    case kChiSquared:
      if (x <= 0) return 0.0;
      return GammaDensityValue(x / 2, a / 2) / 2;
    case kExponential: {
      if (x <= 0) return 0.0;
      const double t = ToDouble(static_cast<long double>(x) * a);
      return t > 800 ? 0.0 : a * std::exp(-t);
    }
    case kF: {
      if (x <= 0) return 0.0;
      const long double xm = static_cast<long double>(x) * a;
      const double p = ToDouble(xm / (b + xm)), q = ToDouble(b / (b + xm));
      const long double v = static_cast<long double>(a) * b / (2.0L * (static_cast<long double>(a) + b)) *
                            BinomialTermSplit(a / 2, b / 2, p, q) / x;
      return ToDouble(v);
    }
    case kGamma:
      return GammaDensityValue(x, a);
    case kLognormal: {
      if (x <= 0) return 0.0;
      const long double z = (static_cast<long double>(std::log(x)) - a) / b;
      if (std::fabs(z) > 1e150L) return 0.0;
      return ToDouble(std::exp(-0.5L * z * z) / (static_cast<long double>(x) * b * 2.5066282746310002L));
    }
    case kLogistic: {
      const double z = Standardize(x, a, b);
      const long double e = std::exp(-std::fabs(static_cast<long double>(z)));
      return ToDouble(e / ((1.0L + e) * (1.0L + e)) / b);
    }
    case kNormal: {
      const long double z = (static_cast<long double>(x) - a) / b;
      if (2 * std::fabs(z) >= kLnMax) return 0.0;
      return ToDouble(0.398942280401432677940L * std::exp(-0.5L * z * z) / b);
    }
    case kStudentT: {
      const double df = a;
      if (df == HUGE_VAL) return DensityValue(kNormal, x, 0, 1);
      if (x == 0) {  // Gamma((df + 1) / 2) / (Gamma(df / 2) sqrt(df pi)), the ratio taken whole
        return std::exp(LogGammaRatio(df / 2, 0.5)) / (std::sqrt(df) * 1.7724538509055160);
      }
      const long double r = static_cast<long double>(x) / std::sqrt(df);
      const long double r2 = r * r;
      const double w = ToDouble(1.0L / (1.0L + r2)), w1 = ToDouble(r2 / (1.0L + r2));
      const long double v = static_cast<long double>(df) / (2.0L * (df + 1.0L)) *
                            BinomialTermSplit(df / 2, 0.5, w, w1) / std::fabs(x);
      return ToDouble(v);
    }
    case kUniform:
      if (x < a || x > b) return 0.0;
      return ToDouble(1.0L / (static_cast<long double>(b) - a));
    case kPoisson: {
      const double k = WholeNumber(x);
      if (k < 0) return 0.0;
      return PoissonTerm(k, a);
    }
    case kBinomial: {
      const double k = WholeNumber(x);
      if (k < 0 || k > a) return 0.0;
      if (b == 1.0) return k == a ? 1.0 : 0.0;
      if (b == 0.0) return k == 0 ? 1.0 : 0.0;
      return BinomialTerm(k, a, b, 1.0 - b);
    }
    case kGeometric: {
      const double k = WholeNumber(x);
      if (k < 0) return 0.0;
      return a * std::exp(ToDouble(static_cast<long double>(k) * std::log1p(-a)));
    }
    case kNegativeBinomial: {
      const double k = WholeNumber(x);
      if (k < 0) return 0.0;
      return a / (a + k) * BinomialTermSplit(a, k, b, 1.0 - b);
    }
    case kWeibull: {
      if (x <= 0) return 0.0;
      const double y = x / b;
      const double ly = std::log(y);
      // In logarithms, so that y^s can neither overflow nor underflow
      // into a wrong zero.
      const long double la = static_cast<long double>(a) * ly;
      if (la > 709.0L) return 0.0;
      const long double ay = std::exp(la);
      const long double lf = std::log(static_cast<long double>(a)) + (static_cast<long double>(a) - 1) * ly - ay -
                             std::log(static_cast<long double>(b));
      return ToDouble(std::exp(lf));
    }
    default:
      return kNaN;
  }
}

namespace {

// The smallest k in [0, cap] with F(k) >= p, from a guess: gallop away from
// the guess until the answer is bracketed, then bisect. With a
// Cornish-Fisher guess this takes a few evaluations of F where a search from
// 0 takes dozens. `poll` asks for a user interrupt before each evaluation.
double DiscreteSearch(uint32_t code, double p, double a, double b, double guess, double cap, bool poll,
                      bool* interrupted) {
  auto reaches = [&](double k, bool* stop) {
    if (poll && PollUserInterrupt()) {
      *stop = true;
      return false;
    }
    return CdfValue(code, k, a, b) >= p;
  };
  bool stop = false;
  guess = std::isfinite(guess) ? std::min(std::max(std::floor(guess), 0.0), cap) : 0.0;
  double lo, hi;  // F(lo) < p (lo = -1: none), F(hi) >= p
  if (reaches(guess, &stop)) {
    hi = guess;
    double step = 1;
    for (;;) {
      if (hi == 0) return 0.0;
      const double t = hi - step;
      if (t < 0) {
        lo = -1;
        break;
      }
      const bool r = reaches(t, &stop);
      if (stop) break;
      if (!r) {
        lo = t;
        break;
      }
      hi = t;
      step *= 2;
    }
  } else {
    if (stop) {
      *interrupted = true;
      return 0.0;
    }
    lo = guess;
    double step = 1;
    for (;;) {
      if (lo >= cap) return cap;
      const double t = std::min(lo + step, cap);
      const bool r = reaches(t, &stop);
      if (stop) break;
      if (r) {
        hi = t;
        break;
      }
      lo = t;
      step *= 2;
    }
  }
  while (!stop && hi - lo > 1) {
    const double mid = std::floor((lo + hi) / 2);
    const bool r = reaches(mid, &stop);
    if (stop) break;
    if (r) hi = mid; else lo = mid;
  }
  if (stop) {
    *interrupted = true;
    return 0.0;
  }
  return hi;
}

// mean + sd (z + skew (z^2 - 1) / 6)
double CornishFisher(double p, double mean, double sd, double skew) {
  const double z = NormalQuantile(p);
  return mean + sd * (z + skew * (z * z - 1) / 6);
}

}  // namespace

double QuantileValue(uint32_t code, double p, double a, double b, bool* interrupted) {
  if (std::isnan(p)) return p;
  const double q = 1.0 - p;
  // The discrete searches compare distribution values with p; a target
  // lowered by 64 ulps keeps a value that equals p in exact arithmetic
  // (such as p^n at 0) from being missed by its last bit.
  const double pf = p * (1 - 64 * kEps);
  double x, y;
  switch (code) {
    case kBeta:
      InverseBetaPair(p, q, a, b, &x, &y);
      return x;
    case kCauchy: {
      // Away from the centre through the reciprocal, which keeps the
      // distance to the pole exact.
      if (p >= 1e-300) {
        double t;
        if (p < 0.25) t = -1.0 / std::tan(M_PI * p);
        else if (p > 0.75) t = 1.0 / std::tan(M_PI * q);
        else t = std::tan(M_PI * (p - 0.5));
        return Affine(a, b, t);
      }
      // pi p is then small enough for 1 / tan to leave the double range.
      const long double t = -1.0L / std::tan(static_cast<long double>(M_PI) * p);
      return ToDouble(static_cast<long double>(a) + static_cast<long double>(b) * t);
    }
    case kChiSquared:
      return ToDouble(2.0L * InverseGammaPair(p, q, a / 2));
    case kExponential:
      if (a >= 1e-300) return -std::log1p(-p) / a;
      return ToDouble(-static_cast<long double>(std::log1p(-p)) / a);
    case kF: {
      double lx;
      InverseBetaPair(p, q, a / 2, b / 2, &x, &y, -1, -1, &lx);
      if (y > 0 && x > 0) return ToDouble(static_cast<long double>(b) * x / (static_cast<long double>(a) * y));
      if (y > 0) return ExpOf(static_cast<long double>(std::log(b)) + lx - std::log(a) - std::log(y));
      return HUGE_VAL;  // y below the smallest double: beyond the double range
    }
    case kGamma:
      return InverseGammaPair(p, q, a);
    case kLognormal: {
      const double e = Affine(a, b, NormalQuantile(p));
      return e < 709.0 ? std::exp(e) : ExpOf(e);
    }
    case kLogistic:
      // ln(p / (1 - p)); 1 - p is exact above one half and harmless below.
      return Affine(a, b, std::log(p / q));
    case kNormal:
      return Affine(a, b, NormalQuantile(p));
    case kStudentT: {
      const double t2 = 2 * std::min(p, q);
      if (!(t2 < 1)) return 0.0;
      if (a > kHugeDf) {  // the inverse of StudentAsNormal
        const double z = NormalQuantile(p), c = 1 - 0.25 / a;
        return z / std::sqrt(c * c - z * z * (0.5 / a));
      }
      // Start from the expansion of t in the normal quantile (good from
      // three degrees of freedom on): x = df / (df + T^2).
      double hx = -1, hy = -1;
      if (a >= 3) {
        const double z = -NormalQuantile(t2 / 2), z2 = z * z, d = a;
        const double t0 = z + (z2 * z + z) / (4 * d) + ((5 * z2 + 16) * z2 + 3) * z / (96 * d * d) +
                          (((3 * z2 + 19) * z2 + 17) * z2 - 15) * z / (384 * d * d * d);
        hx = d / (d + t0 * t0);
        hy = t0 * t0 / (d + t0 * t0);
      }
      double lx;
      InverseBetaPair(t2, 1.0 - t2, a / 2, 0.5, &x, &y, hx, hy, &lx);  // x = df/(df+T^2)
      // Tiny degrees of freedom put x below the smallest double: T from logarithms.
      const double t = x > 1e-300 ? ToDouble(std::sqrt(static_cast<long double>(a) * y / x))
                                  : ExpOf(0.5L * (static_cast<long double>(std::log(a)) + std::log(y) - lx));
      return p < 0.5 ? -t : t;
    }
    case kUniform:
      if (std::fabs(a) < 1e300 && std::fabs(b) < 1e300) return a + p * (b - a);
      return ToDouble(static_cast<long double>(a) + static_cast<long double>(p) * (static_cast<long double>(b) - a));
    case kPoisson: {
      const double sd = std::sqrt(a);
      // Beyond 2^52 neighbouring counts are no longer distinct doubles: the
      // Cornish-Fisher value is the answer to the last representable digit.
      if (a > kTwoPow52) return std::floor(CornishFisher(p, a, sd, 1 / sd) + 0.5);
      return DiscreteSearch(kPoisson, pf, a, 0, CornishFisher(p, a, sd, 1 / sd), kTwoPow60, true, interrupted);
    }
    case kBinomial: {
      if (p == 1.0) return a;
      const double sd = std::sqrt(a * b * (1 - b));
      const double guess = sd > 0 ? CornishFisher(p, a * b, sd, (1 - 2 * b) / sd) : a * b;
      return DiscreteSearch(kBinomial, pf, a, b, guess, a, false, interrupted);
    }
    case kGeometric: {
      const double r = ToDouble(static_cast<long double>(std::log1p(-p)) / std::log1p(-a));
      double k = std::ceil(r) - 1;
      if (k < 0) k = 0;
      // The ratio's rounding can put the result one off either way when it
      // lies next to a whole number; the distribution function settles it.
      // Beyond 2^52 the ratio is a whole number, or beyond every double.
      if (!(r < kTwoPow52)) return std::isinf(r) ? r : std::ceil(r) - 1;
      const double frac = r - std::floor(r);
      if (frac > 1e-9 * std::max(1.0, r) && frac < 1 - 1e-9 * std::max(1.0, r)) return k;
      if (k >= 1 && CdfValue(kGeometric, k - 1, a, 0) >= pf) k -= 1;
      else if (CdfValue(kGeometric, k, a, 0) < pf) k += 1;
      return k;
    }
    case kNegativeBinomial: {
      const double fail = a * (1 - b);
      const double mean = ToDouble(static_cast<long double>(fail) / b);
      const double sd = ToDouble(std::sqrt(static_cast<long double>(fail)) / b);
      if (!(mean < kTwoPow52)) {
        if (!std::isfinite(sd)) return HUGE_VAL;
        const double z = NormalQuantile(p), skew = (2 - b) / std::sqrt(fail);
        const long double g = static_cast<long double>(mean) +
                              static_cast<long double>(sd) * (z + skew * (z * z - 1) / 6);
        return ToDouble(std::floor(g + 0.5L));
      }
      const double guess = CornishFisher(p, mean, sd, (2 - b) / std::sqrt(fail));
      return DiscreteSearch(kNegativeBinomial, pf, a, b, guess, kTwoPow60, false, interrupted);
    }
    case kWeibull: {
      // In extended range: a tiny shape makes ln(-ln(1 - p)) / s leave the
      // double range, and its exponential goes to 0 or an infinity.
      const long double lv = static_cast<long double>(std::log(-std::log1p(-p))) / a;
      if (std::fabs(lv) < 700 && b == 1.0) return std::exp(static_cast<double>(lv));
      return ExpOf(std::log(static_cast<long double>(b)) + lv);
    }
    default:
      return kNaN;
  }
}

namespace {

template <typename Fn>
uint32_t Dispatch(uint32_t code, double* out, uint32_t count, const double* x, uint32_t nx, const double* par1,
                  uint32_t n1, const double* par2, uint32_t n2, Fn fn) {
  if (!IsDistributionCode(code)) return kMsgUnknownDistribution;
  if (count == 0) return 0;
  if (!out || !x || nx == 0) return kMsgNullPointer;
  if (uint32_t e = CheckDistributionParameters(code, par1, n1, par2, n2, count)) return e;
  const bool two = HasSecondParameter(code) && par2 && n2 > 0;
  const double fixed_b = code == kWeibull ? 1.0 : 0.0;
  // Cycling indices, advanced and wrapped rather than divided.
  uint32_t ix = 0, i1 = 0, i2 = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool stop = false;
    out[i] = fn(x[ix], par1[i1], two ? par2[i2] : fixed_b, &stop);
    if (stop) return kMsgInterrupted;
    if (++ix == nx) ix = 0;
    if (++i1 == n1) i1 = 0;
    if (two && ++i2 == n2) i2 = 0;
  }
  return 0;
}

}  // namespace

uint32_t DistributionCdf(uint32_t code, double* out, uint32_t count, const double* q, uint32_t nq,
                         const double* par1, uint32_t n1, const double* par2, uint32_t n2) {
  return Dispatch(code, out, count, q, nq, par1, n1, par2, n2,
                  [code](double v, double a, double b, bool*) { return CdfValue(code, v, a, b); });
}

uint32_t DistributionDensity(uint32_t code, double* out, uint32_t count, const double* x, uint32_t nx,
                             const double* par1, uint32_t n1, const double* par2, uint32_t n2) {
  return Dispatch(code, out, count, x, nx, par1, n1, par2, n2,
                  [code](double v, double a, double b, bool*) { return DensityValue(code, v, a, b); });
}

uint32_t DistributionQuantile(uint32_t code, double* out, uint32_t count, const double* p, uint32_t np,
                              const double* par1, uint32_t n1, const double* par2, uint32_t n2) {
  if (!IsDistributionCode(code)) return kMsgUnknownDistribution;
  if (count > 0 && (!p || np == 0)) return kMsgNullPointer;
  // A NaN probability is no probability at all: its element is NaN.
  for (uint32_t i = 0; i < np; ++i)
    if (!std::isnan(p[i]) && !(p[i] > 0 && p[i] < 1)) return kMsgInvalidProbability;
  return Dispatch(code, out, count, p, np, par1, n1, par2, n2, [code](double v, double a, double b, bool* stop) {
    return QuantileValue(code, v, a, b, stop);
  });
}

}  // namespace vornp1
