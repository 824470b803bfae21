// The environment's main frame with its bars made from a network: the
// palette and the project bar follow the network's components, and the
// view fills what the docked bars leave.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hosts/environment/bars.h"
#include "platform/com/com.h"

namespace {

// Builds a three-component chain, adds the bars to its frame and compares window edges in the
// frame's client coordinates.
TEST(FrameBars, FollowTheNetworkAndLeaveTheViewInTheMiddle) {
  char tmpl[] = "/tmp/parvane-envbars-XXXXXX";
  // mkdtemp writes the real name into tmpl, so home must be copied after it.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  // Set before regsvr starts: the child inherits it, and both processes then use the same
  // temporary home.
  setenv("PARVANE_HOME", home.c_str(), 1);
  std::string bin = PARVANE_BIN_DIR;
  ASSERT_EQ(std::system((bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin +
                         "/PXSAMPLE.so > /dev/null").c_str()), 0);
  CoInitialize(nullptr);
  {
    plexora::Diagram d;
    ASSERT_FALSE(plexora::ParseDiagram("component src Parvane.Sample.Source\n"
                                       "component mid Parvane.Sample.Scale\n"
                                       "component sink Parvane.Sample.Sink\n"
                                       "wire src 0 -> mid 0\nwire mid 0 -> sink 0\n",
                                       &d));
    plexora::DiagramError err;
    auto net = plexora::Network::Build(d, &err);
    ASSERT_TRUE(net) << err.Text("diagram");
    auto frame = plexora::CreateMainFrame(*net, d, "Plexora");
    ASSERT_TRUE(frame);
    AfxSetMainWnd(frame.get());
    plexora::FrameBars bars;
    ASSERT_TRUE(plexora::AddFrameBars(frame.get(), *net, &bars));

    EXPECT_EQ(bars.palette.GetCount(), 3);  // a button per component
    ASSERT_EQ(bars.project.m_wndTabCtrl.GetCount(), 1);
    HWND tree = bars.project.m_wndTabCtrl.GetTreeAt(0);
    // The tree holds one item per component and no root item above them.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 3);

    CRect view, bar;
    frame->m_view.GetWindowRect(&view);
    // Window rectangles come in screen coordinates; both sides are converted before they are
    // compared.
    frame->ScreenToClient(&view);
    bars.project.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    // Equal edges mean no gap and no overlap: the project bar lies left of the view, the palette
    // above it and the status bar below.
    EXPECT_EQ(view.left, bar.right);
    bars.palette.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(view.top, bar.bottom);
    bars.status.GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(view.bottom, bar.top);
    // The frame grew so the view still holds the whole diagram.
    EXPECT_GE(view.Width(), frame->m_view.m_layout.size.cx);
    EXPECT_GE(view.Height(), frame->m_view.m_layout.size.cy);
    // The viewer bar is optional, so it is checked only when it was made.
    if (bars.viewer_made) {
      EXPECT_TRUE(bars.viewer.IsFloating());
    }

    // Windows go first, while the bars, the frame and the network they refer to still exist; the
    // block then ends before CoUninitialize.
    frame->DestroyWindow();
    parvane::gui::PumpMessages();
    AfxSetMainWnd(nullptr);
  }
  CoUninitialize();
  std::filesystem::remove_all(home);
}

}  // namespace
