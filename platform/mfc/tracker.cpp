#include "platform/mfc/tracker.h"

#include <algorithm>

CRectTracker::Handle CRectTracker::HitTestHandles(POINT p) const {
  const RECT& r = m_rect;
  if (p.x < r.left - kHandleSize || p.x >= r.right + kHandleSize || p.y < r.top - kHandleSize ||
      p.y >= r.bottom + kHandleSize)
    return hitNothing;
  bool left = p.x < r.left, right = p.x >= r.right, top = p.y < r.top, bottom = p.y >= r.bottom;
  if (top && left) return hitTopLeft;
  if (top && right) return hitTopRight;
  if (bottom && right) return hitBottomRight;
  if (bottom && left) return hitBottomLeft;
  if (top) return hitTop;
  if (bottom) return hitBottom;
  if (left) return hitLeft;
  if (right) return hitRight;
  return hitNothing;
}

RECT CRectTracker::Snap(const RECT& start, Handle handle, LONG dx, LONG dy) const {
  RECT r = start;
  if (MovesLeft(handle)) r.left = std::min(r.left + dx, r.right - 1);
  if (MovesRight(handle)) r.right = std::max(r.right + dx, r.left + 1);
  if (MovesTop(handle)) r.top = std::min(r.top + dy, r.bottom - 1);
  if (MovesBottom(handle)) r.bottom = std::max(r.bottom + dy, r.top + 1);
  return r;
}

BOOL CRectTracker::HandleMessage(HWND capture, UINT msg, LPARAM lp) {
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!m_armed) return FALSE;
      m_armed = false;
      m_tracking = true;
      m_start = p;
      m_startRect = m_rect;
      ::SetCapture(capture);
      return TRUE;
    case WM_MOUSEMOVE:
      if (!m_tracking) return FALSE;
      m_rect = Snap(m_startRect, m_handle, p.x - m_start.x, p.y - m_start.y);
      return TRUE;
    case WM_LBUTTONUP:
      if (!m_tracking) return FALSE;
      m_rect = Snap(m_startRect, m_handle, p.x - m_start.x, p.y - m_start.y);
      m_tracking = false;
      ::ReleaseCapture();
      OnTrackEnd();
      return TRUE;
    case WM_CAPTURECHANGED:
      if (!m_tracking || reinterpret_cast<HWND>(lp) == capture) return FALSE;
      // Another window took the mouse: the drag is dropped.
      m_tracking = false;
      m_rect = m_startRect;
      return FALSE;
  }
  return FALSE;
}
