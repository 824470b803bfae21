// Menus and accelerator tables.
//
// Menu resources (RT_MENU) are text:
//   POPUP "&File"
//     MENUITEM "&New\tCtrl+N", 57600
//     MENUITEM SEPARATOR
//     MENUITEM "E&xit", 57665, GRAYED
//   END
// Accelerator resources (RT_ACCELERATOR, type 9) are text, one per line:
//   "Z", 57643, VIRTKEY, CONTROL        VK_DELETE, 57635, VIRTKEY, SHIFT
// A popup menu that is tracked is answered by a script (ScriptMenuChoices)
// or dismissed; it never blocks.
#pragma once
#include <string>
#include <vector>
#include "platform/gui/window.h"

#define RT_ACCELERATOR 9u

constexpr UINT MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000, MF_BYCOMMAND = 0x0000,
               MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
               MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040, MF_HILITE = 0x0080, MF_OWNERDRAW = 0x0100,
               MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800, MF_DEFAULT = 0x1000;
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_NONOTIFY = 0x0080,
               TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_popup, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a popup it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a popup, 0 for a separator
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 when absent
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);  // previous state, -1 when absent
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);  // previous state, -1 when absent
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
HMENU LoadMenu(HINSTANCE instance, const char* name);
// From menu text as above; null when malformed.
HMENU LoadMenuText(const std::string& text);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void* params);

// Accelerators.
constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
HACCEL LoadAcceleratorsText(const std::string& text);
// A key message that matches an entry becomes WM_COMMAND (high word 1) sent
// to hwnd; TRUE then.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

namespace parvane::gui {

// The commands chosen in the next tracked popup menus, in order; 0 dismisses
// the menu. A command that the menu does not hold enabled dismisses it too,
// as a person cannot choose it.
void ScriptMenuChoices(std::vector<UINT> commands);

struct MenuItemView {
  std::string text;
  UINT id;      // 0 for separators; -1 for popups
  UINT state;   // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
};
// The items of the most recently tracked popup menu as shown (after
// WM_INITMENUPOPUP), and the point it was shown at.
std::vector<MenuItemView> LastTrackedMenu();
POINT LastTrackedMenuPoint();
int TrackedMenuCount();
std::vector<MenuItemView> MenuItems(HMENU menu);

// A person choosing a command from a window's menu bar: WM_INITMENU and
// WM_INITMENUPOPUP of the popup that holds it, then WM_COMMAND when the
// item is enabled. FALSE when the bar holds no such enabled command.
BOOL ChooseMenuCommand(HWND hwnd, UINT command);

}  // namespace parvane::gui
