// links: environment_core dataio_grid QVFC12 parvane_mfc parvane_com parvane_gui
// A diagram of 100 components in a chain (a source, 98 scales, a sink)
// passing a 100 x 100 value, 1000 steps a run: the cost per step and per
// hop (one Recv, one Send with its copy and the queue's last-value copy),
// beside a plain copy of the value; and painting the visible cells of a
// grid that holds a 1000 x 1000 value.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/dataio/grid/gridctrl.h"
#include "hosts/environment/diagram.h"
#include "platform/com/com.h"
#include "platform/gui/gdi.h"

namespace {

constexpr int kComponents = 100, kSteps = 1000, kSide = 100;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/parvane-bench-diagram-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  static std::string home = tmpl;
  setenv("PARVANE_HOME", home.c_str(), 1);
  std::atexit([] { std::system(("rm -rf '" + home + "'").c_str()); });
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so " + PARVANE_BIN_DIR +
                    "/FIFOKEEP.so " + PARVANE_BIN_DIR + "/PXSAMPLE.so > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
  CoInitialize(nullptr);
}

std::string Chain() {
  std::string d = "component c0 Parvane.Sample.Source\nset c0 Rows " + std::to_string(kSide) + "\nset c0 Columns " +
                  std::to_string(kSide) + "\n";
  for (int i = 1; i < kComponents - 1; ++i) d += "component c" + std::to_string(i) + " Parvane.Sample.Scale\n";
  d += "component c" + std::to_string(kComponents - 1) + " Parvane.Sample.Sink\n";
  for (int i = 0; i + 1 < kComponents; ++i)
    d += "wire c" + std::to_string(i) + " 0 -> c" + std::to_string(i + 1) + " 0\n";
  return d;
}

void BM_ChainRun(benchmark::State& state) {
  Setup();
  plexora::Diagram d;
  if (plexora::ParseDiagram(Chain(), &d)) std::abort();
  plexora::DiagramError err;
  auto net = plexora::Network::Build(d, &err);
  if (!net) std::abort();
  for (auto _ : state) {
    auto end = net->Run(kSteps, nullptr);
    benchmark::DoNotOptimize(end);
  }
  double steps = double(state.iterations()) * kSteps;
  state.counters["per_step_us"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_hop_us"] =
      benchmark::Counter(steps * (kComponents - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainRun)->Unit(benchmark::kMillisecond);

// The peer: what a step would cost if each hop only copied the value once.
void BM_PlainCopyPerStep(benchmark::State& state) {
  std::vector<double> a(kSide * kSide, 1.0), b(kSide * kSide);
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s)
      for (int hop = 0; hop + 1 < kComponents; ++hop) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(double));
        benchmark::DoNotOptimize(b.data());
        std::swap(a, b);
      }
  }
  double steps = double(state.iterations()) * kSteps;
  state.counters["per_step_us"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_hop_us"] =
      benchmark::Counter(steps * (kComponents - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCopyPerStep)->Unit(benchmark::kMillisecond);

// The visible cells of a 1000 x 1000 value: a 10 x 10 grid with labels,
// scrolled to the middle, painted into a 800 x 300 bitmap.
CGridCtrl* LargeGrid() {
  Setup();
  auto* g = new CGridCtrl;
  CQVDataFactory f;
  if (!f.Init() || !f.CreateRealMatrix(g->m_value, 1000, 1000)) std::abort();
  double* d = g->m_value.Lock();
  for (int i = 0; i < 1000 * 1000; ++i) d[i] = (i % 977) * 1.37e-3 - 0.5;
  g->m_value.Unlock();
  g->m_Width = 10;
  g->m_Height = 10;
  g->m_ShowGridLabels = TRUE;
  g->m_firstRow = 500;
  g->m_firstColumn = 500;
  return g;
}

void BM_PaintLargeValue(benchmark::State& state) {
  CGridCtrl* g = LargeGrid();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 800, 300);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 800, 300};
  for (auto _ : state) g->DrawContent(dc, r);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  g->Release();
}
BENCHMARK(BM_PaintLargeValue)->Unit(benchmark::kMillisecond);

// The same grid in place in a window: each iteration repaints the control's
// own window (scroll bars included) as the window system asks it to.
LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
void BM_PaintLargeValueInPlace(benchmark::State& state) {
  CGridCtrl* g = LargeGrid();
  g->SetExtent(SIZE{800, 300});
  WNDCLASS wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = "BenchGridHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "BenchGridHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr, nullptr,
                             nullptr);
  HWND w = g->Activate(host, POINT{0, 0});
  if (!w) std::abort();
  for (auto _ : state) {
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
  }
  g->Deactivate();
  g->Release();
  DestroyWindow(host);
}
BENCHMARK(BM_PaintLargeValueInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
