// The distribution engine: cumulative distribution, quantile, density and
// random numbers of sixteen distributions selected by a code, over arrays of
// points and parameters that cycle. Results are common message numbers.
#pragma once
#include <cstdint>

namespace vornp1 {

enum DistributionCode : uint32_t {
  kBeta = 1,
  kCauchy = 2,
  kChiSquared = 3,
  kExponential = 4,
  kF = 5,
  kGamma = 6,
  kLognormal = 7,
  kLogistic = 8,
  kNormal = 9,
  kStudentT = 11,
  kUniform = 12,
  kPoisson = 13,
  kBinomial = 14,
  kGeometric = 15,
  kNegativeBinomial = 16,
  kWeibull = 17,
};

bool IsDistributionCode(uint32_t code);
bool HasSecondParameter(uint32_t code);

uint32_t CheckDistributionParameters(uint32_t code, const double* par1, uint32_t n1, const double* par2,
                                     uint32_t n2, uint32_t count);
uint32_t DistributionCdf(uint32_t code, double* out, uint32_t count, const double* q, uint32_t nq,
                         const double* par1, uint32_t n1, const double* par2, uint32_t n2);
uint32_t DistributionQuantile(uint32_t code, double* out, uint32_t count, const double* p, uint32_t np,
                              const double* par1, uint32_t n1, const double* par2, uint32_t n2);
uint32_t DistributionDensity(uint32_t code, double* out, uint32_t count, const double* x, uint32_t nx,
                             const double* par1, uint32_t n1, const double* par2, uint32_t n2);
uint32_t DistributionRandom(uint32_t code, double* out, uint32_t count, const double* par1, uint32_t n1,
                            const double* par2, uint32_t n2);

// One element, parameters already checked (the dispatchers' inner step).
double CdfValue(uint32_t code, double q, double a, double b);
double DensityValue(uint32_t code, double x, double a, double b);
// Sets *interrupted when a discrete search was interrupted (value 0 then).
double QuantileValue(uint32_t code, double p, double a, double b, bool* interrupted);

// Generators over the engine's uniform numbers.
double UniformDeviate();
double NormalDeviate();
double GammaDeviate(double a);
double PoissonDeviate(double lambda);
double BinomialDeviate(double n, double p);
double BinomialWaitingTime(double n, double p);
double BinomialRejection(double n, double p);
double RandomValue(uint32_t code, double a, double b);
// Forgets the generators' remembered constants (tests).
void ResetGeneratorState();

}  // namespace vornp1
