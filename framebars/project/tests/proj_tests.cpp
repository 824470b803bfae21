// The project bar in a frame: pages added, switched and replaced; tabs that
// shrink to icons; the tree menu's notification records as bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framebars/project/projbar.h"
#include "platform/base/clock.h"

namespace {

// What the main program hears from the tab control: every WM_NOTIFY of ours
// as bytes; it fills the menu it is asked to fill.
std::vector<std::vector<uint8_t>> g_records;
// The procedure the tab control had before a test put ListeningProc in front of it. The test must
// set it before any other message arrives and put it back at the end.
WNDPROC g_old_proc = nullptr;
// Swallows only the two tree menu notifications and passes everything else on. WM_COMMAND
// therefore still reaches CTreeTabCtrl::OnCommand, whose choice record comes back here as a new
// WM_NOTIFY.
LRESULT ListeningProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr->code == TVN_TREEMENUQUERY || hdr->code == TVN_TREEMENUCHOICE) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(l);
      uint16_t size;
      // Both records carry their own size right behind the header, so one read serves for the
      // 64-byte query and the 32-byte choice. The bytes are copied because the record lives on the
      // sender's stack.
      std::memcpy(&size, bytes + sizeof(NMHDR), 2);
      g_records.emplace_back(bytes, bytes + size);
      if (hdr->code == TVN_TREEMENUQUERY) {
        auto* q = reinterpret_cast<TreeMenuQuery*>(l);
        // The first, a middle and the last id that yield a choice, and 125, which lies one past
        // them.
        for (UINT id : {100u, 107u, 124u, 125u}) AppendMenu(q->menu, MF_STRING, id, ("Item " + std::to_string(id)).c_str());
      }
      return 0;
    }
  }
  return CallWindowProc(g_old_proc, h, m, w, l);
}

// Overwrites bytes in place and never grows the vector, so it must already reach at + sizeof(T). T
// fixes how many bytes are written, which is why calls with plain numbers spell it out.
template <typename T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  std::memcpy(v.data() + at, &value, sizeof value);
}

// Gives each test a live frame with a view and a project bar, all torn down afterwards. The bar
// starts without pages, and tests that depend on its layout call DockLeft first.
class ProjFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_records.clear();
    // The process id keeps test processes running side by side out of each other's directory.
    home_ = std::filesystem::temp_directory_path() / ("wyroproj_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("PARVANE_HOME", home_.c_str(), 1);
    ASSERT_TRUE(frame_.Create(nullptr, "Plexora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 608, 426)));
    ASSERT_TRUE(view_.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame_,
                               AFX_IDW_PANE_FIRST));
    frame_.EnableDocking(CBRS_ALIGN_ANY);
    // CProjDlgBar::OnDestroy hands the tab control to the main window, so one must be set for as
    // long as the bar can be destroyed.
    AfxSetMainWnd(&frame_);
    ASSERT_TRUE(bar_.Create(&frame_, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE830));
    bar_.EnableDocking(CBRS_ALIGN_ANY);
    icon_ = LoadIcon(nullptr, IDI_APPLICATION);
  }
  void TearDown() override {
    // The frame goes while it is still the main window, because the bar's OnDestroy asks for it.
    // Only after the pending messages are handled is the pointer cleared.
    frame_.DestroyWindow();
    parvane::gui::PumpMessages();
    AfxSetMainWnd(nullptr);
    std::filesystem::remove_all(home_);
  }
  void DockLeft(int width) {
    frame_.DockControlBar(&bar_, AFX_IDW_DOCKBAR_LEFT);
    bar_.SetWidth(width);
    bar_.RecalcSize(&frame_);
    frame_.RecalcLayout();
  }
  // Gives caption and image as one string: "Alpha#1" for a full tab, "#2" for one shrunk to its
  // icon. The image starts at -1, so a value that was never filled in would show.
  std::string TabText(int i) {
    char buf[64] = "";
    TCITEM ti{TCIF_TEXT | TCIF_IMAGE, 0, 0, buf, sizeof buf, -1, 0};
    tabs().GetItem(i, &ti);
    return std::string(buf) + "#" + std::to_string(ti.iImage);
  }
  CTreeTabCtrl& tabs() { return bar_.m_wndTabCtrl; }
  // IsWindowVisible also needs every parent to be visible, so the count means something only while
  // the bar itself is shown.
  int Visible() {
    int n = 0;
    for (int i = 0; i < tabs().GetCount(); ++i) n += ::IsWindowVisible(tabs().GetTreeAt(i)) ? 1 : 0;
    return n;
  }
  std::filesystem::path home_;
  CFrameWnd frame_;
  CWnd view_;
  CProjDlgBar bar_;
  HICON icon_ = nullptr;
};

