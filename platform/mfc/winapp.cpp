#include "platform/mfc/winapp.h"

#include "platform/mfc/frame.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;
}  // namespace

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name ? app_name : "") {
  if (!g_app) g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWinApp::PumpMessage() {
  MSG m;
  const BOOL got = GetMessage(&m, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    if (got == 0) exit_code_ = static_cast<int>(m.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&m)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return TRUE;
}

int CWinApp::Run() {
  while (PumpMessage()) {
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

int AfxWinMain(CWinApp* app) {
  if (!app) return -1;
  if (!app->InitInstance()) return app->ExitInstance();
  CWnd* main = app->m_pMainWnd;
  if (main) AfxSetMainWnd(main);
  const int code = app->Run();
  // The window may be gone with the application's objects.
  if (main && AfxGetMainWnd() == main) AfxSetMainWnd(nullptr);
  return code;
}
