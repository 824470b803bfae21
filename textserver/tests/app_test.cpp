// Start-up as a process (registration, refusal, embedded run) and the main
// frame's placement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/gui/testkit/golden.h"
#include "textserver/app.h"
#include "textserver/inplace.h"
#include "textserver/pad.h"
#include "textserver/tests/home.h"

namespace {

using AppTest = HomeTest;

int RunProgram(const std::string& home, const std::string& args) {
  std::string cmd = "PARVANE_HOME='" + home + "' PARVANE_MSGBOX_LOG='" + home + "/boxes.log' " +
                    PARVANE_BIN_DIR + "/textcomp " + args + " </dev/null";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AppTest, StartedAloneItRegistersSaysSoAndEnds) {
  EXPECT_EQ(RunProgram(home_, ""), 0);
  EXPECT_EQ(ReadAll(home_ + "/boxes.log"),
            "Text Component\tThis program can only be run from within another program.\tIDOK\n");
  std::string clsid = std::string("CLSID\\") + textcomp::kClsid;
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, clsid + "\\LocalServer32", "").value_or(""),
            std::string(PARVANE_BIN_DIR) + "/textcomp");
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, clsid + "\\ProgID", "").value_or(""), "Plexora.Text");
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, "Plexora.Text\\CLSID", "").value_or(""), textcomp::kClsid);
  struct stat st {};
  EXPECT_NE(stat(Profile().c_str(), &st), 0);  // no setting written
}

TEST_F(AppTest, AnEmbeddedRunServesAndWritesOnlyItsPlacement) {
  EXPECT_EQ(RunProgram(home_, "-Embedding"), 0);
  struct stat st {};
  EXPECT_NE(stat((home_ + "/boxes.log").c_str(), &st), 0);
  // Settings unchanged: nothing of them; the frame's placement is kept.
  std::string profile = ReadAll(Profile());
  EXPECT_EQ(profile.find("[Font]"), std::string::npos);
  EXPECT_EQ(profile.find("TabStops"), std::string::npos);
  EXPECT_NE(profile.find("WindowPos=0,0,"), std::string::npos) << profile;
}

struct PlacementCase {
  const char* value;
  bool valid;
};
class Placements : public ::testing::TestWithParam<PlacementCase> {};
TEST_P(Placements, NeedAllTenNumbers) {
  EXPECT_EQ(textcomp::ParsePlacement(GetParam().value).has_value(), GetParam().valid);
}
INSTANTIATE_TEST_SUITE_P(Values, Placements,
                         ::testing::Values(PlacementCase{"0,1,-1,-1,-1,-1,10,10,400,300", true},
                                           PlacementCase{"0,1,-1,-1,-1,-1,10,10,400", false},
                                           PlacementCase{"", false},
                                           PlacementCase{"0,1,-1,-1,-1,-1,10,10,400,300,7", false},
                                           PlacementCase{"a,1,-1,-1,-1,-1,10,10,400,300", false}));

TEST_F(AppTest, ASavedPlacementIsRestored) {
  WritePrivateProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,10,400,300", textcomp::kProfile);
  HWND frame = textcomp::CreateMainFrame(SW_HIDE)->m_hWnd;
  RECT rc{};
  GetWindowRect(frame, &rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 10);
  EXPECT_EQ(rc.right, 400);
  EXPECT_EQ(rc.bottom, 300);
  EXPECT_FALSE(IsWindowVisible(frame));
  DestroyWindow(frame);
}

TEST_F(AppTest, NineNumbersFallBackToTheCorner) {
  WritePrivateProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,10,400", textcomp::kProfile);
  HWND frame = textcomp::CreateMainFrame(SW_HIDE)->m_hWnd;
  RECT rc{};
  GetWindowRect(frame, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_EQ(rc.bottom - rc.top, 200);
  DestroyWindow(frame);
}

TEST_F(AppTest, TheMainFrameHasItsBars) {
  textcomp::CMainFrame* frame = textcomp::CreateMainFrame(SW_HIDE);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->m_wndToolBar.GetCount(), 10);
  EXPECT_EQ(frame->m_wndToolBar.GetItemID(3), ID_SEPARATOR);
  EXPECT_EQ(frame->m_wndToolBar.GetItemID(9), 57664u);
  EXPECT_EQ(frame->m_wndStatusBar.GetCount(), 4);
  EXPECT_EQ(frame->m_wndStatusBar.GetItemID(1), ID_INDICATOR_CAPS);
  frame->DestroyWindow();
}

// The tool bars' pictures (bitmaps 1 and 3 of the program) against the
// committed PNGs; PARVANE_UPDATE_GOLDEN=1 rewrites them.
TEST_F(AppTest, ToolBarsShowTheirPictures) {
  textcomp::CMainFrame* frame = textcomp::CreateMainFrame(SW_HIDE);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->m_wndToolBar.GetImageSize(), CSize(16, 15));
  frame->ShowWindow(SW_SHOWNORMAL);
  frame->MoveWindow(0, 0, 300, 120);
  frame->RecalcLayout();
  parvane::gui::PumpMessages();
  // Every button but the separators has a picture of its own.
  parvane::gui::Raster bar;
  ASSERT_TRUE(parvane::gui::CaptureWindow(frame->m_wndToolBar.m_hWnd, &bar));
  parvane::gui::testkit::ExpectGolden(bar, std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages", "toolbar1");
  frame->DestroyWindow();

  CFrameWnd container;
  ASSERT_TRUE(container.Create(nullptr, "Diagram", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
  textcomp::CPadDoc doc;
  auto* inplace = new textcomp::CInPlaceFrame;
  ASSERT_TRUE(inplace->CreateFor(&doc, &container, CRect(20, 40, 200, 150)));
  ASSERT_TRUE(inplace->OnCreateControlBars(&container));
  parvane::gui::PumpMessages();
  ASSERT_TRUE(parvane::gui::CaptureWindow(inplace->m_wndToolBar.m_hWnd, &bar));
  parvane::gui::testkit::ExpectGolden(bar, std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages", "toolbar3");
  delete inplace;
  container.DestroyWindow();
}

TEST_F(AppTest, ClosingMaximisedStoresFlagsTwo) {
  HWND frame = textcomp::CreateMainFrame(SW_HIDE)->m_hWnd;
  ShowWindow(frame, SW_SHOWMAXIMIZED);
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame));
  char v[128];
  GetPrivateProfileString("Settings", "WindowPos", "", v, sizeof v, textcomp::kProfile);
  EXPECT_EQ(std::string(v).substr(0, 4), "2,3,");
}

TEST(About, FiguresDoNotWrapAt4GB) {
  EXPECT_EQ(textcomp::DiskSpaceText(3'000'000ull, 4096), "12000000 KB Free");  // 12 GB
  EXPECT_EQ(textcomp::DiskSpaceText("/no/such/folder"), "Unavailable");
  EXPECT_NE(textcomp::PhysicalMemoryText().find(" KB"), std::string::npos);
}

}  // namespace
