/*
 * Puts a tab control inside a dockable dialog bar and gives each tab a tree view of its own, with
 * at most one tree active at a time. Pages enter through AddTreePage and CreateTree; the first
 * becomes active, and a click or ActivateTreeCtrl later switches through ActivateTree. A page's
 * index ties the parts together: it is its place in m_trees and m_captions, its tab position and
 * its tree's control id, while its icon sits at index + 1. Resizing and switching both lead to
 * DoTabSizing, which picks captions or icons. A right click on the active tree sends a query for
 * menu items, and the chosen command returns through OnCommand as a second notification.
 */
#include "framebars/project/projbar.h"

#include <algorithm>
#include <cstring>

#include "platform/base/modules.h"

namespace {
constexpr UINT kBitmap = 152;

// Selects this library's resources for as long as it lives.
class ResourceScope {
 public:
  ResourceScope() : old_(AfxGetResourceHandle()) { AfxSetResourceHandle(ThisModule()); }
  ~ResourceScope() { AfxSetResourceHandle(old_); }
 private:
  HINSTANCE old_;
};

// Takes the right and bottom edges, not a size. A bar smaller than its margins gives 0 instead of
// a negative extent: x = 11 with right = 4 would otherwise be -7.
void MoveClamped(CWnd& w, int x, int y, int right, int bottom) {
  right = std::max(right, 0);
  bottom = std::max(bottom, 0);
  w.MoveWindow(x, y, std::max(right - x, 0), std::max(bottom - y, 0), TRUE);
}
}  // namespace

// ---- CTreeTabCtrl ----
BEGIN_MESSAGE_MAP(CTreeTabCtrl, CTabCtrl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CTreeTabCtrl::CTreeTabCtrl()
    : m_nHBorder(2 * GetSystemMetrics(SM_CXBORDER)),
      m_nVBorder(2 * GetSystemMetrics(SM_CYBORDER)),
      m_nBorderWidth(GetSystemMetrics(SM_CXBORDER)) {}

CTreeTabCtrl::~CTreeTabCtrl() = default;

int CTreeTabCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CTabCtrl::OnCreate(cs) == -1) return -1;
  SetFont(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), FALSE);
  // White pixels become transparent. The bitmap supplies image 0, so the icons of the pages start
  // at image 1.
  m_imageList.Create(kBitmap, 16, 1, RGB(255, 255, 255), ThisModule());
  SetImageList(&m_imageList);
  return 0;
}

int CTreeTabCtrl::CreateTree(const char* caption, HICON icon) {
  if (!m_hWnd) return -1;
  CRect r;
  GetClientRect(&r);
  r.DeflateRect(m_nHBorder, m_nVBorder);
  // Read before the push_back below, so it is the index the new page will have: with two pages
  // present it is 2, and its icon is image 3.
  const int index = GetCount();
  HWND tree = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, "Tree View",
                             WS_CHILD | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                             0, 0, r.right, r.bottom, m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(index)),
                             ThisModule(), nullptr);
  // A tree that could not be made is no page: nothing is stored for it.
  if (!tree) return -1;
  m_trees.push_back(tree);
  if (m_imageList.m_hImageList) m_imageList.Add(icon);
  m_captions.emplace_back(caption ? caption : "");
  // Inserted with the full caption so that the rectangle read next measures the text. DoTabSizing
  // may blank the tab later, but m_nTabWidthSum keeps the width the captions need.
  InsertItem(index, m_captions.back().c_str(), index + 1);
  CRect tab;
  GetItemRect(index, &tab);
  m_nTabWidthSum += tab.Width();
  m_nWidest = std::max<int>(m_nWidest, tab.Width());
  m_nTallest = std::max<int>(m_nTallest, tab.Height());
  SizeTreeToFit(tree);
  // No tree is active before the first page or after DeleteAll, so the page added then becomes the
  // active one.
  if (!m_hActiveTree) ActivateTree(index);
  DoTabSizing(r.Width(), r.Height());
  return index;
}

