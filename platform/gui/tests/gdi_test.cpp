// Device contexts, mapping, drawing, text and PNG output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include "platform/gui/gdi.h"
#include "platform/gui/testkit/golden.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

using parvane::gui::Raster;

namespace {

// A white bitmap selected into a memory context of its own, so tests can draw and then read pixels
// back. It owns both handles and must not be copied, since each copy's destructor would release
// them again.
struct MemDc {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  MemDc(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    // On Windows a fresh memory context holds a monochrome bitmap, and this call would return a
    // monochrome one too. The tests read red and other colours back, so they depend on getting a
    // colour bitmap here.
    bmp = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemDc() {
    // The bitmap is swapped out before anything is deleted, because GDI does not delete a bitmap
    // that is still selected into a context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // FillsLinesAndInvertsOnABitmap holds on to one result while it draws further, so the raster has
  // to be a snapshot and not a view of the live bitmap.
  Raster Pixels() const {
    Raster r;
    parvane::gui::BitmapRaster(bmp, &r);
    return r;
  }
};

// A width of 0 leaves the character width to the font. The tests count on half the height per
// character: 8 at height 16, 5 at height 10. The caller deletes the font after selecting it out.
HFONT TestFont(int height) {
  return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, kTestFontFace);
}

// One mapping setup and a pair of points that must correspond under it. The extents are applied
// only in the two scalable modes; elsewhere they are filler.
struct MapCase {
  const char* name;
  int mode;
  POINT win_org, view_org;
  SIZE win_ext, view_ext;
  POINT logical, device;
};
class MappingTest : public ::testing::TestWithParam<MapCase> {};
TEST_P(MappingTest, LogicalAndDevicePointsCorrespond) {
  const auto& c = GetParam();
  HDC dc = GetDC(nullptr);
  SetMapMode(dc, c.mode);
  // The mode has to be set before the extents, because the fixed modes ignore them. The window
  // extent goes before the viewport extent, since isotropic mapping adjusts the viewport to fit
  // the window extent already in place.
  if (c.mode == MM_ANISOTROPIC || c.mode == MM_ISOTROPIC) {
    SetWindowExtEx(dc, c.win_ext.cx, c.win_ext.cy, nullptr);
    SetViewportExtEx(dc, c.view_ext.cx, c.view_ext.cy, nullptr);
  }
  SetWindowOrgEx(dc, c.win_org.x, c.win_org.y, nullptr);
  SetViewportOrgEx(dc, c.view_org.x, c.view_org.y, nullptr);
  POINT p = c.logical;
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p, c.device);
  DPtoLP(dc, &p, 1);
  // The round trip starts from the device point because a logical point may not survive rounding.
  // In HimetricRounds 1000 maps to 38, and 38 maps back to about 1005, which again gives 38.
  POINT back = c.device;
  DPtoLP(dc, &back, 1);
  POINT again = back;
  LPtoDP(dc, &again, 1);
  EXPECT_EQ(again, c.device);
  ReleaseDC(nullptr, dc);
}
// A device coordinate is (logical - window origin) * viewport extent / window extent + viewport
// origin. Text gives 15 - 10 + 3 = 8. AnisotropicRounds gives 2/3, which must become 1, so
// truncation fails. In AnisotropicFlipped y is (5 - 10) * 20 / -10 = 10. HimetricRounds gives 1000
// * 96 / 2540 = 37.8, so 38. Isotropic has scales of 2 and 0.5 and uses the smaller for both axes,
// so 100 becomes 50.
INSTANTIATE_TEST_SUITE_P(
    Modes, MappingTest,
    ::testing::Values(
        MapCase{"Text", MM_TEXT, {10, 20}, {3, 4}, {1, 1}, {1, 1}, {15, 25}, {8, 9}},
        // The grid's mapping: a logical extent onto a control's rectangle.
        MapCase{"Anisotropic", MM_ANISOTROPIC, {0, 0}, {100, 50}, {1000, 500}, {200, 100}, {500, 250}, {200, 100}},
        MapCase{"AnisotropicRounds", MM_ANISOTROPIC, {0, 0}, {0, 0}, {3, 3}, {2, 2}, {1, 1}, {1, 1}},
        MapCase{"AnisotropicFlipped", MM_ANISOTROPIC, {10, 10}, {0, 0}, {10, -10}, {20, 20}, {15, 5}, {10, 10}},
        // HIMETRIC at 96 dots per inch: 2540 units are an inch, y grows upwards.
        MapCase{"Himetric", MM_HIMETRIC, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {2540, -2540}, {96, 96}},
        MapCase{"HimetricRounds", MM_HIMETRIC, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {1000, 0}, {38, 0}},
        MapCase{"LoEnglish", MM_LOENGLISH, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {100, -50}, {96, 48}},
        MapCase{"Isotropic", MM_ISOTROPIC, {0, 0}, {0, 0}, {100, 100}, {200, 50}, {100, 100}, {50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each DC attribute: its initial value, a setter that answers the value
// before, a getter that sees the new one, and the failure answers of a
// handle that is no DC. A setter without a getter is read by setting again.
struct AttributeCase {
  const char* name;
  // The lambdas in the table capture nothing, so they convert to plain function pointers, and
  // casting through long lets colours, modes and flags share one signature.
  long (*set)(HDC, long);
  long (*get)(HDC);  // null: read by setting again
  // `stored` is what reads back after setting `value`, and differs from it when the setter masks
  // or refuses. Setting 0xFF123456 as text colour reads back as 0x123456, and background mode 7
  // leaves OPAQUE. `on_no_dc` is CLR_INVALID for the colours and 0 for the rest.
  long initial, value, stored, on_no_dc;
};
class DcAttributeTest : public ::testing::TestWithParam<AttributeCase> {};
TEST_P(DcAttributeTest, SetAnswersTheOldValueAndGetTheNew) {
  const auto& c = GetParam();
  HDC dc = CreateCompatibleDC(nullptr);
  if (c.get) {
    EXPECT_EQ(c.get(dc), c.initial);
  }
  EXPECT_EQ(c.set(dc, c.value), c.initial);
  if (c.get) {
    EXPECT_EQ(c.get(dc), c.stored);
  }
  // This call restores the initial value and also reads the stored one. For StretchBltMode, which
  // has no getter, it is the only check that the first set took effect.
  EXPECT_EQ(c.set(dc, c.initial), c.stored);
  DeleteDC(dc);
  // The deleted handle is used on purpose. No context is created after DeleteDC, so the handle
  // value cannot have been given out again.
  EXPECT_EQ(c.set(dc, c.value), c.on_no_dc);
  if (c.get) {
    EXPECT_EQ(c.get(dc), c.on_no_dc);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Attributes, DcAttributeTest,
    ::testing::Values(
        AttributeCase{"TextColor", [](HDC d, long v) -> long { return SetTextColor(d, COLORREF(v)); },
                      [](HDC d) -> long { return GetTextColor(d); }, 0, long(0xFF123456), 0x123456, long(CLR_INVALID)},
        AttributeCase{"BkColor", [](HDC d, long v) -> long { return SetBkColor(d, COLORREF(v)); },
                      [](HDC d) -> long { return GetBkColor(d); }, 0xFFFFFF, 0x00ABCDEF, 0xABCDEF,
                      long(CLR_INVALID)},
        AttributeCase{"BkMode", [](HDC d, long v) -> long { return SetBkMode(d, int(v)); },
                      [](HDC d) -> long { return GetBkMode(d); }, OPAQUE, TRANSPARENT, TRANSPARENT, 0},
        // A mode that is neither is refused; the old one stays.
        AttributeCase{"BkModeUnknown", [](HDC d, long v) -> long { return SetBkMode(d, int(v)); },
                      [](HDC d) -> long { return GetBkMode(d); }, OPAQUE, 7, OPAQUE, 0},
        AttributeCase{"TextAlign", [](HDC d, long v) -> long { return SetTextAlign(d, UINT(v)); },
                      [](HDC d) -> long { return GetTextAlign(d); }, TA_LEFT | TA_TOP, TA_RIGHT | TA_BOTTOM,
                      TA_RIGHT | TA_BOTTOM, 0},
        AttributeCase{"ROP2", [](HDC d, long v) -> long { return SetROP2(d, int(v)); },
                      [](HDC d) -> long { return GetROP2(d); }, R2_COPYPEN, R2_XORPEN, R2_XORPEN, 0},
        AttributeCase{"StretchBltMode", [](HDC d, long v) -> long { return SetStretchBltMode(d, int(v)); }, nullptr,
                      BLACKONWHITE, COLORONCOLOR, COLORONCOLOR, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The origins: set and offset answer the one before through `old`, the
// getters read them, each origin apart from the others.
TEST(DcOriginTest, SetOffsetAndReadEachOriginApart) {
  HDC dc = CreateCompatibleDC(nullptr);
  // No origin in this test is (-1, -1), so a call that reports success without writing its output
  // point is caught.
  POINT old{-1, -1}, now{-1, -1};
  EXPECT_TRUE(SetWindowOrgEx(dc, 3, 4, &old));
  EXPECT_EQ(old, (POINT{0, 0}));
  // Offsets add to the current origin: (3, 4) plus (10, -1) gives (13, 3), while `old` receives
  // the origin from before the move.
  EXPECT_TRUE(OffsetWindowOrgEx(dc, 10, -1, &old));
  EXPECT_EQ(old, (POINT{3, 4}));
  EXPECT_TRUE(GetWindowOrgEx(dc, &now));
  EXPECT_EQ(now, (POINT{13, 3}));
  EXPECT_TRUE(SetViewportOrgEx(dc, 5, 6, &old));
  EXPECT_EQ(old, (POINT{0, 0}));
  EXPECT_TRUE(OffsetViewportOrgEx(dc, 1, 1, &old));
  EXPECT_EQ(old, (POINT{5, 6}));
  EXPECT_TRUE(GetViewportOrgEx(dc, &now));
  EXPECT_EQ(now, (POINT{6, 7}));
  EXPECT_TRUE(SetBrushOrgEx(dc, 2, 1, &old));
  EXPECT_EQ(old, (POINT{0, 0}));
  // The brush origin is read back by setting it a second time and looking at `old`.
  EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &old));
  EXPECT_EQ(old, (POINT{2, 1}));
  EXPECT_TRUE(GetWindowOrgEx(dc, &now));  // the others left it alone
  EXPECT_EQ(now, (POINT{13, 3}));
  // Both extents start at 1 by 1 in the default MM_TEXT mode, so one logical unit is one pixel.
  SIZE ext{};
  EXPECT_TRUE(GetWindowExtEx(dc, &ext));
  EXPECT_EQ(ext.cx, 1);
  EXPECT_TRUE(GetViewportExtEx(dc, &ext));
  EXPECT_EQ(ext.cy, 1);
  EXPECT_TRUE(SetWindowOrgEx(dc, 1, 1, nullptr));  // no old wanted
  DeleteDC(dc);
  EXPECT_FALSE(SetWindowOrgEx(dc, 1, 1, &old));
  EXPECT_FALSE(OffsetViewportOrgEx(dc, 1, 1, &old));
  EXPECT_FALSE(SetBrushOrgEx(dc, 1, 1, &old));
  EXPECT_FALSE(GetViewportOrgEx(dc, &now));
  EXPECT_FALSE(GetWindowExtEx(dc, &ext));
}

// Extents move only in the scalable modes, and never to zero.
TEST(DcExtentTest, OnlyScalableModesTakeExtents) {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE old{}, now{};
  EXPECT_TRUE(SetWindowExtEx(dc, 50, 60, &old));  // MM_TEXT: answered, not taken
  EXPECT_TRUE(GetWindowExtEx(dc, &now));
  EXPECT_EQ(now.cx, 1);
  SetMapMode(dc, MM_ANISOTROPIC);
  EXPECT_TRUE(SetWindowExtEx(dc, 50, 60, &old));
  EXPECT_TRUE(SetViewportExtEx(dc, 70, 80, &old));
  EXPECT_FALSE(SetViewportExtEx(dc, 0, 5, &old));
  // The refused call still reports the current extent. The successful call before it left the
  // earlier viewport extent in `old`, so 70 can only have been written by the call that returned
  // false.
  EXPECT_EQ(old.cx, 70);
  // Reading both extents again shows that the refusal changed neither, not even the height of 5
  // that was valid by itself.
  EXPECT_TRUE(GetWindowExtEx(dc, &now));
  EXPECT_EQ(now.cx, 50);
  EXPECT_EQ(now.cy, 60);
  EXPECT_TRUE(GetViewportExtEx(dc, &now));
  EXPECT_EQ(now.cx, 70);
  EXPECT_EQ(now.cy, 80);
  DeleteDC(dc);
  EXPECT_FALSE(SetWindowExtEx(dc, 5, 5, &old));
}

TEST(TextTest, FixedMetricFontMeasuresExactly) {
  HDC dc = GetDC(nullptr);
  HFONT f = TestFont(16);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 12);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  SIZE s;
  // Three characters of 8 units each make 24; the height is the full cell and not the height of
  // the letters.
  GetTextExtentPoint32(dc, "abc", 3, &s);
  EXPECT_EQ(s.cx, 24);
  EXPECT_EQ(s.cy, 16);
  // Under a halving anisotropic mapping the same font is realised at half
  // size on the device and measures the same in logical units.
  SetMapMode(dc, MM_ANISOTROPIC);
  // Two logical units now make one pixel, so the font of height 16 becomes 8 pixels high and 4
  // wide. Four characters take 16 pixels, which is 32 logical units. The font was selected before
  // the mapping changed, so its device size must follow the mapping in force when it is used.
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
  GetTextExtentPoint32(dc, "abcd", 4, &s);
  EXPECT_EQ(s.cx, 32);
  EXPECT_EQ(s.cy, 16);
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
}

TEST(TextTest, ArialComesFromLiberationSansWithItsMetrics) {
  LOGFONT lf{};
  lf.lfHeight = 38;
  lf.lfWidth = 13;
  lf.lfWeight = FW_NORMAL;
  std::strcpy(lf.lfFaceName, "Arial");
  // Only part of the path is compared, so the directory the fonts are installed in does not
  // matter.
  EXPECT_NE(parvane::gui::FontFileFor(lf).find("LiberationSans-Regular"), std::string::npos);
  HDC dc = GetDC(nullptr);
  HFONT f = CreateFontIndirect(&lf);
  SelectObject(dc, f);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // A positive height is the cell height; the width is the average width.
  EXPECT_EQ(tm.tmHeight, 38);
  EXPECT_EQ(tm.tmAveCharWidth, 13);
  // Internal leading above zero shows that the 38 units include space beyond the em height, as a
  // cell height should.
  EXPECT_GT(tm.tmInternalLeading, 0);
  SIZE wide, narrow;
  GetTextExtentPoint32(dc, "WWWW", 4, &wide);
  GetTextExtentPoint32(dc, "iiii", 4, &narrow);
  EXPECT_GT(wide.cx, narrow.cx * 2);  // proportional
  // The font `f` was already created, so changing `lf` affects only the file lookups. The weight
  // is still bold for Courier New, which is why that check names the family without a style.
  lf.lfWeight = FW_BOLD;
  EXPECT_NE(parvane::gui::FontFileFor(lf).find("LiberationSans-Bold"), std::string::npos);
  std::strcpy(lf.lfFaceName, "Courier New");
  EXPECT_NE(parvane::gui::FontFileFor(lf).find("LiberationMono"), std::string::npos);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
}

TEST(TextTest, DrawTextMeasuresWrapsAndStripsPrefixes) {
  HDC dc = GetDC(nullptr);
  HFONT f = TestFont(10);  // 5 pixels a character
  SelectObject(dc, f);
  // DT_CALCRECT draws nothing: it writes the measured size into the rectangle and returns the text
  // height. The rectangle is therefore set afresh before each measurement.
  RECT r{0, 0, 100, 0};
  EXPECT_EQ(DrawText(dc, "&File", -1, &r, DT_CALCRECT | DT_SINGLELINE), 10);
  EXPECT_EQ(r.right, 20);  // the prefix is not shown
  r = {0, 0, 100, 0};
  DrawText(dc, "&File", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r.right, 25);
  r = {0, 0, 40, 0};  // eight characters a line
  // "aaa bbb" is seven characters and fits in eight, and "ccc" moves to a second line. That gives
  // two lines of 10 and a widest line of 7 * 5 = 35.
  EXPECT_EQ(DrawText(dc, "aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK), 20);
  EXPECT_EQ(r.right, 35);
  r = {0, 0, 100, 0};
  // Without DT_SINGLELINE both "\n" and "\r\n" end a line, and the carriage return must add no
  // width. The widest line is "three", 5 * 5 = 25.
  EXPECT_EQ(DrawText(dc, "one\ntwo\r\nthree", -1, &r, DT_CALCRECT), 30);
  EXPECT_EQ(r.right, 25);
  int ul;
  // A doubled ampersand yields one literal ampersand and marks nothing. The single one marks the
  // C, which stands at index 4 of the stripped text.
  EXPECT_EQ(parvane::gui::StripPrefix("A&&B &Cd", &ul), "A&B Cd");
  EXPECT_EQ(ul, 4);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
}

TEST(DrawTest, FillsLinesAndInvertsOnABitmap) {
  MemDc m(20, 10);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom are exclusive, so this covers columns 2 to 5 and rows 2 to 4. The line drawn
  // later on row 8 stays clear of it.
  RECT r{2, 2, 6, 5};
  FillRect(m.dc, &r, red);
  EXPECT_EQ(GetPixel(m.dc, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m.dc, 5, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m.dc, 6, 4), RGB(255, 255, 255));  // right edge excluded
  MoveToEx(m.dc, 0, 8, nullptr);
  LineTo(m.dc, 10, 8);
  EXPECT_EQ(GetPixel(m.dc, 9, 8), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(m.dc, 10, 8), RGB(255, 255, 255));  // end point excluded
  // Pattern invert twice gives the picture back.
  Raster before = m.Pixels();
  // DSTINVERT flips each colour channel and uses no brush, so red (255, 0, 0) turns into (0, 255,
  // 255).
  PatBlt(m.dc, 0, 0, 20, 10, DSTINVERT);
  EXPECT_EQ(GetPixel(m.dc, 2, 2), RGB(0, 255, 255));
  PatBlt(m.dc, 0, 0, 20, 10, DSTINVERT);
  EXPECT_EQ(m.Pixels().pixels, before.pixels);
  DeleteObject(red);
}

TEST(DrawTest, HalftonePatternInvertIsACheckerboard) {
  MemDc m(8, 8);
  WORD bits[8];
  // Rows of a monochrome bitmap are padded to 16 bits, so each 8-pixel row takes one WORD. The
  // values alternate between 0x5555 and 0xAAAA, and both bytes of each are equal, so byte order
  // makes no difference.
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<WORD>(0x5555u << (i & 1));
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH half = CreatePatternBrush(pat);
  // A monochrome pattern is drawn in the context's text and background colours. Black and white
  // make the XOR below either leave a pixel alone or invert it fully.
  SetTextColor(m.dc, RGB(0, 0, 0));
  SetBkColor(m.dc, RGB(255, 255, 255));
  SelectObject(m.dc, half);
  PatBlt(m.dc, 0, 0, 8, 8, PATINVERT);
  int black = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) black += GetPixel(m.dc, x, y) == RGB(0, 0, 0);
  // The bitmap starts white, so the white half of the pattern turns 32 of the 64 pixels black.
  // Stripes would give the same count, which is why a neighbour to the right and one below are
  // compared as well.
  EXPECT_EQ(black, 32);
  EXPECT_NE(GetPixel(m.dc, 0, 0), GetPixel(m.dc, 1, 0));
  EXPECT_NE(GetPixel(m.dc, 0, 0), GetPixel(m.dc, 0, 1));
  // The brush has to be out of the context before it can be deleted.
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(half);
  DeleteObject(pat);
}

TEST(DrawTest, StretchBltScalesAndMonochromeTakesTheColours) {
  MemDc src(2, 2), dst(4, 4);
  SetPixel(src.dc, 0, 0, RGB(10, 20, 30));
  // Each source pixel fills a 2 by 2 block. Destination (1, 1) still comes from source (0, 0),
  // while (2, 2) comes from the white source pixel (1, 1).
  StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dst.dc, 2, 2), RGB(255, 255, 255));
  // A mask: colour to monochrome turns the source's background white.
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mb = CreateBitmap(2, 2, 1, 1, nullptr);
  SelectObject(mono, mb);
  // Pixels equal to the source context's background become white and all others black, however
  // light or dark they are. The colour is set on the source and not on the monochrome context.
  SetBkColor(src.dc, RGB(255, 255, 255));
  BitBlt(mono, 0, 0, 2, 2, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 1, 1), RGB(255, 255, 255));
  // Monochrome to colour: white takes the background, black the text colour.
  SetTextColor(dst.dc, RGB(0, 0, 255));
  // In this direction the colours come from the destination context. Blue and green appear nowhere
  // in the source, so they can only come from these settings.
  SetBkColor(dst.dc, RGB(0, 255, 0));
  BitBlt(dst.dc, 0, 0, 2, 2, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(0, 255, 0));
  // The bitmap is still selected, so the context goes first and thereby frees the bitmap for
  // deletion.
  DeleteDC(mono);
  DeleteObject(mb);
}

TEST(DrawTest, StaleObjectsAndContextsFailCleanly) {
  HBRUSH b = CreateSolidBrush(0);
  EXPECT_TRUE(DeleteObject(b));
  // A handle that has been deleted must be recognised as stale: a second delete fails, and
  // selecting it below returns null.
  EXPECT_FALSE(DeleteObject(b));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, b), nullptr);
  DeleteDC(dc);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  // 100000 by 100000 is ten thousand million pixels, more than a 32-bit count can hold. The
  // request must fail instead of wrapping to a small size.
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 100000, 100000), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 5), nullptr);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
}

