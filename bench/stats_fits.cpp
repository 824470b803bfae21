// links: engine
// regress, cspline, polyroots and median through the engine and the bridge,
// as a worksheet calls them (argument copies included).
// tools/stats_fits_bench.sh runs this beside numpy and scipy doing the same
// work on the same data (tools/stats_fits_bench.py).
#include <benchmark/benchmark.h>

#include <cmath>

#include "hosts/engine/engine.h"

namespace {

using engine::Matrix;
using engine::Value;

// Deterministic data every side builds alike: u_i = ((i * 7919) mod 10007) / 10007.
double U(int i) { return double((int64_t(i) * 7919) % 10007) / 10007.0; }

struct Bridge {
  engine::Engine e;
  engine::Library* lib = e.Load(std::string(PARVANE_BIN_DIR) + "/vorndll.so");
};

void Run(benchmark::State& state, const char* name, const std::vector<Value>& args) {
  Bridge b;
  if (!b.lib) {
    state.SkipWithError("cannot load vorndll.so");
    return;
  }
  for (auto _ : state) {
    engine::CallResult r = b.e.Call(name, args);
    if (!r.ok) {
      state.SkipWithError(r.error ? r.error->text.c_str() : "call failed");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

// Degree 3 in two factors (10 terms) at n points.
void BM_regress(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> mx(2 * size_t(n)), y(n);
  for (int i = 0; i < n; ++i) {
    const double a = 4 * U(i) - 2, b = 4 * U(i + n) - 2;
    mx[i] = a;
    mx[size_t(n) + i] = b;
    y[i] = 1 + a - 2 * b + a * b * b + 0.1 * U(3 * i);
  }
  Run(state, "regress", {Value(Matrix::Real(n, 2, mx)), Value(Matrix::Column(y)), Value(3.0)});
}
BENCHMARK(BM_regress)->Arg(100000)->Unit(benchmark::kMillisecond);

// Cubic ends (not-a-knot) through n knots x_i = i + u_i / 2.
void BM_cspline(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i + U(i) / 2;
    y[i] = std::sin(x[i] / 10) + U(i + 1);
  }
  Run(state, "cspline", {Value(Matrix::Column(x)), Value(Matrix::Column(y))});
}
BENCHMARK(BM_cspline)->Arg(100000)->Unit(benchmark::kMillisecond);

// Degree 99: coefficients 2 u_i - 1.
void BM_polyroots(benchmark::State& state) {
  const int n = int(state.range(0)) + 1;
  std::vector<double> c(n);
  for (int i = 0; i < n; ++i) c[i] = 2 * U(i) - 1;
  Run(state, "polyroots", {Value(Matrix::Column(c))});
}
BENCHMARK(BM_polyroots)->Arg(99)->Unit(benchmark::kMillisecond);

void BM_median(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = U(i) + 1e-7 * (i % 1000);
  Run(state, "median", {Value(Matrix::Column(v))});
}
BENCHMARK(BM_median)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
