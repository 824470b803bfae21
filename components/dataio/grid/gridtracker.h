// CGridTracker: the grid's resize tracker. It follows a drag of one of the
// control's handles and snaps the rectangle so that the area inside the
// scroll bars holds a whole number of cells (at least one each way) plus
// the label strips; the dragged handle decides which edges move. On the
// button's release the grid takes the counts that fill the new size.
#pragma once
#include "components/dataio/grid/gridctrl.h"

class CGridTracker {
 public:
  // Handles, as the class library's tracker numbers them.
  enum Handle { hitTopLeft = 0, hitTopRight, hitBottomRight, hitBottomLeft, hitTop, hitRight, hitBottom, hitLeft };

  // `rect` is the control's window rectangle (scroll bars included), in
  // the coordinates of the window that receives the mouse messages.
  CGridTracker(CGridCtrl* grid, const RECT& rect, SIZE bars) : m_grid(grid), m_rect(rect), m_bars(bars) {}

  // Mouse messages of the window the drag runs in: button down starts a
  // drag of `handle`, moves snap the rectangle, button up ends the drag
  // and applies it to the grid. Answers TRUE when it took the message.
  BOOL HandleMessage(HWND wnd, UINT msg, LPARAM lp);
  void BeginDrag(Handle handle) { m_handle = handle; m_armed = true; }

  // The rectangle snapped for a drag of `handle` by (dx, dy) from `start`.
  RECT Snap(const RECT& start, Handle handle, LONG dx, LONG dy) const;

  bool Tracking() const { return m_tracking; }

 private:
  CGridCtrl* m_grid;

 public:
  RECT m_rect;  // the tracked rectangle

 private:
  SIZE m_bars;
  Handle m_handle = hitBottomRight;
  bool m_armed = false, m_tracking = false;
  POINT m_start{0, 0};
  RECT m_startRect{0, 0, 0, 0};
};
