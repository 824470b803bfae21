#include "packs/stats/distributions/special.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vornp1 {

namespace {

constexpr double kLnSqrt2Pi = 0.9189385332046727;  // ln sqrt(2 pi)
constexpr double kLn2Pi = 1.8378770664093453;
constexpr double kEps = 2.220446049250313e-16;       // 2^-52
constexpr double kTiny = 1e-300;                     // keeps Lentz's recurrences off zero
constexpr double kSqrtLnMax = 26.641747557046326;    // sqrt(ln(largest double))

// Stirling's series of ln Gamma(y) - ((y - 1/2) ln y - y + ln sqrt(2 pi)),
// good to the last bit for y >= 15.
double StirlingSeries(double y) {
  const double r = 1.0 / y, r2 = r * r;
  return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 * (1.0 / 1188 -
                r2 * (691.0 / 360360 - r2 * (1.0 / 156)))))));
}

// exp(-x^2) with x^2 split so that its rounding does not enter the exponent.
double ExpMinusSquare(double x) {
  const double xs = std::trunc(x * 16.0) / 16.0;
  const double del = (x - xs) * (x + xs);
  return std::exp(-xs * xs) * std::exp(-del);
}

double ErfSmall(double x) {  // |x| < 0.46875
  const double t = x * x;
  const double p = 242.66795523053176 + t * (21.979261618294153 + t * (6.996383488619135 + t * -0.035609843701815386));
  const double q = 215.0588758698612 + t * (91.1649054045149 + t * (15.082797630407788 + t));
  return x * p / q;
}

double ErfcMid(double x) {  // 0.46875 <= x < 4, without the exp(-x^2) factor
  const double p = 300.4592610201616 + x * (451.9189537118729 + x * (339.3208167343437 + x * (152.9892850469404 +
                   x * (43.162227222056735 + x * (7.2117582508830935 + x * (0.564195517478974 + x * -1.368648573827167e-07))))));
  const double q = 300.4592609569833 + x * (790.9509253278981 + x * (931.3540948506096 + x * (638.9802644656312 +
                   x * (277.58544474398764 + x * (77.00015293522948 + x * (12.782727319629423 + x))))));
  return p / q;
}

double ErfcLarge(double x) {  // x >= 4: erfc(x) x exp(x^2)
  const double t = 1.0 / (x * x);
  const double p = -0.002996107077035422 + t * (-0.04947309106232507 + t * (-0.22695659353968692 +
                   t * (-0.2786613086096478 + t * -0.02231924597341847)));
  const double q = 0.010620923052846792 + t * (0.19130892610782985 + t * (1.051675107067932 +
                   t * (1.9873320181713525 + t)));
  return 0.5641895835477563 + t * p / q;
}

}  // namespace

double ToDouble(long double v) {
  if (v != v) return static_cast<double>(v);
  if (v > static_cast<long double>(DBL_MAX)) return HUGE_VAL;
  if (v < -static_cast<long double>(DBL_MAX)) return -HUGE_VAL;
  return static_cast<double>(v);
}

double LogGamma(double x) {
  if (!(x > 0)) return HUGE_VAL;
  if (x > 2.5e305) return HUGE_VAL;  // beyond, the value itself overflows
  // Shift the argument up to 15 by one product, then Stirling's series.
  double prod = 1.0, y = x;
  while (y < 15.0) {
    prod *= y;
    y += 1.0;
  }
  if (prod != 1.0) y = x + std::round(y - x);  // y = x + shift, exactly as accumulated
  const double lg = (y - 0.5) * std::log(y) - y + kLnSqrt2Pi + StirlingSeries(y);
  return prod == 1.0 ? lg : lg - std::log(prod);
}

// ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi) at n = 1/2, 1, ..., 15,
// to the last bit (50-digit values): whole and half counts are the common
// arguments, and there the difference below loses a few bits.
constexpr double kStirlingHalves[30] = {
    1.5342640972002735e-1, 8.1061466795327258e-2, 5.4814121051917654e-2, 4.1340695955409294e-2,
    3.3162873519936287e-2, 2.7677925684998339e-2, 2.3746163656297496e-2, 2.0790672103765093e-2,
    1.8488450532673185e-2, 1.6644691189821192e-2, 1.5134973221917379e-2, 1.3876128823070748e-2,
    1.2810465242920227e-2, 1.189670994589177e-2,  1.1104559758206917e-2, 1.0411265261972096e-2,
    9.7994161261588033e-3, 9.2554621827127329e-3, 8.7687001341393855e-3, 8.3305634333628713e-3,
    7.9341145643140205e-3, 7.5736754879518408e-3, 7.2445543013203832e-3, 6.9428401072095299e-3,
    6.6652470327076824e-3, 6.4089941880042071e-3, 6.1717122630394576e-3, 5.9513701127588477e-3,
    5.7462165130101157e-3, 5.5547335519628014e-3};

double StirlingError(double n) {
  if (n > 15.0) return StirlingSeries(n);
  if (n <= 0.0) return 0.0;
  const double twice = n + n;
  if (twice == std::floor(twice)) return kStirlingHalves[static_cast<int>(twice) - 1];
  return LogGamma(n + 1.0) - (n + 0.5) * std::log(n) + n - kLnSqrt2Pi;
}

