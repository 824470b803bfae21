// The grid in its window: painting (golden pictures), scrolling and cell
// editing, driven by messages as a person would.
#include <cmath>

#include "components/dataio/grid/displaypage.h"
#include "components/dataio/grid/gridtracker.h"
#include "grid_support.h"
#include "platform/base/modules.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/gui/testkit/golden.h"
#include "platform/gui/window.h"

namespace {

using namespace grid_test;
using parvane::gui::Raster;

void ExpectGolden(const Raster& r, const std::string& name) {
  // Adds the directory of the stored pictures, so a test passes just the picture's name.
  parvane::gui::testkit::ExpectGolden(r, GRID_GOLDEN_DIR, name);
}

// The control's picture at a size, as a container draws it.
Raster Paint(CGridCtrl* g, int w, int h) {
  // Draws into a memory bitmap, so the grid needs no window of its own: the golden test paints a
  // grid that was never activated.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, w, h};
  g->DrawContent(dc, r);
  // The bitmap has to leave the DC before it is saved and deleted. GDI does not read the bits of a
  // bitmap that is still selected, nor does it delete one.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The picture goes through a PNG file to become a Raster. Each call overwrites the same file,
  // which is read back before the next call can replace it.
  std::string path = ::testing::TempDir() + "grid-paint.png";
  Raster out;
  EXPECT_TRUE(parvane::gui::SaveBitmapPng(bmp, path));
  EXPECT_TRUE(parvane::gui::ReadPng(path, &out));
  DeleteObject(bmp);
  return out;
}

// Adds nothing to the default handling. The parent is there to own the grid's window and to give
// it a place on the screen.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Holds an active, editable grid of 3 rows and 4 columns with the numbers 1 to 12 filled row by
// row, so cell (r, c) starts as 4 * r + c + 1. Cell (1, 2), for example, starts as 7. Rows and
// columns count from 0, and the row comes first in Fill, SetGridSize and GetAt.
class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterValues(); }
  void SetUp() override {
    ASSERT_TRUE(f.Init());
    WNDCLASS wc{};
    // SetUp runs before each test but a window class can be registered just once per process, so a
    // later test finds the class and skips the registration.
    if (!GetClassInfo(nullptr, "GridTestParent", &wc)) {
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = "GridTestParent";
      ASSERT_TRUE(RegisterClass(&wc));
    }
    parent = CreateWindowEx(0, "GridTestParent", "t", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                            nullptr, nullptr);
    g = new CGridCtrl;
    g->m_editable = 1;
    Fill(f, g->m_value, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    g->SetGridSize(3, 4);
    hwnd = g->Activate(parent, POINT{10, 10});
    ASSERT_NE(hwnd, nullptr);
    parvane::gui::PumpMessages();
  }
  void TearDown() override {
    // The grid's window ends while its parent still exists, and the parent goes last. The grid is
    // given up with Release, not with delete.
    g->Deactivate();
    g->Release();
    DestroyWindow(parent);
  }
  // The centre of a visible cell, in the grid window's client pixels.
  POINT CellPoint(LONG row, LONG col) const {
    // Works out the centre in the grid's natural units, then scales it to the client area. Without
    // labels or scrolling, the centre of column 2 is 2.5 cell widths from the left; if the client
    // is twice as wide as GridExtent, the click lands at 5 cell widths. Labels shift cells right
    // by LabelWidth and down by one cell height. A cell scrolled out to the left or top gives a
    // point outside the cells, so the caller must pick a visible one.
    SIZE e = g->GridExtent();
    LONG ox = g->m_ShowGridLabels ? g->LabelWidth() : 0, oy = g->m_ShowGridLabels ? g->m_cellHeight : 0;
    int64_t x = ox + (col - g->m_firstColumn) * int64_t{g->m_cellWidth} + g->m_cellWidth / 2;
    int64_t y = oy + (row - g->m_firstRow) * int64_t{g->m_cellHeight} + g->m_cellHeight / 2;
    // Multiplies before dividing, in 64 bits, so the scaling neither loses the fraction early nor
    // overflows a LONG on the way.
    return POINT{static_cast<LONG>(x * g->m_clientRect.right / e.cx), static_cast<LONG>(y * g->m_clientRect.bottom / e.cy)};
  }
  void Click(LONG row, LONG col) {
    // The pump handles the queued input before returning, so a test may look at the editor
    // straight after the call.
    parvane::gui::ClickAt(hwnd, CellPoint(row, col));
    parvane::gui::PumpMessages();
  }
  std::string EditorText() const {
    // Needs an open editor, since m_editor is dereferenced without a check. Text beyond 255
    // characters would be cut off.
    char buf[256] = {};
    GetWindowText(g->m_editor->m_hWnd, buf, sizeof buf);
    return buf;
  }
  void Type(const std::string& s) {
    // No window is named, so the keys need an editor that already has the focus; tests open one
    // first.
    parvane::gui::TypeText(s);
    parvane::gui::PumpMessages();
  }
  void Press(int vk) {
    parvane::gui::Key(vk);
    parvane::gui::PumpMessages();
  }
  CQVDataFactory f;
  HWND parent = nullptr, hwnd = nullptr;
  CGridCtrl* g = nullptr;
};

