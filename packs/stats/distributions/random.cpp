// Random deviates, all built on the engine's uniform numbers (BridgeTable
// entry 13). The pack keeps no seed; only the Poisson and binomial
// generators remember constants derived from their last parameters.
#include <cfloat>
#include <cmath>

#include "packs/stats/distributions/distributions.h"
#include "packs/stats/distributions/special.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

namespace {

constexpr double kTwoPow52 = 4503599627370496.0;

struct PoissonState {
  double mu = -1;  // the integer mean the constants belong to
  double delta, m, c1, c2, c3, c4, c, lgmu1, lnmu;
} g_poisson;

struct WaitingState {
  double n = -1, p = -1, q = 0;
} g_waiting;

struct RejectionState {
  double n = -1, g = -1;
  double a, b, p, q, v, d1, d2, s1, s2, e1, e2, k, a1, a2, a3, a4, lf0;
} g_rejection;

// The multiplication method, for small means.
double PoissonMultiplication(double lambda) {
  const double l = std::exp(-lambda);
  double prod = 1.0, k = -1;
  do {
    prod *= UniformDeviate();
    k += 1;
  } while (prod >= l);
  return k;
}

// Devroye's rejection method around the mode, for an integer mean mu >= 8.
double PoissonRejection(double mu) {
  PoissonState& s = g_poisson;
  if (s.mu != mu) {
    s.mu = mu;
    s.delta = std::max(6.0, std::min(mu, std::floor(std::sqrt(2 * mu * std::log(mu * 40.74366543152521)))));
    s.m = 2 * mu + s.delta;
    s.c1 = std::sqrt(mu * M_PI / 2);
    s.c2 = s.c1 + std::sqrt(s.m * M_PI / 4) * std::exp(1 / s.m);
    s.c3 = s.c2 + 1;
    s.c4 = s.c3 + 1.0129030479320018;
    s.c = s.c4 + (2 * s.m / s.delta) * std::exp(-s.delta * (1 + s.delta / 2) / s.m);
    s.lgmu1 = LogGamma(mu + 1);
    s.lnmu = std::log(mu);
  }
  for (;;) {
    const double u = UniformDeviate(), v = UniformDeviate();
    const double sv = u * s.c, e = -std::log(v);
    double x, w;
    if (sv <= s.c1) {
      const double n = NormalDeviate();
      const double y = -std::fabs(n) * std::sqrt(mu);
      x = std::floor(y);
      if (x < -mu) continue;
      w = -(e + n * n / 2);
    } else if (sv <= s.c2) {
      const double n = NormalDeviate();
      const double y = 1 + std::fabs(n) * std::sqrt(s.m / 2);
      x = std::ceil(y);
      if (x > s.delta) continue;
      w = -(e + y * (y - 2) / s.m);
    } else if (sv <= s.c3) {
      x = 0;
      w = -e;
    } else if (sv <= s.c4) {
      x = 1;
      w = -e;
    } else {
      const double v2 = UniformDeviate();
      const double y = s.delta - (2 * s.m / s.delta) * std::log(v2);
      x = std::ceil(y);
      w = -(e + s.delta * (1 + y / 2) / s.m);
    }
    // ln(mu^X mu! / (mu + X)!) <= -X (X + 1) / (2 mu) for X >= 0, and the
    // same bound holds from above for X < 0.
    const double a = x * (x + 1) / (2 * mu);
    if (x >= 0 && w <= -a) return x + mu;
    if (x < 0 && w > -a) continue;
    if (w <= s.lgmu1 + x * s.lnmu - LogGamma(mu + x + 1)) return x + mu;
  }
}

// Squeeze bounds of ln(f(a + X) / f(a)) for X >= 0 of a binomial whose mode
// a = n p is whole, b = n q; X < 0 is the same with the roles of (a, p)
// and (b, q) exchanged. Returns +1 accept, -1 reject, 0 undecided.
int BinomialSqueeze(double x, double w, double a, double b, double p, double q, double v) {
  const double t = x * (x + 1), u = x * (x - 1);
  const double k1 = 12 * a * a, k2 = 12 * b * b;
  if (w > -(t / (x + 2 * a) + u / (2 * b))) return -1;
  const double ww = t * (2 * x + 1) / k1 - u * (2 * x - 1) / k2;
  const double h = x * (x + q - p) / (2 * v);
  if (w > ww - h) return -1;
  if (w <= ww - (u * u / (k2 * (b - x + 1)) + t * t / (a * k1)) - h) return 1;
  return 0;
}

}  // namespace

