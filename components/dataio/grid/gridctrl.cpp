/*
 * Shows a value as a scrollable grid of formatted numbers and edits it in place. Layout is done in
 * logical units: GridExtent gives the whole grid's size, PrepareGridDC maps it onto the device for
 * drawing, and HitTest and CellRectDevice do the same arithmetic for the mouse and the editor.
 * m_extent is the size in pixels, kept apart from the scroll bars. One edit control is reused for
 * all cells, and scrolling, moving or resizing commits its text first through HideEditor. When
 * rows or columns come or go, ValueChanged brings the scroll origin and the bars into line.
 */
#include "components/dataio/grid/gridctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"
#include "platform/mfc/dialog.h"
#include "components/dataio/grid/gridtracker.h"

namespace {

HMODULE g_resources = nullptr;
std::string g_face = "Arial";
HFONT g_font = nullptr;  // the grid font, once for all grids of the process

HMODULE Resources() { return g_resources ? g_resources : ThisModule(); }

SIZE Bars() { return SIZE{::GetSystemMetrics(SM_CXVSCROLL), ::GetSystemMetrics(SM_CYHSCROLL)}; }

// Made on first use and then shared. The height 38 and width 13 are logical units; BeginEdit
// scales the same two numbers to the device, so they must be changed together.
HFONT GridFont() {
  if (!g_font) g_font = ::CreateFont(38, 13, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, g_face.c_str());
  return g_font;
}

LRESULT EditWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // BeginEdit stores this pointer before it installs the procedure, and DestroyEditor clears it
  // only after taking the procedure out again.
  auto* e = reinterpret_cast<CCellEdit*>(::GetWindowLongPtr(h, GWLP_USERDATA));
  if (!e) return DefWindowProc(h, msg, wp, lp);
  return e->m_grid->EditorProc(msg, wp, lp);
}

SIZE Extent(HDC dc, const std::string& s) {
  SIZE z{0, 0};
  ::GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &z);
  return z;
}

// A rectangle shrunk by one device pixel on each side, in logical units;
// by one logical unit where that pixel is smaller than a unit.
RECT ShrinkOnePixel(HDC dc, RECT r) {
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ::LPtoDP(dc, p, 2);
  p[0].x += 1, p[0].y += 1, p[1].x -= 1, p[1].y -= 1;
  ::DPtoLP(dc, p, 2);
  RECT s{p[0].x, p[0].y, p[1].x, p[1].y};
  // At four device pixels per unit, edge 10 becomes pixel 40, then 41, which maps back to 10.
  // Without the extra step the rectangle would not shrink, and the opaque label background would
  // paint over the separating lines.
  if (s.left == r.left) ++s.left;
  if (s.top == r.top) ++s.top;
  if (s.right == r.right) --s.right;
  if (s.bottom == r.bottom) --s.bottom;
  return s;
}

// The Delete and Insert dialogs hold one field, whole row: button 218 sets
// it, button 219 ("column") clears it; 218 is checked when they open.
class CCellsDlg : public CDialog {
 public:
  BOOL m_bWholeRow = 1;
  void DoDataExchange(CDataExchange* dx) override {
    // DDX_Radio exchanges the index within the button group, 0 for button 218 and 1 for 219, so
    // the flag is turned into an index here and back again only when saving.
    int choice = m_bWholeRow ? 0 : 1;
    DDX_Radio(dx, 218, choice);
    if (dx->m_bSaveAndValidate) m_bWholeRow = choice == 0;
  }

 protected:
  CCellsDlg(UINT id, CWnd* parent) {
    m_nTemplateId = id;
    m_pParentWnd = parent;
    // The template is the grid library's, wherever the program keeps its own.
    parvane::gui::DialogTemplate t;
    if (parvane::gui::LoadDialogTemplate(Resources(), MAKEINTRESOURCE(id), &t)) SetTemplate(t);
  }
};

// Template 209, caption "Delete".
class CDeleteCellsDlg : public CCellsDlg {
 public:
  explicit CDeleteCellsDlg(CWnd* parent) : CCellsDlg(CGridCtrl::kDeleteDialog, parent) {}
};

// Template 210, caption "Insert".
class CInsertCellsDlg : public CCellsDlg {
 public:
  explicit CInsertCellsDlg(CWnd* parent) : CCellsDlg(CGridCtrl::kInsertDialog, parent) {}
};

}  // namespace

// To be called before a grid is created: the constructor loads its accelerators from this module
// once, while menus and dialog templates are looked up each time they are needed.
void CGridCtrl::SetResourceModule(HMODULE module) { g_resources = module; }
void CGridCtrl::SetGridFontFace(const char* face) {
  g_face = face ? face : "Arial";
  // Dropping the font makes the next GridFont call build one with the new face. Cell sizes are
  // measured elsewhere, in CalcCellSize, and do not follow by themselves.
  if (g_font) ::DeleteObject(g_font);
  g_font = nullptr;
}

CGridCtrl::CGridCtrl() {
  m_factory.Init();
  m_accel = ::LoadAccelerators(Resources(), MAKEINTRESOURCE(kAccelerators));
  // Measures on the screen, so the cells have a size before there is a window or a first drawing.
  CalcCellSize();
}

CGridCtrl::~CGridCtrl() {
  // The editor goes first, because destroying it commits an open edit into m_value.
  DestroyEditor();
  ClearValue();
}

grid::NumberFormat CGridCtrl::Format() const {
  return grid::NumberFormat{m_DisplayPrecision, m_ExponentThreshold, m_ZeroTolerance};
}

