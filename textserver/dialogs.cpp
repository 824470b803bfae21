#include "textserver/dialogs.h"

#include <string>
#include "platform/base/modules.h"
#include "platform/base/msgbox.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"
#include "textserver/app.h"

namespace textcomp {
namespace {

constexpr const char* kTabStopsTemplate = R"(DIALOG 0, 0, 150, 46
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Set Tab Stops"
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "&Tab Stops:", -1, 7, 9, 40, 8
  EDITTEXT 1004, 50, 7, 30, 12, ES_AUTOHSCROLL
  DEFPUSHBUTTON "OK", IDOK, 93, 7, 50, 14
  PUSHBUTTON "Cancel", IDCANCEL, 93, 25, 50, 14
END
)";

constexpr const char* kPageSetupTemplate = R"(DIALOG 0, 0, 230, 92
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Page Setup"
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "&Header:", -1, 7, 9, 30, 8
  EDITTEXT 1002, 40, 7, 120, 12, ES_AUTOHSCROLL
  AUTORADIOBUTTON "File Time", 1004, 40, 22, 55, 10, WS_GROUP
  AUTORADIOBUTTON "System Time", 1005, 100, 22, 60, 10
  LTEXT "&Footer:", -1, 7, 43, 30, 8
  EDITTEXT 1003, 40, 41, 120, 12, ES_AUTOHSCROLL
  AUTORADIOBUTTON "File Time", 1006, 40, 56, 55, 10, WS_GROUP
  AUTORADIOBUTTON "System Time", 1007, 100, 56, 60, 10
  DEFPUSHBUTTON "OK", IDOK, 173, 7, 50, 14
  PUSHBUTTON "Cancel", IDCANCEL, 173, 25, 50, 14
END
)";

INT_PTR TabStopsProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, DWLP_USER, l);
    SetDlgItemInt(dlg, 1004, static_cast<UINT>(*reinterpret_cast<int*>(l)), TRUE);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(w) == IDOK) {
    BOOL ok = FALSE;
    int v = static_cast<int>(GetDlgItemInt(dlg, 1004, &ok, TRUE));
    if (!ok || v < 1 || v > 16) {
      MessageBox(dlg, "Please enter an integer between 1 and 16.", "Text Component", MB_OK | MB_ICONEXCLAMATION);
      SetFocus(GetDlgItem(dlg, 1004));
      return TRUE;
    }
    *reinterpret_cast<int*>(GetWindowLongPtr(dlg, DWLP_USER)) = v;
    EndDialog(dlg, IDOK);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

std::string ItemText(HWND dlg, int id) {
  char buffer[1024];
  GetDlgItemText(dlg, id, buffer, sizeof buffer);
  return buffer;
}

INT_PTR PageSetupProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, DWLP_USER, l);
    auto* p = reinterpret_cast<PageSetup*>(l);
    SetDlgItemText(dlg, 1003, p->footer.c_str());
    SetDlgItemText(dlg, 1002, p->header.c_str());
    CheckRadioButton(dlg, 1006, 1007, 1006 + p->footer_time);
    CheckRadioButton(dlg, 1004, 1005, 1004 + p->header_time);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(w) == IDOK) {
    auto* p = reinterpret_cast<PageSetup*>(GetWindowLongPtr(dlg, DWLP_USER));
    p->footer = ItemText(dlg, 1003);
    p->header = ItemText(dlg, 1002);
    p->footer_time = IsDlgButtonChecked(dlg, 1007) ? 1 : 0;
    p->header_time = IsDlgButtonChecked(dlg, 1005) ? 1 : 0;
    EndDialog(dlg, IDOK);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

constexpr const char* kAboutTemplate = R"(DIALOG 0, 0, 217, 80
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "About Text Component"
FONT 8, "MS Sans Serif"
BEGIN
  CONTROL "", 1008, "Button", BS_OWNERDRAW, 7, 7, 20, 20
  LTEXT "Plexora Text Component", -1, 50, 10, 120, 8
  LTEXT "Physical Memory:", -1, 50, 30, 60, 8
  LTEXT "", 101, 115, 30, 90, 8
  LTEXT "Disk Space:", -1, 50, 42, 60, 8
  LTEXT "", 107, 115, 42, 90, 8
  DEFPUSHBUTTON "OK", IDOK, 160, 59, 50, 14
END
)";

// Icon 1 of the program; the system's application icon when it holds none.
HICON ProgramIcon() {
  HICON icon = LoadIcon(ThisModule(), MAKEINTRESOURCE(1));
  return icon ? icon : LoadIcon(nullptr, IDI_APPLICATION);
}

INT_PTR AboutProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    // The icon button grows to twice the icon plus its frame and shadow,
    // where it stands.
    HWND button = GetDlgItem(dlg, 1008);
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    SetWindowPos(button, nullptr, 0, 0, 2 * cx + 8, 2 * cy + 8, SWP_NOMOVE | SWP_NOZORDER);
    SetDlgItemText(dlg, 101, PhysicalMemoryText().c_str());
    SetDlgItemText(dlg, 107, DiskSpaceText().c_str());
    return TRUE;
  }
  if (msg == WM_DRAWITEM && w == 1008) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    DrawLargeIconButton(di->hDC, di->rcItem, ProgramIcon());
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

INT_PTR Run(const char* text, HWND owner, DLGPROC proc, LPARAM param) {
  parvane::gui::DialogTemplate t;
  if (!parvane::gui::ParseDialogTemplate(text, &t)) return -1;
  return DialogBoxIndirectParam(nullptr, &t, owner, proc, param);
}

}  // namespace

bool RunTabStopsDialog(HWND owner, int* chars) {
  int v = *chars;
  if (Run(kTabStopsTemplate, owner, TabStopsProc, reinterpret_cast<LPARAM>(&v)) != IDOK) return false;
  *chars = v;
  return true;
}

void DrawLargeIconButton(HDC dc, const RECT& rc, HICON icon) {
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, cx, cy);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The background behind the icon, shrunk to icon size, then the icon.
  StretchBlt(mem, 0, 0, cx, cy, dc, 2, 2, width - 8, height - 8, SRCCOPY);
  if (icon) DrawIcon(mem, 0, 0, icon);
  RECT frame{0, 0, width - 4, height - 4};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT right{width - 4, 4, width, height}, bottom{4, height - 4, width, height};
  FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  StretchBlt(dc, 2, 2, width - 8, height - 8, mem, 0, 0, cx, cy, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

void RunAboutDialog(HWND owner) { Run(kAboutTemplate, owner, AboutProc, 0); }

bool RunPageSetupDialog(HWND owner, PageSetup* page) {
  PageSetup edited = *page;
  if (Run(kPageSetupTemplate, owner, PageSetupProc, reinterpret_cast<LPARAM>(&edited)) != IDOK) return false;
  *page = edited;
  return true;
}

}  // namespace textcomp
