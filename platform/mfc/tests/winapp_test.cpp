// The application object: what AfxWinMain runs and which exit code wins.
#include <gtest/gtest.h>

#include <vector>
#include "platform/mfc/winapp.h"

namespace {

class Recorder : public CWinApp {
 public:
  explicit Recorder(BOOL init) : CWinApp("Recorder"), init_(init) {}
  BOOL InitInstance() override {
    calls.push_back("init");
    if (init_) {
      window = CreateWindowEx(0, "static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      PostMessage(window, WM_USER + 1, 0, 0);
    }
    return init_;
  }
  BOOL PreTranslateMessage(MSG* m) override {
    if (m->message == WM_USER + 1) {
      calls.push_back("message");
      PostQuitMessage(3);
    }
    return FALSE;
  }
  int ExitInstance() override {
    calls.push_back("exit");
    return CWinApp::ExitInstance() + 10;
  }
  std::vector<std::string> calls;
  HWND window = nullptr;

 private:
  BOOL init_;
};

TEST(WinApp, RunPumpsUntilQuitAndExitInstanceGivesTheCode) {
  Recorder app(TRUE);
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(&app), 13);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "message", "exit"}));
  DestroyWindow(app.window);
}

TEST(WinApp, AFailedInitSkipsTheLoop) {
  Recorder app(FALSE);
  EXPECT_EQ(AfxWinMain(&app), 10);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"init", "exit"}));
}

}  // namespace
