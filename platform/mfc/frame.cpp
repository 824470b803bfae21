/*
 * Lays out a frame window's bars and lets them dock, float, hide and follow command state.
 * RecalcLayout drives RepositionBars, which sends WM_SIZEPARENT to the children in turn; each
 * visible, aligned bar cuts its strip from a shared rectangle and the pane gets the remainder. The
 * frame lists its bars in m_listControlBars whether docked or floating, while a dock bar keeps its
 * rows in m_arrBars; a floating bar sits in the dock bar of a mini frame. Tool and status bars
 * refresh their items through small CCmdUI adapters in idle time.
 */
#include "platform/mfc/frame.h"

#include <algorithm>
#include <cstring>
#include "platform/mfc/olectl.h"
#include "platform/base/resources.h"

namespace {
HINSTANCE g_resources = nullptr;
CWnd* g_main = nullptr;
}  // namespace

void AfxSetResourceHandle(HINSTANCE instance) { g_resources = instance; }
HINSTANCE AfxGetResourceHandle() { return g_resources; }
void AfxSetMainWnd(CWnd* wnd) { g_main = wnd; }
CWnd* AfxGetMainWnd() { return g_main; }

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// ---- layout ----
namespace {
// A side of the space bars are laid out in: the edge a bar there sits
// against and the one across from it (the strip grows by `sign` from the
// first), the size member that is its thickness and the one that is its
// length, and the edges its length runs between.
struct Side {
  // Member pointers let one routine serve all four sides. For CBRS_ALIGN_BOTTOM the edge is
  // bottom, across is top and sign is -1, so the strip grows upwards.
  DWORD align;
  LONG RECT::*edge;
  LONG RECT::*across;
  int sign;
  LONG SIZE::*thickness;
  LONG SIZE::*length;
  LONG RECT::*start;
  LONG RECT::*end;
};
// A horizontal bar is as thick as its cy and as long as its cx; a vertical one swaps them. The
// order matters to SideOf, which takes the first match and falls back to the last entry.
constexpr Side kSides[] = {
    {CBRS_ALIGN_TOP, &RECT::top, &RECT::bottom, 1, &SIZE::cy, &SIZE::cx, &RECT::left, &RECT::right},
    {CBRS_ALIGN_BOTTOM, &RECT::bottom, &RECT::top, -1, &SIZE::cy, &SIZE::cx, &RECT::left, &RECT::right},
    {CBRS_ALIGN_LEFT, &RECT::left, &RECT::right, 1, &SIZE::cx, &SIZE::cy, &RECT::top, &RECT::bottom},
    {CBRS_ALIGN_RIGHT, &RECT::right, &RECT::left, -1, &SIZE::cx, &SIZE::cy, &RECT::top, &RECT::bottom},
};
// The first side the alignment names, in the order top, bottom, left, right.
const Side& SideOf(DWORD align) {
  for (const Side& side : kSides)
    if (align & side.align) return side;
  return kSides[3];
}
// Takes a strip `thickness` thick off that side of `space`; answers the strip.
CRect TakeStrip(RECT* space, const Side& side, LONG thickness) {
  // The strip is copied before space shrinks, as both start from the same edge. Taking 20 off the
  // bottom of (0, 0, 400, 300) gives the strip (0, 280, 400, 300) and leaves (0, 0, 400, 280).
  CRect strip = *space;
  strip.*side.across = strip.*side.edge + side.sign * thickness;
  space->*side.edge += side.sign * thickness;
  return strip;
}
}  // namespace