HWND CTreeTabCtrl::GetTreeAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_trees[static_cast<size_t>(index)];
}

int CTreeTabCtrl::FindTree(HWND tree) const {
  if (!tree) return -1;
  auto it = std::find(m_trees.begin(), m_trees.end(), tree);
  return it == m_trees.end() ? -1 : static_cast<int>(it - m_trees.begin());
}

BOOL CTreeTabCtrl::ActivateTree(int index) {
  HWND tree = GetTreeAt(index);
  if (!tree) return FALSE;
  if (tree == m_hActiveTree) return TRUE;
  HWND previous = m_hActiveTree;
  m_hActiveTree = tree;
  ::ShowWindow(tree, SW_SHOW);
  ::BringWindowToTop(tree);
  SizeTreeToFit(tree);
  if (previous && ::IsWindow(previous)) ::ShowWindow(previous, SW_HIDE);
  // Must come before DoTabSizing, because DoIconicTabs leaves the caption on whichever tab
  // GetCurSel names.
  SetCurSel(index);
  CRect c;
  GetClientRect(&c);
  DoTabSizing(c.Width(), c.Height());
  Invalidate();
  return TRUE;
}

void CTreeTabCtrl::DeleteAll() {
  for (HWND t : m_trees)
    if (::IsWindow(t)) ::DestroyWindow(t);
  if (m_hWnd) DeleteAllItems();
  m_trees.clear();
  m_captions.clear();
  // Counting down keeps the indices still to be removed valid. Image 0 stays, so the next first
  // page finds its icon at 1 again.
  if (m_imageList.m_hImageList)
    for (int i = m_imageList.GetImageCount() - 1; i >= 1; --i) m_imageList.Remove(i);
  m_hActiveTree = nullptr;
  m_nWidest = m_nTallest = m_nTabWidthSum = 0;
}

// The old tree is not destroyed: it is left hidden, without a parent and with id 1000, for the
// caller to deal with. A null tree keeps the tab but empties its slot, and ActivateTree then
// returns FALSE for that index.
BOOL CTreeTabCtrl::ReplaceTree(int index, HWND tree) {
  if (index < 0 || index >= GetCount()) return FALSE;
  HWND old = m_trees[static_cast<size_t>(index)];
  if (old == tree) return TRUE;
  if (::IsWindow(old)) {
    ::ShowWindow(old, SW_HIDE);
    SetWindowLongPtr(old, GWL_ID, 1000);
    ::SetParent(old, nullptr);
  }
  if (tree) {
    SetWindowLongPtr(tree, GWL_ID, index);
    ::SetParent(tree, m_hWnd);
    ::ShowWindow(tree, SW_SHOW);
  }
  m_trees[static_cast<size_t>(index)] = tree;
  if (old == m_hActiveTree) {
    m_hActiveTree = tree;
    if (tree) SizeTreeToFit(tree);
    Invalidate();
  }
  return TRUE;
}

void CTreeTabCtrl::SizeTreeToFit(HWND tree) {
  if (!tree || !m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  CRect tab0;
  GetItemRect(0, &tab0);
  // Space for the tab rows comes off the top first, then the borders on all sides. With a 250 x
  // 200 client area, one row 20 high and borders of 2, the tree lands at (2, 24) and measures 246
  // x 174.
  r.top += GetRowCount() * tab0.Height() + m_nVBorder;
  r.DeflateRect(m_nHBorder, m_nVBorder);
  ::SetWindowPos(tree, nullptr, r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0), SWP_NOZORDER);
}

void CTreeTabCtrl::DoTabSizing(int width, int height) {
  if (!m_hWnd || m_nTabWidthSum == 0) return;
  // The comparison is strict: with a sum of 300 and a border of 1, a width of 302 still gives
  // icons and 303 gives captions.
  if (m_nTabWidthSum + 2 * m_nBorderWidth < width)
    DoTextTabs();
  else if (GetItemCount() > 0)
    DoIconicTabs(width, height);
}

