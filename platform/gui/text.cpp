/*
 * Measures and draws text for device contexts, with FreeType outlines or, when no font file can be
 * used, with a built-in font of plain boxes. Each public call takes the lock, finds the context
 * and calls Realize, which turns the selected LOGFONT into metrics in device pixels. RunWidth and
 * DrawRun then work in those pixels from the same advances, and results go back to callers through
 * LogX and LogY. Loaded faces and their rendered glyphs are shared by all contexts, which is why
 * that work has to happen under the lock.
 */
#include "platform/gui/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include "platform/gui/internal.h"

namespace parvane::gui {

namespace {
bool FileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// An unset or empty variable selects the default directory. It is read on each call, so a change
// affects later lookups.
std::string FontDir() {
  const char* d = std::getenv("PARVANE_FONT_DIR");
  return d && *d ? d : "/usr/share/fonts/truetype/liberation";
}
}  // namespace

// Maps a LOGFONT to a file path; an empty result means the built-in font. Known names are compared
// without regard to case. The family bits in the high nibble and the pitch in the low two bits
// count just when the face name is empty, so an unknown name gets LiberationSans even if it asks
// for fixed pitch. With no name, a roman family wins over fixed pitch because it is tested first.
std::string FontFileFor(const LOGFONT& font) {
  std::string face = font.lfFaceName;
  if (strcasecmp(face.c_str(), kTestFontFace) == 0) return "";
  std::string family = "LiberationSans";
  auto is = [&](const char* n) { return strcasecmp(face.c_str(), n) == 0; };
  if (is("Times New Roman") || is("Times") || is("Liberation Serif") || is("MS Serif") ||
      (face.empty() && (font.lfPitchAndFamily & 0xF0) == FF_ROMAN))
    family = "LiberationSerif";
  else if (is("Courier New") || is("Courier") || is("Liberation Mono") || is("Fixedsys") || is("Terminal") ||
           (face.empty() && ((font.lfPitchAndFamily & 3) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN)))
    family = "LiberationMono";
  // There are two weights of file, so FW_SEMIBOLD (600) and above take the bold one, and 500 is
  // still regular.
  bool bold = font.lfWeight >= FW_SEMIBOLD;
  bool italic = font.lfItalic != 0;
  const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  std::string path = FontDir() + "/" + family + "-" + style + ".ttf";
  if (FileExists(path)) return path;
  // A missing style falls back to the regular file of the same family before the family itself is
  // given up.
  path = FontDir() + "/" + family + "-Regular.ttf";
  if (FileExists(path)) return path;
  const char* fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (FileExists(fallback)) return fallback;
  return "";  // nothing installed: the built-in font keeps text measurable
}

// Removes '&' markers and reports the index, in the returned text, of the first marked character,
// or -1. "Save && E&xit" gives "Save & Exit" with index 8, the x. Later single markers are dropped
// without effect, and so is one at the very end, which has no character to mark.
std::string StripPrefix(const std::string& text, int* underline) {
  std::string out;
  if (underline) *underline = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      if (underline && *underline < 0 && i + 1 < text.size()) *underline = static_cast<int>(out.size());
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace parvane::gui

namespace parvane::gui::detail {
namespace {

// A rendered character: alpha holds width * height coverage bytes, row by row with no padding.
// left is the offset from the pen to the bitmap, and top is how far its first row lies above the
// baseline.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> alpha;
};

// One font file with its metrics in font design units, independent of size; Realize scales them.
// The glyph cache sits here, so it is shared by every size of the face.
struct FaceRec {
  FT_Face face = nullptr;
  int upem = 2048;
  int win_ascent = 0, win_descent = 0, avg_width = 0, line_gap = 0;
  int x_min = 0, x_max = 0;
  std::unordered_map<uint64_t, Glyph> glyphs;  // (size, char) -> glyph
};

// FreeType is started on first use. If that fails, null is remembered, LoadFace then fails for
// each path, and text falls back to the built-in font.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Returns the cached face for a path, or null. Failures are cached as well, so a bad file is not
// opened again, and a font repaired later is not noticed while the process runs. The records are
// held by unique_ptr and not removed, so the returned pointer stays valid as the map grows.
FaceRec* LoadFace(const std::string& path) {
  static std::map<std::string, std::unique_ptr<FaceRec>> faces;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second.get();
  FT_Library lib = Library();
  FaceRec* rec = nullptr;
  FT_Face f = nullptr;
  if (lib && FT_New_Face(lib, path.c_str(), 0, &f) == 0) {
    auto r = std::make_unique<FaceRec>();
    r->face = f;
    r->upem = f->units_per_EM ? f->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2) {
      r->win_ascent = os2->usWinAscent;
      r->win_descent = os2->usWinDescent;
      r->avg_width = os2->xAvgCharWidth;
    }
    // Fonts without an OS/2 table, or with zeros in it, use the general metrics. FreeType's
    // descender is negative below the baseline, hence the sign change. These values and avg_width
    // become divisors in Realize, so they must not stay zero.
    if (!r->win_ascent) r->win_ascent = f->ascender;
    if (!r->win_descent) r->win_descent = -f->descender;
    if (!r->avg_width) r->avg_width = r->upem / 2;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
    if (hhea) {
      // The leading is what the hhea line spacing has beyond the ascent and descent already
      // counted. With 1854 + 434 + 67 = 2355 against 2288 it is 67; a negative difference counts
      // as none.
      int hh = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
      r->line_gap = std::max(0, hh - (r->win_ascent + r->win_descent));
    }
    r->x_min = static_cast<int>(f->bbox.xMin);
    r->x_max = static_cast<int>(f->bbox.xMax);
    rec = r.get();
    faces[path] = std::move(r);
  } else {
    faces[path] = nullptr;
  }
  return rec;
}

// A font realised for one device context: sizes in device pixels.
struct Realized {
  FaceRec* face = nullptr;  // null: the built-in fixed-metric font
  int ppem_x64 = 0, ppem_y64 = 0;
  int ascent = 0, descent = 0, height = 0, internal = 0, external = 0, avg = 0, maxw = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strike = false;
  BYTE pitch = VARIABLE_PITCH | FF_SWISS;
  std::string face_name;
};

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Builds the metrics afresh for each call, so a change of font or mapping takes effect at once. If
// the selected handle is not a font, the default font is used; failing that, a zeroed LOGFONT
// still gives usable sizes.
Realized Realize(DeviceContext* dc) {
  Realized r;
  GdiObject* fo = FindObject(dc->s.font);
  LOGFONT lf{};
  if (fo && fo->kind == ObjKind::Font)
    lf = fo->font;
  else if (GdiObject* d = FindObject(DefaultFont()))
    lf = d->font;
  r.weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  r.italic = lf.lfItalic;
  r.underline = lf.lfUnderline;
  r.strike = lf.lfStrikeOut;
  r.face_name = lf.lfFaceName[0] ? lf.lfFaceName : "System";
  // Sizes follow the context's mapping along y; a given width along x.
  // Sizes beyond any raster are clamped, so that the metrics below stay
  // within int (a template may ask for any point size).
  constexpr int kMaxSize = 1 << 11;
  // Clamped before std::abs, because the most negative int has no positive counterpart.
  int h = std::clamp(lf.lfHeight, -kMaxSize, kMaxSize);
  int dev_h = h == 0 ? 16 : std::clamp(ScaleY(dc->s, std::abs(h)), -kMaxSize, kMaxSize);
  // The sign has to survive the scaling: a negative height asks for the em size, a positive one
  // for the whole cell from ascent to descent.
  if (h < 0) dev_h = -dev_h;
  // Zero stands for "no width given" and lets the width follow the height below.
  int dev_w = lf.lfWidth > 0 ? std::clamp(ScaleX(dc->s, std::min(lf.lfWidth, kMaxSize)), 1, kMaxSize) : 0;
  std::string file = FontFileFor(lf);
  r.face = file.empty() ? nullptr : LoadFace(file);
  if (!r.face) {
    // The built-in font derives everything from the cell height: 16 gives ascent 12, descent 4 and
    // width 8. The width is rounded up, so that a cell one pixel high still has one.
    int cell = h == 0 ? 16 : std::max(1, std::abs(dev_h));
    r.height = cell;
    r.ascent = cell * 3 / 4;
    r.descent = cell - r.ascent;
    r.avg = r.maxw = dev_w > 0 ? dev_w : (cell + 1) / 2;
    r.pitch = FIXED_PITCH | FF_MODERN;
    return r;
  }
  FaceRec* f = r.face;
  double cell_units = f->win_ascent + f->win_descent;
  // A cell height is converted to an em size. With an em of 2048 units and a cell of 2560, a
  // height of 20 gives 20 * 2048 / 2560 = 16 pixels. A height that scaled down to nothing becomes
  // 12.
  double ppem_y = dev_h < 0 ? -dev_h : (dev_h == 0 ? 12 : dev_h * f->upem / cell_units);
  if (ppem_y < 1) ppem_y = 1;
  // A requested width is an average character width, so it is scaled by em over average. The x
  // size may then differ from the y size, which stretches or narrows the glyphs.
  double ppem_x = dev_w > 0 ? dev_w * static_cast<double>(f->upem) / f->avg_width : ppem_y;
  // Kept in 64ths of a pixel, the unit FreeType takes, and not below one whole pixel.
  r.ppem_x64 = std::max(64, Round(ppem_x * 64));
  r.ppem_y64 = std::max(64, Round(ppem_y * 64));
  double sy = r.ppem_y64 / 64.0 / f->upem, sx = r.ppem_x64 / 64.0 / f->upem;
  r.ascent = Round(f->win_ascent * sy);
  r.descent = Round(f->win_descent * sy);
  // The sum of the rounded parts, so the cell divides exactly at the baseline. It may differ by a
  // pixel from the height asked for.
  r.height = r.ascent + r.descent;
  r.internal = std::max(0, r.height - Round(r.ppem_y64 / 64.0));
  r.external = Round(f->line_gap * sy);
  r.avg = std::max(1, Round(f->avg_width * sx));
  r.maxw = std::max(1, Round((f->x_max - f->x_min) * sx));
  bool mono = FT_IS_FIXED_WIDTH(f->face);
  r.pitch = static_cast<BYTE>((mono ? FIXED_PITCH : VARIABLE_PITCH) | (mono ? FF_MODERN : FF_SWISS));
  return r;
}

// Returns the glyph for one byte at the realized size, rendering it on first use. It needs a
// non-null face. The reference lasts until a later call empties the cache, so use it before asking
// for another glyph.
const Glyph& GlyphOf(const Realized& r, unsigned char c) {
  static Glyph empty;
  FaceRec* f = r.face;
  // The character takes the low bits, the y size starts at bit 16 and the x size at bit 40. The
  // size limit in Realize keeps the y size inside its 24 bits, so two sizes cannot share a key.
  uint64_t key = (static_cast<uint64_t>(r.ppem_x64) << 40) | (static_cast<uint64_t>(r.ppem_y64) << 16) | c;
  auto it = f->glyphs.find(key);
  if (it != f->glyphs.end()) return it->second;
  Glyph g;
  // The size is set on each miss because the FT_Face is shared between sizes. At 72 dpi a point is
  // one pixel, so 1024 means 16 pixels.
  if (FT_Set_Char_Size(f->face, r.ppem_x64, r.ppem_y64, 72, 72) == 0 &&
      FT_Load_Char(f->face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL) == 0) {
    FT_GlyphSlot s = f->face->glyph;
    // The unhinted advance is in 16.16 fixed point; 9.6 pixels becomes 10. Measuring and drawing
    // both use this whole number, so they cannot drift apart.
    g.advance = Round(s->linearHoriAdvance / 65536.0);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.width = static_cast<int>(s->bitmap.width);
    g.height = static_cast<int>(s->bitmap.rows);
    g.alpha.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        int v = s->bitmap.buffer[y * s->bitmap.pitch + x];
        if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) v = (s->bitmap.buffer[y * s->bitmap.pitch + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        g.alpha[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(v);
      }
  } else {
    // A failure is not cached; the character has no width and no pixels, and the next use tries
    // again.
    return empty;
  }
  // The cache is emptied before the insertion, not after, so the reference returned below points
  // at a live entry.
  if (f->glyphs.size() > 20000) f->glyphs.clear();
  return f->glyphs.emplace(key, std::move(g)).first->second;
}

int Advance(const Realized& r, unsigned char c) {
  if (!r.face) return r.avg;
  return GlyphOf(r, c).advance;
}

// Device width of a run of text, with tabs expanded when tab stops are
// given (device units; tab_default > 0 expands tabs at that spacing).
int RunWidth(const Realized& r, const char* text, int n, int tab_default = 0, const std::vector<int>* tabs = nullptr,
             int origin = 0) {
  int w = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t' && (tab_default > 0 || (tabs && !tabs->empty()))) {
      int x = origin + w;
      int next = -1;
      if (tabs && !tabs->empty()) {
        for (int t : *tabs)
          if (t > x) {
            next = t;
            break;
          }
        if (next < 0) {
          // Past the last stop, tabs repeat at the distance between the last two, or at the single
          // stop's own value. With stops 40 and 100, a run at 120 has step 60 and moves to 180. A
          // step of zero or less would divide by zero or go backwards, so eight average widths
          // replace it.
          int step = tabs->size() == 1 ? (*tabs)[0] : (tabs->back() - (*tabs)[tabs->size() - 2]);
          if (step <= 0) step = r.avg * 8;
          next = (x / step + 1) * step;
        }
      } else {
        // Moves to the next multiple strictly beyond x: with spacing 56, a run standing at 56 goes
        // to 112.
        next = (x / tab_default + 1) * tab_default;
      }
      // Stops are measured from the tab origin while w counts from the start of the run, so the
      // origin is taken off again.
      w = next - origin;
      continue;
    }
    w += Advance(r, c);
  }
  return w;
}

// Logical length from a device length, along x or y.
int LogX(const DcState& s, int dev) {
  if (s.map_mode == MM_TEXT || !s.view_ext.cx) return dev;
  return std::abs(MulDiv(dev, s.win_ext.cx, s.view_ext.cx));
}
int LogY(const DcState& s, int dev) {
  if (s.map_mode == MM_TEXT || !s.view_ext.cy) return dev;
  return std::abs(MulDiv(dev, s.win_ext.cy, s.view_ext.cy));
}

// Draws a run with its top-left cell corner at device point (x, y),
// clipped to `clip` (raster coordinates, or the target's limit).
void DrawRun(DeviceContext* dc, Target& t, const Realized& r, int x, int y, const char* text, int n,
             const int* dx_dev, int underline_at, int tab_default, const std::vector<int>* tabs, int tab_origin) {
  uint32_t color = PixelOf(dc->s.text_color);
  int pen = 0;
  int base = y + r.ascent;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int adv;
    if (c == '\t' && (tab_default > 0 || (tabs && !tabs->empty()))) {
      // A tab is measured as a run of its own, starting from the pen's distance to the tab origin,
      // so it lands where RunWidth put it. Its dx entry, if there is one, is not used.
      adv = RunWidth(r, text + i, 1, tab_default, tabs, x - tab_origin + pen);
    } else {
      adv = dx_dev ? dx_dev[i] : Advance(r, c);
      int gx = t.origin.x + x + pen, gy = t.origin.y;
      if (!r.face) {
        if (c != ' ' && c != '\t') {
          // The built-in font: a box in the cell and one bar placed by the code.
          int w = r.avg, h = r.height;
          int top = base - r.ascent + std::max(1, h / 4), bottom = base + r.descent - 1;
          int left = 1, right = std::max(2, w - 1);
          for (int yy = top; yy < bottom; ++yy)
            for (int xx = left; xx < right; ++xx) {
              bool edge = yy == top || yy == bottom - 1 || xx == left || xx == right - 1;
              // The bar's column depends on the code, so different characters can look different.
              // In a cell 8 wide the box spans columns 1 to 6, and 'C' (67) puts its bar at 1 + 67
              // % 6 = 2.
              bool bar = xx == left + static_cast<int>(c % std::max(1, right - left));
              if (edge || bar) BlendPixel(t, gx + xx, gy + yy, color, 255);
            }
        }
      } else {
        const Glyph& g = GlyphOf(r, c);
        for (int yy = 0; yy < g.height; ++yy)
          for (int xx = 0; xx < g.width; ++xx) {
            int a = g.alpha[static_cast<size_t>(yy) * g.width + xx];
            if (a) BlendPixel(t, gx + g.left + xx, gy + base - g.top + yy, color, a);
          }
      }
      // Marks the single character found by StripPrefix with a line one pixel thick, as wide as
      // its advance.
      if (i == underline_at) {
        FillSpan(t, {gx, t.origin.y + base + 1, gx + adv, t.origin.y + base + 2}, color);
      }
    }
    pen += adv;
  }
  // One pixel up to a height of 39, two from 40. Underline and strike-out run over the full pen
  // travel, spaces and tabs included.
  int thick = std::max(1, r.height / 20);
  if (r.underline) FillSpan(t, {t.origin.x + x, t.origin.y + base + 1, t.origin.x + x + pen, t.origin.y + base + 1 + thick}, color);
  if (r.strike) {
    int sy = base - r.ascent / 3;
    FillSpan(t, {t.origin.x + x, t.origin.y + sy, t.origin.x + x + pen, t.origin.y + sy + thick}, color);
  }
}

