/*
 * Measures and paints a bitmap over one line of text. GetNaturalSize gives the extent that Draw
 * fills one to one, and DrawScaled maps that extent onto the target rectangle before it calls
 * Draw. The gap of 3 below the bitmap is counted in both places, so a change to one needs the
 * other.
 */
#include "components/ramp/bmptext.h"

#include <algorithm>

#include "platform/gui/text.h"

namespace {
HFONT SharedFont() {
  // Made at the first call and kept for the process. Callers select it and put the old font back,
  // but must not delete it.
  static HFONT font = CreateFont(17, 6, 0, 0, 400, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
  return font;
}
}  // namespace

CBmpText::CBmpText(std::unique_ptr<CQVBitmap> bitmap, std::string text)
    : m_bitmap(std::move(bitmap)), m_text(std::move(text)) {
  SharedFont();
}

SIZE CBmpText::GetNaturalSize() const {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, SharedFont());
  SIZE t{0, 0};
  GetTextExtentPoint32(dc, m_text.c_str(), static_cast<int>(m_text.size()), &t);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Text of 90 by 17 gives 120 by 23. A 32 by 32 bitmap then counts as 35 by 35 and makes it 120
  // by 58.
  SIZE out{t.cx + t.cx / 3, t.cy + 6};
  if (m_bitmap) {
    SIZE b = m_bitmap->GetSize();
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
    SIZE b = m_bitmap->GetSize();
    int x = r.left + (r.right - r.left - b.cx) / 2;
    m_bitmap->Draw(dc, RECT{x, r.top, x + b.cx, r.top + b.cy});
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

void CBmpText::DrawScaled(HDC dc, const RECT& r) const {
  SIZE n = GetNaturalSize();
  // Draw leaves the text colours, alignment and background mode changed. The saved state undoes
  // these together with the mapping.
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The extents take effect only because the mapping mode was set first.
  SetWindowExtEx(dc, n.cx, n.cy, nullptr);
  SetViewportOrgEx(dc, r.left, r.top, nullptr);
  SetViewportExtEx(dc, r.right - r.left, r.bottom - r.top, nullptr);
  RECT logical{0, 0, n.cx, n.cy};
  Draw(dc, logical);
  RestoreDC(dc, saved);
}
