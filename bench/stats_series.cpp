// links: engine
// supsmooth, medsmooth, genfit and wave through the engine and the bridge,
// as a worksheet calls them (argument copies included).
// tools/stats_series_bench.sh runs this beside R's supsmu and runmed and
// scipy's curve_fit on the same data (tools/stats_series_bench.R, .py).
#include <benchmark/benchmark.h>

#include <cmath>

#include "hosts/engine/engine.h"

namespace {

using engine::Value;

// The data every side uses: x = i / 100 and a wave with a deterministic
// ripple, i = 0 .. n - 1.
std::vector<double> Abscissae(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = i / 100.0;
  return x;
}
std::vector<double> Ordinates(int n) {
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = std::sin(i / 100.0) + 0.5 * ((i * 7919) % 1000) / 1000.0;
  return y;
}
Value Vec(std::vector<double> v) { return Value(engine::Matrix::Column(std::move(v))); }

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

void BM_supsmooth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, "supsmooth", {Vec(Abscissae(n)), Vec(Ordinates(n))});
}
BENCHMARK(BM_supsmooth)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_medsmooth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Run(state, "medsmooth", {Vec(Ordinates(n)), Value(double(state.range(1)))});
}
BENCHMARK(BM_medsmooth)->Args({1000000, 1})->Args({1000000, 11})->Args({1000000, 101})->Args({1000000, 1001})->Unit(benchmark::kMillisecond);

// a e^(-b x) cos(c x) + d on 10^4 points.
void BM_genfit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 6.0 * i / n;
    y[i] = 3 * std::exp(-0.4 * x[i]) * std::cos(2.1 * x[i]) + 0.2 + 0.05 * (((i * 7919) % 1000) / 500.0 - 1);
  }
  auto f = engine::MakeFunction(2, [](const std::vector<Value>& args) {
    const double t = args[0].real();
    const std::vector<double>& a = args[1].matrix().re;
    const double e = std::exp(-a[1] * t), c = std::cos(a[2] * t), s = std::sin(a[2] * t);
    return Vec({a[0] * e * c + a[3], e * c, -a[0] * t * e * c, -a[0] * t * e * s, 1});
  });
  Run(state, "genfit", {Vec(x), Vec(y), Vec({2, 0.5, 2, 0}), Value(f)});
}
BENCHMARK(BM_genfit)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_wave(benchmark::State& state) {
  Run(state, "wave", {Vec(Ordinates(static_cast<int>(state.range(0))))});
}
BENCHMARK(BM_wave)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