std::string CGridCtrl::FormatCell(LONG row, LONG column) const {
  return grid::FormatCell(m_value, row, column, Format());
}

void CGridCtrl::ClearValue() {
  if (m_value.IsValid()) m_value.Destroy();
}

// Finds a cell size that fits the longest text of either notation. With threshold 5 and precision
// 2 the samples for a real value are "-00000.00" and "-0.00e+000"; the wider one counts. A complex
// value is measured with both parts in one cell.
void CGridCtrl::CalcCellSize() {
  // The settings become string lengths below, where a negative number would turn into a huge size.
  m_ExponentThreshold = std::clamp(m_ExponentThreshold, 0, 15);
  m_DisplayPrecision = std::clamp(m_DisplayPrecision, 0, 15);
  std::string t(static_cast<size_t>(m_ExponentThreshold), '0'), p(static_cast<size_t>(m_DisplayPrecision), '0');
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, GridFont());
  SIZE a, b;
  bool complex = m_value.IsComplex();
  if (!complex) {
    a = Extent(dc, "-" + t + "." + p);
    b = Extent(dc, "-0." + p + "e+000");
  } else {
    a = Extent(dc, "-0." + t + "." + p + "+0." + t + "." + p + "i");
    b = Extent(dc, "-0." + p + "e+000+0." + p + "e+000i");
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  LONG w = std::max(a.cx, b.cx), h = std::max(a.cy, b.cy);
  // Room beside the text: a measured width of 200 gives a cell of 250 for real values and 220 for
  // complex ones. The height gets 6 units, matching the offset of 3 at which the text is drawn.
  m_cellWidth = w + (complex ? w / 10 : w / 4);
  m_cellHeight = h + 6;
}

// The strip has a fixed width, four digits with a blank on each side, whatever the indices are.
// Drawing, hit testing and sizing all call this, so the strip is the same in each.
int CGridCtrl::LabelWidth() const {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, GridFont());
  int w = Extent(dc, " 0000 ").cx;
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return w;
}

SIZE CGridCtrl::GridExtent() const {
  // The products are taken in 64 bits, since large counts would overflow a LONG. With 3 columns of
  // 200 units and a strip of 90, cx is 690.
  int64_t cx = int64_t{m_Width} * m_cellWidth, cy = int64_t{m_Height} * m_cellHeight;
  if (m_ShowGridLabels) cx += LabelWidth(), cy += m_cellHeight;
  // This platform is of the NT line, so extents are not capped at 32767;
  // they are kept inside an int.
  cx = std::min<int64_t>(std::max<int64_t>(cx, 1), INT32_MAX);
  // The lower bound of 1 matters as much as the upper one: callers divide by both extents.
  cy = std::min<int64_t>(std::max<int64_t>(cy, 1), INT32_MAX);
  return SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};
}

// Maps the whole logical grid onto r, so a grid 1000 units wide in a rectangle of 500 pixels is
// drawn at half scale. The mapping mode is set first, because the extents have an effect only in a
// scalable mode. The caller saves and restores the DC.
void CGridCtrl::PrepareGridDC(HDC dc, const RECT& r) const {
  SIZE e = GridExtent();
  ::SetMapMode(dc, MM_ANISOTROPIC);
  ::SetWindowOrgEx(dc, 0, 0, nullptr);
  ::SetWindowExtEx(dc, e.cx, e.cy, nullptr);
  ::SetViewportOrgEx(dc, r.left, r.top, nullptr);
  ::SetViewportExtEx(dc, std::max<LONG>(r.right - r.left, 1), std::max<LONG>(r.bottom - r.top, 1), nullptr);
}

void CGridCtrl::SetExtent(SIZE s) {
  HideEditor();  // moving or resizing the control commits an open edit
  m_extent = s;
  // The class library keeps the extent and sizes the in-place window so
  // that its client area, inside the scroll bars, is the extent.
  m_extentGuard = 1;
  // While m_extentGuard is set, OnSetExtent leaves m_extent alone and OnSize neither commits an
  // edit nor takes over the window's size. Without it the size set here could be overwritten by
  // its own notifications.
  SetControlSize(s.cx, s.cy);
  m_extentGuard = 0;
  if (m_hWnd) ::GetClientRect(m_hWnd, &m_clientRect);
  Repaint();
}

BOOL CGridCtrl::OnSetExtent(LPSIZE e) {
  if (!COleControl::OnSetExtent(e)) return FALSE;
  // HIMETRIC to pixels at 96 per inch: 2540 units become 96 pixels.
  if (!m_extentGuard) m_extent = SIZE{MulDiv(e->cx, 96, 2540), MulDiv(e->cy, 96, 2540)};
  return TRUE;
}

// Sets the counts and derives the control's size from them. Four columns of 250 units give 10000
// HIMETRIC, which is 378 pixels after rounding.
void CGridCtrl::SetGridSize(LONG rows, LONG columns) {
  m_Height = rows;
  m_Width = columns;
  // Ten times the cells' size, read as HIMETRIC, in screen pixels.
  LONG cx = MulDiv(m_cellWidth * m_Width * 10, 96, 2540), cy = MulDiv(m_cellHeight * m_Height * 10, 96, 2540);
  SetExtent(SIZE{cx, cy});
}

void CGridCtrl::Repaint() { InvalidateControl(); }

