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
  bool left = MovesLeft(handle), right = MovesRight(handle), top = MovesTop(handle), bottom = MovesBottom(handle);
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

void CGridTracker::OnTrackEnd() {
  m_grid->FitCountsToSize(SIZE{m_rect.right - m_rect.left - m_bars.cx, m_rect.bottom - m_rect.top - m_bars.cy});
}
