// Playback: the caller's media windows and the library's playback window,
// driven through messages, menus and dialogs as a person would.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "animation/vrnavi95.h"
#include "platform/base/clock.h"
#include "platform/gui/common.h"
#include "platform/gui/menu.h"
#include "platform/vfw/tests/frames.h"

using namespace parvane::vfw;
using vfwtest::DibFrame;
using vfwtest::MakeFrame;

namespace {

// An 8-bit movie of solid frames whose colour comes from palette changes:
// red, then green, then blue.
std::string RecordColours(const std::string& path, int frames = 3) {
  // The scripted answer stands in for a person at the compressor dialog. With kHandlerDIB the
  // frames are stored uncompressed, so their solid colours come back exactly.
  ScriptCompressorChoices({CompressorAnswer{kHandlerDIB}});
  EXPECT_EQ(SetAVICompressionOptions(nullptr), 0);
  DibFrame f = MakeFrame(16, 16, 8, 0);
  // Every pixel holds index 1, so the colour of the whole picture depends on palette entry 1
  // alone.
  std::memset(f.bits(), 1, f.bits_size());
  // RGBQUAD lists blue, green, red and a reserved byte, so {0, 0, 255, 0} is red.
  const RGBQUAD colours[] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  // Entry 1 must be red before InitAVIStream, because the stream's format takes its palette from
  // this header and frame 0 gets no palette change of its own.
  f.palette()[1] = colours[0];
  EXPECT_EQ(InitAVIStream(f.header(), path.c_str(), 10), AVIERR_OK);
  for (int i = 0; i < frames; ++i) {
    f.palette()[1] = colours[i % 3];
    // Each frame after the first is preceded by a palette change. With 3 frames the changes are
    // green and blue; with 5 they go on to red (3 % 3 = 0) and green (4 % 3 = 1).
    if (i > 0) {
      EXPECT_EQ(ChangePaletteAVIStream(f.header()), AVIERR_OK);
    }
    EXPECT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  }
  CloseAVIStream();
  return path;
}

// Counts the pixels of the captured window that match c, with the top byte masked off on both
// sides. The movies have 16 x 16 = 256 pixels, so the tests ask for more than 200 rather than for
// an exact count.
int CountColour(HWND w, COLORREF c) {
  parvane::gui::Raster r;
  EXPECT_TRUE(parvane::gui::CaptureWindow(w, &r));
  int n = 0;
  for (uint32_t p : r.pixels) n += (p & 0xFFFFFFu) == (c & 0xFFFFFFu);
  return n;
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Gives each test an owner window, a clock that moves only when told to, and two movies of
// different length, so that a length of 3 or 5 tells which one is open.
class PlaybackTest : public testing::Test {
 protected:
  void SetUp() override {
    parvane::SetClock(&clock_);
    vrnavi95::ResetForTesting();
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "AnimOwner";
    RegisterClass(&wc);
    owner_ = CreateWindowEx(0, "AnimOwner", "engine", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    // The process id keeps test processes that run at the same time from overwriting or removing
    // each other's movies.
    base_ = testing::TempDir() + "play_" + std::to_string(getpid()) + "_";
    first_ = RecordColours(base_ + "a.avi", 3);
    second_ = RecordColours(base_ + "b.avi", 5);
  }
  void TearDown() override {
    vrnavi95::ResetForTesting();
    if (IsWindow(owner_)) DestroyWindow(owner_);
    parvane::gui::PumpMessages();
    std::remove(first_.c_str());
    std::remove(second_.c_str());
    // The clock is a member of the fixture, so the library must let go of it before the fixture is
    // destroyed. The device count comes last, so a device left open by any test shows up here.
    parvane::SetClock(nullptr);
    EXPECT_EQ(OpenDeviceCount(), 0);
  }
  static LRESULT Length(HWND w) { return SendMessage(w, MCIWNDM_GETLENGTH, 0, 0); }
  static std::string Caption(HWND w) {
    char buf[64] = "";
    GetWindowText(w, buf, sizeof buf);
    return buf;
  }
  // Answers the menu with 0, which chooses no command, then reads back the items of the menu that
  // was just tracked. The answer has to be scripted before the button's command is sent, since the
  // menu is shown during that call.
  std::vector<std::string> ShownMenu(HWND w) {
    parvane::gui::ScriptMenuChoices({0});
    SendMessage(w, WM_COMMAND, kMciWndMenuButton, 0);
    std::vector<std::string> texts;
    for (const auto& item : parvane::gui::LastTrackedMenu()) texts.push_back(item.text);
    return texts;
  }
  parvane::ManualClock clock_{1000};
  HWND owner_ = nullptr;
  std::string base_, first_, second_;
};

TEST_F(PlaybackTest, PlaybackWindowOpensReusesAndQuits) {
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(0x4000);
  EXPECT_EQ(MCIWindowCreate(owner_, inst), 1);
  EXPECT_EQ(vrnavi95::PlaybackWindow(), nullptr);  // nothing made yet
  ASSERT_EQ(MCIWindowOpen(first_.c_str()), 0);
  HWND w = vrnavi95::PlaybackWindow();
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(Caption(w), "Playback");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE)), 0x90CF0000u);
  EXPECT_EQ(GetParent(w), owner_);
  EXPECT_EQ(Length(w), 3);
  EXPECT_GT(CountColour(w, RGB(255, 0, 0)), 200);