double DevianceTerm(double x, double np) {
  if (x == 0.0) return np;
  if (!(np > 0.0)) return HUGE_VAL;
  if (std::fabs(x - np) < 0.1 * (x + np)) {
    double v = (x - np) / (x + np);
    double s = (x - np) * v;
    double ej = 2.0 * x * v;
    v *= v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v;
      const double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  // In extended range: x ln(x / np) overflows doubles for counts near 1e308.
  const long double lr = std::log(static_cast<long double>(x) / np);
  return ToDouble(static_cast<long double>(x) * lr + np - x);
}

double PoissonTerm(double k, double x) {
  if (k < 0.0) return 0.0;
  if (x == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (k == 0.0) return std::exp(-x);
  if (k < 1.0) return std::exp(k * std::log(x) - x - LogGamma(k + 1.0));
  return std::exp(-StirlingError(k) - DevianceTerm(k, x)) / (2.5066282746310002 * std::sqrt(k));
}

double BinomialTerm(double k, double n, double p, double q) {
  if (p == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (q == 0.0) return k == n ? 1.0 : 0.0;
  if (k < 0.0 || k > n) return 0.0;
  if (k == 0.0) {
    if (n == 0.0) return 1.0;
    const double lc = p < 0.1 ? -DevianceTerm(n, n * q) - n * p : n * std::log(q);
    return std::exp(lc);
  }
  if (k == n) {
    const double lc = q < 0.1 ? -DevianceTerm(n, n * p) - n * q : n * std::log(p);
    return std::exp(lc);
  }
  const double lc = StirlingError(n) - StirlingError(k) - StirlingError(n - k) - DevianceTerm(k, n * p) -
                    DevianceTerm(n - k, n * q);
  const double lf = kLn2Pi + std::log(k) + std::log1p(-k / n);
  return std::exp(lc - 0.5 * lf);
}

double Erf(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return -Erf(-x);
  if (x == 0) return 0.0;
  if (x < 0.46875) return ErfSmall(x);
  if (x <= kSqrtLnMax) return 1.0 - Erfc(x);
  return 1.0;
}

double Erfc(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return 2.0 - Erfc(-x);
  if (x == 0) return 1.0;
  if (x < 0.46875) return 1.0 - ErfSmall(x);
  if (x < 4.0) return ExpMinusSquare(x) * ErfcMid(x);
  if (x <= kSqrtLnMax) return ExpMinusSquare(x) / x * ErfcLarge(x);
  return 0.0;
}

double NormalCdf(double x) {
  if (std::isnan(x)) return x;
  if (x == 0) return 0.5;
  const double z = x / 1.4142135623730951;
  if (x > 0) return (1.0 + Erf(z)) / 2.0;
  return Erfc(-z) / 2.0;
}

double LogNormalCdf(double x) {
  if (x > 0) return std::log1p(-NormalCdf(-x));
  const double z = -x / 1.4142135623730951;
  if (z < 4.0) return std::log(NormalCdf(x));
  if (z > 1e150) return -HUGE_VAL;
  // ln(erfc(z) / 2) from the asymptotic form, finite where erfc underflows.
  const double zs = std::trunc(z * 16.0) / 16.0;
  const double del = (z - zs) * (z + zs);
  return -zs * zs - del - std::log(z) + std::log(ErfcLarge(z)) - M_LN2;
}

double NormalQuantileStart(double p) {
  if (p == 0.5) return 0.0;
  const double q = std::min(p, 1.0 - p);
  const double t = std::sqrt(-2.0 * std::log(q));
  const double r = t - (2.515517 + t * (0.802853 + t * 0.010328)) / (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
  return p >= 0.5 ? r : -r;
}

// Start values for the normal quantile: u / d in the centre as a polynomial
// in 50 d^2 - 1 (d = 1/2 - q, relative error below 1e-13), fitted against
// 30-digit values.
constexpr double kQuantileCentre[9] = {2.9562583471850919e-10, 3.9123392736774645e-9, 5.2191717008737216e-8, 7.2538959063297265e-7, 1.0487176722180871e-5, 0.0001609586904553415, 0.0027355114166036133, 0.057525456462127253, 2.5615693680049266};
struct QuantileSegment {
  double lo, hi;
  double c[11];
};
// Chebyshev fits (degree 10, highest power first) of the upper quantile x
// as a function of t = sqrt(-2 ln q) on t in [lo, hi], mapped to [-1, 1];
// absolute errors below 3e-8.
constexpr QuantileSegment kQuantileTail[4] = {
    {1.1774, 3.0, {-2.4832041704271817e-5, 6.3600657915050401e-5, -9.6655244654638728e-5, 0.00025952570479016574, -0.00078115358764898059, 0.0021886149643373725, -0.0063101147001392685, 0.019063178468244994, -0.060781193138210475, 1.1217426328526888, 1.2112967273957157}},
    {3.0, 8.0, {-4.4209691778618115e-5, 0.00010789073583528365, -0.00014379798299765004, 0.00036169366370097477, -0.001041135941699194, 0.0026643422093964334, -0.0068708622529826251, 0.018246187903009494, -0.050046245112841546, 2.6454096074437838, 5.01155634168649}},
    {8.0, 16.0, {-1.5332840534463905e-6, 4.978686775129946e-6, -1.2019052986517594e-5, 3.9525361075618187e-5, -0.00013510796939504017, 0.00045106369113886498, -0.0015220604051278721, 0.0052304370266779154, -0.018454823714513955, 4.0683062437306981, 11.714357618848924}},
    {16.0, 38.0, {-1.041962479532992e-5, 2.7002867525502477e-5, -4.1557745132472891e-5, 0.00010903574793901949, -0.00031644171252851739, 0.00083968270983829205, -0.0022373625390166294, 0.0060800462513485714, -0.016886847259642125, 11.048795479126811, 26.84360820529464}},
};

template <size_t N>
double Horner(const double (&c)[N], double s) {
  double v = c[0];
  for (size_t i = 1; i < N; ++i) v = v * s + c[i];
  return v;
}

double NormalQuantile(double p) {
  if (std::isnan(p) || !(p > 0.0) || !(p < 1.0)) return std::isnan(p) ? p : (p <= 0.0 ? -HUGE_VAL : HUGE_VAL);
  if (p == 0.5) return 0.0;
  const double q = p < 0.5 ? p : 1.0 - p;  // exact
  double x;
  // One Halley step from the fitted start: the error cubes, so a start
  // within 3e-8 leaves nothing; a second step runs only if the first was large.
  if (q > 0.3) {
    // Near the centre solve erf(u / sqrt 2) / 2 = 1/2 - q for u = |x|; both
    // sides keep their relative precision there.
    const double d = 0.5 - q;
    double u = d * Horner(kQuantileCentre, 50.0 * d * d - 1.0);
    for (int i = 0; i < 8; ++i) {
      const double f = 0.5 * Erf(u / 1.4142135623730951) - d;
      const double dens = 0.3989422804014327 * std::exp(-0.5 * u * u);
      const double du = (f / dens) / (1.0 + u * f / (2.0 * dens));
      u -= du;
      if (std::fabs(du) <= 1e-6 * u) break;
    }
    x = -u;
  } else if (q > 1e-280) {
    const double t = std::sqrt(-2.0 * std::log(q));
    int k = 0;
    while (k < 3 && t > kQuantileTail[k].hi) ++k;
    const QuantileSegment& seg = kQuantileTail[k];
    x = -Horner(seg.c, (2.0 * t - (seg.lo + seg.hi)) / (seg.hi - seg.lo));
    for (int i = 0; i < 8; ++i) {
      const double f = NormalCdf(x) - q;
      const double dens = 0.3989422804014327 * std::exp(-0.5 * x * x);
      const double dx = (f / dens) / (1.0 + x * f / (2.0 * dens));
      x -= dx;
      if (std::fabs(dx) <= 1e-6 * std::fabs(x)) break;
    }
  } else {
    // Far out the tail itself underflows: Halley on ln Phi.
    const double lq = std::log(q);
    x = NormalQuantileStart(q);
    for (int i = 0; i < 20; ++i) {
      const double lc = LogNormalCdf(x);
      const double r = std::exp(-0.5 * x * x - kLnSqrt2Pi - lc);  // phi / Phi
      const double g = lc - lq;
      const double dx = (g / r) / (1.0 + g * (x + r) / (2.0 * r));
      x -= dx;
      if (std::fabs(dx) <= 1e-11 * std::fabs(x)) break;
    }
  }
  return p < 0.5 ? x : -x;
}

bool GammaTails(double x, double a, double* lower, double* upper, double* density) {
  if (density) *density = 0;
  if (!(x > 0)) {
    *lower = 0;
    *upper = 1;
    return true;
  }
  if (x == HUGE_VAL) {
    *lower = 1;
    *upper = 0;
    return true;
  }
  const double front = PoissonTerm(a, x);  // x^a e^-x / Gamma(a + 1)
  if (density) *density = ToDouble(static_cast<long double>(front) * a / x);
  bool settled = false;
  if (x < a + 1.0) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 2000000; ++k) {
      term *= x / (a + k);
      sum += term;
      if (term <= sum * 1e-17) {
        settled = true;
        break;
      }
    }
    *lower = front * sum;
    *upper = 1.0 - *lower;
    return settled;
  }
  // Continued fraction for the upper tail (modified Lentz).
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i < 2000000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 3e-16) {
      settled = true;
      break;
    }
  }
  *upper = a * front * h;
  *lower = 1.0 - *upper;
  return settled;
}

