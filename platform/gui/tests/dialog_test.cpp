// Menus, controls, dialog templates, modal loops and common dialogs,
// driven through messages as a person would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include "platform/base/msgbox.h"
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/base/clock.h"
#include "platform/gui/text.h"
#include "platform/gui/testkit/golden.h"

using parvane::gui::Raster;

namespace {

// Filled by HostProc in order of arrival and emptied in SetUp. The code tells the source: 1 for an
// accelerator, the notification code for a control.
std::vector<std::pair<WORD, WORD>> g_commands;  // id, code
std::vector<UINT> g_notes;

// Window procedure of the host: it records what children and menus report, then lets the default
// handling go on. Graying command 2 whenever a popup opens stands in for a program that updates
// its menu at the last moment.
LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) g_commands.push_back({LOWORD(w), HIWORD(w)});
  if (m == WM_NOTIFY) g_notes.push_back(reinterpret_cast<NMHDR*>(l)->code);
  if (m == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(w), 2, MF_GRAYED);
  return DefWindowProc(h, m, w, l);
}

// Gives each test a visible 400 x 300 host window with empty records. The tests put their controls
// into it and read what it was told.
class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window class name can be registered once per process, while SetUp runs for every test, so
    // a static initializer does it the first time.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = "DialogHost";
      // A system color is passed as its index plus one, so that index 0 is not taken for a null
      // brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    g_commands.clear();
    g_notes.clear();
    host_ = CreateWindowEx(0, "DialogHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(host_);
    // Messages still queued are used up here, and the dialog script is emptied, so that neither
    // leaks into the next test.
    parvane::gui::PumpMessages();
    parvane::gui::ScriptDialogs({});
  }
  // For a child window the menu argument of CreateWindowEx carries the control id, hence the cast.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "") {
    HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_TRUE(c) << cls;
    return c;
  }
  HWND host_ = nullptr;
};

TEST_F(GuiFixture, MenuTextLoadsAndTrackedMenusAnswerTheScript) {
  HMENU bar = LoadMenuText(
      "POPUP \"Grid Context Menu\"\n"
      "  MENUITEM \"&Undo\\tCtrl+Z\", 57643\n"
      "  MENUITEM SEPARATOR\n"
      "  MENUITEM \"Insert Cells...\", 32779, GRAYED\n"
      "  MENUITEM \"Two\", 2\n"
      "END\n");
  ASSERT_TRUE(bar);
  // The text's single POPUP is item 0 of the bar; its entries are counted from 0 with the
  // separator included, so "Two" is at position 3.
  HMENU pop = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(pop), 4);
  EXPECT_EQ(GetMenuItemID(pop, 1), 0u);
  char text[64];
  GetMenuString(pop, 57643, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Undo\tCtrl+Z");
  EXPECT_TRUE(GetMenuState(pop, 32779, MF_BYCOMMAND) & MF_GRAYED);
  CheckMenuItem(bar, 57643, MF_CHECKED);  // found inside the popup
  EXPECT_TRUE(GetMenuState(pop, 57643, MF_BYCOMMAND) & MF_CHECKED);
  // A grayed command cannot be chosen; the owner disables 2 while it opens.
  parvane::gui::ScriptMenuChoices({32779, 2, 57643});
  // This call uses up 32779, grayed in the text, and the next one 2, which HostProc grays on
  // WM_INITMENUPOPUP. Both come back as 0, the same as a dismissed menu.
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, host_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 10, 10, 0, host_, nullptr), 0);
  EXPECT_TRUE(parvane::gui::LastTrackedMenu()[3].state & MF_GRAYED);
  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND, so the queue is pumped before the
  // record is read. A single entry there also shows that the two refused choices sent nothing.
  TrackPopupMenu(pop, TPM_RIGHTBUTTON, 10, 10, 0, host_, nullptr);
  parvane::gui::PumpMessages();
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].first, 57643);
  EXPECT_EQ(TrackPopupMenu(pop, TPM_RETURNCMD, 0, 0, 0, host_, nullptr), 0);  // nothing scripted: dismissed
  DestroyMenu(bar);
  // The popup belongs to the bar and is destroyed with it, so pop must not be used from here on.
  EXPECT_FALSE(IsMenu(pop));
  EXPECT_EQ(LoadMenuText("POPUP \"x\"\n MENUITEM \"a\", notanumber\nEND\n"), nullptr);
  EXPECT_EQ(LoadMenuText("POPUP \"x\"\n MENUITEM \"a\", 1\n"), nullptr);  // unclosed
}

