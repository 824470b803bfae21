/*
 * Runs a modeless Find dialog for each frame and the text search behind it. ShowFindDialog opens
 * or reuses the dialog and ties it to an edit control; on Find Next, FindProc copies the controls
 * into LastFind and calls FindNext, which fetches the text and selection, has FindInText pick the
 * position and selects the match. LastFind is shared by all frames, so a new dialog starts with
 * the latest search. The message loop has to offer its messages to IsFindDialogMessage for the
 * dialog's keyboard handling to work.
 */
#include "textserver/find.h"

#include <algorithm>
#include <cctype>
#include <map>
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace textcomp {
namespace {

// The group box follows the buttons it frames: the window system hands a
// click to the first sibling under the point, and the box would take it.
constexpr const char* kFindTemplate = R"(DIALOG 30, 73, 236, 62
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Find"
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "Fi&nd what:", -1, 4, 8, 42, 8
  EDITTEXT 1152, 47, 7, 128, 12, ES_AUTOHSCROLL | WS_GROUP
  AUTOCHECKBOX "Match &case", 1041, 4, 42, 64, 12, WS_GROUP
  AUTORADIOBUTTON "&Up", 1056, 111, 38, 25, 12, WS_GROUP
  AUTORADIOBUTTON "&Down", 1057, 138, 38, 35, 12
  GROUPBOX "Direction", -1, 107, 26, 68, 28, WS_GROUP
  DEFPUSHBUTTON "&Find Next", IDOK, 182, 5, 50, 14, WS_GROUP
  PUSHBUTTON "Cancel", IDCANCEL, 182, 23, 50, 14
END
)";

// An entry can outlast its window when the dialog is destroyed other than through Close, so users
// of the map test IsWindow first.
std::map<HWND, HWND>& Dialogs() {  // frame -> its Find dialog
  static std::map<HWND, HWND> dialogs;
  return dialogs;
}

bool Same(char a, char b, bool match_case) {
  if (match_case) return a == b;
  // The casts matter because tolower is undefined for negative values, which bytes above 127 are
  // where char is signed.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool MatchesAt(const std::string& text, const std::string& what, size_t at, bool match_case) {
  if (at + what.size() > text.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (!Same(text[at + i], what[i], match_case)) return false;
  return true;
}

std::string ItemText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  int n = c ? GetWindowTextLength(c) : 0;
  // One extra byte leaves room for the terminator GetWindowText writes; the string is then cut to
  // the length really copied.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  if (c) s.resize(static_cast<size_t>(std::max(0, GetWindowText(c, s.data(), n + 1))));
  else s.clear();
  return s;
}

void ReadDialog(HWND dialog, FindState* find) {
  find->what = ItemText(dialog, kFindWhatItem);
  find->match_case = IsDlgButtonChecked(dialog, kMatchCaseItem) == BST_CHECKED;
  // Derived from the Up button, so a dialog with neither button checked searches down.
  find->down = IsDlgButtonChecked(dialog, kUpItem) != BST_CHECKED;
}

// Ends a modeless dialog, hence DestroyWindow and not EndDialog. The map is keyed by frame, so the
// entry is looked for by value, and the loop must stop once erase has invalidated the iterator.
void Close(HWND dialog) {
  for (auto it = Dialogs().begin(); it != Dialogs().end(); ++it)
    if (it->second == dialog) {
      Dialogs().erase(it);
      break;
    }
  DestroyWindow(dialog);
}

INT_PTR FindProc(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      // `l` is the edit control given to CreateDialogIndirectParam. Keeping it in the dialog lets
      // ShowFindDialog point an open dialog at another edit.
      SetWindowLongPtr(dialog, DWLP_USER, l);
      const FindState& last = LastFind();
      SetDlgItemText(dialog, kFindWhatItem, last.what.c_str());
      CheckDlgButton(dialog, kMatchCaseItem, last.match_case ? BST_CHECKED : BST_UNCHECKED);
      CheckRadioButton(dialog, kUpItem, kDownItem, last.down ? kDownItem : kUpItem);
      EnableWindow(GetDlgItem(dialog, IDOK), !last.what.empty());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == kFindWhatItem && HIWORD(w) == EN_CHANGE) {
        // Keeps Find Next disabled while there is nothing to search for, as WM_INITDIALOG does for
        // the starting text.
        EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, kFindWhatItem)) > 0);
        return TRUE;
      }
      if (LOWORD(w) == IDOK) {
        ReadDialog(dialog, &LastFind());
        HWND edit = reinterpret_cast<HWND>(GetWindowLongPtr(dialog, DWLP_USER));
        // The dialog can outlive the edit control it was opened for, so the handle is tested at
        // each use.
        if (IsWindow(edit)) FindNext(edit, LastFind());
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        // Cancel still remembers the text and options for the next opening, whereas WM_CLOSE
        // closes without reading them.
        ReadDialog(dialog, &LastFind());
        Close(dialog);
        return TRUE;
      }
      break;
    case WM_CLOSE:
      Close(dialog);
      return TRUE;
    default:
      break;
  }
  (void)l;
  return FALSE;
}

}  // namespace