  // A second open restores the same window and shows the new movie.
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_EQ(MCIWindowOpen(second_.c_str()), 0);
  EXPECT_EQ(vrnavi95::PlaybackWindow(), w);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(Length(w), 5);
  EXPECT_EQ(MCIWindowOpen(nullptr), 0);  // no file: shown as it is
  EXPECT_EQ(Length(w), 5);

  // Closing closes the window's device; the window stays. The second close
  // of that device, to the command interface, finds it closed already.
  EXPECT_EQ(MCIWindowClose(), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETDEVICEID, 0, 0), 0);
  EXPECT_EQ(MCIWindowClose(), 0u);  // no device now
  EXPECT_TRUE(IsWindow(w));

  EXPECT_EQ(MCIWindowQuit(), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(vrnavi95::PlaybackWindow(), nullptr);
  // Quitting again with no window left also returns 0. The open that follows has to make a new
  // window, because the old handle is dead; w is kept only for the comparison.
  EXPECT_EQ(MCIWindowQuit(), 0);
  ASSERT_EQ(MCIWindowOpen(first_.c_str()), 0);
  EXPECT_NE(vrnavi95::PlaybackWindow(), w);
}

TEST_F(PlaybackTest, UserClosingTheWindowForgetsIt) {
  MCIWindowCreate(owner_, nullptr);
  ASSERT_EQ(MCIWindowOpen(first_.c_str()), 0);
  HWND w = vrnavi95::PlaybackWindow();
  // The close is posted, not sent, so nothing happens until the messages are pumped. The library
  // must then notice that its window has gone, without any call to MCIWindowQuit.
  PostMessage(w, WM_CLOSE, 0, 0);
  parvane::gui::PumpMessages();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(vrnavi95::PlaybackWindow(), nullptr);
  EXPECT_EQ(OpenDeviceCount(), 0);
  EXPECT_EQ(MCIWindowClose(), 0u);
}

