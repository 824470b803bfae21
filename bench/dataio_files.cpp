// links: dataio_filters QVFC12 parvane_com parvane_gui
// Writing and reading a 1000 x 1000 real value through the file filters
// (and STATRN32) as comma-separated text, a MAT-file and a Stata file. The
// peers (numpy's savetxt/loadtxt, scipy's savemat/loadmat, pandas'
// to_stata/read_stata on the same data) are timed by
// tools/filetrans_bench.py; tools/data/filetrans_bench.txt holds one run
// of both.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "components/dataio/filters/filefilter.h"
#include "platform/com/com.h"

namespace {

constexpr LONG kSide = 1000;
std::string g_home;

CQVDataFactory& Factory() {
  static CQVDataFactory* f = [] {
    char tmpl[] = "/tmp/parvane-bench-files-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    CoInitialize(nullptr);
    CStatTranLibrary::SetFolder(PARVANE_BIN_DIR);
    auto* made = new CQVDataFactory;
    made->Init();
    return made;
  }();
  return *f;
}

void Fill(CQVDataValue& v) {
  if (!Factory().CreateRealMatrix(v, kSide, kSide)) std::abort();
  double* p = v.Lock();
  for (LONG i = 0; i < kSide * kSide; ++i) p[i] = (i % 9973) * 0.001 - 3.5;
  v.Unlock();
}

struct Format {
  int32_t code;
  const char* file;
};
constexpr Format kFormats[] = {{21, "bench.csv"}, {2, "bench.mat"}, {16, "bench.dta"}};

void BM_Write(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  CQVDataValue v;
  Fill(v);
  CFileFilterWrite w;
  w.m_fileName = g_home + "/" + f.file;
  w.m_format = f.code;
  for (auto _ : state)
    if (!w.Write(v)) state.SkipWithError("write failed");
  state.SetLabel(FormatName(f.code));
}

void BM_Read(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  CQVDataValue v;
  Fill(v);
  CFileFilterWrite w;
  w.m_fileName = g_home + "/" + f.file;
  w.m_format = f.code;
  if (!w.Write(v)) std::abort();
  CFileFilterRead r;
  r.m_fileName = w.m_fileName;
  r.m_format = f.code;
  for (auto _ : state) {
    CQVDataValue back;
    if (!r.Read(back, 1, 1, -1, -1)) state.SkipWithError("read failed");
  }
  state.SetLabel(FormatName(f.code));
}

}  // namespace

BENCHMARK(BM_Write)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
