#include "packs/stats/distributions/special.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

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

double ExpOf(long double v) {
  if (v > 709.8L) return HUGE_VAL;
  if (v < -746.0L) return 0.0;
  return ToDouble(std::exp(v));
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
// to the last bit (tools/stats_constants.py): whole and half counts are the common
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
  // The term is of degree 1 in (x, np): halved, x + np cannot overflow.
  if (x > 1e307 || np > 1e307) return ToDouble(2.0L * DevianceTerm(0.5 * x, 0.5 * np));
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
  // Small counts need no more than doubles: the term's absolute error,
  // which is what its exponential feels, stays near the last bit.
  if (x < 16.0 && np < 16.0 && x > 1e-280 && np > 1e-280) return x * std::log(x / np) + np - x;
  // In extended range: x ln(x / np) overflows doubles for counts near 1e308,
  // and a large term needs its absolute error kept small.
  const long double lr = std::log(static_cast<long double>(x) / np);
  return ToDouble(static_cast<long double>(x) * lr + np - x);
}

double PoissonTerm(double k, double x) {
  if (k < 0.0) return 0.0;
  if (x == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (k == 0.0) return std::exp(-x);
  if (k < 1.0) return std::exp(k * std::log(x) - x - LogGammaRatio(1.0, k));
  return std::exp(-StirlingError(k) - DevianceTerm(k, x)) / (2.5066282746310002 * std::sqrt(k));
}

double BinomialTermSplit(double k, double m, double p, double q) {
  const double n = k + m;
  if (p == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (q == 0.0) return m == 0.0 ? 1.0 : 0.0;
  if (k < 0.0 || m < 0.0) return 0.0;
  // The exponents are summed in extended range: two deviance terms near the
  // top of the double range would overflow their sum.
  if (k == 0.0) {
    if (m == 0.0) return 1.0;
    const long double lc = p < 0.1 ? -static_cast<long double>(DevianceTerm(n, n * q)) - n * p : n * std::log(q);
    return ExpOf(lc);
  }
  if (m == 0.0) {
    const long double lc = q < 0.1 ? -static_cast<long double>(DevianceTerm(n, n * p)) - n * q : n * std::log(p);
    return ExpOf(lc);
  }
  const double d1 = DevianceTerm(k, n * p), d2 = DevianceTerm(m, n * q);
  const double st = StirlingError(n) - StirlingError(k) - StirlingError(m);
  // ln(2 pi k m / n), with the smaller of k and m taken as given rather
  // than as a difference from n.
  const double lf = kLn2Pi + (k <= m ? std::log(k) + std::log1p(-k / n) : std::log(m) + std::log1p(-m / n));
  if (d1 < 1e300 && d2 < 1e300) return std::exp(st - d1 - d2 - 0.5 * lf);
  return ExpOf(static_cast<long double>(st) - d1 - d2 - 0.5L * lf);
}

double BinomialTerm(double k, double n, double p, double q) {
  if (k < 0.0 || k > n) return 0.0;
  return BinomialTermSplit(k, n - k, p, q);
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

// The normal quantile as fitted polynomials (Chebyshev fits of degree 11 in
// the centre and 14 in the tails against 40-digit values, written by
// tools/stats_constants.py, highest power first, in a variable mapped to
// [-1, 1]): in the centre u / d as a function of d^2 (d = 1/2 - q, u = |x|),
// in the tails x as a function of t = sqrt(-2 ln q). Fit errors are below
// 1e-16 relative; what remains is the rounding of the evaluation.
struct QuantileSegment {
  double lo, hi;
  double c[16];
};
constexpr QuantileSegment kQuantileCentre[2] = {
    {0, 0.010000000000000002, {0, 0, 0, 0, 1.6352504107389963426e-20, 8.8679791805245253202e-19, 4.854365326987714199e-17, 2.6941081876637805966e-15, 1.5192721453297539953e-13, 8.7462290804578952019e-12, 5.1764998823978430572e-10, 3.1859558480644969039e-8, 2.0808826084760450315e-6, 0.0001503698773630289164, 0.013419296963088305391, 2.5198992512488288142}},
    {0.010000000000000002, 0.04000000000000001, {0, 0, 0, 0, 7.4258772022339745423e-15, 1.2328322451848887548e-13, 2.045845229689149153e-12, 3.4769133907192291127e-11, 6.0049978483959121045e-10, 1.0588587427224455334e-8, 1.9199248767758729968e-7, 3.6212972366647650833e-6, 0.000072527106084827425982, 0.0016089072778731790193, 0.044193046389977414807, 2.5761242582505112807}},
};
constexpr QuantileSegment kQuantileTail[10] = {
    {1.5, 2, {0, -6.5997689466363935125e-14, 5.0218278367946490511e-13, -3.5995969870101376666e-12, 2.7823416958851421026e-11, -2.1751580111714067397e-10, 1.7173910159046039884e-9, -1.3755689442387024507e-8, 1.1218568993149246152e-7, -9.3615570266133688245e-7, 8.0441340288908722746e-6, -0.000071747179074942113782, 0.00067091601972467980861, -0.0066725666249081462353, 0.322716740401347991, 0.78486907794879874463}},
    {2, 2.6, {0, -1.8928069846635533159e-14, 1.5780164214005193062e-13, -1.2535510001301749327e-12, 1.0614795772153701981e-11, -9.085801144361312967e-11, 7.8580640575368296872e-10, -6.8925995139808223855e-9, 6.1511069215294447779e-8, -5.6066539138000369828e-7, 5.2435581976972823951e-6, -0.000050590801401767291699, 0.00050711034687929145922, -0.00534426589000544474, 0.36091688919853907318, 1.4683443582515428668}},
    {2.6, 3.4, {0, -2.6746331454782257734e-14, 2.1817088580610707803e-13, -1.6914241811960335298e-12, 1.4013361289322302848e-11, -1.1735455546381372126e-10, 9.9252960897205377192e-10, -8.5060712045404462146e-9, 7.4043302094959289213e-8, -6.5636710434624656712e-7, 5.9429816101046409933e-6, -0.000055166402857759913428, 0.00052800723374245122069, -0.0052695684189669954289, 0.45638267377784201184, 2.2866203381786096471}},
    {3.4, 4.5, {0, -5.1215838634373979319e-14, 4.0007375728246311297e-13, -2.9539705963614260559e-12, 2.3428310050063884229e-11, -1.8775257196443585074e-10, 1.5174620774006778648e-9, -1.2404804508368092948e-8, 1.0271537260068972894e-7, -8.6286482188233346262e-7, 7.3687856970525382525e-6, -0.000064169508429563098868, 0.00057295290570904092569, -0.0053044114554217016538, 0.60231833598324785908, 3.346479855763347096}},
    {4.5, 6, {0, -7.651259003940379604e-14, 5.8226390188381263331e-13, -4.1710235223893263473e-12, 3.217616291828254145e-11, -2.5048705643889545429e-10, 1.9623454260887759963e-9, -1.5509044981892837624e-8, 1.2377125525157643544e-7, -9.9860760507509334942e-7, 8.1604174924467309791e-6, -0.000067751400600597795347, 0.00057470965509620223498, -0.0050365443672381727768, 0.79679850682987422305, 4.7464959740784738548}},
    {6, 8, {0, -7.9361778626333999334e-14, 6.0236299384232129955e-13, -4.2964236140055036433e-12, 3.2958517430273795077e-11, -2.5467671031744969203e-10, 1.9761534435078949852e-9, -1.5434108076024206548e-8, 1.2143694715046407689e-7, -9.6374362813078477473e-7, 7.729789068823519337e-6, -0.00006285935144298923292, 0.00052119385497823387844, -0.0044534596800901723964, 1.040184782232867865, 6.5840032943999706735}},
    {8, 11, {0, -3.3523367548454708518e-13, 2.2871093306854887513e-12, -1.4399846339760073267e-11, 9.8999346928835864516e-11, -6.8524986407682153495e-10, 4.7510918361498991263e-9, -3.3108549395550027338e-8, 2.3212761550140902982e-7, -1.6395274515743767251e-6, 0.000011689483847009256123, -0.000084399246211191298844, 0.00062039361969205018729, -0.0046894554518211911287, 1.5372875094845128906, 9.1628951828572892506}},
    {11, 16, {0, -3.1993133898343829655e-12, 1.8418186225785497747e-11, -9.4296844020267997209e-11, 5.460651757369486798e-10, -3.1903692460498460857e-9, 1.8602302124563532531e-8, -1.0893114061672220515e-7, 6.4138471257409233334e-7, -3.801783657194153548e-6, 0.000022729807671907537324, -0.00013747713494253870739, 0.00084532171904201015871, -0.0053326869749303370986, 2.5352437073624059649, 13.237625981944470775}},
    {16, 24, {0, -8.9797618961794113236e-12, 4.7342121754281540697e-11, -2.1643945499386469768e-10, 1.1470021946275918177e-9, -6.1463847244273390072e-9, 3.277288734075443724e-8, -1.7541152214032878422e-7, 9.436788148121112451e-7, -5.1079155321305143159e-6, 0.000027865898129476205366, -0.00015362923284351666077, 0.00085974885068019008417, -0.0049247119266609977455, 4.0294328337754416698, 19.803669380301213318}},
    {24, 38.7, {0, -7.6206664022799147293e-11, 3.393912740379963351e-10, -1.228551705497193015e-9, 5.4984952883614339501e-9, -2.5101849012792231009e-8, 1.1296315162545578757e-7, -5.0987089381313892843e-7, 2.31300291387754115e-6, -0.000010550510319412265393, 0.00004846358333389904376, -0.00022472131666137039067, 0.0010560656999204327809, -0.0050679291108622638837, 7.3752742375061151743, 31.210592111421815648}},
};

// Odd and even powers as two independent Horner chains in s^2: half the
// latency of one chain of fifteen steps.
double Evaluate(const QuantileSegment& seg, double v) {
  const double s = (2.0 * v - (seg.lo + seg.hi)) / (seg.hi - seg.lo);
  const double y = s * s;
  double odd = seg.c[0], even = seg.c[1];
  for (int i = 2; i < 16; i += 2) {
    odd = odd * y + seg.c[i];
    even = even * y + seg.c[i + 1];
  }
  return odd * s + even;
}

double NormalQuantile(double p) {
  if (std::isnan(p) || !(p > 0.0) || !(p < 1.0)) return std::isnan(p) ? p : (p <= 0.0 ? -HUGE_VAL : HUGE_VAL);
  if (p == 0.5) return 0.0;
  const double q = p < 0.5 ? p : 1.0 - p;  // exact
  double x;
  if (q > 0.3) {
    const double d = 0.5 - q, d2 = d * d;
    x = -d * Evaluate(kQuantileCentre[d2 <= kQuantileCentre[0].hi ? 0 : 1], d2);
  } else {
    const double t = std::sqrt(-2.0 * std::log(q));
    constexpr int kSegments = sizeof(kQuantileTail) / sizeof(kQuantileTail[0]);
    int k = 0;
    while (k < kSegments - 1 && t > kQuantileTail[k].hi) ++k;
    x = -Evaluate(kQuantileTail[k], t);
  }
  return p < 0.5 ? x : -x;
}

namespace {

// Taylor coefficients in eta of C_0 .. C_9 of the uniform asymptotic
// expansion of the incomplete gamma function (tools/stats_temme.py).
constexpr double kTemme[10][26] = {
    {-3.3333333333333333e-1, 8.3333333333333333e-2, -1.4814814814814815e-2, 1.1574074074074074e-3, 3.527336860670194e-4, -1.7875514403292181e-4, 3.9192631785224378e-5, -2.1854485106799922e-6, -1.85406221071516e-6, 8.296711340953086e-7, -1.7665952736826079e-7, 6.7078535434014986e-9, 1.0261809784240308e-8, -4.3820360184533532e-9, 9.1476995822367902e-10, -2.551419399494625e-11, -5.8307721325504251e-11, 2.4361948020667416e-11, -5.0276692801141756e-12, 1.1004392031956135e-13, 3.3717632624009854e-13, -1.3923887224181621e-13, 2.8534893807047443e-14, -5.1391118342425726e-16, -1.9752288294349443e-15, 8.0995211567045613e-16},
    {-1.8518518518518519e-3, -3.4722222222222222e-3, 2.6455026455026455e-3, -9.9022633744855967e-4, 2.0576131687242798e-4, -4.0187757201646091e-7, -1.8098550334489978e-5, 7.6491609160811101e-6, -1.6120900894563446e-6, 4.6471278028074343e-9, 1.378633446915721e-7, -5.752545603517705e-8, 1.1951628599778147e-8, -1.7543241719747648e-11, -1.0091543710600413e-9, 4.1627929918425826e-10, -8.5639070264929806e-11, 6.0672151016047586e-14, 7.1624989648114854e-12, -2.9331866437714371e-12, 5.9966963656836887e-13, -2.1671786527323314e-16, -4.9783399723692616e-14, 2.0291628823713425e-14, -4.13125571381061e-15, 8.2865162398830964e-19},
    {4.1335978835978836e-3, -2.6813271604938272e-3, 7.7160493827160494e-4, 2.0093878600823045e-6, -1.0736653226365161e-4, 5.2923448829120125e-5, -1.2760635188618728e-5, 3.4235787340961381e-8, 1.3721957309062933e-6, -6.298992138380055e-7, 1.4280614206064242e-7, -2.0477098421990866e-10, -1.4092529910867521e-8, 6.228974084922022e-9, -1.3670488396617113e-9, 9.4283561590146782e-13, 1.2872252400089318e-10, -5.5645956134363321e-11, 1.1975935546366981e-11, -4.1689782251838635e-15, -1.0940640427884594e-12, 4.6622399463901357e-13, -9.905105763906906e-14, 1.8931876768373515e-17, 8.8592218725911273e-15, -3.7378203980464055e-15},
    {6.4943415637860082e-4, 2.2947209362139918e-4, -4.6918949439525571e-4, 2.6772063206283885e-4, -7.5618016718839764e-5, -2.3965051138672967e-7, 1.1082654115347302e-5, -5.6749528269915966e-6, 1.4230900732435884e-6, -2.7861080291528142e-11, -1.6958404091930277e-7, 8.0994649053880824e-8, -1.9111168485973654e-8, 2.3928620439808118e-12, 2.0620131815488798e-9, -9.4604966618551322e-10, 2.1541049775774908e-10, -1.388823336813903e-14, -2.1894761681963939e-11, 9.7909989511716851e-12, -2.1782191880180962e-12, 6.2088195734079014e-17, 2.126978363279737e-13, -9.3446887915174333e-14, 2.0453671226782849e-14, -2.5826079040349502e-19},
    {-8.618882909167117e-4, 7.8403922172006663e-4, -2.9907248030319018e-4, -1.4638452578843418e-6, 6.6414982154651222e-5, -3.9683650471794347e-5, 1.1375726970678419e-5, 2.5074972262375328e-10, -1.6954149536558306e-6, 8.9075075322053097e-7, -2.2929348340008049e-7, 2.956794137544049e-11, 2.8865829742708784e-8, -1.4189739437803219e-8, 3.4463580499464897e-9, -2.3024517174528067e-13, -3.9409233028046405e-10, 1.8602338968504502e-10, -4.356323005056618e-11, 1.2786001016296231e-15, 4.6792750266579195e-12, -2.1492464706134829e-12, 4.9088156148096522e-13, -6.3385914848915603e-18, -5.0453320690800944e-14, 2.2722958222901286e-14},
    {-3.3679855336635815e-4, -6.9728137583658578e-5, 2.7727532449593921e-4, -1.9932570516188848e-4, 6.7977804779372078e-5, 1.419062920643967e-7, -1.3594048189768693e-5, 8.0184702563342015e-6, -2.2914811765080952e-6, -3.252473551298454e-10, 3.4652846491085265e-7, -1.8447187191171343e-7, 4.8240967037894181e-8, -1.7989466721743515e-14, -6.3061945000135234e-9, 3.1624176287745679e-9, -7.8409242536974293e-10, 5.1926791652540407e-15, 9.3589442423067836e-11, -4.5134262161632782e-11, 1.0799129993116827e-11, -3.661886712685252e-17, -1.210902069055155e-12, 5.6807435849905643e-13, -1.3249659916340829e-13, 1.8987240764284076e-19},
    {5.3130793646399222e-4, -5.9216643735369388e-4, 2.7087820967180448e-4, 7.9023532326603279e-7, -8.1539693675619688e-5, 5.6116827531062497e-5, -1.8329116582843376e-5, -3.0796134506033048e-9, 3.4651553688036091e-6, -2.0291327396058604e-6, 5.7887928631490037e-7, 2.338630673826657e-13, -8.8286007463304835e-8, 4.7435958880408128e-8, -1.2545415020710382e-8, 8.6496488580102925e-14, 1.6846058979264063e-9, -8.5754928235775947e-10, 2.1598224929232125e-10, -7.6132305204761539e-16, -2.6639822008536144e-11, 1.3065700536611057e-11, -3.1799163902367977e-12, 4.7109761213674315e-18, 3.6902800842763467e-13, -1.7612674046201425e-13},
    {3.4436760689237767e-4, 5.1717909082605922e-5, -3.3493161081142236e-4, 2.812695154763237e-4, -1.0976582244684731e-4, -1.2741009095484485e-7, 2.7744451511563644e-5, -1.8263488805711333e-5, 5.7876949497350524e-6, 4.9387589339362704e-10, -1.0595367014026043e-6, 6.1667143761104075e-7, -1.7562973359060462e-7, -1.2974473287015439e-12, 2.695423606288966e-8, -1.4578352908731271e-8, 3.887645959386175e-9, -3.8810022510194121e-17, -5.3279941738772867e-10, 2.7437977643314845e-10, -6.9957960920705679e-11, 2.5899863874868481e-17, 8.8566890996696381e-12, -4.403168815871311e-12, 1.0865561947091654e-12, -2.0467988447416677e-19},
    {-6.5262391859530942e-4, 8.3949872067208728e-4, -4.3829709854172101e-4, -6.969091458420552e-7, 1.6644846642067548e-4, -1.2783517679769219e-4, 4.6299532636913043e-5, 4.5579098679227077e-9, -1.0595271125805195e-5, 6.7833429048651666e-6, -2.1075476666258804e-6, -1.7213731432817145e-11, 3.7735877416110979e-7, -2.1867506700122867e-7, 6.2202288040189269e-8, 6.5977038267330006e-16, -9.5903864974256858e-9, 5.2132144922808078e-9, -1.3991589583935709e-9, 5.382058999060575e-16, 1.9484714275467745e-10, -1.0127287556389682e-10, 2.6077347197254926e-11, -5.0904186999932992e-18, -3.3721464474854592e-12, 1.6953089140808567e-12},
    {-5.9676129019274625e-4, -7.2048954160200106e-5, 6.7823088376673284e-4, -6.4014752602627585e-4, 2.7750107634328704e-4, 1.8197008380465151e-7, -8.4795071170685032e-5, 6.105192082501531e-5, -2.1073920183404862e-5, -8.8585890141255994e-10, 4.5284535953805377e-6, -2.8427815022504408e-6, 8.7082341778646412e-7, 3.6886101871706965e-12, -1.5344695190702061e-7, 8.862466778790695e-8, -2.5184812301826817e-8, -1.0225912098215092e-14, 3.8969470758154777e-9, -2.1267304792235635e-9, 5.7370135528051385e-10, -1.8877498501697115e-19, -8.0931538694657866e-11, 4.2382723283449199e-11, -1.1002224534207726e-11, 2.3327607706802834e-19},
};

// Shapes from which the expansion is used near the mean, and how near: ten
// terms keep its error below 1e-20 there, and the Taylor series in eta
// converge fast for |x / a - 1| <= 0.4 (|eta| < 0.5, radius 3.5).
constexpr double kTemmeShape = 100.0;
constexpr double kTemmeReach = 0.4;

// Q(a, x) = erfc(eta sqrt(a/2)) / 2 + R and P = erfc(-eta sqrt(a/2)) / 2 - R,
// R = exp(-a eta^2 / 2) / sqrt(2 pi a) sum_k C_k(eta) a^-k, where
// a eta^2 / 2 = a (x/a - 1 - ln(x/a)) is the Poisson deviance term. Accurate
// at every shape, where the series would need some 9 sqrt(a) terms.
void TemmeTails(double x, double a, double* lower, double* upper) {
  const double y = DevianceTerm(a, x);  // a ln(a / x) + x - a
  double eta = std::sqrt(2.0 * (y / a));
  if (x < a) eta = -eta;
  double sum = 0;
  for (int k = 9; k >= 0; --k) {
    const double* c = kTemme[k];
    double ck = c[25];
    for (int i = 24; i >= 0; --i) ck = ck * eta + c[i];
    sum = sum / a + ck;
  }
  const double r = std::exp(-y) / (2.5066282746310002 * std::sqrt(a)) * sum;
  const double half = 0.5 * Erfc(std::sqrt(y));
  if (x < a) {
    *lower = half - r;
    *upper = 1.0 - *lower;
  } else {
    *upper = half + r;
    *lower = 1.0 - *upper;
  }
}

}  // namespace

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
  if (a >= kTemmeShape && std::fabs(x - a) <= kTemmeReach * a) {
    TemmeTails(x, a, lower, upper);
    return true;
  }
  // Both tails are multiples of the front factor by sums of moderate size
  // (at most about sqrt(a) here): when it underflows, so does the tail.
  if (front == 0.0) {
    *lower = x < a ? 0.0 : 1.0;
    *upper = 1.0 - *lower;
    return true;
  }
  if (x < a + 1.0) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 2000000; ++k) {
      term *= x / (a + k);
      sum += term;
      if (term <= sum * 1e-17) {
        *lower = front * sum;
        *upper = 1.0 - *lower;
        return true;
      }
    }
    *lower = *upper = std::numeric_limits<double>::quiet_NaN();
    return false;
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
      *upper = a * front * h;
      *lower = 1.0 - *upper;
      return true;
    }
  }
  *lower = *upper = std::numeric_limits<double>::quiet_NaN();
  return false;
}

