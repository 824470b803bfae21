// Text through FreeType: faces, metrics, extents, TextOut, ExtTextOut and
// DrawText. Face names map onto installed fonts: Arial, Helvetica, MS Sans
// Serif, System and the sans-serif families onto Liberation Sans; Times New
// Roman onto Liberation Serif; Courier New and fixed pitch onto Liberation
// Mono; "Parvane Test" is the built-in fixed-metric font (gdi.h). Text is
// taken as Latin-1, one byte per character, as the callers' ANSI strings.
#pragma once
#include <string>
#include "platform/gui/gdi.h"

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* out);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* out);
// With tab stops (in logical units; none: every 8 average widths).
DWORD GetTabbedTextExtent(HDC dc, const char* text, int count, int tab_count, const int* tabs);
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths);
int GetTextFace(HDC dc, int size, char* out);
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx);
LONG TabbedTextOut(HDC dc, int x, int y, const char* text, int count, int tab_count,
                   const int* tabs, int tab_origin);

constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
               DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
               DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_TABSTOP = 0x0080,
               DT_NOCLIP = 0x0100, DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400,
               DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000, DT_PATH_ELLIPSIS = 0x4000;
// Returns the height of the drawn text; with DT_CALCRECT only measures,
// widening or narrowing `rect` to the text.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);

namespace parvane::gui {
// The font file a face name maps to ("" for the built-in test font).
std::string FontFileFor(const LOGFONT& font);
// Strips '&' prefixes ("&&" stays one '&'); *underline gets the index of the
// character after the prefix, -1 when none.
std::string StripPrefix(const std::string& text, int* underline = nullptr);
}  // namespace parvane::gui
