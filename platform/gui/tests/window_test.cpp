// Windows, messages, the queue, timers and input state, driven as a person
// or a host would drive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/base/clock.h"
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

namespace {

// One recorded message. The handle is kept as a value and may outlive its window, which the
// destruction test relies on.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// Shared by all recording windows, so its order is the order across windows; Messages() narrows it
// to one.
std::vector<Seen> g_seen;
std::vector<UINT> g_watch;  // messages to record; empty = the usual set

// With g_watch empty, the messages that painting, activation, focus and hit testing stir up are
// left out, and the rest pass. A test that needs one of those names it in g_watch.
bool Watched(UINT m) {
  if (!g_watch.empty()) return std::find(g_watch.begin(), g_watch.end(), m) != g_watch.end();
  return m != WM_NCHITTEST && m != WM_SETCURSOR && m != WM_PAINT && m != WM_NCPAINT && m != WM_ERASEBKGND &&
         m != WM_WINDOWPOSCHANGING && m != WM_WINDOWPOSCHANGED && m != WM_SHOWWINDOW && m != WM_ACTIVATE &&
         m != WM_MOUSEACTIVATE && m != WM_GETTEXT && m != WM_SETFOCUS && m != WM_KILLFOCUS &&
         m != WM_PARENTNOTIFY && m != WM_STYLECHANGED;
}

// The message is recorded before DefWindowProc runs, so anything the default handling sends on to
// another window lands later in g_seen than its cause.
LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (Watched(m)) g_seen.push_back({h, m, w, l});
  return DefWindowProc(h, m, w, l);
}

// Returning -1 from WM_CREATE makes CreateWindowEx fail and return null. That message is not
// recorded; the others go through RecordProc.
LRESULT RefuseCreate(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE) return -1;
  return RecordProc(h, m, w, l);
}

// Gives each test a visible top-level window with one child, id 101, an empty record and a clock
// that moves when the test advances it.
class WindowTest : public ::testing::Test {
 protected:
  // Classes are registered once for the suite, and both share one WNDCLASS, changed between the
  // calls. CS_DBLCLKS is required for WM_LBUTTONDBLCLK to be sent at all.
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "RecordWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.style = CS_DBLCLKS;
    RegisterClass(&wc);
    wc.lpfnWndProc = RefuseCreate;
    wc.lpszClassName = "RefuseWindow";
    RegisterClass(&wc);
  }
  void SetUp() override {
    // The manual clock goes in before any window exists, so that everything timed in the test
    // counts from 1000.
    parvane::SetClock(&clock_);
    g_seen.clear();
    g_watch.clear();
    top_ = CreateWindowEx(0, "RecordWindow", "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 200, 150, nullptr,
                          nullptr, nullptr, nullptr);
    child_ = CreateWindowEx(0, "RecordWindow", "", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, top_,
                            reinterpret_cast<HMENU>(101), nullptr, nullptr);
    // Creation leaves messages both sent and queued; pumping and then clearing lets a test start
    // from an empty record.
    parvane::gui::PumpMessages();
    g_seen.clear();
  }
  // Capture and key state belong to the input system, not to a window, so a test that stopped
  // halfway would hand them to the next one. Destroying top_ takes its children along, which is
  // why tests may leave theirs behind. The clock is detached last because clock_ dies with the
  // fixture.
  void TearDown() override {
    ReleaseCapture();
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON, VK_RBUTTON})
      if (GetAsyncKeyState(vk) < 0) parvane::gui::KeyUp(vk);
    DestroyWindow(top_);
    parvane::gui::PumpMessages();
    parvane::SetClock(nullptr);
  }
  std::vector<UINT> Messages(HWND h) const {
    std::vector<UINT> v;
    for (auto& s : g_seen)
      if (s.hwnd == h) v.push_back(s.msg);
    return v;
  }
  parvane::ManualClock clock_{1000};
  HWND top_ = nullptr, child_ = nullptr;
};