// Lets the children whose ids lie in [first, last] claim space, then gives the rest to the child
// left_over. With a 400 by 300 client area, a 30-pixel top bar followed by a 50-pixel left bar
// leaves (50, 30, 400, 300).
void RepositionBars(CWnd* wnd, UINT first, UINT last, UINT left_over, UINT flags, LPRECT param, LPCRECT client,
                    BOOL stretch) {
  AFX_SIZEPARENTPARAMS layout{};
  layout.query = (flags & reposQuery) != 0;
  layout.bStretch = stretch;
  if (client)
    layout.rect = *client;
  else
    wnd->GetClientRect(&layout.rect);
  if ((flags & reposExtra) && param) {
    // The given rectangle holds borders to keep free.
    layout.rect.left += param->left;
    layout.rect.top += param->top;
    layout.rect.right -= param->right;
    layout.rect.bottom -= param->bottom;
  }
  HWND left = nullptr;
  // Children are asked in sibling order, and each sees the rectangle as its predecessors left it.
  // An earlier bar therefore takes the full edge, and a later one on an adjoining side gets a
  // shorter strip.
  for (HWND c = GetWindow(wnd->m_hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    UINT id = static_cast<UINT>(GetDlgCtrlID(c));
    // The pane is set aside rather than asked, since its size is known only after the last bar has
    // answered.
    if (id == left_over) {
      left = c;
      continue;
    }
    if (id >= first && id <= last) ::SendMessage(c, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  }
  // A query moves nothing: the handlers have only shrunk the rectangle. The answer is not written
  // back when param held borders, so those stay as the caller set them.
  if (layout.query) {
    if (param && !(flags & reposExtra)) *param = layout.rect;
    return;
  }
  if (left) {
    CRect r = layout.rect;
    ::SetWindowPos(left, nullptr, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---- CControlBar ----
BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// A bar made with a frame for parent joins the frame's bars at once.
int CControlBar::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CWnd* p = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
  if (p && p->IsKindOf(RUNTIME_CLASS(CFrameWnd)) && !IsKindOf(RUNTIME_CLASS(CDockBar))) {
    auto* f = static_cast<CFrameWnd*>(p);
    m_pDockSite = f;
    if (std::find(f->m_listControlBars.begin(), f->m_listControlBars.end(), this) == f->m_listControlBars.end())
      f->m_listControlBars.push_back(this);
  }
  return 0;
}
void CControlBar::OnDestroy() {
  if (m_pDockSite) {
    auto& l = m_pDockSite->m_listControlBars;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
  Default();
}
CControlBar::~CControlBar() {
  // Out of the frame's lists before the window goes, as the bar's own
  // handlers can no longer run once its derived parts are gone.
  if (m_pDockSite) {
    auto& l = m_pDockSite->m_listControlBars;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
  // Cleared so that an OnDestroy reached through DestroyWindow below finds no frame list to edit.
  m_pDockSite = nullptr;
  delete m_pDockContext;
  m_pDockContext = nullptr;
  if (m_hWnd) DestroyWindow();
}

// A stretched bar asks for 32767 along its length, meaning as much as there is; OnSizeParent cuts
// that to the space at hand.
CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = m_sizeDefault;
  if (stretch) {
    if (horz)
      s.cx = 32767;
    else
      s.cy = 32767;
  }
  return s;
}
CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
  return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}
// Shrinks r by one pixel for each border style, then by the margins. The margins are named for a
// horizontal bar and turn with it: a tool bar's 4 at left and right and 3 at top and bottom become
// 4 at top and bottom and 3 at the sides when vertical.
void CControlBar::CalcInsideRect(CRect& r, BOOL horz) const {
  DWORD s = m_dwStyle;
  if (s & CBRS_BORDER_LEFT) r.left += 1;
  if (s & CBRS_BORDER_TOP) r.top += 1;
  if (s & CBRS_BORDER_RIGHT) r.right -= 1;
  if (s & CBRS_BORDER_BOTTOM) r.bottom -= 1;
  if (horz) {
    r.left += m_cxLeftBorder;
    r.top += m_cyTopBorder;
    r.right -= m_cxRightBorder;
    r.bottom -= m_cyBottomBorder;
  } else {
    r.left += m_cyTopBorder;
    r.top += m_cxLeftBorder;
    r.right -= m_cyBottomBorder;
    r.bottom -= m_cxRightBorder;
  }
}
void CControlBar::DrawBorders(CDC* dc, CRect& r) {
  COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
  if (m_dwStyle & CBRS_BORDER_TOP) dc->FillSolidRect(r.left, r.top, r.Width(), 1, hi);
  if (m_dwStyle & CBRS_BORDER_LEFT) dc->FillSolidRect(r.left, r.top, 1, r.Height(), hi);
  if (m_dwStyle & CBRS_BORDER_BOTTOM) dc->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, sh);
  if (m_dwStyle & CBRS_BORDER_RIGHT) dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), sh);
}
void CControlBar::DoPaint(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  DrawBorders(dc, r);
}
void CControlBar::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}
BOOL CControlBar::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillRect(&r, GetSysColorBrush(COLOR_BTNFACE));
  return TRUE;
}
void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}
void CControlBar::EnableDocking(DWORD style) {
  m_dwDockStyle = style;
  if (!m_pDockContext) m_pDockContext = new CDockContext(this);
}
void CControlBar::SetBarStyle(DWORD style) {
  m_dwStyle = style;
  Invalidate();
}
// A floating bar's parent frame is its mini frame, so the step to m_pDockSite is needed to reach
// the frame it belongs to. The result is null when the bar has no parent frame.
CFrameWnd* CControlBar::GetDockingFrame() const {
  CFrameWnd* f = GetParentFrame();
  if (f && f->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd))) f = static_cast<CMiniFrameWnd*>(f)->m_pDockSite;
  return f;
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM l) {
  auto* p = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(l);
  // Returning without touching the rectangle means the bar takes no space; hidden bars and bars
  // with no alignment do so.
  if (!p || !(GetStyle() & WS_VISIBLE)) return 0;
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  if (!align) return 0;
  CRect avail = p->rect;
  const Side& side = SideOf(align);
  bool horz = side.thickness == &SIZE::cy;
  // Dynamic bars get the layout as mode flags, fixed bars as two booleans. Either size is then
  // clamped to what is left, which also turns the stretch value 32767 into a real length.
  CSize s = (m_dwStyle & CBRS_SIZE_DYNAMIC)
                ? CalcDynamicLayout(-1, (horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK) | (p->bStretch ? LM_STRETCH : 0))
                : CalcFixedLayout(p->bStretch, horz);
  s.cx = std::min<LONG>(s.cx, avail.Width());
  s.cy = std::min<LONG>(s.cy, avail.Height());
  CRect r = TakeStrip(&p->rect, side, s.*side.thickness);
  r.*side.end = r.*side.start + (p->bStretch ? avail.*side.end - avail.*side.start : s.*side.length);
  // Thicknesses add up while lengths keep the maximum, so after two 30-pixel top bars 200 and 350
  // long the total is 350 by 60.
  p->sizeTotal.*side.thickness += s.*side.thickness;
  p->sizeTotal.*side.length = std::max(p->sizeTotal.*side.length, s.*side.length);
  if (!p->query) {
    CRect now;
    GetWindowRect(&now);
    GetParent()->ScreenToClient(&now);
    if (!(now == static_cast<RECT>(r)))
      ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

// ---- CDockBar ----
BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
  ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

BOOL CDockBar::Create(CWnd* parent, DWORD style, UINT id) {
  m_dwStyle = style & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY);
  m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
  return CreateEx(0, nullptr, "", (style & ~CBRS_ALL) | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                  parent, id);
}

// m_arrBars stores rows one after another, each closed by a null: two bars in one row and one in
// the next read A, B, null, C, null. Without a rectangle, or when the point lies beyond the last
// row, the bar gets a new row at the end.
void CDockBar::DockControlBar(CControlBar* bar, LPCRECT rect) {
  // Removing first keeps a bar that moves within this dock bar from appearing twice.
  RemoveControlBar(bar);
  if (rect && !m_arrBars.empty()) {
    // Into the row or column that holds the given point, in order along it.
    bool horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || m_bFloating;
    CRect me;
    GetWindowRect(&me);
    int across = horz ? rect->top - me.top : rect->left - me.left;
    int along = horz ? rect->left - me.left : rect->top - me.top;
    int pos = 0;
    size_t i = 0;
    while (i < m_arrBars.size()) {
      size_t row_end = i;
      int thickness = 0;
      while (row_end < m_arrBars.size() && m_arrBars[row_end]) {
        CSize s = m_arrBars[row_end]->CalcFixedLayout(FALSE, horz);
        thickness = std::max<int>(thickness, horz ? s.cy : s.cx);
        ++row_end;
      }
      // across picks the row, along the place in it. In a row 30 thick with bars 100 and 80 long,
      // a point 120 along passes the middle of the first (50) but not of the second (140), so the
      // bar goes between them.
      if (across < pos + thickness) {
        size_t at = i;
        int x = 0;
        while (at < row_end) {
          CSize s = m_arrBars[at]->CalcFixedLayout(FALSE, horz);
          if (along < x + (horz ? s.cx : s.cy) / 2) break;
          x += horz ? s.cx : s.cy;
          ++at;
        }
        m_arrBars.insert(m_arrBars.begin() + static_cast<long>(at), bar);
        goto placed;
      }
      pos += thickness;
      i = row_end + 1;
    }
  }
  m_arrBars.push_back(bar);
  m_arrBars.push_back(nullptr);
placed:
  bar->m_pDockBar = this;
  // A docked bar takes over the side of its dock bar, while a floating one keeps its own
  // alignment, with top as the fallback. CBRS_FLOATING then records which of the two states the
  // bar is in.
  DWORD align = m_bFloating ? (bar->m_dwStyle & CBRS_ALIGN_ANY) : (m_dwStyle & CBRS_ALIGN_ANY);
  if (!align) align = CBRS_ALIGN_TOP;
  bar->m_dwStyle = (bar->m_dwStyle & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | align | (m_bFloating ? CBRS_FLOATING : 0);
  if (bar->GetParent() != this) bar->SetParent(this);
  if (bar->m_pDockContext && !m_bFloating) bar->m_pDockContext->m_uMRUDockID = static_cast<UINT>(GetDlgCtrlID());
}

BOOL CDockBar::RemoveControlBar(CControlBar* bar) {
  auto it = std::find(m_arrBars.begin(), m_arrBars.end(), bar);
  if (it == m_arrBars.end()) return FALSE;
  // A row left empty goes too.
  bool row_start = it == m_arrBars.begin() || !*(it - 1);
  // The bar stood alone when the list's start or a null is before it and a null after it. Removing
  // A from A, null, B, null leaves B, null; from A, B, null only A goes and the row stays.
  bool row_end = (it + 1) != m_arrBars.end() && !*(it + 1);
  if (row_start && row_end)
    m_arrBars.erase(it, it + 2);
  else
    m_arrBars.erase(it);
  if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
  return TRUE;
}

int CDockBar::GetDockedCount() const {
  int n = 0;
  for (CControlBar* b : m_arrBars)
    if (b) ++n;
  return n;
}

// Measures the rows and, with move set, also places the bars. Lengths add up along a row, the
// thickest bar sets the row's thickness, and rows stack across. Horizontal bars of 100 by 30 and
// 80 by 24, with 120 by 28 in a second row, give 180 by 58.
CSize CDockBar::Layout(int length, bool horz, bool move) {
  int across = 0, longest = 0;
  size_t i = 0;
  while (i < m_arrBars.size()) {
    int along = 0, thickness = 0;
    size_t row = i;
    for (; i < m_arrBars.size() && m_arrBars[i]; ++i) {
      CControlBar* b = m_arrBars[i];
      // Hidden bars and bars without a window keep their entry but take no room, so showing one
      // again restores its place.
      if (!b->m_hWnd || !(b->GetStyle() & WS_VISIBLE)) continue;
      CSize s = (b->m_dwStyle & CBRS_SIZE_DYNAMIC)
                    ? b->CalcDynamicLayout(-1, m_bFloating ? (LM_HORZ | LM_MRUWIDTH) : horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK)
                    : b->CalcFixedLayout(FALSE, horz);
      int a = horz ? s.cx : s.cy, t = horz ? s.cy : s.cx;
      if (move) {
        CRect r = horz ? CRect(along, across, along + a, across + t) : CRect(across, along, across + t, along + a);
        ::SetWindowPos(b->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      along += a;
      thickness = std::max(thickness, t);
    }
    (void)row;
    across += thickness;
    longest = std::max(longest, along);
    ++i;  // the row's end
  }
  (void)length;
  return horz ? CSize(longest, across) : CSize(across, longest);
}

CSize CDockBar::CalcFixedLayout(BOOL, BOOL horz) { return Layout(-1, horz != 0, false); }

LRESULT CDockBar::OnSizeParent(WPARAM, LPARAM l) {
  auto* p = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(l);
  if (!p || GetDockedCount() == 0) {
    // A dock bar with nothing in it shrinks to zero and leaves the shared rectangle alone, so an
    // empty side costs no space.
    if (p && !p->query) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  bool horz = (align & CBRS_ORIENT_HORZ) != 0;
  // Measured first, since the strip's thickness must be known before the dock bar can be placed;
  // the second Layout then moves the bars inside it.
  CSize s = Layout(-1, horz, false);
  const Side& side = SideOf(align);
  CRect r = TakeStrip(&p->rect, side, s.*side.thickness);
  if (!p->query) {
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(-1, horz, true);
  }
  return 0;
}

// ---- CFrameWnd ----
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_SIZE()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  PARVANE_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, self->OnInitMenuPopup(reinterpret_cast<HMENU>(w)); return false)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() {
  // Bars can outlive the frame object, so their pointers to it are cleared; otherwise a bar's
  // destructor would search the list of a frame that is gone.
  for (CControlBar* b : m_listControlBars) {
    if (b && b->m_pDockSite == this) {
      b->m_pDockSite = nullptr;
      b->m_pDockBar = nullptr;  // the dock bars go with the frame
    }
  }
}
void CFrameWnd::PostNcDestroy() {}

BOOL CFrameWnd::Create(const char* class_name, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                       const char* menu, DWORD ex_style, void*) {
  HMENU m = nullptr;
  if (menu) m = LoadMenu(AfxGetResourceHandle(), menu);
  CREATESTRUCT cs{};
  (void)cs;
  if (!CreateEx(ex_style, class_name, title, style, rect, parent, 0)) {
    // No window took the menu, so it must be destroyed here; once set, it is freed with the
    // window.
    if (m) DestroyMenu(m);
    return FALSE;
  }
  if (m) ::SetMenu(m_hWnd, m);
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resource_id, DWORD style, CWnd* parent, void* context) {
  std::string title = LoadStringText(AfxGetResourceHandle(), resource_id);
  size_t nl = title.find('\n');
  if (nl != std::string::npos) title.resize(nl);
  HMENU m = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(resource_id));
  if (!CreateEx(0, nullptr, title.c_str(), style, CRect(0, 0, 400, 300), parent, 0, context)) {
    if (m) DestroyMenu(m);
    return FALSE;
  }
  if (m) ::SetMenu(m_hWnd, m);
  return TRUE;
}

void CFrameWnd::RecalcLayout(BOOL) {
  // The flag makes a call that arrives while bars are being placed return at once, rather than
  // start a second layout on a half-finished one.
  if (in_recalc_ || !m_hWnd) return;
  in_recalc_ = true;
  // Floating bars first resize their mini frames.
  for (CControlBar* b : m_listControlBars)
    if (b && b->m_hWnd && b->IsFloating())
      if (CFrameWnd* mf = b->GetParentFrame(); mf && mf != this) mf->RecalcLayout();
  RepositionBars(this, 0, 0xFFFF, AFX_IDW_PANE_FIRST);
  in_recalc_ = false;
}

void CFrameWnd::OnSize(UINT type, int, int) {
  Default();
  // A minimized frame has no useful client area, and laying out into it would squeeze the bars to
  // nothing.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::EnableDocking(DWORD dock_style) {
  static const struct {
    UINT id;
    DWORD style;
  } sides[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_TOP}, {AFX_IDW_DOCKBAR_BOTTOM, CBRS_BOTTOM},
               {AFX_IDW_DOCKBAR_LEFT, CBRS_LEFT}, {AFX_IDW_DOCKBAR_RIGHT, CBRS_RIGHT}};
  for (auto& s : sides) {
    // Masking with CBRS_ALIGN_ANY leaves only the side bits, so shared border bits cannot make a
    // side match. Sides that already have a dock bar are passed over, so repeated calls add only
    // what is lacking.
    if (!(dock_style & s.style & CBRS_ALIGN_ANY) || GetDockBar(s.id)) continue;
    auto bar = std::make_unique<CDockBar>();
    if (bar->Create(this, WS_CHILD | WS_VISIBLE | s.style, s.id)) dock_bars_.push_back(std::move(bar));
  }
}

CDockBar* CFrameWnd::GetDockBar(UINT id) {
  HWND h = ::GetDlgItem(m_hWnd, static_cast<int>(id));
  CWnd* w = FromHandlePermanent(h);
  return w && w->IsKindOf(RUNTIME_CLASS(CDockBar)) ? static_cast<CDockBar*>(w) : nullptr;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dock_bar_id, LPCRECT rect) {
  if (!bar || !bar->m_hWnd) return;
  // A dock style of zero is taken as every side allowed.
  DWORD allowed = bar->m_dwDockStyle ? bar->m_dwDockStyle : CBRS_ALIGN_ANY;
  if (!dock_bar_id) {
    // The first side the bar may dock to, as the platform picks it.
    const std::pair<DWORD, UINT> order[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                                            {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                            {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                                            {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};
    for (auto& [bit, id] : order)
      if ((allowed & bit) && GetDockBar(id)) {
        dock_bar_id = id;
        break;
      }
  }
  CDockBar* dock = GetDockBar(dock_bar_id);
  if (!dock) return;
  CFrameWnd* old_frame = nullptr;
  if (bar->m_pDockBar) {
    if (bar->m_pDockBar->m_bFloating) old_frame = bar->GetParentFrame();
    bar->m_pDockBar->RemoveControlBar(bar);
  }
  dock->DockControlBar(bar, rect);
  bar->m_pDockSite = this;
  if (std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
    m_listControlBars.push_back(bar);
  if (bar->m_pDockContext && rect) bar->m_pDockContext->m_rectMRUDockPos = *rect;
  // The emptied mini frame goes only now, after dock->DockControlBar has moved the bar's window to
  // a new parent; destroying it sooner would destroy the bar's window with it.
  if (old_frame && old_frame != this) old_frame->DestroyWindow();
  RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD style) {
  if (!bar || !bar->m_hWnd) return;
  if (bar->m_pDockBar && bar->m_pDockBar->m_bFloating) {
    // Already floating: its mini frame moves.
    CFrameWnd* mf = bar->GetParentFrame();
    if (mf) mf->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (bar->m_pDockBar) {
    if (bar->m_pDockContext) {
      CRect r;
      bar->GetWindowRect(&r);
      bar->m_pDockContext->m_rectMRUDockPos = r;
    }
    bar->m_pDockBar->RemoveControlBar(bar);
  }
  auto* mf = new CMiniFrameWnd;
  if (!mf->CreateFloating(this, point)) {
    delete mf;
    return;
  }
  // Set before docking because a floating dock bar keeps the bar's own alignment bits.
  bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | (style & CBRS_ALIGN_ANY);
  mf->m_wndDockBar.DockControlBar(bar, nullptr);
  bar->m_pDockSite = this;
  if (std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
    m_listControlBars.push_back(bar);
  if (bar->m_pDockContext) {
    bar->m_pDockContext->m_ptMRUFloatPos = point;
    bar->m_pDockContext->m_dwMRUFloatStyle = bar->m_dwStyle;
  }
  // The mini frame is sized before it is shown, so it does not appear at its provisional size. The
  // main frame is laid out last, to take back the room the bar left.
  mf->RecalcLayout();
  mf->ShowWindow(SW_SHOWNA);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
  if (!bar || !bar->m_hWnd) return;
  bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  // A floating bar needs its mini frame shown or hidden as well, or an empty caption window would
  // stay behind.
  if (bar->IsFloating())
    if (CFrameWnd* mf = bar->GetParentFrame(); mf && mf != this) mf->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
  // The list is searched first because a floating bar is not a child of this window and GetDlgItem
  // would miss it; the second step finds children outside the list, such as the dock bars.
  for (CControlBar* b : m_listControlBars)
    if (b && b->m_hWnd && static_cast<UINT>(b->GetDlgCtrlID()) == id) return b;
  CWnd* w = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(id)));
  return w && w->IsKindOf(RUNTIME_CLASS(CControlBar)) ? static_cast<CControlBar*>(w) : nullptr;
}

CWnd* CFrameWnd::GetActiveView() const {
  if (active_view_ && active_view_->m_hWnd) return active_view_;
  return FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
}
void CFrameWnd::SetActiveView(CWnd* view) { active_view_ = view; }

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
  // The active view first, then the frame.
  CWnd* view = GetActiveView();
  // The test against this keeps a frame that was made its own active view from calling itself
  // without end.
  if (view && view != this && view->OnCmdMsg(id, code, extra)) return TRUE;
  return CWnd::OnCmdMsg(id, code, extra);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  for (CControlBar* b : m_listControlBars)
    if (b && b->m_hWnd && b->IsWindowVisible()) b->OnUpdateCmdUI(this, TRUE);
  return 0;
}

void CFrameWnd::OnInitMenuPopup(HMENU menu) {
  if (!m_bAutoMenuEnable) return;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    UINT id = GetMenuItemID(menu, i);
    // Separators report 0 and items that open a submenu report -1; neither has a command to
    // update.
    if (id == 0 || id == static_cast<UINT>(-1)) continue;
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_hMenu = menu;
    ui.DoUpdate(this, TRUE);
  }
}

// ---- CMiniFrameWnd ----
BEGIN_MESSAGE_MAP(CMiniFrameWnd, CFrameWnd)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CMiniFrameWnd::CreateFloating(CFrameWnd* site, CPoint point) {
  m_pDockSite = site;
  // The 100 by 50 size is provisional: RecalcLayout fits the window to its bar before
  // FloatControlBar shows it.
  if (!CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU,
                CRect(point.x, point.y, point.x + 100, point.y + 50), site, 0))
    return FALSE;
  if (!m_wndDockBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_FLOAT)) return FALSE;
  return TRUE;
}

void CMiniFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd || !m_wndDockBar.m_hWnd) return;
  // Sizes from the inside out: the bars decide the client size, AdjustWindowRectEx adds caption
  // and borders, and the dock bar then fills the client area. The minimum of 1 keeps the client
  // area from collapsing when no bar is visible.
  CSize s = m_wndDockBar.Layout(-1, true, true);
  CRect r(0, 0, std::max<LONG>(s.cx, 1), std::max<LONG>(s.cy, 1));
  AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, r.Width(), r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_wndDockBar.SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // The bar's caption is the mini frame's.
  for (CControlBar* b : m_wndDockBar.m_arrBars)
    if (b) {
      SetWindowText(b->GetWindowText());
      break;
    }
}

