// Editing a document in place inside a container's window: the in-place
// frame with its resize bar, and the in-place tool bar it puts on the
// container's frame window.
#pragma once
#include "platform/mfc/frame.h"
#include "textserver/pad.h"

namespace textcomp {

inline constexpr UINT kResizeBarId = 59395;

// A hatched border with handles round the in-place frame; dragging the
// border or a handle resizes the frame within its parent.
class CResizeBar : public CWnd {
 public:
  static constexpr int kBorder = 4;
  BOOL Create(CWnd* frame);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  // Which edges a point of the bar drags: 1 left, 2 top, 4 right, 8 bottom.
  int EdgesAt(CPoint p) const;
  DECLARE_MESSAGE_MAP()

 private:
  int dragging_ = 0;
  POINT start_{};
  RECT start_rect_{};
};

// A tool bar on another window (the container's frame) whose buttons send
// their commands to its owner instead of that window.
class CInPlaceToolBar : public CToolBar {
 public:
  CWnd* m_pOwner = nullptr;
  void OnLButtonUp(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()
};

// The frame of a document active in place: a child of the container's
// window, holding the resize bar and, inside its border, the document's view.
class CInPlaceFrame : public CFrameWnd {
 public:
  CResizeBar m_wndResizeBar;
  CInPlaceToolBar m_wndToolBar;
  ~CInPlaceFrame() override;
  // Creates the frame in `site` at `rect` and the document's view in it;
  // the frame's keys go through the in-place accelerator table.
  BOOL CreateFor(CPadDoc* doc, CWnd* site, const RECT& rect);
  int OnCreate(LPCREATESTRUCT cs);
  // The in-place tool bar (Cut, Copy, Paste) on the container's frame,
  // owned by this frame; FALSE when it cannot be made.
  BOOL OnCreateControlBars(CFrameWnd* container_frame);
  void RecalcLayout(BOOL notify = TRUE) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra) override;
  CPadDoc* Document() const { return doc_; }
  DECLARE_MESSAGE_MAP()

 private:
  CPadDoc* doc_ = nullptr;
  CFrameWnd* container_frame_ = nullptr;
};

}  // namespace textcomp
