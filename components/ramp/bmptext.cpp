#include "components/ramp/bmptext.h"

#include <algorithm>

#include "platform/gui/text.h"

namespace {
HFONT SharedFont() {
  static HFONT font = CreateFont(17, 6, 0, 0, 400, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
  return font;
}
SIZE BitmapSize(HBITMAP b) {
  BITMAP bm{};
  if (!b || !GetObject(b, sizeof bm, &bm)) return {0, 0};
  return {bm.bmWidth, bm.bmHeight};
}
}  // namespace

CBmpText::CBmpText(HBITMAP bitmap, std::string text) : m_bitmap(bitmap), m_text(std::move(text)) { SharedFont(); }

CBmpText::~CBmpText() {
  if (m_bitmap) DeleteObject(m_bitmap);
}

SIZE CBmpText::GetNaturalSize() const {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, SharedFont());
  SIZE t{0, 0};
  GetTextExtentPoint32(dc, m_text.c_str(), static_cast<int>(m_text.size()), &t);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SIZE out{t.cx + t.cx / 3, t.cy + 6};
  if (m_bitmap) {
    SIZE b = BitmapSize(m_bitmap);
    b.cx += 3;
    b.cy += 3;
    out.cx = std::max(out.cx, b.cx);
    out.cy += b.cy;
  }
  return out;
}

void CBmpText::Draw(HDC dc, const RECT& r) const {
  HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &r, window);
  RECT text = r;
  if (m_bitmap) {
    SIZE b = BitmapSize(m_bitmap);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldb = SelectObject(mem, m_bitmap);
    int x = r.left + (r.right - r.left - b.cx) / 2;
    BitBlt(dc, x, r.top, b.cx, b.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldb);
    DeleteDC(mem);
    text.top = r.top + b.cy + 3;
  }
  HGDIOBJ oldf = SelectObject(dc, SharedFont());
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetBkMode(dc, OPAQUE);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  ExtTextOut(dc, (text.left + text.right) / 2, text.top, ETO_OPAQUE | ETO_CLIPPED, &text, m_text.c_str(),
             static_cast<UINT>(m_text.size()), nullptr);
  SelectObject(dc, oldf);
}
