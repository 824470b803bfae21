/*
 * Keeps a combo box's entries, selection and edit text, draws the closed box and answers the CB_
 * messages. The open list exists only as the dropped flag and its notifications; no list window is
 * made here. Handle turns messages into calls of Insert, Find and Select, which keep the selected
 * index valid and ask for a repaint. User input notifies the parent, while selection by message
 * stays silent, so ChooseComboItem sends the parent's notifications itself.
 */
#include <algorithm>
#include <cstring>
#include <strings.h>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

struct Combo : Control {
  struct Entry {
    std::string text;
    LPARAM data = 0;
  };
  std::vector<Entry> items;
  // Either -1 for no selection or a valid index into items; each change to the list must keep it
  // so, as painting and WM_GETTEXT index with it unchecked.
  int cur = -1;
  bool dropped = false;
  std::string edit_text;  // the edit part of CBS_DROPDOWN / CBS_SIMPLE

  // The low two bits are one number: CBS_DROPDOWNLIST (3) contains the bits of both other styles,
  // so only equality tells them apart.
  bool List() const { return (Style() & 3) == CBS_DROPDOWNLIST; }
  int Insert(int at, const char* s) {
    if (!s) return static_cast<int>(CB_ERR);
    Entry e{s, 0};
    // CB_ADDSTRING passes -1; that and a position past the end both mean append.
    if (at < 0 || at > static_cast<int>(items.size())) at = static_cast<int>(items.size());
    if (Style() & CBS_SORT) {
      // Goes past entries that compare equal, ignoring case, so a new text lands after them: "b"
      // into "a", "B", "c" goes to index 2.
      at = 0;
      while (at < static_cast<int>(items.size()) && strcasecmp(items[at].text.c_str(), s) <= 0) ++at;
    }
    items.insert(items.begin() + at, e);
    // Keeps the same entry selected when one is put in at or before it; -1 is below every position
    // and stays.
    if (cur >= at) ++cur;
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
  }
  int Find(int after, const char* s, bool exact) const {
    if (!s) return static_cast<int>(CB_ERR);
    int n = static_cast<int>(items.size());
    // Starts after the given index, wraps, and tries that index last: with 4 entries and after = 2
    // the order is 3, 0, 1, 2. A negative start gives 0, 1, 2, 3. An empty list never enters the
    // loop, so n is not 0 in the modulo.
    for (int k = 1; k <= n; ++k) {
      int i = (after + k) % n;
      if (after < 0) i = k - 1;
      const std::string& t = items[i].text;
      if (exact ? strcasecmp(t.c_str(), s) == 0 : strncasecmp(t.c_str(), s, std::strlen(s)) == 0) return i;
    }
    return static_cast<int>(CB_ERR);
  }
  void Select(int i, bool notify) {
    // An index out of range clears the selection; edit_text then keeps its former value.
    if (i < -1 || i >= static_cast<int>(items.size())) i = -1;
    cur = i;
    if (i >= 0) edit_text = items[i].text;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) Command(CBN_SELCHANGE);
  }
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    HBRUSH bg = Colours(dc, WM_CTLCOLOREDIT);
    FillRect(dc, &r, bg);
    RECT e = r;
    // BF_ADJUST shrinks e to the area inside the edge, where the button and the text are laid out.
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    RECT btn{e.right - 16, e.top, e.right, e.bottom};
    Face3d(dc, btn, dropped);
    // Builds the arrow from four one-pixel rows, each narrower by 2: on the 16-pixel button they
    // are 8, 6, 4 and 2 wide.
    for (int i = 0; i < 4; ++i) {
      RECT a{btn.left + 4 + i, btn.top + (btn.bottom - btn.top) / 2 - 2 + i, btn.right - 4 - i,
             btn.top + (btn.bottom - btn.top) / 2 - 1 + i};
      FillRect(dc, &a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    RECT tr{e.left + 2, e.top, btn.left - 1, e.bottom};
    std::string shown = List() ? (cur >= 0 ? items[cur].text : "") : edit_text;
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, shown.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE: return 0x0001 | 0x0080;  // arrows and characters
      case CB_ADDSTRING: return Insert(-1, reinterpret_cast<const char*>(l));
      case CB_INSERTSTRING: return Insert(static_cast<int>(static_cast<intptr_t>(w)), reinterpret_cast<const char*>(l));
      case CB_DELETESTRING: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(items.size())) return CB_ERR;
        items.erase(items.begin() + i);
        // With entry 3 selected, deleting entry 1 moves the selection to 2; deleting entry 3
        // itself leaves none.
        if (cur == i) cur = -1;
        else if (cur > i) --cur;
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(items.size());
      }
      case CB_RESETCONTENT: items.clear(); cur = -1; edit_text.clear(); InvalidateRect(hwnd, nullptr, TRUE); return 0;
      case CB_GETCOUNT: return static_cast<LRESULT>(items.size());
      case CB_GETCURSEL: return cur;
      // Passing -1 clears the selection and also returns -1, the same value as CB_ERR.
      case CB_SETCURSEL: Select(static_cast<int>(static_cast<intptr_t>(w)), false); return cur == static_cast<int>(w) ? cur : CB_ERR;
      case CB_GETLBTEXT: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(items.size()) || !l) return CB_ERR;
        // The message carries no buffer size, so the caller's buffer must have room for
        // CB_GETLBTEXTLEN plus one for the NUL.
        std::strcpy(reinterpret_cast<char*>(l), items[i].text.c_str());
        return static_cast<LRESULT>(items[i].text.size());
      }
      case CB_GETLBTEXTLEN: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(items.size())) return CB_ERR;
        return static_cast<LRESULT>(items[i].text.size());
      }
      case CB_GETITEMDATA: {
        int i = static_cast<int>(w);
        return (i < 0 || i >= static_cast<int>(items.size())) ? CB_ERR : items[i].data;
      }
      case CB_SETITEMDATA: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(items.size())) return CB_ERR;
        items[i].data = l;
        return TRUE;
      }
      case CB_FINDSTRING: return Find(static_cast<int>(static_cast<intptr_t>(w)), reinterpret_cast<const char*>(l), false);
      case CB_FINDSTRINGEXACT: return Find(static_cast<int>(static_cast<intptr_t>(w)), reinterpret_cast<const char*>(l), true);
      case CB_SELECTSTRING: {
        int i = Find(static_cast<int>(static_cast<intptr_t>(w)), reinterpret_cast<const char*>(l), false);
        if (i >= 0) Select(i, false);
        return i;
      }
      case CB_SHOWDROPDOWN:
        // Notifies on a real change only, so closing a closed list, as ChooseComboItem may after a
        // focus change, sends no second CBN_CLOSEUP.
        if (dropped != (w != 0)) {
          dropped = w != 0;
          Command(dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
      case CB_GETDROPPEDSTATE: return dropped;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        SendMessage(hwnd, CB_SHOWDROPDOWN, !dropped, 0);
        return 0;
      case WM_KEYDOWN: {
        int n = static_cast<int>(items.size());
        if (!n) return 0;
        int next = cur;
        // The keys stop at the ends without wrapping. With nothing selected, cur is -1, and Down
        // and Up both choose entry 0.
        if (w == VK_DOWN) next = std::min(cur + 1, n - 1);
        else if (w == VK_UP) next = std::max(cur - 1, 0);
        else if (w == VK_HOME) next = 0;
        else if (w == VK_END) next = n - 1;
        // At the end of the list next equals cur, so the parent hears nothing.
        if (next != cur) Select(next, true);
        return 0;
      }
      case WM_SETTEXT:
        edit_text = l ? reinterpret_cast<const char*>(l) : "";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      case WM_GETTEXT: {
        std::string s = List() ? (cur >= 0 ? items[cur].text : "") : edit_text;
        char* buf = reinterpret_cast<char*>(l);
        if (!buf || !w) return 0;
        // w counts the buffer with its NUL: with w = 4, "Hello" is copied as "Hel" and 3 is
        // returned.
        size_t n = std::min(s.size(), static_cast<size_t>(w) - 1);
        std::memcpy(buf, s.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>((List() ? (cur >= 0 ? items[cur].text : "") : edit_text).size());
      case WM_KILLFOCUS:
        if (dropped) SendMessage(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
        return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT ComboProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Combo>(h, m, w, l); }

}  // namespace parvane::gui::detail

namespace parvane::gui {
void ChooseComboItem(HWND combo, int index) {
  SetFocus(combo);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Read before the selection changes, to tell a new choice from picking the same entry again.
  int before = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  int id = GetDlgCtrlID(combo);
  HWND parent = GetParent(combo);
  // CB_SETCURSEL does not notify, so the parent is told here, with the new index already in place.
  // Picking the current entry again skips CBN_SELCHANGE but still sends CBN_SELENDOK, and closing
  // the list comes after both.
  if (parent && before != index) SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}
}  // namespace parvane::gui
