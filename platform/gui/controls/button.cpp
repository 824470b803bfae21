/*
 * Draws and runs all kinds of button, from push buttons and check boxes to radio buttons, group
 * boxes and owner-drawn ones, with the style bits choosing the behaviour. Messages enter through
 * ButtonProc and reach Handle, which updates a few state fields and invalidates the window; Paint
 * later draws from those fields. Mouse, Space and BM_CLICK all end in Click, which changes the
 * check state first and then notifies the parent. Radio buttons reach the others of their group by
 * sending them messages, not by touching their state.
 */
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

struct Button : Control {
  WPARAM check = BST_UNCHECKED;
  // tracking lasts from mouse press to release or loss of capture; pressed follows whether the
  // pointer is over the button meanwhile. Space sets pressed without tracking.
  bool pressed = false, tracking = false, focused = false;
  // Held but never destroyed here: BM_SETIMAGE returns the former handle to the sender, who has to
  // deal with it.
  HANDLE image = nullptr;

  // The low four bits are one number, not flags, so kinds are compared for equality:
  // BS_AUTORADIOBUTTON (9) shares a bit with BS_DEFPUSHBUTTON (1).
  DWORD Kind() const { return Style() & BS_TYPEMASK; }
  bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }
  bool IsCheck() const {
    DWORD k = Kind();
    return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
  }

  // Clicking: auto boxes change state, radio buttons uncheck their group.
  void Click() {
    DWORD k = Kind();
    if (k == BS_AUTOCHECKBOX) {
      SetCheck(check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (k == BS_AUTO3STATE) {
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      SetCheck((check + 1) % 3);
    } else if (k == BS_AUTORADIOBUTTON) {
      UncheckGroup();
      SetCheck(BST_CHECKED);
    }
    // Sent last, so a parent that asks for check states in its handler sees the new ones. The
    // kinds without AUTO only notify and leave the check to the parent.
    Command(BN_CLICKED);
  }
  void SetCheck(WPARAM v) {
    if (check != v) {
      check = v;
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  }
  void UncheckGroup() {
    HWND p = Parent();
    if (!p) return;
    // The group runs from the nearest WS_GROUP sibling at or before this
    // button to the next one.
    std::vector<HWND> sibs;
    for (HWND c = GetWindow(p, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sibs.push_back(c);
    // With siblings A (WS_GROUP), B, C and D (WS_GROUP) and this button being C, me is 2, start
    // walks back to 0, A and B are unchecked, and the loop stops at D.
    size_t me = 0;
    for (size_t i = 0; i < sibs.size(); ++i)
      if (sibs[i] == hwnd) me = i;
    size_t start = me;
    while (start > 0 && !(GetWindowLongPtr(sibs[start], GWL_STYLE) & WS_GROUP)) --start;
    for (size_t i = start; i < sibs.size(); ++i) {
      if (i > start && (GetWindowLongPtr(sibs[i], GWL_STYLE) & WS_GROUP)) break;
      if (sibs[i] == hwnd) continue;
      char cls[32];
      GetClassName(sibs[i], cls, sizeof cls);
      DWORD st = static_cast<DWORD>(GetWindowLongPtr(sibs[i], GWL_STYLE)) & BS_TYPEMASK;
      // The class must be tested too, since the same low style bits mean other things elsewhere:
      // 0x9 on a static is SS_WHITEFRAME.
      if (std::string(cls) == WC_BUTTON && (st == BS_AUTORADIOBUTTON || st == BS_RADIOBUTTON))
        SendMessage(sibs[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }

  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    DWORD k = Kind();
    bool enabled = IsWindowEnabled(hwnd);
    char text[512];
    GetWindowText(hwnd, text, sizeof text);
    if (k == BS_OWNERDRAW) {
      DRAWITEMSTRUCT di{ODT_BUTTON, static_cast<UINT>(Id()), 0, ODA_DRAWENTIRE,
                        (pressed ? ODS_SELECTED : 0u) | (enabled ? 0u : ODS_DISABLED) | (focused ? ODS_FOCUS : 0u),
                        hwnd, dc, r, 0};
      // SendMessage returns only after the parent has drawn, so di and dc are still valid for it.
      // EndPaint must follow on this early exit too, or the window would stay marked for painting.
      if (HWND p = Parent()) SendMessage(p, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&di));
      EndPaint(hwnd, &ps);
      return;
    }
    HBRUSH bg = Colours(dc, WM_CTLCOLORBTN);
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    if (k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || (Style() & BS_PUSHLIKE)) {
      // A push-like check box or radio button has no mark to show, so it stays down while checked.
      bool down = pressed || (check == BST_CHECKED && (Style() & BS_PUSHLIKE));
      RECT f = r;
      if (k == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&f, -1, -1);
      }
      Face3d(dc, f, down);
      RECT tr = f;
      if (down) OffsetRect(&tr, 1, 1);
      if ((Style() & BS_ICON) && image)
        DrawIcon(dc, (tr.left + tr.right - 32) / 2, (tr.top + tr.bottom - 32) / 2, static_cast<HICON>(image));
      else
        DrawText(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      if (focused) {
        RECT fr = f;
        InflateRect(&fr, -3, -3);
        DrawFocusRect(dc, &fr);
      }
    } else if (k == BS_GROUPBOX) {
      SIZE sz = TextSize(dc, text);
      // The frame starts at half the height of the caption, so the line runs through its middle:
      // for text 16 high, at 8. Filling tr below then clears the line behind the text.
      RECT frame{r.left, r.top + sz.cy / 2, r.right, r.bottom};
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      if (text[0]) {
        RECT tr{r.left + 8, r.top, r.left + 8 + sz.cx + 4, r.top + sz.cy};
        FillRect(dc, &tr, bg);
        OffsetRect(&tr, 2, 0);
        DrawText(dc, text, -1, &tr, DT_LEFT | DT_SINGLELINE);
      }
    } else {
      FillRect(dc, &r, bg);
      int box = 13;
      // Centres the 13-pixel box: in a window 21 high it spans 4 to 17.
      int y = (r.top + r.bottom - box) / 2;
      RECT b{r.left, y, r.left + box, y + box};
      if (IsRadio()) {
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(dc, pen);
        Ellipse(dc, b.left, b.top, b.right, b.bottom);
        // The pen must be out of the dc before it is deleted.
        SelectObject(dc, op);
        DeleteObject(pen);
        if (check == BST_CHECKED) {
          SelectObject(dc, GetStockObject(BLACK_BRUSH));
          // Without an outline the dot is just the filled area, inset by 4 on each side: 13 - 8 =
          // 5 pixels across.
          SelectObject(dc, GetStockObject(NULL_PEN));
          Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
          SelectObject(dc, GetStockObject(BLACK_PEN));
        }
      } else {
        FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(pressed ? LTGRAY_BRUSH : WHITE_BRUSH)));
        RECT e = b;
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
        if (check != BST_UNCHECKED) {
          HPEN pen = CreatePen(PS_SOLID, 1, check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : 0);
          HGDIOBJ op = SelectObject(dc, pen);
          // Draws the tick three times, each one pixel lower, to make its strokes thicker.
          for (int i = 0; i < 3; ++i) {
            MoveToEx(dc, b.left + 3, b.top + 5 + i, nullptr);
            LineTo(dc, b.left + 5, b.top + 7 + i);
            LineTo(dc, b.left + 10, b.top + 2 + i);
          }
          SelectObject(dc, op);
          DeleteObject(pen);
        }
      }
      RECT tr{b.right + 4, r.top, r.right, r.bottom};
      DrawText(dc, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (focused) {
        RECT fr = tr;
        // DT_CALCRECT draws nothing and shrinks fr to the text, so the focus frame fits the label.
        // It is then centred by hand: with height 21 and text 13, it spans 3 to 18.
        DrawText(dc, text, -1, &fr, DT_CALCRECT | DT_SINGLELINE);
        int h = fr.bottom - fr.top;
        fr.top = (r.top + r.bottom - h) / 2 - 1;
        fr.bottom = fr.top + h + 2;
        fr.left -= 1;
        fr.right += 1;
        DrawFocusRect(dc, &fr);
      }
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
  }

  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: Paint(); return 0;
      // Reports the background as erased, so that nothing is filled in before Paint draws.
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE: {
        DWORD k = Kind();
        if (k == BS_DEFPUSHBUTTON) return 0x0010;  // DLGC_DEFPUSHBUTTON
        if (k == BS_PUSHBUTTON) return 0x0020;     // DLGC_UNDEFPUSHBUTTON
        if (IsRadio()) return 0x0040;              // DLGC_RADIOBUTTON
        if (k == BS_GROUPBOX) return 0x0100;       // DLGC_STATIC
        return 0x2000;                             // DLGC_BUTTON
      }
      case BM_GETCHECK: return static_cast<LRESULT>(check);
      case BM_SETCHECK: SetCheck(w); return 0;
      case BM_GETSTATE: return static_cast<LRESULT>(check | (pressed ? BST_PUSHED : 0) | (focused ? BST_FOCUS : 0));
      case BM_SETSTATE:
        pressed = w != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case BM_SETSTYLE:
        // Replaces only the kind; the other style bits, WS_GROUP among them, are kept.
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>((Style() & ~BS_TYPEMASK) | (w & BS_TYPEMASK)));
        if (l) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case BM_CLICK:
        Click();
        return 0;
      case BM_SETIMAGE: {
        HANDLE old = image;
        image = reinterpret_cast<HANDLE>(l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case BM_GETIMAGE: return reinterpret_cast<LRESULT>(image);
      case WM_LBUTTONDOWN:
      // The class has CS_DBLCLKS, so the second press of a fast pair arrives as this message;
      // unless it counted as a press, that click would be lost.
      case WM_LBUTTONDBLCLK:
        if (Kind() == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        tracking = pressed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case WM_MOUSEMOVE:
        if (tracking) {
          RECT r = Client();
          // While captured, the pointer may be left of or above the window, so the coordinates are
          // read as signed values.
          bool in = PtInRect(&r, {GET_X_LPARAM(l), GET_Y_LPARAM(l)});
          if (in != pressed) {
            pressed = in;
            InvalidateRect(hwnd, nullptr, TRUE);
          }
        }
        return 0;
      case WM_LBUTTONUP:
        if (tracking) {
          // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window.
          // Click comes last because the parent's handler may do anything, and the button's state
          // is settled by then.
          tracking = false;
          bool click = pressed;
          pressed = false;
          ReleaseCapture();
          InvalidateRect(hwnd, nullptr, TRUE);
          if (click) Click();
        }
        return 0;
      case WM_CAPTURECHANGED:
        // Another window took the capture: the press is dropped without a click.
        if (tracking && reinterpret_cast<HWND>(l) != hwnd) {
          tracking = pressed = false;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      case WM_KEYDOWN:
        if (w == VK_SPACE) {
          pressed = true;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      case WM_KEYUP:
        // Needs the matching key press here. Losing the focus clears pressed, so a Space released
        // after the focus went away and came back does not click.
        if (w == VK_SPACE && pressed) {
          pressed = false;
          InvalidateRect(hwnd, nullptr, TRUE);
          Click();
        }
        return 0;
      case WM_SETFOCUS:
        focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        pressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      case WM_SETTEXT: {
        // The default handler stores the text, so it has to run before the repaint is asked for.
        LRESULT r = DefWindowProc(hwnd, m, w, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
      }
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Button>(h, m, w, l); }

}  // namespace parvane::gui::detail
