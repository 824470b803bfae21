// The class library's application object: one per program, reached through
// AfxGetApp. AfxWinMain runs it: InitInstance, then Run (the message loop)
// when that succeeded, and ExitInstance's code as the program's result.
#pragma once
#include <string>
#include "platform/mfc/wnd.h"

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(const char* app_name = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // FALSE ends the program (after ExitInstance).
  virtual BOOL InitInstance() { return TRUE; }
  // Pumps messages until WM_QUIT, then answers ExitInstance.
  virtual int Run();
  // Takes and dispatches one message; FALSE at WM_QUIT.
  virtual BOOL PumpMessage();
  // A message the application handles before it is dispatched; TRUE when handled.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The program's exit code: WM_QUIT's, 0 by default.
  virtual int ExitInstance() { return exit_code_; }

  std::string m_pszAppName;
  CWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 protected:
  int exit_code_ = 0;
};

CWinApp* AfxGetApp();
// Runs the application object as the program's main entry does; the main
// window is the program's (AfxGetMainWnd) while Run runs.
int AfxWinMain(CWinApp* app);
