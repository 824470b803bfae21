// The main frame's status bar with a clock pane (the date as its tip) and a
// memory meter of three bars, both refreshed every 30 seconds.
#pragma once
#include "framebars/bars/splitbar.h"

class WYROBARS_API CWyroStatusBar : public CStatusBar {
  DECLARE_DYNAMIC(CWyroStatusBar)
 public:
  static constexpr UINT_PTR kTimer = 1;
  static constexpr UINT kPeriod = 30000;
  CWyroStatusBar();
  ~CWyroStatusBar() override;
  void Init();
  void AddToolTips();
  void UpdateModePane() {}
  void UpdateTimePane();
  void UpdateMeterPane();
  void DrawMeterPane(CDC* dc, const CRect& rect);
  static void DrawIndicator(CDC* dc, const CRect& rect, int level, int peak, COLORREF colour, COLORREF peak_colour);
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* ti) const override;

  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  CToolTipCtrl m_wndToolTips;
  int32_t m_nDayStamp = 0;
  int32_t m_nMemoryInUse = 0;
  int32_t m_nPeak = 0;
};
