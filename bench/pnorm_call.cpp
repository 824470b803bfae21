// links: vornp1_core engine
// What a worksheet pays per call beyond the arithmetic: pnorm(1.96, 0, 1)
// called through the engine, the bridge and vornp1, beside a direct C++
// call of the same distribution function.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "hosts/engine/engine.h"
#include "packs/stats/distributions/distributions.h"

namespace {

void BM_PnormDirect(benchmark::State& state) {
  volatile double x = 1.96;
  for (auto _ : state) {
    double p = vornp1::CdfValue(vornp1::kNormal, x, 0.0, 1.0);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_PnormDirect);

// The same through the engine's call, the bridge's fetch, guard and store,
// and the pack's scalar entry.
void BM_PnormThroughEngineBridgeAndPack(benchmark::State& state) {
  engine::Engine e;
  std::string error;
  engine::Library* lib = e.Load((std::filesystem::path(PARVANE_BIN_DIR) / "vorndll.so").string(), &error);
  auto [pack, index] = e.Find("pnorm");
  if (!lib || !pack) {
    state.SkipWithError(("cannot load the bridge with vornp1 (build vorndll and vornp1): " + error).c_str());
    return;
  }
  const std::vector<engine::Value> args{1.96, 0.0, 1.0};
  for (auto _ : state) {
    engine::CallResult r = e.Call(*pack, index, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PnormThroughEngineBridgeAndPack);

}  // namespace

BENCHMARK_MAIN();
