#include "hosts/environment/frame.h"

#include <algorithm>
#include <map>

#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace plexora {

namespace {
constexpr int kBoxW = 160, kBoxH = 100, kGapX = 60, kGapY = 30, kMargin = 20;
constexpr const char* kFrameClass = "PlexoraFrame";

struct FrameData {
  const Network* net;
  const Diagram* diagram;
  Layout layout;
};

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* data = reinterpret_cast<FrameData*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH back = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
      FillRect(dc, &client, back);
      DeleteObject(back);
      if (data) {
        const auto& boxes = data->layout.boxes;
        std::map<std::string, size_t> at;
        for (size_t i = 0; i < data->net->Size(); ++i) at[data->net->Name(i)] = i;
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x20, 0x40, 0xA0));
        HGDIOBJ old = SelectObject(dc, pen);
        for (const auto& w : data->diagram->wires) {
          const RECT& a = boxes[at[w.from]];
          const RECT& b = boxes[at[w.to]];
          MoveToEx(dc, a.right, a.top + 20 + 15 * w.output, nullptr);
          LineTo(dc, b.left, b.top + 20 + 15 * w.input);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
        for (size_t i = 0; i < data->net->Size(); ++i) {
          data->net->Node(i)->Draw(dc, &boxes[i]);
          RECT label{boxes[i].left, boxes[i].bottom + 2, boxes[i].right, boxes[i].bottom + 22};
          SetBkMode(dc, TRANSPARENT);
          DrawText(dc, data->net->Name(i).c_str(), -1, &label, DT_CENTER | DT_TOP | DT_SINGLELINE);
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      delete data;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}
}  // namespace

Layout LayOut(const Network& net, const Diagram& d) {
  // The network is in step order, so a component's depth is known once
  // everything that feeds it was placed.
  std::map<std::string, int> depth;
  for (size_t i = 0; i < net.Size(); ++i) {
    int k = 0;
    for (const auto& w : d.wires)
      if (w.to == net.Name(i)) k = std::max(k, depth[w.from] + 1);
    depth[net.Name(i)] = k;
  }
  Layout out;
  std::map<int, int> rows;
  for (size_t i = 0; i < net.Size(); ++i) {
    int col = depth[net.Name(i)], row = rows[col]++;
    LONG x = kMargin + col * (kBoxW + kGapX), y = kMargin + row * (kBoxH + kGapY);
    out.boxes.push_back(RECT{x, y, x + kBoxW, y + kBoxH});
    out.size.cx = std::max<LONG>(out.size.cx, x + kBoxW + kMargin);
    out.size.cy = std::max<LONG>(out.size.cy, y + kBoxH + kGapY + kMargin);
  }
  return out;
}

HWND CreateMainFrame(const Network& net, const Diagram& d, const std::string& title) {
  WNDCLASS wc{};
  if (!GetClassInfo(nullptr, kFrameClass, &wc)) {
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    if (!RegisterClass(&wc)) return nullptr;
  }
  auto* data = new FrameData{&net, &d, LayOut(net, d)};
  RECT r{0, 0, std::max<LONG>(data->layout.size.cx, 320), std::max<LONG>(data->layout.size.cy, 200)};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND h = CreateWindowEx(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, data);
  if (!h) delete data;
  return h;
}

}  // namespace plexora
