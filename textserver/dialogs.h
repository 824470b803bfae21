// The program's dialogs: tab stops (1 to 16 characters) and page setup
// (header and footer templates with their time choices).
#pragma once
#include "platform/gui/window.h"
#include "textserver/settings.h"

namespace textcomp {

// With *chars the starting value; true on OK with *chars in 1..16.
bool RunTabStopsDialog(HWND owner, int* chars);
// Edits `page` in place on OK.
bool RunPageSetupDialog(HWND owner, PageSetup* page);

// The about box: the program's icon at twice its size with a shadow,
// physical memory and free disk space.
void RunAboutDialog(HWND owner);
// Draws the large icon button into `dc` over `rc` (the button's client
// rectangle): the icon stretched to twice its size, a black frame and a
// dark-grey shadow on the right and bottom.
void DrawLargeIconButton(HDC dc, const RECT& rc, HICON icon);

}  // namespace textcomp
