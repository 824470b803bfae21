// The project bar: a split dialog bar holding a tab control that keeps one
// tree view per tab; when the tabs no longer fit, all but the current one
// shrink to their icons. The main program fills a tree's context menu and
// hears the chosen command through two notification records.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "framebars/bars/splitbar.h"
#include "platform/mfc/ctrls.h"

#define WYROPROJ_API __attribute__((visibility("default")))

constexpr UINT TVN_TREEMENUQUERY = static_cast<UINT>(-498);
constexpr UINT TVN_TREEMENUCHOICE = static_cast<UINT>(-497);
constexpr UINT kTreeMenuFirst = 100, kTreeMenuLast = 125;

// Every byte is set (padding and the unused word included), so the main
// program never reads stale memory.
struct TreeMenuQuery {
  NMHDR hdr;
  uint16_t size;    // sizeof(TreeMenuQuery)
  uint16_t unused;  // 0
  HMENU menu;       // the empty popup menu to fill
  int32_t insert_at;
  int32_t first_id;
  int32_t last_id;
  uint32_t flags;
  int32_t x, y;     // the click, screen coordinates
};
struct TreeMenuChoice {
  NMHDR hdr;
  uint16_t size;
  uint16_t unused;
  int32_t index;  // command id - 100
};
static_assert(offsetof(TreeMenuQuery, size) == sizeof(NMHDR));
static_assert(offsetof(TreeMenuQuery, menu) == 32 && offsetof(TreeMenuQuery, y) == 60 && sizeof(TreeMenuQuery) == 64);
static_assert(offsetof(TreeMenuChoice, index) == 28 && sizeof(TreeMenuChoice) == 32);

class WYROPROJ_API CTreeTabCtrl : public CTabCtrl {
 public:
  CTreeTabCtrl();
  ~CTreeTabCtrl() override;
  int CreateTree(const char* caption, HICON icon);
  HWND GetTreeAt(int index) const;
  int FindTree(HWND tree) const;
  BOOL ActivateTree(int index);
  void DeleteAll();
  BOOL ReplaceTree(int index, HWND tree);
  void SizeTreeToFit(HWND tree);
  void DoTabSizing(int width, int height);
  void DoTextTabs();
  void DoIconicTabs(int width, int height);
  int GetCount() const { return static_cast<int>(m_trees.size()); }
  HWND GetActiveTree() const { return m_hActiveTree; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnClick(NMHDR* hdr, LRESULT* result);
  void OnContextMenu(CWnd* wnd, CPoint point);
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  DECLARE_MESSAGE_MAP()

  int m_nHBorder;
  int m_nVBorder;
  CImageList m_imageList;
  HWND m_hActiveTree = nullptr;
  std::vector<HWND> m_trees;
  int m_nWidest = 0;
  int m_nTallest = 0;
  int m_nTabWidthSum = 0;
  int m_nBorderWidth;
  std::vector<std::string> m_captions;
};

class WYROPROJ_API CProjDlgBar : public CSplitDlgBar {
  DECLARE_DYNCREATE(CProjDlgBar)
 public:
  static constexpr UINT kTemplate = 133, kTabId = 1000;
  using CSplitDlgBar::Create;
  BOOL Create(CFrameWnd* frame, DWORD style, UINT id);
  void Init(CSize minimum) override { CSplitDlgBar::Init(minimum); }
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  HWND AddTreePage(const char* caption, HICON icon);
  BOOL AddTreePage(const char* caption, HICON icon, HWND* tab_ctrl, int* id);
  void RemovePages() { m_wndTabCtrl.DeleteAll(); }
  BOOL ActivateTreeCtrl(CWnd* tree) { return ActivateTreeCtrl(tree ? tree->m_hWnd : nullptr); }
  BOOL ActivateTreeCtrl(HWND tree);
  BOOL ReplaceTreeCtrl(int index, HWND tree);

  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CTreeTabCtrl m_wndTabCtrl;
};