TEST_F(Window, GoldenPicturesAtScalesAndFormats) {
  // The grid's own font, so that a person can read the pictures.
  CGridCtrl::SetGridFontFace("Arial");
  // A second grid, separate from the fixture's g, which stays active but takes no part here. It is
  // never activated, and the test releases it itself.
  auto* grid = new CGridCtrl;
  Fill(f, grid->m_value, 3, 4, {1, -2.5, 1234567, 0.0001234, 99999.7, 25, -0.000001, 3, 7, 8, 9, 10});
  // Width counts columns and Height counts rows, the reverse of the order used by Fill.
  grid->m_Width = 4;
  grid->m_Height = 3;
  grid->m_ShowGridLabels = TRUE;
  ExpectGolden(Paint(grid, 240, 90), "labels_small");
  // Twice the size in both directions with nothing else changed, so the two pictures show how the
  // same content scales.
  ExpectGolden(Paint(grid, 480, 180), "labels_large");
  grid->m_ShowGridLabels = FALSE;
  grid->m_labelAlign = 0;
  // The second list holds the imaginary parts, which makes this a complex value of 2 rows and 2
  // columns; the first cell is -1234567+3i.
  Fill(f, grid->m_value, 2, 2, {-1234567, 0.0001234, 99999.7, 2.5}, {3, -4, 0, 1e-9});
  grid->m_DisplayPrecision = 3;
  grid->m_ExponentThreshold = 4;
  // The cell size depends on the number format, so it is computed again after the precision and
  // the threshold change and before painting.
  grid->CalcCellSize();
  grid->m_Width = 2;
  grid->m_Height = 3;  // one row more than the value: drawn empty
  ExpectGolden(Paint(grid, 400, 120), "complex_precision3");
  grid->Release();
  // The font face belongs to the class, not to one grid, so it would stay in force for the tests
  // that follow unless it is set back.
  CGridCtrl::SetGridFontFace(kTestFontFace);
}

TEST_F(Window, ScrollBarsMoveTheFirstRowAndColumn) {
  g->m_Height = 2;
  g->m_Width = 2;
  Fill(f, g->m_value, 10, 6, std::vector<double>(60, 1));
  // The value was replaced directly through m_value, so the control has to be told before its
  // scroll bars can follow the new size.
  g->ValueChanged();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &si));
  // The range runs to 10 although the last of the 10 rows is row 9, so the view can reach one row
  // past the value. The page is the 2 rows that are shown.
  EXPECT_EQ(si.nMax, 10);
  EXPECT_EQ(si.nPage, 2u);
  struct Step {
    UINT msg;
    int code;
    LONG row, col;
  };
  // The steps build on one another, and each expects the position left by the ones before. A line
  // moves by 1 and a page by the 2 visible cells: row 0, then 1, then 3. The bottom is row 10, and
  // a further line down stays there. The thumb message carries position 0 in its high word, yet
  // row 10 is expected, so the position is not taken from that word.
  for (Step s : {Step{WM_VSCROLL, SB_LINEDOWN, 1, 0}, Step{WM_VSCROLL, SB_PAGEDOWN, 3, 0},
                 Step{WM_HSCROLL, SB_PAGEDOWN, 3, 2}, Step{WM_VSCROLL, SB_BOTTOM, 10, 2},
                 Step{WM_VSCROLL, SB_LINEDOWN, 10, 2}, Step{WM_VSCROLL, SB_THUMBPOSITION, 10, 2},
                 Step{WM_HSCROLL, SB_LINEUP, 10, 1}, Step{WM_VSCROLL, SB_TOP, 0, 1}}) {
    SendMessage(hwnd, s.msg, static_cast<WPARAM>(s.code), 0);
    EXPECT_EQ(g->m_firstRow, s.row) << s.code;
    EXPECT_EQ(g->m_firstColumn, s.col) << s.code;
  }
  // A smaller value brings the view back.
  g->m_firstRow = 8;
  Fill(f, g->m_value, 3, 6, std::vector<double>(18, 0));
  g->ValueChanged();
  // Row 8 no longer exists among 3 rows, and the view returns to the top rather than to the last
  // row. Column 1 still exists among 6, so it is kept.
  EXPECT_EQ(g->m_firstRow, 0);
  EXPECT_EQ(g->m_firstColumn, 1);
}

TEST_F(Window, AClickOpensTheEditorAndKeysMoveIt) {
  Click(1, 2);
  ASSERT_NE(g->m_editor, nullptr);
  EXPECT_EQ(g->m_editor->m_row, 1);
  EXPECT_EQ(g->m_editor->m_column, 2);
  // The editor opens with the cell's displayed text, here 7 with the two decimals of the current
  // precision, not with a bare "7".
  EXPECT_EQ(EditorText(), "7.00");
  EXPECT_EQ(GetFocus(), g->m_editor->m_hWnd);
  Type("42\t");  // replaces the selected text, commits, moves right
  double x = 0;
  ASSERT_TRUE(g->m_value.GetAt(1, 2, &x));
  EXPECT_EQ(x, 42);
  EXPECT_TRUE(g->IsModified());
  EXPECT_EQ(g->m_editor->m_column, 3);
  // Shift stays down while Press pumps, so Tab and Enter are handled as Shift+Tab and Shift+Enter.
  // Tab goes back from column 3 to 2, and Enter goes up from row 1 to 0.
  parvane::gui::KeyDown(VK_SHIFT);
  Press(VK_TAB);
  Press(VK_RETURN);  // Shift+Enter: a row up
  parvane::gui::KeyUp(VK_SHIFT);
  parvane::gui::PumpMessages();
  EXPECT_EQ(g->m_editor->m_column, 2);
  EXPECT_EQ(g->m_editor->m_row, 0);
  Press(VK_UP);  // stays at row 0
  EXPECT_EQ(g->m_editor->m_row, 0);
  // Left moves only from the start of the text, Right only from its end.
  Press(VK_END);
  // End has put the caret behind the text, so this Left moves inside the text and the editor stays
  // in column 2.
  Press(VK_LEFT);
  EXPECT_EQ(g->m_editor->m_column, 2);
  Press(VK_HOME);
  Press(VK_LEFT);
  EXPECT_EQ(g->m_editor->m_column, 1);
  Press(VK_END);
  Press(VK_RIGHT);
  EXPECT_EQ(g->m_editor->m_column, 2);
  // Down past the value, then typing grows it.
  Press(VK_DOWN);
  // Five presses in all take the editor from row 0 to row 5, three rows past the value's last row,
  // 2. Moving there does not grow the value; the cell merely shows no text.
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_EQ(g->m_editor->m_row, 5);
  EXPECT_EQ(EditorText(), "");
  // The commit at (5, 2) grows the value from 3 to 6 rows. The column count stays 4 because column
  // 2 already exists. Enter then moves on to row 6, again past the end.
  Type("8\r");
  EXPECT_EQ(g->m_value.Rows(), 6);
  EXPECT_EQ(g->m_value.Columns(), 4);
  ASSERT_TRUE(g->m_value.GetAt(5, 2, &x));
  EXPECT_EQ(x, 8);
  // Rows 3 and 4 came into being without being typed in, and their cells read as 0.
  ASSERT_TRUE(g->m_value.GetAt(4, 0, &x));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(g->m_editor->m_row, 6);
  // The cell was scrolled into view.
  EXPECT_GT(g->m_firstRow, 0);
}

