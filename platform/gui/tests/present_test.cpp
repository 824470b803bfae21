// The presenter under Xvfb: a window shown in a real X11 window, clicked
// through it, and the screen compared with the window's raster.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/gui/present.h"

namespace {

// Set by PresentedProc and read by the test, both on the test's own thread while PumpFor
// dispatches, so it needs no locking.
bool g_clicked = false;
// Command id 1 is the Go button's id, handed to CreateWindowEx as its menu argument. The handler
// swaps the class background brush, then invalidates with TRUE so that the background is erased
// again; without that erase the new brush would not show.
LRESULT PresentedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && LOWORD(w) == 1) {
    g_clicked = true;
    SetClassLongPtr(h, GCLP_HBRBACKGROUND, reinterpret_cast<uintptr_t>(CreateSolidBrush(RGB(0, 160, 0))));
    InvalidateRect(h, nullptr, TRUE);
  }
  return DefWindowProc(h, m, w, l);
}

// Owns an Xvfb child process for the lifetime of the object. Construction blocks until the
// server's socket appears, the child exits or the tries run out, so up() has to be checked before
// name() is put to use.
class Xvfb {
 public:
  explicit Xvfb(int display) : display_(display) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    pid_ = fork();
    if (pid_ == 0) {
      std::string d = ":" + std::to_string(display);
      execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      // A failed exec leaves through _exit, so the forked copy runs none of the test program's
      // exit handlers.
      _exit(127);
    }
    // The wait is bounded: 100 tries of 30 ms give the server about three seconds.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      struct stat st;
      if (stat(socket.c_str(), &st) == 0) {
        up_ = true;
        break;
      }
      int status;
      // An early exit ends the wait at once. The child has been reaped here, so pid_ is cleared to
      // keep the destructor from signalling a number that is no longer ours.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return up_; }
  std::string name() const { return ":" + std::to_string(display_); }

 private:
  int display_;
  pid_t pid_ = -1;
  bool up_ = false;
};

bool HaveXvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

// Input and repaints pass through the X server asynchronously, so the loop runs for a stretch of
// real time instead of until a queue is empty. Messages are dispatched before presenting, so that
// what they change is shown in the same round.
void PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    parvane::gui::PumpMessages();
    parvane::gui::PresentNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(PresenterTest, ShowsAWindowUnderXvfbAndTakesItsClicks) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  // The process id picks one of the displays 90 to 98, which makes a clash between parallel runs
  // less likely; pid 1234 gives 91.
  int display = 90 + static_cast<int>(getpid() % 9);
  Xvfb server(display);
  if (!server.up()) GTEST_SKIP() << "Xvfb did not start";
  // DISPLAY has to be set before EnablePresenter, since SDL finds the X server through it.
  setenv("DISPLAY", server.name().c_str(), 1);
  if (!parvane::gui::EnablePresenter()) GTEST_SKIP() << "no display for SDL";

  WNDCLASS wc{};
  wc.lpfnWndProc = PresentedProc;
  wc.lpszClassName = "Presented";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, "Presented", "Presented", WS_POPUP | WS_BORDER | WS_VISIBLE, 20, 30, 200, 120, nullptr,
                          nullptr, nullptr, nullptr);
  HWND button = CreateWindowEx(0, WC_BUTTON, "Go", WS_CHILD | WS_VISIBLE, 60, 40, 80, 30, h,
                               reinterpret_cast<HMENU>(1), nullptr, nullptr);
  PumpFor(300);
  unsigned long xwin = parvane::gui::PresenterNativeWindow(h);
  ASSERT_NE(xwin, 0u);

  // A second connection, separate from the presenter's, injects the input and reads the pixels
  // back.
  Display* x = XOpenDisplay(server.name().c_str());
  ASSERT_TRUE(x);
  // A person's click on the button, as the X server delivers it.
  RECT br;
  GetWindowRect(button, &br);
  RECT wr;
  GetWindowRect(h, &wr);
  int bx = (br.left + br.right) / 2 - wr.left, by = (br.top + br.bottom) / 2 - wr.top;
  // The pointer moves onto the button and presses it, as the X server
  // would report a person doing so.
  XTestFakeMotionEvent(x, -1, wr.left + bx, wr.top + by, CurrentTime);
  // Xlib buffers requests, so each fake event is flushed before pumping; otherwise the pump would
  // run with nothing delivered.
  XFlush(x);
  PumpFor(100);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  PumpFor(100);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  PumpFor(150);
  EXPECT_TRUE(g_clicked);
  PumpFor(200);

  parvane::gui::Raster want;
  ASSERT_TRUE(parvane::gui::CaptureWindow(h, &want));
  XImage* img = XGetImage(x, xwin, 0, 0, static_cast<unsigned>(want.width), static_cast<unsigned>(want.height), AllPlanes, ZPixmap);
  ASSERT_TRUE(img);
  int diff = 0;
  for (int yy = 0; yy < want.height; ++yy)
    for (int xx = 0; xx < want.width; ++xx) {
      unsigned long p = XGetPixel(img, xx, yy);
      // The X pixel is laid out as 0xRRGGBB while a COLORREF keeps red in the low byte, so the
      // channels are taken apart and repacked before comparing.
      COLORREF got = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      diff += got != parvane::gui::ColorOf(want.At(xx, yy));
    }
  EXPECT_EQ(diff, 0);
  // The background turned green where the click asked for it.
  unsigned long corner = XGetPixel(img, 5, 5);
  EXPECT_EQ((corner >> 8) & 0xFF, 160u);
  XDestroyImage(img);
  XCloseDisplay(x);
  DestroyWindow(h);
  PumpFor(50);
  parvane::gui::DisablePresenter();  // before the server goes
  EXPECT_FALSE(parvane::gui::PresenterActive());
}

}  // namespace