TEST_F(WindowTest, GeometryMapsThroughFramesAndParents) {
  RECT wr, cr;
  ASSERT_TRUE(GetWindowRect(top_, &wr));
  EXPECT_EQ(wr, (RECT{10, 20, 210, 170}));
  GetClientRect(top_, &cr);
  // A sizing frame of 4 on each side and an 18-pixel caption.
  EXPECT_EQ(cr, (RECT{0, 0, 192, 124}));
  POINT p{0, 0};
  ClientToScreen(child_, &p);
  // The child's origin on screen is (19, 48): window position, frame, caption for y, then the
  // child's own offset.
  EXPECT_EQ(p, (POINT{10 + 4 + 5, 20 + 4 + 18 + 6}));
  POINT q{3, 4};
  MapWindowPoints(child_, top_, &q, 1);
  // Mapping from child to parent adds the child's position: (3 + 5, 4 + 6).
  EXPECT_EQ(q, (POINT{8, 10}));
  EXPECT_EQ(GetParent(child_), top_);
  EXPECT_TRUE(IsChild(top_, child_));
  EXPECT_EQ(GetDlgItem(top_, 101), child_);
  EXPECT_EQ(GetDlgCtrlID(child_), 101);
  EXPECT_EQ(WindowFromPoint(p), child_);
  // The inverse of the client calculation: a 192 by 124 client area grows by 8 across and by 8 +
  // 18 down, back to 200 by 150.
  RECT adj{0, 0, 192, 124};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adj.right - adj.left, 200);
  EXPECT_EQ(adj.bottom - adj.top, 150);
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndMayBeRefused) {
  g_watch = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
  HWND h = CreateWindowEx(0, "RecordWindow", "x", WS_CHILD, 0, 0, 30, 30, top_, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(Messages(h), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // Counted after h was made, so an equal count later shows that the refused window left nothing
  // behind.
  size_t before = parvane::gui::WindowCount();
  EXPECT_EQ(CreateWindowEx(0, "RefuseWindow", "", WS_CHILD, 0, 0, 5, 5, top_, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(parvane::gui::WindowCount(), before);
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A child needs a live parent.
  EXPECT_EQ(CreateWindowEx(0, "RecordWindow", "", WS_CHILD, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// The sent message overtakes the one posted before it, while the two posted ones keep their own
// order. PumpMessages returns how many it dispatched, here 2.
TEST_F(WindowTest, SendRunsAtOncePostWaitsForThePump) {
  g_watch = {WM_USER, WM_USER + 1, WM_USER + 2};
  PostMessage(child_, WM_USER + 1, 1, 0);
  SendMessage(child_, WM_USER, 0, 0);
  PostMessage(child_, WM_USER + 2, 2, 0);
  EXPECT_EQ(Messages(child_), (std::vector<UINT>{WM_USER}));
  EXPECT_EQ(parvane::gui::PumpMessages(), 2);
  EXPECT_EQ(Messages(child_), (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

// Destruction runs down the tree and back up: WM_DESTROY reaches the parent before the child,
// WM_NCDESTROY the child before the parent. Afterwards both handles are dead to IsWindow,
// SendMessage and PostMessage, and a new window gets neither value.
TEST_F(WindowTest, StaleHandlesAreRecognisedAndNeverReused) {
  g_watch = {WM_DESTROY, WM_NCDESTROY};
  HWND grand = CreateWindowEx(0, "RecordWindow", "", WS_CHILD, 0, 0, 5, 5, child_, nullptr, nullptr, nullptr);
  PostMessage(child_, WM_USER, 0, 0);
  HWND old_child = child_;
  DestroyWindow(child_);
  std::vector<Seen> order = g_seen;
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0].hwnd, old_child);  // WM_DESTROY parent first
  EXPECT_EQ(order[1].hwnd, grand);
  EXPECT_EQ(order[2].hwnd, grand);      // WM_NCDESTROY children first
  EXPECT_EQ(order[3].hwnd, old_child);
  EXPECT_FALSE(IsWindow(old_child));
  EXPECT_FALSE(IsWindow(grand));
  EXPECT_EQ(SendMessage(old_child, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(old_child, WM_USER, 0, 0));
  parvane::gui::PumpMessages();  // the message already queued goes nowhere
  HWND fresh = CreateWindowEx(0, "RecordWindow", "", WS_CHILD, 0, 0, 5, 5, top_, nullptr, nullptr, nullptr);
  EXPECT_NE(fresh, old_child);
  EXPECT_NE(fresh, grand);
  // Points the fixture at a live window again in place of the destroyed one.
  child_ = fresh;
}

WNDPROC g_old_proc = nullptr;
int g_sub_calls = 0;
// Adds 42 to what the old procedure returns for WM_USER. RecordProc passes that message to
// DefWindowProc, which yields 0, so the sender sees exactly 42 and the record still gets its
// entry.
LRESULT SubProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    ++g_sub_calls;
    return 42 + CallWindowProc(g_old_proc, h, m, w, l);
  }
  return CallWindowProc(g_old_proc, h, m, w, l);
}

TEST_F(WindowTest, SubclassingSeesMessagesFirstAndPassesThemOn) {
  g_watch = {WM_USER};
  // SetWindowLongPtr returns the procedure it replaced, which SubProc needs for passing messages
  // on; the next line checks that it is RecordProc.
  g_old_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(child_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubProc)));
  EXPECT_EQ(g_old_proc, RecordProc);
  EXPECT_EQ(SendMessage(child_, WM_USER, 0, 0), 42);
  EXPECT_EQ(g_sub_calls, 1);
  EXPECT_EQ(Messages(child_).size(), 1u);
}

// The captured move is reported in the capturing window's client coordinates. The point is at 100
// + 5 in the parent and child_ starts at 5, so x is 100 although child_ is just 50 wide.
TEST_F(WindowTest, CaptureTakesTheMouseAndItsLossIsAnnounced) {
  HWND other = CreateWindowEx(0, "RecordWindow", "", WS_CHILD | WS_VISIBLE, 100, 60, 40, 40, top_, nullptr, nullptr, nullptr);
  g_watch = {WM_MOUSEMOVE, WM_CAPTURECHANGED};
  g_seen.clear();
  SetCapture(child_);
  parvane::gui::MouseMoveAt(other, {5, 5});  // over the other window
  parvane::gui::PumpMessages();
  ASSERT_EQ(Messages(child_), (std::vector<UINT>{WM_MOUSEMOVE}));
  // Client coordinates of the capturing window, outside its own area.
  EXPECT_EQ(GET_X_LPARAM(g_seen[0].lp), 100 + 5 - 5);
  EXPECT_TRUE(Messages(other).empty());
  g_seen.clear();
  SetCapture(other);
  // The loser is told during SetCapture itself, with no pump in between, and lParam names the new
  // holder.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].hwnd, child_);
  EXPECT_EQ(g_seen[0].msg, WM_CAPTURECHANGED);
  EXPECT_EQ(reinterpret_cast<HWND>(g_seen[0].lp), other);
  g_seen.clear();
  DestroyWindow(other);  // destroying the holder releases the capture
  EXPECT_EQ(GetCapture(), nullptr);
}

// The window losing the focus hears first, with the gaining window in wParam, then the gaining
// one. SetFocus returns the previous holder, and destroying the holder leaves no focus at all.
TEST_F(WindowTest, FocusMovesWithItsPairOfMessages) {
  HWND other = CreateWindowEx(0, "RecordWindow", "", WS_CHILD | WS_VISIBLE, 100, 60, 40, 40, top_, nullptr, nullptr, nullptr);
  g_watch = {WM_SETFOCUS, WM_KILLFOCUS};
  SetFocus(child_);
  g_seen.clear();
  EXPECT_EQ(SetFocus(other), child_);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].hwnd, child_);
  EXPECT_EQ(g_seen[0].msg, WM_KILLFOCUS);
  EXPECT_EQ(reinterpret_cast<HWND>(g_seen[0].wp), other);
  EXPECT_EQ(g_seen[1].hwnd, other);
  EXPECT_EQ(g_seen[1].msg, WM_SETFOCUS);
  EXPECT_EQ(GetFocus(), other);
  DestroyWindow(other);
  EXPECT_EQ(GetFocus(), nullptr);
}

// Covers two views of the keyboard. GetAsyncKeyState changes as soon as the key goes down;
// GetKeyState changes when the key's message is taken from the queue, so it lags until the pump.
TEST_F(WindowTest, KeysReachTheFocusWithStateAndCharacters) {
  SetFocus(child_);
  g_watch = {WM_CHAR};
  // Upper case B and the question mark need Shift, so this also shows that TypeText presses it and
  // lets it go.
  parvane::gui::TypeText("aB?");
  std::string typed;
  for (auto& s : g_seen)
    if (s.hwnd == child_) typed += static_cast<char>(s.wp);
  EXPECT_EQ(typed, "aB?");
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // released again
  parvane::gui::KeyDown(VK_CONTROL);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);  // the program sees it with its message
  parvane::gui::PumpMessages();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  g_seen.clear();
  parvane::gui::Key('C');
  parvane::gui::PumpMessages();
  parvane::gui::KeyUp(VK_CONTROL);
  parvane::gui::PumpMessages();
  ASSERT_EQ(g_seen.size(), 1u);
  // With Control held, a letter's character is its code's low five bits: 'C' is 0x43, which gives
  // 3.
  EXPECT_EQ(g_seen[0].wp, 3u);  // Ctrl+C
}

TEST_F(WindowTest, TimersFireFromTheInjectedClockAndCoalesce) {
  g_watch = {WM_TIMER};
  ASSERT_EQ(SetTimer(child_, 7, 100, nullptr), 7u);
  parvane::gui::PumpMessages();
  // One millisecond short of the period must yield nothing; the next single step reaches 100 and
  // fires.
  clock_.Advance(99);
  parvane::gui::PumpMessages();
  EXPECT_TRUE(g_seen.empty());
  clock_.Advance(1);
  parvane::gui::PumpMessages();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].wp, 7u);
  clock_.Advance(1000);  // ten periods late: one message, as on the platform
  parvane::gui::PumpMessages();
  EXPECT_EQ(g_seen.size(), 2u);
  EXPECT_TRUE(KillTimer(child_, 7));
  clock_.Advance(1000);
  parvane::gui::PumpMessages();
  EXPECT_EQ(g_seen.size(), 2u);
  // The timer is already gone, so a second KillTimer reports failure.
  EXPECT_FALSE(KillTimer(child_, 7));
}