TEST_F(GuiFixture, AcceleratorsTurnKeysIntoCommands) {
  HACCEL acc = LoadAcceleratorsText("\"Z\", 57643, VIRTKEY, CONTROL\nVK_DELETE, 57635, VIRTKEY, SHIFT\n");
  ASSERT_TRUE(acc);
  // With no buffer and a count of 0 the call returns the number of entries.
  EXPECT_EQ(CopyAcceleratorTable(acc, nullptr, 0), 2);
  {
    // Quoted letters are folded to their key; function keys share codes with
    // lower-case letters and stay as they are.
    HACCEL keys = LoadAcceleratorsText("\"z\", 1, VIRTKEY\nVK_F3, 2, VIRTKEY\nVK_F6, 3, VIRTKEY\n0x72, 4, VIRTKEY\n");
    ASSERT_TRUE(keys);
    ACCEL got[4];
    ASSERT_EQ(CopyAcceleratorTable(keys, got, 4), 4);
    EXPECT_EQ(got[0].key, 'Z');
    // VK_F3 is 0x72, which is also the code of 'r'. Folding by value would make it 0x52, the key
    // R.
    EXPECT_EQ(got[1].key, VK_F3);
    EXPECT_EQ(got[2].key, VK_F6);
    EXPECT_EQ(got[3].key, VK_F3);
    DestroyAcceleratorTable(keys);
  }
  HWND edit = Child(WC_EDIT, 0, 0, 0, 50, 20, 5);
  // Key messages go to the focus window, here the edit, while the commands go to host_, which is
  // the window handed to TranslateAccelerator.
  SetFocus(edit);
  // Presses the modifiers, then the key, and runs a message loop by hand, returning how many
  // messages became commands. The modifiers are released after the loop, since they must still be
  // down when the key's message is matched.
  auto run = [&](std::initializer_list<int> mods, int key) {
    for (int m : mods) parvane::gui::KeyDown(m);
    parvane::gui::KeyDown(key);
    MSG msg;
    int hits = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAccelerator(host_, acc, &msg)) {
        ++hits;
        // A translated message is not dispatched as well, or the edit would also act on the key.
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    parvane::gui::KeyUp(key);
    for (int m : mods) parvane::gui::KeyUp(m);
    parvane::gui::PumpMessages();
    return hits;
  };
  EXPECT_EQ(run({VK_CONTROL}, 'Z'), 1);
  EXPECT_EQ(run({}, 'Z'), 0);  // without Ctrl it is just a key
  EXPECT_EQ(run({VK_SHIFT}, VK_DELETE), 1);
  // Code 1 picks out the accelerators; the edit reports its own changes through WM_COMMAND too,
  // with other codes.
  std::vector<WORD> from_keys;
  for (auto& c : g_commands)
    if (c.second == 1) from_keys.push_back(c.first);
  EXPECT_EQ(from_keys, (std::vector<WORD>{57643, 57635}));
  DestroyAcceleratorTable(acc);
}

TEST_F(GuiFixture, ButtonsClickCheckAndKeepTheirRadioGroup) {
  HWND push = Child(WC_BUTTON, BS_PUSHBUTTON, 10, 10, 60, 20, 1, "OK");
  HWND check = Child(WC_BUTTON, BS_AUTOCHECKBOX, 10, 40, 80, 16, 2, "Check");
  // WS_GROUP starts a group that lasts until the next control with that style, in order of
  // creation. So r1 and r2 belong together and other stands alone.
  HWND r1 = Child(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 10, 60, 80, 16, 3, "One");
  HWND r2 = Child(WC_BUTTON, BS_AUTORADIOBUTTON, 10, 80, 80, 16, 4, "Two");
  HWND other = Child(WC_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 10, 100, 80, 16, 5, "Other");
  parvane::gui::ClickAt(push, {5, 5});
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], (std::pair<WORD, WORD>{1, BN_CLICKED}));
  // Pressed, then released outside: no click.
  parvane::gui::MouseDownAt(push, {5, 5});
  parvane::gui::PumpMessages();
  // The point (200, 200) is far outside the 60 x 20 button. The button is still told of the
  // release and must drop its pressed state without reporting a click.
  parvane::gui::MouseMoveAt(push, {200, 200});
  parvane::gui::MouseUpAt(push, {200, 200});
  parvane::gui::PumpMessages();
  EXPECT_EQ(g_commands.size(), 1u);
  parvane::gui::ClickAt(check, {3, 8});
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  parvane::gui::ClickAt(check, {3, 8});
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  // Checked by message before the clicks, so that the last line can show that clicks in the first
  // group leave it alone.
  SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
  parvane::gui::ClickAt(r1, {3, 8});
  parvane::gui::ClickAt(r2, {3, 8});
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));  // another group
}