void CMiniFrameWnd::OnClose() {
  // Closing hides the bar and, through ShowControlBar, this mini frame; nothing is destroyed, so
  // the bar can be shown again in the same place.
  for (CControlBar* b : m_wndDockBar.m_arrBars)
    if (b && m_pDockSite) m_pDockSite->ShowControlBar(b, FALSE, FALSE);
}

// ---- CDialogBar ----
BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
END_MESSAGE_MAP()

BOOL CDialogBar::Create(CWnd* parent, UINT template_id, UINT style, UINT id) {
  return Create(parent, MAKEINTRESOURCE(template_id), style, id);
}

namespace {
// Hands the bar being created to the create hook, whose lambda captures nothing. There is one per
// thread, so bars made on different threads do not meet.
thread_local CWnd* t_dialog_bar = nullptr;
}

BOOL CDialogBar::Create(CWnd* parent, const char* name, UINT style, UINT id) {
  parvane::gui::DialogTemplate t;
  if (!parvane::gui::LoadDialogTemplate(AfxGetResourceHandle(), name, &t)) return FALSE;
  // The template may describe a stand-alone dialog; its popup, caption and frame styles are
  // removed so it can be a child, and it starts visible only if the caller asked for WS_VISIBLE.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | WS_SYSMENU | WS_THICKFRAME | WS_BORDER)) |
            WS_CHILD | DS_CONTROL | (style & WS_VISIBLE);
  t.x = t.y = 0;
  m_dwStyle = style & CBRS_ALL;
  CWnd* outer = t_dialog_bar;
  t_dialog_bar = this;
  parvane::gui::SetCreateHook([](HWND h) {
    CWnd* w = t_dialog_bar;
    if (!w) return;
    // Cleared before subclassing, so that only the first window created, the dialog itself, is
    // attached and its controls are left alone.
    t_dialog_bar = nullptr;
    w->SubclassWindow(h);
  });
  AfxEnsureControlContainer();
  HWND h = CreateDialogIndirectParam(AfxGetResourceHandle(), &t, parent ? parent->m_hWnd : nullptr, nullptr, 0);
  parvane::gui::SetCreateHook(nullptr);
  t_dialog_bar = outer;
  if (!h) return FALSE;
  SetDlgCtrlID(static_cast<int>(id));
  CRect r;
  GetWindowRect(&r);
  m_sizeDefault = r.Size();
  return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  if (stretch) return horz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
  return m_sizeDefault;
}

