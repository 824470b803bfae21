/*
 * Fills a status bar's clock and memory panes from a timer and paints the memory meter itself.
 * Init sets the pane widths, creates the tips, starts the timer and runs the first tick by hand.
 * Each tick writes the time text and tips and invalidates the meter pane; OnPaint later draws the
 * bars from the stored level and peak. Methods check the pane count and the tip window, since
 * either may be lacking.
 */
#include "framebars/bars/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framebars/bars/memstatus.h"
#include "platform/base/clock.h"

IMPLEMENT_DYNAMIC(CWyroStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CWyroStatusBar, CStatusBar)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
constexpr int kWidths[4] = {0, 30, 30, 60};

std::tm LocalNow() {
  // Time comes from the replaceable clock, not straight from the system, so a test can set it.
  std::time_t now = parvane::CurrentClock().Now();
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}
}  // namespace

CWyroStatusBar::CWyroStatusBar() = default;
CWyroStatusBar::~CWyroStatusBar() = default;

void CWyroStatusBar::Init() {
  // The indicators are the main program's; only the panes it gave are set.
  const int n = std::min(GetCount(), 4);
  for (int i = 0; i < n; ++i) {
    UINT id = 0, style = 0;
    int width = 0;
    // The pane's id and style are read back first, so that only its width changes.
    GetPaneInfo(i, id, style, width);
    SetPaneInfo(i, id, style, kWidths[i]);
  }
  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
  AddToolTips();
  SetTimer(kTimer, kPeriod);
  // The first tick is made at once, or the panes would stay empty for a whole period. The tips
  // must exist by then, because the date text is sent only when the day changes.
  OnTimer(kTimer);
  UpdateModePane();
}

void CWyroStatusBar::AddToolTips() {
  if (!m_wndToolTips.m_hWnd && !m_wndToolTips.Create(this)) return;
  for (int pane : {3, 2, 1}) {
    CRect r;
    // A pane that doesn't exist gets an empty rectangle, yet its tool is still registered and can
    // take text.
    if (pane < GetCount()) GetItemRect(pane, &r);
    m_wndToolTips.AddTool(this, "", &r, static_cast<UINT_PTR>(pane));
  }
  m_wndToolTips.Activate(TRUE);
  EnableToolTips(TRUE);
}

void CWyroStatusBar::UpdateTimePane() {
  std::tm tm = LocalNow();
  char text[64];
  std::strftime(text, sizeof text, "%I:%M %p", &tm);
  // The "#" flag of the time format: no leading zero on the hour.
  const char* shown = text[0] == '0' ? text + 1 : text;
  if (GetCount() > 3) SetPaneText(3, shown);
  // tm_yday counts from 0, so adding 1 keeps the initial stamp of 0 from matching a real day; 4
  // January gives 4.
  if (tm.tm_yday + 1 != m_nDayStamp) {
    m_nDayStamp = tm.tm_yday + 1;
    char date[128];
    std::strftime(date, sizeof date, "%A, %B %d, %Y", &tm);
    if (m_wndToolTips.m_hWnd) m_wndToolTips.UpdateTipText(date, this, 3);
  }
}

void CWyroStatusBar::UpdateMeterPane() {
  wyrobars::MemoryStatus status;
  // Unreadable figures become zeros and show as 0 percent.
  if (!wyrobars::GlobalMemoryStatus(&status)) status = {};
  m_nMemoryInUse = wyrobars::MemoryInUsePercent(status);
  m_nPeak = std::max(m_nPeak, m_nMemoryInUse);
  if (GetCount() > 2) {
    CRect r;
    GetItemRect(2, &r);
    InvalidateRect(&r, TRUE);
  }
  char tip[96];
  std::snprintf(tip, sizeof tip, "%d%% of Memory Used, %d%% Peak Usage", m_nMemoryInUse, m_nPeak);
  if (m_wndToolTips.m_hWnd) m_wndToolTips.UpdateTipText(tip, this, 2);
}

void CWyroStatusBar::DrawIndicator(CDC* dc, const CRect& rect, int level, int peak, COLORREF colour,
                                   COLORREF peak_colour) {
  const int w = rect.Width();
  // The peak is painted first and the level over it, so grey shows only between them. In a bar 30
  // wide, level 40 and peak 75 colour 12 columns and leave 10 grey.
  CRect p(rect.left, rect.top, rect.left + peak * w / 100, rect.bottom);
  dc->FillSolidRect(&p, peak_colour);
  CRect l(rect.left, rect.top, rect.left + level * w / 100, rect.bottom);
  dc->FillSolidRect(&l, colour);
}

void CWyroStatusBar::DrawMeterPane(CDC* dc, const CRect& rect) {
  // Each bar gives up one row as a gap: a height of 16 makes bars of 4.
  const int t = rect.Height() / 3 - 1;
  if (t <= 0) return;  // too thin for three bars: draw none rather than inverted ones
  const COLORREF colours[3] = {RGB(128, 0, 0), RGB(0, 128, 0), RGB(0, 0, 128)};
  int bottom = rect.bottom;
  for (COLORREF c : colours) {
    CRect bar(rect.left, bottom - t, rect.right, bottom);
    DrawIndicator(dc, bar, m_nMemoryInUse, m_nPeak, c, RGB(64, 64, 64));
    bottom -= t + 1;
  }
}

INT_PTR CWyroStatusBar::OnToolHitTest(CPoint point, TOOLINFO* ti) const {
  if (!m_wndToolTips.m_hWnd) return -1;
  TOOLINFO found{};
  if (!m_wndToolTips.HitTest(const_cast<CWyroStatusBar*>(this), point, &found)) return -1;
  if (ti) {
    std::string text = m_wndToolTips.GetText(const_cast<CWyroStatusBar*>(this), found.uId);
    if (text.size() > 255) text.resize(255);
    *ti = found;
    // The text is a malloc copy that the caller must release with free; it is cut to 255
    // characters plus the terminator.
    ti->lpszText = static_cast<char*>(std::malloc(text.size() + 1));
    if (ti->lpszText) std::memcpy(ti->lpszText, text.c_str(), text.size() + 1);
  }
  return 1;
}

void CWyroStatusBar::OnTimer(UINT_PTR id) {
  if (id != kTimer) return;
  UpdateTimePane();
  UpdateMeterPane();
}

void CWyroStatusBar::OnDestroy() {
  CStatusBar::OnDestroy();
  KillTimer(kTimer);
}

void CWyroStatusBar::OnPaint() {
  // Read before the base class paints, because that painting validates the region and would leave
  // nothing to compare with the meter.
  CRect update;
  ::GetUpdateRect(m_hWnd, &update, FALSE);
  CStatusBar::OnPaint();
  if (GetCount() <= 2) return;
  CRect meter;
  GetItemRect(2, &meter);
  meter.top += 2;
  meter.bottom -= 2;
  CRect meet;
  if (meet.IntersectRect(&update, &meter)) {
    CClientDC dc(this);
    DrawMeterPane(&dc, meter);
  }
}

void CWyroStatusBar::OnSize(UINT type, int cx, int cy) {
  CStatusBar::OnSize(type, cx, cy);
  // Size messages can arrive before Init has created the tip window.
  if (!m_wndToolTips.m_hWnd) return;
  for (int pane : {3, 2}) {
    if (pane >= GetCount()) continue;
    CRect r;
    GetItemRect(pane, &r);
    m_wndToolTips.SetToolRect(this, static_cast<UINT_PTR>(pane), &r);
  }
}