TEST_F(GuiFixture, EditTypingSelectionClipboardAndUndo) {
  HWND e = Child(WC_EDIT, WS_BORDER | ES_AUTOHSCROLL, 10, 10, 120, 22, 9);
  SetFocus(e);
  parvane::gui::TypeText("3+4i");
  char buf[64];
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "3+4i");
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
  int changes = 0;
  for (auto& c : g_commands) changes += c.first == 9 && c.second == EN_CHANGE;
  // One EN_CHANGE for each typed character: four for "3+4i".
  EXPECT_EQ(changes, 4);
  // Shift+Home selects back to the start; Ctrl+C copies; typing replaces.
  parvane::gui::KeyDown(VK_SHIFT);
  parvane::gui::Key(VK_HOME);
  parvane::gui::KeyUp(VK_SHIFT);
  parvane::gui::PumpMessages();
  DWORD a = 0, b = 0;
  // EM_GETSEL writes the start through wParam and the end through lParam. The end is the position
  // after the last selected character, so 4 covers the whole text.
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 4u);
  SendMessage(e, WM_COPY, 0, 0);
  EXPECT_EQ(parvane::gui::ClipboardText(), "3+4i");
  parvane::gui::TypeText("x");
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "x");
  // Typing "x" replaced the selection, and a single undo takes back both the typing and the
  // removal.
  SendMessage(e, WM_UNDO, 0, 0);
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "3+4i");
  // An empty selection at 4 puts the caret at the end, so the paste appends whatever the undo left
  // selected.
  SendMessage(e, EM_SETSEL, 4, 4);
  SendMessage(e, WM_PASTE, 0, 0);
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "3+4i3+4i");
  parvane::gui::Key(VK_BACK);
  parvane::gui::PumpMessages();
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "3+4i3+4");
  // The text has 7 characters by now, so with a limit of 8 one of the three typed letters fits.
  SendMessage(e, EM_LIMITTEXT, 8, 0);
  parvane::gui::TypeText("abc");
  EXPECT_EQ(GetWindowTextLength(e), 8);
}

TEST_F(GuiFixture, MultiLineEditLinesAndWrapping) {
  HWND e = Child(WC_EDIT, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 10, 10, 200, 100, 10);
  SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFont(10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, kTestFontFace)), FALSE);
  SetWindowText(e, "one\r\ntwo\r\nthree");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendMessage(e, EM_LINELENGTH, 10, 0), 5);
  EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, 6, 0), 1);
  // 5 pixels a character in 198: a line of 60 characters wraps into two.
  SetWindowText(e, std::string(30, 'a').append(" ").append(std::string(29, 'b')).c_str());
  // The 60 characters need 300 pixels. Breaking at the space leaves 155 pixels with it on the
  // first line and 145 on the second, and both fit.
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);
  SetFocus(e);
  SendMessage(e, EM_SETSEL, 0, 0);
  parvane::gui::Key(VK_RETURN);
  parvane::gui::PumpMessages();
  char buf[8];
  // Room for two characters and the terminator, so just the line break that Enter put at the front
  // is read.
  GetWindowText(e, buf, 3);
  EXPECT_STREQ(buf, "\r\n");
}