void ResetGeneratorState() {
  g_poisson = PoissonState{};
  g_waiting = WaitingState{};
  g_rejection = RejectionState{};
}

double UniformDeviate() {
  long double u = 0.5L;
  if (g_bridge && g_bridge->EngineUniformRandom) u = g_bridge->EngineUniformRandom();
  if (std::isnan(u)) return 0.5;
  double d = static_cast<double>(u);
  // Rounding to double must not reach the ends: the generators take
  // logarithms of U and of 1 - U.
  if (!(d > 0)) d = DBL_MIN;
  if (!(d < 1)) d = 1.0 - 1.1102230246251565e-16;
  return d;
}

double NormalDeviate() {
  for (;;) {
    const double u = UniformDeviate(), v = UniformDeviate();
    const double x = 1.7155277699214135 * (v - 0.5) / u;
    const double t = x * x / 4;
    if (t <= 1 - u || t <= -std::log(u)) return x;
  }
}

double GammaDeviate(double a) {
  const double k = std::floor(a);
  if (a == k && k <= 10) {
    double s = 0;  // sum of logarithms: the product could underflow
    for (int i = 0; i < static_cast<int>(k); ++i) s -= std::log(UniformDeviate());
    return s;
  }
  if (a - k == 0.5 && k <= 5) {
    const double n = NormalDeviate();
    double s = n * n / 2;
    for (int i = 0; i < static_cast<int>(k); ++i) s -= std::log(UniformDeviate());
    return s;
  }
  if (a <= 1) {
    for (;;) {
      const double u = UniformDeviate(), v = UniformDeviate();
      // u^(1/a) from logarithms: 1/a overflows for a subnormal shape, and
      // the power then underflows to 0, the law's limit.
      const double x = ExpOf(static_cast<long double>(std::log(u)) / a), y = std::pow(v, 1 / (1 - a));
      if (x + y <= 1 && x + y > 0) {
        const double w = UniformDeviate();
        return -std::log(w) * x / (x + y);
      }
    }
  }
  if (a > 1e15) {
    // Wilson and Hilferty's cube of a normal deviate, exact to O(1/a); the
    // rejection method's constants would overflow near the top of the range.
    const long double w = 1.0L / (9.0L * a);
    const long double v = 1.0L - w + NormalDeviate() * std::sqrt(w);
    return ToDouble(a * v * v * v);
  }
  const double b = a - 1, c = 3 * a - 0.75;
  for (;;) {
    const double u = UniformDeviate();
    const double w = u * (1 - u);
    const double y = (u - 0.5) * std::sqrt(c / w);
    const double x = b + y;
    if (!(x > 0)) continue;
    const double v = UniformDeviate();
    const double z = 64 * v * v * w * w * w;
    if (z <= 1 - 2 * y * y / x || std::log(z) <= 2 * (b * std::log(x / b) - y)) return x;
  }
}

double PoissonDeviate(double lambda) {
  if (!(lambda > 0)) return 0.0;
  if (lambda < 8) return PoissonMultiplication(lambda);
  // Beyond 2^52 the counts are no longer whole numbers in doubles; the
  // normal approximation is then exact to the last representable digit.
  if (lambda > kTwoPow52) return std::floor(lambda + std::sqrt(lambda) * NormalDeviate() + 0.5);
  // The rejection envelope is exact for an integer mean; a fractional rest
  // is a separate Poisson count (a sum of Poissons is Poisson).
  const double mu = std::floor(lambda);
  double x = PoissonRejection(mu);
  if (lambda > mu) x += PoissonMultiplication(lambda - mu);
  return x;
}

double BinomialWaitingTime(double n, double p) {
  if (g_waiting.n != n || g_waiting.p != p) {
    g_waiting.n = n;
    g_waiting.p = p;
    g_waiting.q = -std::log1p(-p);
  }
  double sum = 0;
  for (double k = 0; k < n; k += 1) {
    sum += -std::log(UniformDeviate()) / (n - k);
    if (sum > g_waiting.q) return k;
  }
  return n;
}

