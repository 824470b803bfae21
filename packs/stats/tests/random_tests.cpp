// Random deviates at fixed seeds: goodness of fit for every distribution in
// every regime of its generator (Kolmogorov-Smirnov for the continuous laws,
// chi-square for the discrete ones), and the uniform numbers each
// generator consumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fake_bridge.h"
#include "packs/stats/distributions/distributions.h"
#include "packs/stats/distributions/special.h"
#include "packs/stats/distributions/worksheet.h"

namespace {

using namespace vornp1;

constexpr int kDraws = 20000;

struct Law {
  const char* name;
  uint32_t code;
  double a, b;
};

std::vector<double> Draw(const Law& law, uint64_t seed, int n = kDraws) {
  fake::Reset(seed);
  ResetGeneratorState();
  std::vector<double> v(n);
  fake::TrapScope traps;
  for (double& x : v) x = RandomValue(law.code, law.a, law.b);
  return v;
}

bool Discrete(uint32_t code) {
  return code == kPoisson || code == kBinomial || code == kGeometric || code == kNegativeBinomial;
}

class Deviates : public ::testing::TestWithParam<Law> {};

TEST_P(Deviates, FitTheirDistribution) {
  const Law law = GetParam();
  for (uint64_t seed : {11u, 12345u}) {
    std::vector<double> v = Draw(law, seed);
    if (!Discrete(law.code)) {
      std::sort(v.begin(), v.end());
      double d = 0;
      for (int i = 0; i < kDraws; ++i) {
        const double f = CdfValue(law.code, v[i], law.a, law.b);
        d = std::max({d, f - double(i) / kDraws, double(i + 1) / kDraws - f});
      }
      // 1.95 / sqrt(n): the 0.1% point of the Kolmogorov distribution.
      EXPECT_LT(d * std::sqrt(double(kDraws)), 1.95) << law.name << " seed " << seed;
      continue;
    }
    for (double x : v) ASSERT_EQ(x, std::floor(x)) << law.name << ": not a whole number";
    // Cells of expected count >= 20, the tails merged into the end cells.
    const double hi = *std::max_element(v.begin(), v.end());
    std::vector<double> count(size_t(hi) + 2, 0.0);
    for (double x : v) count[size_t(x)] += 1;
    double chi = 0, obs = 0, prev = 0;
    int cells = 0;
    for (size_t k = 0; k < count.size(); ++k) {
      obs += count[k];
      const double f = k + 1 == count.size() ? 1.0 : CdfValue(law.code, double(k), law.a, law.b);
      const double expected = (f - prev) * kDraws;
      if (expected >= 20 && (1 - f) * kDraws >= 20) {
        chi += (obs - expected) * (obs - expected) / expected;
        ++cells;
        obs = 0;
        prev = f;
      }
    }
    const double expected = (1 - prev) * kDraws;
    chi += (obs - expected) * (obs - expected) / expected;
    ++cells;
    const int dof = cells - 1;
    ASSERT_GT(dof, 0) << law.name;
    const double critical = 2 * InverseGammaPair(0.999, 0.001, dof / 2.0);
    EXPECT_LT(chi, critical) << law.name << " seed " << seed << " with " << dof << " degrees of freedom";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRegime, Deviates,
    ::testing::Values(
        Law{"normal", kNormal, 2, 3}, Law{"cauchy", kCauchy, -1, 2}, Law{"exponential", kExponential, 2.5, 0},
        Law{"logistic", kLogistic, 1, 0.5}, Law{"lognormal", kLognormal, 0.3, 0.8}, Law{"uniform", kUniform, -2, 5},
        Law{"weibull", kWeibull, 1.7, 1}, Law{"gammaInteger", kGamma, 3, 0}, Law{"gammaHalf", kGamma, 2.5, 0},
        Law{"gammaJohnk", kGamma, 0.3, 0}, Law{"gammaTiny", kGamma, 0.05, 0}, Law{"betaTiny", kBeta, 0.1, 0.2},
        Law{"gammaBest", kGamma, 7.3, 0}, Law{"gammaLarge", kGamma, 250, 0},
        Law{"chisqHalf", kChiSquared, 1, 0}, Law{"chisq", kChiSquared, 13.4, 0}, Law{"beta", kBeta, 0.4, 2.5},
        Law{"betaLarge", kBeta, 12, 30}, Law{"F", kF, 5, 9}, Law{"t", kStudentT, 4, 0},
        Law{"tSmallDf", kStudentT, 0.7, 0}, Law{"tLargeDf", kStudentT, 45, 0},
        Law{"poissonSmall", kPoisson, 3.2, 0}, Law{"poissonJustBelow8", kPoisson, 7.9, 0},
        Law{"poissonInteger8", kPoisson, 8, 0}, Law{"poissonFractional", kPoisson, 25.5, 0},
        Law{"poissonLarge", kPoisson, 1000.3, 0}, Law{"binomialWaiting", kBinomial, 20, 0.3},
        Law{"binomialReflected", kBinomial, 10, 0.9}, Law{"binomialRejection", kBinomial, 200, 0.3},
        Law{"binomialRejectionThinned", kBinomial, 157, 0.2237}, Law{"binomialHalf", kBinomial, 1000, 0.5},
        Law{"binomialHighP", kBinomial, 300, 0.83}, Law{"geometric", kGeometric, 0.15, 0},
        Law{"geometricHighP", kGeometric, 0.8, 0}, Law{"negbinom", kNegativeBinomial, 3, 0.4},
        Law{"negbinomSmallP", kNegativeBinomial, 10, 0.05}),
    [](const auto& info) { return std::string(info.param.name); });

// How many uniforms a generator takes, with a script that the ratio of
// uniforms accepts at once (U = V = 1/2 gives the normal deviate 0).
TEST(UniformConsumption, GammaRegimesTakeTheirUniforms) {
  fake::Reset();
  fake::S().script = {0.25, 0.5, 0.125};
  EXPECT_DOUBLE_EQ(GammaDeviate(3), -std::log(0.25) - std::log(0.5) - std::log(0.125));
  EXPECT_EQ(fake::S().uniforms, 3u);

  fake::Reset();
  fake::S().script = {0.5, 0.5, 0.25, 0.5};  // normal deviate 0, then two uniforms
  EXPECT_DOUBLE_EQ(GammaDeviate(2.5), -std::log(0.25) - std::log(0.5));
  EXPECT_EQ(fake::S().uniforms, 4u);

  fake::Reset();
  fake::S().script = {0.5, 0.5};
  EXPECT_DOUBLE_EQ(GammaDeviate(0.5), 0.0);
  EXPECT_EQ(fake::S().uniforms, 2u);
}

// Student's t shares the gamma deviate of its beta: with G(1/2) = x and
// G(df/2) = y the value is sqrt(df x / y), whatever the seed.
TEST(UniformConsumption, StudentTSharesItsNumeratorDeviate) {
  fake::Reset();
  // df = 2. G(1/2) = N^2 / 2 with N from (U, V) = (0.5, 0.75), accepted at
  // once; G(1) takes one uniform (0.5); the sign uniform 0.5 gives minus.
  const double n = 1.7155277699214135 * 0.25 / 0.5;
  fake::S().script = {0.5, 0.75, 0.5, 0.5};
  const double x = n * n / 2, y = -std::log(0.5);
  const double t = RandomValue(kStudentT, 2, 0);
  EXPECT_DOUBLE_EQ(t, -std::sqrt(2 * x / y));
  EXPECT_EQ(fake::S().uniforms, 4u);
}

TEST(UniformConsumption, PoissonSwitchesMethodAt8) {
  fake::Reset(7);
  ResetGeneratorState();
  // Multiplication: exactly value + 1 uniforms.
  const double k = PoissonDeviate(7.9);
  EXPECT_EQ(fake::S().uniforms, uint64_t(k) + 1);
  // Rejection around the mode: two uniforms at least, never k + 1 for large k.
  fake::Reset(7);
  double total = 0;
  for (int i = 0; i < 1000; ++i) total += PoissonDeviate(8);
  EXPECT_LT(double(fake::S().uniforms), total);  // fewer uniforms than the multiplication method needs
}

TEST(UniformConsumption, ReflectedBinomialUsesTheWaitingTimeOfTheComplement) {
  fake::Reset(99);
  ResetGeneratorState();
  std::vector<double> direct;
  for (int i = 0; i < 50; ++i) direct.push_back(BinomialDeviate(10, 0.9));
  fake::Reset(99);
  ResetGeneratorState();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(direct[i], 10 - BinomialWaitingTime(10, 0.1));
}

TEST(UniformConsumption, EndsOfTheUniformRangeNeverReachALogarithmOfZero) {
  fake::Reset();
  fake::TrapScope traps;
  for (uint32_t code : {kExponential, kLogistic, kWeibull, kGeometric, kCauchy}) {
    fake::S().script = {1.0, 0.0, 1.0 - 1e-30, 1e-320};
    fake::S().script_pos = 0;
    for (int i = 0; i < 4; ++i) {
      const double v = RandomValue(code, code == kGeometric ? 0.5 : 1.0, 1.0);
      EXPECT_FALSE(std::isnan(v)) << code;
    }
  }
}

}  // namespace

namespace {

// The one-line generators take exactly one uniform per number.
TEST(UniformConsumption, OneLineFormulasTakeOneUniformEach) {
  for (uint32_t code : {kCauchy, kExponential, kLogistic, kUniform, kGeometric, kWeibull}) {
    fake::Reset(3);
    double out[25];
    const double a = code == kGeometric ? 0.3 : (code == kUniform ? -1.0 : 1.5);
    const double b = code == kUniform ? 4.0 : 1.0;
    ASSERT_EQ(DistributionRandom(code, out, 25, &a, 1, &b, HasSecondParameter(code) ? 1 : 0), 0u);
    EXPECT_EQ(fake::S().uniforms, 25u) << code;
  }
}

TEST(UniformConsumption, CertainNegativeBinomialDrawsNothing) {
  fake::Reset();
  RealVector v{0, nullptr};
  EXPECT_EQ(RandomFunction(kNegativeBinomial, &v, 7, 3, 1.0), 0u);
  ASSERT_EQ(v.length, 7u);
  for (uint32_t i = 0; i < v.length; ++i) EXPECT_EQ(v.data[i], 0.0);
  EXPECT_EQ(fake::S().uniforms, 0u);
  FreeResultVector(&v);
}

}  // namespace

namespace {

// Shapes whose gamma deviates underflow to 0 every time still end.
TEST(UniformConsumption, VanishingShapesStillEnd) {
  fake::Reset(5);
  fake::TrapScope traps;
  for (int i = 0; i < 20; ++i) {
    const double b = RandomValue(kBeta, 1e-300, 1e-300);
    EXPECT_TRUE(b == 0.0 || b == 1.0) << b;
    EXPECT_FALSE(std::isnan(RandomValue(kStudentT, 1e-300, 0)));
    EXPECT_FALSE(std::isnan(RandomValue(kF, 1e-300, 1e-300)));
  }
}

}  // namespace
