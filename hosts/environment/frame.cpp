/*
 * Lays a diagram out in columns by depth along its wires and shows it in a frame window. LayOut
 * computes a box for each component and the total size; CreateMainFrame sizes the window from
 * that, hands the network, diagram and layout to the view, and only then creates the view's
 * window. OnPaint reads those three on each paint, so the network and the diagram must outlive the
 * frame, which holds plain pointers to them.
 */
#include "hosts/environment/frame.h"

#include <algorithm>
#include <map>

#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace plexora {

namespace {
constexpr int kBoxW = 160, kBoxH = 100, kGapX = 60, kGapY = 30, kMargin = 20;
}  // namespace

BEGIN_MESSAGE_MAP(CDiagramView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CDiagramView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  HBRUSH back = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  FillRect(dc, &client, back);
  DeleteObject(back);
  if (m_net && m_diagram) {
    const auto& boxes = m_layout.boxes;
    // Wires name components, boxes go by index: this map joins the two.
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < m_net->Size(); ++i) at[m_net->Name(i)] = i;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x20, 0x40, 0xA0));
    HGDIOBJ old = SelectObject(dc, pen);
    for (const auto& w : m_diagram->wires) {
      const RECT& a = boxes[at[w.from]];
      const RECT& b = boxes[at[w.to]];
      // Ports sit 15 pixels apart, the first 20 below the box top: output 0 leaves at top + 20,
      // output 1 at top + 35.
      MoveToEx(dc, a.right, a.top + 20 + 15 * w.output, nullptr);
      LineTo(dc, b.left, b.top + 20 + 15 * w.input);
    }
    // A pen must not be deleted while the DC still has it selected.
    SelectObject(dc, old);
    DeleteObject(pen);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < m_net->Size(); ++i) {
      m_net->Node(i)->Draw(dc, &boxes[i]);
      RECT label{boxes[i].left, boxes[i].bottom + 2, boxes[i].right, boxes[i].bottom + 22};
      // Set again for each label, because Draw has just used the same DC and may have changed its
      // mode.
      SetBkMode(dc, TRANSPARENT);
      DrawText(dc, m_net->Name(i).c_str(), -1, &label, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
  }
  EndPaint(m_hWnd, &ps);
}

Layout LayOut(const Network& net, const Diagram& d) {
  // The network is in step order, so a component's depth is known once
  // everything that feeds it was placed.
  std::map<std::string, int> depth;
  for (size_t i = 0; i < net.Size(); ++i) {
    int k = 0;
    // One more than the deepest feeder; with no incoming wire it stays 0. In src -> x2 -> sink the
    // depths are 0, 1 and 2.
    for (const auto& w : d.wires)
      if (w.to == net.Name(i)) k = std::max(k, depth[w.from] + 1);
    depth[net.Name(i)] = k;
  }
  Layout out;
  std::map<int, int> rows;
  for (size_t i = 0; i < net.Size(); ++i) {
    int col = depth[net.Name(i)], row = rows[col]++;
    // The second component of column 1 gets x = 20 + 220 = 240 and y = 20 + 130 = 150.
    LONG x = kMargin + col * (kBoxW + kGapX), y = kMargin + row * (kBoxH + kGapY);
    out.boxes.push_back(RECT{x, y, x + kBoxW, y + kBoxH});
    out.size.cx = std::max<LONG>(out.size.cx, x + kBoxW + kMargin);
    // The extra kGapY leaves room for the label drawn under the lowest box.
    out.size.cy = std::max<LONG>(out.size.cy, y + kBoxH + kGapY + kMargin);
  }
  return out;
}

std::unique_ptr<CMainFrame> CreateMainFrame(const Network& net, const Diagram& d, const std::string& title) {
  auto frame = std::make_unique<CMainFrame>();
  Layout layout = LayOut(net, d);
  RECT r{0, 0, std::max<LONG>(layout.size.cx, 320), std::max<LONG>(layout.size.cy, 200)};
  // Grows the client size to a window size; left and top turn negative, hence the differences
  // below.
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  if (!frame->Create(nullptr, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                     CRect(0, 0, r.right - r.left, r.bottom - r.top)))
    return nullptr;
  frame->m_view.m_net = &net;
  frame->m_view.m_diagram = &d;
  frame->m_view.m_layout = std::move(layout);
  // The 10 x 10 size is provisional: RecalcLayout places the view in the frame.
  if (!frame->m_view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame.get(),
                              AFX_IDW_PANE_FIRST))
    return nullptr;
  // Bars of the frame (palette, status, project, viewer) dock on any side.
  frame->EnableDocking(CBRS_ALIGN_ANY);
  frame->SetActiveView(&frame->m_view);
  frame->RecalcLayout();
  return frame;
}

}  // namespace plexora
