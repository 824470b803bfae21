// links: vornp1_core
// p and q of every distribution of vornp1 over 10^5 arguments, through the
// engine's vector dispatchers. tools/stats_bench.sh runs this beside R's
// own functions on the same arguments (tools/stats_bench.R).
#include <benchmark/benchmark.h>

#include <vector>

#include "packs/stats/distributions/distributions.h"

namespace {

using namespace vornp1;

constexpr uint32_t kCount = 100000;

// The name is the suffix of the benchmark names; b is a placeholder for laws without a second
// parameter.
struct Law {
  const char* name;
  uint32_t code;
  double a, b;
};

const Law kLaws[] = {{"norm", kNormal, 0, 1},       {"beta", kBeta, 2, 3},       {"binom", kBinomial, 100, 0.3},
                     {"cauchy", kCauchy, 0, 1},     {"chisq", kChiSquared, 5, 0}, {"exp", kExponential, 1, 0},
                     {"F", kF, 5, 10},              {"gamma", kGamma, 2.5, 0},   {"geom", kGeometric, 0.2, 0},
                     {"lnorm", kLognormal, 0, 1},   {"logis", kLogistic, 0, 1},  {"nbinom", kNegativeBinomial, 5, 0.4},
                     {"pois", kPoisson, 10, 0},     {"t", kStudentT, 5, 0},      {"unif", kUniform, 0, 1},
                     {"weibull", kWeibull, 2, 1}};

// Probabilities (i + 1/2) / n, and as points the quantiles at them.
std::vector<double> Probabilities() {
  std::vector<double> p(kCount);
  // Midpoints keep p strictly between 0 and 1, from 0.000005 to 0.999995, so unbounded laws get no
  // infinite quantiles.
  for (uint32_t i = 0; i < kCount; ++i) p[i] = (i + 0.5) / kCount;
  return p;
}

// Taking quantiles spreads the points by each law's own probability; discrete laws repeat values.
std::vector<double> Points(const Law& law) {
  const std::vector<double> p = Probabilities();
  std::vector<double> x(kCount);
  // Length of the second parameter vector: 0 tells the dispatcher there is none, whatever b holds.
  const uint32_t n2 = HasSecondParameter(law.code) ? 1 : 0;
  DistributionQuantile(law.code, x.data(), kCount, p.data(), kCount, &law.a, 1, &law.b, n2);
  return x;
}

void Cdf(benchmark::State& state, Law law) {
  // Computed before the loop, so the quantile work is not charged to the cdf.
  const std::vector<double> x = Points(law);
  std::vector<double> out(kCount);
  const uint32_t n2 = HasSecondParameter(law.code) ? 1 : 0;
  for (auto _ : state) {
    DistributionCdf(law.code, out.data(), kCount, x.data(), kCount, &law.a, 1, &law.b, n2);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts arguments rather than calls, so the reported rate is evaluations per second.
  state.SetItemsProcessed(state.iterations() * kCount);
}

void Quantile(benchmark::State& state, Law law) {
  const std::vector<double> p = Probabilities();
  std::vector<double> out(kCount);
  const uint32_t n2 = HasSecondParameter(law.code) ? 1 : 0;
  for (auto _ : state) {
    DistributionQuantile(law.code, out.data(), kCount, p.data(), kCount, &law.a, 1, &law.b, n2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Builds names such as pnorm and qnorm; each registration carries its own copy of the law.
int Register() {
  for (const Law& law : kLaws) {
    benchmark::RegisterBenchmark((std::string("p") + law.name).c_str(), Cdf, law)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("q") + law.name).c_str(), Quantile, law)->Unit(benchmark::kMillisecond);
  }
  return 0;
}
// Initializing this constant runs Register before main, so the benchmarks exist when the runner
// starts. It must stay below kLaws.
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