// Devroye's binomial rejection; p = g / n with g = n p whole.
double BinomialRejection(double n, double p) {
  RejectionState& s = g_rejection;
  const double g = std::floor(n * p + 0.5);
  if (s.n != n || s.g != g) {
    s.n = n;
    s.g = g;
    s.a = g;
    s.b = n - g;
    s.p = g / n;
    s.q = s.b / n;
    s.v = s.a * s.b / n;
    // The argument of the first logarithm is 128 n p / (81 pi q): with a
    // over b it fell below 1 and the root went negative.
    const double l1 = std::log(0.5030082152040148413 * s.a / s.q);
    const double l2 = std::log(40.74366543152521 * s.b / s.p);
    s.d1 = std::floor(std::max(1.0, l1 > 0 ? std::sqrt(s.v * l1) : 0.0));
    s.d2 = std::floor(std::max(1.0, l2 > 0 ? std::sqrt(s.v * l2) : 0.0));
    const double sv = std::sqrt(s.v);
    s.s1 = sv * (1 + s.d1 / (4 * s.a));
    s.s2 = sv * (1 + s.d2 / (4 * s.b));
    s.e1 = s.d1 / (2 * s.s1 * s.s1);
    s.e2 = s.d2 / (2 * s.s2 * s.s2);
    s.k = 2 * s.d1 / s.a;
    s.a1 = 1.2533141373155003 * s.s1 * std::exp(s.k);
    s.a2 = s.a1 + 1.2533141373155003 * s.s2;
    s.a3 = s.a2 + std::exp(s.d1 * (1 / s.b - s.e1)) / s.e1;
    s.a4 = s.a3 + std::exp(-s.d2 * s.e2) / s.e2;
    s.lf0 = std::log(BinomialTerm(s.a, n, s.p, s.q));
  }
  for (;;) {
    const double sv = UniformDeviate() * s.a4;
    double x, w;
    if (sv <= s.a1) {
      const double nd = NormalDeviate();
      const double y = s.s1 * std::fabs(nd);
      if (y >= s.d1) continue;
      x = std::floor(y);
      if (x > s.b) continue;
      const double v = UniformDeviate();
      w = std::log(v) - nd * nd / 2 + s.k;
    } else if (sv <= s.a2) {
      const double nd = NormalDeviate();
      const double y = s.s2 * std::fabs(nd);
      if (y >= s.d2) continue;
      x = std::floor(-y);
      if (x < -s.a) continue;
      const double v = UniformDeviate();
      w = std::log(v) - nd * nd / 2;
    } else if (sv <= s.a3) {
      const double v = UniformDeviate();
      const double y = s.d1 - std::log(v) / s.e1;
      x = std::floor(y);
      if (x > s.b) continue;
      const double v2 = UniformDeviate();
      w = std::log(v2) - s.e1 * y + s.d1 / s.b;
    } else {
      const double v = UniformDeviate();
      const double y = s.d2 - std::log(v) / s.e2;
      x = std::floor(-y);
      if (x < -s.a) continue;
      const double v2 = UniformDeviate();
      w = std::log(v2) - s.e2 * y;
    }
    const int squeeze = x >= 0 ? BinomialSqueeze(x, w, s.a, s.b, s.p, s.q, s.v)
                               : BinomialSqueeze(-x, w, s.b, s.a, s.q, s.p, s.v);
    if (squeeze < 0) continue;
    if (squeeze > 0) return x + s.a;
    const double f = BinomialTerm(s.a + x, n, s.p, s.q);
    if (f > 0 && w <= std::log(f) - s.lf0) return x + s.a;
  }
}

double BinomialDeviate(double n, double p) {
  if (p > 0.5) return n - BinomialDeviate(n, 1 - p);
  if (n * p <= 7) return BinomialWaitingTime(n, p);
  const double g = std::floor(n * p);
  const double pp = g / n;
  const double x = BinomialRejection(n, pp);
  if (x != n && p != pp) return x + BinomialWaitingTime(n - x, (p - pp) / (1 - pp));
  return x;
}