// ---- CToolBar ----
BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CToolBar::CToolBar() {
  m_cxLeftBorder = 4;
  m_cxRightBorder = 4;
  m_cyTopBorder = 3;
  m_cyBottomBorder = 3;
}
CToolBar::~CToolBar() {
  if (images_) ImageList_Destroy(images_);
  if (bitmap_) DeleteObject(bitmap_);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  m_dwStyle = style & CBRS_ALL;
  return CreateEx(0, nullptr, "", (style & ~CBRS_ALL) | WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  buttons_.clear();
  int image = 0;
  for (int i = 0; i < count; ++i) {
    UINT id = ids ? ids[i] : 0;
    // Separators use no picture, so the image index advances only for buttons: button, separator,
    // button get images 0, -1 and 1.
    if (id == ID_SEPARATOR)
      buttons_.push_back({0, TBBS_SEPARATOR, -1});
    else
      buttons_.push_back({id, TBBS_BUTTON, image++});
  }
  Invalidate();
  return TRUE;
}

// Takes ownership of bitmap: the previous one is deleted here and the last in the destructor, so
// callers must not delete it. The strip is split into images m_sizeImage.cx wide.
void CToolBar::SetBitmap(HBITMAP bitmap) {
  if (images_) ImageList_Destroy(images_);
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  images_ = ImageList_Create(m_sizeImage.cx, m_sizeImage.cy, ILC_MASK, 0, 4);
  // The light grey of the bitmap is the button face, as in tool bar strips.
  ImageList_AddMasked(images_, bitmap, RGB(192, 192, 192));
  Invalidate();
}
BOOL CToolBar::LoadBitmap(const char* resource) {
  HBITMAP b = ::LoadBitmap(AfxGetResourceHandle(), resource);
  if (!b) return FALSE;
  SetBitmap(b);
  return TRUE;
}
BOOL CToolBar::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }

