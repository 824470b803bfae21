// links: parvane_mfc
// The window system's costs: painting a grid-like window of 1000 text cells
// into its raster and writing it as PNG, and dispatching one message (sent,
// posted and pumped, and through a class-library message map).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"
#include "platform/mfc/wnd.h"

namespace {

// Anything but WM_PAINT goes to DefWindowProc, so the erase with the class brush is left to the
// default handling.
LRESULT GridProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // Created on the first paint and kept for later ones, so font creation isn't a cost of each
  // repaint.
  static HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int cols = 40, rows = 25, cw = 48, ch = 18;
  // The <= adds the closing line: 26 horizontal lines here and 41 vertical ones below. The last
  // ones lie at y = 25 * 18 = 450 and x = 40 * 48 = 1920, which is why GridWindow asks for one
  // extra pixel each way.
  for (int r = 0; r <= rows; ++r) {
    MoveToEx(dc, 0, r * ch, nullptr);
    LineTo(dc, cols * cw, r * ch);
  }
  for (int c = 0; c <= cols; ++c) {
    MoveToEx(dc, c * cw, 0, nullptr);
    LineTo(dc, c * cw, rows * ch);
  }
  char text[32];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::snprintf(text, sizeof text, "%.2f", (r * cols + c) * 1.25);
      // The rectangle is inset so text stays off the grid lines: cell (0, 0) gets {1, 1, 45, 17},
      // between the lines at 0 and 48 and at 0 and 18.
      RECT cell{c * cw + 1, r * ch + 1, (c + 1) * cw - 3, (r + 1) * ch - 1};
      DrawText(dc, text, -1, &cell, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
  SelectObject(dc, old);
  EndPaint(h, &ps);
  return 0;
}

HWND GridWindow() {
  // Both paint benchmarks share this window; the static initializer registers the class and
  // creates the window once.
  static HWND h = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = "BenchGrid";
    // A system colour index stands in for a brush here and must be passed plus one, so that index
    // 0 can't be mistaken for a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&wc);
    return CreateWindowEx(0, "BenchGrid", "", WS_POPUP | WS_VISIBLE, 0, 0, 40 * 48 + 1, 25 * 18 + 1, nullptr, nullptr,
                          nullptr, nullptr);
  }();
  return h;
}

void BM_PaintGrid1000Cells(benchmark::State& state) {
  HWND h = GridWindow();
  parvane::gui::Raster r;
  for (auto _ : state) {
    // Marks the whole window for erase and repaint, so each iteration has the full grid to draw.
    InvalidateRect(h, nullptr, TRUE);
    parvane::gui::CaptureWindow(h, &r);
    benchmark::DoNotOptimize(r.pixels.data());
  }
}
BENCHMARK(BM_PaintGrid1000Cells)->Unit(benchmark::kMillisecond);

void BM_PaintGrid1000CellsAndWritePng(benchmark::State& state) {
  HWND h = GridWindow();
  std::string path = "/tmp/parvane_bench_grid.png";
  for (auto _ : state) {
    InvalidateRect(h, nullptr, TRUE);
    parvane::gui::SaveWindowPng(h, path);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_PaintGrid1000CellsAndWritePng)->Unit(benchmark::kMillisecond);

LRESULT CountProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // volatile makes each increment a real load and store, so the handler keeps some work to
  // measure.
  static volatile long n = 0;
  if (m == WM_USER) {
    n = n + 1;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}
HWND CountWindow() {
  static HWND h = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = CountProc;
    wc.lpszClassName = "BenchCount";
    RegisterClass(&wc);
    return CreateWindowEx(0, "BenchCount", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }();
  return h;
}

void BM_SendMessage(benchmark::State& state) {
  HWND h = CountWindow();
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_USER, 1, 2));
}
BENCHMARK(BM_SendMessage);

void BM_PostAndPump(benchmark::State& state) {
  HWND h = CountWindow();
  for (auto _ : state) {
    PostMessage(h, WM_USER, 1, 2);
    // Pumping inside the loop handles each message right after it is posted, so the queue doesn't
    // grow with the iteration count.
    parvane::gui::PumpMessages();
  }
}
BENCHMARK(BM_PostAndPump);

class CBenchWnd : public CWnd {
 public:
  long hits = 0;
  LRESULT OnUser(WPARAM, LPARAM) { return ++hits; }
  DECLARE_MESSAGE_MAP()
};
// WM_USER comes after three other entries, so a lookup that walks the map in order passes those
// first.
BEGIN_MESSAGE_MAP(CBenchWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER, OnUser)
END_MESSAGE_MAP()

void BM_SendThroughMessageMap(benchmark::State& state) {
  static CBenchWnd w;
  // The library may call this function several times with growing iteration counts; the handle
  // test keeps the static object to one window.
  if (!w.m_hWnd) w.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  for (auto _ : state) benchmark::DoNotOptimize(w.SendMessage(WM_USER, 1, 2));
}
BENCHMARK(BM_SendThroughMessageMap);

}  // namespace

BENCHMARK_MAIN();