FindState& LastFind() {
  static FindState last;
  return last;
}

size_t FindInText(const std::string& text, const FindState& find, size_t sel_start, size_t sel_end) {
  const std::string& what = find.what;
  if (what.empty() || what.size() > text.size()) return std::string::npos;
  // Clamping the start first guarantees the ordered bounds std::clamp requires for the end.
  sel_start = std::min(sel_start, text.size());
  sel_end = std::clamp(sel_end, sel_start, text.size());
  const size_t last = text.size() - what.size();  // the last place a match can start
  if (find.down) {
    // Past a selection that already is the text, so Find Next moves on.
    size_t from = sel_start;
    // In "abcabc" with 0 to 3 selected, a search for "abc" starts at 1 and finds 3. From 3 to 6 it
    // starts at 4, past the last possible place, and the wrapped loop finds 0.
    if (sel_end > sel_start && sel_end - sel_start == what.size() && MatchesAt(text, what, sel_start, find.match_case))
      from = sel_start + 1;
    for (size_t at = from; at <= last; ++at)
      if (MatchesAt(text, what, at, find.match_case)) return at;
    // The wrapped part runs up to but not including `from`, which takes in the selected match
    // itself, so a sole occurrence is found again.
    for (size_t at = 0; at < std::min(from, last + 1); ++at)
      if (MatchesAt(text, what, at, find.match_case)) return at;
    return std::string::npos;
  }
  // The test happens before the decrement, so the first place tried is just before the selection
  // and the unsigned counter stops after 0. With "abcabc" and 3 to 6 selected it tries 2, 1 and 0.
  for (size_t at = std::min(sel_start, last + 1); at-- > 0;)
    if (MatchesAt(text, what, at, find.match_case)) return at;
  // Wraps from the end of the text back to the selection's start, inclusive.
  for (size_t at = last + 1; at-- > std::min(sel_start, last + 1);)
    if (MatchesAt(text, what, at, find.match_case)) return at;
  return std::string::npos;
}

bool FindNext(HWND edit, const FindState& find) {
  int n = GetWindowTextLength(edit);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowText(edit, text.data(), n + 1))));
  DWORD start = 0, end = 0;
  // The positions come back through the pointers because the message's packed return value holds
  // only 16 bits for each.
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  size_t at = FindInText(text, find, start, end);
  if (at == std::string::npos) {
    MessageBeep(0);
    return false;
  }
  SendMessage(edit, EM_SETSEL, at, static_cast<LPARAM>(at + find.what.size()));
  // EM_SETSEL does not scroll, so a match outside the visible part would stay out of sight without
  // this.
  SendMessage(edit, EM_SCROLLCARET, 0, 0);
  return true;
}

HWND FindDialogOf(HWND frame) {
  auto it = Dialogs().find(frame);
  if (it == Dialogs().end()) return nullptr;
  if (!IsWindow(it->second)) {
    Dialogs().erase(it);
    return nullptr;
  }
  return it->second;
}

// TRUE means the message has been handled and must not be translated or dispatched again by the
// caller.
BOOL IsFindDialogMessage(MSG* msg) {
  for (auto& [frame, dialog] : Dialogs())
    if (IsWindow(dialog) && (msg->hwnd == dialog || IsChild(dialog, msg->hwnd)) && IsDialogMessage(dialog, msg))
      return TRUE;
  return FALSE;
}

HWND ShowFindDialog(HWND frame, HWND edit) {
  if (HWND open = FindDialogOf(frame)) {
    // Reuse keeps whatever is typed in the open dialog and changes only the edit control it
    // searches.
    SetWindowLongPtr(open, DWLP_USER, reinterpret_cast<LONG_PTR>(edit));
    ShowWindow(open, SW_SHOW);
    SetFocus(GetDlgItem(open, kFindWhatItem));
    return open;
  }
  parvane::gui::DialogTemplate t;
  if (!parvane::gui::ParseDialogTemplate(kFindTemplate, &t)) return nullptr;
  HWND dialog = CreateDialogIndirectParam(nullptr, &t, frame, FindProc, reinterpret_cast<LPARAM>(edit));
  if (!dialog) return nullptr;
  // Recorded only once the window exists, replacing any stale entry for this frame.
  Dialogs()[frame] = dialog;
  ShowWindow(dialog, SW_SHOW);
  SetFocus(GetDlgItem(dialog, kFindWhatItem));
  return dialog;
}

}  // namespace textcomp