// Where a run whose reference point is device (x, y) starts, by alignment.
POINT RunOrigin(const Realized& r, UINT align, int x, int y, int width) {
  int ox = x, oy = y;
  UINT h = align & (TA_CENTER | TA_RIGHT);
  if (h == TA_CENTER)
    ox = x - width / 2;
  else if (h == TA_RIGHT)
    ox = x - width;
  UINT v = align & TA_BASELINE;
  if (v == TA_BASELINE)
    oy = y - r.ascent;
  else if (v == TA_BOTTOM)
    oy = y - r.height;
  return {ox, oy};
}

// Runs f under the lock with the context found for the handle. That context may be null, so each
// callback tests it first.
template <class F>
auto WithText(HDC hdc, F f) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  return f(FindDc(hdc));
}

}  // namespace
}  // namespace parvane::gui::detail

using namespace parvane::gui;
using namespace parvane::gui::detail;

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* out) {
  return WithText(hdc, [&](DeviceContext* dc) -> BOOL {
    if (!dc || !out) return FALSE;
    Realized r = Realize(dc);
    TEXTMETRIC tm{};
    tm.tmHeight = LogY(dc->s, r.height);
    tm.tmAscent = LogY(dc->s, r.ascent);
    // Taken as a difference, so ascent and descent still add up after rounding. At a scale of 1.5,
    // height 16 and ascent 13 become 24 and 20, and the descent is 4; scaled by itself, 3 would
    // give 5.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = LogY(dc->s, r.internal);
    tm.tmExternalLeading = LogY(dc->s, r.external);
    tm.tmAveCharWidth = LogX(dc->s, r.avg);
    tm.tmMaxCharWidth = LogX(dc->s, r.maxw);
    tm.tmWeight = r.weight;
    tm.tmDigitizedAspectX = dc->dpi_x;
    tm.tmDigitizedAspectY = dc->dpi_y;
    tm.tmFirstChar = 32;
    tm.tmLastChar = static_cast<char>(255);
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = ' ';
    tm.tmItalic = r.italic;
    tm.tmUnderlined = r.underline;
    tm.tmStruckOut = r.strike;
    // As on the platform, the low bit set means variable pitch; TrueType bit 4.
    tm.tmPitchAndFamily = static_cast<BYTE>(((r.pitch & 3) == FIXED_PITCH ? 0 : 1) | (r.face ? 0x04 : 0) | (r.pitch & 0xF0));
    tm.tmCharSet = ANSI_CHARSET;
    *out = tm;
    return TRUE;
  });
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* out) {
  return WithText(hdc, [&](DeviceContext* dc) -> BOOL {
    if (!dc || !out || (count > 0 && !text)) return FALSE;
    Realized r = Realize(dc);
    // No tab spacing is passed, so a tab counts as an ordinary character. A count of zero or less
    // gives width 0 but still the full height.
    int w = count > 0 ? RunWidth(r, text, count) : 0;
    out->cx = LogX(dc->s, w);
    out->cy = LogY(dc->s, r.height);
    return TRUE;
  });
}

