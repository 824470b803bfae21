// links: engine
// Cost of the boundary-value and elliptic functions of vornp3, beside the
// peers a user would pick (tools/ode_bvp_bench.py times them on the same
// problems):
//  - Sbval*: Bratu's problem y'' + exp(y) = 0, y(0) = y(1) = 0, through the
//    engine with C++ function values for F, L and S (scipy: solve_bvp);
//  - Multigrid: Poisson's equation on a 257 x 257 grid with a source whose
//    discrete solution is known, 1, 2 and 4 cycles per level (scipy: spsolve
//    of the same five-point system);
//  - Relax: the same problem on a 65 x 65 grid by over-relaxation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"

namespace {

const std::string kPack = std::string(PARVANE_BIN_DIR) + "/vornp3.so";
const double kPi = std::acos(-1.0);

int64_t g_evals = 0;

engine::Value Fn(std::function<engine::Value(const std::vector<engine::Value>&)> body) {
  return engine::Value(engine::MakeFunction(2, std::move(body), "F"));
}
double At(const engine::Value& v, uint32_t i) { return v.is_scalar() ? v.real() : v.matrix().re[i]; }

void BM_SbvalBratu(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  const std::vector<engine::Value> args{
      engine::Value(0.1), 0.0, 1.0, Fn([](const std::vector<engine::Value>& a) {
        ++g_evals;
        return engine::Value(engine::Matrix::Column({At(a[1], 1), -std::exp(At(a[1], 0))}));
      }),
      Fn([](const std::vector<engine::Value>& a) { return engine::Value(engine::Matrix::Column({0.0, At(a[1], 0)})); }),
      Fn([](const std::vector<engine::Value>& a) { return engine::Value(At(a[1], 0)); })};
  double slope = 0;
  for (auto _ : state) {
    g_evals = 0;
    engine::CallResult r = e.Call("sbval", args);
    if (!r.ok) return state.SkipWithError("sbval failed");
    slope = r.value->matrix().re[0];
  }
  state.counters["derivs"] = static_cast<double>(g_evals);
  state.counters["slope_error"] = std::fabs(slope - 0.54935272877527075);
}
BENCHMARK(BM_SbvalBratu)->Unit(benchmark::kMillisecond);

constexpr uint32_t kGrid = 257;

// The five-point Laplacian of u = sin(pi x) sin(2 pi y) sampled on the grid.
struct Poisson {
  std::vector<double> u, source;
};
Poisson MakePoisson(uint32_t n) {
  Poisson p{std::vector<double>(size_t{n} * n), std::vector<double>(size_t{n} * n, 0.0)};
  for (uint32_t l = 0; l < n; ++l)
    for (uint32_t j = 0; j < n; ++j) p.u[j + n * l] = std::sin(kPi * j / (n - 1.0)) * std::sin(2 * kPi * l / (n - 1.0));
  const double h2 = 1.0 / ((n - 1.0) * (n - 1.0));
  for (uint32_t l = 1; l + 1 < n; ++l)
    for (uint32_t j = 1; j + 1 < n; ++j)
      p.source[j + n * l] =
          (p.u[j + 1 + n * l] + p.u[j - 1 + n * l] + p.u[j + n * (l + 1)] + p.u[j + n * (l - 1)] - 4 * p.u[j + n * l]) / h2;
  return p;
}

double MaxError(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

void BM_MultigridPoisson(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  const Poisson p = MakePoisson(kGrid);
  const std::vector<engine::Value> args{engine::Value(engine::Matrix::Real(kGrid, kGrid, p.source)),
                                        static_cast<double>(state.range(0))};
  double err = 0;
  for (auto _ : state) {
    engine::CallResult r = e.Call("multigrid", args);
    if (!r.ok) return state.SkipWithError("multigrid failed");
    err = MaxError(r.value->matrix().re, p.u);
  }
  state.counters["max_error"] = err;
}
BENCHMARK(BM_MultigridPoisson)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RelaxPoisson65(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  constexpr uint32_t n = 65;
  const Poisson p = MakePoisson(n);
  const double h2 = 1.0 / ((n - 1.0) * (n - 1.0));
  auto constant = [&](double c) { return engine::Value(engine::Matrix::Real(n, n, std::vector<double>(n * n, c))); };
  std::vector<double> f(p.source);
  for (double& v : f) v *= h2;
  const std::vector<engine::Value> args{constant(1),  constant(1), constant(1), constant(1), constant(-4),
                                        engine::Value(engine::Matrix::Real(n, n, f)),
                                        constant(0), std::cos(kPi / (n - 1))};
  double err = 0;
  for (auto _ : state) {
    engine::CallResult r = e.Call("relax", args);
    if (!r.ok) return state.SkipWithError("relax failed");
    err = MaxError(r.value->matrix().re, p.u);
  }
  state.counters["max_error"] = err;
}
BENCHMARK(BM_RelaxPoisson65)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
