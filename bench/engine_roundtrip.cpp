// links: engine
// The fixed cost of one worksheet call: Engine::Call pushes the arguments,
// runs ExecuteEFI in testpack (which reads, pops and pushes through
// the service table) and takes the result off the stack.
#include <benchmark/benchmark.h>

#include "hosts/engine/engine.h"

namespace {

const std::string kPack = std::string(PARVANE_BIN_DIR) + "/testmods/testpack.so";

void BM_ScalarRoundTrip(benchmark::State& state) {
  engine::Engine e;
  std::string err;
  engine::Library* lib = e.Load(kPack, &err);
  if (!lib) {
    state.SkipWithError(("cannot load the test pack (build testpack): " + err).c_str());
    return;
  }
  const int32_t ident = lib->Find("ident");
  const std::vector<engine::Value> args{1.5};
  for (auto _ : state) {
    engine::CallResult r = e.Call(*lib, ident, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ScalarRoundTrip);

// The same with a 4 x 4 array argument (engine-side copy in, read with its stride).
void BM_ArrayRoundTrip(benchmark::State& state) {
  engine::Engine e;
  engine::Library* lib = e.Load(kPack);
  if (!lib) {
    state.SkipWithError("cannot load the test pack (build testpack)");
    return;
  }
  const int32_t padsum = lib->Find("padsum");
  engine::Value m = engine::Matrix::Real(4, 4, std::vector<double>(16, 1.0));
  m.pad_rows = 1;
  const std::vector<engine::Value> args{m};
  for (auto _ : state) {
    engine::CallResult r = e.Call(*lib, padsum, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ArrayRoundTrip);

}  // namespace

BENCHMARK_MAIN();