namespace {
// A null array gives no stops whatever n says, and the callers then use a default spacing of eight
// average widths.
std::vector<int> DeviceTabs(DeviceContext* dc, int n, const int* tabs) {
  std::vector<int> v;
  for (int i = 0; i < n && tabs; ++i) v.push_back(ScaleX(dc->s, tabs[i]));
  return v;
}
}  // namespace

DWORD GetTabbedTextExtent(HDC hdc, const char* text, int count, int tab_count, const int* tabs) {
  return WithText(hdc, [&](DeviceContext* dc) -> DWORD {
    if (!dc || (count > 0 && !text)) return 0;
    Realized r = Realize(dc);
    std::vector<int> t = DeviceTabs(dc, tab_count, tabs);
    int w = RunWidth(r, text, count, t.empty() ? r.avg * 8 : 0, &t);
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(LogX(dc->s, w)), static_cast<WORD>(LogY(dc->s, r.height))));
  });
}

// Both ends are included, so the array needs last - first + 1 entries. A bad range returns FALSE
// with nothing written.
BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, int* widths) {
  return WithText(hdc, [&](DeviceContext* dc) -> BOOL {
    if (!dc || !widths || last < first || last > 255) return FALSE;
    Realized r = Realize(dc);
    for (UINT c = first; c <= last; ++c) widths[c - first] = LogX(dc->s, Advance(r, static_cast<unsigned char>(c)));
    return TRUE;
  });
}

