// The environment's main frame holding the four bars as the main program
// places them: the project bar at the left, the palette at the top, the
// status bar at the bottom and the data viewer floating.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framebars/bars/memstatus.h"
#include "framebars/bars/statusbar.h"
#include "framebars/project/projbar.h"
#include "framebars/viewer/peekpane.h"
#include "hosts/environment/diagram.h"
#include "hosts/environment/frame.h"
#include "platform/base/clock.h"
#include "platform/com/com.h"

namespace {

// Seconds since the epoch. It lies 32700 seconds past a UTC midnight, which is 9 hours and 5
// minutes.
constexpr std::time_t kMonday0905 = 1799053500;

TEST(MainFrame, HoldsAllFourBars) {
  char tmpl[] = "/tmp/parvane-mainframe-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  setenv("PARVANE_HOME", home.c_str(), 1);
  // Fixes the local zone, so the clock text checked below does not depend on the machine. tzset
  // makes the C library take up the new value at once.
  setenv("TZ", "UTC", 1);
  tzset();
  std::string bin = PARVANE_BIN_DIR;
  // The child process inherits PARVANE_HOME, so the components are registered under the temporary
  // folder only if the variable is set before this.
  ASSERT_EQ(std::system((bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin +
                         "/PXSAMPLE.so " + bin + "/QVDATAIO.so > /dev/null").c_str()), 0);
  CoInitialize(nullptr);
  parvane::ManualClock clock{1000, kMonday0905 - 1};
  parvane::SetClock(&clock);
  wyrobars::SetMemoryStatusSource([](wyrobars::MemoryStatus* s) {
    *s = {1000, 350};
    return true;
  });
  // The viewer's template names the Inspector component: the class
  // library makes it in the bar.
  AfxEnableControlContainer();
  {
    // The frame, the bars and the network live in this block, so they are destroyed while the
    // clock and the memory source are still in place.
    plexora::Diagram d;
    // ParseDiagram gives back an error when it refuses the text, so a false result means success.
    ASSERT_FALSE(plexora::ParseDiagram("component src Parvane.Sample.Source\n"
                                       "component sink Parvane.Sample.Sink\n"
                                       "wire src 0 -> sink 0\n",
                                       &d));
    plexora::DiagramError err;
    auto net = plexora::Network::Build(d, &err);
    ASSERT_TRUE(net) << err.Text("diagram");
    auto frame = plexora::CreateMainFrame(*net, d, "Plexora");
    ASSERT_TRUE(frame);
    frame->MoveWindow(0, 0, 800, 560);
    AfxSetMainWnd(frame.get());
    frame->EnableDocking(CBRS_ALIGN_ANY);

    CWyroPalette palette;
    ASSERT_TRUE(palette.Create(frame.get(), WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE821));
    // The separator takes an entry of its own, which makes the count passed below 5 for four
    // buttons.
    const UINT buttons[] = {1, 2, 3, ID_SEPARATOR, 4};
    palette.SetButtons(buttons, 5);
    palette.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&palette, AFX_IDW_DOCKBAR_TOP);

    CProjDlgBar project;
    ASSERT_TRUE(project.Create(frame.get(), WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE830));
    project.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&project, AFX_IDW_DOCKBAR_LEFT);
    HWND tree = project.AddTreePage("Components", LoadIcon(nullptr, IDI_APPLICATION));
    project.AddTreePage("Diagram", LoadIcon(nullptr, IDI_APPLICATION));
    for (const char* item : {"src", "sink"}) {
      TVINSERTSTRUCT is{TVI_ROOT, TVI_LAST, {TVIF_TEXT, nullptr, 0, 0, const_cast<char*>(item), 0, 0, 0, 0, 0}};
      SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is));
    }

    CWyroStatusBar status;
    ASSERT_TRUE(status.Create(frame.get()));
    const UINT panes[] = {ID_SEPARATOR, 101, 102, 103};
    status.SetIndicators(panes, 4);
    status.Init();

    // The project bar's width has to be settled before RecalcLayout, which shares out the frame's
    // client area. The edges compared further down come from this pass.
    project.SetWidth(170);
    project.RecalcSize(frame.get());
    frame->RecalcLayout();

    CPeekPaneDlg viewer;
    ASSERT_TRUE(viewer.Create(frame.get()));
    viewer.EnableDocking(CBRS_ALIGN_ANY);
    viewer.Show();
    ASSERT_TRUE(viewer.IsFloating());
    // Proves that a real component stands behind item 1005. With a plain window there, Watch would
    // still return normally but show nothing.
    ASSERT_NE(dynamic_cast<COleControl*>(CWnd::FromHandlePermanent(::GetDlgItem(viewer.m_hWnd, 1005))), nullptr);
    {
      // The value and its factory are gone at the end of this block, before the pictures are
      // saved. What the viewer shows then rests on what Watch handed to the component.
      CQVDataFactory factory;
      factory.Init();
      CQVDataValue value;
      ASSERT_TRUE(factory.CreateScalar(value, 2.5));
      viewer.Watch(value.GetInterface(), "x");
    }

    CRect view, bar;
    // GetWindowRect answers in screen coordinates, so each rectangle is moved into the frame's
    // client coordinates before edges are compared.
    frame->m_view.GetWindowRect(&view);
    frame->ScreenToClient(&view);
    project.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(view.left, bar.right);  // the view starts where the project bar ends
    palette.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(view.top, bar.bottom);
    status.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(view.bottom, bar.top);
    // Panes are counted from 0, so 3 is the last of the four, the one with id 103.
    EXPECT_EQ(status.GetPaneText(3), "9:05 AM");

    // With the variable set, the pictures go into the source tree and stay there. Otherwise they
    // land in the temporary home and are removed with it. The test checks that they can be saved
    // and compares no pixels.
    const char* update = std::getenv("PARVANE_UPDATE_PICTURES");
    std::filesystem::path dir = update ? std::filesystem::path(PARVANE_SOURCE_DIR) / "framebars/viewer/tests/pictures"
                                       : std::filesystem::path(home);
    ASSERT_TRUE(parvane::gui::SaveWindowPng(frame->m_hWnd, (dir / "mainframe_with_bars.png").string()));
    // A floating bar sits in a small frame window of its own, so it needs a second picture.
    ASSERT_TRUE(parvane::gui::SaveWindowPng(viewer.GetParentFrame()->m_hWnd, (dir / "viewer_floating.png").string()));
    frame->DestroyWindow();
    parvane::gui::PumpMessages();
    AfxSetMainWnd(nullptr);
  }
  parvane::gui::SetDialogControlFactory(nullptr);
  wyrobars::SetMemoryStatusSource({});
  // The clock is a local of this test, so the global pointer to it must be withdrawn before the
  // function returns.
  parvane::SetClock(nullptr);
  std::filesystem::remove_all(home);
}

}  // namespace