TEST_F(Window, BlanksChangeNothingAndAClickElsewhereCommits) {
  Click(0, 0);
  // The blanks replace the selected "1.00". Leaving the cell then has blank text to commit, which
  // counts as no entry: the 1 stays and the grid is not marked as modified.
  Type("   ");
  Click(2, 3);
  double x = 0;
  ASSERT_TRUE(g->m_value.GetAt(0, 0, &x));
  EXPECT_EQ(x, 1);
  EXPECT_FALSE(g->IsModified());
  Type("-5");
  // No Tab or Enter ends the entry, so the click alone has to commit -5 to (2, 3) before the
  // editor moves to (0, 0).
  Click(0, 0);  // commits the open edit first
  ASSERT_TRUE(g->m_value.GetAt(2, 3, &x));
  EXPECT_EQ(x, -5);
}

TEST_F(Window, AClickOnALabelStripOpensNoEditor) {
  g->m_ShowGridLabels = TRUE;
  // The column labels, above cell (0, 1); the row labels, left of (1, 0).
  POINT top = CellPoint(0, 1), left = CellPoint(1, 0);
  // Just one coordinate changes in each point: the first keeps its x over column 1 and the second
  // its y beside row 1. Two pixels from the edge is inside the label strip.
  top.y = 2;
  left.x = 2;
  parvane::gui::ClickAt(hwnd, top);
  parvane::gui::ClickAt(hwnd, left);
  parvane::gui::PumpMessages();
  EXPECT_EQ(g->m_editor, nullptr);
  // CellPoint now adds the label offsets, so this point lies below and to the right of the strips.
  // A grid that ignored its labels when locating the cell could open a wrong one here.
  Click(0, 0);  // the first data cell is still reached
  ASSERT_NE(g->m_editor, nullptr);
  EXPECT_EQ(g->m_editor->m_row, 0);
  EXPECT_EQ(g->m_editor->m_column, 0);
}

TEST_F(Window, AGridThatIsNotEditableOpensNoEditor) {
  // The flag is cleared after activation, so it must be looked at when the click comes and not
  // just when the window is made.
  g->m_editable = 0;
  Click(0, 0);
  EXPECT_EQ(g->m_editor, nullptr);
}

TEST_F(Window, TypingAComplexNumberWidensTheCellsOnce) {
  LONG cw = g->m_cellWidth;
  SIZE before = g->m_extent;
  Click(0, 0);
  Type("3+4i\t");
  EXPECT_TRUE(g->m_value.IsComplex());
  EXPECT_GT(g->m_cellWidth, cw);
  // The extent grows by the cell's growth in whole percent, so the expectation rounds the same
  // way, in two MulDiv steps. If cells went from 40 to 70 and the extent was 160, the growth is 75
  // percent, or 120, and the new extent is 280.
  EXPECT_EQ(g->m_extent.cx, before.cx + MulDiv(before.cx, MulDiv(g->m_cellWidth - cw, 100, cw), 100));
  // Cell (1, 1) was not typed in: turning the whole value complex gives the other cells an
  // imaginary part of 0.
  double im = -1;
  ASSERT_TRUE(g->m_value.GetAtImag(1, 1, &im));
  EXPECT_EQ(im, 0);
  SIZE once = g->m_extent;
  // Tab has moved the editor to (0, 1). A bare "-i" means an imaginary part of -1. The value is
  // complex already, so the width must not grow a second time.
  Type("-i\t");
  EXPECT_EQ(g->m_extent.cx, once.cx);
  ASSERT_TRUE(g->m_value.GetAtImag(0, 1, &im));
  EXPECT_EQ(im, -1);
}

// One command from the context menu, the choice made in its dialog, and the counts expected
// afterwards, starting from 3 rows and 4 columns.
struct DialogCase {
  UINT command;
  int choice;  // 218 whole row, 219 whole column
  LONG rows, cols;
};
class CellsDialogs : public Window, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(CellsDialogs, TheContextMenuInsertsAndDeletes) {
  const DialogCase& c = GetParam();
  // The answers are queued before the right click, because the menu and the dialog come up while
  // that click is being handled and the test cannot step in then.
  parvane::gui::ScriptMenuChoices({c.command});
  parvane::gui::ScriptDialogs({[&](HWND d) {
    parvane::gui::ClickItem(d, c.choice);
    parvane::gui::ClickItem(d, IDOK);
  }});
  parvane::gui::ClickAt(hwnd, CellPoint(1, 1), VK_RBUTTON);
  parvane::gui::PumpMessages();
  // The right click also opens the editor on the cell, and the insert and delete commands work
  // from the editor's cell.
  ASSERT_NE(g->m_editor, nullptr);
  EXPECT_EQ(g->m_value.Rows(), c.rows);
  EXPECT_EQ(g->m_value.Columns(), c.cols);
  ASSERT_FALSE(parvane::gui::ShownDialogs().empty());
  EXPECT_EQ(parvane::gui::ShownDialogs().back().caption, c.command == CGridCtrl::ID_INSERT_CELLS ? "Insert" : "Delete");
  EXPECT_TRUE(g->IsModified());
}

