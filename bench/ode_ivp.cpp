// links: vornp3_core tabulon_lib engine
// Cost of the initial-value functions of vornp3 on a 4-equation system (two
// uncoupled oscillators), 10^5 steps per rkfixed call and close to the
// driver's 10^4-step limit per rkadapt call:
//  - Solver*: the step methods alone with a plain C++ right-hand side, no
//    engine: the pack's own arithmetic per step;
//  - Native*: through the engine, the derivative a C++ function value;
//  - Worksheet*: through the engine, the derivative defined in the worksheet.
// (Native - Solver) / derivative calls is the cost of one derivative call
// through the engine: pushing (x, y), the call, fetching and checking the
// result, one interrupt poll per element.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/worksheet.h"
#include "packs/ode/call_memory.h"
#include "packs/ode/ivp_solvers.h"

namespace {

const std::string kPack = std::string(PARVANE_BIN_DIR) + "/vornp3.so";
constexpr int64_t kFixedSteps = 100000;
constexpr double kAdaptiveEnd = 180.0;  // rkadapt: about 9000 steps at acc 1e-10
constexpr double kAdaptiveAcc = 1e-10;

int64_t g_evals = 0;

void Oscillators(void*, double, const double* y, double* d) {
  ++g_evals;
  d[1] = y[2];
  d[2] = -y[1];
  d[3] = y[4];
  d[4] = -4.0 * y[3];
}

int64_t g_jacobians = 0;

void OscillatorsJacobian(void*, double, const double*, double* dfdx, double** dfdy) {
  ++g_jacobians;
  for (int i = 1; i <= 4; ++i) {
    dfdx[i] = 0;
    for (int j = 1; j <= 4; ++j) dfdy[i][j] = 0;
  }
  dfdy[1][2] = 1, dfdy[2][1] = -1, dfdy[3][4] = 1, dfdy[4][3] = -4;
}

void* HeapAllocate(size_t bytes) { return std::calloc(1, bytes); }
void HeapRelease(void* p, size_t) { std::free(p); }

ode::OdeSystem System() {
  ode::OdeSystem s;
  s.nvar = 4;
  s.derivs = Oscillators;
  s.jacobian = OscillatorsJacobian;
  return s;
}

void Report(benchmark::State& state, int64_t steps, int64_t evals) {
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.counters["derivs_per_step"] = static_cast<double>(evals) / static_cast<double>(steps);
}

void BM_SolverRkfixed(benchmark::State& state) {
  ode::SetMemoryServices(ode::MemoryServices{HeapAllocate, HeapRelease});
  std::vector<double> table((kFixedSteps + 1) * 5);
  for (auto _ : state) {
    ode::StartTrackedMemory();
    double* v = ode::AllocVector(1, 4);
    v[1] = 0, v[2] = 1, v[3] = 0, v[4] = 1;
    g_evals = 0;
    ode::Rkdumb(System(), v, 0.0, 100.0, kFixedSteps, table.data(), kFixedSteps + 1);
    ode::FreeTrackedMemory();
    benchmark::DoNotOptimize(table.data());
  }
  Report(state, kFixedSteps, g_evals);
}
BENCHMARK(BM_SolverRkfixed)->Unit(benchmark::kMillisecond);

void BM_SolverRkadapt(benchmark::State& state) {
  ode::SetMemoryServices(ode::MemoryServices{HeapAllocate, HeapRelease});
  int32_t nok = 0, nbad = 0;
  for (auto _ : state) {
    ode::StartTrackedMemory();
    ode::DriverWork w = ode::AllocDriverWork(ode::StepMethod::kCashKarp, 4);
    ode::DriverState st;
    st.kmax = 10000;
    st.xp = ode::AllocVector(1, st.kmax);
    st.yp = ode::AllocMatrix(1, 4, 1, st.kmax);
    double* y = ode::AllocVector(1, 4);
    y[1] = 0, y[2] = 1, y[3] = 0, y[4] = 1;
    g_evals = 0;
    ode::Odeint(System(), w, st, y, 0.0, kAdaptiveEnd, kAdaptiveAcc, kAdaptiveEnd * 0.01, 0.0, &nok, &nbad);
    ode::FreeTrackedMemory();
  }
  Report(state, nok + nbad, g_evals);
}
BENCHMARK(BM_SolverRkadapt)->Unit(benchmark::kMillisecond);

// The Rosenbrock step alone (Stiffr's), over ten unit intervals as Stiffr
// runs them.
void BM_SolverStiffr(benchmark::State& state) {
  ode::SetMemoryServices(ode::MemoryServices{HeapAllocate, HeapRelease});
  int64_t steps = 0;
  for (auto _ : state) {
    ode::StartTrackedMemory();
    ode::DriverWork w = ode::AllocDriverWork(ode::StepMethod::kRosenbrock, 4);
    ode::DriverState st;
    double* y = ode::AllocVector(1, 4);
    y[1] = 0, y[2] = 1, y[3] = 0, y[4] = 1;
    g_evals = g_jacobians = 0;
    int32_t nok = 0, nbad = 0;
    steps = 0;
    for (int k = 0; k < 10; ++k) {
      ode::Odeint(System(), w, st, y, k, k + 1.0, 1e-8, 0.5, 0.0, &nok, &nbad);
      steps += nok + nbad;
    }
    ode::FreeTrackedMemory();
  }
  Report(state, steps, g_evals);
}
BENCHMARK(BM_SolverStiffr)->Unit(benchmark::kMillisecond);

engine::Value NativeOscillators() {
  auto f = std::make_shared<engine::FunctionValue>();
  f->param_count = 2;
  f->name = "D";
  f->call = [](const std::vector<engine::Value>& a) {
    ++g_evals;
    const auto& y = a[1].matrix().re;
    return engine::Value(engine::Matrix::Column({y[1], -y[0], y[3], -4.0 * y[2]}));
  };
  return engine::Value(f);
}

engine::Value Start() { return engine::Value(engine::Matrix::Column({0, 1, 0, 1})); }

void BM_NativeRkfixed(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  const std::vector<engine::Value> args{Start(), 0.0, 100.0, static_cast<double>(kFixedSteps), NativeOscillators()};
  for (auto _ : state) {
    g_evals = 0;
    engine::CallResult r = e.Call("rkfixed", args);
    if (!r.ok) return state.SkipWithError("rkfixed failed");
  }
  Report(state, kFixedSteps, g_evals);
}
BENCHMARK(BM_NativeRkfixed)->Unit(benchmark::kMillisecond);

// Steps of one rkadapt call: every step stored (s = 0) while k allows.
int64_t StoredSteps(const engine::CallResult& r) {
  return r.ok && r.value && r.value->is_matrix() ? r.value->matrix().rows - 1 : 0;
}

void BM_NativeRkadapt(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  const std::vector<engine::Value> args{Start(), 0.0, kAdaptiveEnd, kAdaptiveAcc, NativeOscillators(), 10000.0, 0.0};
  int64_t steps = 0;
  for (auto _ : state) {
    g_evals = 0;
    engine::CallResult r = e.Call("rkadapt", args);
    if (!r.ok) return state.SkipWithError("rkadapt failed");
    steps = StoredSteps(r);
  }
  Report(state, steps, g_evals);
}
BENCHMARK(BM_NativeRkadapt)->Unit(benchmark::kMillisecond);

engine::Value NativeOscillatorsJacobian() {
  auto f = std::make_shared<engine::FunctionValue>();
  f->param_count = 2;
  f->name = "J";
  f->call = [](const std::vector<engine::Value>&) {
    ++g_jacobians;
    // Column 0 dF/dx, then dF/dy column by column.
    std::vector<double> m(4 * 5, 0.0);
    m[4 * 2 + 0] = 1, m[4 * 1 + 1] = -1, m[4 * 4 + 2] = 1, m[4 * 3 + 3] = -4;
    return engine::Value(engine::Matrix::Real(4, 5, m));
  };
  return engine::Value(f);
}

// The capitalised functions over ten intervals through the engine: steps
// counted from the calls (Rkadapt: one derivative per step and five per
// try; Stiffr: one Jacobian per step).
void BM_NativeRkadaptIntervals(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  e.SetTolerance(1e-10);
  const std::vector<engine::Value> args{Start(), 0.0, kAdaptiveEnd, 10.0, NativeOscillators()};
  for (auto _ : state) {
    g_evals = 0;
    if (!e.Call("Rkadapt", args).ok) return state.SkipWithError("Rkadapt failed");
  }
  Report(state, g_evals / 6, g_evals);
}
BENCHMARK(BM_NativeRkadaptIntervals)->Unit(benchmark::kMillisecond);

void BM_NativeStiffr(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  e.SetTolerance(1e-8);
  const std::vector<engine::Value> args{Start(), 0.0, 10.0, 10.0, NativeOscillators(), NativeOscillatorsJacobian()};
  for (auto _ : state) {
    g_evals = g_jacobians = 0;
    if (!e.Call("Stiffr", args).ok) return state.SkipWithError("Stiffr failed");
  }
  Report(state, g_jacobians, g_evals);
  state.counters["jacobians_per_step"] = 1;
}
BENCHMARK(BM_NativeStiffr)->Unit(benchmark::kMillisecond);

void BM_WorksheetRkfixed(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  tabulon::Worksheet w(e);
  w.Run("D(t, y) := [y[1]; -y[0]; y[3]; -4*y[2]]");
  const std::string line = "rkfixed([0; 1; 0; 1], 0, 100, " + std::to_string(kFixedSteps) + ", D)";
  for (auto _ : state) {
    tabulon::Outcome o = w.Run(line);
    if (!o.ok()) return state.SkipWithError(o.failure->message.c_str());
  }
  Report(state, kFixedSteps, 4 * kFixedSteps);
}
BENCHMARK(BM_WorksheetRkfixed)->Unit(benchmark::kMillisecond);

void BM_WorksheetRkadapt(benchmark::State& state) {
  engine::Engine e;
  if (!e.Load(kPack)) return state.SkipWithError("cannot load vornp3.so");
  tabulon::Worksheet w(e);
  w.Run("D(t, y) := [y[1]; -y[0]; y[3]; -4*y[2]]");
  const std::string line = "rkadapt([0; 1; 0; 1], 0, 180, 1e-10, D, 10000, 0)";
  int64_t steps = 0;
  for (auto _ : state) {
    tabulon::Outcome o = w.Run(line);
    if (!o.ok()) return state.SkipWithError(o.failure->message.c_str());
    steps = o.value->matrix().rows - 1;
  }
  Report(state, steps, 6 * steps + 1);
}
BENCHMARK(BM_WorksheetRkadapt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
