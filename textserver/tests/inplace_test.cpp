// A container activating a document in place: the in-place frame in the
// container's window with its resize bar, the in-place tool bar on the
// container's frame, all driven through messages. PARVANE_UPDATE_GOLDEN=1
// also writes the picture textserver/tests/pages/inplace.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include "platform/base/clock.h"
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"
#include "textserver/inplace.h"
#include "textserver/resources.h"
#include "textserver/tests/home.h"

namespace {

class InPlaceTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    parvane::SetClock(&clock_);
    textcomp::ProgramSettings().Load();
    ASSERT_TRUE(container_.Create(nullptr, "Diagram", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 420, 320)));
    frame_ = new textcomp::CInPlaceFrame;
    ASSERT_TRUE(frame_->CreateFor(doc_.get(), &container_, CRect(40, 60, 280, 200)));
    ASSERT_TRUE(frame_->OnCreateControlBars(&container_));
    doc_->Load({'o', 'n', 'e', ' ', 't', 'w', 'o'});
    parvane::gui::PumpMessages();
  }
  void TearDown() override {
    doc_.reset();
    delete frame_;
    container_.DestroyWindow();
    parvane::SetClock(nullptr);
    HomeTest::TearDown();
  }
  RECT FrameRect() const {
    RECT r{};
    GetWindowRect(frame_->m_hWnd, &r);
    MapWindowPoints(nullptr, container_.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  parvane::ManualClock clock_{1000, 1767225600};
  CFrameWnd container_;
  std::unique_ptr<textcomp::CPadDoc> doc_ = std::make_unique<textcomp::CPadDoc>();
  textcomp::CInPlaceFrame* frame_ = nullptr;
};

TEST_F(InPlaceTest, TheResizeBarFramesTheViewAndTheToolBarSitsOnTheContainer) {
  HWND bar = GetDlgItem(frame_->m_hWnd, textcomp::kResizeBarId);
  ASSERT_NE(bar, nullptr);
  RECT bar_rc{}, view_rc{};
  GetClientRect(bar, &bar_rc);
  EXPECT_EQ(bar_rc.right, 240);
  EXPECT_EQ(bar_rc.bottom, 140);
  HWND view = doc_->View()->Frame();
  GetWindowRect(view, &view_rc);
  MapWindowPoints(nullptr, frame_->m_hWnd, reinterpret_cast<POINT*>(&view_rc), 2);
  const int b = textcomp::CResizeBar::kBorder;
  EXPECT_EQ(view_rc.left, b);
  EXPECT_EQ(view_rc.top, b);
  EXPECT_EQ(view_rc.right, 240 - b);
  EXPECT_EQ(view_rc.bottom, 140 - b);
  EXPECT_EQ(GetParent(frame_->m_wndToolBar.m_hWnd), container_.m_hWnd);
  EXPECT_EQ(frame_->m_wndToolBar.GetCount(), 3);
  if (std::getenv("PARVANE_UPDATE_GOLDEN"))
    parvane::gui::SaveWindowPng(container_.m_hWnd,
                                std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/pages/inplace.png");
}

// Dragging each handle moves the edges it holds and no other; the new size
// reaches the view and becomes the object's extent.
struct Drag {
  POINT from;  // in the bar, which covers the frame's client area
  POINT by;
  RECT expected;  // the frame in the container afterwards
};
class InPlaceDrag : public InPlaceTest, public ::testing::WithParamInterface<Drag> {};

TEST_P(InPlaceDrag, DraggingTheBorderResizesTheFrameAndTheExtent) {
  HWND bar = GetDlgItem(frame_->m_hWnd, textcomp::kResizeBarId);
  doc_->SetModifiedFlag(false);
  int32_t old_cx = doc_->GetEmbeddedItem()->m_extent.cx;
  const Drag& d = GetParam();
  parvane::gui::MouseDownAt(bar, d.from);
  parvane::gui::PumpMessages();
  parvane::gui::MouseMoveAt(bar, {d.from.x + d.by.x / 2, d.from.y + d.by.y / 2});
  parvane::gui::PumpMessages();
  // The bar moves with the frame, so the end point is where the drag ends on screen.
  POINT end{d.from.x + d.by.x, d.from.y + d.by.y};
  RECT now = FrameRect(), start{40, 60, 280, 200};
  end.x -= now.left - start.left;
  end.y -= now.top - start.top;
  parvane::gui::MouseMoveAt(bar, end);
  parvane::gui::MouseUpAt(bar, end);
  parvane::gui::PumpMessages();
  RECT r = FrameRect();
  EXPECT_EQ(r.left, d.expected.left);
  EXPECT_EQ(r.top, d.expected.top);
  EXPECT_EQ(r.right, d.expected.right);
  EXPECT_EQ(r.bottom, d.expected.bottom);
  EXPECT_EQ(GetCapture(), nullptr);
  if (r.right - r.left != 240) {
    EXPECT_NE(doc_->GetEmbeddedItem()->m_extent.cx, old_cx);
    EXPECT_TRUE(doc_->IsModified());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handles, InPlaceDrag,
    ::testing::Values(Drag{{238, 138}, {30, 20}, {40, 60, 310, 220}},    // bottom-right corner
                      Drag{{1, 70}, {-20, 0}, {20, 60, 280, 200}},       // left side
                      Drag{{120, 1}, {0, 15}, {40, 75, 280, 200}},       // top side, vertical only
                      Drag{{238, 70}, {-500, 0}, {40, 60, 64, 200}},     // no smaller than the border and a little room
                      Drag{{120, 70}, {50, 50}, {40, 60, 280, 200}}));  // inside: the view, not the bar

TEST_F(InPlaceTest, ToolBarButtonsAndKeysReachTheDocumentAndEscapeEndsTheSession) {
  HWND edit = doc_->View()->Edit();
  SendMessage(edit, EM_SETSEL, 0, 3);
  // Cut, the first button, from the container's frame goes to the document.
  RECT cut{};
  frame_->m_wndToolBar.GetItemRect(0, &cut);
  parvane::gui::ClickAt(frame_->m_wndToolBar.m_hWnd, {(cut.left + cut.right) / 2, (cut.top + cut.bottom) / 2});
  parvane::gui::PumpMessages();
  EXPECT_EQ(doc_->View()->GetText(), " two");
  // Keys in the view go through the in-place table.
  SetFocus(edit);
  parvane::gui::KeyDown(VK_CONTROL);
  parvane::gui::Key('Z');
  parvane::gui::KeyUp(VK_CONTROL);
  textcomp::PumpServerMessages();
  EXPECT_EQ(doc_->View()->GetText(), "one two");
  EXPECT_TRUE(doc_->in_place);
  parvane::gui::Key(VK_ESCAPE);
  textcomp::PumpServerMessages();
  EXPECT_FALSE(doc_->in_place);
  EXPECT_FALSE(IsWindowVisible(frame_->m_hWnd));
  EXPECT_FALSE(IsWindowVisible(frame_->m_wndToolBar.m_hWnd));
}

}  // namespace