// Stretches the control by the same share as its cells, in whole percents. When a cell grows from
// 200 to 250 units, px is 25 and an extent of 400 pixels becomes 500.
void CGridCtrl::ScaleControl(SIZE old_cell, SIZE new_cell) {
  if (old_cell.cx <= 0 || old_cell.cy <= 0) return;
  int px = MulDiv(new_cell.cx - old_cell.cx, 100, old_cell.cx);
  int py = MulDiv(new_cell.cy - old_cell.cy, 100, old_cell.cy);
  SetExtent(SIZE{m_extent.cx + MulDiv(m_extent.cx, px, 100), m_extent.cy + MulDiv(m_extent.cy, py, 100)});
}

void CGridCtrl::ApplyDisplaySettings(LONG precision, LONG threshold, LONG tolerance, BOOL labels) {
  SetModifiedFlag();
  // Both old values are needed below for the ratio and the label comparison, so they are taken
  // before anything is overwritten.
  SIZE old_cell{m_cellWidth, m_cellHeight};
  BOOL old_labels = m_ShowGridLabels;
  m_DisplayPrecision = std::clamp<LONG>(precision, 0, 15);
  m_ExponentThreshold = std::clamp<LONG>(threshold, 0, 15);
  m_ZeroTolerance = std::clamp<LONG>(tolerance, 0, 307);
  CalcCellSize();
  ScaleControl(old_cell, SIZE{m_cellWidth, m_cellHeight});
  m_ShowGridLabels = labels;
  // The negations reduce both flags to 0 or 1, so two different nonzero values count as the same
  // setting.
  if (!labels != !old_labels) {
    // The cells keep their size: the label strips are added or taken off.
    int64_t cells_x = int64_t{m_Width} * m_cellWidth, cells_y = int64_t{m_Height} * m_cellHeight;
    int64_t with_x = cells_x + LabelWidth(), with_y = cells_y + m_cellHeight;
    // The cell sizes are divisors below. With cells of 1000 units and a strip of 100, an extent of
    // 500 pixels grows to 550 when labels are switched on, and 550 shrinks back to 500 when they
    // are switched off.
    if (cells_x > 0 && cells_y > 0) {
      SIZE s = m_extent;
      if (labels)
        s = SIZE{static_cast<LONG>(s.cx * with_x / cells_x), static_cast<LONG>(s.cy * with_y / cells_y)};
      else
        s = SIZE{static_cast<LONG>(s.cx * cells_x / with_x), static_cast<LONG>(s.cy * cells_y / with_y)};
      SetExtent(s);
    }
  }
  UpdateScrollBars();
  Repaint();
}

// Changes the number of visible cells to suit a new size, where SetExtent alone would stretch the
// present ones.
void CGridCtrl::FitCountsToSize(SIZE device) {
  SIZE e = GridExtent();
  if (e.cx <= 0 || e.cy <= 0 || m_extent.cx <= 0 || m_extent.cy <= 0) return;
  // Device size of one cell and of the labels at the present scale.
  double cell_x = double(m_cellWidth) * m_extent.cx / e.cx, cell_y = double(m_cellHeight) * m_extent.cy / e.cy;
  double label_x = m_ShowGridLabels ? double(LabelWidth()) * m_extent.cx / e.cx : 0;
  double label_y = m_ShowGridLabels ? cell_y : 0;
  // A partly filled cell counts as a whole one: 220 pixels at 50 per cell are 4.4, hence 5
  // columns. SetExtent then maps those 5 columns onto the 220 pixels, so each becomes 44 wide.
  LONG w = std::max<LONG>(1, static_cast<LONG>(std::ceil((device.cx - label_x) / cell_x)));
  LONG h = std::max<LONG>(1, static_cast<LONG>(std::ceil((device.cy - label_y) / cell_y)));
  if (w != m_Width || h != m_Height) SetModifiedFlag();
  m_Width = w;
  m_Height = h;
  SetExtent(device);
  UpdateScrollBars();
}

// To be called after the value's shape may have changed. An invalid value counts as one row by one
// column.
void CGridCtrl::ValueChanged() {
  LONG rows = 1, cols = 1;
  if (m_value.IsValid()) m_value.GetRowCol(rows, cols);
  // An origin beyond the new end goes back to the start: with 3 rows left, a first row of 5
  // becomes 0.
  if (rows < m_firstRow) m_firstRow = 0;
  if (cols < m_firstColumn) m_firstColumn = 0;
  UpdateScrollBars();
}

// ---- drawing ----

void CGridCtrl::OnDraw(CDC* dc, const CRect& bounds, const CRect&) { Paint(*dc, bounds); }

