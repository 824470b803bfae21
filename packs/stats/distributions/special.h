// Special functions beneath the distribution engine. Every function here is
// written so that no argument in its domain raises an overflow, invalid or
// divide-by-zero exception: the bridge runs pack code with those unmasked.
#pragma once
#include <cstdint>

namespace vornp1 {

double LogGamma(double x);  // x > 0
// ln Gamma(b + a) - ln Gamma(b), keeping its digits when a is small beside b.
double LogGammaRatio(double b, double a);
// ln(a B(a, b)) = ln Gamma(a + 1) + ln Gamma(b) - ln Gamma(a + b), to the
// last bits for a tiny shape (what the first term of I_x(a, b) needs).
double LogABeta(double a, double b);
// Error function and its complement (rational Chebyshev approximations).
double Erf(double x);
double Erfc(double x);
// Lower normal tail and its logarithm (the latter finite for every x).
double NormalCdf(double x);
double LogNormalCdf(double x);
double NormalQuantileStart(double p);
double NormalQuantile(double p);

// Regularised incomplete gamma P(a, x) (point first, shape second).
double IncompleteGamma(double x, double a);
// Both tails at once: lower = P(a, x), upper = Q(a, x), each accurate in
// relative terms. Returns false, both tails NaN, when an iteration did not
// settle (a value from it would be wrong).
// `density`, when given, receives the gamma density at x (it shares its
// front factor with the tails).
bool GammaTails(double x, double a, double* lower, double* upper, double* density = nullptr);

// Regularised incomplete beta I_x(a, b).
double IncompleteBeta(double x, double a, double b);
// Both tails with y = 1 - x given separately (so a point near 1 keeps its
// precision): lower = I_x(a, b), upper = 1 - lower.
bool BetaTails(double x, double y, double a, double b, double* lower, double* upper, double* density = nullptr);

// Inverses. For p in (0, 1).
double InverseIncompleteBeta(double p, double a, double b);
// The solution x of I_x(a, b) = p together with y = 1 - x; q is 1 - p.
// hx, hy: an optional start (x and 1 - x) when the caller knows a good one.
// log_x, when given, receives ln x, which is finite even where x underflows.
void InverseBetaPair(double p, double q, double a, double b, double* x, double* y, double hx = -1, double hy = -1,
                     double* log_x = nullptr);
double InverseIncompleteGamma(double p, double a);
// The solution of P(a, x) = p where q = 1 - p is given exactly.
double InverseGammaPair(double p, double q, double a);

// Saddle-point pieces (Loader's method) that keep densities of large
// parameters accurate: the Stirling remainder and the deviance term.
double StirlingError(double n);
double DevianceTerm(double x, double np);
// x^k e^-x / Gamma(k + 1), for real k >= 0 and x >= 0.
double PoissonTerm(double k, double x);
// Binomial probability for real k in [0, n], with p and q = 1 - p given.
double BinomialTerm(double k, double n, double p, double q);
// The same with m = n - k given (so a small m keeps its digits beside a large k).
double BinomialTermSplit(double k, double m, double p, double q);

// Converts an extended value to double without raising overflow: values
// beyond the double range become infinities.
double ToDouble(long double v);
// exp(v) without overflow: an infinity beyond the double range, 0 below it.
double ExpOf(long double v);

}  // namespace vornp1
