/*
 * Keeps menus and accelerator tables as resource text, builds them on request and routes key
 * messages to frames as commands. A frame is first registered with a table id; the message pump
 * then offers each message that the find dialog did not take to the nearest registered frame above
 * its window. Accelerator tables are loaded at first use and kept in a map, while each menu
 * request builds a new menu.
 */
#include "textserver/resources.h"

#include <map>
#include <vector>
#include "platform/gui/window.h"
#include "textserver/find.h"

namespace textcomp {
namespace {

constexpr const char* kMenu1 = R"(POPUP "&File"
  MENUITEM "&New\tCtrl+N", 57600
  MENUITEM "&Open...\tCtrl+O", 57601
  MENUITEM SEPARATOR
  MENUITEM "Page Se&tup...", 32769
  MENUITEM "P&rint Setup...", 57606
  MENUITEM SEPARATOR
  MENUITEM "Recent File", 57616, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "E&xit", 57665
END
POPUP "&View"
  MENUITEM "&Toolbar", 59392
  MENUITEM "&Status Bar", 59393
END
POPUP "&Help"
  MENUITEM "&About Text Component...", 57664
END
)";

// The ids are literal numbers inside the text, so a change to ID_WORD_WRAP, ID_SET_TABSTOPS,
// ID_SET_FONT, ID_SET_PRINTER_FONT or ID_MIRROR_DISPLAY_FONT must be repeated here and in kMenu4.
constexpr const char* kMenu3 = R"(POPUP "&Edit"
  MENUITEM "&Undo\tCtrl+Z", 57643
  MENUITEM SEPARATOR
  MENUITEM "Cu&t\tCtrl+X", 57635
  MENUITEM "&Copy\tCtrl+C", 57634
  MENUITEM "&Paste\tCtrl+V", 57637
  MENUITEM SEPARATOR
  MENUITEM "&Word Wrap", 1006
END
POPUP "&View"
  MENUITEM "Set &Tab Stops...", 1005
  MENUITEM "Set &Font...", 1004
  MENUITEM "Set &Printer Font...", 32770
  MENUITEM "&Mirror Display Font", 104
END
)";

// A doubled ampersand shows as one; a single one marks the mnemonic letter.
constexpr const char* kMenu4 = R"(POPUP "&File"
  MENUITEM "&Update <container>", 57610
  MENUITEM "Save Copy &As...", 57611
  MENUITEM SEPARATOR
  MENUITEM "Page Se&tup...", 32769
  MENUITEM "Print Pre&view", 57609
  MENUITEM "&Print...\tCtrl+P", 57607
  MENUITEM SEPARATOR
  MENUITEM "E&xit && return to <container>", 57665
END
POPUP "&Edit"
  MENUITEM "&Undo\tCtrl+Z", 57643
  MENUITEM SEPARATOR
  MENUITEM "Cu&t\tCtrl+X", 57635
  MENUITEM "&Copy\tCtrl+C", 57634
  MENUITEM "&Paste\tCtrl+V", 57637
  MENUITEM SEPARATOR
  MENUITEM "&Word Wrap", 1006
END
POPUP "&View"
  MENUITEM "&Toolbar", 59392
  MENUITEM "&Status Bar", 59393
  MENUITEM SEPARATOR
  MENUITEM "Set &Tab Stops...", 1005
  MENUITEM "Set &Font...", 1004
  MENUITEM "Set &Printer Font...", 32770
  MENUITEM "&Mirror Display Font", 104
END
POPUP "&Window"
  MENUITEM "&New Window", 57648
  MENUITEM "&Cascade", 57650
  MENUITEM "&Tile", 57651
END
POPUP "&Help"
  MENUITEM "&About Text Component...", 57664
END
)";

constexpr const char* kAccel1 = R"("C", 57634, VIRTKEY, CONTROL
"N", 57600, VIRTKEY, CONTROL
"O", 57601, VIRTKEY, CONTROL
"P", 57607, VIRTKEY, CONTROL
"S", 57603, VIRTKEY, CONTROL
"V", 57637, VIRTKEY, CONTROL
VK_BACK, 57643, VIRTKEY, ALT
VK_DELETE, 57635, VIRTKEY, SHIFT
VK_F3, 57636, VIRTKEY
VK_F6, 57680, VIRTKEY
VK_F6, 57681, VIRTKEY, SHIFT
VK_INSERT, 57634, VIRTKEY, CONTROL
VK_INSERT, 57637, VIRTKEY, SHIFT
"X", 57635, VIRTKEY, CONTROL
"Z", 57643, VIRTKEY, CONTROL
)";