void CGridCtrl::Paint(HDC dc, const RECT& bounds) {
  // The background is filled before the mapping is set up, because bounds is in device units.
  HBRUSH window = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
  ::FillRect(dc, &bounds, window);
  ::DeleteObject(window);
  int saved = ::SaveDC(dc);
  PrepareGridDC(dc, bounds);
  SIZE e = GridExtent();
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
  ::SelectObject(dc, GridFont());
  LONG rows = 1, cols = 1;
  if (m_value.IsValid()) m_value.GetRowCol(rows, cols);
  LONG ox = 0, oy = 0;
  // The loops below step by these sizes and would never end with a step of 0.
  const LONG cw = std::max(m_cellWidth, 1), ch = std::max(m_cellHeight, 1);
  LONG visible_rows = 0, visible_cols = 0;
  // Each row that starts before the edge is counted, so one that is only partly seen is drawn too.
  for (LONG y = m_ShowGridLabels ? ch : 0; y < e.cy; y += ch) ++visible_rows;
  if (m_ShowGridLabels) {
    LONG lw = LabelWidth();
    for (LONG x = lw; x < e.cx; x += cw) ++visible_cols;
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    HBRUSH text = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOWTEXT));
    // The two strips are first filled with the text colour. Each label then paints its own cell
    // one pixel smaller in the button colour, and what stays uncovered forms the separating lines.
    RECT corner{0, 0, lw, ch}, top{lw, 0, e.cx, ch}, left{0, ch, lw, e.cy};
    ::FillRect(dc, &corner, face);
    ::FillRect(dc, &top, text);
    ::FillRect(dc, &left, text);
    ::DeleteObject(face);
    ::DeleteObject(text);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    UINT align = m_labelAlign == 0 ? TA_LEFT : m_labelAlign == 2 ? TA_RIGHT : TA_CENTER;
    ::SetTextAlign(dc, align | TA_TOP);
    auto label = [&](RECT cell, long index) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "%ld", index);
      RECT r = ShrinkOnePixel(dc, cell);
      // x is the left edge, right edge or middle of the cell, because the text alignment set above
      // decides which point of the text it stands for.
      int x = align == TA_LEFT ? cell.left + 3 : align == TA_RIGHT ? cell.right - 3 : (cell.left + cell.right) / 2;
      ::ExtTextOut(dc, x, cell.top + 3, ETO_OPAQUE | ETO_CLIPPED, &r, buf, static_cast<UINT>(std::strlen(buf)),
                 nullptr);
    };
    // With a strip of 90 and cells of 200 units, the third label covers 490 to 690 and shows
    // m_firstColumn + 2. Labels count from zero, like the indices of the value.
    for (LONG i = 0; i < visible_cols; ++i) label(RECT{lw + i * cw, 0, lw + (i + 1) * cw, ch}, m_firstColumn + i);
    for (LONG i = 0; i < visible_rows; ++i) label(RECT{0, ch + i * ch, lw, ch + (i + 1) * ch}, m_firstRow + i);
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    // From here on ox and oy are the top left corner of the cells, beyond the strips.
    ox = lw;
    oy = ch;
  } else {
    for (LONG x = 0; x < e.cx; x += cw) ++visible_cols;
  }
  // Lines: along the top, under every visible row, at the left of every
  // visible column, all to the edge.
  HPEN pen = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_WINDOWTEXT));
  // A pen of width 0 stays one pixel wide at any scale of the mapping.
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  for (LONG i = 0; i <= visible_rows; ++i) {
    ::MoveToEx(dc, ox, oy + i * ch, nullptr);
    ::LineTo(dc, e.cx, oy + i * ch);
  }
  for (LONG j = 0; j < visible_cols; ++j) {
    ::MoveToEx(dc, ox + j * cw, oy, nullptr);
    ::LineTo(dc, ox + j * cw, e.cy);
  }
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
  // Cells.
  ::SetTextAlign(dc, (m_cellAlign == 2 ? TA_RIGHT : TA_LEFT) | TA_TOP);
  for (LONG i = 0; i < visible_rows; ++i)
    for (LONG j = 0; j < visible_cols; ++j) {
      // Screen positions become indices of the value by adding the scroll origin.
      LONG r = m_firstRow + i, c = m_firstColumn + j;
      std::string s = FormatCell(r, c);
      if (s.empty()) continue;
      // The buffer has a fixed size: longer text is cut, and it is always terminated, so the
      // strlen below stays inside it.
      std::snprintf(m_cellText, sizeof m_cellText, "%s", s.c_str());
      RECT cell{ox + j * cw, oy + i * ch, ox + (j + 1) * cw, oy + (i + 1) * ch};
      RECT clip = ShrinkOnePixel(dc, cell);
      int x = m_cellAlign == 2 ? cell.right - 3 : cell.left + 3;
      ::ExtTextOut(dc, x, cell.top + 3, ETO_CLIPPED, &clip, m_cellText, static_cast<UINT>(std::strlen(m_cellText)),
                 nullptr);
    }
  (void)rows, (void)cols;
  ::RestoreDC(dc, saved);
}

// ---- the window ----

BEGIN_MESSAGE_MAP(CGridCtrl, CQVOleControl)
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_LBUTTONDOWN()
  ON_WM_CONTEXTMENU()
  ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
  ON_WM_SIZE()
  ON_WM_MOVE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CGridCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // The cell editor is a child window; WS_CLIPCHILDREN keeps the grid from painting over it.
  cs.style |= WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN;
  return CQVOleControl::PreCreateWindow(cs);
}

// The point is where the window's top left corner goes, and the size comes from m_extent.
// OnActivateInPlace adds the room for the scroll bars. Returns null when the verb fails.
HWND CGridCtrl::Activate(HWND parent, POINT at) {
  RECT r{at.x, at.y, at.x + m_extent.cx, at.y + m_extent.cy};
  if (!OnDoVerb(OLEIVERB_INPLACEACTIVATE, parent, &r)) return nullptr;
  return m_hWnd;
}

void CGridCtrl::Deactivate() { OnDoVerb(OLEIVERB_HIDE, nullptr, nullptr); }

void CGridCtrl::OnActivateInPlace(BOOL active) {
  if (!m_hWnd) return;
  SIZE bars = Bars();
  RECT w;
  ::GetWindowRect(m_hWnd, &w);
  // With bars 17 pixels thick, a window 200 wide becomes 217 on activation and 200 again at the
  // end.
  int dx = active ? bars.cx : -bars.cx, dy = active ? bars.cy : -bars.cy;
  if (!active) DestroyEditor();  // the open edit is committed first
  // The window grows by the scroll bars so that they lie outside the cells
  // (and shrinks back at the end); the extent stays.
  m_extentGuard = 1;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, std::max<LONG>(w.right - w.left + dx, 0),
                 std::max<LONG>(w.bottom - w.top + dy, 0), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_extentGuard = 0;
  m_windowActive = active ? 1 : 0;
  if (active) {
    ::GetClientRect(m_hWnd, &m_clientRect);
    UpdateScrollBars();
  }
}

