// links: engine
// What the bridge adds to a call: a one-argument scalar function of a test
// pack called through the engine and the bridge, next to the engine's bare
// round trip into a library that speaks the protocol itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include <fenv.h>

#include "hosts/engine/engine.h"
#include "platform/base/fpenv.h"
#include "platform/base/guard.h"

namespace {

namespace fs = std::filesystem;
const fs::path kBin = PARVANE_BIN_DIR;

// A folder holding a copy of the bridge with the main test pack in efi/.
struct Folder {
  fs::path dir = fs::temp_directory_path() / ("bridge-bench-" + std::to_string(getpid()));
  bool ok = false;
  Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "efi", ec);
    fs::copy_file(kBin / "vorndll.so", dir / "vorndll.so", ec);
    if (!ec) fs::copy_file(kBin / "testmods" / "bridge" / "bridge_mainpack.so", dir / "efi" / "mainpack.so", ec);
    ok = !ec;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void Run(benchmark::State& state, const std::string& path, const char* fn, const std::vector<engine::Value>& args) {
  engine::Engine e;
  std::string err;
  engine::Library* lib = e.Load(path, &err);
  int32_t index = lib ? lib->Find(fn) : -1;
  if (index < 0) {
    state.SkipWithError(("cannot load " + path + " (build vorndll and the bridge test packs): " + err).c_str());
    return;
  }
  for (auto _ : state) {
    engine::CallResult r = e.Call(*lib, index, args);
    benchmark::DoNotOptimize(r);
  }
}

void BM_BareRoundTrip(benchmark::State& state) {
  Run(state, (kBin / "testmods" / "testpack.so").string(), "ident", {1.5});
}
BENCHMARK(BM_BareRoundTrip);

void BM_BridgeScalar(benchmark::State& state) {
  Folder f;
  if (!f.ok) {
    state.SkipWithError("cannot lay out the bridge folder");
    return;
  }
  Run(state, (f.dir / "vorndll.so").string(), "id_rs", {1.5});
}
BENCHMARK(BM_BridgeScalar);

// A 4 x 4 padded real matrix in place and a copied 4 x 4 result.
void BM_BridgeMatrix(benchmark::State& state) {
  Folder f;
  if (!f.ok) {
    state.SkipWithError("cannot lay out the bridge folder");
    return;
  }
  engine::Value m = engine::Matrix::Real(4, 4, std::vector<double>(16, 1.0));
  m.pad_rows = 1;
  Run(state, (f.dir / "vorndll.so").string(), "id_rm", {m});
}
BENCHMARK(BM_BridgeMatrix);

// The fault guard every bridge call runs under, around an empty function:
// the part of the bridge's cost that is the guard's.
void BM_EmptyGuard(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t code = parvane::RunGuarded(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW, [](void*) {}, nullptr);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_EmptyGuard);

// What the guard is measured against: the same empty function called
// through a pointer, with the floating-point environment saved, the same
// traps set and the environment put back, as the guard does.
void BM_BareCallSavingFpEnvironment(benchmark::State& state) {
  void (*volatile fn)(void*) = [](void*) {};
  for (auto _ : state) {
    parvane::fp::SavedEnvironment env;
    parvane::fp::SetTraps(parvane::fp::kArithmeticTraps);
    fn(nullptr);
  }
}
BENCHMARK(BM_BareCallSavingFpEnvironment);

}  // namespace

BENCHMARK_MAIN();
