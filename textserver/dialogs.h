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

}  // namespace textcomp
