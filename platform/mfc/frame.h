// Frame windows with control bars docked on four sides or floating in
// mini frames; RecalcLayout and RepositionBars; the control, dialog, tool
// and status bars; tool tips.
//
// Layout: RepositionBars sends WM_SIZEPARENT to the frame's children in
// their z-order; each visible bar takes its thickness from the side it is
// aligned to, and the leftover child (the view, AFX_IDW_PANE_FIRST) gets
// what remains. Docked bars live in one of four dock bars, in rows (top and
// bottom) or columns (left and right), each bar sized by CalcFixedLayout or,
// with CBRS_SIZE_DYNAMIC, by CalcDynamicLayout; floating bars live in a
// mini frame sized to their dynamic layout.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/gui/dialog.h"
#include "platform/mfc/wnd.h"

// Control-bar styles.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_BORDER_LEFT = 0x0100,
                CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                CBRS_BORDER_ANY = 0x0F00, CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020, CBRS_FLOAT_MULTI = 0x0080,
                CBRS_BORDER_3D = 0x00400000, CBRS_HIDE_INPLACE = 0x0008, CBRS_SIZE_DYNAMIC = 0x0004,
                CBRS_SIZE_FIXED = 0x0002, CBRS_FLOATING = 0x0001, CBRS_GRIPPER = 0x00400000,
                CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM,
                CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT, CBRS_ORIENT_ANY = CBRS_ALIGN_ANY,
                CBRS_ALL = 0x0040FFFF, CBRS_NOALIGN = 0, CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT,
                CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT,
                CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
// Dynamic layout modes.
constexpr DWORD LM_STRETCH = 0x01, LM_HORZ = 0x02, LM_MRUWIDTH = 0x04, LM_HORZDOCK = 0x08, LM_VERTDOCK = 0x10,
                LM_LENGTHY = 0x20, LM_COMMIT = 0x40;
// Child ids of frames.
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800, AFX_IDW_CONTROLBAR_LAST = 0xE8FF, AFX_IDW_TOOLBAR = 0xE800,
               AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_PREVIEW_BAR = 0xE802, AFX_IDW_RESIZE_BAR = 0xE803,
               AFX_IDW_DOCKBAR_TOP = 0xE81B, AFX_IDW_DOCKBAR_LEFT = 0xE81C, AFX_IDW_DOCKBAR_RIGHT = 0xE81D,
               AFX_IDW_DOCKBAR_BOTTOM = 0xE81E, AFX_IDW_DOCKBAR_FLOAT = 0xE81F, AFX_IDW_PANE_FIRST = 0xE900,
               AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT WM_SIZEPARENT = 0x0361, WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT ID_SEPARATOR = 0;
// RepositionBars modes.
constexpr UINT reposDefault = 0, reposQuery = 1, reposExtra = 2;

struct AFX_SIZEPARENTPARAMS {
  bool query;  // compute only: nothing moves
  RECT rect;   // what is left
  SIZE sizeTotal;
  BOOL bStretch;
};

class CFrameWnd;
class CDockBar;

// What a bar remembers of where it was docked and floated.
class CDockContext {
 public:
  explicit CDockContext(class CControlBar* bar) : m_pBar(bar) {}
  class CControlBar* m_pBar;
  UINT m_uMRUDockID = 0;
  CRect m_rectMRUDockPos;
  DWORD m_dwMRUFloatStyle = 0;
  CPoint m_ptMRUFloatPos;
};

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar();
  ~CControlBar() override;
  DWORD m_dwStyle = 0;  // CBRS_ styles
  DWORD m_dwDockStyle = 0;  // the sides it may dock to
  CFrameWnd* m_pDockSite = nullptr;
  CDockBar* m_pDockBar = nullptr;
  CDockContext* m_pDockContext = nullptr;
  CSize m_sizeDefault;
  int m_cxLeftBorder = 6, m_cxRightBorder = 6, m_cyTopBorder = 2, m_cyBottomBorder = 2;

  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
  virtual CSize CalcDynamicLayout(int length, DWORD mode);
  virtual void DoPaint(CDC* dc);
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler);
  void EnableDocking(DWORD style);
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style);
  BOOL IsFloating() const { return (m_dwStyle & CBRS_FLOATING) != 0; }
  BOOL IsVisible() const { return IsWindowVisible(); }
  CFrameWnd* GetDockingFrame() const;
  void CalcInsideRect(CRect& rect, BOOL horz) const;
  // The bar's width or height along its dock side, for layout.
  LRESULT OnSizeParent(WPARAM w, LPARAM l);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
 protected:
  // The border lines drawn by DoPaint along the sides named in the style.
  void DrawBorders(CDC* dc, CRect& rect);
};

