/*
 * Shows the three modal dialogs, whose layouts are resource-script text parsed when each dialog
 * object is built. The tab stop and page setup functions copy the caller's value into the dialog,
 * let DoDataExchange move it to and from the controls, and copy it back only on OK. The about box
 * instead fills its fields in OnInitDialog and attaches a button object that paints itself through
 * DrawLargeIconButton. Control numbers in the templates must match those used in the exchange and
 * set-up code.
 */
#include "textserver/dialogs.h"

#include <string>
#include "platform/base/modules.h"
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

// WS_GROUP on 1004 and 1006 starts a new radio group each time, so the header and footer choices
// do not clear one another.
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

parvane::gui::DialogTemplate Template(const char* text) {
  parvane::gui::DialogTemplate t;
  parvane::gui::ParseDialogTemplate(text, &t);
  return t;
}

}  // namespace

CSetTabStops::CSetTabStops(CWnd* parent) {
  m_nTemplateId = 1010;
  m_pParentWnd = parent;
  SetTemplate(Template(kTabStopsTemplate));
}

// Runs in both directions: member to control when the dialog opens, control to member on OK. The
// range check must directly follow the transfer, because it tests the value just read and returns
// the user to that field; 0 or 17 keeps the dialog open.
void CSetTabStops::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, 1004, m_nTabStops);
  DDV_MinMaxInt(dx, m_nTabStops, 1, 16);
}

CPageSetupDlg::CPageSetupDlg(CWnd* parent) {
  m_nTemplateId = 101;
  m_pParentWnd = parent;
  SetTemplate(Template(kPageSetupTemplate));
}

void CPageSetupDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, 1003, m_page.footer);
  DDX_Text(dx, 1002, m_page.header);
  // DDX_Radio takes the first button of a group and exchanges a zero-based index, so 0 is File
  // Time and 1 is System Time.
  DDX_Radio(dx, 1006, m_page.footer_time);
  DDX_Radio(dx, 1004, m_page.header_time);
}

// An owner-drawn button's WM_DRAWITEM goes to its parent, and the framework passes it back to the
// control here.
BOOL CLargeIconButton::OnChildNotify(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, w, l, result);
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
  DrawLargeIconButton(di->hDC, di->rcItem, ProgramIcon());
  if (result) *result = TRUE;
  return TRUE;
}

BOOL CLargeIconButton::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  // Reporting the erase as done leaves the existing pixels in place, which DrawLargeIconButton
  // then copies as the backdrop of the icon.
  if (message == WM_ERASEBKGND) {
    *result = TRUE;
    return TRUE;
  }
  return CButton::OnWndMsg(message, w, l, result);
}

CPadAboutDlg::CPadAboutDlg(CWnd* parent) {
  m_nTemplateId = 512;
  m_pParentWnd = parent;
  SetTemplate(Template(kAboutTemplate));
}

BOOL CPadAboutDlg::OnInitDialog() {
  // The base call performs the first data exchange and comes before any work on the controls.
  CDialog::OnInitDialog();
  // The icon button grows to twice the icon plus its frame and shadow,
  // where it stands.
  m_icon.SubclassDlgItem(1008, this);
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  // With a 32 x 32 icon the button becomes 72 x 72. The 8 extra pixels are the ones
  // DrawLargeIconButton subtracts again, leaving 64 x 64 for the picture. The two flags make the
  // null handle and the zero position ignored.
  m_icon.SetWindowPos(nullptr, 0, 0, 2 * cx + 8, 2 * cy + 8, SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemText(m_hWnd, 101, PhysicalMemoryText().c_str());
  SetDlgItemText(m_hWnd, 107, DiskSpaceText().c_str());
  return TRUE;
}

bool RunTabStopsDialog(HWND owner, int* chars) {
  CSetTabStops dlg(CWnd::FromHandle(owner));
  dlg.m_nTabStops = *chars;
  // Any result but OK returns before the write below, so the caller's number is left as it was.
  if (dlg.DoModal() != IDOK) return false;
  *chars = dlg.m_nTabStops;
  return true;
}

bool RunPageSetupDialog(HWND owner, PageSetup* page) {
  CPageSetupDlg dlg(CWnd::FromHandle(owner));
  dlg.m_page = *page;
  if (dlg.DoModal() != IDOK) return false;
  *page = dlg.m_page;
  return true;
}

void RunAboutDialog(HWND owner) {
  CPadAboutDlg dlg(CWnd::FromHandle(owner));
  dlg.DoModal();
}

// All coordinates count from 0, so `rc` supplies only the size. For 72 x 72 the frame covers 0 to
// 68, the shadow strips fill 68 to 72 starting 4 pixels in, and the picture takes 2 to 66, one
// pixel clear of the frame line.
void DrawLargeIconButton(HDC dc, const RECT& rc, HICON icon) {
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  HDC mem = CreateCompatibleDC(dc);
  // Made compatible with `dc` and not `mem`, because a new memory context holds a monochrome
  // bitmap and would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(dc, cx, cy);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The background behind the icon, shrunk to icon size, then the icon.
  StretchBlt(mem, 0, 0, cx, cy, dc, 2, 2, width - 8, height - 8, SRCCOPY);
  // DrawIcon paints at the system icon size, so the doubling comes from the StretchBlt back to
  // `dc` further down.
  if (icon) DrawIcon(mem, 0, 0, icon);
  RECT frame{0, 0, width - 4, height - 4};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT right{width - 4, 4, width, height}, bottom{4, height - 4, width, height};
  FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  StretchBlt(dc, 2, 2, width - 8, height - 8, mem, 0, 0, cx, cy, SRCCOPY);
  // The bitmap must be deselected before it can be deleted; the stock brushes used above need no
  // deletion.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

}  // namespace textcomp