TEST_F(GuiFixture, ComboSpinTabAndTreeNotifyTheirParent) {
  HWND combo = Child(WC_COMBOBOX, CBS_DROPDOWNLIST, 10, 10, 100, 20, 216);
  for (const char* s : {"Text Files", "Matlab", "Excel"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Chosen as a person would: CB_SETCURSEL would move the selection without sending CBN_SELCHANGE.
  parvane::gui::ChooseComboItem(combo, 1);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  bool selchange = false;
  for (auto& c : g_commands) selchange |= c.first == 216 && c.second == CBN_SELCHANGE;
  EXPECT_TRUE(selchange);
  // A start of -1 searches from the first item. The match ignores case but needs the whole text,
  // so "excel" finds item 2.
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("excel")), 2);

  HWND edit = Child(WC_EDIT, WS_BORDER, 10, 40, 40, 20, 1007, "5");
  // UDS_AUTOBUDDY takes the control created just before, so the edit has to come directly ahead of
  // the spin. UDS_SETBUDDYINT makes the spin write its value into that edit.
  HWND spin = Child(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 0, 0, 16, 20, 1008);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), edit);
  SendMessage(spin, UDM_SETRANGE32, 0, 15);
  RECT sr;
  GetClientRect(spin, &sr);
  parvane::gui::ClickAt(spin, {sr.right / 2, 2});  // upper half: one up
  char buf[16];
  GetWindowText(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "6");
  // The edit is changed behind the spin's back, so the next click has to start from the edit's
  // text and not from a remembered 6.
  SetWindowText(edit, "15");
  parvane::gui::ClickAt(spin, {sr.right / 2, 2});
  GetWindowText(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "15");  // stays at the top of the range
  EXPECT_NE(std::find(g_notes.begin(), g_notes.end(), UDN_DELTAPOS), g_notes.end());

  HWND tab = Child(WC_TABCONTROL, 0, 150, 10, 200, 100, 1000);
  TCITEM ti{TCIF_TEXT, 0, 0, const_cast<char*>("First"), 0, 0, 0};
  SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ti));
  ti.pszText = const_cast<char*>("Second");
  SendMessage(tab, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&ti));
  RECT r1;
  // The width of a tab depends on its text and font, so the click point is taken from the control
  // and not written down.
  SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  g_notes.clear();
  parvane::gui::ClickAt(tab, {(r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2});
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  // The order matters as well: TCN_SELCHANGING comes while the old tab is still selected,
  // TCN_SELCHANGE after the switch.
  EXPECT_EQ(g_notes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));

  HWND tree = Child(WC_TREEVIEW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 10, 120, 200, 120, 0);
  TVINSERTSTRUCT is{TVI_ROOT, TVI_LAST, {TVIF_TEXT, nullptr, 0, 0, const_cast<char*>("Root"), 0, 0, 0, 0, 0}};
  auto root = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  // The same structure serves for the second insert; with the new parent "Leaf" goes under "Root".
  is.hParent = root;
  is.item.pszText = const_cast<char*>("Leaf");
  auto leaf = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root))), leaf);
  // An item under a collapsed parent is not visible and has no rectangle, so the root is expanded
  // before TVM_GETITEMRECT.
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  RECT lr;
  std::memcpy(&lr, &leaf, sizeof leaf);  // the item travels in the rectangle
  // TRUE asks for the rectangle of the text alone, so five pixels in from its left edge hits the
  // label and not the indent or button.
  ASSERT_TRUE(SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&lr)));
  g_notes.clear();
  parvane::gui::ClickAt(tree, {lr.left + 5, (lr.top + lr.bottom) / 2});
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), leaf);
  EXPECT_EQ(g_notes, (std::vector<UINT>{TVN_SELCHANGED, NM_CLICK}));
  // Deleting a parent takes its children along, so the count falls from 2 to 0.
  SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root));
  EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(GuiFixture, ToolTipsShowAfterTheDelayOverTheirTool) {
  // Time moves only when the test advances it, so the delay can be checked without waiting for it.
  parvane::ManualClock clock{0};
  parvane::SetClock(&clock);
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, host_, nullptr, nullptr, nullptr);
  // Tool 3 covers x 100 to 160 and y 100 to 120 of the host. The relayed point (110, 110) is
  // inside it and (10, 10) outside.
  TOOLINFO ti{sizeof ti, 0, host_, 3, {100, 100, 160, 120}, nullptr, const_cast<char*>("Monday"), 0};
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  MSG m{host_, WM_MOUSEMOVE, 0, MAKELPARAM(110, 110), 0, {0, 0}};
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  parvane::gui::PumpMessages();
  EXPECT_EQ(parvane::gui::ShownToolTip(tip), "");
  // Until now no time had passed, so the pump showed nothing. After 500 the same pump brings the
  // tip up.
  clock.Advance(500);
  parvane::gui::PumpMessages();
  EXPECT_EQ(parvane::gui::ShownToolTip(tip), "Monday");
  ti.lpszText = const_cast<char*>("Tuesday");
  SendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(parvane::gui::ShownToolTip(tip), "Tuesday");
  m.lParam = MAKELPARAM(10, 10);
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  EXPECT_EQ(parvane::gui::ShownToolTip(tip), "");
  // The clock is a local variable, so the pointer to it is withdrawn before it goes away. The
  // checks above are EXPECTs, which let the test get here even when one fails.
  parvane::SetClock(nullptr);
}