double RandomValue(uint32_t code, double a, double b) {
  switch (code) {
    case kBeta:
      // Shapes so small that both gamma deviates underflow to 0 again and
      // again leave the law's limit: all mass at 0 and 1.
      for (int tries = 0; tries < 16; ++tries) {
        const double x = GammaDeviate(a), y = GammaDeviate(b);
        const long double s = static_cast<long double>(x) + y;  // two deviates near the top could overflow
        if (s > 0) return ToDouble(x / s);
      }
      return UniformDeviate() * (a + b) < a ? 1.0 : 0.0;
    case kCauchy:
      return ToDouble(static_cast<long double>(a) +
                      static_cast<long double>(b) * std::tan(M_PI * (UniformDeviate() - 0.5)));
    case kChiSquared:
      return 2 * GammaDeviate(a / 2);
    case kExponential:
      return ToDouble(-static_cast<long double>(std::log(UniformDeviate())) / a);
    case kF:
      for (int tries = 0; tries < 16; ++tries) {
        const double x = GammaDeviate(a / 2), y = GammaDeviate(b / 2);
        if (y > 0) return ToDouble((static_cast<long double>(x) / a) / (static_cast<long double>(y) / b));
      }
      return HUGE_VAL;  // a denominator that keeps underflowing: beyond every double
    case kGamma:
      return GammaDeviate(a);
    case kLognormal:
      return ExpOf(static_cast<long double>(a) + static_cast<long double>(b) * NormalDeviate());
    case kLogistic: {
      const double u = UniformDeviate();
      return ToDouble(static_cast<long double>(a) -
                      static_cast<long double>(b) * (static_cast<long double>(std::log1p(-u)) - std::log(u)));
    }
    case kNormal:
      return ToDouble(static_cast<long double>(a) + static_cast<long double>(b) * NormalDeviate());
    case kStudentT:
      if (a == HUGE_VAL) return NormalDeviate();
      // One beta deviate G(1/2) / (G(1/2) + G(df/2)): the numerator's gamma
      // deviate is the one in the denominator.
      for (int tries = 0;; ++tries) {
        const double x = GammaDeviate(0.5), y = GammaDeviate(a / 2);
        if (!(y > 0) && tries < 16) continue;
        const double t = y > 0 ? ToDouble(std::sqrt(static_cast<long double>(a) * x / y)) : HUGE_VAL;
        return UniformDeviate() > 0.5 ? t : -t;
      }
    case kUniform:
      return ToDouble(static_cast<long double>(a) +
                      static_cast<long double>(UniformDeviate()) * (static_cast<long double>(b) - a));
    case kPoisson:
      return PoissonDeviate(a);
    case kBinomial:
      return BinomialDeviate(a, b);
    case kGeometric: {
      const double r = ToDouble(static_cast<long double>(std::log(UniformDeviate())) / std::log1p(-a));
      return std::ceil(r) - 1;
    }
    case kNegativeBinomial: {
      const long double mean = static_cast<long double>(GammaDeviate(a)) * (1.0L - b) / b;
      return PoissonDeviate(ToDouble(std::fmin(mean, static_cast<long double>(DBL_MAX) / 4)));
    }
    case kWeibull: {
      const long double e = -static_cast<long double>(std::log(UniformDeviate()));
      return ExpOf(std::log(static_cast<long double>(b)) + std::log(e) / a);
    }
    default:
      return 0.0;
  }
}

uint32_t DistributionRandom(uint32_t code, double* out, uint32_t count, const double* par1, uint32_t n1,
                            const double* par2, uint32_t n2) {
  if (uint32_t e = CheckDistributionParameters(code, par1, n1, par2, n2, count)) return e;
  if (count > 0 && !out) return kMsgNullPointer;
  const bool two = HasSecondParameter(code) && par2 && n2 > 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double a = par1[i % n1];
    const double b = two ? par2[i % n2] : (code == kWeibull ? 1.0 : 0.0);
    out[i] = RandomValue(code, a, b);
    if (PollUserInterrupt()) return kMsgInterrupted;
  }
  return 0;
}

}  // namespace vornp1
