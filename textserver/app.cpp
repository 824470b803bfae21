/*
 * Carries the server from start-up to exit and keeps its main window's position between runs.
 * InitInstance builds the hidden frame and then splits: an embedded run creates the server object
 * and loads the settings, while any other run writes the registry keys, shows a message and
 * answers FALSE. Run alternates between window messages and the container's channel, and ends
 * through ExitInstance. The members ole_, settings_loaded_ and server_ record how far start-up
 * got, so that ExitInstance undoes only those steps. OnClose writes the placement string that
 * CreateMainFrame reads back next time.
 */
#include "textserver/app.h"

#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include "platform/base/msgbox.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "textserver/resources.h"
#include "textserver/server.h"
#include "textserver/settings.h"

namespace textcomp {
namespace {

// Owns the frame object; CreateMainFrame hands out plain pointers to it, which stay valid until a
// later call replaces the frame.
std::unique_ptr<CMainFrame> g_main_frame;
}  // namespace

std::optional<WINDOWPLACEMENT> ParsePlacement(const std::string& value) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  unsigned flags = 0, show = 0;
  int v[8];
  char tail = 0;
  // The final %c catches trailing text: "0,1,-1,-1,-1,-1,10,20,300,400" converts 10 items and is
  // accepted, but one more character after the 400 makes it 11 and the whole value is refused. An
  // empty string also fails the test.
  int n = std::sscanf(value.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%c", &flags, &show, &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6], &v[7], &tail);
  if (n != 10) return std::nullopt;
  wp.flags = flags;
  wp.showCmd = show;
  wp.ptMinPosition = {v[0], v[1]};
  wp.ptMaxPosition = {v[2], v[3]};
  wp.rcNormalPosition = {v[4], v[5], v[6], v[7]};
  return wp;
}

std::string FormatPlacement(const WINDOWPLACEMENT& wp) {
  // Ten numbers of at most 11 characters, nine commas and the terminator fit in 160 bytes. The
  // order must stay the one ParsePlacement reads.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", static_cast<unsigned>(wp.flags),
                static_cast<unsigned>(wp.showCmd), static_cast<int>(wp.ptMinPosition.x),
                static_cast<int>(wp.ptMinPosition.y), static_cast<int>(wp.ptMaxPosition.x),
                static_cast<int>(wp.ptMaxPosition.y), static_cast<int>(wp.rcNormalPosition.left),
                static_cast<int>(wp.rcNormalPosition.top), static_cast<int>(wp.rcNormalPosition.right),
                static_cast<int>(wp.rcNormalPosition.bottom));
  return buffer;
}

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  // The base class goes first, and any -1 from here on makes the window's creation fail, which
  // CreateMainFrame reports as nullptr.
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  static const UINT buttons[] = {57600, 57601, 57603, ID_SEPARATOR, 57635, 57634, 57637, ID_SEPARATOR, 57607, 57664};
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  // The counts passed here and for the indicators include the separators and must follow the array
  // lengths.
  if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadBitmap(kMainToolBarBitmap) ||
      !m_wndToolBar.SetButtons(buttons, 10))
    return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) return -1;
  return 0;
}

void CMainFrame::OnClose() {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // The placement has to be read before CFrameWnd::OnClose, whose default handling destroys the
  // window.
  if (GetWindowPlacement(m_hWnd, &wp)) {
    // Only the maximized state is kept in the flags, so a frame minimized later can still be
    // restored to full size.
    wp.flags = IsZoomed(m_hWnd) ? WPF_RESTORETOMAXIMIZED : 0;
    WritePrivateProfileString("Settings", "WindowPos", FormatPlacement(wp).c_str(), kProfile);
  }
  CFrameWnd::OnClose();
}

CMainFrame* CreateMainFrame(int show_command) {
  // The old window is destroyed while its C++ object still exists; the object itself goes when
  // g_main_frame is reassigned below. IsWindow skips a frame that has already been closed.
  if (g_main_frame && g_main_frame->m_hWnd && IsWindow(g_main_frame->m_hWnd)) g_main_frame->DestroyWindow();
  auto frame = std::make_unique<CMainFrame>();
  if (!frame->Create(nullptr, "Plexora Text", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 200)))
    return nullptr;
  HWND hwnd = frame->m_hWnd;
  ::SetMenu(hwnd, LoadPadMenu(kMainMenu));
  SetFrameAccelerators(hwnd, kMainAccelerators);
  char value[256];
  GetPrivateProfileString("Settings", "WindowPos", "", value, sizeof value, kProfile);
  if (auto wp = ParsePlacement(value)) {
    // SW_SHOWNORMAL leaves the saved state in force, so a stored show value of 3 opens maximized.
    // Any other command replaces it, which is how SW_HIDE keeps the frame hidden in spite of the
    // profile.
    if (show_command != SW_SHOWNORMAL) wp->showCmd = static_cast<UINT>(show_command);
    SetWindowPlacement(hwnd, &*wp);
  } else {
    MoveWindow(hwnd, 0, 0, 200, 200, FALSE);
    ShowWindow(hwnd, show_command);
  }
  g_main_frame = std::move(frame);
  return g_main_frame.get();
}