void CToolBar::SetSizes(SIZE button, SIZE image) {
  m_sizeButton = button;
  m_sizeImage = image;
  if (bitmap_) {
    HBITMAP b = bitmap_;
    // bitmap_ is cleared first because SetBitmap would otherwise delete the very bitmap it is
    // about to cut up at the new size.
    bitmap_ = nullptr;
    SetBitmap(b);
  }
  Invalidate();
}

int CToolBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].id == id && !(buttons_[i].style & TBBS_SEPARATOR)) return static_cast<int>(i);
  return -1;
}
UINT CToolBar::GetItemID(int i) const { return i >= 0 && i < GetCount() ? buttons_[i].id : 0; }
UINT CToolBar::GetButtonStyle(int i) const { return i >= 0 && i < GetCount() ? buttons_[i].style : 0; }
void CToolBar::SetButtonStyle(int i, UINT style) {
  if (i < 0 || i >= GetCount()) return;
  buttons_[i].style = style;
  Invalidate();
}

CSize CToolBar::Layout(bool horz, bool) const {
  int along = 0;
  for (auto& b : buttons_) along += (b.style & TBBS_SEPARATOR) ? 8 : (horz ? m_sizeButton.cx : m_sizeButton.cy);
  CRect inside(0, 0, 0, 0);
  const_cast<CToolBar*>(this)->CalcInsideRect(inside, horz);
  // An empty rectangle run through CalcInsideRect comes out with the negated totals, so
  // subtracting them adds the borders. With 24 by 22 buttons, a horizontal bar of three buttons
  // and a separator takes 3 * 24 + 8 + 8 = 88 across and 22 + 6 = 28 down, before any border
  // lines.
  int bx = -inside.left + inside.right, by = -inside.top + inside.bottom;  // negative border totals
  if (horz) return CSize(along - bx, m_sizeButton.cy - by);
  return CSize(m_sizeButton.cx - bx, along - by);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  bool horz = !(m_dwStyle & CBRS_ORIENT_VERT) || (m_dwStyle & CBRS_FLOATING);
  CRect inside(0, 0, 32767, 32767);
  const_cast<CToolBar*>(this)->CalcInsideRect(inside, horz);
  // Must step exactly as Layout does, with 8 for a separator, or painting and hit testing would
  // drift from the size the bar asked for. In a horizontal bar without border lines, index 3 after
  // two 24-pixel buttons and a separator starts at 4 + 48 + 8 = 60.
  int pos = horz ? inside.left : inside.top;
  for (int i = 0; i < GetCount(); ++i) {
    int len = (buttons_[i].style & TBBS_SEPARATOR) ? 8 : (horz ? m_sizeButton.cx : m_sizeButton.cy);
    if (i == index) {
      *rect = horz ? CRect(pos, inside.top, pos + len, inside.top + m_sizeButton.cy)
                   : CRect(inside.left, pos, inside.left + m_sizeButton.cx, pos + len);
      return;
    }
    pos += len;
  }
  *rect = CRect();
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = Layout(horz != 0, false);
  if (stretch) {
    if (horz)
      s.cx = 32767;
    else
      s.cy = 32767;
  }
  return s;
}
CSize CToolBar::CalcDynamicLayout(int, DWORD mode) {
  return Layout((mode & LM_HORZ) != 0 || (mode & LM_MRUWIDTH), false);
}

