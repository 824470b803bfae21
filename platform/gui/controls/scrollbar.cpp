/*
 * Draws a stand-alone scroll bar and turns mouse input into scroll messages for the parent.
 * Geometry maps the shared ScrollState to a thumb rectangle, and PosAt maps a mouse coordinate
 * back to a position. Clicks on the arrows or the track send one request and an end message, while
 * a drag runs from button down through moves to button up under mouse capture. The control never
 * changes the position itself; that is left to the parent.
 */
#include <algorithm>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

// A scroll-bar control: its state is the window's SB_CTL scroll state.
struct ScrollBarCtl : Control {
  bool tracking = false;
  // Distance from the thumb's leading edge to the point where it was pressed, so the thumb does
  // not jump when a drag starts.
  int grab = 0;
  bool Vert() const { return Style() & SBS_VERT; }
  void Geometry(RECT* whole, RECT* thumb) {
    *whole = Client();
    ScrollState* s = ControlBar(hwnd);
    int len = Vert() ? whole->bottom : whole->right;
    int arrow = std::min(16, len / 2);
    int track = std::max(0, len - 2 * arrow);
    // Widened because max - min + 1 can exceed an int.
    long long range = static_cast<long long>(s->max) - s->min + 1;
    // Thumb length is the page's share of the track, at least 8 pixels. For length 232, range 0 to
    // 99 and page 10, the track is 200 and the thumb 20.
    int tl = s->page ? static_cast<int>(std::max<long long>(8, track * static_cast<long long>(s->page) / std::max<long long>(1, range))) : std::min(track, 16);
    tl = std::min(tl, track);
    // The last position is the one whose page ends at max: 99 - 9 = 90 in that example. Position
    // 45 then puts the thumb 180 * 45 / 90 = 90 pixels past the arrow.
    int maxpos = std::max(s->min, s->max - std::max(0, static_cast<int>(s->page) - 1));
    // During a drag the thumb follows the mouse even if the parent has not updated pos.
    int pos = s->tracking ? s->track : s->pos;
    int off = maxpos > s->min ? static_cast<int>(static_cast<long long>(track - tl) * (pos - s->min) / (maxpos - s->min)) : 0;
    if (Vert())
      *thumb = {0, arrow + off, whole->right, arrow + off + tl};
    else
      *thumb = {arrow + off, 0, arrow + off + tl, whole->bottom};
  }
  void Send(int code, int pos) {
    if (HWND p = Parent())
      SendMessage(p, Vert() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos & 0xFFFF), reinterpret_cast<LPARAM>(hwnd));
  }
  int PosAt(int coord) {
    RECT whole, thumb;
    Geometry(&whole, &thumb);
    ScrollState* s = ControlBar(hwnd);
    int len = Vert() ? whole.bottom : whole.right;
    int arrow = std::min(16, len / 2);
    int tl = Vert() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
    // Pixels the thumb can travel, kept at 1 or more because it is a divisor.
    int span = std::max(1, len - 2 * arrow - tl);
    int maxpos = std::max(s->min, s->max - std::max(0, static_cast<int>(s->page) - 1));
    // Reverses Geometry's mapping; adding half the span rounds to the nearest position. The clamp
    // covers drags past either end.
    long long p = s->min + (static_cast<long long>(coord - arrow) * (static_cast<long long>(maxpos) - s->min) + span / 2) / span;
    return static_cast<int>(std::clamp<long long>(p, s->min, maxpos));
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT whole, thumb;
        Geometry(&whole, &thumb);
        FillRect(dc, &whole, GetSysColorBrush(COLOR_SCROLLBAR));
        int len = Vert() ? whole.bottom : whole.right;
        int arrow = std::min(16, len / 2);
        RECT a1 = whole, a2 = whole;
        if (Vert()) {
          a1.bottom = arrow;
          a2.top = whole.bottom - arrow;
        } else {
          a1.right = arrow;
          a2.left = whole.right - arrow;
        }
        Face3d(dc, a1, false);
        Face3d(dc, a2, false);
        if (!IsRectEmpty(&thumb)) Face3d(dc, thumb, false);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: {
        RECT whole, thumb;
        Geometry(&whole, &thumb);
        int c = Vert() ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
        int len = Vert() ? whole.bottom : whole.right;
        int arrow = std::min(16, len / 2);
        int t0 = Vert() ? thumb.top : thumb.left, t1 = Vert() ? thumb.bottom : thumb.right;
        ScrollState* s = ControlBar(hwnd);
        if (c < arrow) Send(SB_LINEUP, 0);
        else if (c >= len - arrow) Send(SB_LINEDOWN, 0);
        else if (c < t0) Send(SB_PAGEUP, 0);
        else if (c >= t1) Send(SB_PAGEDOWN, 0);
        else {
          tracking = true;
          grab = c - t0;
          s->tracking = true;
          // Starting from pos keeps the thumb in place until the first move.
          s->track = s->pos;
          SetCapture(hwnd);
          return 0;
        }
        Send(SB_ENDSCROLL, 0);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (tracking) {
          int c = (Vert() ? GET_Y_LPARAM(l) : GET_X_LPARAM(l)) - grab;
          ScrollState* s = ControlBar(hwnd);
          s->track = PosAt(c);
          InvalidateRect(hwnd, nullptr, FALSE);
          Send(SB_THUMBTRACK, s->track);
        }
        return 0;
      case WM_LBUTTONUP:
        if (tracking) {
          ScrollState* s = ControlBar(hwnd);
          // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be taken for a
          // cancelled drag. The shared flag stays set until the parent has handled the final
          // position.
          tracking = false;
          Send(SB_THUMBPOSITION, s->track);
          s->tracking = false;
          ReleaseCapture();
          Send(SB_ENDSCROLL, 0);
        }
        return 0;
      case WM_CAPTURECHANGED:
        // Losing capture to another window ends the drag without a final position message, and the
        // thumb's place comes from pos again.
        if (tracking && reinterpret_cast<HWND>(l) != hwnd) {
          tracking = false;
          ControlBar(hwnd)->tracking = false;
        }
        return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<ScrollBarCtl>(h, m, w, l); }

}  // namespace parvane::gui::detail
