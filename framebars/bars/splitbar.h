// The split dialog bar: a dialog bar that docks on any side or floats and
// whose docked thickness the user drags with a 6-pixel edge on its inner
// side; its sizes persist in the registry. The palette tool bar.
#pragma once
#include "platform/mfc/frame.h"

#define WYROBARS_API __attribute__((visibility("default")))

class WYROBARS_API CSplitDlgBar : public CDialogBar {
  DECLARE_DYNCREATE(CSplitDlgBar)
 public:
  // Alignments answered by CurrentAlignment.
  static constexpr DWORD kFloating = 1, kLeft = 0x1000, kTop = 0x2000, kRight = 0x4000, kBottom = 0x8000;
  // Kinds of tracker: 2 drags the width, 1 the height.
  static constexpr int kVertical = 2, kHorizontal = 1;
  static constexpr int kEdge = 6;

  CSplitDlgBar();
  ~CSplitDlgBar() override;
  using CDialogBar::Create;
  BOOL Create(CWnd* parent, UINT template_id, UINT style, UINT id) override;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  void DoPaint(CDC* dc) override;
  virtual void RecalcSize(CFrameWnd* frame);
  virtual void Init(CSize minimum);

  void SetHeight(int h) { m_nDockedHeight = h; }
  void SetWidth(int w) { m_nDockedWidth = w; }
  DWORD CurrentAlignment() const;
  BOOL LoadBarState(const char* section);
  BOOL SaveBarState(const char* section);
  void HitTest(CPoint point);
  void GetHitRect(CRect& rect, int kind);
  void GetInsideRect(CRect& rect);
  void LimitPoint(CPoint& point) const;
  void StartTracking(CPoint point, int kind);
  void StopTracking(BOOL accept);
  void OnInvertTracker(const CRect& rect);

  void OnSize(UINT type, int cx, int cy);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  // The splitter edge in the bar's client coordinates (empty when floating).
  CRect EdgeRect() const;

  int m_nDockedHeight = 0;
  int m_nDockedWidth = 0;
  CSize m_sizeFloating;
  CSize m_sizeDynamic;
  BOOL m_bTracking = FALSE;
  CPoint m_ptTrackOffset;
  CRect m_rectTracker;
  CRect m_rectLimit;
  HCURSOR m_hcurHorzSplit = nullptr;
  HCURSOR m_hcurVertSplit = nullptr;
  HCURSOR m_hcurArrow = nullptr;
  HCURSOR m_hcurCurrent = nullptr;
  CSize m_sizeMinimum;

 protected:
  CFrameWnd* Frame() const;
};

class WYROBARS_API CWyroPalette : public CToolBar {
  DECLARE_DYNAMIC(CWyroPalette)
 public:
  int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()
};