int g_proc_timer_calls = 0;
void TimerCallback(HWND, UINT, UINT_PTR, DWORD) { ++g_proc_timer_calls; }

TEST_F(WindowTest, TimerFailureInjectionAndCallbacks) {
  // The injected failure is used up by one SetTimer call, which returns 0; the call after it
  // succeeds.
  parvane::gui::FailNextTimers(1);
  EXPECT_EQ(SetTimer(child_, 1, 200, nullptr), 0u);
  // Without a window the id passed in is ignored and a fresh one is returned. That returned id is
  // what KillTimer needs.
  UINT_PTR id = SetTimer(nullptr, 0, 50, TimerCallback);
  EXPECT_NE(id, 0u);
  clock_.Advance(50);
  parvane::gui::PumpMessages();
  EXPECT_EQ(g_proc_timer_calls, 1);
  KillTimer(nullptr, id);
  // A destroyed window's timers go with it.
  SetTimer(child_, 2, 10, nullptr);
  DestroyWindow(child_);
  parvane::gui::PumpMessages();
  clock_.Advance(100);
  EXPECT_EQ(parvane::gui::PumpMessages(), 0);
}

TEST_F(WindowTest, ClicksGoToTheWindowUnderThePoint) {
  g_watch = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
  parvane::gui::ClickAt(child_, {7, 8});
  ASSERT_EQ(Messages(child_), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(GET_X_LPARAM(g_seen[0].lp), 7);
  EXPECT_EQ(GET_Y_LPARAM(g_seen[0].lp), 8);
  EXPECT_TRUE(g_seen[0].wp & MK_LBUTTON);
  // A second click 100 ms later at the same point counts as a double click, so the third message
  // is WM_LBUTTONDBLCLK in place of a button down, and an ordinary button up follows it.
  clock_.Advance(100);
  parvane::gui::ClickAt(child_, {7, 8});
  EXPECT_EQ(Messages(child_).back(), WM_LBUTTONUP);
  EXPECT_EQ(Messages(child_)[2], WM_LBUTTONDBLCLK);
  g_seen.clear();
  EnableWindow(child_, FALSE);  // a disabled child leaves the click to its parent
  parvane::gui::ClickAt(child_, {7, 8});
  EXPECT_TRUE(Messages(child_).empty());
  EXPECT_EQ(Messages(top_).size(), 2u);
}

// DefWindowProc in the child sends WM_CONTEXTMENU on to the parent. wParam still names the child
// that was clicked, and the position is in screen coordinates: client x 3 becomes 10 + 4 + 5 + 3 =
// 22.
TEST_F(WindowTest, RightButtonUpBecomesAContextMenuPassedToTheParent) {
  g_watch = {WM_CONTEXTMENU};
  parvane::gui::ClickAt(child_, {3, 3}, VK_RBUTTON);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].hwnd, child_);
  EXPECT_EQ(g_seen[1].hwnd, top_);
  EXPECT_EQ(reinterpret_cast<HWND>(g_seen[1].wp), child_);
  POINT p{3, 3};
  ClientToScreen(child_, &p);
  EXPECT_EQ(GET_X_LPARAM(g_seen[1].lp), p.x);
}