void CTreeTabCtrl::DoTextTabs() {
  for (int i = 0; i < GetItemCount() && i < GetCount(); ++i) {
    TCITEM ti{TCIF_TEXT | TCIF_IMAGE, 0, 0, const_cast<char*>(m_captions[static_cast<size_t>(i)].c_str()), 0, i + 1, 0};
    SetItem(i, &ti);
  }
}

// Blanks every tab first and then gives the current one its caption back, so a caption left on the
// previously selected tab goes away too.
void CTreeTabCtrl::DoIconicTabs(int, int) {
  char empty[1] = "";
  for (int i = 0; i < GetItemCount(); ++i) {
    TCITEM ti{TCIF_TEXT | TCIF_IMAGE, 0, 0, empty, 0, i + 1, 0};
    SetItem(i, &ti);
  }
  int cur = GetCurSel();
  if (cur >= 0 && cur < GetCount()) {
    // The mask names only the text, so the 0 in the image field is ignored and the tab keeps its
    // icon.
    TCITEM ti{TCIF_TEXT, 0, 0, const_cast<char*>(m_captions[static_cast<size_t>(cur)].c_str()), 0, 0, 0};
    SetItem(cur, &ti);
  }
}

void CTreeTabCtrl::OnSize(UINT, int cx, int cy) {
  // The control handles the new size first, so that the row count and tab height read by
  // SizeTreeToFit fit the new width.
  Default();
  if (m_hActiveTree) SizeTreeToFit(m_hActiveTree);
  DoTabSizing(cx, cy);
  Invalidate();
}

void CTreeTabCtrl::OnClick(NMHDR*, LRESULT* result) {
  int cur = GetCurSel();
  if (cur >= 0) {
    CRect c;
    GetClientRect(&c);
    DoTabSizing(c.Width(), c.Height());
    ActivateTree(cur);
    if (m_hActiveTree) ::SetFocus(m_hActiveTree);
    Invalidate();
  }
  *result = 0;
}

void CTreeTabCtrl::OnContextMenu(CWnd* wnd, CPoint point) {
  // The message may come from any child window; only the active tree gets a menu.
  if (!wnd || !m_hActiveTree || wnd->m_hWnd != m_hActiveTree) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  TreeMenuQuery q;
  std::memset(&q, 0, sizeof q);
  q.hdr.hwndFrom = m_hActiveTree;
  q.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hActiveTree));
  q.hdr.code = TVN_TREEMENUQUERY;
  q.size = sizeof q;
  q.menu = menu;
  q.insert_at = 0;
  q.first_id = kTreeMenuFirst;
  q.last_id = kTreeMenuLast;
  q.flags = 0;
  q.x = point.x;
  q.y = point.y;
  // SendMessage returns only after the record has been handled, so the menu is filled before it is
  // shown. The record and the menu handle must not be kept, as both end with this method.
  SendMessage(WM_NOTIFY, q.hdr.idFrom, reinterpret_cast<LPARAM>(&q));
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

BOOL CTreeTabCtrl::OnCommand(WPARAM w, LPARAM l) {
  const UINT id = LOWORD(w);
  // The upper bound is exclusive: 100 gives index 0 and 124 gives 24, while 125 goes on to the
  // base class.
  if (id >= kTreeMenuFirst && id < kTreeMenuLast) {
    TreeMenuChoice c;
    std::memset(&c, 0, sizeof c);
    c.hdr.hwndFrom = m_hActiveTree;
    c.hdr.idFrom = m_hActiveTree ? static_cast<UINT_PTR>(::GetDlgCtrlID(m_hActiveTree)) : 0;
    c.hdr.code = TVN_TREEMENUCHOICE;
    c.size = sizeof c;
    c.index = static_cast<int32_t>(id - kTreeMenuFirst);
    SendMessage(WM_NOTIFY, c.hdr.idFrom, reinterpret_cast<LPARAM>(&c));
    return TRUE;
  }
  return CTabCtrl::OnCommand(w, l);
}

// ---- CProjDlgBar ----
IMPLEMENT_DYNCREATE(CProjDlgBar, CSplitDlgBar)