// Each case changes one count by one: a whole row turns 3 rows into 4 or 2, a whole column turns 4
// columns into 5 or 3.
INSTANTIATE_TEST_SUITE_P(Commands, CellsDialogs,
                         ::testing::Values(DialogCase{CGridCtrl::ID_INSERT_CELLS, 218, 4, 4},
                                           DialogCase{CGridCtrl::ID_INSERT_CELLS, 219, 3, 5},
                                           DialogCase{CGridCtrl::ID_DELETE_CELLS, 218, 2, 4},
                                           DialogCase{CGridCtrl::ID_DELETE_CELLS, 219, 3, 3}));

TEST_F(Window, CancelledOrWithoutAnEditorTheCellsStay) {
  parvane::gui::ScriptDialogs({});  // the dialog is cancelled
  Click(1, 1);
  // Goes straight to the grid's window as a command, without the menu. The editor is open on (1,
  // 1), so the cancelled dialog is what keeps the 3 rows.
  SendMessage(hwnd, WM_COMMAND, CGridCtrl::ID_DELETE_CELLS, 0);
  EXPECT_EQ(g->m_value.Rows(), 3);
  g->Deactivate();
  EXPECT_EQ(g->m_editor, nullptr);
  // Activation makes a new window, so hwnd is renewed; the old handle is of no use after
  // Deactivate. No cell has been clicked since, so there is no editor, and both commands below
  // must leave the value alone.
  hwnd = g->Activate(parent, POINT{0, 0});
  SendMessage(hwnd, WM_COMMAND, CGridCtrl::ID_INSERT_CELLS, 0);
  SendMessage(hwnd, WM_COMMAND, CGridCtrl::ID_EDIT_PASTE, 0);
  EXPECT_EQ(g->m_value.Rows(), 3);
}

TEST_F(Window, AcceleratorsReachTheEditor) {
  Click(0, 1);
  parvane::gui::KeyDown(VK_CONTROL);
  // No text is selected by hand: opening the editor selects all of it, so the copy takes the whole
  // "2.00" and the paste below replaces it instead of adding to it.
  Press('C');
  parvane::gui::KeyUp(VK_CONTROL);
  parvane::gui::PumpMessages();
  EXPECT_EQ(parvane::gui::ClipboardText(), "2.00");
  parvane::gui::SetClipboardText("6.5");
  parvane::gui::KeyDown(VK_SHIFT);
  Press(VK_INSERT);
  parvane::gui::KeyUp(VK_SHIFT);
  parvane::gui::PumpMessages();
  EXPECT_EQ(EditorText(), "6.5");
  // The command is sent to the grid's window, not to the editor, and the grid has to pass it on.
  // One undo takes back the paste.
  SendMessage(hwnd, WM_COMMAND, CGridCtrl::ID_EDIT_UNDO, 0);
  EXPECT_EQ(EditorText(), "2.00");
}

TEST_F(Window, ScrollingCommitsAndHidesTheEditor) {
  // Ten rows in a view of three leave room to scroll.
  Fill(f, g->m_value, 10, 4, std::vector<double>(40, 1));
  g->ValueChanged();
  Click(0, 0);
  Type("9");
  SendMessage(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
  // The editor is hidden, not destroyed: m_editor must still be set for this line to work. The 9
  // was committed without Enter or Tab.
  EXPECT_FALSE(IsWindowVisible(g->m_editor->m_hWnd));
  double x = 0;
  ASSERT_TRUE(g->m_value.GetAt(0, 0, &x));
  EXPECT_EQ(x, 9);
}

}  // namespace

namespace {

// The two texts typed into the page, whether the labels box is clicked, and whether OK is expected
// to go through.
struct PageCase {
  const char* precision;
  const char* tolerance;
  bool labels;
  bool applied;  // false: validation keeps the sheet open and the grid as it was
};
class DisplayPage : public Window, public ::testing::WithParamInterface<PageCase> {};

TEST_P(DisplayPage, ReadsAppliesAndValidatesTheNumberFormat) {
  const PageCase& c = GetParam();
  CDisplayPage page(false, "C:\\Plexory.hlp");
  page.ReadFromControl(g);
  CPropertySheet sheet("Input Properties");
  sheet.AddPage(&page);
  // Taken before the sheet runs, as the size to compare with after both an applied and a rejected
  // change.
  SIZE before = g->m_extent;
  // Runs while DoModal is open, so it is scripted beforehand. It gets the sheet's window, while
  // the fields belong to the page inside it.
  parvane::gui::ScriptDialogs({[&](HWND s) {
    HWND p = nullptr;
    // Finds the page as the child that holds control 1007, since the sheet has other children as
    // well.
    for (HWND w = GetWindow(s, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, 1007)) p = w;
    ASSERT_TRUE(p);
    // The page starts with the grid's present settings, which ReadFromControl took over before the
    // sheet opened.
    EXPECT_EQ(GetDlgItemInt(p, 1007, nullptr, FALSE), 2u);
    EXPECT_EQ(GetDlgItemInt(p, 1012, nullptr, FALSE), 307u);
    parvane::gui::TypeInto(p, 1007, c.precision);
    parvane::gui::TypeInto(p, 1012, c.tolerance);
    // A click toggles the box, and the labels start switched off, so one click turns them on.
    if (c.labels) parvane::gui::ClickItem(p, 1009);
    // Help is asked for before OK, so the request is recorded in the rejected cases too.
    parvane::gui::ClickItem(s, IDHELP);
    parvane::gui::ClickItem(s, IDOK);
  }});
  INT_PTR rc = sheet.DoModal();
  ASSERT_FALSE(parvane::gui::HelpRequests().empty());
  EXPECT_EQ(parvane::gui::HelpRequests().back().data, 2200u);
  // Pressing OK with a bad number must not end the sheet with IDOK, and nothing may reach the
  // grid, neither the precision nor the size.
  if (!c.applied) {
    EXPECT_NE(rc, IDOK);
    EXPECT_EQ(g->m_DisplayPrecision, 2);
    EXPECT_EQ(g->m_extent.cx, before.cx);
    return;
  }
  EXPECT_EQ(rc, IDOK);
  EXPECT_EQ(g->m_DisplayPrecision, std::atoi(c.precision));
  EXPECT_EQ(g->m_ShowGridLabels, c.labels ? TRUE : FALSE);
  EXPECT_TRUE(g->IsModified());
  // More decimals need wider cells, and the grid's extent widens with them. The starting precision
  // is 2, and both applied cases, 6 and 4, are above it.
  if (std::atoi(c.precision) > 2) {
    EXPECT_GT(g->m_extent.cx, before.cx);
  }
}

// The tolerance is tried on both sides of its limit: 307 is accepted and 308 is not. For the
// precision, 6 passes and 16 is refused.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayPage,
                         ::testing::Values(PageCase{"6", "100", false, true}, PageCase{"4", "307", true, true},
                                           PageCase{"16", "10", false, false}, PageCase{"3", "308", false, false}));

}  // namespace