CRectTracker* CGridCtrl::CreateTracker(const RECT& rect) { return new CGridTracker(this, rect, Bars()); }

void CGridCtrl::OnSize(UINT type, int cx, int cy) {
  // With the guard set, the resize is the grid's own and the edit and extent stay as they are.
  // m_clientRect is refreshed in both cases, since HitTest and CellRectDevice scale by it.
  if (!m_extentGuard) {
    HideEditor();
    COleControl::OnSize(type, cx, cy);
    // The container resized the window: the cells' area is its client area.
    if (m_windowActive && type != SIZE_MINIMIZED && cx > 0 && cy > 0) m_extent = SIZE{cx, cy};
  } else {
    Default();
  }
  ::GetClientRect(m_hWnd, &m_clientRect);
}

void CGridCtrl::OnMove(int, int) {
  HideEditor();
  Default();
}

void CGridCtrl::OnDestroy() {
  // WM_DESTROY arrives before the child windows are destroyed, so the editor's text can still be
  // read and committed here.
  DestroyEditor();
  m_windowActive = 0;
  Default();
}

void CGridCtrl::DestroyEditor() {
  if (!m_editor) return;
  if (m_editor->m_hWnd && ::IsWindow(m_editor->m_hWnd)) {
    CommitEdit();
    // The edit control's own procedure back first, so that it frees its
    // state when the window goes.
    ::SetWindowLongPtr(m_editor->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editor->m_editProc));
    ::SetWindowLongPtr(m_editor->m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_editor->m_hWnd);
  }
  // An edit control does not own the font it is given, so the font is deleted here, after the
  // window that used it.
  if (m_editor->m_font) ::DeleteObject(m_editor->m_font);
  delete m_editor;
  m_editor = nullptr;
}

void CGridCtrl::UpdateScrollBars() {
  LONG rows = 1, cols = 1;
  if (m_value.IsValid()) m_value.GetRowCol(rows, cols);
  // In these arrays index 0 is horizontal and 1 vertical. They are filled even without a window,
  // because OnScroll works from them.
  m_scrollRange[0] = grid::ScrollRange(cols, m_ShowGridLabels);
  m_scrollRange[1] = grid::ScrollRange(rows, m_ShowGridLabels);
  m_pageSize[0] = m_Width;
  m_pageSize[1] = m_Height;
  // m_barGuard turns away a nested call that arrives while the bars are being set.
  if (!m_hWnd || m_barGuard) return;
  m_barGuard = 1;
  for (int bar = 0; bar < 2; ++bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = m_scrollRange[bar];
    // The page is kept between 0 and the range; a negative count would become a huge unsigned
    // number.
    si.nPage = static_cast<UINT>(std::max(0, std::min(m_pageSize[bar], m_scrollRange[bar])));
    si.nPos = bar == 0 ? m_firstColumn : m_firstRow;
    ::SetScrollInfo(m_hWnd, bar == 0 ? SB_HORZ : SB_VERT, &si, TRUE);
  }
  m_barGuard = 0;
}

void CGridCtrl::OnScroll(int bar, int code) {
  int i = bar == SB_HORZ ? 0 : 1;
  LONG track = 0;
  // The position carried by the scroll message has only 16 bits, so the full one is asked from the
  // bar while the thumb is dragged.
  if (code == SB_THUMBTRACK && m_hWnd) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    ::GetScrollInfo(m_hWnd, bar, &si);
    track = si.nTrackPos;
  }
  // A reference, so the assignment further down moves the grid's origin itself.
  LONG& pos = i == 0 ? m_firstColumn : m_firstRow;
  LONG next = grid::ScrollTo(code, pos, m_lineSize[i], m_pageSize[i] > 0 ? m_pageSize[i] : (i ? m_Height : m_Width),
                             m_scrollRange[i], track);
  // At the end of the range nothing moves, and an open editor stays open.
  if (next == pos) return;
  // The editor sits at a fixed place in the window and would lie over another cell after the
  // scroll.
  HideEditor();
  pos = next;
  UpdateScrollBars();
  Repaint();
}

void CGridCtrl::OnHScroll(UINT code, UINT, CWnd*) { OnScroll(SB_HORZ, static_cast<int>(code)); }
void CGridCtrl::OnVScroll(UINT code, UINT, CWnd*) { OnScroll(SB_VERT, static_cast<int>(code)); }

void CGridCtrl::OnLButtonDown(UINT, CPoint p) {
  // Committed before the hit test, because a commit can change the cell size and the control's
  // extent, and with them the cell under the point.
  HideEditor();
  LONG r, c;
  if (m_editable && HitTest(p, &r, &c)) {
    BeginEdit(r, c);
    return;
  }
  Default();
}

void CGridCtrl::OnContextMenu(CWnd* wnd, CPoint screen) {
  HideEditor();
  POINT p = screen;
  ::ScreenToClient(m_hWnd, &p);
  LONG r, c;
  if (m_editable && HitTest(p, &r, &c)) {
    // The editor is opened before the menu: OnInitMenuPopup enables insert and delete only when
    // there is an editor, and both commands act on the editor's cell.
    BeginEdit(r, c);
    HMENU menu = ::LoadMenu(Resources(), MAKEINTRESOURCE(kContextMenu));
    if (menu) {
      ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
      ::DestroyMenu(menu);
    }
    return;
  }
  // Elsewhere the node's own context menu.
  CQVOleControl::OnContextMenu(wnd, screen);
}

