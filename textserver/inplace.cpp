/*
 * Runs the windows for editing a document inside a container's window. CreateFor makes the frame,
 * OnCreate adds the resize bar while that window is being made, and RecalcLayout lays the
 * document's view over the bar, leaving a border of it exposed to the mouse. A drag on that border
 * moves the frame itself. The tool bar sits on the container's frame, yet it posts its clicks to
 * the in-place frame, where OnCmdMsg offers them to the document's view first.
 */
#include "textserver/inplace.h"

#include <algorithm>
#include "textserver/resources.h"

namespace textcomp {

BEGIN_MESSAGE_MAP(CResizeBar, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CResizeBar::Create(CWnd* frame) {
  CRect rc;
  frame->GetClientRect(&rc);
  return CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, rc, frame, kResizeBarId);
}

void CResizeBar::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  const int b = kBorder;
  // The side strips run between the top and bottom ones, so no pixel is filled twice: with b = 4
  // in a client of 100 by 50, the left strip is (0, 4, 4, 46).
  const RECT strips[] = {{0, 0, rc.right, b}, {0, rc.bottom - b, rc.right, rc.bottom}, {0, b, b, rc.bottom - b},
                         {rc.right - b, b, rc.right, rc.bottom - b}};
  for (const RECT& s : strips) dc.FillRect(&s, CDC::GetHalftoneBrush());
  // Handles at the corners and the middle of each side.
  const int xs[] = {0, (rc.right - b) / 2, rc.right - b}, ys[] = {0, (rc.bottom - b) / 2, rc.bottom - b};
  for (int x : xs)
    for (int y : ys)
      if (x != xs[1] || y != ys[1]) dc.FillSolidRect(x, y, b, b, RGB(0, 0, 0));
}

// Corners combine two bits: in a client of 100 by 50, the point (2, 48) gives 1 | 8 = 9, bottom
// left. A point inside the border gives 0, which starts no drag.
int CResizeBar::EdgesAt(CPoint p) const {
  CRect rc;
  GetClientRect(&rc);
  int edges = 0;
  if (p.x < kBorder) edges |= 1;
  if (p.y < kBorder) edges |= 2;
  if (p.x >= rc.right - kBorder) edges |= 4;
  if (p.y >= rc.bottom - kBorder) edges |= 8;
  return edges;
}

void CResizeBar::OnLButtonDown(UINT, CPoint p) {
  dragging_ = EdgesAt(p);
  if (!dragging_) return;
  // Kept in screen coordinates, because the bar moves along with the frame and client coordinates
  // would shift under the mouse during the drag.
  start_ = p;
  ::ClientToScreen(m_hWnd, &start_);
  HWND frame = ::GetParent(m_hWnd);
  ::GetWindowRect(frame, &start_rect_);
  ::MapWindowPoints(nullptr, ::GetParent(frame), reinterpret_cast<POINT*>(&start_rect_), 2);
  ::SetCapture(m_hWnd);
}

