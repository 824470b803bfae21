/*
 * Shows the text of a tool near the cursor once the mouse has been over it for the delay. The
 * owner relays mouse messages through TTM_RELAYEVENT, which notes the tool in pending and starts
 * timer 1; WM_TIMER then calls Show, and leaving the tool or pressing a button calls Hide. pending
 * and shown are indexes into tools, with -1 for none. The visible text is kept as the window text,
 * from which both WM_PAINT and ShownToolTip read it.
 */
#include <algorithm>
#include <cstring>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

// Tool tips: tools are rectangles of windows (or whole windows) with a
// text; mouse moves relayed to the control show the tip after a delay.
struct ToolTip : Control {
  struct Tool {
    UINT flags;
    HWND hwnd;
    // With TTF_IDISHWND this holds a window handle, and that whole window is the tool.
    UINT_PTR id;
    RECT rect;
    std::string text;
    LPARAM param;
  };
  std::vector<Tool> tools;
  bool active = true;
  int pending = -1, shown = -1;
  UINT delay = 500;

  // A tool is known by window and id together. The pointer leads into the vector, so it must not
  // be kept across an added or deleted tool.
  Tool* FindTool(HWND h, UINT_PTR id) {
    for (auto& t : tools)
      if (t.hwnd == h && t.id == id) return &t;
    return nullptr;
  }
  // Returns the first match, so where rectangles overlap the tool added earlier wins. The point is
  // in client coordinates of h, as are the stored rectangles; rect is ignored for whole-window
  // tools.
  int ToolAt(HWND h, POINT client) {
    for (size_t i = 0; i < tools.size(); ++i) {
      const Tool& t = tools[i];
      if (t.flags & TTF_IDISHWND) {
        if (reinterpret_cast<HWND>(t.id) == h) return static_cast<int>(i);
      } else if (t.hwnd == h && PtInRect(&t.rect, client)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  void Hide() {
    if (shown >= 0) ShowWindow(hwnd, SW_HIDE);
    shown = -1;
  }
  // i must be a valid index. The window is made 8 wider and 4 higher than the text, which WM_PAINT
  // takes off again with its margins of 4 and 2: text of 60 by 13 gives a window of 68 by 17.
  void Show(int i) {
    shown = i;
    SetWindowText(hwnd, tools[i].text.c_str());
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    SIZE sz = TextSize(dc, tools[i].text);
    ReleaseDC(hwnd, dc);
    POINT p;
    GetCursorPos(&p);
    // SWP_NOACTIVATE leaves the activation with the window the user is working in.
    SetWindowPos(hwnd, HWND_TOPMOST, p.x, p.y + 20, sz.cx + 8, sz.cy + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  void Fill(Tool& t, const TOOLINFO* ti) {
    t.flags = ti->uFlags;
    t.hwnd = ti->hwnd;
    t.id = ti->uId;
    t.rect = ti->rect;
    t.param = ti->lParam;
    // LPSTR_TEXTCALLBACK is a marker and not a readable pointer, so it is ruled out before any
    // use. In that case, and for null, the old text stays, which is empty for a new tool.
    if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK) {
      // A value this small is a string resource id carried in the pointer, so it has to be loaded
      // and not dereferenced.
      if (IS_INTRESOURCE(ti->lpszText))
        t.text = LoadStringText(ti->hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(ti->lpszText)));
      else
        t.text = ti->lpszText;
    }
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r = Client();
        FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        char t[512];
        GetWindowText(hwnd, t, sizeof t);
        InflateRect(&r, -4, -2);
        // DT_NOPREFIX draws an & as it stands, in line with Show, which measures the raw text.
        DrawText(dc, t, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        EndPaint(hwnd, &ps);
        return 0;
      }
      // Lets the mouse through to the window of the same thread underneath, so the tip does not
      // take mouse moves away from its own tool.
      case WM_NCHITTEST: return HTTRANSPARENT;
      case TTM_ACTIVATE:
        active = w != 0;
        if (!active) Hide();
        return 0;
      case TTM_SETDELAYTIME: delay = static_cast<UINT>(LOWORD(static_cast<uintptr_t>(l))); return 0;
      case TTM_ADDTOOL: {
        auto* ti = reinterpret_cast<const TOOLINFO*>(l);
        if (!ti) return FALSE;
        Tool t{};
        Fill(t, ti);
        tools.push_back(t);
        return TRUE;
      }
      case TTM_DELTOOL: {
        auto* ti = reinterpret_cast<const TOOLINFO*>(l);
        if (!ti) return 0;
        for (size_t i = 0; i < tools.size(); ++i)
          if (tools[i].hwnd == ti->hwnd && tools[i].id == ti->uId) {
            if (shown == static_cast<int>(i)) Hide();
            tools.erase(tools.begin() + static_cast<long>(i));
            break;
          }
        return 0;
      }
      case TTM_NEWTOOLRECT: {
        auto* ti = reinterpret_cast<const TOOLINFO*>(l);
        if (Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr) t->rect = ti->rect;
        return 0;
      }
      case TTM_UPDATETIPTEXT: {
        auto* ti = reinterpret_cast<const TOOLINFO*>(l);
        if (Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr) {
          t->text = ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK ? ti->lpszText : "";
          if (shown >= 0 && &tools[shown] == t) SetWindowText(hwnd, t->text.c_str());
        }
        return 0;
      }
      case TTM_GETTOOLINFO:
      case TTM_GETTEXT: {
        auto* ti = reinterpret_cast<TOOLINFO*>(l);
        Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr;
        if (!t) return FALSE;
        if (m == TTM_GETTOOLINFO) {
          ti->uFlags = t->flags;
          ti->rect = t->rect;
          ti->lParam = t->param;
        }
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACK) std::strcpy(ti->lpszText, t->text.c_str());
        return TRUE;
      }
      case TTM_SETTOOLINFO: {
        auto* ti = reinterpret_cast<const TOOLINFO*>(l);
        if (Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr) Fill(*t, ti);
        return 0;
      }
      case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools.size());
      case TTM_HITTEST: {
        auto* ht = reinterpret_cast<TTHITTESTINFO*>(l);
        if (!ht) return FALSE;
        int i = ToolAt(ht->hwnd, ht->pt);
        if (i < 0) return FALSE;
        const Tool& t = tools[i];
        ht->ti.uFlags = t.flags;
        ht->ti.hwnd = t.hwnd;
        ht->ti.uId = t.id;
        ht->ti.rect = t.rect;
        ht->ti.lParam = t.param;
        if (ht->ti.lpszText && ht->ti.lpszText != LPSTR_TEXTCALLBACK) std::strcpy(ht->ti.lpszText, t.text.c_str());
        return TRUE;
      }
      case TTM_RELAYEVENT: {
        auto* msg = reinterpret_cast<const MSG*>(l);
        if (!msg || !active) return 0;
        if (msg->message == WM_MOUSEMOVE) {
          int i = ToolAt(msg->hwnd, {GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)});
          // When nothing is shown and no tool is hit, both are -1 and nothing happens.
          if (i != shown) Hide();
          // Further moves inside the pending tool do not restart the delay: with 500 ms, moves at
          // 0 and 300 still bring the tip at about 500. Moving to another tool sets the same timer
          // id again, which replaces the running timer.
          if (i >= 0 && i != shown && i != pending) {
            pending = i;
            SetTimer(hwnd, 1, delay, nullptr);
          }
          if (i < 0) {
            pending = -1;
            KillTimer(hwnd, 1);
          }
        } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN) {
          Hide();
        }
        return 0;
      }
      case TTM_POP: Hide(); return 0;
      case WM_TIMER:
        // Timers repeat until killed, and this one is wanted once.
        KillTimer(hwnd, 1);
        // Tools may have been deleted while the timer ran, hence the check against the present
        // size.
        if (pending >= 0 && pending < static_cast<int>(tools.size())) Show(pending);
        pending = -1;
        return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT ToolTipProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<ToolTip>(h, m, w, l); }

}  // namespace parvane::gui::detail

namespace parvane::gui {
std::string ShownToolTip(HWND tooltip) {
  // Hiding a tip leaves its window text in place, so visibility has to decide whether there is a
  // tip at all.
  if (!IsWindowVisible(tooltip)) return "";
  char t[512];
  GetWindowText(tooltip, t, sizeof t);
  return t;
}
}  // namespace parvane::gui
