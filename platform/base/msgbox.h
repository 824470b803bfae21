// Message boxes never block: each one is logged and answered at once, by the
// next answer of a script or by its default button.
//
// Log: appended to the file named by $PARVANE_MSGBOX_LOG (one line per box:
// "caption<TAB>text<TAB>answer", the answer by name such as IDOK; line
// breaks, tabs and backslashes in caption and text written as \n, \t, \\),
// and kept in memory for tests (one log for the process). A null caption is
// "Error", as on the original platform.
// Script: answers given to ScriptMessageBoxAnswers come first, then
// $PARVANE_MSGBOX_ANSWERS, a comma-separated list of answers (IDOK,
// IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE in any case, or
// numbers), taken in order (it starts over when the variable changes).
// When the script has run out, or its answer is not a button of the box,
// the default is used: the first button of the type, or the second or third
// with MB_DEFBUTTON2 or MB_DEFBUTTON3.
#pragma once
#include <string>
#include <vector>
#include "platform/base/types.h"

#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_ABORTRETRYIGNORE 0x2u
#define MB_YESNOCANCEL 0x3u
#define MB_YESNO 0x4u
#define MB_RETRYCANCEL 0x5u
#define MB_ICONHAND 0x10u
#define MB_ICONQUESTION 0x20u
#define MB_ICONEXCLAMATION 0x30u
#define MB_ICONASTERISK 0x40u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON2 0x100u
#define MB_DEFBUTTON3 0x200u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

namespace parvane {
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  UINT type;
  int answer;
};
// Boxes shown by any module since the last clear.
const std::vector<MessageBoxRecord>& MessageBoxLog();
void ClearMessageBoxLog();
// Answers to use before the environment's script, for tests.
void ScriptMessageBoxAnswers(std::vector<int> answers);
}  // namespace parvane
