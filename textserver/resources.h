// The program's menus and accelerator tables, kept as resource text, and the
// tables' use in the message loop: each frame that registers a table gets
// the key messages of its own windows translated into its commands.
#pragma once
#include <string>
#include "platform/gui/menu.h"

namespace textcomp {

// Menus: 1 no document open, 3 in place (the Edit and View pop-ups the
// container merges into its menu), 4 a server window opened from a
// container ("<container>" in its texts becomes `container`).
inline constexpr UINT kMainMenu = 1, kInPlaceMenu = 3, kServerMenu = 4;
// Accelerator tables: 1 the frames', 3 in place (editing keys and Escape).
inline constexpr UINT kMainAccelerators = 1, kInPlaceAccelerators = 3;
// Tool-bar strips (bitmap resources of the program): 1 the main frame's ten
// entries' eight pictures, 3 the in-place tool bar's three.
inline constexpr UINT kMainToolBarBitmap = 1, kInPlaceToolBarBitmap = 3;

// The resource text; empty for an unknown id.
const char* MenuText(UINT id);
const char* AcceleratorText(UINT id);
// Null for an unknown id.
HMENU LoadPadMenu(UINT id, const std::string& container = "");
HACCEL LoadPadAccelerators(UINT id);

// `frame` translates the keys of its windows with table `id` (0 removes it;
// a destroyed frame's entry is dropped when next looked at).
void SetFrameAccelerators(HWND frame, UINT id);
// Translates `msg` with the table of the nearest frame that holds its
// window; TRUE when it became a command.
BOOL TranslateFrameAccelerator(MSG* msg);
// Runs every waiting message (timers and paints as well) through the
// frames' accelerator tables, then dispatches it.
void PumpServerMessages();

}  // namespace textcomp