BEGIN_MESSAGE_MAP(CProjDlgBar, CSplitDlgBar)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CProjDlgBar::Create(CFrameWnd* frame, DWORD style, UINT id) {
  BOOL made;
  {
    // The dialog template lives in this library, so its resources must be selected while the base
    // class looks it up.
    ResourceScope resources;
    made = CSplitDlgBar::Create(frame, kTemplate, style, id);
  }
  if (!made) return FALSE;
  if (m_wndTabCtrl.Create(WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | TCS_FOCUSNEVER, CRect(0, 0, 250, 50), this,
                          kTabId)) {
    // These class styles repaint the whole window on a size change. Without them, repainting is
    // left to CTreeTabCtrl::OnSize, which invalidates by itself.
    uintptr_t cls = GetClassLongPtr(m_wndTabCtrl.m_hWnd, GCL_STYLE);
    SetClassLongPtr(m_wndTabCtrl.m_hWnd, GCL_STYLE, cls & ~static_cast<uintptr_t>(CS_HREDRAW | CS_VREDRAW));
  }
  return made;
}

// Places the tab control only when docked left or right; OnSize does it when floating. For a 200 x
// 300 bar its edges are 184 and 290, so it is 179 wide on the left and 173 on the right.
CSize CProjDlgBar::CalcDynamicLayout(int length, DWORD mode) {
  CSize s = CSplitDlgBar::CalcDynamicLayout(length, mode);
  DWORD a = CurrentAlignment();
  if (m_wndTabCtrl.m_hWnd && (a == kLeft || a == kRight))
    MoveClamped(m_wndTabCtrl, a == kLeft ? 5 : 11, 5, s.cx - 16, s.cy - 10);
  return s;
}

HWND CProjDlgBar::AddTreePage(const char* caption, HICON icon) {
  // A failed CreateTree gives -1, which GetTreeAt turns into null.
  return m_wndTabCtrl.GetTreeAt(m_wndTabCtrl.CreateTree(caption, icon));
}

// Both out parameters are optional. The control handle is stored even when the page fails; the id
// is then -1.
BOOL CProjDlgBar::AddTreePage(const char* caption, HICON icon, HWND* tab_ctrl, int* id) {
  int index = m_wndTabCtrl.CreateTree(caption, icon);
  HWND tree = m_wndTabCtrl.GetTreeAt(index);
  if (tab_ctrl) *tab_ctrl = m_wndTabCtrl.m_hWnd;
  if (id) *id = tree ? ::GetDlgCtrlID(tree) : -1;
  return m_wndTabCtrl.m_hWnd && tree;
}

BOOL CProjDlgBar::ActivateTreeCtrl(HWND tree) {
  int index = m_wndTabCtrl.FindTree(tree);
  if (index < 0) return FALSE;
  m_wndTabCtrl.ActivateTree(index);
  return TRUE;
}

BOOL CProjDlgBar::ReplaceTreeCtrl(int index, HWND tree) {
  if (index < 0 || index >= m_wndTabCtrl.GetCount()) return FALSE;
  m_wndTabCtrl.ReplaceTree(index, tree);
  return TRUE;
}

void CProjDlgBar::OnSize(UINT type, int cx, int cy) {
  CSplitDlgBar::OnSize(type, cx, cy);
  // Sizes can arrive while the bar is still being created, before the tab control has a window.
  if (IsFloating() && m_wndTabCtrl.m_hWnd) MoveClamped(m_wndTabCtrl, 5, 5, cx - 10, cy - 10);
}

void CProjDlgBar::OnDestroy() {
  if (m_wndTabCtrl.m_hWnd) {
    // Destroying a window destroys its children after this message. Moving the tab control to the
    // main window first keeps it and its trees alive, and hiding it keeps it from showing up
    // there.
    m_wndTabCtrl.ShowWindow(SW_HIDE);
    m_wndTabCtrl.SetParent(AfxGetMainWnd());
  }
  CSplitDlgBar::OnDestroy();
}