TEST(PngTest, RoundTripsAndRefusesGarbage) {
  Raster r;
  r.Resize(3, 2, 0xFF102030u);
  // This pixel differs from the fill in all four bytes, including the top one, so a reader or
  // writer that drops or fixes any byte fails the comparison.
  r.pixels[4] = 0x80FFFFFFu;
  std::string path = ::testing::TempDir() + "gui_roundtrip.png";
  ASSERT_TRUE(parvane::gui::WritePng(r, path));
  Raster back;
  ASSERT_TRUE(parvane::gui::ReadPng(path, &back));
  EXPECT_EQ(back.pixels, r.pixels);
  // The temporary stream is destroyed at the end of the statement, so the file is closed before it
  // is read. Its first four bytes match a real PNG signature and the rest do not.
  std::ofstream(path, std::ios::binary) << "\x89PNG not really";
  std::string err;
  EXPECT_FALSE(parvane::gui::ReadPng(path, &back, &err));
  EXPECT_FALSE(err.empty());
  // A raster with no pixels is refused on writing, so no empty image file counts as a success.
  EXPECT_FALSE(parvane::gui::WritePng(Raster{}, path, &err));
}

struct BmpCase {
  const char* name;
  // A std::string carries its own length, so the zero bytes that fill these headers do not cut the
  // data short.
  std::string bytes;
};
std::string Le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Unsigned input keeps the shift well defined. Both halves fit in 16 bits, and the low half goes
// first: 40 becomes the bytes 28 00 00 00 in hex.
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Builds the 40-byte info header alone: 12 bytes for size, width and height, 4 for planes and
// depth, 24 of zeros. There is no file header before it, so DecodeBmp is given data that starts at
// the info header.
std::string Header(int w, int h, int bpp) {
  return Le32(40) + Le32(static_cast<uint32_t>(w)) + Le32(static_cast<uint32_t>(h)) + Le16(1) + Le16(bpp) + Le32(0) +
         Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
}
class BadBmpTest : public ::testing::TestWithParam<BmpCase> {};
TEST_P(BadBmpTest, IsRefusedWithAReason) {
  Raster r;
  std::string err;
  // The test needs some message to be set but not a particular wording, so messages can be changed
  // freely.
  EXPECT_FALSE(parvane::gui::DecodeBmp(GetParam().bytes.data(), GetParam().bytes.size(), &r, &err));
  EXPECT_FALSE(err.empty());
}
// Huge needs 3 * 2^40 bytes, which wraps to 0 in 32 bits and would then match its empty pixel
// data, so the size must be computed wider or bounded first. MissingPixels needs 4 rows of 12
// bytes and has 10. MissingPalette lacks the 1024 bytes of a 256-entry table. OddDepth has bytes
// to spare, so it is refused for its depth and not its length.
INSTANTIATE_TEST_SUITE_P(Cases, BadBmpTest,
                         ::testing::Values(BmpCase{"Empty", ""}, BmpCase{"ShortHeader", Header(2, 2, 24).substr(0, 20)},
                                           BmpCase{"ZeroWidth", Header(0, 2, 24) + std::string(16, 0)},
                                           BmpCase{"Huge", Header(1 << 20, 1 << 20, 24)},
                                           BmpCase{"MissingPixels", Header(4, 4, 24) + std::string(10, 0)},
                                           BmpCase{"MissingPalette", Header(4, 4, 8) + std::string(10, 0)},
                                           BmpCase{"OddDepth", Header(2, 2, 7) + std::string(64, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpTest, ReadsBottomUpRowsWithPadding) {
  // 3 x 2, 24 bits: rows padded to 12 bytes, bottom row first.
  std::string px;
  // Pixels are stored blue, green, red, so 00 00 FF is red. The explicit lengths are needed
  // because a zero byte would otherwise end the literal. Nine bytes of pixels and three of padding
  // make the row.
  px += std::string("\x00\x00\xFF", 3) + std::string("\x00\xFF\x00", 3) + std::string("\xFF\x00\x00", 3) + std::string(3, 0);
  px += std::string(9, '\x80') + std::string(3, 0);
  std::string bmp = Header(3, 2, 24) + px;
  Raster r;
  ASSERT_TRUE(parvane::gui::DecodeBmp(bmp.data(), bmp.size(), &r));
  // The first row in the data is the bottom one, so its red, green and blue pixels are found at y
  // = 1 and the grey row at y = 0.
  EXPECT_EQ(parvane::gui::ColorOf(r.At(0, 1)), RGB(255, 0, 0));
  EXPECT_EQ(parvane::gui::ColorOf(r.At(2, 1)), RGB(0, 0, 255));
  EXPECT_EQ(parvane::gui::ColorOf(r.At(1, 0)), RGB(128, 128, 128));
}

TEST(PrintTest, PagesAreRastersOfThePrinter) {
  // The printed pages are kept outside the test, so pages left by earlier printing would upset the
  // count of two below.
  parvane::gui::ClearPrintedPages();
  HDC dc = CreateDC(nullptr, parvane::gui::kPrinterName, nullptr, nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
  // 1275 pixels at 150 per inch is 8.5 inches; the page height of 1650 checked below is 11 inches.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1275);
  DOCINFO di{sizeof di, "report", nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  for (int page = 0; page < 2; ++page) {
    StartPage(dc);
    // The rectangle is one pixel wider on the second page. Column 20 is black there and white on
    // the first, which shows that each page has its own raster and starts blank.
    RECT r{10, 10, 20 + page, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  // The pages are read after the context is deleted, so they must outlive it. Page numbers start
  // at 1 while the list starts at 0.
  const auto& pages = parvane::gui::PrintedPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].number, 2);
  EXPECT_EQ(pages[0].raster.width, 1275);
  EXPECT_EQ(pages[0].raster.height, 1650);
  EXPECT_EQ(parvane::gui::ColorOf(pages[1].raster.At(20, 15)), RGB(0, 0, 0));
  EXPECT_EQ(parvane::gui::ColorOf(pages[0].raster.At(20, 15)), RGB(255, 255, 255));
}

// A painted window: frame, client fill, shapes, 3-D edges and text in the
// fixed-metric font, compared pixel for pixel with the committed PNG.
LRESULT PaintedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Everything but painting, including the frame and the background erase, is left to the default
  // procedure, so the captured picture covers its drawing too.
  if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r{10, 10, 70, 40};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 160));
  FillRect(dc, &r, blue);
  HPEN red = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
  HGDIOBJ op = SelectObject(dc, red);
  // The null brush leaves the inside of the ellipse unfilled, so the window background shows
  // through.
  HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 80, 10, 130, 50);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  RECT e{10, 50, 70, 80};
  DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  HFONT f = TestFont(12);
  HGDIOBJ of = SelectObject(dc, f);
  // The first text is drawn without a background. The mode is switched to OPAQUE before the
  // second, so only that one gets yellow behind its characters.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 100, 0));
  TextOut(dc, 80, 60, "Grid 1.00", 9);
  RECT tr{10, 85, 130, 100};
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 0));
  // Without DT_NOPREFIX the ampersand is not drawn and the C is underlined, so the picture covers
  // prefix drawing as well as centring.
  DrawText(dc, "&Centre", -1, &tr, DT_CENTER | DT_SINGLELINE);
  // The font goes out of the context before it is deleted; the pen was swapped out earlier, and
  // the blue brush was never selected.
  SelectObject(dc, of);
  DeleteObject(f);
  DeleteObject(red);
  DeleteObject(blue);
  EndPaint(h, &ps);
  return 0;
}

TEST(GoldenTest, PaintedWindow) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PaintedProc;
  wc.lpszClassName = "GoldenPainted";
  // A system colour index is passed in place of a brush. The 1 is added because index 0 would
  // otherwise look like a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClass(&wc);
  // The 160 by 110 size is the outer one. The borders and scroll bar take their share, so the
  // client area painted above is smaller.
  HWND h = CreateWindowEx(WS_EX_CLIENTEDGE, "GoldenPainted", "", WS_POPUP | WS_BORDER | WS_VISIBLE | WS_VSCROLL, 0, 0,
                          160, 110, nullptr, nullptr, nullptr, nullptr);
  // The range 0 to 9 has ten positions, of which a page shows three, starting at position 2. This
  // must be set before the capture, since the thumb's size and place are part of the compared
  // picture.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 9, 3, 2, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  Raster r;
  ASSERT_TRUE(parvane::gui::CaptureWindow(h, &r));
  parvane::gui::testkit::ExpectGolden(r, GUI_GOLDEN_DIR, "painted_window");
  DestroyWindow(h);
}

}  // namespace