double IncompleteGamma(double x, double a) {
  double lo, up;
  GammaTails(x, a, &lo, &up);
  return lo;
}

namespace {

// I_x(a, b) by its continued fraction, for x below the mean region; *front
// receives x^a y^b / B(a, b).
double BetaFraction(double x, double y, double a, double b, double* front_out) {
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m < 2000000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 3e-16) break;
  }
  // x^a y^b / B(a, b) through the saddle-point form of the binomial term.
  const double front = a * b / (a + b) * BinomialTerm(a, a + b, x, y);
  *front_out = front;
  return front / a * h;
}

}  // namespace

bool BetaTails(double x, double y, double a, double b, double* lower, double* upper, double* density) {
  if (density) *density = 0;
  if (!(x > 0)) {
    *lower = 0;
    *upper = 1;
    return true;
  }
  if (!(y > 0)) {
    *lower = 1;
    *upper = 0;
    return true;
  }
  double front = 0;
  if (x * (a + b + 2.0) > a + 1.0) {
    *upper = BetaFraction(y, x, b, a, &front);
    *lower = 1.0 - *upper;
  } else {
    *lower = BetaFraction(x, y, a, b, &front);
    *upper = 1.0 - *lower;
  }
  if (density) *density = ToDouble(static_cast<long double>(front) / (static_cast<long double>(x) * y));
  return true;
}

