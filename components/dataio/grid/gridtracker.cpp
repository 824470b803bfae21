#include "components/dataio/grid/gridtracker.h"

#include <algorithm>
#include <cmath>

namespace {
// Snaps an inner length to labels + a whole number of cells (at least one),
// to the nearest count.
LONG SnapLength(double inner, double label, double cell) {
  if (cell <= 0) return static_cast<LONG>(std::lround(inner));
  LONG n = std::max<LONG>(1, static_cast<LONG>(std::lround((inner - label) / cell)));
  // Rounded down, so that the counts taken from the size are n again.
  return static_cast<LONG>(std::floor(label + n * cell));
}
}  // namespace

RECT CGridTracker::Snap(const RECT& start, Handle handle, LONG dx, LONG dy) const {
  RECT r = start;
  bool left = handle == hitTopLeft || handle == hitBottomLeft || handle == hitLeft;
  bool right = handle == hitTopRight || handle == hitBottomRight || handle == hitRight;
  bool top = handle == hitTopLeft || handle == hitTopRight || handle == hitTop;
  bool bottom = handle == hitBottomLeft || handle == hitBottomRight || handle == hitBottom;
  if (left) r.left += dx;
  if (right) r.right += dx;
  if (top) r.top += dy;
  if (bottom) r.bottom += dy;

  // Device sizes of one cell and of the labels at the grid's present scale.
  SIZE e = m_grid->GridExtent();
  SIZE ext = m_grid->m_extent;
  double cx = 0, cy = 0, lx = 0, ly = 0;
  if (e.cx > 0 && e.cy > 0 && ext.cx > 0 && ext.cy > 0) {
    cx = double(m_grid->m_cellWidth) * ext.cx / e.cx;
    cy = double(m_grid->m_cellHeight) * ext.cy / e.cy;
    if (m_grid->m_ShowGridLabels) lx = double(m_grid->LabelWidth()) * ext.cx / e.cx, ly = cy;
  }
  // A drag past the opposite edge leaves that edge in place with one cell.
  if (left || right) {
    LONG w = SnapLength(double(r.right - r.left) - m_bars.cx, lx, cx) + m_bars.cx;
    if (left) r.left = r.right - w; else r.right = r.left + w;
  }
  if (top || bottom) {
    LONG h = SnapLength(double(r.bottom - r.top) - m_bars.cy, ly, cy) + m_bars.cy;
    if (top) r.top = r.bottom - h; else r.bottom = r.top + h;
  }
  return r;
}

BOOL CGridTracker::HandleMessage(HWND wnd, UINT msg, LPARAM lp) {
  POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!m_armed) return FALSE;
      m_armed = false;
      m_tracking = true;
      m_start = p;
      m_startRect = m_rect;
      ::SetCapture(wnd);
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
      m_grid->FitCountsToSize(SIZE{m_rect.right - m_rect.left - m_bars.cx, m_rect.bottom - m_rect.top - m_bars.cy});
      return TRUE;
  }
  return FALSE;
}
