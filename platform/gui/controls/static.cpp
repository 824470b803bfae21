/*
 * Draws a passive label, rectangle, frame, icon or bitmap, chosen by the type bits of the window
 * style. Handle stores the image handle and leaves the text to DefWindowProc; both only request a
 * repaint, and Paint reads them back when it runs.
 */
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

struct Static : Control {
  // Borrowed: it is not freed here, and whoever sets a new image gets the old handle back. Paint
  // takes it as an icon or a bitmap by style alone, so the handle must match the style.
  HANDLE image = nullptr;
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    DWORD kind = Style() & SS_TYPEMASK;
    // The parent may also set text colours on the DC here, so the disabled colour further down has
    // to come later to win.
    HBRUSH bg = Colours(dc, WM_CTLCOLORSTATIC);
    switch (kind) {
      case SS_BLACKRECT: FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); break;
      case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
      case SS_WHITERECT: FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); break;
      case SS_BLACKFRAME: FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); break;
      case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
      case SS_WHITEFRAME: FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); break;
      case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
      case SS_ICON:
        FillRect(dc, &r, bg);
        if (image) DrawIcon(dc, 0, 0, static_cast<HICON>(image));
        break;
      case SS_BITMAP:
        FillRect(dc, &r, bg);
        if (image) {
          HDC mem = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(image));
          BITMAP bm;
          GetObject(static_cast<HBITMAP>(image), sizeof bm, &bm);
          BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
          // A bitmap can be selected into only one memory DC at a time, so it is released before
          // the DC is deleted.
          SelectObject(mem, old);
          DeleteDC(mem);
        }
        break;
      default: {
        FillRect(dc, &r, bg);
        // Longer text is cut to 1023 characters plus the terminator.
        char text[1024];
        GetWindowText(hwnd, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        UINT f = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP)
          f |= DT_SINGLELINE;
        else
          f |= DT_WORDBREAK;
        if (Style() & SS_NOPREFIX) f |= DT_NOPREFIX;
        // DT_VCENTER takes effect only with DT_SINGLELINE, so word wrapping is switched off for
        // centred text.
        if (Style() & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        DrawText(dc, text, -1, &r, f | DT_EXPANDTABS);
        SelectObject(dc, old);
      }
    }
    EndPaint(hwnd, &ps);
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: Paint(); return 0;
      case WM_ERASEBKGND: return 1;
      // Without SS_NOTIFY the mouse passes through to the window underneath, typically the parent,
      // as if the label were not there.
      case WM_NCHITTEST: return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
      case WM_GETDLGCODE: return 0x0100;  // DLGC_STATIC
      case WM_LBUTTONDOWN: if (Style() & SS_NOTIFY) Command(0); return 0;  // STN_CLICKED
      case STM_SETICON:
      case STM_SETIMAGE: {
        HANDLE old = image;
        // STM_SETICON carries the handle in w, STM_SETIMAGE in l.
        image = m == STM_SETICON ? reinterpret_cast<HANDLE>(w) : reinterpret_cast<HANDLE>(l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case STM_GETICON:
      case STM_GETIMAGE: return reinterpret_cast<LRESULT>(image);
      case WM_SETTEXT: {
        // DefWindowProc must store the text first, because Paint fetches it with GetWindowText.
        LRESULT r = DefWindowProc(hwnd, m, w, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
      }
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Static>(h, m, w, l); }

}  // namespace parvane::gui::detail