double IncompleteBeta(double x, double a, double b) {
  if (!(x > 0)) return 0.0;
  if (!(x < 1)) return 1.0;
  double lo, up;
  BetaTails(x, 1.0 - x, a, b, &lo, &up);
  return lo;
}

namespace {

// Solves L(u) = target for a monotone L by Newton steps kept inside a
// bracket that every evaluation narrows; bisection (or stepping out of an
// open end) whenever Newton would leave it. eval returns false when L is
// not representable (the tail underflowed), which counts as below target.
template <typename Eval>
double SolveMonotone(Eval eval, double target, double u, double ulo, double uhi, bool increasing) {
  for (int it = 0; it < 500; ++it) {
    double l = 0, slope = 0;
    const bool ok = eval(u, &l, &slope);
    if (ok && l == target) return u;
    const bool below = !ok || l < target;
    if (below == increasing) ulo = u; else uhi = u;
    double un = 0;
    bool have = false;
    if (ok && std::isfinite(slope) && slope != 0.0) {
      un = u - (l - target) / slope;
      have = std::isfinite(un) && un > ulo && un < uhi;
    }
    if (!have) {
      const bool lo_open = ulo == -HUGE_VAL, hi_open = uhi == HUGE_VAL;
      if (!lo_open && !hi_open) un = 0.5 * (ulo + uhi);
      else if (lo_open) un = u - std::max(1.0, std::fabs(u));
      else un = u + std::max(1.0, std::fabs(u));
    }
    const double scale = std::max(1.0, std::fabs(u));
    // A Newton step this small leaves an error of its square: done.
    if (have && std::fabs(un - u) <= 1e-9 * scale) return un;
    if (std::fabs(un - u) <= 4 * kEps * scale) return un;
    if (ulo != -HUGE_VAL && uhi != HUGE_VAL && uhi - ulo <= 4 * kEps * scale) return un;
    u = un;
  }
  return u;
}

// Solves I_x(a, b) = p for x in the variable u = ln x, then polishes x.
double SolveBetaLower(double p, double a, double b) {
  double x0 = a / (a + b) + NormalQuantileStart(p) * std::sqrt(a * b / ((a + b) * (a + b) * (a + b + 1.0)));
  double u0;
  if (x0 > 0.0 && x0 < 1.0) {
    u0 = std::log(x0);
  } else {
    // Lower end: I_x ~ x^a / (a B(a, b)).
    const double lbeta = LogGamma(a) + LogGamma(b) - LogGamma(a + b);
    u0 = std::min(-1e-3, (std::log(p) + std::log(a) + lbeta) / a);
  }
  const double lp = std::log(p);
  auto eval = [&](double u, double* l, double* slope) {
    const double x = std::exp(u), y = -std::expm1(u);
    double lo, up, dens;
    BetaTails(x, y, a, b, &lo, &up, &dens);
    if (!(lo > 0)) return false;
    *l = std::log(lo);
    *slope = ToDouble(static_cast<long double>(x) * dens / lo);
    return true;
  };
  const double u = SolveMonotone(eval, lp, std::min(u0, -1e-300), -HUGE_VAL, 0.0, true);
  double x = std::exp(u);
  if (u < -30.0) {  // ln x loses digits of x far out; one step in x restores them
    const double y = -std::expm1(u);
    double lo, up, dens;
    BetaTails(x, y, a, b, &lo, &up, &dens);
    if (dens > 0 && std::isfinite(dens)) {
      const double dx = (lo - p) / dens;
      if (std::fabs(dx) < 1e-6 * x) x -= dx;
    }
  }
  return x;
}

}  // namespace

