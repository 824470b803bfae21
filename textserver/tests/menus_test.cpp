// The frames' menus and accelerator tables: which menu each frame carries,
// and keys pressed in a frame's windows arriving as its commands.
#include <gtest/gtest.h>

#include <set>
#include "platform/base/clock.h"
#include "platform/gui/controls.h"
#include "platform/gui/menu.h"
#include "platform/gui/window.h"
#include "textserver/app.h"
#include "textserver/pad.h"
#include "textserver/resources.h"
#include "textserver/tests/home.h"

namespace {

// Commands seen by RecorderProc, in order of arrival. It is global because a window procedure has
// no argument for the test's own data; the key test empties it before pressing keys.
std::vector<UINT> g_commands;

// A high word of 1 marks a command that came from an accelerator. Menu choices carry 0 there and
// controls their notification codes, so the filter keeps the edit child's own messages out of the
// record.
LRESULT RecorderProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND && HIWORD(w) == 1) g_commands.push_back(LOWORD(w));
  return DefWindowProc(hwnd, msg, w, l);
}

// Popups are read by position because they have no command id to look them up by.
std::vector<std::string> PopupNames(HMENU menu) {
  std::vector<std::string> names;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    names.emplace_back(text);
  }
  return names;
}

std::string ItemText(HMENU menu, UINT id) {
  char text[128] = {};
  GetMenuString(menu, id, text, sizeof text, MF_BYCOMMAND);
  return text;
}

TEST(TextcompMenus, EachMenuHoldsItsPopupsAndCommands) {
  struct Case {
    UINT id;
    std::vector<std::string> popups;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      {textcomp::kMainMenu, {"&File", "&View", "&Help"}, {57600, 57601, 32769, 57606, 57665, 59392, 59393, 57664}},
      {textcomp::kInPlaceMenu, {"&Edit", "&View"}, {57643, 57635, 57634, 57637, 1006, 1005, 1004, 32770, 104}},
      {textcomp::kServerMenu,
       {"&File", "&Edit", "&View", "&Window", "&Help"},
       {57610, 57611, 32769, 57607, 57665, 1006, 1005, 1004, 32770, 104, 57664}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HMENU menu = textcomp::LoadPadMenu(c.id, "Flow");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PopupNames(menu), c.popups);
    // Lookup by command also searches the nested popups and returns -1 when the id is nowhere in
    // the menu.
    for (UINT cmd : c.commands) EXPECT_NE(GetMenuState(menu, cmd, MF_BYCOMMAND), static_cast<UINT>(-1)) << cmd;
    // The menu is attached to no window, so nothing else would free it.
    DestroyMenu(menu);
  }
  EXPECT_EQ(textcomp::LoadPadMenu(2), nullptr);
}

// The container's name is inserted in two items. The doubled ampersand is shown as a single one,
// while the one in "E&xit" marks the shortcut letter.
TEST(TextcompMenus, TheServerMenuNamesItsContainer) {
  HMENU menu = textcomp::LoadPadMenu(textcomp::kServerMenu, "Diagram 1");
  EXPECT_EQ(ItemText(menu, 57610), "&Update Diagram 1");
  EXPECT_EQ(ItemText(menu, 57665), "E&xit && return to Diagram 1");
  DestroyMenu(menu);
}

struct KeyCase {
  UINT table;
  std::vector<int> modifiers;
  int key;
  UINT command;  // 0: the key stays a key
};

class TextcompAccelerators : public ::testing::TestWithParam<KeyCase> {};

// A frame with an edit child that has the focus, as a view in a frame.
TEST_P(TextcompAccelerators, AKeyInTheFramesWindowsBecomesItsCommand) {
  // The test body runs once for each key case, but a window class name can be registered just once
  // in a process.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "TextcompKeyRecorder";
    RegisterClass(&wc);
    registered = true;
  }
  HWND frame = CreateWindowEx(0, "TextcompKeyRecorder", "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, frame, nullptr,
                             nullptr, nullptr);
  // The table belongs to the frame while the keys go to its focused edit child, so the lookup has
  // to get from the message's window to the frame around it.
  textcomp::SetFrameAccelerators(frame, GetParam().table);
  SetFocus(edit);
  parvane::gui::PumpMessages();
  // Drops what earlier cases recorded; otherwise a case that expects no command would see theirs.
  g_commands.clear();
  for (int m : GetParam().modifiers) parvane::gui::KeyDown(m);
  parvane::gui::Key(GetParam().key);
  for (int m : GetParam().modifiers) parvane::gui::KeyUp(m);
  // Modifiers are held down around the key, and the queued messages are then handled by textcomp's
  // own pump, after which the command must have arrived.
  textcomp::PumpServerMessages();
  if (GetParam().command)
    EXPECT_EQ(g_commands, std::vector<UINT>{GetParam().command});
  else
    EXPECT_TRUE(g_commands.empty());
  DestroyWindow(frame);
  // A destroyed frame's table goes with it.
  MSG m{edit, WM_KEYDOWN, static_cast<WPARAM>(GetParam().key), 0, 0, {0, 0}};
  EXPECT_FALSE(textcomp::TranslateFrameAccelerator(&m));
}