// Shared by the parser test and the modal tests. TabStopsProc knows the edit as 1004 and the check
// box as 1006, so the ids have to change together.
const char* kTemplate =
    "DIALOG 0, 0, 160, 80\n"
    "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
    "CAPTION \"Set Tab Stops\"\n"
    "FONT 8, \"Parvane Test\"\n"
    "BEGIN\n"
    "  LTEXT \"&Tab Stops:\", -1, 7, 9, 50, 8\n"
    "  EDITTEXT 1004, 60, 7, 40, 12, ES_AUTOHSCROLL\n"
    "  AUTOCHECKBOX \"Word wrap\", 1006, 7, 26, 80, 10\n"
    "  DEFPUSHBUTTON \"OK\", IDOK, 103, 7, 50, 14\n"
    "  PUSHBUTTON \"Cancel\", IDCANCEL, 103, 24, 50, 14\n"
    "END\n";

// Puts the number passed at creation into the edit and ends the dialog with the number found
// there, plus 100 when word wrap is checked: 4 with wrap gives 104.
INT_PTR TabStopsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SetDlgItemInt(h, 1004, static_cast<UINT>(l), FALSE);
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    if (LOWORD(w) == IDOK) {
      BOOL ok;
      UINT n = GetDlgItemInt(h, 1004, &ok, FALSE);
      // An empty or non-numeric text clears ok, and 0 fails the lower bound. Returning without
      // EndDialog is what leaves the dialog running.
      if (!ok || n < 1 || n > 16) {  // validation keeps the dialog open
        MessageBox(h, "Enter a number between 1 and 16.", nullptr, MB_OK);
        return TRUE;
      }
      EndDialog(h, static_cast<INT_PTR>(n) + (IsDlgButtonChecked(h, 1006) ? 100 : 0));
    } else {
      EndDialog(h, IDCANCEL);
    }
    return TRUE;
  }
  return FALSE;
}

TEST(DialogTemplateTest, ParsesStatementsStylesAndData) {
  parvane::gui::DialogTemplate t;
  std::string err;
  ASSERT_TRUE(parvane::gui::ParseDialogTemplate(kTemplate, &t, &err)) << err;
  EXPECT_EQ(t.caption, "Set Tab Stops");
  EXPECT_EQ(t.cx, 160);
  ASSERT_EQ(t.items.size(), 5u);
  EXPECT_EQ(t.items[1].class_name, WC_EDIT);
  EXPECT_TRUE(t.items[1].style & ES_AUTOHSCROLL);
  // The template text does not name WS_TABSTOP for the edit; the EDITTEXT statement brings it
  // along.
  EXPECT_TRUE(t.items[1].style & WS_TABSTOP);
  EXPECT_EQ(t.items[3].id, IDOK);
  // Button types are numbers in the low bits, not separate flags, so they are masked out and
  // compared as a whole.
  EXPECT_EQ(t.items[3].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  ASSERT_TRUE(parvane::gui::ParseDialogTemplate(
      "DIALOG 0,0,10,10\nBEGIN\n CONTROL \"\", 1005, \"{1E011316-07E0-11D0-97E0-00A024CF05D1}\", WS_TABSTOP | NOT WS_VISIBLE, 1, 2, 3, 4\n"
      " DATA 1005, \"0a0B ff\"\nEND\n",
      &t, &err))
      << err;
  // The second parse replaces what t held. Hex digits may be of either case, with blanks between
  // bytes.
  EXPECT_EQ(t.items[0].data, (std::vector<unsigned char>{0x0A, 0x0B, 0xFF}));
  // Controls are visible unless told otherwise, and NOT takes a style away again.
  EXPECT_FALSE(t.items[0].style & WS_VISIBLE);
  // In order: empty text, three coordinates where four are needed, an unknown style name, a
  // missing END, and data for an id that no control has.
  for (const char* bad : {"", "DIALOG 0,0,10\nBEGIN\nEND\n", "DIALOG 0,0,1,1\nSTYLE WS_NOPE\nBEGIN\nEND\n",
                          "DIALOG 0,0,1,1\nBEGIN\n LTEXT \"a\", 1, 2, 3, 4, 5\n", "DIALOG 0,0,1,1\nBEGIN\n DATA 9, \"00\"\nEND\n"})
    EXPECT_FALSE(parvane::gui::ParseDialogTemplate(bad, &t, &err)) << bad;
}

// Adds the parsed template and clears the dialog and message box logs, which outlive a single test
// and would upset the counts below.
class ModalTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    ASSERT_TRUE(parvane::gui::ParseDialogTemplate(kTemplate, &t_));
    parvane::gui::ClearShownDialogs();
    parvane::ClearMessageBoxLog();
  }
  parvane::gui::DialogTemplate t_;
};