TEST_F(ProjFixture, TabsShrinkToIconsWhenTheyNoLongerFitAndComeBack) {
  ASSERT_TRUE(IsWindow(tabs().m_hWnd));
  // Sized directly instead of through the bar, so the width DoTabSizing compares is known exactly.
  tabs().MoveWindow(0, 0, 250, 200);
  for (const char* c : {"Components Library", "Diagram Outline", "Running Queues"}) bar_.AddTreePage(c, icon_);
  ASSERT_GT(tabs().m_nTabWidthSum, 250);  // the three captions need more than the control has
  EXPECT_EQ(TabText(0), "Components Library#1");
  EXPECT_EQ(TabText(1), "#2");
  EXPECT_EQ(TabText(2), "#3");
  // Choosing another tab moves the caption to it.
  EXPECT_TRUE(bar_.ActivateTreeCtrl(tabs().GetTreeAt(2)));
  EXPECT_EQ(TabText(0), "#1");
  EXPECT_EQ(TabText(2), "Running Queues#3");
  // The same sum DoTabSizing compares with the width. The steps below try both sides of the limit:
  // exactly this width keeps the icons, one pixel more brings the captions back.
  const int need = tabs().m_nTabWidthSum + 2 * tabs().m_nBorderWidth;
  tabs().MoveWindow(0, 0, need, 200);  // not more than needed: still icons
  EXPECT_EQ(TabText(1), "#2");
  tabs().MoveWindow(0, 0, need + 1, 200);
  EXPECT_EQ(TabText(0), "Components Library#1");
  EXPECT_EQ(TabText(1), "Diagram Outline#2");
  EXPECT_EQ(TabText(2), "Running Queues#3");
  tabs().MoveWindow(0, 0, 200, 200);
  EXPECT_EQ(TabText(0), "#1");
}

TEST_F(ProjFixture, PagesActivateReplaceAndStartAfresh) {
  DockLeft(200);
  HWND first = bar_.AddTreePage("One", icon_);
  HWND tab = nullptr;
  int id = -1;
  ASSERT_TRUE(bar_.AddTreePage("Two", icon_, &tab, &id));
  EXPECT_EQ(tab, tabs().m_hWnd);
  // The control id equals the page index, so the second page has 1.
  EXPECT_EQ(id, 1);
  EXPECT_EQ(tabs().GetActiveTree(), first);  // the first page added is active
  EXPECT_EQ(Visible(), 1);
  EXPECT_EQ(tabs().FindTree(tabs().GetTreeAt(1)), 1);
  EXPECT_EQ(tabs().GetTreeAt(2), nullptr);

  // A window that is no page changes nothing.
  EXPECT_FALSE(bar_.ActivateTreeCtrl(view_.m_hWnd));
  // The cast picks the HWND overload; a bare nullptr would fit the CWnd* one as well.
  EXPECT_FALSE(bar_.ActivateTreeCtrl(static_cast<HWND>(nullptr)));
  EXPECT_EQ(tabs().GetActiveTree(), first);
  EXPECT_EQ(tabs().GetCurSel(), 0);

  // Clicking the second tab shows its tree.
  CRect r;
  tabs().GetItemRect(1, &r);
  // Goes through real mouse messages, so the switch comes from the control's own selection and
  // OnClick, which also moves the focus to the tree.
  parvane::gui::ClickAt(tabs().m_hWnd, r.CenterPoint());
  parvane::gui::PumpMessages();
  EXPECT_EQ(tabs().GetActiveTree(), tabs().GetTreeAt(1));
  EXPECT_EQ(Visible(), 1);
  EXPECT_EQ(GetFocus(), tabs().GetTreeAt(1));

  // Replacing the active tree.
  HWND old = tabs().GetTreeAt(1);
  // Starts hidden, under the frame and without a control id, so the parent, id and visibility
  // checked below can only come from ReplaceTree.
  HWND fresh = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD, 0, 0, 10, 10, frame_.m_hWnd, nullptr, nullptr, nullptr);
  // With two pages, 2 is the first index out of range. Both refused calls must leave the tree
  // unused for the valid one that follows.
  EXPECT_FALSE(bar_.ReplaceTreeCtrl(2, fresh));
  EXPECT_FALSE(bar_.ReplaceTreeCtrl(-1, fresh));
  EXPECT_TRUE(bar_.ReplaceTreeCtrl(1, fresh));
  EXPECT_EQ(tabs().GetActiveTree(), fresh);
  EXPECT_EQ(GetParent(fresh), tabs().m_hWnd);
  EXPECT_EQ(GetDlgCtrlID(fresh), 1);
  EXPECT_TRUE(IsWindowVisible(fresh));
  EXPECT_FALSE(IsWindowVisible(old));
  EXPECT_EQ(GetDlgCtrlID(old), 1000);
  EXPECT_EQ(GetParent(old), nullptr);
  // The control no longer holds this tree, so RemovePages would not destroy it.
  DestroyWindow(old);

  // All pages go; the next two start the control over.
  bar_.RemovePages();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(tabs().GetItemCount(), 0);
  // Only the image from the bitmap is left; the icons of both pages are gone.
  EXPECT_EQ(tabs().m_imageList.GetImageCount(), 1);
  EXPECT_EQ(tabs().m_nTabWidthSum, 0);
  EXPECT_EQ(tabs().GetActiveTree(), nullptr);
  HWND again = bar_.AddTreePage("Alpha", icon_);
  bar_.AddTreePage("Beta", icon_);
  EXPECT_EQ(tabs().GetActiveTree(), again);
  EXPECT_EQ(GetDlgCtrlID(again), 0);
  EXPECT_EQ(tabs().GetCurSel(), 0);
  EXPECT_EQ(TabText(0).substr(0, 6), "Alpha#");
  EXPECT_EQ(TabText(0).substr(6), "1");
  // The bitmap's image and one icon for each of the two new pages.
  EXPECT_EQ(tabs().m_imageList.GetImageCount(), 3);
}