void CToolBar::DoPaint(CDC* dc) {
  CControlBar::DoPaint(dc);
  for (int i = 0; i < GetCount(); ++i) {
    const Button& b = buttons_[i];
    CRect r;
    GetItemRect(i, &r);
    if (b.style & TBBS_SEPARATOR) continue;
    bool down = (b.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc->m_hDC, &e, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (images_ && b.image >= 0) {
      // Centres the image and shifts it by one pixel when the button is down: a 16-pixel image in
      // a 24-pixel button starts at offset 4, or 5 when pressed or checked.
      int x = r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0);
      int y = r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0);
      ImageList_Draw(images_, b.image, dc->m_hDC, x, y, ILD_TRANSPARENT);
      if (b.style & TBBS_DISABLED) {
        // Disabled buttons are dimmed with the halftone pattern.
        HGDIOBJ old = dc->SelectObject(CDC::GetHalftoneBrush());
        COLORREF tc = dc->SetTextColor(GetSysColor(COLOR_BTNFACE)), bc = dc->SetBkColor(RGB(255, 255, 255));
        dc->PatBlt(x, y, m_sizeImage.cx, m_sizeImage.cy, 0x00A000C9);  // keep where the pattern is white
        dc->SetTextColor(tc);
        dc->SetBkColor(bc);
        dc->SelectObject(old);
      }
    }
  }
}