TEST_F(WindowTest, ScrollThumbDragGivesFull32BitPositions) {
  HWND h = CreateWindowEx(0, "RecordWindow", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 60, 0, 100, 116, top_, nullptr, nullptr, nullptr);
  // Fields after the mask are minimum, maximum, page, position and track position. A range of a
  // million makes a drag reach positions that do not fit in 16 bits.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000000, 10, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  RECT wr;
  GetWindowRect(h, &wr);
  g_watch = {WM_VSCROLL};
  g_seen.clear();
  // Arrow at the bottom: one line down, then the end of scrolling.
  parvane::gui::Click({wr.right - 8, wr.bottom - 8});
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(LOWORD(g_seen[0].wp), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(g_seen[1].wp), SB_ENDSCROLL);
  g_seen.clear();
  // Drag the thumb from the top of the track to three quarters of the way.
  parvane::gui::MouseDown({wr.right - 8, wr.top + 16 + 3});
  parvane::gui::PumpMessages();
  parvane::gui::MouseMove({wr.right - 8, wr.top + 16 + 3 + 60});
  parvane::gui::PumpMessages();
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(LOWORD(g_seen.back().wp), SB_THUMBTRACK);
  // SIF_TRACKPOS reads the full position during a drag, where the message carries its low 16 bits
  // alone.
  SCROLLINFO tr{sizeof tr, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_VERT, &tr);
  EXPECT_GT(tr.nTrackPos, 65535);  // beyond what the 16-bit field can carry
  EXPECT_EQ(HIWORD(g_seen.back().wp), static_cast<WORD>(tr.nTrackPos & 0xFFFF));
  parvane::gui::MouseUp({wr.right - 8, wr.top + 16 + 3 + 60});
  parvane::gui::PumpMessages();
  // At least one SB_THUMBTRACK from the drag, then SB_THUMBPOSITION and SB_ENDSCROLL from the
  // release. The drag holds the mouse capture, which must be given up by then.
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(LOWORD(g_seen[g_seen.size() - 2].wp), SB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(g_seen.back().wp), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
}

// With range 0 to 99 and page 10, the requested 500 is cut to 99 - 10 + 1 = 90, the last position
// that still shows a full page; -4 is raised to the minimum 0.
TEST_F(WindowTest, ScrollPositionsStayInsideTheRange) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 500, 0};
  SetScrollInfo(child_, SB_HORZ, &si, FALSE);
  EXPECT_EQ(GetScrollPos(child_, SB_HORZ), 90);  // max - page + 1
  SetScrollPos(child_, SB_HORZ, -4, FALSE);
  EXPECT_EQ(GetScrollPos(child_, SB_HORZ), 0);
}

struct MulDivCase {
  int a, b, c, expected;
};
class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};
TEST_P(MulDivTest, RoundsHalfAwayFromZero) {
  auto p = GetParam();
  EXPECT_EQ(MulDiv(p.a, p.b, p.c), p.expected);
}
// 10 * 3 / 4 is 7.5 and becomes 8, its negative -8. Division by zero and a result beyond int both
// give -1. In 2000000000 * 3 / 4 the product overflows 32 bits but the result fits, so the product
// has to be formed in 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         ::testing::Values(MulDivCase{10, 3, 4, 8}, MulDivCase{-10, 3, 4, -8}, MulDivCase{10, 3, -4, -8},
                                           MulDivCase{7, 1, 2, 4}, MulDivCase{5, 1, 3, 2}, MulDivCase{1, 1, 0, -1},
                                           MulDivCase{2000000000, 2, 1, -1}, MulDivCase{2000000000, 3, 4, 1500000000},
                                           MulDivCase{-7, 1, 2, -4}));

}  // namespace