int GetTextFace(HDC hdc, int size, char* out) {
  return WithText(hdc, [&](DeviceContext* dc) -> int {
    if (!dc) return 0;
    Realized r = Realize(dc);
    // Without a buffer the result is the size needed, terminator included; with one, it is the
    // number of characters copied, terminator excluded. "System" into 4 bytes gives "Sys" and 3.
    // The name is the one asked for, not that of the file found.
    if (!out || size <= 0) return static_cast<int>(r.face_name.size()) + 1;
    int n = std::min<int>(size - 1, static_cast<int>(r.face_name.size()));
    std::memcpy(out, r.face_name.data(), n);
    out[n] = 0;
    return n;
  });
}

// Works in a fixed order: measure, fill the rectangle, narrow the clip, paint the text background,
// draw. The opaque fill has to precede the glyphs or it would cover them. With no raster to draw
// on, it returns TRUE without moving the current position.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int* dx) {
  return WithText(hdc, [&](DeviceContext* dc) -> BOOL {
    if (!dc || (count > 0 && !text)) return FALSE;
    Target t = Resolve(dc);
    if (!t.raster) return TRUE;
    Realized r = Realize(dc);
    std::vector<int> dxd;
    if (dx)
      for (UINT i = 0; i < count; ++i) dxd.push_back(ScaleX(dc->s, dx[i]));
    int width = 0;
    // Given spacings replace the font's advances here as they do in DrawRun, so alignment and
    // background match what is drawn.
    if (dx)
      for (int v : dxd) width += v;
    else
      width = RunWidth(r, text, static_cast<int>(count));
    POINT ref = (dc->s.text_align & TA_UPDATECP) ? dc->s.pos : POINT{x, y};
    POINT p = ToDevice(dc->s, ref.x, ref.y);
    POINT o = RunOrigin(r, dc->s.text_align, p.x, p.y, width);
    RECT dev_rect{0, 0, 0, 0};
    if (rect) {
      // Under a flipped mapping the corners can change sides, so the device rectangle is put in
      // order first.
      POINT a = ToDevice(dc->s, rect->left, rect->top), b = ToDevice(dc->s, rect->right, rect->bottom);
      dev_rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    RECT keep = t.limit;
    if (rect && (options & ETO_OPAQUE)) {
      RECT f = dev_rect;
      OffsetRect(&f, t.origin.x, t.origin.y);
      FillSpan(t, f, PixelOf(dc->s.bk_color));
    }
    if (rect && (options & ETO_CLIPPED)) {
      RECT c = dev_rect, out;
      OffsetRect(&c, t.origin.x, t.origin.y);
      IntersectRect(&out, &t.limit, &c);
      t.limit = out;
    }
    // An opaque rectangle has already painted the background, so the text cell is filled just when
    // there was none.
    if (dc->s.bk_mode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
      FillSpan(t, {t.origin.x + o.x, t.origin.y + o.y, t.origin.x + o.x + width, t.origin.y + o.y + r.height},
               PixelOf(dc->s.bk_color));
    if (!IsRectEmpty(&t.limit))
      DrawRun(dc, t, r, o.x, o.y, text, static_cast<int>(count), dx ? dxd.data() : nullptr, -1, 0, nullptr, 0);
    t.limit = keep;
    // Under TA_UPDATECP the position moves on by the logical width, so that the next call
    // continues the line.
    if (dc->s.text_align & TA_UPDATECP) dc->s.pos.x += LogX(dc->s, width);
    Finish(t);
    return TRUE;
  });
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  // Checked before the cast, since a negative count would turn into a huge unsigned one.
  if (count < 0) return FALSE;
  return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

LONG TabbedTextOut(HDC hdc, int x, int y, const char* text, int count, int tab_count, const int* tabs, int tab_origin) {
  return WithText(hdc, [&](DeviceContext* dc) -> LONG {
    if (!dc || count < 0 || (count > 0 && !text)) return 0;
    Target t = Resolve(dc);
    Realized r = Realize(dc);
    std::vector<int> tb = DeviceTabs(dc, tab_count, tabs);
    // Given stops take precedence, so the default spacing is zero when there are any.
    int def = tb.empty() ? r.avg * 8 : 0;
    POINT p = ToDevice(dc->s, x, y);
    POINT org = ToDevice(dc->s, tab_origin, y);
    // The distance from the tab origin goes into the measurement, so the same text can have
    // another width at another x.
    int width = RunWidth(r, text, count, def, &tb, p.x - org.x);
    POINT o = RunOrigin(r, dc->s.text_align, p.x, p.y, width);
    if (t.raster) {
      if (dc->s.bk_mode == OPAQUE)
        FillSpan(t, {t.origin.x + o.x, t.origin.y + o.y, t.origin.x + o.x + width, t.origin.y + o.y + r.height},
                 PixelOf(dc->s.bk_color));
      DrawRun(dc, t, r, o.x, o.y, text, count, nullptr, -1, def, &tb, org.x);
      Finish(t);
    }
    return MAKELONG(static_cast<WORD>(LogX(dc->s, width)), static_cast<WORD>(LogY(dc->s, r.height)));
  });
}

// Splits the text into lines first, then either reports the rectangle needed or draws line by
// line. Lines are ranges into s, so s must not change once they are recorded. The height returned
// is logical.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  return WithText(hdc, [&](DeviceContext* dc) -> int {
    if (!dc || !rect || !text) return 0;
    std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    Realized r = Realize(dc);
    int underline = -1;
    if (!(format & DT_NOPREFIX)) s = StripPrefix(s, &underline);
    int tab = (format & DT_EXPANDTABS) ? r.avg * 8 : 0;
    // The second byte of the format holds the tab width in average characters. If it is zero, tab
    // is zero and tabs are treated as ordinary characters.
    if ((format & DT_EXPANDTABS) && (format & DT_TABSTOP)) tab = r.avg * static_cast<int>((format >> 8) & 0xFF);
    int line_h = r.height + ((format & DT_EXTERNALLEADING) ? r.external : 0);
    // The rectangle in device units.
    POINT a = ToDevice(dc->s, rect->left, rect->top), b = ToDevice(dc->s, rect->right, rect->bottom);
    RECT d{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    int avail = d.right - d.left;
    // Lines: break at line ends unless single-line, and at word gaps when asked.
    struct Line {
      size_t start, len;
    };
    std::vector<Line> lines;
    auto width_of = [&](size_t st, size_t n) { return RunWidth(r, s.data() + st, static_cast<int>(n), tab); };
    size_t i = 0;
    if (format & DT_SINGLELINE) {
      std::string one;
      for (char c : s)
        if (c != '\r' && c != '\n') one += c;
        else if (c == '\n') one += ' ';
      // Line feeds become spaces and carriage returns vanish, so "a\r\nb" turns into "a b".
      s = one;
      lines.push_back({0, s.size()});
    } else {
      // The loop also runs at i == size, so empty text yields one empty line, and "a\n" yields "a"
      // followed by an empty line.
      while (i <= s.size()) {
        size_t end = s.find('\n', i);
        if (end == std::string::npos) end = s.size();
        size_t seg_end = end;
        if (seg_end > i && s[seg_end - 1] == '\r') --seg_end;
        if (format & DT_WORDBREAK) {
          size_t st = i;
          while (true) {
            if (width_of(st, seg_end - st) <= avail || seg_end - st <= 1) {
              lines.push_back({st, seg_end - st});
              break;
            }
            // The longest fit ending at a space; a word too long stays whole.
            size_t brk = std::string::npos;
            // Starting at st + 1 keeps each line at least one character long, so the loop
            // advances. With room for "one two" in "one two three", the break falls at 7 and the
            // next line starts at 8.
            for (size_t k = st + 1; k < seg_end; ++k)
              if (s[k] == ' ' && width_of(st, k - st) <= avail) brk = k;
            if (brk == std::string::npos) {
              // No space fits, so the line runs to the next space and overflows; if the segment
              // has no other space, its whole rest becomes one line.
              size_t k = s.find(' ', st + 1);
              if (k == std::string::npos || k >= seg_end) {
                lines.push_back({st, seg_end - st});
                break;
              }
              brk = k;
            }
            lines.push_back({st, brk - st});
            // The spaces at a break belong to neither line, and spaces that end the segment add no
            // line of their own.
            st = brk;
            while (st < seg_end && s[st] == ' ') ++st;
            if (st >= seg_end) break;
          }
        } else {
          lines.push_back({i, seg_end - i});
        }
        if (end >= s.size()) break;
        i = end + 1;
      }
    }
    int total_h = static_cast<int>(lines.size()) * line_h;
    int max_w = 0;
    for (auto& l : lines) max_w = std::max(max_w, width_of(l.start, l.len));
    // Nothing is drawn in this mode. The right edge follows the widest line, so an overlong word
    // widens the rectangle, and the ellipsis is not taken into account.
    if (format & DT_CALCRECT) {
      int right = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? std::max(d.left + max_w, d.left) : d.left + max_w;
      if ((format & DT_WORDBREAK) && max_w > avail) right = d.left + max_w;
      if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && max_w <= avail) right = d.left + max_w;
      POINT lr = ToLogical(dc->s, right, d.top + total_h);
      rect->right = lr.x;
      rect->bottom = lr.y;
      return LogY(dc->s, total_h);
    }
    Target t = Resolve(dc);
    if (!t.raster) return LogY(dc->s, total_h);
    RECT keep = t.limit;
    if (!(format & DT_NOCLIP)) {
      RECT c = d, out;
      OffsetRect(&c, t.origin.x, t.origin.y);
      IntersectRect(&out, &t.limit, &c);
      t.limit = out;
    }
    int y = d.top;
    // Vertical placement applies to single lines alone; other text starts at the top. A 16-pixel
    // line centred in 30 starts 7 down, and in 10 it starts 3 above the top.
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER)
        y = d.top + (d.bottom - d.top - line_h) / 2;
      else if (format & DT_BOTTOM)
        y = d.bottom - line_h;
    }
    size_t done = 0;
    for (auto& l : lines) {
      std::string shown = s.substr(l.start, l.len);
      // The marker index counts through the whole text, so it is made relative to its line: index
      // 8 in a line that starts at 5 becomes 3. The other lines get -1.
      int ul = (underline >= static_cast<int>(l.start) && underline < static_cast<int>(l.start + l.len)) ? underline - static_cast<int>(l.start) : -1;
      int w = width_of(l.start, l.len);
      // Characters are dropped from the end until the rest and the dots fit. If the dots alone are
      // too wide, they are still shown by themselves. The width is measured again because centring
      // and right alignment use it.
      if ((format & DT_END_ELLIPSIS) && w > avail) {
        int dots = RunWidth(r, "...", 3);
        while (!shown.empty() && RunWidth(r, shown.data(), static_cast<int>(shown.size()), tab) + dots > avail) shown.pop_back();
        shown += "...";
        w = RunWidth(r, shown.data(), static_cast<int>(shown.size()), tab);
      }
      int x = d.left;
      if (format & DT_CENTER)
        x = d.left + (avail - w) / 2;
      else if (format & DT_RIGHT)
        x = d.right - w;
      if (dc->s.bk_mode == OPAQUE)
        FillSpan(t, {t.origin.x + x, t.origin.y + y, t.origin.x + x + w, t.origin.y + y + r.height}, PixelOf(dc->s.bk_color));
      if (!IsRectEmpty(&t.limit))
        DrawRun(dc, t, r, x, y, shown.data(), static_cast<int>(shown.size()), nullptr, ul, tab, nullptr, d.left);
      y += line_h;
      ++done;
    }
    // The caller's limit is put back before Finish, so the temporary clip does not outlast the
    // drawing.
    t.limit = keep;
    Finish(t);
    return LogY(dc->s, total_h);
  });
}