LRESULT CGridCtrl::OnInitMenuPopup(WPARAM w, LPARAM) {
  HMENU m = reinterpret_cast<HMENU>(w);
  UINT state = m_editor ? MF_ENABLED : MF_GRAYED;
  ::EnableMenuItem(m, ID_INSERT_CELLS, MF_BYCOMMAND | state);
  ::EnableMenuItem(m, ID_DELETE_CELLS, MF_BYCOMMAND | state);
  return 0;
}

BOOL CGridCtrl::OnCommand(WPARAM w, LPARAM l) {
  UINT id = LOWORD(w);
  if (m_editor && l && reinterpret_cast<HWND>(l) == m_editor->m_hWnd) {
    // Marks the text as changed by the user; CommitEdit writes nothing back without this mark.
    if (HIWORD(w) == EN_CHANGE) m_editor->m_modified = TRUE;
    return TRUE;
  }
  switch (id) {
    case ID_EDIT_UNDO:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_CLEAR:
    case ID_INSERT_CELLS:
    case ID_DELETE_CELLS:
      // Menu and accelerator commands carry no window handle. A notification from a control that
      // happens to have one of these ids goes to the base class.
      if (!l) {
        OnCommand(id);
        return TRUE;
      }
      break;
    default: break;
  }
  return CQVOleControl::OnCommand(w, l);
}

// ---- editing ----

bool CGridCtrl::HitTest(POINT device, LONG* row, LONG* column) const {
  RECT r = m_clientRect;
  LONG w = r.right - r.left, h = r.bottom - r.top;
  // Without a client area there is no scale, and the divisions below would fail.
  if (w <= 0 || h <= 0) return false;
  SIZE e = GridExtent();
  // The inverse of the drawing scale. In a client area 300 wide showing 600 units, a click at 100
  // is at unit 200; less a strip of 90 it is at 110, so with cells of 100 it hits the second
  // visible column.
  int64_t x = (int64_t{device.x} - r.left) * e.cx / w, y = (int64_t{device.y} - r.top) * e.cy / h;
  if (m_ShowGridLabels) x -= LabelWidth(), y -= m_cellHeight;
  // A point on a label strip is on no cell.
  if (x < 0 || y < 0 || m_cellWidth <= 0 || m_cellHeight <= 0) return false;
  *row = static_cast<LONG>(m_firstRow + y / m_cellHeight);
  *column = static_cast<LONG>(m_firstColumn + x / m_cellWidth);
  // The value's own size is not compared, so a hit may lie beyond its last row or column.
  return *row >= 0 && *column >= 0;
}

RECT CGridCtrl::CellRectDevice(LONG row, LONG column) const {
  SIZE e = GridExtent();
  RECT cr = m_clientRect;
  LONG ox = m_ShowGridLabels ? LabelWidth() : 0, oy = m_ShowGridLabels ? m_cellHeight : 0;
  // Both edges of a cell go through the same rounding, so the right edge of one cell is exactly
  // the left edge of the next, with no gap or overlap.
  auto dx = [&](int64_t x) { return static_cast<LONG>(cr.left + x * (cr.right - cr.left) / e.cx); };
  auto dy = [&](int64_t y) { return static_cast<LONG>(cr.top + y * (cr.bottom - cr.top) / e.cy); };
  int64_t x0 = ox + int64_t{column - m_firstColumn} * m_cellWidth, y0 = oy + int64_t{row - m_firstRow} * m_cellHeight;
  return RECT{dx(x0), dy(y0), dx(x0 + m_cellWidth), dy(y0 + m_cellHeight)};
}

void CGridCtrl::EnsureVisible(LONG row, LONG column) {
  // The whole cells that fit in the client rectangle, from the first ones.
  SIZE e = GridExtent();
  LONG ox = m_ShowGridLabels ? LabelWidth() : 0, oy = m_ShowGridLabels ? m_cellHeight : 0;
  LONG cols = std::max<LONG>(1, (e.cx - ox) / std::max(m_cellWidth, 1));
  LONG rows = std::max<LONG>(1, (e.cy - oy) / std::max(m_cellHeight, 1));
  LONG fr = m_firstRow, fc = m_firstColumn;
  if (row < fr) fr = row;
  // Scrolls just far enough to make the row the last whole one: with 5 rows from row 0, asking for
  // row 7 gives a first row of 3, showing 3 to 7.
  if (row >= fr + rows) fr = row - rows + 1;
  if (column < fc) fc = column;
  if (column >= fc + cols) fc = column - cols + 1;
  if (fr != m_firstRow || fc != m_firstColumn) {
    m_firstRow = fr;
    m_firstColumn = fc;
    UpdateScrollBars();
    Repaint();
  }
}