// The class identifier and the ProgID point at each other so that either can be looked up from the
// other. Insertable is written with an empty value because its presence alone is the signal.
void RegisterServer(const std::string& program_path) {
  std::string clsid_key = std::string("CLSID\\") + kClsid;
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key, "", kTypeName);
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\LocalServer32", "", program_path);
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\ProgID", "", kProgId);
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\Insertable", "", "");
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\verb\\0", "", "&Edit,0,2");
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\verb\\1", "", "&Open,0,2");
  parvane::RegPutString(HKEY_CLASSES_ROOT, clsid_key + "\\DefaultIcon", "", program_path + ",0");
  parvane::RegPutString(HKEY_CLASSES_ROOT, kProgId, "", kTypeName);
  parvane::RegPutString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID", "", kClsid);
  parvane::RegPutString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\Insertable", "", "");
  parvane::RegPutString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\protocol\\StdFileEditing\\server", "", program_path);
  // Both parts are quoted so that a program path or document name containing spaces still arrives
  // as one argument.
  parvane::RegPutString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\shell\\open\\command", "",
               "\"" + program_path + "\" \"%1\"");
  // The extension is another program's when it already names a type.
  if (!parvane::RegGetString(HKEY_CLASSES_ROOT, ".txt", "").value_or("").size())
    parvane::RegPutString(HKEY_CLASSES_ROOT, ".txt", "", kProgId);
}

std::string PhysicalMemoryText() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 when it cannot tell. Otherwise 2097152 pages of 4096 bytes give "8388608
  // KB".
  if (pages <= 0 || size <= 0) return "Unavailable";
  return std::to_string(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 1024) +
         " KB";
}

std::string DiskSpaceText(unsigned long long free_blocks, unsigned long long block_size) {
  // Multiplying before dividing keeps blocks smaller than 1 KB in the count: 3 blocks of 512 bytes
  // give 1 KB, where dividing first would give 0.
  return std::to_string(free_blocks * block_size / 1024) + " KB Free";
}

std::string DiskSpaceText(const char* folder) {
  struct statvfs st {};
  if (statvfs(folder, &st) != 0) return "Unavailable";
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize rather than f_bsize.
  return DiskSpaceText(st.f_bavail, st.f_frsize);
}

CPadServerApp::CPadServerApp(int argc, char** argv, int channel_fd)
    : CWinApp(kAppTitle), argc_(argc), argv_(argv), channel_fd_(channel_fd) {}

CPadServerApp::~CPadServerApp() = default;

BOOL CPadServerApp::InitInstance() {
  for (int i = 1; i < argc_; ++i)
    if (!strcasecmp(argv_[i], "-Embedding") || !strcasecmp(argv_[i], "/Embedding")) embedded_ = true;
  // FAILED lets S_FALSE through, the answer when COM is already initialised on this thread; that
  // call needs its CoUninitialize too.
  if (FAILED(CoInitialize(nullptr))) {
    MessageBox(nullptr, kOleInitFailed, kAppTitle, MB_OK | MB_ICONSTOP);
    exit_code_ = 1;
    return FALSE;
  }
  ole_ = true;
  CMainFrame* main_frame = CreateMainFrame(SW_HIDE);
  if (!main_frame) {
    exit_code_ = 1;
    return FALSE;
  }
  m_nCmdShow = 0;
  HWND frame = main_frame->m_hWnd;
  if (!embedded_) {
    UpdateWindow(frame);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminator, so the string is built from the returned length; on failure the
    // name the program was started with is used.
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv_[0]);
    RegisterServer(path);
    MessageBox(frame, kOnlyEmbedded, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    DestroyWindow(frame);
    return FALSE;
  }
  // Set only for an embedded run. The other branch has already destroyed its frame, and
  // ExitInstance then finds no main window to close.
  m_pMainWnd = main_frame;
  // One running program serves every object of the class.
  server_ = std::make_unique<CPadServer>();
  server_->RegisterAll();
  ProgramSettings().Load();
  settings_loaded_ = true;
  return TRUE;
}

int CPadServerApp::Run() {
  HWND frame = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  for (;;) {
    PumpServerMessages();
    if (!IsWindow(frame)) break;
    pollfd p{channel_fd_, POLLIN, 0};
    // The 50 ms limit brings the loop back to pump window messages even when the channel is
    // silent.
    int r = poll(&p, 1, 50);
    if (r > 0) {
      char buffer[256];
      // The bytes themselves are ignored. When the container closes its end, poll reports the
      // channel ready and read returns 0, which ends the loop.
      if (read(channel_fd_, buffer, sizeof buffer) <= 0) break;
    } else if (r < 0) {
      break;
    }
  }
  return ExitInstance();
}

int CPadServerApp::ExitInstance() {
  if (server_) server_->RevokeAll();
  // WM_CLOSE is sent, not posted, so OnClose has stored the placement before the steps below run.
  if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd)) SendMessage(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
  // Without the flag, a run that never loaded the settings would write its defaults over the
  // stored ones.
  if (settings_loaded_) ProgramSettings().Save();
  if (ole_) CoUninitialize();
  ole_ = false;
  return exit_code_;
}

int RunServer(int argc, char** argv, int channel_fd) {
  CPadServerApp app(argc, argv, channel_fd);
  return AfxWinMain(&app);
}

}  // namespace textcomp
