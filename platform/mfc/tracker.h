// CRectTracker: the resize tracker of an in-place active control. It keeps
// the control's window rectangle in the container's coordinates, finds
// which of its eight handles (the corners and edges of a band just outside
// the rectangle) a point is on, and follows a drag of one: button down
// starts it (capture to the given window), moves reshape the rectangle
// through Snap, button up ends it and calls OnTrackEnd.
#pragma once
#include "platform/gui/window.h"

class CRectTracker {
 public:
  enum Handle { hitNothing = -1, hitTopLeft = 0, hitTopRight, hitBottomRight, hitBottomLeft, hitTop, hitRight, hitBottom, hitLeft };
  static constexpr LONG kHandleSize = 7;

  explicit CRectTracker(const RECT& rect) : m_rect(rect) {}
  virtual ~CRectTracker() = default;

  // The handle under `p` (the rectangle's coordinates): hitNothing inside
  // the rectangle or beyond the handle band.
  Handle HitTestHandles(POINT p) const;
  // Arms a drag of `handle`: the next button down starts it.
  void BeginDrag(Handle handle) { m_handle = handle; m_armed = true; }
  // Mouse messages, their points in the rectangle's coordinates. TRUE
  // when the tracker took the message.
  BOOL HandleMessage(HWND capture, UINT msg, LPARAM lp);
  bool Tracking() const { return m_tracking; }
  Handle DraggedHandle() const { return m_handle; }

  // The rectangle for a drag of `handle` by (dx, dy) from `start`: the
  // dragged edges move, the others stay; a drag past the opposite edge
  // leaves one pixel.
  virtual RECT Snap(const RECT& start, Handle handle, LONG dx, LONG dy) const;
  // After the button's release, with m_rect final.
  virtual void OnTrackEnd() {}

  RECT m_rect;

 protected:
  static bool MovesLeft(Handle h) { return h == hitTopLeft || h == hitBottomLeft || h == hitLeft; }
  static bool MovesRight(Handle h) { return h == hitTopRight || h == hitBottomRight || h == hitRight; }
  static bool MovesTop(Handle h) { return h == hitTopLeft || h == hitTopRight || h == hitTop; }
  static bool MovesBottom(Handle h) { return h == hitBottomLeft || h == hitBottomRight || h == hitBottom; }

 private:
  Handle m_handle = hitBottomRight;
  bool m_armed = false, m_tracking = false;
  POINT m_start{0, 0};
  RECT m_startRect{0, 0, 0, 0};
};