// ---- the resize tracker, dragged through mouse messages ----

namespace {
// A window procedure gets no pointer to the test, so the tracker is handed over through this
// global. It is null except during a drag.
CGridTracker* g_tracker = nullptr;
LRESULT TrackerHostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A message the tracker has dealt with ends here; the rest get the default handling.
  if (g_tracker && g_tracker->HandleMessage(h, m, l)) return 0;
  return DefWindowProc(h, m, w, l);
}
}  // namespace

struct DragCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  CGridTracker::Handle handle;
  double dx, dy;  // in cells
  BOOL labels;
  LONG width, height;  // the counts after the drag
};

class Tracker : public Window, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Tracker, SnapsTheDragToWholeCells) {
  const DragCase& c = GetParam();
  g->m_ShowGridLabels = c.labels;
  SIZE e = g->GridExtent();
  // The size of one cell on the screen, which is the natural size scaled by the shown extent over
  // the natural one. A cell of 60 in a grid of natural width 240 shown 480 wide is 120 pixels. It
  // stays a double so that rounding does not add up over several cells.
  double cx = double(g->m_cellWidth) * g->m_extent.cx / e.cx, cy = double(g->m_cellHeight) * g->m_extent.cy / e.cy;
  // The label strips take part in the scaling: the row labels by their own width, the column
  // labels by the height of one cell.
  double lx = c.labels ? double(g->LabelWidth()) * g->m_extent.cx / e.cx : 0, ly = c.labels ? cy : 0;
  SIZE bars{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
  // The rectangle being dragged includes the scroll bars, which lie outside the cells and are not
  // scaled.
  RECT start{100, 100, 100 + g->m_extent.cx + bars.cx, 100 + g->m_extent.cy + bars.cy};

  WNDCLASS wc{};
  if (!GetClassInfo(nullptr, "GridTrackerHost", &wc)) {
    wc.lpfnWndProc = TrackerHostProc;
    wc.lpszClassName = "GridTrackerHost";
    ASSERT_TRUE(RegisterClass(&wc));
  }
  HWND host = CreateWindowEx(0, "GridTrackerHost", "h", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr, nullptr,
                             nullptr, nullptr);
  CGridTracker tracker(g, start, bars);
  g_tracker = &tracker;
  // The handle is set here and not found from the mouse position. The press can therefore be at
  // the bottom right corner for all handles; what counts is how far the mouse moves from there.
  tracker.BeginDrag(c.handle);
  POINT from{start.right, start.bottom};
  POINT to{from.x + static_cast<LONG>(std::lround(c.dx * cx)), from.y + static_cast<LONG>(std::lround(c.dy * cy))};
  parvane::gui::MouseDownAt(host, from);
  // A stop halfway shows that the counts come from the whole distance dragged, not from snapped
  // steps added up.
  parvane::gui::MouseMoveAt(host, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  parvane::gui::MouseMoveAt(host, to);
  parvane::gui::PumpMessages();
  EXPECT_TRUE(tracker.Tracking());
  parvane::gui::MouseUpAt(host, to);
  parvane::gui::PumpMessages();
  // Cleared before DestroyWindow, which still sends messages to the host's procedure; the tracker
  // is a local that ends with this test.
  g_tracker = nullptr;
  DestroyWindow(host);

  EXPECT_FALSE(tracker.Tracking());
  EXPECT_EQ(g->m_Width, c.width);
  EXPECT_EQ(g->m_Height, c.height);
  const RECT& r = tracker.m_rect;
  // The inside of the bars holds the labels and whole cells.
  EXPECT_NEAR(r.right - r.left - bars.cx, lx + c.width * cx, 1.0);
  // Snapping gives a whole number of cells, but the rectangle is in whole pixels, so up to one
  // pixel of rounding is allowed.
  EXPECT_NEAR(r.bottom - r.top - bars.cy, ly + c.height * cy, 1.0);
  // The handle decides which edges move.
  bool moves_left = c.handle == CGridTracker::hitTopLeft || c.handle == CGridTracker::hitBottomLeft ||
                    c.handle == CGridTracker::hitLeft;
  bool moves_top = c.handle == CGridTracker::hitTopLeft || c.handle == CGridTracker::hitTopRight ||
                   c.handle == CGridTracker::hitTop;
  // An edge handle drags in one direction only, so the movement in the other one must leave both
  // of its edges alone.
  bool horizontal = c.handle != CGridTracker::hitTop && c.handle != CGridTracker::hitBottom;
  bool vertical = c.handle != CGridTracker::hitLeft && c.handle != CGridTracker::hitRight;
  // Each edge is held still either because the opposite one moves or because the drag does not act
  // in that direction. For hitTop, the left and right edges both stay, and the bottom stays
  // because the top moves.
  if (moves_left || !horizontal) {
    EXPECT_EQ(r.right, start.right);
  }
  if (!moves_left || !horizontal) {
    EXPECT_EQ(r.left, start.left);
  }
  if (moves_top || !vertical) {
    EXPECT_EQ(r.bottom, start.bottom);
  }
  if (!moves_top || !vertical) {
    EXPECT_EQ(r.top, start.top);
  }
}

// The drag starts at 4 by 3 cells and the result is rounded to the nearest count, at least 1.
// Growing by 1.4 and 0.6 gives 5.4 and 3.6, so 5 and 4. Shrinking by 1.3 and 1.6 gives 2.7 and
// 1.4, so 3 and 1. From the top left, -2.3 moves outwards and adds: 6.3, so 6. For the bottom
// edge, the 3 cells sideways are ignored.
INSTANTIATE_TEST_SUITE_P(
    Drags, Tracker,
    ::testing::Values(DragCase{"CornerGrowsToNearestCells", CGridTracker::hitBottomRight, 1.4, 0.6, FALSE, 5, 4},
                      DragCase{"CornerShrinksToNearest", CGridTracker::hitBottomRight, -1.3, -1.6, FALSE, 3, 1},
                      DragCase{"NeverBelowOneCell", CGridTracker::hitRight, -10, 0, FALSE, 1, 3},
                      DragCase{"TopLeftMovesTheOtherEdges", CGridTracker::hitTopLeft, -2.3, -0.2, FALSE, 6, 3},
                      DragCase{"BottomEdgeOnly", CGridTracker::hitBottom, 3, 2.3, FALSE, 4, 5},
                      DragCase{"LabelsStayOutsideTheCells", CGridTracker::hitBottomRight, 1.4, 0.6, TRUE, 5, 4}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- in-place activation: the grid lives in the control's own window ----

namespace {

COleControl* g_pressed_into = nullptr;  // the control the container hands presses to
LRESULT ContainerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The point is in the container's client pixels. If the control does not take the press, it
  // falls through to the default handling.
  if (m == WM_LBUTTONDOWN && g_pressed_into && g_pressed_into->TrackResizeFrom(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}))
    return 0;
  return DefWindowProc(h, m, w, l);
}

// Unlike Window, this leaves the activation to each test. The value has 6 rows and 5 columns but
// the grid shows 3 by 4, so there is something to scroll to in both directions.
class InPlace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterValues(); }
  void SetUp() override {
    ASSERT_TRUE(f.Init());
    WNDCLASS wc{};
    if (!GetClassInfo(nullptr, "GridContainer", &wc)) {
      wc.lpfnWndProc = ContainerProc;
      wc.lpszClassName = "GridContainer";
      ASSERT_TRUE(RegisterClass(&wc));
    }
    container = CreateWindowEx(0, "GridContainer", "c", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 800, nullptr, nullptr,
                               nullptr, nullptr);
    g = new CGridCtrl;
    g->m_editable = 1;
    Fill(f, g->m_value, 6, 5, std::vector<double>(30, 1.5));
    g->SetGridSize(3, 4);
    // Keeps each rectangle the grid reports, so a test can check the number of reports as well as
    // the position.
    g->on_position_change = [this](const RECT& r) { told.push_back(r); };
    g_pressed_into = g;
  }
  void TearDown() override {
    // Cleared first, so that the container's procedure cannot reach the grid once it is released.
    g_pressed_into = nullptr;
    g->Release();
    DestroyWindow(container);
  }
  RECT InContainer(HWND h) const {
    RECT r;
    GetWindowRect(h, &r);
    // A RECT is laid out as two POINTs, hence the count of 2: both corners go from screen to
    // container coordinates in one call.
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  CQVDataFactory f;
  HWND container = nullptr;
  CGridCtrl* g = nullptr;
  std::vector<RECT> told;
  SIZE bars{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
};

TEST_F(InPlace, TheControlsWindowGrowsByTheBarsAndHoldsTheEditor) {
  int cx0, cy0;
  g->GetControlSize(&cx0, &cy0);
  // The second round starts from the size the first one left, so a width that kept the bars after
  // hiding would show up there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RECT at{40, 30, 40 + cx0, 30 + cy0};
    ASSERT_TRUE(g->OnDoVerb(OLEIVERB_UIACTIVATE, container, &at));
    HWND h = g->m_hWnd;
    ASSERT_TRUE(h);
    // The grid uses the control's own window rather than a child inside it.
    EXPECT_EQ(g->GridWindow(), h);
    EXPECT_EQ(GetParent(h), container);
    EXPECT_TRUE(g->m_windowActive);
    EXPECT_TRUE(GetWindowLongPtr(h, GWL_STYLE) & WS_HSCROLL);
    EXPECT_TRUE(GetWindowLongPtr(h, GWL_STYLE) & WS_VSCROLL);
    // The cells keep the container's rectangle; the bars lie outside it.
    RECT wr = InContainer(h), cr;
    GetClientRect(h, &cr);
    EXPECT_EQ(wr.left, 40);
    EXPECT_EQ(wr.right - wr.left, cx0 + bars.cx);
    EXPECT_EQ(wr.bottom - wr.top, cy0 + bars.cy);
    EXPECT_EQ(cr.right, cx0);
    EXPECT_EQ(cr.bottom, cy0);
    EXPECT_EQ(g->m_clientRect.right, cx0);
    int cx, cy;
    g->GetControlSize(&cx, &cy);
    EXPECT_EQ(cx, cx0);  // the extent stays what the container gave
    EXPECT_EQ(cy, cy0);
    // The tracker is the grid's.
    EXPECT_NE(dynamic_cast<CGridTracker*>(g->GetTracker()), nullptr);
    // The editor opens in this window; the end of the activation commits it.
    parvane::gui::ClickAt(h, POINT{cx0 / 8, cy0 / 6});
    parvane::gui::PumpMessages();
    // The grid is 4 cells wide and 3 high without labels, so an eighth of the width and a sixth of
    // the height is the centre of cell (0, 0).
    ASSERT_NE(g->m_editor, nullptr);
    EXPECT_EQ(GetParent(g->m_editor->m_hWnd), h);
    parvane::gui::TypeText(round ? "-7" : "4");
    parvane::gui::PumpMessages();
    // Hiding needs neither a container nor a rectangle. It must commit the number typed above,
    // which no Enter or Tab has ended, before the window and the editor are gone.
    ASSERT_TRUE(g->OnDoVerb(OLEIVERB_HIDE, nullptr, nullptr));
    EXPECT_EQ(g->m_editor, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(g->GetTracker(), nullptr);
    EXPECT_FALSE(g->m_windowActive);
    double x = 0;
    ASSERT_TRUE(g->m_value.GetAt(0, 0, &x));
    EXPECT_EQ(x, round ? -7 : 4);
    // Activating again does not let the bars creep into the extent.
    g->GetControlSize(&cx, &cy);
    EXPECT_EQ(cx, cx0);
    EXPECT_EQ(cy, cy0);
  }
}

TEST_F(InPlace, ExtentChangesWhileActiveKeepTheBarsOutside) {
  HWND h = g->Activate(container, POINT{0, 0});
  ASSERT_TRUE(h);
  SIZE before = g->m_extent;
  g->Activate(container, POINT{0, 0});  // already active: nothing grows
  // From 100 to 150 is half as much again in width, with the height unchanged. MulDiv rounds to
  // nearest: a width of 241 grows by 121 to 362.
  g->ScaleControl(SIZE{100, 100}, SIZE{150, 100});
  RECT cr;
  GetClientRect(h, &cr);
  EXPECT_EQ(cr.right, before.cx + MulDiv(before.cx, 50, 100));
  EXPECT_EQ(cr.right, g->m_extent.cx);
  EXPECT_EQ(cr.bottom, before.cy);
  // The container moving the window commits and hides an open edit.
  g->BeginEdit(0, 0);
  parvane::gui::TypeText("6");
  parvane::gui::PumpMessages();
  // The size passed is the client area plus the bars, which is the size the window has already, so
  // this changes the position alone.
  MoveWindow(h, 5, 5, cr.right + bars.cx, cr.bottom + bars.cy, TRUE);
  ASSERT_NE(g->m_editor, nullptr);
  EXPECT_FALSE(IsWindowVisible(g->m_editor->m_hWnd));
  double x = 0;
  ASSERT_TRUE(g->m_value.GetAt(0, 0, &x));
  EXPECT_EQ(x, 6);
  // The container resizing the window: the cells take its client area.
  MoveWindow(h, 0, 0, 300 + bars.cx, 120 + bars.cy, TRUE);
  // The bars are taken off the window's new size: 300 plus a bar leaves 300 for the cells.
  EXPECT_EQ(g->m_extent.cx, 300);
  EXPECT_EQ(g->m_extent.cy, 120);
  int cx, cy;
  g->GetControlSize(&cx, &cy);
  EXPECT_EQ(cx, 300);
  EXPECT_EQ(cy, 120);
}

TEST_F(InPlace, GoldenPictureOfTheActiveGridWithItsBarsAndEditor) {
  CGridCtrl::SetGridFontFace("Arial");
  g->m_ShowGridLabels = TRUE;
  g->CalcCellSize();
  // The same counts as in SetUp, set again because the font, the labels and the cell size have
  // changed since then.
  g->SetGridSize(3, 4);
  HWND h = g->Activate(container, POINT{20, 20});
  ASSERT_TRUE(h);
  SendMessage(h, WM_VSCROLL, SB_LINEDOWN, 0);
  // One line down makes row 1 the first visible row, so row 2 is the second one shown and the
  // editor appears inside the picture.
  g->BeginEdit(2, 1);
  parvane::gui::PumpMessages();
  Raster shot;
  ASSERT_TRUE(parvane::gui::CaptureWindow(h, &shot));
  // The capture covers the whole window, so it is wider than the cells by the vertical bar.
  EXPECT_EQ(shot.width, g->m_extent.cx + bars.cx);
  ExpectGolden(shot, "inplace_scrolled_editing");
  g->Deactivate();
  CGridCtrl::SetGridFontFace(kTestFontFace);
}

struct ContainerDrag {
  const char* name;
  CGridTracker::Handle handle;
  double dx, dy;  // in cells
  LONG width, height;
};
class InPlaceDrag : public InPlace, public ::testing::WithParamInterface<ContainerDrag> {};

// The container's press on a handle starts the grid's tracker; the drag
// snaps to whole cells and the counts, the window and the container follow.
TEST_P(InPlaceDrag, SnapsToWholeCellsAndMovesTheWindow) {
  const ContainerDrag& c = GetParam();
  HWND h = g->Activate(container, POINT{200, 150});
  ASSERT_TRUE(h);
  // Cleared after activation, so the flag tested at the end can come from the drag alone.
  g->SetModifiedFlag(FALSE);
  SIZE e = g->GridExtent();
  double cx = double(g->m_cellWidth) * g->m_extent.cx / e.cx, cy = double(g->m_cellHeight) * g->m_extent.cy / e.cy;
  RECT start = InContainer(h);
  bool left = c.handle == CGridTracker::hitTopLeft, top = c.handle == CGridTracker::hitTopLeft;
  // Three pixels outside the corner the point is still on the handle but no longer in the grid's
  // window, so the press goes to the container, which passes it on.
  POINT from{left ? start.left - 3 : start.right + 3, top ? start.top - 3 : start.bottom + 3};
  POINT to{from.x + static_cast<LONG>(std::lround(c.dx * cx)), from.y + static_cast<LONG>(std::lround(c.dy * cy))};
  // A press inside the cells or far away is not the tracker's.
  EXPECT_FALSE(g->TrackResizeFrom(POINT{start.left + 5, start.top + 5}));
  EXPECT_FALSE(g->TrackResizeFrom(POINT{5, 5}));
  parvane::gui::MouseDownAt(container, from);
  parvane::gui::PumpMessages();
  ASSERT_TRUE(g->GetTracker()->Tracking());
  // The press came to the container, yet the grid's window holds the capture, so the moves and the
  // release that follow reach the grid although the mouse is outside it.
  EXPECT_EQ(GetCapture(), h);
  parvane::gui::MouseMoveAt(container, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  parvane::gui::MouseMoveAt(container, to);
  parvane::gui::MouseUpAt(container, to);
  parvane::gui::PumpMessages();
  EXPECT_FALSE(g->GetTracker()->Tracking());
  EXPECT_NE(GetCapture(), h);
  EXPECT_EQ(g->m_Width, c.width);
  EXPECT_EQ(g->m_Height, c.height);
  EXPECT_TRUE(g->IsModified());
  RECT now = InContainer(h), cr;
  GetClientRect(h, &cr);
  EXPECT_NEAR(cr.right, c.width * cx, 1.0);  // whole cells inside the bars
  EXPECT_NEAR(cr.bottom, c.height * cy, 1.0);
  EXPECT_EQ(now.right - now.left, cr.right + bars.cx);
  if (left) {
    // With the top left corner dragged, the window has to move as well as grow for the bottom
    // right corner to stay where it was.
    EXPECT_EQ(now.right, start.right);  // the opposite edges stay
    EXPECT_EQ(now.bottom, start.bottom);
  } else {
    EXPECT_EQ(now.left, start.left);
    EXPECT_EQ(now.top, start.top);
  }
  // One report for the whole drag, after two moves and a release, so the container is not told
  // about the steps in between.
  ASSERT_EQ(told.size(), 1u);  // the container was told the new position
  EXPECT_EQ(told[0].left, now.left);
  EXPECT_EQ(told[0].bottom, now.bottom);
  int w, hh;
  g->GetControlSize(&w, &hh);
  EXPECT_EQ(w, cr.right);
  EXPECT_EQ(hh, cr.bottom);
  g->Deactivate();
}

// From 4 by 3 cells, -2.6 and -1.2 leave 1.4 and 1.8, so 1 and 2. At the top left, a negative
// distance leads outwards: 4 + 1.3 and 3 + 2.2 give 5.3 and 5.2, so 5 and 5.
INSTANTIATE_TEST_SUITE_P(Handles, InPlaceDrag,
                         ::testing::Values(ContainerDrag{"BottomRightGrows", CGridTracker::hitBottomRight, 1.4, 0.6, 5, 4},
                                           ContainerDrag{"BottomRightShrinks", CGridTracker::hitBottomRight, -2.6, -1.2, 1, 2},
                                           ContainerDrag{"TopLeftGrowsUpAndLeft", CGridTracker::hitTopLeft, -1.3, -2.2, 5, 5}),
                         [](const auto& i) { return std::string(i.param.name); });

// Outside the cells (or in a grid that is not editable) a right click is
// the node's: its menu, prepared and answered through the framework's hooks.
class NodeMenuGrid final : public CGridCtrl {
 public:
  NodeMenuGrid() { LoadQVResources(ThisModule(), kContextMenu); }
  // Counts the calls and greys out Copy, which lets the test tell a menu that was shown from a
  // command that was carried out.
  void OnQueryContextMenu(HMENU menu) override {
    ++queried;
    EnableMenuItem(menu, ID_EDIT_COPY, MF_BYCOMMAND | MF_GRAYED);
  }
  // Records the command and returns TRUE to say it was handled.
  BOOL OnInvokeCommand(UINT id) override {
    invoked.push_back(id);
    return TRUE;
  }
  int queried = 0;
  std::vector<UINT> invoked;
};

TEST_F(InPlace, ARightClickOffTheCellsShowsTheNodesMenu) {
  auto* n = new NodeMenuGrid;
  ASSERT_NE(n->GetQVMenu(), nullptr);
  n->m_ShowGridLabels = TRUE;
  n->SetGridSize(2, 2);
  HWND h = n->Activate(container, POINT{0, 0});
  ASSERT_TRUE(h);
  // Editable, on the label strip: the node's menu, not the grid's.
  parvane::gui::ScriptMenuChoices({CGridCtrl::ID_EDIT_PASTE});
  // Two pixels from the corner is on the label strips, not on a cell.
  parvane::gui::ClickAt(h, POINT{2, 2}, VK_RBUTTON);
  parvane::gui::PumpMessages();
  EXPECT_EQ(n->m_editor, nullptr);
  EXPECT_EQ(n->queried, 1);
  EXPECT_EQ(n->invoked, std::vector<UINT>{CGridCtrl::ID_EDIT_PASTE});
  // A command the hook disabled is not invoked.
  parvane::gui::ScriptMenuChoices({CGridCtrl::ID_EDIT_COPY});
  parvane::gui::ClickAt(h, POINT{2, 2}, VK_RBUTTON);
  parvane::gui::PumpMessages();
  // The hook is asked again for the second menu, but the greyed Copy does not get as far as
  // OnInvokeCommand, so the list still has one entry.
  EXPECT_EQ(n->queried, 2);
  EXPECT_EQ(n->invoked.size(), 1u);
  // Not editable: on a cell too.
  n->m_editable = 0;
  parvane::gui::ScriptMenuChoices({CGridCtrl::ID_EDIT_UNDO});
  RECT cr;
  GetClientRect(h, &cr);
  // Three pixels inside the bottom right corner of the client area is on the last cell, away from
  // the labels.
  parvane::gui::ClickAt(h, POINT{cr.right - 3, cr.bottom - 3}, VK_RBUTTON);
  parvane::gui::PumpMessages();
  EXPECT_EQ(n->queried, 3);
  EXPECT_EQ(n->invoked.back(), CGridCtrl::ID_EDIT_UNDO);
  EXPECT_EQ(n->m_editor, nullptr);
  // This grid is the test's own, and TearDown looks after g alone, so it is ended here while the
  // container still exists.
  n->Deactivate();
  n->Release();
}

}  // namespace