TEST_F(ModalTest, ScriptedStepsTypeClickAndValidate) {
  parvane::gui::ScriptDialogs({
      [](HWND d) { parvane::gui::TypeInto(d, 1004, "20"); },
      [](HWND d) { parvane::gui::ClickItem(d, IDOK); },  // refused: out of range
      [](HWND d) {
        parvane::gui::TypeInto(d, 1004, "4");
        parvane::gui::ClickItem(d, 1006);
        parvane::gui::Key(VK_RETURN);  // Enter presses the default button
      },
  });
  // The edit starts at 8. The first OK finds 20, above 16, and brings up the message box; Enter
  // later finds 4 with the box checked, hence 104.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t_, host_, TabStopsProc, 8), 104);
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].text, "Enter a number between 1 and 16.");
  ASSERT_EQ(parvane::gui::ShownDialogs().size(), 1u);
  // The script itself closed the dialog, so it was not ended by the default cancel.
  EXPECT_FALSE(parvane::gui::ShownDialogs()[0].by_default);
  EXPECT_TRUE(IsWindowEnabled(host_));  // the owner is enabled again
}

TEST_F(ModalTest, WithoutAScriptTheDialogIsCancelled) {
  // Comparing the count before and after shows that the dialog and its controls are destroyed, not
  // just hidden.
  size_t before = parvane::gui::WindowCount();
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t_, host_, TabStopsProc, 8), IDCANCEL);
  ASSERT_EQ(parvane::gui::ShownDialogs().size(), 1u);
  EXPECT_TRUE(parvane::gui::ShownDialogs()[0].by_default);
  EXPECT_EQ(parvane::gui::ShownDialogs()[0].caption, "Set Tab Stops");
  EXPECT_EQ(parvane::gui::WindowCount(), before);
}

TEST_F(ModalTest, TabMovesTheFocusThroughTheTabStops) {
  HWND d = CreateDialogIndirectParam(nullptr, &t_, host_, TabStopsProc, 3);
  ASSERT_TRUE(d);
  // The label comes first in the template but is no tab stop, so it is passed over.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 1004));  // the first tab stop
  // The dialog is modeless and no loop runs here, so the Tab key is made by hand and given to
  // IsDialogMessage, which moves the focus itself.
  MSG m{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessage(d, &m));
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 1006));
  // A dialog unit is a quarter of the base width and an eighth of the base height, so 4 x 8 units
  // map to exactly one base unit.
  RECT r{0, 0, 4, 8};
  MapDialogRect(d, &r);
  parvane::gui::DialogTemplate probe = t_;
  SIZE u = parvane::gui::DialogBaseUnits(probe);
  EXPECT_EQ(r.right, u.cx);
  EXPECT_EQ(r.bottom, u.cy);
  // The template does not ask for WS_VISIBLE, so the dialog is shown before it is captured.
  ShowWindow(d, SW_SHOW);
  Raster img;
  ASSERT_TRUE(parvane::gui::CaptureWindow(d, &img));
  parvane::gui::testkit::ExpectGolden(img, GUI_GOLDEN_DIR, "tab_stops_dialog");
  DestroyWindow(d);
}

