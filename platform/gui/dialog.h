// Dialogs: templates as data, modeless and modal dialogs, keyboard
// navigation and the item helpers.
//
// A dialog template (resource type RT_DIALOG) is text:
//   DIALOG 0, 0, 186, 95
//   STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
//   CAPTION "Display"
//   FONT 8, "MS Sans Serif"
//   BEGIN
//     LTEXT "Displayed &Precision:", -1, 7, 9, 80, 8
//     EDITTEXT 1007, 90, 7, 40, 12, ES_AUTOHSCROLL
//     CONTROL "", 1008, "msctls_updown32", UDS_SETBUDDYINT | UDS_AUTOBUDDY, 130, 7, 10, 12
//     DEFPUSHBUTTON "OK", IDOK, 129, 7, 50, 14
//     CONTROL "", 1005, "{1E011316-07E0-11D0-97E0-00A024CF05D1}", WS_TABSTOP, 7, 40, 100, 50
//     DATA 1005, "0A0B0C"        (bytes handed to the control that 1005 creates)
//   END
// Coordinates are dialog units of the template's font. Items whose class is
// a CLSID are made by the factory the class library installs.
//
// Modal loops never block: when a modal dialog's queue runs dry the next
// scripted step (ScriptDialogs) runs with the dialog; with no step left the
// dialog is answered with IDCANCEL, as a person pressing Escape would.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/base/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40,
                DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100, DS_SETFOREGROUND = 0x200, DS_3DLOOK = 0x0004,
                DS_FIXEDSYS = 0x0008, DS_NOFAILCREATE = 0x0010, DS_CONTROL = 0x0400, DS_CENTER = 0x0800,
                DS_CENTERMOUSE = 0x1000, DS_CONTEXTHELP = 0x2000;
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr int DWLP_DLGPROC = 8, DWLP_USER = 16;
constexpr int IDHELP = 9, IDC_STATIC = -1;
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010,
                  DLGC_UNDEFPUSHBUTTON = 0x0020, DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080,
                  DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000;
#define WC_DIALOG "#32770"

namespace parvane::gui {

struct DialogItem {
  std::string class_name;  // "Button", "Edit", ... or "{CLSID}"
  std::string text;
  int id = 0;
  DWORD style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::vector<unsigned char> data;  // creation data (DATA lines)
};
struct DialogTemplate {
  DWORD style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string menu;
  std::string class_name;
  int font_size = 0;  // points; 0: the system font
  std::string font_face;
  std::vector<DialogItem> items;
};
// False with a reason for malformed text.
bool ParseDialogTemplate(const std::string& text, DialogTemplate* out, std::string* error = nullptr);
bool LoadDialogTemplate(HINSTANCE instance, const char* name, DialogTemplate* out, std::string* error = nullptr);
// The value of a style expression such as "WS_CHILD | WS_VISIBLE | 0x4";
// false when a name is unknown.
bool ParseStyle(const std::string& text, DWORD* out);

// Makes an item whose class is a CLSID; returns its window or null.
using DialogControlFactory = std::function<HWND(HWND dialog, const DialogItem& item, const RECT& pixels)>;
void SetDialogControlFactory(DialogControlFactory factory);
bool HasDialogControlFactory();

// The base units (average character width and height) of a dialog's font.
SIZE DialogBaseUnits(const DialogTemplate& t);

// Steps run by modal loops when their queue runs dry, in order.
using DialogStep = std::function<void(HWND dialog)>;
void ScriptDialogs(std::vector<DialogStep> steps);
void AddDialogStep(DialogStep step);
size_t PendingDialogSteps();
struct ShownDialog {
  std::string caption;
  INT_PTR result;
  bool by_default;  // answered with IDCANCEL for want of a step
};
const std::vector<ShownDialog>& ShownDialogs();
void ClearShownDialogs();

// Runs messages until done() says so; when the queue is empty it runs the
// next dialog step with `window`, or, with none left, calls on_idle (which
// must make progress, or the loop ends). Returns false when it gave up.
bool RunModalLoop(HWND window, const std::function<bool()>& done, const std::function<void()>& on_idle);

// What a person does in a dialog: click a control at its centre (and the
// messages run), type into an edit (select all, then the text).
void ClickItem(HWND dialog, int id);
void TypeInto(HWND dialog, int id, const std::string& text);

}  // namespace parvane::gui

HWND CreateDialogIndirectParam(HINSTANCE instance, const parvane::gui::DialogTemplate* t, HWND parent,
                               DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const parvane::gui::DialogTemplate* t, HWND parent,
                               DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
