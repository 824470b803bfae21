// The edit view's Find: a modeless dialog over the document's frame whose
// Find Next searches the view's text from the selection in the chosen
// direction, around the end once; the last search is kept for the program
// (the next Find starts with it).
#pragma once
#include <string>
#include "platform/gui/window.h"

namespace textcomp {

inline constexpr UINT ID_EDIT_FIND = 57636;
// The dialog's items.
inline constexpr int kFindWhatItem = 1152, kMatchCaseItem = 1041, kUpItem = 1056, kDownItem = 1057;

struct FindState {
  std::string what;
  bool match_case = false;
  bool down = true;
};
FindState& LastFind();

// Where `what` is next found in `text` after the selection [sel_start,
// sel_end) (down: from the selection's start, past a selection that is the
// text itself; up: before the selection's start), going around the end
// once; std::string::npos when nowhere (or `what` is empty).
size_t FindInText(const std::string& text, const FindState& find, size_t sel_start, size_t sel_end);

// Selects the next match in `edit`; false (and a beep) when there is none.
bool FindNext(HWND edit, const FindState& find);

// Shows the Find dialog for `edit`, owned by `frame` (the one already open
// for that frame is brought forward); the dialog window.
HWND ShowFindDialog(HWND frame, HWND edit);
// The Find dialog open for `frame`, or null.
HWND FindDialogOf(HWND frame);
// Gives the open Find dialogs their keyboard (Enter, Escape, Tab); TRUE
// when one took the message.
BOOL IsFindDialogMessage(MSG* msg);

}  // namespace textcomp
