// CGridCtrl: the matrix grid, the common base of the Input and Inspector
// components. It holds one value and shows it as cells scaled into the
// control's rectangle, with optional index labels, number display
// settings, scrolling and (when editable) cell editing with its editor,
// context menu, accelerators and the insert and delete dialogs.
#pragma once
#include <string>

#include "components/dataio/grid/gridvalue.h"
#include "hosts/framework/qvfc.h"
#include "platform/gui/window.h"

class CGridCtrl;

// The cell editor: an edit control over one cell.
class CCellEdit {
 public:
  LONG m_row = 0, m_column = 0;
  CGridCtrl* m_grid = nullptr;
  BOOL m_modified = FALSE;
  HFONT m_font = nullptr;
  HWND m_hWnd = nullptr;
  WNDPROC m_editProc = nullptr;  // the edit control's own procedure
};

class CGridCtrl : public CQVOleControl {
 public:
  // Resource ids.
  static constexpr UINT kAccelerators = 204, kContextMenu = 134, kDeleteDialog = 209, kInsertDialog = 210;
  static constexpr UINT kEditorId = 100;
  static constexpr UINT ID_EDIT_UNDO = 57643, ID_EDIT_CUT = 57635, ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637,
                        ID_EDIT_CLEAR = 57632, ID_INSERT_CELLS = 32779, ID_DELETE_CELLS = 32777;

  CGridCtrl();
  ~CGridCtrl() override;

  // ---- fields, in their order ----
  int32_t m_labelAlign = 6;  // 0 left, 2 right, 6 centred
  int32_t m_editable = 0;
  int32_t m_firstRow = 0, m_firstColumn = 0;
  int32_t m_cellWidth = 0, m_cellHeight = 0;
  CQVDataValue m_value;
  int32_t m_cellAlign = 2;
  char m_cellText[1024] = {};
  RECT m_clientRect{0, 0, 0, 0};
  int32_t m_DisplayPrecision = 2;
  int32_t m_ExponentThreshold = 5;
  int32_t m_ZeroTolerance = 307;
  HACCEL m_accel = nullptr;
  CCellEdit* m_editor = nullptr;
  int32_t m_lineSize[2] = {1, 1};
  int32_t m_pageSize[2] = {0, 0};
  int32_t m_scrollRange[2] = {0, 0};
  int32_t m_barGuard = 0;
  int32_t m_windowActive = 0;
  int32_t m_extentGuard = 0;
  int32_t m_complexLayout = 0;
  BOOL m_ShowGridLabels = FALSE;
  int32_t m_Height = 1;
  int32_t m_Width = 1;

  // ---- operations ----
  void SetGridSize(LONG rows, LONG columns);
  void ValueChanged();
  void ScaleControl(SIZE old_cell, SIZE new_cell);
  void CalcCellSize();
  int LabelWidth() const;
  void PrepareGridDC(HDC dc, const RECT& r) const;
  SIZE GridExtent() const;  // logical
  void ClearValue();
  std::string FormatCell(LONG row, LONG column) const;
  grid::NumberFormat Format() const;
  // The page's apply: stores the four settings, rescales the control so
  // the cells keep their look, and for the labels so the cells keep
  // their size.
  void ApplyDisplaySettings(LONG precision, LONG threshold, LONG tolerance, BOOL labels);
  // After a tracked resize: the counts that fill the new size.
  void FitCountsToSize(SIZE device);

  // The control's size in device pixels (the cells' area, without the
  // scroll bars); kept with the class library's extent.
  SIZE m_extent{0, 0};
  void SetExtent(SIZE s);

  // In-place activation through the class library's verbs, the control's
  // window at `at` in `parent`: the window grows by the scroll bars, so
  // that they lie outside the cells, and the grid's tracker replaces the
  // class library's. Deactivate commits and destroys the editor, shrinks
  // the window back and destroys it.
  HWND Activate(HWND parent, POINT at);
  void Deactivate();
  HWND GridWindow() const { return m_hWnd; }

  // Scrolling.
  void UpdateScrollBars();
  void OnScroll(int bar, int code);

  // Editing.
  bool HitTest(POINT device, LONG* row, LONG* column) const;
  void BeginEdit(LONG row, LONG column);
  void CommitEdit();
  void HideEditor();
  void EnsureVisible(LONG row, LONG column);
  bool SetCellText(const std::string& text, LONG row, LONG column);
  void OnCommand(UINT id);
  void InsertCells(bool whole_row);
  void DeleteCells(bool whole_row);

  // Property exchange, after the framework's part.
  void DoPropExchange(CPropExchange* px) override;
  // The properties, then the held value in its archive form.
  void Serialize(CArchive& ar) override;
  HRESULT SaveValue(IStream* s) const;
  HRESULT LoadValue(IStream* s);

  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void Paint(HDC dc, const RECT& bounds);

  // Where the grid's resources (menu, accelerators, dialogs) come from:
  // the module that holds the grid.
  static void SetResourceModule(HMODULE module);
  // The grid font's face (Arial); tests choose the fixed-metric face.
  static void SetGridFontFace(const char* face);

  // The cell editor's window procedure (public for its window class).
  LRESULT EditorProc(UINT msg, WPARAM wp, LPARAM lp);

 protected:
  CQVDataFactory m_factory;

  // The in-place window: scroll bars, painting, clicks, menus, commands.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnActivateInPlace(BOOL active) override;
  CRectTracker* CreateTracker(const RECT& rect) override;
  BOOL OnSetExtent(LPSIZE extent_himetric) override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar);
  void OnVScroll(UINT code, UINT pos, CWnd* bar);
  void OnLButtonDown(UINT flags, CPoint p);
  void OnContextMenu(CWnd* wnd, CPoint screen);
  LRESULT OnInitMenuPopup(WPARAM w, LPARAM l);
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Repaint();
  RECT CellRectDevice(LONG row, LONG column) const;
  void DestroyEditor();
};
