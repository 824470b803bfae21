/*
 * Lets the user resize a docked dialog bar by dragging its inner edge, and keeps its docked and
 * floating sizes. A press on the edge computes the limits and draws an inverted strip, moves shift
 * the strip, and the release turns the clamped point into a new thickness before the frame lays
 * out again. The layout overrides read those stored sizes, where zero means that none has been
 * chosen yet. Tracking works in the frame's client coordinates, while the edge and hit testing use
 * the bar's own. A small tool bar class that sets its sizes on creation follows at the end.
 */
#include "framebars/bars/splitbar.h"

#include <algorithm>

#include "hosts/framework/qvfc.h"

namespace {
constexpr const char* kBarBase = "Software\\Parvane\\Plexora";

bool NewLook() { return CSysInfo().m_bWin4 != FALSE; }
}  // namespace

IMPLEMENT_DYNCREATE(CSplitDlgBar, CDialogBar)

BEGIN_MESSAGE_MAP(CSplitDlgBar, CDialogBar)
  ON_WM_SIZE()
  ON_WM_SETCURSOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CSplitDlgBar::CSplitDlgBar() {
  m_hcurHorzSplit = LoadCursor(nullptr, IDC_SIZEWE);
  m_hcurVertSplit = LoadCursor(nullptr, IDC_SIZENS);
  m_hcurArrow = LoadCursor(nullptr, IDC_ARROW);
  m_hcurCurrent = m_hcurArrow;
}

CSplitDlgBar::~CSplitDlgBar() = default;

BOOL CSplitDlgBar::Create(CWnd* parent, UINT template_id, UINT style, UINT id) {
  // Dynamic sizing is added whatever style the caller passes, so that a floating bar is sized
  // through CalcDynamicLayout.
  return CDialogBar::Create(parent, template_id, style | CBRS_SIZE_DYNAMIC, id);
}

void CSplitDlgBar::Init(CSize minimum) {
  m_sizeMinimum = CSize(std::max<int>(minimum.cx, 0), std::max<int>(minimum.cy, 0));
}

// The dock site comes first; a bar without one falls back to its parent frame. The result can be
// null, so callers that draw or lay out check it.
CFrameWnd* CSplitDlgBar::Frame() const {
  if (m_pDockSite) return m_pDockSite;
  return GetParentFrame();
}

// Sets only the length along the docked side, never the thickness the user drags. A left or right
// bar takes the height left over for the view; a top or bottom bar takes the frame's full client
// width. A floating bar is left alone.
void CSplitDlgBar::RecalcSize(CFrameWnd* frame) {
  if (!frame) return;
  CRect view;
  // reposQuery only asks for the rectangle the bars leave free; no window is moved.
  RepositionBars(frame, 0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &view);
  DWORD a = CurrentAlignment();
  if (a == kLeft || a == kRight) {
    m_nDockedHeight = view.Height();
  } else if (a == kTop || a == kBottom) {
    CRect client;
    frame->GetClientRect(&client);
    m_nDockedWidth = client.Width();
  }
}

DWORD CSplitDlgBar::CurrentAlignment() const {
  // Floating is tested before the sides, so a floating bar that still carries an alignment bit
  // answers kFloating. The side constants double as the style bits tested below.
  if (m_dwStyle & CBRS_FLOATING) return kFloating;
  for (DWORD a : {kLeft, kRight, kTop, kBottom})
    if (m_dwStyle & a) return a;
  return 0;
}

BOOL CSplitDlgBar::LoadBarState(const char* section) {
  CRegistry reg(HKEY_CURRENT_USER, kBarBase);
  // A missing value reads as 0, which the layout methods take as unset and replace with the size
  // the base class computes.
  m_nDockedWidth = reg.GetInt(section, "DockedWidth", 0);
  m_nDockedHeight = reg.GetInt(section, "DockedHeight", 0);
  m_sizeFloating.cx = reg.GetInt(section, "FloatWidth", 0);
  m_sizeFloating.cy = reg.GetInt(section, "FloatHeight", 0);
  return TRUE;
}

BOOL CSplitDlgBar::SaveBarState(const char* section) {
  CRegistry reg(HKEY_CURRENT_USER, kBarBase);
  reg.WriteInt(section, "DockedWidth", m_nDockedWidth);
  reg.WriteInt(section, "DockedHeight", m_nDockedHeight);
  reg.WriteInt(section, "FloatWidth", m_sizeFloating.cx);
  reg.WriteInt(section, "FloatHeight", m_sizeFloating.cy);
  return TRUE;
}

