// links: environment_core sheetapp_core QVFC12 parvane_com
// The diagram ramp -> worksheet -> sink for 10^4 steps, the worksheet
// factoring [x 1; 1 x] with the matrix pack's cholesky at every step: the
// cost per step, beside the worksheet evaluator running the same two lines
// 10^4 times with no diagram, automation or values between.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "hosts/environment/diagram.h"
#include "hosts/sheetapp/sheet.h"
#include "platform/com/com.h"

namespace {

constexpr int kSteps = 10000;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/parvane-bench-ramp-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  static std::string home = tmpl;
  setenv("PARVANE_HOME", home.c_str(), 1);
  std::atexit([] { std::system(("rm -rf '" + home + "'").c_str()); });
  std::string bin = PARVANE_BIN_DIR;
  std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/PXSAMPLE.so " + bin +
                    "/SHEETAPP.so " + bin + "/QVVORN.so " + bin + "/ramp.so > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
  CoInitialize(nullptr);
}

void BM_RampWorksheetSinkRun(benchmark::State& state) {
  Setup();
  std::string text = std::string("component ramp Quorbit.Rode.VAR\nset ramp Start 2\nset ramp Step 0.5\n") +
                     "component sheet Quorbit.QVVorn\nset sheet Document " + PARVANE_SOURCE_DIR +
                     "/examples/cholesky.vrn\ncomponent sink Parvane.Sample.Sink\n"
                     "wire ramp 0 -> sheet 0\nwire sheet 0 -> sink 0\n";
  plexora::Diagram d;
  if (plexora::ParseDiagram(text, &d)) std::abort();
  plexora::DiagramError err;
  auto net = plexora::Network::Build(d, &err);
  if (!net) std::abort();
  for (auto _ : state) {
    auto end = net->Run(kSteps, nullptr);
    if (end != plexora::RunEnd::kStepLimit) state.SkipWithError("the run did not reach its last step");
  }
  state.counters["per_step_us"] =
      benchmark::Counter(double(state.iterations()) * kSteps * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RampWorksheetSinkRun)->Unit(benchmark::kMillisecond);

// The peer: the evaluator alone, the same lines and values.
void BM_EvaluatorSameFormula(benchmark::State& state) {
  sheetapp::Sheet sheet(sheetapp::SharedEngine(PARVANE_BIN_DIR));
  sheet.SetLines({"a := [in0, 1; 1, in0]", "out0 := cholesky(a)"});
  for (auto _ : state) {
    double x = 2;
    for (int k = 0; k < kSteps; ++k) {
      sheet.Define("in0", engine::Value(x));
      if (!sheet.Recalculate(nullptr)) state.SkipWithError("a line failed");
      benchmark::DoNotOptimize(sheet.Variable("out0"));
      x += 0.5;
    }
  }
  state.counters["per_step_us"] =
      benchmark::Counter(double(state.iterations()) * kSteps * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EvaluatorSameFormula)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