void CResizeBar::OnMouseMove(UINT, CPoint p) {
  // A drag whose capture has gone to another window stops moving the frame, even though dragging_
  // is still set.
  if (!dragging_ || ::GetCapture() != m_hWnd) return;
  POINT now = p;
  ::ClientToScreen(m_hWnd, &now);
  int dx = now.x - start_.x, dy = now.y - start_.y;
  // Each move starts again from the rectangle at button down, so a mouse that overshoots the
  // minimum size and comes back meets the edge where it left it.
  RECT r = start_rect_;
  // The frame never gets smaller than its border and a little room inside.
  const int least = 2 * kBorder + 16;
  // The opposite edge stays put: with left 100, right 200 and least 24, a dx of 90 gives min(190,
  // 176) = 176.
  if (dragging_ & 1) r.left = std::min(r.left + dx, r.right - least);
  if (dragging_ & 2) r.top = std::min(r.top + dy, r.bottom - least);
  if (dragging_ & 4) r.right = std::max(r.right + dx, r.left + least);
  if (dragging_ & 8) r.bottom = std::max(r.bottom + dy, r.top + least);
  ::MoveWindow(::GetParent(m_hWnd), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void CResizeBar::OnLButtonUp(UINT, CPoint) {
  if (!dragging_) return;
  dragging_ = 0;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

BEGIN_MESSAGE_MAP(CInPlaceToolBar, CToolBar)
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CInPlaceToolBar::OnLButtonUp(UINT flags, CPoint p) {
  int pressed = pressed_;
  bool on_it = pressed >= 0 && HitTest(p) == pressed;
  // The base releases the button; a point off every button keeps it from
  // sending the command to the window the bar sits on.
  CToolBar::OnLButtonUp(flags, CPoint(-32000, -32000));
  if (!on_it) return;
  CWnd* target = m_pOwner ? m_pOwner : GetParent();
  if (target) target->PostMessage(WM_COMMAND, MAKEWPARAM(GetItemID(pressed), 0), 0);
}

BEGIN_MESSAGE_MAP(CInPlaceFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

CInPlaceFrame::~CInPlaceFrame() {
  if (m_hWnd) SetFrameAccelerators(m_hWnd, 0);
  // The tool bar is a child of the container's frame, so it does not go away with this window and
  // is destroyed here; the container then lays itself out without it.
  if (m_wndToolBar.m_hWnd && ::IsWindow(m_wndToolBar.m_hWnd)) {
    m_wndToolBar.DestroyWindow();
    if (container_frame_ && container_frame_->m_hWnd && ::IsWindow(container_frame_->m_hWnd))
      container_frame_->RecalcLayout();
  }
}

BOOL CInPlaceFrame::CreateFor(CPadDoc* doc, CWnd* site, const RECT& rect) {
  doc_ = doc;
  if (!Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, site)) return FALSE;
  // Set before the view is shown, since CPadView::OnSize records the item's extent only for a
  // document that is in place.
  doc->in_place = true;
  if (!doc->Create(m_hWnd)) return FALSE;
  ::ShowWindow(doc->View()->Frame(), SW_SHOW);
  SetFrameAccelerators(m_hWnd, kInPlaceAccelerators);
  RecalcLayout();
  return TRUE;
}

int CInPlaceFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndResizeBar.Create(this)) return -1;
  return 0;
}

BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd* container_frame) {
  static const UINT buttons[] = {57635, 57634, 57637};
  if (!container_frame || !m_wndToolBar.Create(container_frame) || !m_wndToolBar.LoadBitmap(kInPlaceToolBarBitmap) ||
      !m_wndToolBar.SetButtons(buttons, 3))
    return FALSE;
  m_wndToolBar.m_pOwner = this;
  container_frame_ = container_frame;
  container_frame->RecalcLayout();
  return TRUE;
}

void CInPlaceFrame::RecalcLayout(BOOL notify) {
  CFrameWnd::RecalcLayout(notify);
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  if (m_wndResizeBar.m_hWnd) ::MoveWindow(m_wndResizeBar.m_hWnd, 0, 0, rc.right, rc.bottom, TRUE);
  // The view sits inside the bar's border, above it.
  if (doc_ && doc_->View() && doc_->View()->Frame()) {
    // A client of 100 by 50 leaves the view 92 by 42 at (4, 4); the max turns a client narrower
    // than the two borders into a width of 0, not a negative one.
    const int b = CResizeBar::kBorder;
    HWND view = doc_->View()->Frame();
    ::SetWindowPos(view, HWND_TOP, b, b, std::max(0, rc.right - 2 * b), std::max(0, rc.bottom - 2 * b), 0);
  }
}

BOOL CInPlaceFrame::OnCmdMsg(UINT id, int code, void* extra) {
  if (code == static_cast<int>(parvane::mfc::CN_COMMAND) && doc_ && doc_->View() && doc_->View()->OnCommand(id)) {
    // Escape ended the in-place session: the frame and its tool bar go away.
    if (id == kEndInPlaceCommand) {
      // The windows are hidden here, not destroyed, as this code still runs inside the frame's own
      // command handling.
      ShowWindow(SW_HIDE);
      if (m_wndToolBar.m_hWnd) {
        m_wndToolBar.ShowWindow(SW_HIDE);
        if (container_frame_) container_frame_->RecalcLayout();
      }
    }
    return TRUE;
  }
  return CFrameWnd::OnCmdMsg(id, code, extra);
}

}  // namespace textcomp