// Escape sends 32772, the value of kEndInPlaceCommand.
constexpr const char* kAccel3 = R"("C", 57634, VIRTKEY, CONTROL
"V", 57637, VIRTKEY, CONTROL
"X", 57635, VIRTKEY, CONTROL
"Z", 57643, VIRTKEY, CONTROL
VK_BACK, 57643, VIRTKEY, ALT
VK_DELETE, 57635, VIRTKEY, SHIFT
VK_INSERT, 57634, VIRTKEY, CONTROL
VK_INSERT, 57637, VIRTKEY, SHIFT
VK_F3, 57636, VIRTKEY
VK_ESCAPE, 32772, VIRTKEY
)";

// One loaded table per id, shared by every frame that uses it.
std::map<UINT, HACCEL>& Tables() {
  static std::map<UINT, HACCEL> tables;
  return tables;
}
// Maps a frame to a table id, not a handle, so the table is loaded only when a key message first
// needs it.
std::map<HWND, UINT>& FrameTables() {
  static std::map<HWND, UINT> frames;
  return frames;
}

}  // namespace

const char* MenuText(UINT id) {
  switch (id) {
    case kMainMenu: return kMenu1;
    case kInPlaceMenu: return kMenu3;
    case kServerMenu: return kMenu4;
    default: return "";
  }
}

const char* AcceleratorText(UINT id) {
  switch (id) {
    case kMainAccelerators: return kAccel1;
    case kInPlaceAccelerators: return kAccel3;
    default: return "";
  }
}

HMENU LoadPadMenu(UINT id, const std::string& container) {
  std::string text = MenuText(id);
  if (text.empty()) return nullptr;
  const std::string mark = "<container>";
  // The search resumes behind the inserted name, so a name that itself holds the mark cannot loop
  // forever. In "&Update <container>" the mark is at 8; with "Report" the next search starts 14
  // characters into that label.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + container.size()))
    text.replace(at, mark.size(), container);
  return LoadMenuText(text);
}

HACCEL LoadPadAccelerators(UINT id) {
  auto& tables = Tables();
  if (auto it = tables.find(id); it != tables.end()) return it->second;
  std::string text = AcceleratorText(id);
  if (text.empty()) return nullptr;
  HACCEL table = LoadAcceleratorsText(text);
  // A failed load is not stored, so the next call tries again. The stored handle is shared between
  // frames, and callers must not destroy it.
  if (table) tables[id] = table;
  return table;
}

void SetFrameAccelerators(HWND frame, UINT id) {
  if (id == 0) FrameTables().erase(frame);
  else FrameTables()[frame] = id;
}

BOOL TranslateFrameAccelerator(MSG* msg) {
  // The WM_SYSKEYDOWN case is needed for Alt+Backspace, which arrives as a system key.
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
               msg->message != WM_SYSCHAR))
    return FALSE;
  auto& frames = FrameTables();
  // Focus is usually in a child such as the edit control, so the walk climbs from there. The first
  // registered window decides, even when its table has no match for the key.
  for (HWND h = msg->hwnd; h; h = GetParent(h)) {
    auto it = frames.find(h);
    if (it == frames.end()) continue;
    if (!IsWindow(h)) {
      frames.erase(it);
      return FALSE;
    }
    HACCEL table = LoadPadAccelerators(it->second);
    // The command goes to the frame h, not to the window that had the key.
    return table && TranslateAccelerator(h, table, msg);
  }
  return FALSE;
}

void PumpServerMessages() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // The find dialog comes first, so keys it handles do not turn into frame commands.
    if (IsFindDialogMessage(&m)) continue;
    // A translated key must skip TranslateMessage: Ctrl+V would otherwise run command 57637 and
    // also reach the edit control as a character.
    if (TranslateFrameAccelerator(&m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace textcomp