// One side's (or a mini frame's) holder of docked bars, in rows.
class CDockBar : public CControlBar {
  DECLARE_DYNAMIC(CDockBar)
 public:
  explicit CDockBar(BOOL floating = FALSE) : m_bFloating(floating) {}
  BOOL Create(CWnd* parent, DWORD style, UINT id);
  // Bars in order; null ends a row.
  std::vector<CControlBar*> m_arrBars;
  BOOL m_bFloating;
  void DockControlBar(CControlBar* bar, LPCRECT rect = nullptr);
  BOOL RemoveControlBar(CControlBar* bar);
  int GetDockedCount() const;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  // Lays the bars out in `bounds` (the dock bar's own client coordinates).
  CSize Layout(int length, bool horz, bool move);
  LRESULT OnSizeParent(WPARAM w, LPARAM l);
  DECLARE_MESSAGE_MAP()
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;
  virtual BOOL Create(const char* class_name, const char* title, DWORD style = WS_OVERLAPPEDWINDOW,
                      const RECT& rect = CRect(0, 0, 400, 300), CWnd* parent = nullptr, const char* menu = nullptr,
                      DWORD ex_style = 0, void* context = nullptr);
  virtual BOOL LoadFrame(UINT resource_id, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr, void* context = nullptr);
  virtual void RecalcLayout(BOOL notify = TRUE);
  void EnableDocking(DWORD dock_style);
  void DockControlBar(CControlBar* bar, UINT dock_bar_id = 0, LPCRECT rect = nullptr);
  void FloatControlBar(CControlBar* bar, CPoint point, DWORD style = CBRS_ALIGN_TOP);
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
  CControlBar* GetControlBar(UINT id);
  CDockBar* GetDockBar(UINT id);
  CWnd* GetActiveView() const;
  void SetActiveView(CWnd* view);
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra) override;
  virtual void OnUpdateFrameTitle(BOOL) {}
  BOOL IsFrameWnd() const { return TRUE; }
  void DelayRecalcLayout(BOOL notify = TRUE) { RecalcLayout(notify); }
  // The frame's bars, in the order they were added.
  std::vector<CControlBar*> m_listControlBars;
  BOOL m_bAutoMenuEnable = TRUE;
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void OnInitMenuPopup(HMENU menu);
  DECLARE_MESSAGE_MAP()
 protected:
  void PostNcDestroy() override;
  std::vector<std::unique_ptr<CDockBar>> dock_bars_;
  CWnd* active_view_ = nullptr;
  bool in_recalc_ = false;
  friend class CControlBar;
};

// The small floating frame that holds floating bars.
class CMiniFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMiniFrameWnd)
 public:
  CDockBar m_wndDockBar{TRUE};
  CFrameWnd* m_pDockSite = nullptr;
  BOOL CreateFloating(CFrameWnd* site, CPoint point);
  void RecalcLayout(BOOL notify = TRUE) override;
  void OnClose();
  void PostNcDestroy() override { delete this; }  // made by FloatControlBar
  DECLARE_MESSAGE_MAP()
};

// RepositionBars on any window (frames, in-place frames, bars).
void RepositionBars(CWnd* wnd, UINT first, UINT last, UINT left_over, UINT flags = reposDefault,
                    LPRECT param = nullptr, LPCRECT client = nullptr, BOOL stretch = TRUE);

// The module whose resources bars and dialogs are loaded from (the main
// program's when null).
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetResourceHandle();
// The application's main window.
void AfxSetMainWnd(CWnd* wnd);
CWnd* AfxGetMainWnd();

class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  virtual BOOL Create(CWnd* parent, UINT template_id, UINT style, UINT id);
  virtual BOOL Create(CWnd* parent, const char* template_name, UINT style, UINT id);
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  DECLARE_MESSAGE_MAP()
};

// Tool bars: buttons of one size with images from one bitmap strip.
constexpr UINT TBBS_BUTTON = 0x0000, TBBS_SEPARATOR = 0x0001, TBBS_CHECKBOX = 0x0002, TBBS_GROUP = 0x0004,
               TBBS_CHECKGROUP = 0x0006, TBBS_PRESSED = 0x0100, TBBS_CHECKED = 0x0800, TBBS_DISABLED = 0x0400,
               TBBS_INDETERMINATE = 0x1000;
class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar();
  ~CToolBar() override;
  virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL SetButtons(const UINT* ids, int count);
  BOOL LoadBitmap(UINT resource_id);
  BOOL LoadBitmap(const char* resource);
  void SetBitmap(HBITMAP bitmap);  // taken over
  void SetSizes(SIZE button, SIZE image);
  CSize GetButtonSize() const { return m_sizeButton; }
  CSize GetImageSize() const { return m_sizeImage; }
  int GetCount() const { return static_cast<int>(buttons_.size()); }
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  void DoPaint(CDC* dc) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  int HitTest(CPoint p) const;
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()
 protected:
  struct Button {
    UINT id;
    UINT style;
    int image;
  };
  std::vector<Button> buttons_;
  CSize m_sizeButton{23, 22};
  CSize m_sizeImage{16, 15};
  HIMAGELIST images_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int pressed_ = -1;
  CSize Layout(bool horz, bool move) const;
};

// Status bars: panes with texts from the string table; pane 0 stretches.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_OWNERDRAW = 0x1000,
               SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;
constexpr UINT ID_INDICATOR_CAPS = 59137, ID_INDICATOR_NUM = 59138, ID_INDICATOR_SCRL = 59139;
class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  CStatusBar();
  virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(panes_.size()); }
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  UINT GetPaneStyle(int index) const;
  void SetPaneStyle(int index, UINT style);
  BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
  std::string GetPaneText(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  void DoPaint(CDC* dc) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
 protected:
  struct Pane {
    UINT id;
    UINT style;
    int width;
    std::string text;
  };
  std::vector<Pane> panes_;
  HFONT font_ = nullptr;
  int Height() const;
};

// Thin wrappers of the controls.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  BOOL AddTool(CWnd* wnd, const char* text, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect);
  void UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id = 0);
  void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
  BOOL HitTest(CWnd* wnd, CPoint p, TOOLINFO* out) const;
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  std::string GetText(CWnd* wnd, UINT_PTR id = 0) const;
};