// Works inward from the side that faces the view. A left bar 120 wide under the new look has its
// right side moved to 118 and its left to 112; a right bar gets 1 to 7. With no docked side the
// rectangle is empty.
CRect CSplitDlgBar::EdgeRect() const {
  CRect r;
  GetClientRect(&r);
  const bool nl = NewLook();
  switch (CurrentAlignment()) {
    case kLeft:
      if (nl) r.right -= 2;
      r.left = r.right - kEdge;
      break;
    case kTop:
      if (nl) r.bottom -= 2;
      r.top = r.bottom - kEdge;
      break;
    case kRight:
      if (nl) r.left += 1;
      r.right = r.left + kEdge;
      break;
    case kBottom:
      if (nl) r.top += 1;
      r.bottom = r.top + kEdge;
      break;
    default:
      return CRect();
  }
  return r;
}

void CSplitDlgBar::DoPaint(CDC* dc) {
  // The base paints first, so that the edge lies on top of it.
  CDialogBar::DoPaint(dc);
  DWORD a = CurrentAlignment();
  if (a == kFloating || a == 0) return;
  CRect e = EdgeRect();
  // Draw3dRect puts its lower line on the row just above bottom, so one extra row pushes that line
  // out of a side bar's client area and the edge runs on without a closing line.
  if (a == kLeft || a == kRight) e.bottom += 1;
  if (NewLook()) {
    dc->Draw3dRect(&e, GetSysColor(COLOR_BTNHIGHLIGHT), RGB(0, 0, 0));
  } else {
    dc->Draw3dRect(&e, RGB(0, 0, 0), RGB(0, 0, 0));
    e.DeflateRect(1, 1);
    dc->Draw3dRect(&e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
}

// Only picks the cursor; the callers set it. Just the coordinate across the edge is compared, so
// the position along the edge doesn't matter.
void CSplitDlgBar::HitTest(CPoint p) {
  DWORD a = CurrentAlignment();
  CRect e = EdgeRect();
  m_hcurCurrent = m_hcurArrow;
  if ((a == kLeft || a == kRight) && p.x >= e.left && p.x <= e.right) {
    m_hcurCurrent = m_hcurHorzSplit;
  } else if ((a == kTop || a == kBottom) && p.y >= e.top && p.y <= e.bottom) {
    m_hcurCurrent = m_hcurVertSplit;
  }
}

// Builds the tracker strip, kEdge thick, at the left or top of m_rectLimit, so the limit must be
// filled in before this call. StartTracking then slides the strip under the mouse.
void CSplitDlgBar::GetHitRect(CRect& rect, int kind) {
  if (kind == kVertical)
    rect = CRect(m_rectLimit.left, m_rectLimit.top, m_rectLimit.left + kEdge, m_rectLimit.bottom);
  else
    rect = CRect(m_rectLimit.left, m_rectLimit.top, m_rectLimit.right, m_rectLimit.top + kEdge);
  m_ptTrackOffset = CPoint(0, 0);
}

// Computes the range the strip's left or top may take, by joining the bar's own area to the
// view's. With a 600 wide client and a left bar of 120, the view is 120 to 600 and the range
// becomes 0 to 594, since kEdge is held back on the far side.
void CSplitDlgBar::GetInsideRect(CRect& rect) {
  CFrameWnd* frame = Frame();
  rect = CRect();
  if (frame) RepositionBars(frame, 0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rect);
  switch (CurrentAlignment()) {
    case kLeft:
      rect.right -= kEdge;
      rect.left -= m_nDockedWidth;
      break;
    case kTop:
      rect.left = 0;
      rect.right = m_nDockedWidth;
      rect.bottom -= kEdge;
      rect.top -= m_nDockedHeight;
      break;
    case kRight:
      rect.right += m_nDockedWidth;
      break;
    case kBottom:
      rect.left = 0;
      rect.right = m_nDockedWidth;
      rect.bottom += m_nDockedHeight;
      break;
    default:
      break;
  }
}

void CSplitDlgBar::LimitPoint(CPoint& p) const {
  // std::clamp needs its lower bound not above its upper one, and a small frame can leave the
  // limit rectangle inverted, hence the min and max.
  p.y = std::clamp<int>(p.y, std::min(m_rectLimit.top, m_rectLimit.bottom), std::max(m_rectLimit.top, m_rectLimit.bottom));
  p.x = std::clamp<int>(p.x, std::min(m_rectLimit.left, m_rectLimit.right), std::max(m_rectLimit.left, m_rectLimit.right));
}

void CSplitDlgBar::StartTracking(CPoint point, int kind) {
  CFrameWnd* frame = Frame();
  if (!frame) return;
  GetInsideRect(m_rectLimit);
  GetHitRect(m_rectTracker, kind);
  // The press arrives in the bar's coordinates, while the limit and the tracker are in the
  // frame's.
  MapWindowPoints(frame, &point, 1);
  if (kind == kVertical)
    m_rectTracker.OffsetRect(point.x - m_rectTracker.left, 0);
  else
    m_rectTracker.OffsetRect(0, point.y - m_rectTracker.top);
  SetCapture();
  SetFocus();
  // Pending painting is finished before the strip is drawn. A repaint under a strip already drawn
  // would wipe it, and the next inversion would then leave a mark instead of removing one.
  RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
  m_bTracking = TRUE;
  OnInvertTracker(m_rectTracker);
}

void CSplitDlgBar::StopTracking(BOOL accept) {
  if (!m_bTracking) return;
  // Cleared first: releasing the capture comes back here through the mouse handler.
  m_bTracking = FALSE;
  if (GetCapture() == this) ReleaseCapture();
  // This inversion erases the strip, which is on the screen whenever tracking is on.
  OnInvertTracker(m_rectTracker);
  if (accept) {
    // The layout reads the stored docked size, so a caller that accepts must store the new one
    // before calling.
    if (CFrameWnd* frame = Frame()) frame->RecalcLayout();
  }
}

// PATINVERT combines the brush with the screen by exclusive or, so a second call with the same
// rectangle restores the pixels. Calls must therefore come in pairs around each change of
// m_rectTracker.
void CSplitDlgBar::OnInvertTracker(const CRect& rect) {
  CFrameWnd* frame = Frame();
  if (!frame) return;
  CDC* dc = frame->GetDC();
  if (!dc) return;
  HGDIOBJ old = dc->SelectObject(CDC::GetHalftoneBrush());
  dc->PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
  if (old) dc->SelectObject(old);
  frame->ReleaseDC(dc);
}

void CSplitDlgBar::OnSize(UINT, int, int) { Default(); }

BOOL CSplitDlgBar::OnSetCursor(CWnd*, UINT, UINT) {
  // The message brings no position, so it is read from the system and converted.
  CPoint p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  HitTest(p);
  SetCursor(m_hcurCurrent);
  return TRUE;
}

void CSplitDlgBar::OnLButtonDown(UINT, CPoint point) {
  DWORD a = CurrentAlignment();
  CRect e = EdgeRect();
  if (a == kFloating) {
    Default();
  } else if ((a == kLeft || a == kRight) && point.x >= e.left && point.x <= e.right) {
    StartTracking(point, kVertical);
  } else if ((a == kTop || a == kBottom) && point.y >= e.top && point.y <= e.bottom) {
    StartTracking(point, kHorizontal);
  } else {
    Default();
  }
}

void CSplitDlgBar::OnMouseMove(UINT, CPoint point) {
  // When something else has taken the capture, the button release may never arrive here. The drag
  // is dropped without touching the stored size, and the move is then handled as an ordinary one.
  if (m_bTracking && GetCapture() != this) StopTracking(FALSE);
  if (!m_bTracking) {
    HitTest(point);
    SetCursor(m_hcurCurrent);
    Default();
    return;
  }
  CFrameWnd* frame = Frame();
  MapWindowPoints(frame, &point, 1);
  point = point + m_ptTrackOffset;
  LimitPoint(point);
  DWORD a = CurrentAlignment();
  if (a == kLeft || a == kRight) {
    if (point.x != m_rectTracker.left) {
      // Erase at the old place, shift, draw at the new one; the test above avoids flicker when the
      // clamped position has not changed.
      OnInvertTracker(m_rectTracker);
      m_rectTracker.OffsetRect(point.x - m_rectTracker.left, 0);
      OnInvertTracker(m_rectTracker);
    }
  } else if (point.y != m_rectTracker.top) {
    OnInvertTracker(m_rectTracker);
    m_rectTracker.OffsetRect(0, point.y - m_rectTracker.top);
    OnInvertTracker(m_rectTracker);
  }
}

void CSplitDlgBar::OnLButtonUp(UINT, CPoint point) {
  if (!m_bTracking) {
    Default();
    return;
  }
  CFrameWnd* frame = Frame();
  CRect bar;
  GetClientRect(&bar);
  MapWindowPoints(frame, &point, 1);
  MapWindowPoints(frame, &bar);
  LimitPoint(point);
  // The thickness runs from the bar's outer side to the clamped point, and never falls below
  // kEdge, so the edge can still be grabbed. A left bar starting at 0 and released at 145 becomes
  // 145 wide; released at -40 it is clamped to 0 and becomes 6.
  switch (CurrentAlignment()) {
    case kLeft: m_nDockedWidth = std::max<int>(point.x - bar.left, kEdge); break;
    case kTop: m_nDockedHeight = std::max<int>(point.y - bar.top, kEdge); break;
    case kRight: m_nDockedWidth = std::max<int>(bar.right - point.x, kEdge); break;
    case kBottom: m_nDockedHeight = std::max<int>(bar.bottom - point.y, kEdge); break;
    default: break;
  }
  StopTracking(TRUE);
  Invalidate(TRUE);
}

CSize CSplitDlgBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = CDialogBar::CalcFixedLayout(stretch, horz);
  switch (CurrentAlignment()) {
    case kLeft:
    case kRight:
      // The first layout without a stored thickness adopts the base size and keeps it. The minimum
      // is applied only to the answer, not to the stored value.
      if (m_nDockedWidth == 0) m_nDockedWidth = s.cx;
      return CSize(std::max<int>(m_nDockedWidth, m_sizeMinimum.cx), std::max<int>(m_nDockedHeight + 2, m_sizeMinimum.cy));
    case kTop:
    case kBottom:
      if (m_nDockedHeight == 0) m_nDockedHeight = s.cy;
      return CSize(std::max<int>(m_nDockedWidth + 2, m_sizeMinimum.cx), std::max<int>(m_nDockedHeight, m_sizeMinimum.cy));
    default:
      return s;
  }
}

CSize CSplitDlgBar::CalcDynamicLayout(int length, DWORD mode) {
  const bool floating = (m_dwStyle & CBRS_FLOATING) != 0;
  if (floating) {
    if (m_sizeFloating.cx == 0 && m_sizeFloating.cy == 0) {
      // A bar floated before it ever docked remembers no docked size: the
      // template's size serves then, not an empty one.
      CRect mru = m_pDockContext ? m_pDockContext->m_rectMRUDockPos : CRect();
      m_sizeFloating = mru.IsRectEmpty() ? m_sizeDefault : mru.Size();
    }
    // The order of the tests matters: a request for the remembered size may carry LM_HORZ as well
    // and must not be read as a new width. The resize modes change one side of m_sizeDynamic at a
    // time, and LM_COMMIT then stores what they built up.
    if (mode & LM_MRUWIDTH) m_sizeDynamic = m_sizeFloating;
    else if (mode & LM_COMMIT) m_sizeFloating = m_sizeDynamic;
    else if (mode == LM_HORZ) m_sizeDynamic.cx = length;
    else if (mode & LM_LENGTHY) m_sizeDynamic.cy = length;
    m_sizeDynamic = CSize(std::max<int>(m_sizeDynamic.cx, m_sizeMinimum.cx), std::max<int>(m_sizeDynamic.cy, m_sizeMinimum.cy));
    return m_sizeDynamic;
  }
  CSize s = CDialogBar::CalcDynamicLayout(length, mode);
  switch (CurrentAlignment()) {
    case kLeft:
    case kRight:
      if (m_nDockedWidth == 0) m_nDockedWidth = s.cx;
      // Only a plain vertical docking request gets the stored size; in other modes the base answer
      // stands, although an unset width has been filled in by then.
      if (mode == LM_VERTDOCK)
        s = CSize(std::max<int>(m_nDockedWidth, m_sizeMinimum.cx), std::max<int>(m_nDockedHeight + 2, m_sizeMinimum.cy));
      break;
    case kTop:
    case kBottom:
      if (m_nDockedHeight == 0) m_nDockedHeight = s.cy;
      if (mode == LM_HORZDOCK)
        s = CSize(std::max<int>(m_nDockedWidth + 2, m_sizeMinimum.cx), std::max<int>(m_nDockedHeight, m_sizeMinimum.cy));
      break;
    default:
      break;
  }
  return s;
}

// ---- CWyroPalette ----
IMPLEMENT_DYNAMIC(CWyroPalette, CToolBar)

BEGIN_MESSAGE_MAP(CWyroPalette, CToolBar)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CWyroPalette::OnCreate(LPCREATESTRUCT cs) {
  // The failure code is passed on so that window creation fails, and the sizes are set only on a
  // bar that exists.
  if (CToolBar::OnCreate(cs) == -1) return -1;
  SetSizes(CSize(23, 23), CSize(17, 17));
  return 0;
}