struct ChoiceCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  UINT command;
  int index;  // -1: no choice record
};
class TreeMenuTest : public ProjFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TreeMenuTest, RecordsReachTheMainProgramByteForByte) {
  const ChoiceCase& c = GetParam();
  DockLeft(200);
  bar_.AddTreePage("One", icon_);
  HWND tree = bar_.AddTreePage("Two", icon_);
  // The second page is used because its id is 1; an id of 0 would look the same as a field nobody
  // filled in.
  ASSERT_TRUE(bar_.ActivateTreeCtrl(tree));
  g_old_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(tabs().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListeningProc)));
  // Set before the click, because the menu opens and takes its choice while the mouse messages are
  // being handled.
  parvane::gui::ScriptMenuChoices({c.command});
  CPoint at(20, 30);
  parvane::gui::MouseDownAt(tree, at, VK_RBUTTON);
  parvane::gui::MouseUpAt(tree, at, VK_RBUTTON);
  parvane::gui::PumpMessages();
  // Restored before the first assertion, since a failing ASSERT leaves the test at once.
  SetWindowLongPtr(tabs().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old_proc));

  // The query is sent whatever is chosen; the choice record follows only for ids 100 to 124.
  ASSERT_EQ(g_records.size(), c.index >= 0 ? 2u : 1u);
  CPoint screen = at;
  ClientToScreen(tree, &screen);
  const std::vector<uint8_t>& q = g_records[0];
  ASSERT_EQ(q.size(), sizeof(TreeMenuQuery));
  HMENU menu;
  // The handle is not known beforehand, so it is taken from the record at its fixed offset and put
  // into the expected bytes.
  std::memcpy(&menu, q.data() + 32, sizeof menu);
  // Starting from zeros makes the comparison cover the gaps as well: bytes 20 to 23 and 26 to 31
  // must be 0.
  std::vector<uint8_t> want(sizeof(TreeMenuQuery), 0);
  Put(want, 0, tree);
  Put<uint64_t>(want, 8, 1);  // the tree's control id
  Put<int32_t>(want, 16, -498);
  Put<uint16_t>(want, 24, sizeof(TreeMenuQuery));
  Put(want, 32, menu);
  Put<int32_t>(want, 40, 0);
  Put<int32_t>(want, 44, 100);
  Put<int32_t>(want, 48, 125);
  Put<uint32_t>(want, 52, 0);
  Put<int32_t>(want, 56, screen.x);
  Put<int32_t>(want, 60, screen.y);
  EXPECT_EQ(q, want);
  EXPECT_FALSE(IsMenu(menu));  // destroyed after tracking

  if (c.index >= 0) {
    std::vector<uint8_t> choice(sizeof(TreeMenuChoice), 0);
    Put(choice, 0, tree);
    Put<uint64_t>(choice, 8, 1);
    Put<int32_t>(choice, 16, -497);
    Put<uint16_t>(choice, 24, sizeof(TreeMenuChoice));
    // The offset from the first id, so command 107 must arrive as 7.
    Put<int32_t>(choice, 28, c.index);
    EXPECT_EQ(g_records[1], choice);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, TreeMenuTest,
                         ::testing::Values(ChoiceCase{"First", 100, 0}, ChoiceCase{"Seventh", 107, 7},
                                           ChoiceCase{"Last", 124, 24}, ChoiceCase{"PastTheRange", 125, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjFixture, ContextMenuOfAHiddenTreeIsIgnored) {
  DockLeft(200);
  HWND first = bar_.AddTreePage("One", icon_);
  bar_.AddTreePage("Two", icon_);
  g_old_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(tabs().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListeningProc)));
  HWND second = tabs().GetTreeAt(1);
  // The message is sent directly because a hidden tree cannot be clicked. OnContextMenu returns
  // before any query, so nothing is recorded.
  tabs().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(second), MAKELPARAM(5, 5));
  EXPECT_TRUE(g_records.empty());
  // The first page is still the active one, so the same message now yields exactly one query.
  tabs().SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(first), MAKELPARAM(5, 5));
  EXPECT_EQ(g_records.size(), 1u);
  SetWindowLongPtr(tabs().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old_proc));
}