double IncompleteGamma(double x, double a) {
  double lo, up;
  GammaTails(x, a, &lo, &up);
  return lo;
}

namespace {

// Where the first term of the series of I_x(a, b) is used: shapes whose
// log-gamma values are small enough (below 71) to leave ln(a B(a, b)) its
// digits.
constexpr double kSmallShapes = 30.0;

}  // namespace

double LogGammaRatio(double b, double a) {
  double shift = 0;
  while (b < 15.0) {  // ln Gamma(b + a) - ln Gamma(b) = D(b + 1) - ln(1 + a / b)
    // a / b overflows for a subnormal b; from a >= b on there is no
    // cancellation to avoid.
    shift += a < b ? std::log1p(a / b) : std::log(b + a) - std::log(b);
    b += 1.0;
  }
  // Stirling's form of both, with the large parts taken together.
  const double d = (b - 0.5) * std::log1p(a / b) + a * std::log(b + a) - a + StirlingSeries(b + a) - StirlingSeries(b);
  return d - shift;
}

double LogABeta(double a, double b) { return LogGammaRatio(1.0, a) - LogGammaRatio(b, a); }

namespace {

// I_x(a, b) by its continued fraction, for x below the mean region; *front
// receives x^a y^b / B(a, b).
double BetaFraction(double x, double y, double a, double b, double* front_out) {
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  bool settled = false;
  for (int m = 1; m < 2000000; ++m) {
    const double m2 = 2.0 * m;
    // As products of ratios: with shapes near the top of the range the
    // products of two denominators would overflow.
    double aa = m * ((b - m) / (qam + m2)) * (x / (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -((a + m) / (a + m2)) * ((qab + m) / (qap + m2)) * x;
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 3e-16) {
      settled = true;
      break;
    }
  }
  // x^a y^b / B(a, b) through the saddle-point form of the binomial term.
  const double front = a / (a + b) * b * BinomialTermSplit(a, b, x, y);
  *front_out = front;
  // Unreachable for the shapes the worksheet accepts (some sqrt(shape)
  // terms suffice); a fraction that did not settle gives no value.
  if (!settled) return std::numeric_limits<double>::quiet_NaN();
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
  // Points so near an end that the fraction's front factor would underflow
  // (x (a + b) below the smallest double) while x^a need not: there
  // I_x(a, b) = x^a / (a B(a, b)) (1 + O(b x)), exact to the last bit.
  if (a + b <= kSmallShapes && x * (1.0 + b) < 1e-17) {
    const long double lx = std::log(x);
    *lower = ExpOf(a * lx - LogABeta(a, b));
    *upper = 1.0 - *lower;
    if (density) *density = ExpOf((a - 1.0L) * lx + std::log(a) - LogABeta(a, b));
    return true;
  }
  if (a + b <= kSmallShapes && y * (1.0 + a) < 1e-17) {
    const long double ly = std::log(y);
    *upper = ExpOf(b * ly - LogABeta(b, a));
    *lower = 1.0 - *upper;
    if (density) *density = ExpOf((b - 1.0L) * ly + std::log(b) - LogABeta(b, a));
    return true;
  }
  double front = 0;
  // The fraction converges below the mean; past it the other tail's does.
  // Near x = 1 the other tail is also the one whose point (y) keeps its
  // digits, so it is taken whenever its fraction converges.
  const bool other = x * (a + b + 2.0) > a + 1.0 || (x > 0.5 && y * (a + b + 2.0) < b + 1.0);
  if (other) {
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
// `width` is the spread of the law in u: Newton's error after a step is
// about its square over the width, so a sharp law needs smaller steps.
template <typename Eval>
double SolveMonotone(Eval eval, double target, double u, double ulo, double uhi, bool increasing,
                     double width = 1.0) {
  for (int it = 0; it < 500; ++it) {
    double l = 0, slope = 0;
    const bool ok = eval(u, &l, &slope);
    if (ok && l == target) return u;
    const bool below = !ok || l < target;
    if (below == increasing) ulo = u; else uhi = u;
    // Relative in u: near x = 1 the variable u = ln x is about x - 1, whose
    // digits are what the other tail (1 - x) is made of.
    const double scale = std::max(std::fabs(u), 1e-300);
    double un = 0;
    bool have = false;
    if (ok && std::isfinite(slope) && slope != 0.0) {
      // (In extended range: a slope near the bottom of the range would
      // overflow the step.)
      un = ToDouble(u - static_cast<long double>(l - target) / slope);
      // A step below the resolution of u lands on u itself, an end of the
      // bracket: u is the answer, not a reason to bisect.
      if (std::isfinite(un) && std::fabs(un - u) <= 4 * kEps * scale) return un;
      have = std::isfinite(un) && un > ulo && un < uhi;
    }
    if (!have) {
      const bool lo_open = ulo == -HUGE_VAL, hi_open = uhi == HUGE_VAL;
      if (!lo_open && !hi_open) un = 0.5 * (ulo + uhi);
      else if (lo_open) un = u - std::max(1.0, std::fabs(u));
      else un = u + std::max(1.0, std::fabs(u));
    }
    // A Newton step this small leaves an error of its square: done.
    if (have && std::fabs(un - u) <= 1e-9 * std::min(scale, width)) return un;
    if (std::fabs(un - u) <= 4 * kEps * scale) return un;
    if (ulo != -HUGE_VAL && uhi != HUGE_VAL && uhi - ulo <= 4 * kEps * scale) return un;
    u = un;
  }
  return u;
}

// Solves I_x(a, b) = p for x in the variable u = ln x, then polishes x.
// Returns x and writes y = 1 - x, taken from ln x so that it keeps its
// digits when x is near 1.
double SolveBetaLower(double p, double a, double b, double hint, double* y_out) {
  const double mean = a / (a + b);
  double x0 = mean + NormalQuantileStart(p) * std::sqrt(mean * (b / (a + b)) / (a + b + 1.0));
  double u0;
  if (hint > 0.0 && hint < 1.0) {
    u0 = std::log(hint);
  } else if (x0 > 0.0 && x0 < 1.0) {
    u0 = std::log(x0);
  } else {
    // Lower end: I_x ~ x^a / (a B(a, b)).
    // (In extended range, a subnormal shape would overflow the quotient;
    // a start below -800 is as good as any, x being 0 there.)
    const double lbeta = LogGamma(a) + LogGamma(b) - LogGamma(a + b);
    const long double s = (static_cast<long double>(std::log(p)) + std::log(a) + lbeta) / a;
    u0 = static_cast<double>(std::min(-1e-3L, std::max(-800.0L, s)));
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
  *y_out = -std::expm1(u);
  if (u < -30.0) {  // ln x loses digits of x far out; one step in x restores them
    const double y = -std::expm1(u);
    double lo, up, dens;
    BetaTails(x, y, a, b, &lo, &up, &dens);
    if (dens > 0 && std::isfinite(dens)) {
      const double dx = (lo - p) / dens;
      if (std::fabs(dx) < 1e-6 * x) x -= dx;
    }
    *y_out = 1.0 - x;
  }
  return x;
}

}  // namespace

namespace {

// Whether the first-term solution of I_x(a, b) = p can lie below 1e-17 / (1 + b):
// a B(a, b) is at most 1 from b = 1 on and at most a / b for a >= 1 > b
// (bound the other factor of the integrand by 1), a test that spares
// computing ln(a B(a, b)) for the usual shapes. Two shapes below 1 are
// left to the exact value.
bool FirstTermMayServe(double p, double a, double b) {
  if (!(a + b <= kSmallShapes)) return false;
  if (a < 1.0 && b < 1.0) return true;
  // From a = 1 on the test below needs p < e^-40 min(b, 1): refused
  // without a logarithm.
  if (a >= 1.0 && p >= 1.3e-16 * std::min(b, 1.0)) return false;
  const double bound = b < 1.0 ? std::log(a) - std::log(b) : 0.0;
  return std::log(p) + bound < a * (-40.0 - std::log1p(b));
}

}  // namespace

void InverseBetaPair(double p, double q, double a, double b, double* x, double* y, double hx, double hy,
                     double* log_x) {
  double lx = 0;
  if (!(p > 0)) {
    *x = 0;
    *y = 1;
    lx = -HUGE_VAL;
  } else if (!(q > 0)) {
    *x = 1;
    *y = 0;
  } else if (long double u; FirstTermMayServe(p, a, b) &&
                             (u = (std::log(p) + LogABeta(a, b)) / static_cast<long double>(a)) + std::log1p(b) < -40) {
    // The solution of x^a / (a B(a, b)) = p, exact for so small an x; it
    // may lie below the smallest double, its logarithm only below about
    // -1e308 / 1e-300 (extended range).
    lx = ToDouble(u);
    *x = ExpOf(u);
    *y = 1.0;  // 1 - x to the last bit
  } else if (FirstTermMayServe(q, b, a) &&
             (u = (std::log(q) + LogABeta(b, a)) / static_cast<long double>(b)) + std::log1p(a) < -40) {
    *y = ExpOf(u);
    *x = 1.0;
    lx = -*y;  // ln(1 - y)
  } else {
    if (p <= q) {
      *x = SolveBetaLower(p, a, b, hx, y);
    } else {
      *y = SolveBetaLower(q, b, a, hy, x);  // I_y(b, a) = 1 - p
    }
    if (log_x) lx = *x > 0 ? std::log(*x) : -HUGE_VAL;
  }
  if (log_x) *log_x = lx;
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
  double u0 = 0;  // a start in logarithms, for shapes whose start underflows
  bool log_start = false;
  const double z = NormalQuantile(p);
  // P(a, x) = x^a / Gamma(a + 1) (1 - a x / (a + 1) + ...): below x = 1e-20
  // the first term is the answer to the last bit, and below the smallest
  // double the answer is 0 (ln x is formed only when the division cannot
  // overflow).
  // (From shape 1e300 on x < 1e-20 would need p below every double.)
  double num = 0;
  if (a < 1e300) {
    num = std::log(p) + (a < 1.0 ? LogGammaRatio(1.0, a) : LogGamma(a + 1.0));
    if (num < -746.0 * a) return 0.0;
    if (num / a < -46.0) return std::exp(num / a);
  }
  if (a < 1e-3) {
    // The same term as the start for small shapes.
    u0 = num / a;
    log_start = true;
    x0 = 1;
  } else if (a < 0.5) {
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
  // x cannot pass the largest double, so neither may u = ln x.
  const double u_max = 709.782712893384;
  const double width = a > 1.0 ? 1.0 / std::sqrt(a) : 1.0;
  const double u = SolveMonotone(eval, target, std::min(log_start ? u0 : std::log(x0), u_max - 1e-9), -HUGE_VAL,
                                 u_max, lower_side, width);
  double x = std::exp(u);
  // ln x resolves x only to |u| ulps: beyond |u| = 1 one Newton step in x
  // itself (on the logarithm of the tail, which never underflows) restores
  // the last digits.
  if (std::fabs(u) > 1.0 && std::isfinite(x) && x > 0) {
    double lo, up, dens;
    GammaTails(x, a, &lo, &up, &dens);
    const double t = lower_side ? lo : up;
    if (dens > 0 && std::isfinite(dens) && t > 0) {
      const double dx = (std::log(t) - target) * (t / dens);
      if (std::fabs(dx) < 1e-6 * x) x = lower_side ? x - dx : x + dx;
    }
  }
  return x;
}

double InverseIncompleteGamma(double p, double a) {
  if (p == 0.0) return 0.0;
  return InverseGammaPair(p, 1.0 - p, a);
}

}  // namespace vornp1