int CToolBar::HitTest(CPoint p) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (buttons_[i].style & TBBS_SEPARATOR) continue;
    CRect r;
    GetItemRect(i, &r);
    if (r.PtInRect(p)) return i;
  }
  return -1;
}

void CToolBar::OnLButtonDown(UINT, CPoint p) {
  int i = HitTest(p);
  if (i < 0 || (buttons_[i].style & TBBS_DISABLED)) return;
  // pressed_ names the button the drag began on, while TBBS_PRESSED shows whether the pointer is
  // over it now. The capture keeps moves and the release coming here after the pointer leaves the
  // bar.
  pressed_ = i;
  buttons_[i].style |= TBBS_PRESSED;
  SetCapture();
  Invalidate();
}
void CToolBar::OnMouseMove(UINT, CPoint p) {
  if (pressed_ < 0) return;
  bool in = HitTest(p) == pressed_;
  UINT& st = buttons_[pressed_].style;
  if (in != ((st & TBBS_PRESSED) != 0)) {
    st ^= TBBS_PRESSED;
    Invalidate();
  }
}
void CToolBar::OnLButtonUp(UINT, CPoint p) {
  if (pressed_ < 0) return;
  int i = pressed_;
  pressed_ = -1;
  buttons_[i].style &= ~TBBS_PRESSED;
  ::ReleaseCapture();
  Invalidate();
  // A release elsewhere cancels the click.
  if (HitTest(p) != i) return;
  // The check flips before the command is posted, so the handler already sees the new state.
  if (buttons_[i].style & TBBS_CHECKBOX) buttons_[i].style ^= TBBS_CHECKED;
  // The command goes to the frame that owns the bar.
  CWnd* target = GetDockingFrame();
  if (!target) target = GetParent();
  // Posted rather than sent: the handler runs from the message loop once this method has returned.
  if (target) target->PostMessage(WM_COMMAND, MAKEWPARAM(buttons_[i].id, 0), 0);
}

namespace {
// Turns what an update handler says about a command into style bits of the button at m_nIndex, so
// the handler need not know whether it serves a menu or a tool bar.
struct ToolCmdUI : CCmdUI {
  CToolBar* bar;
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    UINT st = bar->GetButtonStyle(static_cast<int>(m_nIndex));
    bar->SetButtonStyle(static_cast<int>(m_nIndex), on ? (st & ~TBBS_DISABLED) : (st | TBBS_DISABLED));
  }
  void SetCheck(int check) override {
    // Both check bits are cleared first, so the states replace one another: 2 drops a former
    // TBBS_CHECKED and sets TBBS_INDETERMINATE.
    UINT st = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    bar->SetButtonStyle(static_cast<int>(m_nIndex), st | (check == 1 ? TBBS_CHECKED : check == 2 ? TBBS_INDETERMINATE : 0));
  }
  void SetText(const char*) override {}
};
}  // namespace

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable) {
  for (int i = 0; i < GetCount(); ++i) {
    if (buttons_[i].style & TBBS_SEPARATOR) continue;
    ToolCmdUI ui;
    ui.bar = this;
    ui.m_nID = buttons_[i].id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.DoUpdate(target, disable);
  }
}