constexpr UINT kMain = textcomp::kMainAccelerators, kInPlace = textcomp::kInPlaceAccelerators;
// Several commands have two keys, such as Ctrl+X and Shift+Delete for 57635. Escape is a command
// just in the in-place table, which in turn leaves Ctrl+N and Ctrl+S alone. A plain 'C' stays a
// typed character, since the modifiers have to match too.
INSTANTIATE_TEST_SUITE_P(
    Tables, TextcompAccelerators,
    ::testing::Values(KeyCase{kMain, {VK_CONTROL}, 'C', 57634}, KeyCase{kMain, {VK_CONTROL}, 'N', 57600},
                      KeyCase{kMain, {VK_CONTROL}, 'O', 57601}, KeyCase{kMain, {VK_CONTROL}, 'P', 57607},
                      KeyCase{kMain, {VK_CONTROL}, 'S', 57603}, KeyCase{kMain, {VK_CONTROL}, 'V', 57637},
                      KeyCase{kMain, {VK_MENU}, VK_BACK, 57643}, KeyCase{kMain, {VK_SHIFT}, VK_DELETE, 57635},
                      KeyCase{kMain, {}, VK_F3, 57636}, KeyCase{kMain, {}, VK_F6, 57680},
                      KeyCase{kMain, {VK_SHIFT}, VK_F6, 57681}, KeyCase{kMain, {VK_CONTROL}, VK_INSERT, 57634},
                      KeyCase{kMain, {VK_SHIFT}, VK_INSERT, 57637}, KeyCase{kMain, {VK_CONTROL}, 'X', 57635},
                      KeyCase{kMain, {VK_CONTROL}, 'Z', 57643}, KeyCase{kMain, {}, 'C', 0},
                      KeyCase{kMain, {}, VK_ESCAPE, 0}, KeyCase{kInPlace, {}, VK_ESCAPE, 32772},
                      KeyCase{kInPlace, {VK_CONTROL}, 'X', 57635}, KeyCase{kInPlace, {VK_SHIFT}, VK_INSERT, 57637},
                      KeyCase{kInPlace, {VK_CONTROL}, 'N', 0}, KeyCase{kInPlace, {VK_CONTROL}, 'S', 0}));

class TextcompFrameKeys : public HomeTest {};

TEST_F(TextcompFrameKeys, TheFramesCarryTheirMenusAndTheDocumentFrameCutsAndUndoesByKey) {
  textcomp::ProgramSettings().Load();
  textcomp::CMainFrame* main_frame = textcomp::CreateMainFrame(SW_HIDE);
  ASSERT_NE(main_frame, nullptr);
  EXPECT_EQ(PopupNames(GetMenu(main_frame->m_hWnd)), (std::vector<std::string>{"&File", "&View", "&Help"}));

  textcomp::CPadDoc opened;
  // Set before Create, so that the name is known when the frame gets its menu.
  opened.container = "Flow";
  ASSERT_TRUE(opened.Create());
  EXPECT_EQ(ItemText(GetMenu(opened.View()->Frame()), 57610), "&Update Flow");

  textcomp::CPadDoc doc;
  ASSERT_TRUE(doc.Create());
  HWND frame = doc.View()->Frame();
  ShowWindow(frame, SW_SHOW);
  doc.Load({'a', 'b', 'c'});
  SetFocus(doc.View()->Edit());
  // A selection from 0 to -1 takes in the whole text, so the cut below must leave the view empty.
  SendMessage(doc.View()->Edit(), EM_SETSEL, 0, -1);
  parvane::gui::PumpMessages();
  parvane::gui::KeyDown(VK_CONTROL);
  parvane::gui::Key('X');
  parvane::gui::KeyUp(VK_CONTROL);
  textcomp::PumpServerMessages();
  EXPECT_EQ(doc.View()->GetText(), "");
  // Alt+Backspace is the undo key here. It must bring back the text that Ctrl+X removed, which
  // shows that both keys reach the document through its frame and that the cut can be undone.
  parvane::gui::KeyDown(VK_MENU);
  parvane::gui::Key(VK_BACK);
  parvane::gui::KeyUp(VK_MENU);
  textcomp::PumpServerMessages();
  EXPECT_EQ(doc.View()->GetText(), "abc");
  main_frame->DestroyWindow();
}

}  // namespace