void CGridCtrl::BeginEdit(LONG row, LONG column) {
  if (!m_hWnd || row < 0 || column < 0) return;
  // Scrolling comes first, since CellRectDevice measures from the first visible cell. Callers must
  // have committed the previous cell by now, because the editor's row, column and text are
  // replaced below.
  EnsureVisible(row, column);
  RECT cell = CellRectDevice(row, column);
  SIZE e = GridExtent();
  // The grid font as it appears on the device.
  int fh = std::max(1, MulDiv(38, m_clientRect.bottom - m_clientRect.top, e.cy));
  // At half scale the width 13 becomes 7 after rounding. The minimum is 1 because CreateFont takes
  // 0 as a request for a default size.
  int fw = std::max(1, MulDiv(13, m_clientRect.right - m_clientRect.left, e.cx));
  // The control is created for the first edit and afterwards only moved and refilled.
  if (!m_editor) {
    m_editor = new CCellEdit;
    m_editor->m_grid = this;
    m_editor->m_hWnd = ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
                                      cell.right - cell.left, cell.bottom - cell.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditorId)), nullptr, nullptr);
    if (!m_editor->m_hWnd) {
      delete m_editor;
      m_editor = nullptr;
      return;
    }
    ::SetWindowLongPtr(m_editor->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_editor));
    m_editor->m_editProc =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtr(m_editor->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditWndProc)));
  }
  if (m_editor->m_font) ::DeleteObject(m_editor->m_font);
  m_editor->m_font = ::CreateFont(fh, fw, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, g_face.c_str());
  ::SendMessage(m_editor->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_editor->m_font), FALSE);
  m_editor->m_row = row;
  m_editor->m_column = column;
  ::SetWindowText(m_editor->m_hWnd, FormatCell(row, column).c_str());
  ::SendMessage(m_editor->m_hWnd, EM_SETSEL, 0, -1);
  ::SendMessage(m_editor->m_hWnd, EM_SCROLLCARET, 0, 0);
  // Setting the text raises EN_CHANGE as typing does, so the mark is cleared after it. Otherwise
  // each visited cell would count as edited.
  m_editor->m_modified = FALSE;
  ::MoveWindow(m_editor->m_hWnd, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
  ::ShowWindow(m_editor->m_hWnd, SW_SHOW);
  ::SetFocus(m_editor->m_hWnd);
}

void CGridCtrl::CommitEdit() {
  // Untouched text is not written back, because it is rounded for display: 3.14159 shown with two
  // digits would come back as 3.14.
  if (!m_editor || !m_editor->m_modified || !m_editor->m_hWnd) return;
  // Cleared before the value is set, since SetCellText can resize the control and so reach
  // HideEditor and this method again. The nested call then returns at once.
  m_editor->m_modified = FALSE;
  int n = ::GetWindowTextLength(m_editor->m_hWnd);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowText(m_editor->m_hWnd, text.data(), n + 1);
  text.resize(std::strlen(text.c_str()));
  size_t b = text.find_first_not_of(" \t\r\n"), e = text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return;  // blanks change nothing
  // Passes the text without surrounding blanks: for "  4.5 " b is 2 and e is 4, which gives "4.5".
  SetCellText(text.substr(b, e - b + 1), m_editor->m_row, m_editor->m_column);
  Repaint();
}

void CGridCtrl::HideEditor() {
  if (!m_editor) return;
  CommitEdit();
  // Only hidden, not destroyed: m_editor keeps its row and column, which insert and delete still
  // use as their target.
  if (m_editor->m_hWnd) ::ShowWindow(m_editor->m_hWnd, SW_HIDE);
}

bool CGridCtrl::SetCellText(const std::string& text, LONG row, LONG column) {
  // Taken before CalcCellSize can change it; ScaleControl needs the old size for the ratio.
  SIZE old_cell{m_cellWidth, m_cellHeight};
  bool converted = false;
  // Text that is refused leaves the modified flag and the layout alone.
  if (!grid::SetCellText(m_factory, m_value, text, row, column, &converted)) return false;
  SetModifiedFlag();
  // One complex entry makes the value complex, and its cells need room for two parts.
  // m_complexLayout records that this has happened, so a later conversion does not enlarge the
  // control again.
  if (converted && !m_complexLayout) {
    CalcCellSize();
    ScaleControl(old_cell, SIZE{m_cellWidth, m_cellHeight});
  }
  if (m_value.IsComplex()) m_complexLayout = 1;
  UpdateScrollBars();
  return true;
}

LRESULT CGridCtrl::EditorProc(UINT msg, WPARAM wp, LPARAM lp) {
  CCellEdit* e = m_editor;
  HWND h = e->m_hWnd;
  // The editor has the focus, so its keys are offered to the grid's accelerators here. A match
  // arrives at the grid's window as a command and goes no further.
  if (msg == WM_KEYDOWN && m_accel) {
    MSG m{h, msg, wp, lp, 0, {0, 0}};
    if (::TranslateAccelerator(m_hWnd, m_accel, &m)) return 0;
  }
  if (msg == WM_KEYDOWN) {
    // Shift reverses the direction of Tab and Enter.
    int dir = (::GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
    LONG r = e->m_row, c = e->m_column;
    DWORD start = 0, end = 0;
    ::SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    int len = ::GetWindowTextLength(h);
    bool move = true;
    switch (wp) {
      case VK_TAB: c = std::max<LONG>(c + dir, 0); break;
      case VK_RETURN: r = std::max<LONG>(r + dir, 0); break;
      case VK_LEFT:
        // The arrow leaves the cell only when the caret is at the very start with nothing
        // selected; otherwise it moves within the text. The right arrow does the same at the end.
        // BeginEdit selects all the text, so in a filled cell the first press only ends the
        // selection.
        if (start == 0 && end == 0) c = std::max<LONG>(c - 1, 0); else move = false;
        break;
      case VK_RIGHT:
        if (start == end && static_cast<int>(end) == len) ++c; else move = false;
        break;
      case VK_UP: r = std::max<LONG>(r - 1, 0); break;
      case VK_DOWN: ++r; break;
      default: move = false;
    }
    if (move) {
      // The commit must come first, because BeginEdit overwrites the text and the position it
      // belongs to.
      CommitEdit();
      BeginEdit(r, c);
      return 0;
    }
  }
  // These keys were already handled as WM_KEYDOWN; their characters must not reach the edit
  // control as well.
  if (msg == WM_CHAR && (wp == '\t' || wp == '\r')) return 0;
  if (msg == WM_CONTEXTMENU) {
    // The grid's own menu takes the place of the edit control's, and its commands go to the grid's
    // window.
    HMENU menu = ::LoadMenu(Resources(), MAKEINTRESOURCE(kContextMenu));
    if (menu) {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, p.x, p.y, 0, m_hWnd, nullptr);
      ::DestroyMenu(menu);
    }
    return 0;
  }
  return ::CallWindowProc(e->m_editProc, h, msg, wp, lp);
}