// ---- CStatusBar ----
BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CStatusBar::CStatusBar() {
  m_cxLeftBorder = 0;
  m_cxRightBorder = 0;
  m_cyTopBorder = 2;
  m_cyBottomBorder = 0;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  m_dwStyle = style & CBRS_ALL;
  if (!CreateEx(0, nullptr, "", (style & ~CBRS_ALL) | WS_CHILD, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  panes_.clear();
  CClientDC dc(this);
  HGDIOBJ old = dc.SelectObject(font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  for (int i = 0; i < count; ++i) {
    UINT id = ids ? ids[i] : 0;
    // The first pane stretches and has no frame; the rest are as wide as their own text. A
    // separator pane gets width 0 and no text until SetPaneInfo and SetPaneText fill it.
    Pane p{id, i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL, 0, ""};
    if (id != ID_SEPARATOR) {
      p.text = LoadStringText(AfxGetResourceHandle(), id);
      if (p.text.empty() && !LoadStringText(nullptr, id).empty()) p.text = LoadStringText(nullptr, id);
      p.width = dc.GetTextExtent(p.text).cx;
    }
    panes_.push_back(p);
  }
  dc.SelectObject(old);
  Invalidate();
  return TRUE;
}

void CStatusBar::SetPaneInfo(int i, UINT id, UINT style, int width) {
  if (i < 0 || i >= GetCount()) return;
  panes_[i].id = id;
  panes_[i].style = style;
  panes_[i].width = std::max(0, width);
  Invalidate();
}
void CStatusBar::GetPaneInfo(int i, UINT& id, UINT& style, int& width) const {
  if (i < 0 || i >= GetCount()) {
    id = style = 0;
    width = 0;
    return;
  }
  id = panes_[i].id;
  style = panes_[i].style;
  width = panes_[i].width;
}
UINT CStatusBar::GetPaneStyle(int i) const { return i >= 0 && i < GetCount() ? panes_[i].style : 0; }
void CStatusBar::SetPaneStyle(int i, UINT style) {
  if (i < 0 || i >= GetCount()) return;
  panes_[i].style = style;
  Invalidate();
}
BOOL CStatusBar::SetPaneText(int i, const char* text, BOOL update) {
  if (i < 0 || i >= GetCount()) return FALSE;
  panes_[i].text = text ? text : "";
  if (update) {
    // Pane places depend on stored widths, not on text, so this one rectangle is enough to
    // repaint, and longer text does not widen its pane.
    CRect r;
    GetItemRect(i, &r);
    InvalidateRect(&r);
  }
  return TRUE;
}
std::string CStatusBar::GetPaneText(int i) const { return i >= 0 && i < GetCount() ? panes_[i].text : ""; }
int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (panes_[i].id == id) return i;
  return -1;
}
UINT CStatusBar::GetItemID(int i) const { return i >= 0 && i < GetCount() ? panes_[i].id : 0; }

int CStatusBar::Height() const {
  // The screen's device context is used, so the height can be found before the bar has a window.
  // With a text height of 13 the result is 13 + 4 + 2 + 0 + 2 = 21.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm;
  ::GetTextMetrics(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return tm.tmHeight + 4 + m_cyTopBorder + m_cyBottomBorder + 2;
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, Height()); }

// Panes from the left, each its width plus a 2-pixel frame and a 2-pixel
// gap; stretching panes share what is left of the bar.
void CStatusBar::GetItemRect(int index, LPRECT rect) const {
  CRect client;
  GetClientRect(&client);
  int fixed = 0, stretch = 0;
  for (auto& p : panes_) {
    fixed += p.width + 4 + 2;
    if (p.style & SBPS_STRETCH) ++stretch;
  }
  // In a 300-pixel bar with widths 0 (stretching), 30 and 30, fixed is 6 + 36 + 36 = 78 and extra
  // is 300 - 2 - 78 = 220. The panes then run from 2 to 226, 228 to 262 and 264 to 298. A bar that
  // is too narrow gives an extra of 0, so panes run past its edge rather than shrink.
  int extra = std::max(0, client.Width() - 2 - fixed);
  int x = client.left + 2;
  for (int i = 0; i < GetCount(); ++i) {
    int w = panes_[i].width + 4;
    if ((panes_[i].style & SBPS_STRETCH) && stretch) w += extra / stretch;
    if (i == index) {
      *rect = CRect(x, client.top + m_cyTopBorder, x + w, client.bottom - m_cyBottomBorder - 1);
      return;
    }
    x += w + 2;
  }
  *rect = CRect();
}

void CStatusBar::DoPaint(CDC* dc) {
  CControlBar::DoPaint(dc);
  HGDIOBJ old = dc->SelectObject(font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  dc->SetBkMode(TRANSPARENT);
  for (int i = 0; i < GetCount(); ++i) {
    CRect r;
    GetItemRect(i, &r);
    const Pane& p = panes_[i];
    if (!(p.style & SBPS_NOBORDERS)) {
      if (p.style & SBPS_POPOUT)
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      else
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    // A disabled pane keeps its frame but shows no text, which is how an indicator goes dark.
    if (p.style & SBPS_DISABLED) continue;
    CRect t = r;
    t.DeflateRect(2, 1);
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->DrawText(p.text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->SelectObject(old);
}

void CStatusBar::OnSize(UINT, int, int) {
  Default();
  // Stretching panes change width with the bar, so all of it is repainted, not only the newly
  // exposed part.
  Invalidate();
}

namespace {
// The status bar's counterpart of ToolCmdUI: disabling hides the pane's text, a check raises its
// frame, and text from the handler goes into the pane.
struct PaneCmdUI : CCmdUI {
  CStatusBar* bar;
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    UINT st = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? (st & ~SBPS_DISABLED) : (st | SBPS_DISABLED));
  }
  void SetCheck(int check) override {
    UINT st = bar->GetPaneStyle(static_cast<int>(m_nIndex));
    bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? (st | SBPS_POPOUT) : (st & ~SBPS_POPOUT));
  }
  void SetText(const char* text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
};
}  // namespace

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
  for (int i = 0; i < GetCount(); ++i) {
    if (panes_[i].id == ID_SEPARATOR) continue;
    PaneCmdUI ui;
    ui.bar = this;
    ui.m_nID = panes_[i].id;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.DoUpdate(target, FALSE);
  }
}

// ---- CToolTipCtrl ----
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  HWND h = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | style, 0, 0, 0, 0,
                            parent ? parent->m_hWnd : nullptr, nullptr, nullptr, nullptr);
  return h ? SubclassWindow(h) : FALSE;
}
BOOL CToolTipCtrl::AddTool(CWnd* wnd, const char* text, LPCRECT rect, UINT_PTR id) {
  // Without a rectangle the whole window is the tool and its handle serves as the id, the id
  // argument being ignored; DelTool and the other calls then need that handle as id to find it.
  TOOLINFO ti{sizeof ti, rect ? 0u : TTF_IDISHWND, wnd ? wnd->m_hWnd : nullptr,
              rect ? id : reinterpret_cast<UINT_PTR>(wnd ? wnd->m_hWnd : nullptr), rect ? *rect : RECT{0, 0, 0, 0},
              nullptr, const_cast<char*>(text ? text : ""), 0};
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}
void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{sizeof ti, 0, wnd ? wnd->m_hWnd : nullptr, id, {0, 0, 0, 0}, nullptr, nullptr, 0};
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}
void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect) {
  TOOLINFO ti{sizeof ti, 0, wnd ? wnd->m_hWnd : nullptr, id, rect ? *rect : RECT{0, 0, 0, 0}, nullptr, nullptr, 0};
  SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}
void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{sizeof ti, 0, wnd ? wnd->m_hWnd : nullptr, id, {0, 0, 0, 0}, nullptr, const_cast<char*>(text ? text : ""), 0};
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}
BOOL CToolTipCtrl::HitTest(CWnd* wnd, CPoint p, TOOLINFO* out) const {
  TTHITTESTINFO ht{wnd ? wnd->m_hWnd : nullptr, p, {}};
  ht.ti.cbSize = sizeof(TOOLINFO);
  // The buffer outlives the call because out receives a pointer into it; the next HitTest on the
  // same thread overwrites the text.
  static thread_local char text[256];
  text[0] = 0;
  ht.ti.lpszText = text;
  if (!SendMessage(TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht))) return FALSE;
  if (out) *out = ht.ti;
  return TRUE;
}
std::string CToolTipCtrl::GetText(CWnd* wnd, UINT_PTR id) const {
  char text[256] = "";
  TOOLINFO ti{sizeof ti, 0, wnd ? wnd->m_hWnd : nullptr, id, {0, 0, 0, 0}, nullptr, text, 0};
  SendMessage(TTM_GETTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  return text;
}
