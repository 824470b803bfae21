#include "textserver/app.h"

#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "platform/base/msgbox.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "textserver/settings.h"

namespace textcomp {
namespace {

constexpr const char* kMainClass = "TextcompMainFrame";

LRESULT MainFrameProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CLOSE) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(hwnd, &wp)) {
      wp.flags = IsZoomed(hwnd) ? WPF_RESTORETOMAXIMIZED : 0;
      WritePrivateProfileString("Settings", "WindowPos", FormatPlacement(wp).c_str(), kProfile);
    }
    DestroyWindow(hwnd);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

std::optional<WINDOWPLACEMENT> ParsePlacement(const std::string& value) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  unsigned flags = 0, show = 0;
  int v[8];
  char tail = 0;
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
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", static_cast<unsigned>(wp.flags),
                static_cast<unsigned>(wp.showCmd), static_cast<int>(wp.ptMinPosition.x),
                static_cast<int>(wp.ptMinPosition.y), static_cast<int>(wp.ptMaxPosition.x),
                static_cast<int>(wp.ptMaxPosition.y), static_cast<int>(wp.rcNormalPosition.left),
                static_cast<int>(wp.rcNormalPosition.top), static_cast<int>(wp.rcNormalPosition.right),
                static_cast<int>(wp.rcNormalPosition.bottom));
  return buffer;
}

HWND CreateMainFrame(int show_command) {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MainFrameProc;
    wc.lpszClassName = kMainClass;
    RegisterClass(&wc);
    registered = true;
  }
  HWND frame = CreateWindowEx(0, kMainClass, kAppTitle, WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              nullptr, nullptr);
  if (!frame) return nullptr;
  char value[256];
  GetPrivateProfileString("Settings", "WindowPos", "", value, sizeof value, kProfile);
  if (auto wp = ParsePlacement(value)) {
    if (show_command != SW_SHOWNORMAL) wp->showCmd = static_cast<UINT>(show_command);
    SetWindowPlacement(frame, &*wp);
  } else {
    MoveWindow(frame, 0, 0, 200, 200, FALSE);
    ShowWindow(frame, show_command);
  }
  return frame;
}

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
  parvane::RegPutString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\shell\\open\\command", "",
               "\"" + program_path + "\" \"%1\"");
  // The extension is another program's when it already names a type.
  if (!parvane::RegGetString(HKEY_CLASSES_ROOT, ".txt", "").value_or("").size())
    parvane::RegPutString(HKEY_CLASSES_ROOT, ".txt", "", kProgId);
}

std::string PhysicalMemoryText() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return "Unavailable";
  return std::to_string(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 1024) +
         " KB";
}

std::string DiskSpaceText(unsigned long long free_blocks, unsigned long long block_size) {
  return std::to_string(free_blocks * block_size / 1024) + " KB Free";
}

std::string DiskSpaceText(const char* folder) {
  struct statvfs st {};
  if (statvfs(folder, &st) != 0) return "Unavailable";
  return DiskSpaceText(st.f_bavail, st.f_frsize);
}

int RunServer(int argc, char** argv, int channel_fd) {
  bool embedded = false;
  for (int i = 1; i < argc; ++i)
    if (!strcasecmp(argv[i], "-Embedding") || !strcasecmp(argv[i], "/Embedding")) embedded = true;
  HWND frame = CreateMainFrame(SW_HIDE);
  if (!frame) return 1;
  if (!embedded) {
    UpdateWindow(frame);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    RegisterServer(path);
    MessageBox(frame, kOnlyEmbedded, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    DestroyWindow(frame);
    return 0;
  }
  Settings& settings = ProgramSettings();
  settings.Load();
  // Serve until the container lets go of its channel.
  for (;;) {
    parvane::gui::PumpMessages();
    if (!IsWindow(frame)) break;
    pollfd p{channel_fd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r > 0) {
      char buffer[256];
      if (read(channel_fd, buffer, sizeof buffer) <= 0) break;
    } else if (r < 0) {
      break;
    }
  }
  if (IsWindow(frame)) SendMessage(frame, WM_CLOSE, 0, 0);
  settings.Save();
  return 0;
}

}  // namespace textcomp