TEST_F(ModalTest, UnknownControlClassFailsTheDialog) {
  parvane::gui::DialogTemplate t;
  // The parser accepts any class name; the unknown one is noticed when the control is created.
  ASSERT_TRUE(parvane::gui::ParseDialogTemplate(
      "DIALOG 0,0,50,50\nBEGIN\n CONTROL \"\", 7, \"NoSuchClass\", 0, 1, 1, 5, 5\nEND\n", &t));
  size_t before = parvane::gui::WindowCount();
  EXPECT_EQ(CreateDialogIndirectParam(nullptr, &t, host_, nullptr, 0), nullptr);
  // The dialog window existed by the time its control failed, so it has to be taken down again and
  // leave no window behind.
  EXPECT_EQ(parvane::gui::WindowCount(), before);
}

TEST(CommonDialogTest, FileDialogsAnswerTheScriptAndCheckFiles) {
  parvane::gui::ClearShownCommonDialogs();
  std::string existing = ::testing::TempDir() + "common_exists.dat";
  std::ofstream(existing) << "1";
  char file[260] = "start.dat";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  // Pairs of label and pattern, each ended by a null character, with an empty string closing the
  // list. The literal's own terminator adds one more null.
  ofn.lpstrFilter = "Text Files (*.dat)\0*.dat\0All\0*.*\0\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Read from File";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  // One answer for each of the three calls below: a missing file, the existing file with filter 2,
  // and a cancel.
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{"/no/such/file", 2},
                                   parvane::gui::FileAnswer{existing, 2}, std::nullopt});
  EXPECT_FALSE(GetOpenFileName(&ofn));  // a missing file is refused
  EXPECT_TRUE(GetOpenFileName(&ofn));
  // The buffer held "start.dat" on entry and now holds the chosen path. The filter index, counted
  // from 1, is written back as well.
  EXPECT_EQ(std::string(file), existing);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // cancelled, not failed
  const auto& shown = parvane::gui::ShownCommonDialogs();
  // The refused answer counts too: the dialog was shown even though no file came of it.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Read from File");
  EXPECT_EQ(shown[0].initial, "start.dat");
  EXPECT_EQ(shown[0].filter, "Text Files (*.dat)|*.dat|All|*.*");
  // Saving over an existing file asks first.
  ofn.Flags = OFN_OVERWRITEPROMPT;
  // IDNO answers the first question, so that save is refused though a file was chosen; IDYES lets
  // the second one through.
  parvane::ScriptMessageBoxAnswers({IDNO, IDYES});
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{existing, 0}, parvane::gui::FileAnswer{existing, 0}});
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_TRUE(GetSaveFileName(&ofn));
  std::remove(existing.c_str());
}

TEST(CommonDialogTest, PrinterDefaultsAndTheFontDialog) {
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDEFAULT fills in the default printer without showing a dialog, so nothing needs to be
  // scripted.
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&pd));
  ASSERT_TRUE(pd.hDC);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSY), parvane::gui::kPrinterDpi);
  auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
  // The offsets in DEVNAMES are counted from the start of the structure, so they are added to its
  // address as a char pointer.
  EXPECT_STREQ(reinterpret_cast<char*>(names) + names->wDeviceOffset, parvane::gui::kPrinterName);
  GlobalUnlock(pd.hDevNames);
  // The caller owns the DC and both memory blocks that PrintDlg hands out and has to free them.
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
  parvane::gui::SetPrinterAvailable(false);
  PRINTDLG none{};
  none.lStructSize = sizeof none;
  none.Flags = PD_RETURNDEFAULT;
  EXPECT_FALSE(PrintDlg(&none));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  // The setting is shared by the whole process, so it is put back for the tests that follow.
  parvane::gui::SetPrinterAvailable(true);

  LOGFONT chosen{};
  chosen.lfHeight = -24;
  std::snprintf(chosen.lfFaceName, LF_FACESIZE, "Times New Roman");
  parvane::gui::ScriptFontDialogs({chosen});
  LOGFONT lf{};
  CHOOSEFONT cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  // The size is in tenths of a point: 24 pixels at 96 per inch are 18 points, so 180. The negative
  // height means the character height without internal leading.
  EXPECT_EQ(cf.iPointSize, 180);
  EXPECT_FALSE(ChooseFont(&cf));  // the script has run out: cancelled
}

}  // namespace