TEST_F(PlaybackTest, WindowOfAnotherOwnerIsLeftAlone) {
  MCIWindowCreate(owner_, nullptr);
  ASSERT_EQ(MCIWindowOpen(first_.c_str()), 0);
  HWND first = vrnavi95::PlaybackWindow();
  HWND other = CreateWindowEx(0, "AnimOwner", "other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  // Naming another owner makes the library stop treating the first window as its own. Close and
  // quit then return 0 without touching it, and the next open makes a second window under the new
  // owner.
  MCIWindowCreate(other, nullptr);
  EXPECT_EQ(MCIWindowClose(), 0u);
  EXPECT_EQ(MCIWindowQuit(), 0);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(Length(first), 3);  // its device untouched
  ASSERT_EQ(MCIWindowOpen(second_.c_str()), 0);
  HWND second = vrnavi95::PlaybackWindow();
  EXPECT_NE(second, first);
  EXPECT_EQ(GetParent(second), other);
  MCIWindowQuit();
  EXPECT_TRUE(IsWindow(first));
  // MCIWindowQuit removed only the second window, so the first must be destroyed here; its device
  // would otherwise still be open when TearDown counts them.
  DestroyWindow(first);
  DestroyWindow(other);
}

// The media window's own menu as the playback window shows it: the Open,
// Copy and Command items renamed in place, identifiers kept.
TEST_F(PlaybackTest, PlaybackMenuIsRenamed) {
  MCIWindowCreate(owner_, nullptr);
  ASSERT_EQ(MCIWindowOpen(nullptr), 0);
  HWND w = vrnavi95::PlaybackWindow();
  // With no movie open the menu holds the single Open item, already renamed.
  EXPECT_EQ(ShownMenu(w), std::vector<std::string>{"&Open..."});
  SendMessage(w, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(first_.c_str()));
  EXPECT_EQ(ShownMenu(w), (std::vector<std::string>{"View", "Speed", "", "&Open...", "Close", "", "&Copy",
                                                    "Configure", "Co&mmand..."}));
  auto items = parvane::gui::LastTrackedMenu();
  EXPECT_EQ(items[3].id, IDM_MCIWND_OPEN);
  EXPECT_EQ(items[6].id, IDM_MCIWND_COPY);
  EXPECT_EQ(items[8].id, IDM_MCIWND_COMMAND);
  EXPECT_TRUE(items[8].state & MF_GRAYED);

  // A caller's media window keeps the texts of its class.
  HWND mine = nullptr;
  AnimationWindowCreate(owner_, nullptr, 0, 0, WS_CHILD | WS_VISIBLE, nullptr, &mine);
  EXPECT_EQ(ShownMenu(mine), std::vector<std::string>{"Open"});
}

struct MenuCase {
  int items;
  std::vector<int> renamed;  // positions of Open, Copy, Command (or -1)
};
class MenuLayouts : public PlaybackTest, public testing::WithParamInterface<MenuCase> {};

// Sends WM_INITMENUPOPUP with menus built here, so that item counts can be tried which the media
// window itself may not show. Renaming goes by count and position, not by the items' texts or
// identifiers.
TEST_P(MenuLayouts, RenamesByItemCount) {
  MCIWindowCreate(owner_, nullptr);
  ASSERT_EQ(MCIWindowOpen(nullptr), 0);
  HWND w = vrnavi95::PlaybackWindow();
  const MenuCase& c = GetParam();
  // The high word of LPARAM tells whether the popup is the window menu. With 1 there, even a menu
  // of a known item count must keep its texts.
  for (LPARAM window_menu : {0, 1}) {
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < c.items; ++i) AppendMenu(menu, MF_STRING, 500 + i, ("item" + std::to_string(i)).c_str());
    SendMessage(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), window_menu << 16);
    const char* names[] = {"&Open...", "&Copy", "Co&mmand..."};
    for (int i = 0; i < c.items; ++i) {
      char text[32];
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::string want = "item" + std::to_string(i);
      // For the 5-item case position 3 is expected to read "&Copy" in an ordinary popup and
      // "item3" in the window menu. A position of -1 matches no item.
      for (int k = 0; k < 3; ++k)
        if (!window_menu && c.renamed[k] == i) want = names[k];
      EXPECT_EQ(text, want) << c.items << " items, position " << i << ", window menu " << window_menu;
      EXPECT_EQ(GetMenuItemID(menu, i), static_cast<UINT>(500 + i));
    }
    DestroyMenu(menu);
  }
}

// Counts of 1, 5, 9 and 10 are known layouts; from 9 to 10 items each renamed position moves down
// by one. Menus of 7 and 4 items must stay as they are.
INSTANTIATE_TEST_SUITE_P(Playback, MenuLayouts,
                         testing::Values(MenuCase{1, {0, -1, -1}}, MenuCase{5, {0, 3, 4}}, MenuCase{9, {3, 6, 8}},
                                         MenuCase{10, {4, 7, 9}}, MenuCase{7, {-1, -1, -1}},
                                         MenuCase{4, {-1, -1, -1}}));

TEST_F(PlaybackTest, OpenCommandShowsTheLibrarysDialog) {
  MCIWindowCreate(owner_, nullptr);
  ASSERT_EQ(MCIWindowOpen(nullptr), 0);
  HWND w = vrnavi95::PlaybackWindow();
  parvane::gui::ClearShownCommonDialogs();
  // The first dialog is cancelled and the second picks the 5-frame movie, so the length is 0 after
  // the first pass and 5 after the second.
  parvane::gui::ScriptFileDialogs({std::nullopt, parvane::gui::FileAnswer{second_}});
  for (int i = 0; i < 2; ++i) {
    parvane::gui::ScriptMenuChoices({IDM_MCIWND_OPEN});
    parvane::gui::ClickAt(GetDlgItem(w, kMciWndMenuButton), {5, 5});
    parvane::gui::PumpMessages();
    EXPECT_EQ(Length(w), i == 0 ? 0 : 5);
  }
  const auto& shown = parvane::gui::ShownCommonDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, "open");
  EXPECT_EQ(shown[0].title, "Open AVI");
  EXPECT_EQ(shown[0].filter, "Video for Windows(*.avi)|*.avi");
  EXPECT_EQ(shown[0].filter_index, 1u);
  EXPECT_EQ(shown[0].flags, 0x1800u);
}

