// CGridTracker: the grid's resize tracker, which replaces the class
// library's while the grid is in-place active. It snaps the dragged
// rectangle so that the area inside the scroll bars holds a whole number
// of cells (at least one each way) plus the label strips; the dragged
// handle decides which edges move. On the button's release the grid takes
// the counts that fill the new size.
#pragma once
#include "components/dataio/grid/gridctrl.h"
#include "platform/mfc/tracker.h"

class CGridTracker : public CRectTracker {
 public:
  // `rect` is the control's window rectangle (scroll bars included), in
  // the coordinates of the window that receives the mouse messages.
  CGridTracker(CGridCtrl* grid, const RECT& rect, SIZE bars) : CRectTracker(rect), m_grid(grid), m_bars(bars) {}

  RECT Snap(const RECT& start, Handle handle, LONG dx, LONG dy) const override;
  void OnTrackEnd() override;

 private:
  CGridCtrl* m_grid;
  SIZE m_bars;
};
