/*
 * Steps a number up or down within a range and keeps it in line with the text of a buddy window.
 * With UDS_SETBUDDYINT the user may have typed into the buddy, so Step and the position queries
 * first read it through FromBuddy, and changes are written back by ToBuddy. The range may run
 * either way, lo above hi included, so limits are compared through min and max.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

struct UpDown : Control {
  int lo = 100, hi = 0, pos = 0;  // the platform's default range runs downwards
  HWND buddy = nullptr;

  // Drops commas before parsing, so 1,250 reads as 1250. Text that does not start with a number
  // leaves pos as it was.
  void FromBuddy() {
    if (!(Style() & UDS_SETBUDDYINT) || !IsWindow(buddy)) return;
    char t[64];
    GetWindowText(buddy, t, sizeof t);
    std::string s;
    for (char* p = t; *p; ++p)
      if (*p != ',') s += *p;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str()) pos = static_cast<int>(v);
  }
  void ToBuddy() {
    if (!(Style() & UDS_SETBUDDYINT) || !IsWindow(buddy)) return;
    char t[32];
    std::snprintf(t, sizeof t, "%d", pos);
    SetWindowText(buddy, t);
  }
  int Clamp(int v) const { return std::clamp(v, std::min(lo, hi), std::max(lo, hi)); }
  // One step; up means towards the top end of the range.
  void Step(bool up) {
    FromBuddy();
    // Up moves towards hi, whichever way the range runs: with lo 100 and hi 0, up from 50 gives a
    // delta of -1 and 49.
    int delta = (up ? 1 : -1) * (hi >= lo ? 1 : -1);
    NMUPDOWN nm{{}, pos, delta};
    if (Notify(&nm.hdr, UDN_DELTAPOS)) return;  // the parent refused it
    // Uses the delta from the structure and not the local one, since the parent may have changed
    // it while handling UDN_DELTAPOS.
    int next = pos + nm.iDelta;
    if (next < std::min(lo, hi) || next > std::max(lo, hi)) {
      // Wrapping goes to the opposite limit and not by the overshoot: in 0 to 10, a step to 11
      // gives 0.
      if (Style() & UDS_WRAP) next = next < std::min(lo, hi) ? std::max(lo, hi) : std::min(lo, hi);
      else next = Clamp(next);
    }
    pos = next;
    // Done before the scroll message, so a parent that reads the buddy in its handler finds the
    // new number.
    ToBuddy();
    if (HWND p = Parent())
      SendMessage(p, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos & 0xFFFF),
                  reinterpret_cast<LPARAM>(hwnd));
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  void Attach(HWND b) {
    buddy = b;
    if (!IsWindow(b)) return;
    // Placed against its buddy's edge, as the alignment styles ask.
    if (Style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
      RECT br;
      GetWindowRect(b, &br);
      HWND p = GetParent(b);
      POINT tl{br.left, br.top};
      // SetWindowPos takes parent coordinates for a child window, while GetWindowRect gives screen
      // ones.
      ScreenToClient(p, &tl);
      RECT me = Client();
      int w = me.right ? me.right : 16;
      int h = br.bottom - br.top;
      if (Style() & UDS_ALIGNRIGHT) {
        // The buddy gives up w pixels and the control fills them. A buddy at 10 that is 100 wide,
        // with w = 16, shrinks to 84 and the control goes to 94.
        SetWindowPos(b, nullptr, 0, 0, br.right - br.left - w, h, SWP_NOMOVE | SWP_NOZORDER);
        SetWindowPos(hwnd, nullptr, tl.x + br.right - br.left - w, tl.y, w, h, SWP_NOZORDER);
      } else {
        SetWindowPos(b, nullptr, tl.x + w, tl.y, br.right - br.left - w, h, SWP_NOZORDER);
        SetWindowPos(hwnd, nullptr, tl.x, tl.y, w, h, SWP_NOZORDER);
      }
    }
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE:
        if (Style() & UDS_AUTOBUDDY) Attach(GetWindow(hwnd, GW_HWNDPREV));
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r = Client();
        RECT a = r, b = r;
        if (Style() & UDS_HORZ) {
          a.right = (r.left + r.right) / 2;
          b.left = a.right;
        } else {
          a.bottom = (r.top + r.bottom) / 2;
          b.top = a.bottom;
        }
        Face3d(dc, a, false);
        Face3d(dc, b, false);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: {
        RECT r = Client();
        // Right half or upper half means up, matching the two faces drawn in WM_PAINT.
        bool up = (Style() & UDS_HORZ) ? GET_X_LPARAM(l) >= r.right / 2 : GET_Y_LPARAM(l) < r.bottom / 2;
        Step(up);
        return 0;
      }
      case UDM_SETRANGE:
        // The low word is hi and the high word lo. Going through int16_t keeps the sign, so 0xFFFB
        // is read as -5.
        hi = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l)));
        lo = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)));
        return 0;
      case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(hi), static_cast<WORD>(lo));
      case UDM_SETRANGE32: lo = static_cast<int>(w); hi = static_cast<int>(l); return 0;
      case UDM_GETRANGE32:
        if (w) *reinterpret_cast<int*>(w) = lo;
        if (l) *reinterpret_cast<int*>(l) = hi;
        return 0;
      case UDM_SETPOS:
      case UDM_SETPOS32: {
        int old = pos;
        // UDM_SETPOS carries a signed 16-bit value in the low word, UDM_SETPOS32 a full int; both
        // are clamped to the range.
        pos = Clamp(m == UDM_SETPOS ? static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l))) : static_cast<int>(l));
        ToBuddy();
        return old;
      }
      case UDM_GETPOS: FromBuddy(); return MAKELONG(static_cast<WORD>(pos), 0);
      case UDM_GETPOS32:
        FromBuddy();
        if (l) *reinterpret_cast<BOOL*>(l) = FALSE;
        return pos;
      case UDM_SETBUDDY: {
        HWND old = buddy;
        Attach(reinterpret_cast<HWND>(w));
        return reinterpret_cast<LRESULT>(old);
      }
      case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy);
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT UpDownProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<UpDown>(h, m, w, l); }

}  // namespace parvane::gui::detail