void InverseBetaPair(double p, double q, double a, double b, double* x, double* y) {
  if (!(p > 0)) {
    *x = 0;
    *y = 1;
    return;
  }
  if (!(q > 0)) {
    *x = 1;
    *y = 0;
    return;
  }
  if (p <= q) {
    *x = SolveBetaLower(p, a, b);
    *y = 1.0 - *x;
  } else {
    *y = SolveBetaLower(q, b, a);  // I_y(b, a) = 1 - p
    *x = 1.0 - *y;
  }
}

double InverseIncompleteBeta(double p, double a, double b) {
  if (p == 0.0 || p == 1.0) return p;
  double x, y;
  InverseBetaPair(p, 1.0 - p, a, b, &x, &y);
  return x;
}

double InverseGammaPair(double p, double q, double a) {
  if (!(p > 0)) return 0.0;
  if (!(q > 0)) return HUGE_VAL;
  if (a == 1.0) return p <= q ? -std::log1p(-p) : -std::log(q);
  // Start value (Wilson-Hilferty for small shapes, a refined cube for
  // larger ones), then a bracketed Newton solve in u = ln x.
  double x0;
  const double z = NormalQuantile(p);
  if (a < 0.5) {
    const double w = 1.0 / (9.0 * a);
    const double v = 1.0 - w + z * std::sqrt(w);
    x0 = 2.0 * a * v * v * v;
    if (!(x0 > 0)) x0 = std::exp(std::log(p) / a);
    if (!(x0 > 0)) x0 = 1e-4;
  } else {
    const double d = 0.5 / a, s = z * std::sqrt(d);
    const double A = ((((-0.0002728484 * s + 0.003135411) * s - 0.009699681) * s + 0.01316872) * s + 0.02618914) * s - 0.2222222;
    const double B = ((-0.00588609 * s + 0.01400483) * s - 0.01091214) * s - 0.02304527;
    const double G = -0.01425296 * s + 0.01264616;
    const double D = (((((5.406674e-05 * s + 3.483789e-05) * s - 0.0007274761) * s + 0.003292181) * s - 0.008729713) * s * s + 0.4714045) * s;
    const double v = 1.0 + D + (A + (B + G * d) * d) * d;
    x0 = a * v * v * v;
    if (!(x0 > 0)) x0 = 1e-4;
  }
  const bool lower_side = p <= q;
  const double target = std::log(lower_side ? p : q);
  auto eval = [&](double u, double* l, double* slope) {
    const double x = std::exp(u);
    double lo, up, dens;
    GammaTails(x, a, &lo, &up, &dens);
    const double t = lower_side ? lo : up;
    if (!(t > 0)) return false;
    *l = std::log(t);
    const double s = ToDouble(static_cast<long double>(x) * dens / t);
    *slope = lower_side ? s : -s;
    return true;
  };
  const double u = SolveMonotone(eval, target, std::log(x0), -HUGE_VAL, HUGE_VAL, lower_side);
  double x = std::exp(u);
  if (std::fabs(u) > 30.0 && std::isfinite(x) && x > 0) {
    double lo, up, dens;
    GammaTails(x, a, &lo, &up, &dens);
    if (dens > 0 && std::isfinite(dens)) {
      const double dx = lower_side ? (lo - p) / dens : (q - up) / dens;
      if (std::fabs(dx) < 1e-6 * x) x -= dx;
    }
  }
  return x;
}

double InverseIncompleteGamma(double p, double a) {
  if (p == 0.0) return 0.0;
  return InverseGammaPair(p, 1.0 - p, a);
}

}  // namespace vornp1
