/*
 * Registers the window classes of the built-in controls, once per process, from a table that pairs
 * each class name with its window procedure, and holds two drawing helpers the controls share.
 * Controls can be created by name only after EnsureControlClasses has run.
 */
#include <mutex>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {

SIZE TextSize(HDC dc, const std::string& s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz;
}

void Face3d(HDC dc, RECT r, bool pressed) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void EnsureControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct {
      const char* name;
      WNDPROC proc;
      UINT style;
      int brush;
      const char* cursor;
    } classes[] = {
        {WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
        {WC_STATIC, StaticProc, CS_PARENTDC, 0, IDC_ARROW},
        {WC_EDIT, EditProc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_IBEAM},
        {WC_COMBOBOX, ComboProc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
        {WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
        {UPDOWN_CLASS, UpDownProc, 0, 0, IDC_ARROW},
        {WC_TABCONTROL, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, IDC_ARROW},
        {WC_TREEVIEW, TreeProc, CS_DBLCLKS, COLOR_WINDOW + 1, IDC_ARROW},
        {TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS, COLOR_INFOBK + 1, IDC_ARROW},
    };
    for (auto& c : classes) {
      WNDCLASS wc{};
      // Makes the class usable by every module of the process, not just the one that registers it.
      wc.style = c.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = c.proc;
      wc.cbWndExtra = 8;
      wc.hCursor = LoadCursor(nullptr, c.cursor);
      // A class brush may be a system colour index plus one, hence the + 1 in the table; 0 stays a
      // null brush, and the class then has no background of its own.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(c.brush));
      wc.lpszClassName = c.name;
      RegisterClass(&wc);
    }
  });
}

}  // namespace parvane::gui::detail

void InitCommonControls() { parvane::gui::detail::EnsureControlClasses(); }