TEST_F(ProjFixture, TabControlFollowsTheBarDockedAndFloating) {
  DockLeft(200);
  CRect bar, tab;
  bar_.GetClientRect(&bar);
  tabs().GetWindowRect(&tab);
  bar_.ScreenToClient(&tab);
  // The last two values are edges, not a size. Docked left, CalcDynamicLayout leaves 16 at the
  // right and 10 at the bottom.
  EXPECT_EQ(tab, CRect(5, 5, bar.Width() - 16, bar.Height() - 10));
  frame_.FloatControlBar(&bar_, CPoint(200, 200));
  // The floating frame takes a new size, as when a person drags its border.
  bar_.m_sizeFloating = CSize(240, 300);
  bar_.GetParentFrame()->RecalcLayout();
  bar_.GetClientRect(&bar);
  EXPECT_EQ(bar.Size(), CSize(240, 300));
  tabs().GetWindowRect(&tab);
  bar_.ScreenToClient(&tab);
  // Floating, OnSize does the placing and leaves 10 on both sides: a 240 x 300 bar gives edges 230
  // and 290.
  EXPECT_EQ(tab, CRect(5, 5, bar.Width() - 10, bar.Height() - 10));
}

TEST_F(ProjFixture, DestroyingTheBarHandsTheTabControlToTheMainWindow) {
  DockLeft(200);
  bar_.AddTreePage("One", icon_);
  HWND tab = tabs().m_hWnd;
  // Destroys only the bar; the frame lives on as the new parent, and TearDown later destroys the
  // tab control along with it.
  bar_.DestroyWindow();
  ASSERT_TRUE(IsWindow(tab));
  EXPECT_EQ(GetParent(tab), frame_.m_hWnd);
  EXPECT_FALSE(IsWindowVisible(tab));
}

TEST_F(ProjFixture, PicturesOfEveryPlacement) {
  // With the variable set, the pictures are written into the source tree; otherwise they go to the
  // temporary directory that TearDown removes. The test itself checks only that each picture could
  // be saved.
  const char* update = std::getenv("PARVANE_UPDATE_PICTURES");
  std::filesystem::path dir = update ? std::filesystem::path(PARVANE_SOURCE_DIR) / "framebars/project/tests/pictures"
                                     : home_ / "pictures";
  std::filesystem::create_directories(dir);
  struct Place {
    const char* name;
    // 0 stands for floating, as no dock bar has that id.
    UINT side;
  } places[] = {{"left", AFX_IDW_DOCKBAR_LEFT}, {"right", AFX_IDW_DOCKBAR_RIGHT}, {"top", AFX_IDW_DOCKBAR_TOP},
                {"bottom", AFX_IDW_DOCKBAR_BOTTOM}, {"floating", 0}};
  HWND tree = bar_.AddTreePage("Components", icon_);
  bar_.AddTreePage("Diagram", icon_);
  for (const char* item : {"Sources", "Filters", "Sinks"}) {
    TVINSERTSTRUCT is{TVI_ROOT, TVI_LAST, {TVIF_TEXT, nullptr, 0, 0, const_cast<char*>(item), 0, 0, 0, 0, 0}};
    SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is));
  }
  for (const Place& p : places) {
    if (p.side) {
      frame_.DockControlBar(&bar_, p.side);
      bar_.SetWidth(180);
      bar_.SetHeight(120);
      bar_.RecalcSize(&frame_);
      frame_.RecalcLayout();
      // CalcDynamicLayout moves the tab control only for left and right, so here the test places
      // it itself.
      if (p.side == AFX_IDW_DOCKBAR_TOP || p.side == AFX_IDW_DOCKBAR_BOTTOM) tabs().MoveWindow(5, 5, 300, 100);
      ASSERT_TRUE(parvane::gui::SaveWindowPng(frame_.m_hWnd, (dir / (std::string("proj_") + p.name + ".png")).string()));
    } else {
      frame_.FloatControlBar(&bar_, CPoint(200, 150));
      // A floating bar sits in a small frame window of its own, so that window is pictured instead
      // of the main frame.
      ASSERT_TRUE(parvane::gui::SaveWindowPng(bar_.GetParentFrame()->m_hWnd, (dir / "proj_floating.png").string()));
    }
  }
}

}  // namespace
