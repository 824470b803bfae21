// The bars driven as a person would: mouse on the splitter edge, timer ticks
// under an injected clock, memory figures put in place of the system's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framebars/bars/memstatus.h"
#include "framebars/bars/statusbar.h"
#include "hosts/framework/qvfc.h"
#include "platform/base/clock.h"

namespace {

// 2027-01-04 (a Monday) 09:05:00 UTC.
constexpr std::time_t kMonday0905 = 1799053500;

// Gives each test a main frame with a view inside, a registry home of its own and a clock that
// moves only when told to. The bars under test are created by the tests or by a derived fixture.
class BarsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's registry.
    home_ = std::filesystem::temp_directory_path() / ("wyrobars_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("PARVANE_HOME", home_.c_str(), 1);
    // The status bar formats local time, so the zone is fixed; otherwise the expected clock texts
    // would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    parvane::SetClock(&clock_);
    // The outer size is chosen for the client area it leaves, 600 by 400, on which the drag cases'
    // numbers rest.
    ASSERT_TRUE(frame_.Create(nullptr, "Plexora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 608, 426)));
    // The view carries the id that RepositionBars is given for the leftover pane, so it fills
    // whatever space the bars don't take.
    ASSERT_TRUE(view_.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame_,
                               AFX_IDW_PANE_FIRST));
    frame_.EnableDocking(CBRS_ALIGN_ANY);
  }
  void TearDown() override {
    // The window goes and its messages are drained while the manual clock is still installed. The
    // clock and the memory source are reset afterwards, because both may refer to members of the
    // fixture about to be destroyed.
    frame_.DestroyWindow();
    parvane::gui::PumpMessages();
    parvane::SetClock(nullptr);
    wyrobars::SetMemoryStatusSource({});
    std::filesystem::remove_all(home_);
  }
  // A split bar from the test's template, docked on `side`, its thickness set.
  void DockSplitBar(CSplitDlgBar& bar, UINT side, int thickness) {
    ASSERT_TRUE(bar.Create(&frame_, 200, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE820));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame_.DockControlBar(&bar, side);
    if (side == AFX_IDW_DOCKBAR_LEFT || side == AFX_IDW_DOCKBAR_RIGHT)
      bar.SetWidth(thickness);
    else
      bar.SetHeight(thickness);
    // The thickness is already stored; this adds the length along the side, and the layout after
    // it applies both.
    bar.RecalcSize(&frame_);
    frame_.RecalcLayout();
  }
  // Gives a window's outer rectangle in the frame's client coordinates, the same space as the drop
  // points.
  CRect InFrame(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    frame_.ScreenToClient(&r);
    return r;
  }
  std::filesystem::path home_;
  parvane::ManualClock clock_{1000, kMonday0905 - 1};
  CFrameWnd frame_;
  CWnd view_;
};

// One drag from press to release. The two points are in different coordinate spaces, and the
// thickness is the result after clamping, not the distance dragged.
struct DragCase {
  const char* name;
  UINT side;
  DWORD alignment;
  CPoint grab;  // on the edge, in the bar's client coordinates
  CPoint drop;  // where the button goes up, in the frame's client coordinates
  int thickness;  // docked width or height afterwards
};

// Joins the frame set-up to the parameter interface, so that each drag case runs on a fresh frame
// and registry.
class SplitDragTest : public BarsFixture, public ::testing::WithParamInterface<DragCase> {};

// The frame's client area is 600 x 400; every bar starts 120 wide or 80 high.
TEST_P(SplitDragTest, EdgeDragSetsTheDockedSizeWithinTheLimit) {
  const DragCase& c = GetParam();
  CSplitDlgBar bar;
  // Vertical means that the edge itself runs up and down, so the width is what changes.
  const bool vertical = c.side == AFX_IDW_DOCKBAR_LEFT || c.side == AFX_IDW_DOCKBAR_RIGHT;
  DockSplitBar(bar, c.side, vertical ? 120 : 80);
  EXPECT_EQ(bar.CurrentAlignment(), c.alignment);

  // Over the edge the split cursor shows, a little inside the arrow.
  parvane::gui::MouseMoveAt(bar.m_hWnd, c.grab);
  parvane::gui::PumpMessages();
  EXPECT_EQ(bar.m_hcurCurrent, vertical ? bar.m_hcurHorzSplit : bar.m_hcurVertSplit);
  EXPECT_EQ(GetCursor(), bar.m_hcurCurrent);  // the bar's cursor handler set it
  // Both points lie well away from the edge: x 60 in a bar 120 wide, y 40 in a bar 80 high.
  CPoint inside = vertical ? CPoint(60, 30) : CPoint(300, 40);
  parvane::gui::MouseMoveAt(bar.m_hWnd, inside);
  parvane::gui::PumpMessages();
  EXPECT_EQ(bar.m_hcurCurrent, bar.m_hcurArrow);
  EXPECT_EQ(GetCursor(), bar.m_hcurArrow);

  parvane::gui::MouseDownAt(bar.m_hWnd, c.grab);
  parvane::gui::PumpMessages();
  ASSERT_TRUE(bar.m_bTracking);
  // The strip is as thick as the edge and as long as the limit rectangle, in whichever direction
  // the edge runs.
  EXPECT_EQ(bar.m_rectTracker.Width(), vertical ? 6 : bar.m_rectLimit.Width());
  EXPECT_EQ(bar.m_rectTracker.Height(), vertical ? bar.m_rectLimit.Height() : 6);
  CPoint drop = c.drop;
  // The mouse helpers take the bar's coordinates, so the drop point is converted from the frame's.
  // For the right bar at 480, a drop at 454 becomes -26, outside the bar, as happens in any drag
  // that widens it.
  frame_.MapWindowPoints(&bar, &drop, 1);
  parvane::gui::MouseMoveAt(bar.m_hWnd, drop);
  parvane::gui::PumpMessages();
  // The tracker follows the mouse, clamped to the limit.
  CPoint clamped = c.drop;
  // The limit rectangle from the press is still held, so the bar can clamp the expected point
  // itself.
  bar.LimitPoint(clamped);
  EXPECT_EQ(vertical ? bar.m_rectTracker.left : bar.m_rectTracker.top, vertical ? clamped.x : clamped.y);
  parvane::gui::MouseUpAt(bar.m_hWnd, drop);
  parvane::gui::PumpMessages();
  EXPECT_FALSE(bar.m_bTracking);
  // The stored size is checked first and the window's real size after it, so a failure tells
  // whether the release or the layout went wrong.
  EXPECT_EQ(vertical ? bar.m_nDockedWidth : bar.m_nDockedHeight, c.thickness);
  // The frame took the new size.
  CRect r = InFrame(bar);
  EXPECT_EQ(vertical ? r.Width() : r.Height(), c.thickness);
}

// Each side has an ordinary drag and drags beyond the ends of its range. A bottom bar released at
// 294 gets 400 - 294 = 106. A top bar released at 500 is clamped to 394. A right bar released at
// 650 is clamped to 600, which leaves 0, and the floor of 6 applies.
INSTANTIATE_TEST_SUITE_P(
    FourSides, SplitDragTest,
    ::testing::Values(
        // Left: edge at x 112..118 (2 in from the right); limit x 0..594.
        DragCase{"LeftWider", AFX_IDW_DOCKBAR_LEFT, CSplitDlgBar::kLeft, {115, 50}, {145, 50}, 145},
        DragCase{"LeftPastItsLeftEdge", AFX_IDW_DOCKBAR_LEFT, CSplitDlgBar::kLeft, {115, 50}, {-40, 50}, 6},
        DragCase{"LeftToTheFarSide", AFX_IDW_DOCKBAR_LEFT, CSplitDlgBar::kLeft, {115, 50}, {700, 50}, 594},
        // Right: edge at x 1..7 of the bar at 480; limit x 0..600.
        DragCase{"RightWider", AFX_IDW_DOCKBAR_RIGHT, CSplitDlgBar::kRight, {4, 50}, {454, 50}, 146},
        DragCase{"RightToTheViewsLeftEdge", AFX_IDW_DOCKBAR_RIGHT, CSplitDlgBar::kRight, {4, 50}, {-60, 50}, 600},
        DragCase{"RightPastItsRightEdge", AFX_IDW_DOCKBAR_RIGHT, CSplitDlgBar::kRight, {4, 50}, {650, 50}, 6},
        // Top: edge at y 72..78; limit y 0..394.
        DragCase{"TopTaller", AFX_IDW_DOCKBAR_TOP, CSplitDlgBar::kTop, {300, 75}, {300, 105}, 105},
        DragCase{"TopPastItsTopEdge", AFX_IDW_DOCKBAR_TOP, CSplitDlgBar::kTop, {300, 75}, {300, -30}, 6},
        DragCase{"TopToTheFarSide", AFX_IDW_DOCKBAR_TOP, CSplitDlgBar::kTop, {300, 75}, {300, 500}, 394},
        // Bottom: edge at y 1..7 of the bar at 320; limit y 0..400.
        DragCase{"BottomTaller", AFX_IDW_DOCKBAR_BOTTOM, CSplitDlgBar::kBottom, {300, 4}, {300, 294}, 106},
        DragCase{"BottomPastItsBottomEdge", AFX_IDW_DOCKBAR_BOTTOM, CSplitDlgBar::kBottom, {300, 4}, {300, 450}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks EdgeRect against fixed numbers for all four sides and then samples the captured window,
// so the computed edge and the painted one must agree.
TEST_F(BarsFixture, EdgeRectanglesAndPaintedEdgeFollowTheSide) {
  struct Case {
    UINT side;
    int thickness;
    CRect edge;
  } cases[] = {{AFX_IDW_DOCKBAR_LEFT, 120, {112, 0, 118, 402}},
               {AFX_IDW_DOCKBAR_RIGHT, 120, {1, 0, 7, 402}},
               {AFX_IDW_DOCKBAR_TOP, 80, {0, 72, 602, 78}},
               {AFX_IDW_DOCKBAR_BOTTOM, 80, {0, 1, 602, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    CSplitDlgBar bar;
    DockSplitBar(bar, c.side, c.thickness);
    CRect client;
    bar.GetClientRect(&client);
    CRect want = c.edge;
    // The table fixes only the position across the edge; the far end along it is taken from the
    // bar's actual client area.
    if (c.side == AFX_IDW_DOCKBAR_LEFT || c.side == AFX_IDW_DOCKBAR_RIGHT) want.bottom = client.bottom;
    else want.right = client.right;
    EXPECT_EQ(bar.EdgeRect(), want);
    // The edge's bottom-right line is black, its top-left the highlight.
    parvane::gui::Raster r;
    ASSERT_TRUE(parvane::gui::CaptureWindow(bar.m_hWnd, &r));
    auto at = [&](int x, int y) { return parvane::gui::ColorOf(r.At(x, y)); };
    // Sampling halfway along keeps clear of the corners, where the two colours meet.
    CPoint mid = want.CenterPoint();
    if (c.side == AFX_IDW_DOCKBAR_LEFT || c.side == AFX_IDW_DOCKBAR_RIGHT) {
      EXPECT_EQ(at(want.left, mid.y), GetSysColor(COLOR_BTNHIGHLIGHT));
      // The right side of a rectangle is exclusive, so its last painted column is one less: 117
      // for the left bar.
      EXPECT_EQ(at(want.right - 1, mid.y), RGB(0, 0, 0));
    } else {
      EXPECT_EQ(at(mid.x, want.top), GetSysColor(COLOR_BTNHIGHLIGHT));
      EXPECT_EQ(at(mid.x, want.bottom - 1), RGB(0, 0, 0));
    }
    // The frame is shared by all the cases, so each bar must be gone before the next one docks.
    bar.DestroyWindow();
  }
}

// A drag whose capture is taken away must end without changing the size, even when a button
// release follows.
TEST_F(BarsFixture, LosingTheCaptureCancelsTheDrag) {
  CSplitDlgBar bar;
  DockSplitBar(bar, AFX_IDW_DOCKBAR_LEFT, 120);
  parvane::gui::MouseDownAt(bar.m_hWnd, {115, 50});
  parvane::gui::PumpMessages();
  ASSERT_TRUE(bar.m_bTracking);
  // The bar isn't told directly: m_bTracking stays set until its next mouse move compares the
  // capture.
  ReleaseCapture();
  // The next move over the bar finds the capture gone.
  parvane::gui::MouseMoveAt(bar.m_hWnd, {60, 50});
  parvane::gui::PumpMessages();
  EXPECT_FALSE(bar.m_bTracking);
  // With tracking over, this release goes to the default handling and x 200 never becomes a width.
  parvane::gui::MouseUpAt(bar.m_hWnd, {200, 50});
  parvane::gui::PumpMessages();
  EXPECT_EQ(bar.m_nDockedWidth, 120);
  EXPECT_EQ(InFrame(bar).Width(), 120);
}

// Follows a bar from docked to floating: the edge disappears, the cursor stays an arrow, and the
// floating size is changed through the same sequence of layout modes that a resize uses.
TEST_F(BarsFixture, FloatingBarHasNoEdgeAndKeepsItsOwnSize) {
  CSplitDlgBar bar;
  DockSplitBar(bar, AFX_IDW_DOCKBAR_LEFT, 120);
  bar.Init(CSize(50, 30));
  frame_.FloatControlBar(&bar, CPoint(250, 250));
  ASSERT_TRUE(bar.IsFloating());
  EXPECT_EQ(bar.CurrentAlignment(), CSplitDlgBar::kFloating);
  EXPECT_TRUE(bar.EdgeRect().IsRectEmpty());
  // The last point lay on the edge while the bar was docked on the left, so it would show a split
  // cursor if the old side still counted.
  for (CPoint p : {CPoint(1, 1), CPoint(60, 20), CPoint(115, 50)}) {
    parvane::gui::MouseMoveAt(bar.m_hWnd, p);
  parvane::gui::PumpMessages();
    EXPECT_EQ(bar.m_hcurCurrent, bar.m_hcurArrow);
  }
  // The floating size started from the last docked size; resizing sets
  // one side at a time and commits, the minimum holding.
  CSize first = bar.m_sizeFloating;
  EXPECT_FALSE(first.cx == 0 && first.cy == 0);
  // Asking for the remembered size also copies it into m_sizeDynamic, the starting point for the
  // next calls.
  EXPECT_EQ(bar.CalcDynamicLayout(-1, LM_MRUWIDTH | LM_HORZ), first);
  EXPECT_EQ(bar.CalcDynamicLayout(200, LM_HORZ).cx, 200);
  // The width of 200 is kept from the call before, while the requested height of 10 is raised to
  // the minimum of 30.
  EXPECT_EQ(bar.CalcDynamicLayout(10, LM_LENGTHY), CSize(200, 30));
  // The length is ignored here; the commit only copies the current dynamic size into
  // m_sizeFloating.
  bar.CalcDynamicLayout(0, LM_COMMIT);
  EXPECT_EQ(bar.m_sizeFloating, CSize(200, 30));
}

// Without an earlier docking there is no remembered dock rectangle, so the floating size must come
// from m_sizeDefault.
TEST_F(BarsFixture, BarNeverDockedFloatsAtItsTemplateSize) {
  CSplitDlgBar bar;
  ASSERT_TRUE(bar.Create(&frame_, 200, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE820));
  bar.EnableDocking(CBRS_ALIGN_ANY);
  frame_.FloatControlBar(&bar, CPoint(100, 100));
  EXPECT_EQ(bar.m_sizeFloating, bar.m_sizeDefault);
}

TEST_F(BarsFixture, InitTakesNegativeMinimaAsZeroAndLayoutHonoursThem) {
  CSplitDlgBar bar;
  // Init only stores the minimum, so it may be called before the window exists.
  bar.Init(CSize(-5, 40));
  EXPECT_EQ(bar.m_sizeMinimum, CSize(0, 40));
  DockSplitBar(bar, AFX_IDW_DOCKBAR_TOP, 10);
  // The bar asked for a thickness of 10, so a height of 40 can only come from the minimum.
  EXPECT_EQ(InFrame(bar).Height(), 40);
}

// Saves from one bar, checks the raw values in the registry and loads them into another. Neither
// step needs a window, so the bars start out uncreated.
TEST_F(BarsFixture, SizesRoundTripThroughTheRegistry) {
  {
    // The inner scope destroys this bar, so the second one can get the sizes only through the
    // registry.
    CSplitDlgBar bar;
    bar.SetWidth(140);
    bar.SetHeight(90);
    bar.m_sizeFloating = CSize(210, 160);
    EXPECT_EQ(bar.SaveBarState("ProjectBar"), TRUE);
  }
  CRegistry reg(HKEY_CURRENT_USER, "Software\\Parvane\\Plexora");
  // The default of -1 tells a missing value from a stored zero.
  EXPECT_EQ(reg.GetInt("ProjectBar", "DockedWidth", -1), 140);
  EXPECT_EQ(reg.GetInt("ProjectBar", "DockedHeight", -1), 90);
  EXPECT_EQ(reg.GetInt("ProjectBar", "FloatWidth", -1), 210);
  EXPECT_EQ(reg.GetInt("ProjectBar", "FloatHeight", -1), 160);
  CSplitDlgBar back;
  EXPECT_EQ(back.LoadBarState("ProjectBar"), TRUE);
  EXPECT_EQ(back.m_nDockedWidth, 140);
  EXPECT_EQ(back.m_nDockedHeight, 90);
  EXPECT_EQ(back.m_sizeFloating, CSize(210, 160));
  // A section with no values gives zeros, so the template's size serves.
  back.LoadBarState("Nothing");
  // These held 140 and 210 by 160 a moment ago, so loading an empty section overwrites old sizes
  // instead of keeping them.
  EXPECT_EQ(back.m_nDockedWidth, 0);
  EXPECT_EQ(back.m_sizeFloating, CSize(0, 0));
  ASSERT_TRUE(back.Create(&frame_, 200, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE820));
  frame_.DockControlBar(&back, AFX_IDW_DOCKBAR_TOP);
  // Docking runs the layout, which finds a height of 0 and adopts the template's.
  EXPECT_EQ(back.m_nDockedHeight, back.m_sizeDefault.cy);
}

TEST_F(BarsFixture, PaletteHasItsButtonAndImageSizes) {
  CWyroPalette palette;
  // The sizes are set while the window is being created, so nothing else has to be called before
  // reading them.
  ASSERT_TRUE(palette.Create(&frame_));
  EXPECT_EQ(palette.GetButtonSize(), CSize(23, 23));
  EXPECT_EQ(palette.GetImageSize(), CSize(17, 17));
}

// ---- status bar ----
class StatusFixture : public BarsFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the bar needs the frame as its parent.
    BarsFixture::SetUp();
    // The lambda reads memory_ at each call, so a test changes the figures by assigning to it, and
    // they show at the next tick.
    wyrobars::SetMemoryStatusSource([this](wyrobars::MemoryStatus* s) {
      *s = memory_;
      return true;
    });
    ASSERT_TRUE(bar_.Create(&frame_));
    // The first pane is a separator, and the other ids run from 101, which lets the tests derive
    // each id from its index.
    const UINT panes[] = {ID_SEPARATOR, 101, 102, 103};
    bar_.SetIndicators(panes, 4);
  }
  std::string Tip(UINT id) { return bar_.m_wndToolTips.GetText(&bar_, id); }
  // 1000 of 4000 available means 3000 in use, the 75 percent the tests expect first.
  wyrobars::MemoryStatus memory_{4000, 1000};
  CWyroStatusBar bar_;
};

// Walks one bar through its first tick, the next timer period, a change of day and a timer message
// that isn't its own.
TEST_F(StatusFixture, InitShowsTheClockTheDateAndTheMeter) {
  bar_.Init();
  int widths[4];
  for (int i = 0; i < 4; ++i) {
    UINT id, style;
    bar_.GetPaneInfo(i, id, style, widths[i]);
    // Init sets widths only, so the ids given to SetIndicators must still be there.
    EXPECT_EQ(id, i == 0 ? ID_SEPARATOR : 100u + i);
  }
  EXPECT_EQ(widths[1], 30);
  EXPECT_EQ(widths[2], 30);
  EXPECT_EQ(widths[3], 60);
  EXPECT_EQ(bar_.GetPaneText(3), "9:05 AM");
  EXPECT_EQ(Tip(3), "Monday, January 04, 2027");
  EXPECT_EQ(Tip(2), "75% of Memory Used, 75% Peak Usage");
  EXPECT_EQ(bar_.m_nDayStamp, 4);

  // Every 30 seconds; the peak stays.
  memory_ = {4000, 2000};
  // One second short of the period nothing may change; the remaining second makes the timer due.
  // Usage then falls to 50 percent while the peak holds at 75.
  clock_.Advance(29000);
  parvane::gui::PumpMessages();
  EXPECT_EQ(Tip(2), "75% of Memory Used, 75% Peak Usage");
  clock_.Advance(1000);
  parvane::gui::PumpMessages();
  EXPECT_EQ(Tip(2), "50% of Memory Used, 75% Peak Usage");
  EXPECT_EQ(bar_.GetPaneText(3), "9:05 AM");

  // Afternoon and the next day.
  clock_.Advance((15 * 3600 + 25 * 60) * 1000ull);
  // 15 hours 25 minutes after 9:05 AM is 12:30 AM on the next day, so the hour text and the date
  // tip must both change.
  parvane::gui::PumpMessages();
  EXPECT_EQ(bar_.GetPaneText(3), "12:30 AM");
  EXPECT_EQ(Tip(3), "Tuesday, January 05, 2027");

  // Another timer changes nothing.
  memory_ = {4000, 0};
  // The new figures would read as 100 percent, so a level still at 50 proves that OnTimer ignored
  // the foreign id.
  bar_.SendMessage(WM_TIMER, 2);
  EXPECT_EQ(bar_.m_nMemoryInUse, 50);
}

// Covers truncation (200 / 3 gives 66), an unknown total, more available than the total, and
// totals so large that multiplying by 100 would overflow and the division is done first.
TEST(MemoryFigures, PercentInUseIsTruncatedAndSafe) {
  struct Case {
    uint64_t total, avail;
    int32_t percent;
  } cases[] = {{4000, 1000, 75}, {3, 1, 66}, {0, 0, 0}, {100, 250, 0},
               {UINT64_MAX, 0, 100}, {UINT64_MAX, UINT64_MAX / 2, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(wyrobars::MemoryInUsePercent({c.total, c.avail}), c.percent) << c.total << " " << c.avail;
}

TEST_F(StatusFixture, MeterColumnsShowLevelAndPeak) {
  bar_.Init();  // 75 %
  memory_ = {1000, 600};
  // Sending the message directly gives a tick without moving the clock. The level drops to 40
  // percent and the peak stays, which leaves a grey stretch to look for.
  bar_.SendMessage(WM_TIMER, 1);  // 40 %, peak 75
  parvane::gui::Raster r;
  ASSERT_TRUE(parvane::gui::CaptureWindow(bar_.m_hWnd, &r));
  CRect pane;
  bar_.GetItemRect(2, &pane);
  CRect m = pane;
  // The same inset of two pixels above and below that OnPaint applies; the two must agree or the
  // sampled rows would miss the bars.
  m.top += 2;
  m.bottom -= 2;
  const int t = m.Height() / 3 - 1;
  ASSERT_GT(t, 0);
  const int w = m.Width();
  const COLORREF colours[3] = {RGB(128, 0, 0), RGB(0, 128, 0), RGB(0, 0, 128)};
  for (int k = 0; k < 3; ++k) {
    // The bars are stacked from the bottom with one row between them, so this is the lowest row of
    // bar k.
    const int y = m.bottom - 1 - k * (t + 1);
    auto at = [&](int x) { return parvane::gui::ColorOf(r.At(x, y)); };
    EXPECT_EQ(at(m.left), colours[k]);
    // Samples both sides of each boundary: the last level column, the first grey one, the last
    // grey one and the first beyond the peak. For a width of 30 those are columns 11, 12, 21 and
    // 22.
    EXPECT_EQ(at(m.left + w * 40 / 100 - 1), colours[k]);
    EXPECT_EQ(at(m.left + w * 40 / 100), RGB(64, 64, 64));
    EXPECT_EQ(at(m.left + w * 75 / 100 - 1), RGB(64, 64, 64));
    EXPECT_NE(at(m.left + w * 75 / 100), RGB(64, 64, 64));
  }
}

// With two panes there is neither a meter nor a clock to draw, but Init must still run through.
// The memory tip is kept up to date because its tool was registered with an empty rectangle.
TEST_F(StatusFixture, FewerPanesThanFourAreLeftAsTheyAre) {
  const UINT two[] = {ID_SEPARATOR, 101};
  bar_.SetIndicators(two, 2);
  bar_.Init();
  EXPECT_EQ(bar_.GetCount(), 2);
  EXPECT_EQ(Tip(2), "75% of Memory Used, 75% Peak Usage");
}

TEST_F(StatusFixture, ToolHitTestHandsOverTheTipText) {
  bar_.Init();
  CRect pane;
  bar_.GetItemRect(3, &pane);
  TOOLINFO ti{};
  EXPECT_EQ(bar_.OnToolHitTest(pane.CenterPoint(), &ti), 1);
  ASSERT_NE(ti.lpszText, nullptr);
  EXPECT_STREQ(ti.lpszText, "Monday, January 04, 2027");
  // The text was allocated for the caller, so the test releases it.
  std::free(ti.lpszText);
  // A point outside every tool answers -1, and the structure isn't filled again.
  EXPECT_EQ(bar_.OnToolHitTest(CPoint(-50, -50), &ti), -1);
}

// Pictures of each bar on each side and floating, for a person to look at.
TEST_F(BarsFixture, PicturesOfEveryPlacement) {
  // With the variable set, the pictures go into the source tree; otherwise they go to the
  // temporary home, which TearDown deletes.
  const char* update = std::getenv("PARVANE_UPDATE_PICTURES");
  std::filesystem::path dir = update ? std::filesystem::path(PARVANE_SOURCE_DIR) / "framebars/bars/tests/pictures"
                                     : home_ / "pictures";
  std::filesystem::create_directories(dir);
  struct Place {
    const char* name;
    // A side of 0 stands for floating.
    UINT side;
  } places[] = {{"left", AFX_IDW_DOCKBAR_LEFT}, {"right", AFX_IDW_DOCKBAR_RIGHT},
                {"top", AFX_IDW_DOCKBAR_TOP}, {"bottom", AFX_IDW_DOCKBAR_BOTTOM}, {"floating", 0}};
  wyrobars::SetMemoryStatusSource([](wyrobars::MemoryStatus* s) {
    *s = {1000, 400};
    return true;
  });
  for (const Place& p : places) {
    CSplitDlgBar split;
    CWyroPalette palette;
    ASSERT_TRUE(palette.Create(&frame_, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE821));
    const UINT buttons[] = {1, 2, ID_SEPARATOR, 3};
    palette.SetButtons(buttons, 4);
    palette.EnableDocking(CBRS_ALIGN_ANY);
    // The floating case docks on the left first, which gives the bar a docked size to float with.
    DockSplitBar(split, p.side ? p.side : AFX_IDW_DOCKBAR_LEFT, p.side == AFX_IDW_DOCKBAR_TOP || p.side == AFX_IDW_DOCKBAR_BOTTOM ? 70 : 130);
    if (p.side) {
      frame_.DockControlBar(&palette, p.side);
    } else {
      frame_.FloatControlBar(&split, CPoint(300, 150));
      frame_.FloatControlBar(&palette, CPoint(80, 300));
    }
    CWyroStatusBar status;
    ASSERT_TRUE(status.Create(&frame_));
    const UINT panes[] = {ID_SEPARATOR, 101, 102, 103};
    status.SetIndicators(panes, 4);
    status.Init();
    // The length along the side depends on the space all the bars leave, so it is computed again
    // once the palette and the status bar are in place. A floating bar has no such length.
    if (p.side) split.RecalcSize(&frame_);  // the main program's step once its bars are in
    frame_.RecalcLayout();
    std::string base = std::string("bars_") + p.name;
    ASSERT_TRUE(parvane::gui::SaveWindowPng(frame_.m_hWnd, (dir / (base + ".png")).string()));
    if (!p.side) {
      // A floating bar lives in a small frame window of its own, so each one is saved separately.
      ASSERT_TRUE(parvane::gui::SaveWindowPng(split.GetParentFrame()->m_hWnd, (dir / "split_floating.png").string()));
      ASSERT_TRUE(parvane::gui::SaveWindowPng(palette.GetParentFrame()->m_hWnd, (dir / "palette_floating.png").string()));
    }
    // All three bars go before the next placement, and the layout after them gives their space
    // back to the view.
    split.DestroyWindow();
    palette.DestroyWindow();
    status.DestroyWindow();
    frame_.RecalcLayout();
  }
}

}  // namespace
