// The caption painter: a bitmap above a line of text, in one font shared by
// every painter of the process (Arial, height 17, width 6, weight 400).
#pragma once
#include <memory>
#include <string>

#include "hosts/framework/qvfc.h"

class CBmpText {
 public:
  CBmpText(std::unique_ptr<CQVBitmap> bitmap, std::string text);  // the bitmap may be null
  void SetText(std::string text) { m_text = std::move(text); }
  const std::string& GetText() const { return m_text; }
  // The text's extent on the screen widened by a third and heightened by 6;
  // with the bitmap (plus 3 each way) the wider of the two and their sum.
  SIZE GetNaturalSize() const;
  // Window colour, the bitmap centred at the top, the text centred below it.
  void Draw(HDC dc, const RECT& r) const;
  // Draw at the natural size, scaled to fill `r` (a control's drawing).
  void DrawScaled(HDC dc, const RECT& r) const;

 private:
  std::unique_ptr<CQVBitmap> m_bitmap;
  std::string m_text;
};
