/*
 * Draws one row of tabs, tracks which one is current and answers the TCM_ messages from a single
 * vector of items. No layout is stored: painting, hit testing and the rectangle messages work from
 * a fresh Rects(), so a changed caption or image list counts on the next call. Clicks and arrow
 * keys go through Choose, which asks the parent first and tells it afterwards, while TCM_SETCURSEL
 * sets cur directly and sends nothing. cur is an index into items, or -1 when there are none, so
 * insertion and deletion have to shift it.
 */
#include <algorithm>
#include <cstring>
#include "platform/gui/controls/control.h"

namespace parvane::gui::detail {
namespace {

// A single row of tabs along the top; each tab is its image and caption
// with padding.
struct Tab : Control {
  struct Item {
    std::string text;
    // Negative means no image: Rects() then adds no width and Paint draws no picture.
    int image = -1;
    LPARAM param = 0;
  };
  std::vector<Item> items;
  int cur = -1, focus_item = -1;
  HIMAGELIST images = nullptr;
  // Zero means measured. A nonzero cy replaces the measured height in Rects(), but cx counts only
  // together with TCS_FIXEDWIDTH.
  SIZE fixed{0, 0};

  static constexpr int kPadX = 6, kHeightPad = 6, kGap = 3;
  int RowHeight() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(hwnd, dc);
    int ih = 0, iw = 0;
    if (images) ImageList_GetIconSize(images, &iw, &ih);
    return std::max<int>(tm.tmHeight, ih) + kHeightPad;
  }
  // Lays the tabs out from x = 2, entry i belonging to items[i]. A 40-pixel caption with a
  // 16-pixel image gives 2 * 6 + 40 + 16 + 3 = 71, so a first tab like that spans 2 to 73 and the
  // next starts at 73.
  std::vector<RECT> Rects() {
    std::vector<RECT> v;
    HDC dc = GetDC(hwnd);
    // The font must be in the DC before TextSize runs, or the widths would be those of the DC's
    // default font.
    SelectObject(dc, Font());
    int h = fixed.cy ? fixed.cy : RowHeight();
    int x = 2;
    for (auto& it : items) {
      int w;
      if (fixed.cx && (Style() & TCS_FIXEDWIDTH)) {
        w = fixed.cx;
      } else {
        w = 2 * kPadX;
        if (!it.text.empty()) w += TextSize(dc, parvane::gui::StripPrefix(it.text)).cx;
        if (images && it.image >= 0) {
          int iw, ih;
          ImageList_GetIconSize(images, &iw, &ih);
          w += iw + (it.text.empty() ? 0 : kGap);
        }
      }
      v.push_back({x, 2, x + w, 2 + h});
      x += w;
    }
    ReleaseDC(hwnd, dc);
    return v;
  }
  // Out-of-range indexes are dropped here, so the arrow keys can pass cur - 1 or cur + 1 unchecked
  // and simply stop at either end. Choosing the current tab again sends no notification.
  void Choose(int i, bool notify) {
    if (i < 0 || i >= static_cast<int>(items.size()) || i == cur) return;
    NMHDR nm{};
    // A nonzero answer to TCN_SELCHANGING vetoes the change, so this has to come before cur is
    // touched.
    if (notify && Notify(&nm, TCN_SELCHANGING)) return;
    // Set before TCN_SELCHANGE goes out, so a parent that asks for TCM_GETCURSEL in its handler
    // gets the new tab.
    cur = i;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) Notify(&nm, TCN_SELCHANGE);
  }
  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r = Client();
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    auto rects = Rects();
    int h = rects.empty() ? RowHeight() : rects[0].bottom;
    RECT body{r.left, h, r.right, r.bottom};
    // The body is drawn before the tabs so that the selected tab can paint over its top edge.
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
    SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < items.size(); ++i) {
      RECT t = rects[i];
      bool sel = static_cast<int>(i) == cur;
      if (sel) InflateRect(&t, 2, 2);
      // The selected tab reaches one pixel into the body, which breaks the edge line there and
      // makes tab and page look joined.
      t.bottom = h + (sel ? 1 : 0);
      FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
      RECT e = t;
      DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
      int x = t.left + kPadX;
      if (images && items[i].image >= 0) {
        int iw, ih;
        ImageList_GetIconSize(images, &iw, &ih);
        ImageList_Draw(images, items[i].image, dc, x, t.top + (t.bottom - t.top - ih) / 2, ILD_TRANSPARENT);
        x += iw + kGap;
      }
      RECT tr{x, t.top, t.right, t.bottom};
      DrawText(dc, items[i].text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hwnd, &ps);
  }
  int HitAt(POINT p) {
    auto rects = Rects();
    for (size_t i = 0; i < rects.size(); ++i)
      if (PtInRect(&rects[i], p)) return static_cast<int>(i);
    return -1;
  }
  // Fields whose mask bit is missing keep their value, so TCM_SETITEM can change one field alone
  // and TCM_INSERTITEM falls back on the defaults of Item.
  void Fill(Item& it, const TCITEM* ti) {
    if (!ti) return;
    if ((ti->mask & TCIF_TEXT) && ti->pszText) it.text = ti->pszText;
    if (ti->mask & TCIF_IMAGE) it.image = ti->iImage;
    if (ti->mask & TCIF_PARAM) it.param = ti->lParam;
  }
  LRESULT Handle(UINT m, WPARAM w, LPARAM l) override {
    int n = static_cast<int>(items.size());
    switch (m) {
      case WM_PAINT: Paint(); return 0;
      // Paint fills the whole client area itself; erasing first would only add flicker.
      case WM_ERASEBKGND: return 1;
      case TCM_GETITEMCOUNT: return n;
      case TCM_INSERTITEM: {
        Item it;
        Fill(it, reinterpret_cast<const TCITEM*>(l));
        int at = std::clamp(static_cast<int>(w), 0, n);
        items.insert(items.begin() + at, it);
        // Keeps the same tab current when one is put at or before it: with cur 1, inserting at 0
        // makes it 2. The first tab ever added becomes current through the next line.
        if (cur >= at) ++cur;
        if (cur < 0) cur = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
      }
      case TCM_SETITEM: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return FALSE;
        Fill(items[i], reinterpret_cast<const TCITEM*>(l));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      case TCM_GETITEM: {
        int i = static_cast<int>(w);
        auto* ti = reinterpret_cast<TCITEM*>(l);
        if (i < 0 || i >= n || !ti) return FALSE;
        if ((ti->mask & TCIF_TEXT) && ti->pszText && ti->cchTextMax > 0) {
          // One place is kept for the terminator: with cchTextMax 8, a caption of 10 characters
          // comes back as its first 7.
          size_t k = std::min<size_t>(items[i].text.size(), static_cast<size_t>(ti->cchTextMax - 1));
          std::memcpy(ti->pszText, items[i].text.data(), k);
          ti->pszText[k] = 0;
        }
        if (ti->mask & TCIF_IMAGE) ti->iImage = items[i].image;
        if (ti->mask & TCIF_PARAM) ti->lParam = items[i].param;
        return TRUE;
      }
      case TCM_DELETEITEM: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return FALSE;
        items.erase(items.begin() + i);
        // The following tab takes over the index, or the new last one if there is none. With three
        // tabs and cur 2, deleting 2 gives min(2, 1) = 1.
        if (cur == i) cur = items.empty() ? -1 : std::min(i, static_cast<int>(items.size()) - 1);
        else if (cur > i) --cur;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      case TCM_DELETEALLITEMS: items.clear(); cur = -1; InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
      case TCM_GETCURSEL: return cur;
      case TCM_SETCURSEL: {
        int old = cur;
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return -1;
        cur = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
      }
      case TCM_GETCURFOCUS: return focus_item >= 0 ? focus_item : cur;
      case TCM_SETCURFOCUS: focus_item = static_cast<int>(w); return 0;
      case TCM_GETITEMRECT: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n || !l) return FALSE;
        *reinterpret_cast<RECT*>(l) = Rects()[i];
        return TRUE;
      }
      case TCM_GETROWCOUNT: return 1;
      case TCM_SETIMAGELIST: {
        HIMAGELIST old = images;
        images = reinterpret_cast<HIMAGELIST>(l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images);
      case TCM_SETITEMSIZE: {
        LRESULT old = MAKELONG(static_cast<WORD>(fixed.cx), static_cast<WORD>(fixed.cy));
        fixed = {LOWORD(static_cast<uintptr_t>(l)), HIWORD(static_cast<uintptr_t>(l))};
        return old;
      }
      case TCM_HITTEST: {
        auto* ht = reinterpret_cast<TCHITTESTINFO*>(l);
        if (!ht) return -1;
        int i = HitAt(ht->pt);
        ht->flags = i < 0 ? 1 : 6;
        return i;
      }
      // The two directions undo each other. With h = 24, the window rectangle 0,0,200,100 becomes
      // the display rectangle 2,26,198,98, and the same h leads back.
      case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return 0;
        int h = n ? Rects()[0].bottom : RowHeight() + 2;
        if (w) {  // display rectangle to window rectangle
          r->top -= h;
          InflateRect(r, 2, 2);
        } else {
          r->top += h;
          InflateRect(r, -2, -2);
        }
        return 0;
      }
      case WM_LBUTTONDOWN: {
        int i = HitAt({GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (!(Style() & TCS_FOCUSNEVER)) SetFocus(hwnd);
        if (i >= 0) Choose(i, true);
        return 0;
      }
      case WM_LBUTTONUP: {
        NMHDR nm{};
        Notify(&nm, NM_CLICK);
        return 0;
      }
      case WM_RBUTTONUP: {
        NMHDR nm{};
        // DefWindowProc turns an unclaimed right click into WM_CONTEXTMENU, so it is called only
        // when the parent returned zero.
        if (!Notify(&nm, NM_RCLICK)) return DefWindowProc(hwnd, m, w, l);
        return 0;
      }
      case WM_KEYDOWN:
        if (w == VK_LEFT) Choose(cur - 1, true);
        if (w == VK_RIGHT) Choose(cur + 1, true);
        return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

}  // namespace

LRESULT TabProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Tab>(h, m, w, l); }

}  // namespace parvane::gui::detail
