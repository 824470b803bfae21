// links: vornp1_core
// loess fits of vornp1 (setup, fit, free) with the exact and the
// approximate trace. tools/loess_bench.sh runs this beside R's loess on the
// same data (tools/loess_bench.R).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "packs/stats/loess/loess.h"

namespace {

using namespace vornp1;

void* Allocate(size_t bytes) { return std::calloc(1, bytes); }
void Release(void* p) { std::free(p); }
int32_t NoBreak() { return 0; }

const BridgeTable* Table() {
  static BridgeTable t = [] {
    BridgeTable b{};
    b.TabulonAllocate = &Allocate;
    b.TabulonFree = &Release;
    b.IsUserInterrupted = &NoBreak;
    return b;
  }();
  return &t;
}

double Frac(double v) { return v - std::floor(v); }

// x_i = frac(i phi), second predictor frac(i sqrt 3); y a smooth curve plus
// a deterministic wobble. tools/loess_bench.R builds the same numbers.
void Data(int32_t n, int32_t d, std::vector<double>* x, std::vector<double>* y) {
  x->resize(size_t(n) * d);
  y->resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const double a = Frac(i * 0.6180339887498949), b = Frac(i * 1.7320508075688772);
    (*x)[i] = a;
    if (d == 2) (*x)[size_t(n) + i] = b;
    (*y)[i] = std::sin(6 * a) + (d == 2 ? b * b : 0) + 0.3 * Frac(i * 1.4142135623730951);
  }
}

void Fit(benchmark::State& state, int32_t d, bool exact) {
  g_bridge = Table();
  const int32_t n = int32_t(state.range(0));
  std::vector<double> x, y;
  Data(n, d, &x, &y);
  for (auto _ : state) {
    LoessModel m;
    if (LoessSetup(x.data(), y.data(), n, d, &m) != 0) state.SkipWithError("setup");
    m.span = 0.75;
    m.trace_choice = exact ? "exact" : "approximate";
    if (LoessFit(&m) != 0) state.SkipWithError("fit");
    benchmark::DoNotOptimize(m.s);
    LoessFree(&m);
  }
}

void Exact1(benchmark::State& s) { Fit(s, 1, true); }
void Approximate1(benchmark::State& s) { Fit(s, 1, false); }
void Exact2(benchmark::State& s) { Fit(s, 2, true); }
void Approximate2(benchmark::State& s) { Fit(s, 2, false); }

BENCHMARK(Exact1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Approximate1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Exact2)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Approximate2)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