// The text commands are passed to the edit control as its standard messages and do nothing without
// an editor. Insert and delete first ask for row or column, and cancelling the dialog changes
// nothing.
void CGridCtrl::OnCommand(UINT id) {
  UINT forward = 0;
  switch (id) {
    case ID_EDIT_UNDO: forward = WM_UNDO; break;
    case ID_EDIT_CUT: forward = WM_CUT; break;
    case ID_EDIT_COPY: forward = WM_COPY; break;
    case ID_EDIT_PASTE: forward = WM_PASTE; break;
    case ID_EDIT_CLEAR: forward = WM_CLEAR; break;
    case ID_INSERT_CELLS:
    case ID_DELETE_CELLS: {
      if (!m_editor) return;
      BOOL whole_row;
      if (id == ID_INSERT_CELLS) {
        CInsertCellsDlg dlg(this);
        if (dlg.DoModal() != IDOK) return;
        whole_row = dlg.m_bWholeRow;
      } else {
        CDeleteCellsDlg dlg(this);
        if (dlg.DoModal() != IDOK) return;
        whole_row = dlg.m_bWholeRow;
      }
      if (id == ID_INSERT_CELLS)
        InsertCells(whole_row);
      else
        DeleteCells(whole_row);
      return;
    }
    default: return;
  }
  if (m_editor && m_editor->m_hWnd) ::SendMessage(m_editor->m_hWnd, forward, 0, 0);
}

void CGridCtrl::InsertCells(bool whole_row) {
  if (!m_editor) return;
  LONG rows = 1, cols = 1;
  if (m_value.IsValid()) m_value.GetRowCol(rows, cols);
  LONG at = whole_row ? m_editor->m_row : m_editor->m_column;
  // The editor can stand on a cell beyond the value, as at row 5 of a value with 3 rows. There is
  // nothing to insert before there, so the call does nothing.
  if (at >= (whole_row ? rows : cols)) return;
  // A pending edit is written before the cells shift, while its row and column still name the cell
  // it was typed in.
  HideEditor();
  if (!(whole_row ? grid::InsertRow(m_factory, m_value, at) : grid::InsertColumn(m_factory, m_value, at))) return;
  ValueChanged();
  Repaint();
  SetModifiedFlag();
}

void CGridCtrl::DeleteCells(bool whole_row) {
  if (!m_editor) return;
  LONG rows = 1, cols = 1;
  if (m_value.IsValid()) m_value.GetRowCol(rows, cols);
  LONG at = whole_row ? m_editor->m_row : m_editor->m_column;
  if (at >= (whole_row ? rows : cols)) return;
  // As for insertion, the edit is committed at its old position before the indices behind it
  // change.
  HideEditor();
  // If nothing was deleted, the origin, the scroll bars and the modified flag stay as they are.
  if (!(whole_row ? grid::DeleteRow(m_factory, m_value, at) : grid::DeleteColumn(m_factory, m_value, at))) return;
  ValueChanged();
  Repaint();
  SetModifiedFlag();
}

// ---- persistence ----

void CGridCtrl::DoPropExchange(CPropExchange* px) {
  CQVOleControl::DoPropExchange(px);
  // The names are the keys under which the settings are stored, and the last argument is used when
  // a key is absent. Renaming one would make saved settings fall back to the default.
  PX_Long(px, "DisplayPrecision", m_DisplayPrecision, 2);
  PX_Long(px, "ExponentThreshold", m_ExponentThreshold, 5);
  PX_Bool(px, "ShowGridLabels", m_ShowGridLabels, FALSE);
  PX_Long(px, "ZeroTolerance", m_ZeroTolerance, 307);
  PX_Long(px, "Width", m_Width, 1);
  PX_Long(px, "Height", m_Height, 1);
  // Counts below 1 are shown as one cell (the size arithmetic needs one).
  if (px->IsLoading()) {
    m_Width = std::max<LONG>(m_Width, 1);
    m_Height = std::max<LONG>(m_Height, 1);
  }
}

void CGridCtrl::Serialize(CArchive& ar) {
  // The base class's part comes first in the archive and the value after it; loading and storing
  // share this order and must keep it.
  CQVOleControl::Serialize(ar);
  m_value.Serialize(ar);
  if (ar.IsLoading()) {
    if (m_value.IsComplex()) m_complexLayout = 1;
    // The loaded value may be smaller than the one before it, so the scroll origin has to be
    // checked again.
    ValueChanged();
  }
}

// Writes the value alone, without the display settings; LoadValue reads the same form.
HRESULT CGridCtrl::SaveValue(IStream* s) const { return m_value.Save(s); }
HRESULT CGridCtrl::LoadValue(IStream* s) {
  HRESULT hr = m_value.Load(s);
  // The layout flag, origin and bars are touched only after a successful load, and the caller gets
  // the result code either way.
  if (SUCCEEDED(hr) && m_value.IsComplex()) m_complexLayout = 1;
  if (SUCCEEDED(hr)) ValueChanged();
  return hr;
}