// Frames step on the timer; each palette change recolours the next frame.
TEST_F(PlaybackTest, PlaysFramesWithTheirPaletteChanges) {
  HWND w = nullptr;
  AnimationWindowCreate(owner_, nullptr, 10, 20, WS_CHILD | WS_VISIBLE, first_.c_str(), &w);
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(Caption(w), "Playback");
  EXPECT_EQ(GetParent(w), owner_);
  RECT r;
  GetWindowRect(w, &r);
  POINT at{r.left, r.top};
  // GetWindowRect gives screen coordinates, while the position passed at creation is relative to
  // the owner's client area, so the corner is converted before it is compared.
  ScreenToClient(owner_, &at);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 16);  // sized to the movie
  EXPECT_EQ(r.bottom, 16 + kMciWndBarHeight);
  EXPECT_GT(CountColour(w, RGB(255, 0, 0)), 200);
  parvane::gui::ClickAt(GetDlgItem(w, kMciWndPlayButton), {5, 5});
  parvane::gui::PumpMessages();
  const COLORREF next[] = {RGB(0, 255, 0), RGB(0, 0, 255)};
  for (COLORREF c : next) {
    // The movie runs at 10 frames a second, so 100 ms is one frame. Advancing the clock only makes
    // the timer due; the pump delivers it and draws the frame.
    clock_.Advance(100);
    parvane::gui::PumpMessages();
    EXPECT_GT(CountColour(w, c), 200);
  }
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETPOSITION, 0, 0), 2);
  clock_.Advance(100);
  parvane::gui::PumpMessages();  // at the end: stops
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETPOSITION, 0, 0), 2);
  AnimationWindowDestroy(w);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(PlaybackTest, CallersWindowForwardsEachCall) {
  HWND w = nullptr;
  // One registration is made to fail, so the first create leaves w null. The second create must
  // succeed, which shows that the failure isn't remembered.
  parvane::vfw::FailNextClassRegistrations(1);
  AnimationWindowCreate(owner_, nullptr, 0, 0, WS_CHILD | WS_VISIBLE, first_.c_str(), &w);
  EXPECT_EQ(w, nullptr);
  AnimationWindowCreate(owner_, nullptr, 0, 0, WS_CHILD | WS_VISIBLE, nullptr, &w);
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETDEVICEID, 0, 0), 0);
  EXPECT_EQ(AnimationWindowOpen(w, nullptr), 1);  // nothing sent
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETDEVICEID, 0, 0), 0);
  EXPECT_EQ(AnimationWindowOpen(w, first_.c_str()), 0);
  EXPECT_EQ(Length(w), 3);
  std::string damaged = base_ + "damaged.avi";
  FILE* f = std::fopen(damaged.c_str(), "wb");
  std::fputs("RIFF\x10\0\0\0AVI junk", f);
  std::fclose(f);
  EXPECT_EQ(AnimationWindowOpen(w, damaged.c_str()), static_cast<LRESULT>(MCIERR_INVALID_FILE));
  EXPECT_EQ(Length(w), 3);  // the open movie stays
  std::remove(damaged.c_str());

  HPALETTE pal = nullptr;
  EXPECT_NE(AnimationWindowGetPalette(w, &pal), 0);  // the movie's own
  EXPECT_NE(pal, nullptr);
  // A made-up handle value: the test only checks that the same value comes back, both as the
  // result and through the out parameter.
  HPALETTE mine = reinterpret_cast<HPALETTE>(0x777);
  EXPECT_EQ(AnimationWindowSetPalette(w, mine), 0);
  EXPECT_EQ(AnimationWindowGetPalette(w, &pal), reinterpret_cast<LRESULT>(mine));
  EXPECT_EQ(pal, mine);
  EXPECT_EQ(AnimationWindowRealize(w, TRUE), 0);

  // The first argument is the mask of styles to change and the second their new values. NOMENU is
  // in the mask but not in the values, so it ends up cleared and NOPLAYBAR alone is set.
  EXPECT_EQ(AnimationWindowChangeStyles(w, MCIWNDF_NOPLAYBAR | MCIWNDF_NOMENU, MCIWNDF_NOPLAYBAR), 0);
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETSTYLES, 0, 0), static_cast<LRESULT>(MCIWNDF_NOPLAYBAR));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, kMciWndPlayButton)));

  EXPECT_EQ(AnimationWindowClose(w), 0);
  EXPECT_EQ(SendMessage(w, MCIWNDM_GETDEVICEID, 0, 0), 0);
  EXPECT_TRUE(IsWindow(w));
  AnimationWindowDestroy(w);
  EXPECT_FALSE(IsWindow(w));
  AnimationWindowCreate(owner_, nullptr, 0, 0, 0, nullptr, nullptr);  // no out: nothing made
}

}  // namespace
