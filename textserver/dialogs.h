// The program's dialogs: tab stops (1 to 16 characters), page setup (header
// and footer templates with their time choices) and the about box with its
// large icon button.
#pragma once
#include <string>
#include "platform/gui/window.h"
#include "platform/mfc/ctrls.h"
#include "platform/mfc/dialog.h"
#include "textserver/settings.h"

namespace textcomp {

// Dialog 1010 "Set Tab Stops": a number of characters in edit 1004,
// validated to lie between 1 and 16.
class CSetTabStops : public CDialog {
 public:
  explicit CSetTabStops(CWnd* parent = nullptr);
  int32_t m_nTabStops = 8;
  void DoDataExchange(CDataExchange* dx) override;
};

// Dialog 101 "Page Setup": the header (edit 1002, time radio group from
// 1004) and the footer (edit 1003, group from 1006).
class CPageSetupDlg : public CDialog {
 public:
  explicit CPageSetupDlg(CWnd* parent = nullptr);
  PageSetup m_page;
  void DoDataExchange(CDataExchange* dx) override;
};

// The about box's button 1008: the program's icon at twice its size with a
// black frame and a dark-grey shadow. Owner-drawn; it never erases its
// background.
class CLargeIconButton : public CButton {
 public:
  BOOL OnChildNotify(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
  BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;
};

// Dialog 512 "About Text Component": the icon button, physical memory in
// field 101 and free disk space in field 107.
class CPadAboutDlg : public CDialog {
 public:
  explicit CPadAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  CLargeIconButton m_icon;
};

// With *chars the starting value; true on OK with *chars in 1..16.
bool RunTabStopsDialog(HWND owner, int* chars);
// Edits `page` in place on OK.
bool RunPageSetupDialog(HWND owner, PageSetup* page);
void RunAboutDialog(HWND owner);
// Draws the large icon button into `dc` over `rc` (the button's client
// rectangle): the icon stretched to twice its size, a black frame and a
// dark-grey shadow on the right and bottom.
void DrawLargeIconButton(HDC dc, const RECT& rc, HICON icon);

}  // namespace textcomp
