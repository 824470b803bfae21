/*
 * Draws in software: handles name records in process-wide tables, and drawing calls write 32-bit
 * pixels into rasters held in memory. A typical call takes the recursive lock, finds the device
 * context, and has Resolve choose the raster behind it together with an origin and a limit
 * rectangle. Logical coordinates then go through ToDevice, the origin is added, and the pixel
 * helpers write inside the limit. Finish must follow drawing on a resolved target, because it
 * copies the result into the memory a DIB section shares with its user. Icons, image lists, PNG
 * files and printed pages use the same raster form.
 */
#include "platform/gui/gdi.h"

#include <png.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include "platform/base/resources.h"
#include "platform/gui/internal.h"

namespace parvane::gui {

// Keeps the top-left overlap of the old picture and gives the rest the fill value. Going from 2x2
// to 3x1 keeps the two pixels of row 0 and fills the third; negative sizes count as 0.
void Raster::Resize(int w, int h, uint32_t fill) {
  // The first factor is widened before multiplying, so a large raster does not overflow int.
  std::vector<uint32_t> next(static_cast<size_t>(std::max(0, w)) * std::max(0, h), fill);
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x) next[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(y) * width + x];
  // Swapped in before width and height change, because the copy above still needed the old width
  // as its row stride.
  pixels.swap(next);
  width = std::max(0, w);
  height = std::max(0, h);
}

}  // namespace parvane::gui

namespace parvane::gui::detail {
namespace {

// The side limit alone would let through 32768 x 32768 = 2^30 pixels, so the pixel limit of 2^27
// is needed as well. At four bytes a pixel that is 512 MiB.
constexpr int kMaxBitmapSide = 32768;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 27;

// The maps own their records. A pointer got from one of the Find functions stays good while other
// entries come and go, and dies when its own entry is erased.
struct GdiState {
  std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  std::unordered_map<uintptr_t, std::unique_ptr<IconRec>> icons;
  // One counter serves objects, contexts, icons and image lists, so a handle value belongs to one
  // table at most. It starts far above 32, which lets FillRect read small values as system colour
  // numbers.
  uintptr_t next = 0x4000000;
  // Indexed by the stock object numbers; slots that InitStock does not fill stay null, and
  // GetStockObject returns them as null.
  HGDIOBJ stock[18] = {};
  HBRUSH sys_brushes[25] = {};
  std::vector<PrintedPage> printed;
  Raster screen;  // drawing on the screen itself goes nowhere visible
};

// Allocated once and not destroyed, so code that runs during static destruction at exit can still
// look up and delete handles.
GdiState& G() {
  static GdiState* g = new GdiState;
  return *g;
}

// Values are not reused after deletion, so a stale handle finds nothing instead of a newer object.
// The callers here hold the lock, since reading and advancing the counter are two steps.
uintptr_t NextHandle() {
  uintptr_t h = G().next;
  G().next += 16;
  return h;
}

// Takes over the record; from here on the handle is the way to reach it, and DeleteObject the way
// to free it.
HGDIOBJ AddObject(std::unique_ptr<GdiObject> o) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  uintptr_t h = NextHandle();
  G().objects[h] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(h);
}

// GetSysColor reads this table directly and InitStock makes one brush per entry, so the length
// must agree with sys_brushes and with the range checks on 25.
const COLORREF kSysColors[25] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225)};

// The stock flag makes DeleteObject leave the record in place and keeps it out of GdiObjectCount.
HGDIOBJ MakeStock(std::unique_ptr<GdiObject> o) {
  o->stock = true;
  return AddObject(std::move(o));
}

// Fills the stock and system colour tables on first use and returns at once later. The white brush
// slot doubles as the "already done" mark, so it must be among the slots filled here.
void InitStock() {
  auto& g = G();
  if (g.stock[WHITE_BRUSH]) return;
  auto brush = [](UINT style, COLORREF c) {
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjKind::Brush;
    o->brush = {style, c, 0};
    return MakeStock(std::move(o));
  };
  auto pen = [](UINT style, COLORREF c) {
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjKind::Pen;
    o->pen = {style, {1, 0}, c};
    return MakeStock(std::move(o));
  };
  auto font = [](const char* face, int height, BYTE pitch, int weight) {
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjKind::Font;
    o->font = {};
    o->font.lfHeight = height;
    o->font.lfWeight = weight;
    o->font.lfPitchAndFamily = pitch;
    std::snprintf(o->font.lfFaceName, LF_FACESIZE, "%s", face);
    return MakeStock(std::move(o));
  };
  g.stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
  g.stock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
  g.stock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
  g.stock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
  g.stock[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
  g.stock[NULL_BRUSH] = brush(BS_NULL, 0);
  g.stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
  g.stock[BLACK_PEN] = pen(PS_SOLID, 0);
  g.stock[NULL_PEN] = pen(PS_NULL, 0);
  g.stock[OEM_FIXED_FONT] = font("Courier New", 12, FIXED_PITCH | FF_MODERN, FW_NORMAL);
  g.stock[ANSI_FIXED_FONT] = font("Courier New", 13, FIXED_PITCH | FF_MODERN, FW_NORMAL);
  g.stock[ANSI_VAR_FONT] = font("MS Sans Serif", 13, VARIABLE_PITCH | FF_SWISS, FW_NORMAL);
  g.stock[SYSTEM_FONT] = font("System", 16, VARIABLE_PITCH | FF_SWISS, FW_BOLD);
  g.stock[DEVICE_DEFAULT_FONT] = font("System", 16, VARIABLE_PITCH | FF_SWISS, FW_BOLD);
  g.stock[SYSTEM_FIXED_FONT] = font("Courier New", 16, FIXED_PITCH | FF_MODERN, FW_NORMAL);
  g.stock[DEFAULT_GUI_FONT] = font("MS Sans Serif", -11, VARIABLE_PITCH | FF_SWISS, FW_NORMAL);
  {
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjKind::Palette;
    o->palette.resize(20);
    // A grey ramp in steps of 12: entry 0 is 0 and entry 19 is 228, which still fits a byte.
    for (int i = 0; i < 20; ++i) o->palette[i] = {static_cast<BYTE>(i * 12), static_cast<BYTE>(i * 12), static_cast<BYTE>(i * 12), 0};
    g.stock[DEFAULT_PALETTE] = MakeStock(std::move(o));
  }
  // Brush i has the colour that GetSysColor(i) reports, so filling by brush and by colour agree.
  for (int i = 0; i < 25; ++i) g.sys_brushes[i] = brush(BS_SOLID, kSysColors[i]);
}

// The one-pixel black bitmap that a new memory context starts with, made once and shared. Its
// depth is 1, so such a context counts as monochrome until another bitmap is selected.
HBITMAP StockBitmap() {
  static HBITMAP b = [] {
    auto o = std::make_unique<GdiObject>();
    o->kind = ObjKind::Bitmap;
    o->bitmap = std::make_shared<Raster>();
    o->bitmap->Resize(1, 1, 0xFF000000u);
    o->bits_per_pixel = 1;
    return MakeStock(std::move(o));
  }();
  return b;
}

uint32_t Pixel(COLORREF c) { return PixelOf(c); }

}  // namespace

// Returns a borrowed pointer, or null for a handle that is unknown, deleted or null. Null needs no
// test of its own, because the counter does not hand out zero.
GdiObject* FindObject(HGDIOBJ h) {
  auto& o = G().objects;
  auto it = o.find(reinterpret_cast<uintptr_t>(h));
  return it == o.end() ? nullptr : it->second.get();
}

// Contexts have their own table, so a bitmap or pen handle passed by mistake gives null here.
DeviceContext* FindDc(HDC h) {
  auto& d = G().dcs;
  auto it = d.find(reinterpret_cast<uintptr_t>(h));
  return it == d.end() ? nullptr : it->second.get();
}

IconRec* FindIcon(HICON h) {
  auto& d = G().icons;
  auto it = d.find(reinterpret_cast<uintptr_t>(h));
  return it == d.end() ? nullptr : it->second.get();
}

// The slot is empty until the stock objects exist, hence InitStock first.
HFONT DefaultFont() {
  InitStock();
  return G().stock[SYSTEM_FONT];
}

// Answers the stored colour, so a hollow or pattern brush gives 0, the same as a handle that is no
// brush.
COLORREF BrushColor(HBRUSH brush) {
  GdiObject* o = FindObject(brush);
  return o && o->kind == ObjKind::Brush ? o->brush.lbColor : 0;
}

// Refreshes the raster from the memory a program may have written directly. It has to run before
// the pixels of a DIB section are read; for a bitmap without such memory it does nothing.
void SyncDibIn(GdiObject* b) {
  if (!b || !b->dib_bits) return;
  const auto& h = b->dib_header;
  int w = h.biWidth, ht = std::abs(h.biHeight);
  // A negative height means the first row in memory is the top one; otherwise rows run from the
  // bottom up.
  bool top_down = h.biHeight < 0;
  int bpp = h.biBitCount;
  // Rows are padded to four bytes. Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words,
  // so 16 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  auto* bits = static_cast<const uint8_t*>(b->dib_bits);
  for (int y = 0; y < ht; ++y) {
    // For a bottom-up picture of height 4, raster row 0 comes from memory row 3.
    const uint8_t* row = bits + stride * (top_down ? y : ht - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t px;
      if (bpp == 32 || bpp == 24) {
        const uint8_t* p = row + x * (bpp / 8);
        // Memory holds blue, green, red; the raster keeps red in the low byte. The top byte
        // becomes opaque whatever the fourth byte in memory was.
        px = p[2] | (p[1] << 8) | (p[0] << 16) | 0xFF000000u;
      } else {
        uint8_t idx = row[x];
        // An index past the end of the colour table gives black rather than a read beyond the
        // vector.
        RGBQUAD q = idx < b->dib_colors.size() ? b->dib_colors[idx] : RGBQUAD{0, 0, 0, 0};
        px = q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16) | 0xFF000000u;
      }
      b->bitmap->pixels[static_cast<size_t>(y) * w + x] = px;
    }
  }
}

// The reverse of SyncDibIn, run by Finish after drawing. Without it the program would not see in
// its own memory what was drawn through the context.
void SyncDibOut(GdiObject* b) {
  if (!b || !b->dib_bits) return;
  const auto& h = b->dib_header;
  int w = h.biWidth, ht = std::abs(h.biHeight);
  bool top_down = h.biHeight < 0;
  int bpp = h.biBitCount;
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  auto* bits = static_cast<uint8_t*>(b->dib_bits);
  for (int y = 0; y < ht; ++y) {
    uint8_t* row = bits + stride * (top_down ? y : ht - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t px = b->bitmap->pixels[static_cast<size_t>(y) * w + x];
      uint8_t r = px & 0xFF, gg = (px >> 8) & 0xFF, bl = (px >> 16) & 0xFF;
      if (bpp == 32 || bpp == 24) {
        uint8_t* p = row + x * (bpp / 8);
        p[0] = bl;
        p[1] = gg;
        p[2] = r;
        // The fourth byte is written as 0, so opacity does not survive in DIB memory; SyncDibIn
        // makes the pixel opaque again.
        if (bpp == 32) p[3] = 0;
      } else {
        // Nearest palette entry.
        int best = 0, bestd = INT32_MAX;
        // Compares squared distances over the three channels. The strict comparison lets the first
        // of several equal entries win, and an empty table leaves index 0.
        for (size_t i = 0; i < b->dib_colors.size(); ++i) {
          const auto& q = b->dib_colors[i];
          int d = (q.rgbRed - r) * (q.rgbRed - r) + (q.rgbGreen - gg) * (q.rgbGreen - gg) + (q.rgbBlue - bl) * (q.rgbBlue - bl);
          if (d < bestd) {
            bestd = d;
            best = static_cast<int>(i);
          }
        }
        row[x] = static_cast<uint8_t>(best);
      }
    }
  }
}

// ---- mapping ----
POINT ToDevice(const DcState& s, int x, int y) {
  // Text mode only shifts. With a window origin of 4 and a viewport origin of 100, logical 10
  // becomes 10 - 4 + 100 = 106.
  if (s.map_mode == MM_TEXT) return {x - s.win_org.x + s.view_org.x, y - s.win_org.y + s.view_org.y};
  // Other modes scale by viewport over window extent. In MM_LOENGLISH at 96 dpi the extents are
  // 1000 and 960 (y: -960), so 100 units become 96 pixels across and -96 down. A zero extent gives
  // 0 instead of a division by zero.
  int dx = s.win_ext.cx ? MulDiv(x - s.win_org.x, s.view_ext.cx, s.win_ext.cx) : 0;
  int dy = s.win_ext.cy ? MulDiv(y - s.win_org.y, s.view_ext.cy, s.win_ext.cy) : 0;
  return {dx + s.view_org.x, dy + s.view_org.y};
}
// Undoes ToDevice with the extents swapped. Rounding makes the round trip inexact: with window
// extent 10 and viewport extent 1, logical 7 goes to device 1 and comes back as 10.
POINT ToLogical(const DcState& s, int x, int y) {
  if (s.map_mode == MM_TEXT) return {x - s.view_org.x + s.win_org.x, y - s.view_org.y + s.win_org.y};
  int lx = s.view_ext.cx ? MulDiv(x - s.view_org.x, s.win_ext.cx, s.view_ext.cx) : 0;
  int ly = s.view_ext.cy ? MulDiv(y - s.view_org.y, s.win_ext.cy, s.view_ext.cy) : 0;
  return {lx + s.win_org.x, ly + s.win_org.y};
}
// Scales a length, so the origins play no part. The result is made positive because an axis may
// run backwards, and a zero extent leaves the length as it was.
int ScaleX(const DcState& s, int len) {
  if (s.map_mode == MM_TEXT || !s.win_ext.cx) return len;
  return std::abs(MulDiv(len, s.view_ext.cx, s.win_ext.cx));
}
// The metric and English modes have a negative vertical extent; without the absolute value a
// height of 100 could come out as -96 and loops over it would not run.
int ScaleY(const DcState& s, int len) {
  if (s.map_mode == MM_TEXT || !s.win_ext.cy) return len;
  return std::abs(MulDiv(len, s.view_ext.cy, s.win_ext.cy));
}

// Works out where drawing on a context lands: the raster, the place of the context's (0,0) in it,
// and the rectangle that may be touched. Failure gives a target without a raster, so callers test
// for one before drawing.
Target Resolve(DeviceContext* dc) {
  Target t;
  if (!dc) return t;
  RECT lim{0, 0, 0, 0};
  switch (dc->kind) {
    case DcKind::Window: {
      // A context without a window stands for the screen, backed by a single white pixel: drawing
      // succeeds but leaves nothing to see.
      if (!dc->hwnd) {
        t.raster = &G().screen;
        if (t.raster->width == 0) t.raster->Resize(1, 1, 0xFFFFFFFFu);
        lim = {0, 0, 1, 1};
        break;
      }
      Window* w = Find(dc->hwnd);
      if (!w) return t;
      t.raster = SurfaceOf(dc->hwnd);
      // The origin is measured from the top-level window's corner. With that corner at (100, 50)
      // and the client area at (104, 73), the context's (0,0) is raster pixel (4, 23).
      Window* top = Find(TopOf(dc->hwnd));
      POINT base = WindowOrigin(top);
      // A whole-window context starts at the outer corner, so the frame has coordinates from 0 up;
      // a client context starts inside the frame.
      POINT o = dc->whole_window ? WindowOrigin(w) : ClientOrigin(w);
      t.origin = {o.x - base.x, o.y - base.y};
      lim = VisibleRect(w, dc->whole_window);
      break;
    }
    case DcKind::Memory: {
      GdiObject* b = FindObject(dc->s.bitmap);
      if (!b || b->kind != ObjKind::Bitmap) return t;
      // Brings in what the program wrote into a DIB section itself, so drawing goes on top of it.
      SyncDibIn(b);
      t.raster = b->bitmap.get();
      // Set just for bitmaps with memory of their own; it tells Finish whether there is anything
      // to copy back.
      t.dib = b->dib_bits ? b : nullptr;
      lim = {0, 0, t.raster->width, t.raster->height};
      break;
    }
    case DcKind::Printer: {
      // A printer has a page only between StartPage and EndPage, so drawing at other times goes
      // nowhere.
      if (!dc->page) return t;
      t.raster = dc->page.get();
      lim = {0, 0, t.raster->width, t.raster->height};
      break;
    }
    // Information contexts answer questions about the device and have no surface.
    case DcKind::Info:
      return t;
  }
  // The clip is kept in the context's own device coordinates and is moved by the origin before it
  // meets the raster limit: a clip starting at x = 10 with origin 4 starts at raster column 14.
  if (dc->s.has_clip) {
    RECT c = dc->s.clip;
    OffsetRect(&c, t.origin.x, t.origin.y);
    RECT out;
    // An empty intersection must become an empty limit, so that a clip outside the surface stops
    // all drawing rather than lifting the limit.
    if (!IntersectRect(&out, &lim, &c)) out = {0, 0, 0, 0};
    lim = out;
  }
  t.limit = lim;
  return t;
}

// Completes a Resolve that was followed by drawing. Targets without DIB memory need no work.
void Finish(Target& t) {
  if (t.dib) SyncDibOut(t.dib);
}

// Takes raster coordinates with right and bottom excluded. The limit is the sole bounds check, so
// it must lie within the raster, which holds for the limits of bitmaps and pages set in Resolve.
void FillSpan(Target& t, RECT r, uint32_t px) {
  RECT c;
  if (!IntersectRect(&c, &r, &t.limit)) return;
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = &t.raster->pixels[static_cast<size_t>(y) * t.raster->width];
    std::fill(row + c.left, row + c.right, px);
  }
}

// Flips the colour bits and leaves opacity alone, so a second call over the same rectangle
// restores it; focus rectangles depend on that.
void InvertSpan(Target& t, RECT r) {
  RECT c;
  if (!IntersectRect(&c, &r, &t.limit)) return;
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = &t.raster->pixels[static_cast<size_t>(y) * t.raster->width];
    for (int x = c.left; x < c.right; ++x) row[x] ^= 0x00FFFFFFu;
  }
}

// Expects raster coordinates and quietly drops points outside the limit. Modes that have no case
// of their own act as a plain copy.
void PutPixel(Target& t, int x, int y, uint32_t px, int rop2) {
  if (x < t.limit.left || x >= t.limit.right || y < t.limit.top || y >= t.limit.bottom) return;
  uint32_t& d = t.raster->pixels[static_cast<size_t>(y) * t.raster->width + x];
  switch (rop2) {
    case R2_NOP: return;
    case R2_NOT: d ^= 0x00FFFFFFu; return;
    // The exclusive or of two opaque pixels has a top byte of 0, so opacity has to be put back.
    case R2_XORPEN: d = (d ^ px) | 0xFF000000u; return;
    case R2_BLACK: d = 0xFF000000u; return;
    case R2_WHITE: d = 0xFFFFFFFFu; return;
    default: d = px; return;
  }
}

// Mixes a pixel over the existing one by alpha from 0 to 255. Values at or beyond either end are
// settled early: nothing is drawn, or the new colour replaces the old one.
void BlendPixel(Target& t, int x, int y, uint32_t px, int alpha) {
  if (alpha <= 0) return;
  if (x < t.limit.left || x >= t.limit.right || y < t.limit.top || y >= t.limit.bottom) return;
  uint32_t& d = t.raster->pixels[static_cast<size_t>(y) * t.raster->width + x];
  if (alpha >= 255) {
    d = px | 0xFF000000u;
    return;
  }
  // The 127 rounds to nearest. White over black at alpha 128 gives (0 * 127 + 255 * 128 + 127) /
  // 255 = 128.
  auto mix = [&](int shift) {
    int a = (d >> shift) & 0xFF, b = (px >> shift) & 0xFF;
    return static_cast<uint32_t>((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  };
  d = mix(0) | mix(8) | mix(16) | 0xFF000000u;
}

// The brush's colour at a device pixel (patterns repeat every 8 pixels from
// the brush origin); false for a hollow brush.
namespace {
bool BrushPixel(DeviceContext* dc, GdiObject* b, int dev_x, int dev_y, uint32_t* out) {
  // A missing object or one that is no brush counts as hollow too, so the caller leaves the pixel
  // alone.
  if (!b || b->kind != ObjKind::Brush || b->brush.lbStyle == BS_NULL) return false;
  if (b->brush.lbStyle == BS_SOLID) {
    *out = Pixel(b->brush.lbColor);
    return true;
  }
  // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
  // again: an offset of -3 becomes -3 + 8 = 5. The pattern therefore continues without a seam left
  // of the origin.
  int px = ((dev_x - dc->s.brush_org.x) % 8 + 8) % 8;
  int py = ((dev_y - dc->s.brush_org.y) % 8 + 8) % 8;
  if (b->brush.lbStyle == BS_HATCHED) {
    // CreateHatchBrush stores 1 on the lines of the hatch and 0 in the gaps.
    bool on = b->pattern.pixels[py * 8 + px] != 0;
    if (on) {
      *out = Pixel(b->brush.lbColor);
      return true;
    }
    // With a transparent background the gaps are left as they were; otherwise they take the
    // background colour.
    if (dc->s.bk_mode == TRANSPARENT) return false;
    *out = Pixel(dc->s.bk_color);
    return true;
  }
  uint32_t p = b->pattern.pixels[py * 8 + px];
  if (b->bits_per_pixel == 1)  // monochrome patterns take the context's colours
    *out = Pixel((p & 0x00FFFFFFu) ? dc->s.bk_color : dc->s.text_color);
  else
    *out = p | 0xFF000000u;
  return true;
}
}  // namespace

// Fills a raster rectangle with a brush. A solid brush with plain copying goes by whole rows; the
// rest asks BrushPixel for each point. PATINVERT combines with the old pixel, and other codes
// copy.
void BrushFill(DeviceContext* dc, Target& t, RECT r, HBRUSH brush, DWORD rop) {
  GdiObject* b = FindObject(brush);
  RECT c;
  if (!IntersectRect(&c, &r, &t.limit)) return;
  if (b && b->kind == ObjKind::Brush && b->brush.lbStyle == BS_SOLID && rop == PATCOPY) {
    FillSpan(t, c, Pixel(b->brush.lbColor));
    return;
  }
  for (int y = c.top; y < c.bottom; ++y) {
    for (int x = c.left; x < c.right; ++x) {
      uint32_t px;
      // The origin is taken off again so that patterns stay anchored to the context and not to the
      // surface of the top-level window. False means a hollow spot, which keeps its old pixel.
      if (!BrushPixel(dc, b, x - t.origin.x, y - t.origin.y, &px)) continue;
      uint32_t& d = t.raster->pixels[static_cast<size_t>(y) * t.raster->width + x];
      if (rop == PATINVERT)
        d = (d ^ px) | 0xFF000000u;
      else
        d = px;
    }
  }
}

// Draws a picture stretched to a logical size, taking the nearest source pixel. The position goes
// through the mapping, the size is scaled as a length. With alpha off, the top byte is ignored and
// every pixel is drawn opaque.
void DrawRaster(DeviceContext* dc, const Raster& img, int x, int y, int w, int h, bool alpha) {
  Target t = Resolve(dc);
  if (!t.ok() || img.width <= 0 || img.height <= 0 || w <= 0 || h <= 0) return;
  POINT p = ToDevice(dc->s, x, y);
  int dw = ScaleX(dc->s, w), dh = ScaleY(dc->s, h);
  for (int yy = 0; yy < dh; ++yy) {
    // A 16-pixel source drawn 32 high uses row 31 * 16 / 32 = 15 for its last line, so the index
    // stays below the source height. The product is 64-bit, since two large sizes could overflow
    // int.
    int sy = static_cast<int>(static_cast<int64_t>(yy) * img.height / dh);
    for (int xx = 0; xx < dw; ++xx) {
      int sx = static_cast<int>(static_cast<int64_t>(xx) * img.width / dw);
      uint32_t px = img.At(sx, sy);
      int a = alpha ? static_cast<int>(px >> 24) : 255;
      BlendPixel(t, t.origin.x + p.x + xx, t.origin.y + p.y + yy, px, a);
    }
  }
  Finish(t);
}

// ---- the frame of a window ----
namespace {
// Draws a one-pixel ring. The top and left sides stop one pixel short, so the top-right and
// bottom-left corners belong to the second colour.
void Edge3d(Target& t, RECT r, uint32_t tl, uint32_t br) {
  FillSpan(t, {r.left, r.top, r.right - 1, r.top + 1}, tl);
  FillSpan(t, {r.left, r.top, r.left + 1, r.bottom - 1}, tl);
  FillSpan(t, {r.left, r.bottom - 1, r.right, r.bottom}, br);
  FillSpan(t, {r.right - 1, r.top, r.right, r.bottom}, br);
}
}  // namespace

// Paints the frame from the outside in, shrinking the rectangle after each ring so that the next
// part starts where the last ended. The context should come from GetWindowDC: the origin is taken
// as the outer corner and the size from the window rectangle.
void DrawNonClient(HWND hwnd, HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  Window* w = Find(hwnd);
  if (!dc || !w) return;
  Target t = Resolve(dc);
  if (!t.ok()) return;
  InitStock();
  int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
  RECT r{t.origin.x, t.origin.y, t.origin.x + W, t.origin.y + H};
  uint32_t face = Pixel(GetSysColor(COLOR_BTNFACE)), light = Pixel(GetSysColor(COLOR_3DLIGHT)),
           hi = Pixel(GetSysColor(COLOR_BTNHIGHLIGHT)), sh = Pixel(GetSysColor(COLOR_BTNSHADOW)),
           dk = Pixel(GetSysColor(COLOR_3DDKSHADOW)), black = 0xFF000000u;
  DWORD st = w->style, ex = w->ex_style;
  // WS_CAPTION consists of two style bits, so both must be present; a window with only a border
  // would pass a plain test for non-zero.
  bool caption = (st & WS_CAPTION) == WS_CAPTION;
  // A sizing frame is four pixels thick: two shaded rings and two in the face colour.
  if (st & WS_THICKFRAME) {
    Edge3d(t, r, light, dk);
    InflateRect(&r, -1, -1);
    Edge3d(t, r, hi, sh);
    InflateRect(&r, -1, -1);
    for (int i = 0; i < 2; ++i) {
      Edge3d(t, r, face, face);
      InflateRect(&r, -1, -1);
    }
  } else if ((st & WS_CAPTION) == WS_DLGFRAME || caption || (ex & WS_EX_DLGMODALFRAME)) {
    // Dialog and caption frames take three pixels: the two shaded rings and one in the face
    // colour.
    Edge3d(t, r, light, dk);
    InflateRect(&r, -1, -1);
    Edge3d(t, r, hi, sh);
    InflateRect(&r, -1, -1);
    Edge3d(t, r, face, face);
    InflateRect(&r, -1, -1);
  } else if (st & WS_BORDER) {
    Edge3d(t, r, black, black);
    InflateRect(&r, -1, -1);
  }
  if (ex & WS_EX_CLIENTEDGE) {
    // The dark shades go to the top left here, the opposite of the outer frame, which makes the
    // inside look sunken.
    Edge3d(t, r, sh, hi);
    InflateRect(&r, -1, -1);
    Edge3d(t, r, dk, light);
    InflateRect(&r, -1, -1);
  }
  if (ex & WS_EX_STATICEDGE) {
    Edge3d(t, r, sh, hi);
    InflateRect(&r, -1, -1);
  }
  if (caption) {
    // The caption takes 18 rows, or 15 for a tool window. The last of them is a separator in the
    // face colour, so the coloured bar is one row less.
    int ch = (ex & WS_EX_TOOLWINDOW) ? 15 : 18;
    bool active = GetActiveWindow() == hwnd;
    RECT cap{r.left, r.top, r.right, r.top + ch - 1};
    FillSpan(t, cap, Pixel(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
    FillSpan(t, {r.left, r.top + ch - 1, r.right, r.top + ch}, face);
    // Caption text in the frame's coordinates.
    Finish(t);
    // The caption is drawn through the public calls, which change font, colours and background
    // mode in the context. The whole state is kept and put back, so the caller's settings survive.
    DcState keep = dc->s;
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "MS Sans Serif");
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(hdc, f);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // The frame rectangle is in raster coordinates while DrawText expects the context's own, hence
    // the subtraction of the origin. The text starts four pixels in.
    RECT tr{cap.left - t.origin.x + 4, cap.top - t.origin.y, cap.right - t.origin.x - 2, cap.bottom - t.origin.y};
    DrawText(hdc, w->text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The old font goes back before the temporary one is deleted, so the context does not hold a
    // dead handle.
    SelectObject(hdc, old);
    DeleteObject(f);
    dc->s = keep;
    // Resolved again because the state was exchanged and the text was drawn since the last time.
    t = Resolve(dc);
    r.top += ch;
    // The menu bar gets 19 rows below the caption. The target is finished before and resolved
    // after, because DrawMenuBar draws through the same context handle.
    if (w->menu && IsTopLevel(w)) {
      RECT bar{r.left - t.origin.x, r.top - t.origin.y, r.right - t.origin.x, r.top - t.origin.y + 19};
      Finish(t);
      DrawMenuBar(hwnd, hdc, bar);
      t = Resolve(dc);
    }
  }
  // A bar for which no rectangles are given is skipped. The rectangles are moved by the origin,
  // since the drawing below works in raster coordinates.
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT whole, thumb;
    if (!ScrollBarRects(w, bar, &whole, &thumb)) continue;
    OffsetRect(&whole, t.origin.x, t.origin.y);
    OffsetRect(&thumb, t.origin.x, t.origin.y);
    // Track in the light dither, arrows and thumb as raised buttons.
    for (int y = whole.top; y < whole.bottom; ++y)
      for (int x = whole.left; x < whole.right; ++x)
        PutPixel(t, x, y, ((x + y) & 1) ? hi : face);
    // The arrow buttons take 16 pixels from each end of the bar, top and bottom or left and right.
    RECT a1 = whole, a2 = whole;
    if (bar == SB_VERT) {
      a1.bottom = a1.top + 16;
      a2.top = a2.bottom - 16;
    } else {
      a1.right = a1.left + 16;
      a2.left = a2.right - 16;
    }
    for (RECT b : {a1, a2, thumb}) {
      if (IsRectEmpty(&b)) continue;
      FillSpan(t, b, face);
      Edge3d(t, b, light, dk);
      RECT in = b;
      InflateRect(&in, -1, -1);
      Edge3d(t, in, hi, sh);
    }
    // Arrow glyphs.
    auto tri = [&](RECT b, int dir) {
      // Each glyph has four rows of 1, 3, 5 and 7 pixels. For the up arrow the tip (i = 0) lies at
      // cy - 2 and the wide base (i = 3) at cy + 1; the other directions swap or mirror the axes.
      int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      for (int i = 0; i < 4; ++i) {
        for (int j = -i; j <= i; ++j) {
          int x = 0, y = 0;
          switch (dir) {
            case 0: x = cx + j; y = cy - 2 + i; break;   // up
            case 1: x = cx + j; y = cy + 1 - i; break;   // down
            case 2: x = cx - 2 + i; y = cy + j; break;   // left
            case 3: x = cx + 1 - i; y = cy + j; break;   // right
          }
          PutPixel(t, x, y, black);
        }
      }
    };
    tri(a1, bar == SB_VERT ? 0 : 2);
    tri(a2, bar == SB_VERT ? 1 : 3);
    // Where both bars are present, neither covers the 16-pixel square at their meeting point, so
    // it is filled once, with the horizontal bar.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) && bar == SB_HORZ) {
      RECT corner{whole.right, whole.top, whole.right + 16, whole.bottom};
      FillSpan(t, corner, face);
    }
  }
  Finish(t);
}

}  // namespace parvane::gui::detail

using namespace parvane::gui;
using namespace parvane::gui::detail;

// ---- objects ----
HGDIOBJ GetStockObject(int index) {
  // The handles are shared by all callers. Deleting one reports success and changes nothing, so it
  // stays usable.
  std::lock_guard<std::recursive_mutex> l(Lock());
  InitStock();
  if (index < 0 || index >= 18) return nullptr;
  return G().stock[index];
}

COLORREF GetSysColor(int index) { return (index >= 0 && index < 25) ? kSysColors[index] : 0; }
// The brush belongs to the shared table and is not the caller's to free; an index outside the
// table gives null.
HBRUSH GetSysColorBrush(int index) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  InitStock();
  return (index >= 0 && index < 25) ? G().sys_brushes[index] : nullptr;
}

// The width is stored as given, in logical units. DeviceLine scales it when drawing and treats 0
// as one pixel.
HPEN CreatePen(int style, int width, COLORREF color) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Pen;
  o->pen = {static_cast<UINT>(style), {width, 0}, color};
  return AddObject(std::move(o));
}
// Of the width, only x is used; y has no effect.
HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}
HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Brush;
  // The top byte of the colour value is dropped, so only the three channels are stored.
  o->brush = {BS_SOLID, color & 0x00FFFFFFu, 0};
  return AddObject(std::move(o));
}
// Builds the hatch as an 8x8 cell of ones and zeros that BrushPixel repeats. A horizontal hatch,
// for example, lights row 7, which gives one line every eight pixels. An unknown hatch number
// gives null.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Brush;
  o->brush = {BS_HATCHED, color & 0x00FFFFFFu, static_cast<ULONG_PTR>(hatch)};
  o->pattern.Resize(8, 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 7; break;
        case HS_VERTICAL: on = x == 7; break;
        // This diagonal runs down to the right; the next one, x == 7 - y, runs up to the right. In
        // both cases the line meets itself at the edge of the neighbouring cell.
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x == 7 - y; break;
        case HS_CROSS: on = x == 7 || y == 7; break;
        case HS_DIAGCROSS: on = x == y || x == 7 - y; break;
      }
      o->pattern.pixels[y * 8 + x] = on ? 1 : 0;
    }
  return AddObject(std::move(o));
}
// Copies the pattern, so the bitmap may be changed or deleted afterwards without effect on the
// brush. The depth is copied as well, because one-bit patterns take their colours from the context
// at drawing time.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* b = FindObject(bitmap);
  if (!b || b->kind != ObjKind::Bitmap || b->bitmap->width < 1) return nullptr;
  SyncDibIn(b);
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Brush;
  o->brush = {BS_PATTERN, 0, 0};
  o->bits_per_pixel = b->bits_per_pixel;
  // The cell is always 8x8. A bitmap three pixels wide repeats as columns 0 1 2 0 1 2 0 1; of a
  // larger one only the top-left part is used.
  o->pattern.Resize(8, 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) o->pattern.pixels[y * 8 + x] = b->bitmap->At(x % b->bitmap->width, y % b->bitmap->height);
  return AddObject(std::move(o));
}
// The meaning of lbHatch depends on the style: a hatch number for hatched brushes, a bitmap handle
// for patterns. The hollow style gives the shared stock brush instead of a new object.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_NULL: return GetStockObject(NULL_BRUSH);
  }
  return nullptr;
}

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Font;
  o->font = *font;
  // Ends the name with a zero even if the caller filled the whole array, so it can be read as a
  // string later.
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return AddObject(std::move(o));
}
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                 DWORD clip_precision, DWORD quality, DWORD pitch_family, const char* face) {
  LOGFONT lf{height, width, escapement, orientation, weight, static_cast<BYTE>(italic),
             static_cast<BYTE>(underline), static_cast<BYTE>(strikeout), static_cast<BYTE>(charset),
             static_cast<BYTE>(out_precision), static_cast<BYTE>(clip_precision),
             static_cast<BYTE>(quality), static_cast<BYTE>(pitch_family), {}};
  // A null face becomes an empty name, and a long one is cut to the size of the field with its
  // ending zero kept.
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face ? face : "");
  return CreateFontIndirect(&lf);
}

namespace {
// Pixels are stored with 32 bits whatever depth is asked; bpp is only recorded for later
// questions. The area is computed in 64 bits: 20000 x 20000 passes both side checks, but its 400
// million pixels exceed the 134,217,728 allowed.
HBITMAP NewBitmap(int w, int h, int bpp, uint32_t fill) {
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide ||
      static_cast<int64_t>(w) * h > kMaxBitmapPixels)
    return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Bitmap;
  o->bits_per_pixel = bpp;
  o->bitmap = std::make_shared<Raster>();
  o->bitmap->Resize(w, h, fill);
  return AddObject(std::move(o));
}
}  // namespace

// Without bits the bitmap stays black. The recorded depth is either 1 or 32, because rows of other
// depths are converted while they are copied.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1) return nullptr;
  HBITMAP h = NewBitmap(width, height, bpp == 1 ? 1 : 32, 0xFF000000u);
  if (!h || !bits) return h;
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(h);
  auto* p = static_cast<const uint8_t*>(bits);
  // Device-dependent rows, WORD-aligned, top-down.
  size_t stride = ((static_cast<size_t>(width) * bpp + 15) / 16) * 2;
  // Rows of this format are padded to two bytes, unlike the four of a DIB: ten one-bit pixels take
  // (10 + 15) / 16 * 2 = 2 bytes.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t px = 0xFF000000u;
      const uint8_t* row = p + stride * y;
      if (bpp == 1) {
        // The leftmost pixel is the highest bit of its byte: x = 0 tests 0x80 and x = 9 tests 0x40
        // of the second byte. A set bit is white.
        px = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
      } else if (bpp == 32 || bpp == 24) {
        const uint8_t* q = row + x * (bpp / 8);
        px = q[2] | (q[1] << 8) | (q[0] << 16) | 0xFF000000u;
      } else if (bpp == 8) {
        // The byte is repeated in all three channels, so 0x40 becomes the grey 0x404040.
        px = row[x] * 0x010101u | 0xFF000000u;
      }
      o->bitmap->pixels[static_cast<size_t>(y) * width + x] = px;
    }
  return h;
}

// The context is not consulted: the bitmap has 32 bits even for a memory context that still holds
// its one-bit start bitmap.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return NewBitmap(width, height, 32, 0xFF000000u); }

// Makes a bitmap with two stores: the raster that drawing works on and a plain block in DIB layout
// that the program gets through bits. SyncDibIn and SyncDibOut carry changes from one to the
// other. Only uncompressed 8, 24 and 32-bit layouts are taken.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (!info || !bits) return nullptr;
  const auto& h = info->bmiHeader;
  int w = h.biWidth, ht = std::abs(h.biHeight);
  if (h.biCompression != BI_RGB || (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
  HBITMAP hb = NewBitmap(w, ht, 32, 0xFF000000u);
  if (!hb) return nullptr;
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(hb);
  size_t stride = ((static_cast<size_t>(w) * h.biBitCount + 31) / 32) * 4;
  // Owned by the object; freed with it.
  auto* mem = new (std::nothrow) uint8_t[stride * ht]();
  // The allocation returns null instead of throwing, so the bitmap already registered is removed
  // again and the caller sees an ordinary failure.
  if (!mem) {
    DeleteObject(hb);
    return nullptr;
  }
  // From here the object owns the block. DeleteObject frees it, so the program's pointer is dead
  // after that and must not be freed by the program itself.
  o->dib_bits = mem;
  o->dib_header = h;
  if (h.biBitCount == 8) {
    // A count of 0 means the full 256 colours, and larger counts are cut to 256.
    int n = h.biClrUsed ? std::min<int>(h.biClrUsed, 256) : 256;
    o->dib_colors.assign(info->bmiColors, info->bmiColors + n);
  }
  *bits = mem;
  return hb;
}

// Returns the size of the matching structure even if out is null or too small, so a caller can ask
// for the size first. In that case nothing is copied, not even a part.
int GetObject(HGDIOBJ object, int size, void* out) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(object);
  if (!o) return 0;
  switch (o->kind) {
    case ObjKind::Pen:
      if (out && size >= static_cast<int>(sizeof(LOGPEN))) std::memcpy(out, &o->pen, sizeof(LOGPEN));
      return sizeof(LOGPEN);
    case ObjKind::Brush:
      if (out && size >= static_cast<int>(sizeof(LOGBRUSH))) std::memcpy(out, &o->brush, sizeof(LOGBRUSH));
      return sizeof(LOGBRUSH);
    case ObjKind::Font:
      if (out && size >= static_cast<int>(sizeof(LOGFONT))) std::memcpy(out, &o->font, sizeof(LOGFONT));
      return sizeof(LOGFONT);
    case ObjKind::Bitmap: {
      // The row size reported fits the recorded depth: a one-bit bitmap ten pixels wide reports
      // (10 + 15) / 16 * 2 = 2 bytes, others four bytes a pixel. The last field is the DIB memory,
      // null for ordinary bitmaps.
      BITMAP bm{0, o->bitmap->width, o->bitmap->height,
                o->bits_per_pixel == 1 ? ((o->bitmap->width + 15) / 16) * 2 : o->bitmap->width * 4, 1,
                static_cast<WORD>(o->bits_per_pixel), o->dib_bits};
      if (out && size >= static_cast<int>(sizeof(BITMAP))) std::memcpy(out, &bm, sizeof(BITMAP));
      return sizeof(BITMAP);
    }
    case ObjKind::Palette:
      // A palette is described by its entry count alone, as a two-byte number.
      if (out && size >= 2) {
        WORD n = static_cast<WORD>(o->palette.size());
        std::memcpy(out, &n, 2);
      }
      return 2;
    default:
      return 0;
  }
}

// Reads a bitmap either as a file, with its 14-byte header, or as a resource, which begins at the
// info header. Sizes, palette and pixel range are checked against the data length before out is
// touched, so a failure leaves out unchanged.
bool parvane::gui::DecodeBmp(const void* data, size_t size, Raster* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || !out) return fail("no data");
  auto* p = static_cast<const uint8_t*>(data);
  // Numbers are put together byte by byte, low byte first, so the data needs no alignment. The
  // callers must have checked the length.
  auto u16 = [&](size_t o) { return static_cast<uint32_t>(p[o] | (p[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  size_t base = 0, bits_at = 0;
  // The file header gives the pixel position at offset 10. Without it bits_at stays 0, and the
  // pixels are taken to follow the palette.
  if (size >= 14 && p[0] == 'B' && p[1] == 'M') {
    base = 14;
    bits_at = u32(10);
  }
  // Twelve bytes are enough for the smaller of the two header kinds; the larger kind checks for
  // its 40 bytes itself.
  if (size < base + 12) return fail("truncated header");
  uint32_t hsize = u32(base);
  int64_t w, h;
  int bpp;
  uint32_t comp = 0, used = 0;
  size_t pal_entry = 4;
  // The old short header has 16-bit sizes and palette entries of three bytes instead of four.
  if (hsize == 12) {
    w = u16(base + 4);
    h = static_cast<int16_t>(u16(base + 6));
    bpp = static_cast<int>(u16(base + 10));
    pal_entry = 3;
  } else if (hsize >= 40 && size >= base + 40) {
    w = static_cast<int32_t>(u32(base + 4));
    h = static_cast<int32_t>(u32(base + 8));
    bpp = static_cast<int>(u16(base + 14));
    comp = u32(base + 16);
    used = u32(base + 32);
  } else {
    return fail("unknown header");
  }
  if (comp != BI_RGB && !(comp == BI_BITFIELDS && (bpp == 32 || bpp == 16))) return fail("compressed bitmaps are not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("unsupported depth");
  // The sign of the height gives only the row order; it is noted first and then removed, so that
  // the size checks see a positive number.
  bool top_down = h < 0;
  h = h < 0 ? -h : h;
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels) return fail("bad size");
  // A count of 0 means the full palette for the depth, and anything larger is cut to that: at 4
  // bits both 0 and 300 give 16 colours. Above 8 bits no palette is read.
  size_t colors = bpp <= 8 ? (used ? std::min<uint32_t>(used, 1u << bpp) : (1u << bpp)) : 0;
  // With a 40-byte header the bit-field form puts three 4-byte masks, 12 bytes, between header and
  // palette.
  size_t pal_at = base + hsize + (comp == BI_BITFIELDS && hsize == 40 ? 12 : 0);
  if (pal_at + colors * pal_entry > size) return fail("truncated palette");
  // Padded to four bytes: ten pixels at 4 bits are 40 bits, (40 + 31) / 32 = 2 words, so 8 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t data_at = bits_at ? bits_at : pal_at + colors * pal_entry;
  // The offset is compared first, so the subtraction that follows cannot wrap below zero.
  if (data_at > size || stride * static_cast<size_t>(h) > size - data_at) return fail("truncated pixels");
  out->Resize(static_cast<int>(w), static_cast<int>(h), 0);
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = p + data_at + stride * (top_down ? y : h - 1 - y);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t r, g, b;
      if (bpp <= 8) {
        uint32_t idx;
        // In the packed depths the leftmost pixel sits in the highest bits. At 4 bits an even x
        // takes the upper half of the byte and an odd x the lower; at 1 bit x = 0 takes bit 7.
        if (bpp == 8)
          idx = row[x];
        else if (bpp == 4)
          idx = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
        else
          idx = (row[x / 8] >> (7 - x % 8)) & 1;
        // A short palette can leave indexes without an entry. They take entry 0, so nothing is
        // read beyond the palette that was checked.
        if (idx >= colors) idx = 0;
        const uint8_t* q = p + pal_at + idx * pal_entry;
        b = q[0];
        g = q[1];
        r = q[2];
      } else if (bpp == 16) {
        // Each channel has five bits, red highest, and is stretched to the full range: 31 becomes
        // 255 and 16 becomes 16 * 255 / 31 = 131.
        uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
        r = ((v >> 10) & 31) * 255 / 31;
        g = ((v >> 5) & 31) * 255 / 31;
        b = (v & 31) * 255 / 31;
      } else {
        const uint8_t* q = row + x * (bpp / 8);
        b = q[0];
        g = q[1];
        r = q[2];
      }
      out->pixels[static_cast<size_t>(y) * w + x] = r | (g << 8) | (b << 16) | 0xFF000000u;
    }
  }
  return true;
}

// The result is a fresh 32-bit bitmap that the caller deletes, whatever depth the resource had. A
// missing resource and one that cannot be decoded both give null.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
  HRSRC res = FindResource(instance, name, MAKEINTRESOURCE(RT_BITMAP));
  if (!res) return nullptr;
  const void* data = LockResource(LoadResource(instance, res));
  Raster r;
  if (!DecodeBmp(data, SizeofResource(instance, res), &r)) return nullptr;
  return BitmapFromRaster(r);
}

// Works in two ways: without bits it describes the bitmap in info, and with bits it writes rows in
// the layout that info asks for. A caller usually does the first to learn how much memory the
// second needs.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(bitmap);
  if (!o || o->kind != ObjKind::Bitmap || !info) return 0;
  // The program may have written into a DIB section since the last drawing call.
  SyncDibIn(o);
  auto& h = info->bmiHeader;
  int w = o->bitmap->width, ht = o->bitmap->height;
  if (!bits) {
    h.biWidth = w;
    h.biHeight = ht;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(w * 4 * ht);
    return ht;
  }
  // The output has 24 bits if asked for and 32 bits for any other request, so the buffer must be
  // sized for that.
  int bpp = h.biBitCount == 24 ? 24 : 32;
  bool top_down = h.biHeight < 0;
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  auto* out = static_cast<uint8_t*>(bits);
  UINT n = 0;
  // Lines are counted in the order of the output. In a bottom-up copy of a bitmap ten rows high,
  // start = 2 begins at y = 10 - 1 - 2 = 7. The loop ends early at the edge of the bitmap, and n
  // tells how many rows were written.
  for (UINT i = 0; i < lines && start + i < static_cast<UINT>(ht); ++i, ++n) {
    int y = top_down ? static_cast<int>(start + i) : ht - 1 - static_cast<int>(start + i);
    uint8_t* row = out + stride * i;
    for (int x = 0; x < w; ++x) {
      uint32_t px = o->bitmap->At(x, y);
      uint8_t* q = row + x * (bpp / 8);
      q[0] = (px >> 16) & 0xFF;
      q[1] = (px >> 8) & 0xFF;
      q[2] = px & 0xFF;
      if (bpp == 32) q[3] = 0;
    }
  }
  return static_cast<int>(n);
}

namespace {
// Reads one pixel of packed DIB rows (bottom-up unless the height is negative).
bool DibPixel(const BITMAPINFO* info, const uint8_t* bits, int x, int y, uint32_t* out) {
  // Takes y from the top of the picture and finds the row for either memory order. A point outside
  // the picture or an unsupported depth gives false, which StretchDIBits takes as "leave this
  // pixel".
  const auto& h = info->bmiHeader;
  int w = h.biWidth, ht = std::abs(h.biHeight);
  if (x < 0 || y < 0 || x >= w || y >= ht) return false;
  size_t stride = ((static_cast<size_t>(w) * h.biBitCount + 31) / 32) * 4;
  const uint8_t* row = bits + stride * (h.biHeight < 0 ? y : ht - 1 - y);
  if (h.biBitCount == 24 || h.biBitCount == 32) {
    const uint8_t* q = row + x * (h.biBitCount / 8);
    *out = q[2] | (q[1] << 8) | (q[0] << 16) | 0xFF000000u;
  } else if (h.biBitCount == 8) {
    const RGBQUAD& q = info->bmiColors[row[x]];
    *out = q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16) | 0xFF000000u;
  } else {
    return false;
  }
  return true;
}
}  // namespace

// Draws packed DIB rows straight onto a context without making a bitmap. Both corners of the
// destination go through the mapping, and each device pixel between them takes its nearest source
// pixel.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !bits || !info || width == 0 || height == 0 || sw == 0 || sh == 0) return 0;
  const auto& h = info->bmiHeader;
  // These are the layouts DibPixel can read; refusing others here avoids a loop that would draw
  // nothing.
  if (h.biCompression != BI_RGB || (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)) return 0;
  if (h.biWidth <= 0 || h.biWidth > kMaxBitmapSide || std::abs(h.biHeight) > kMaxBitmapSide) return 0;
  Target t = Resolve(dc);
  if (!t.ok()) return 0;
  POINT p0 = ToDevice(dc->s, x, y), p1 = ToDevice(dc->s, x + width, y + height);
  int dw = p1.x - p0.x, dh = p1.y - p0.y;
  int ht = std::abs(h.biHeight);
  for (int yy = 0; yy < std::abs(dh); ++yy)
    for (int xx = 0; xx < std::abs(dw); ++xx) {
      int srcx = sx + static_cast<int>(static_cast<int64_t>(xx) * sw / std::abs(dw));
      // Source y counts from the bottom of a bottom-up DIB, as on the platform.
      int srcy_from_top = sy + static_cast<int>(static_cast<int64_t>(yy) * sh / std::abs(dh));
      int srcy = h.biHeight > 0 ? srcy_from_top : srcy_from_top;
      (void)ht;
      uint32_t px;
      if (!DibPixel(info, static_cast<const uint8_t*>(bits), srcx, srcy, &px)) continue;
      // A negative extent draws leftwards or upwards from the start point, which itself is
      // excluded: from 10 with an extent of -4 the columns are 9, 8, 7 and 6. The source still
      // runs forwards, so the picture comes out mirrored.
      int dx = dw > 0 ? p0.x + xx : p0.x - 1 - xx;
      int dy = dh > 0 ? p0.y + yy : p0.y - 1 - yy;
      PutPixel(t, t.origin.x + dx, t.origin.y + dy, px);
    }
  Finish(t);
  return std::abs(height);
}

// Passes one size as both source and destination, so in text mode each source pixel lands on one
// device pixel. The answer is the line count that was passed in.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  StretchDIBits(dc, x, y, static_cast<int>(width), static_cast<int>(height), sx, sy, static_cast<int>(width),
                static_cast<int>(height), bits, info, usage, SRCCOPY);
  return static_cast<int>(lines);
}

// The entries are copied, so the caller's structure can go away. An empty palette is refused.
HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Palette;
  o->palette.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return AddObject(std::move(o));
}
// Without an out array it answers the number of entries; otherwise the number copied. A range that
// runs past the end is cut: start 18 and count 10 on a palette of 20 gives 2.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(palette);
  if (!o || o->kind != ObjKind::Palette) return 0;
  if (!out) return static_cast<UINT>(o->palette.size());
  UINT n = 0;
  for (; n < count && start + n < o->palette.size(); ++n) out[n] = o->palette[start + n];
  return n;
}
// Overwrites existing entries and does not enlarge the palette, so the answer can be smaller than
// count.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(palette);
  if (!o || o->kind != ObjKind::Palette || !in) return 0;
  UINT n = 0;
  for (; n < count && start + n < o->palette.size(); ++n) o->palette[start + n] = in[n];
  return n;
}
// If no palette was set, the default one is named as the old one, so a caller that restores what
// it got leaves a valid palette.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return nullptr;
  HPALETTE old = dc->s.palette ? dc->s.palette : GetStockObject(DEFAULT_PALETTE);
  dc->s.palette = palette;
  return old;
}
// Answers the size of the selected palette. The surfaces hold full colours, so there is no
// hardware table to load and no pixel changes.
UINT RealizePalette(HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  GdiObject* o = FindObject(dc->s.palette);
  return o ? static_cast<UINT>(o->palette.size()) : 0;
}

// ---- device contexts ----
namespace {
// Registers a context and gives it the default pen, brush, font and palette. The stock objects
// must exist first, or these fields would be null.
HDC AddDc(std::unique_ptr<DeviceContext> dc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  InitStock();
  uintptr_t h = NextHandle();
  dc->handle = reinterpret_cast<HDC>(h);
  dc->s.pen = G().stock[BLACK_PEN];
  dc->s.brush = G().stock[WHITE_BRUSH];
  dc->s.font = G().stock[SYSTEM_FONT];
  dc->s.palette = G().stock[DEFAULT_PALETTE];
  G().dcs[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}
}  // namespace

// Makes a new context with default attributes on each call, so settings do not carry over from an
// earlier one, and each needs its own ReleaseDC. A null window means the screen.
HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = DcKind::Window;
  dc->hwnd = hwnd;
  return AddDc(std::move(dc));
}
// The flag makes Resolve start at the window's outer corner, so the frame can be drawn. Unlike
// GetDC, a null window is not taken for the screen.
HDC GetWindowDC(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = DcKind::Window;
  dc->hwnd = hwnd;
  dc->whole_window = true;
  return AddDc(std::move(dc));
}
// Ends a window context and reports the top-level window as painted. Memory and printer contexts
// are refused with 0; those go to DeleteDC.
int ReleaseDC(HWND, HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || dc->kind != DcKind::Window) return 0;
  // Read before the erase, which destroys the record that dc points to.
  HWND top = dc->hwnd ? TopOf(dc->hwnd) : nullptr;
  G().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  if (top) NotifyPainted(top);
  return 1;
}
// A memory context inherits the resolution of the other one, so fonts and mapping modes come out
// the same size. An unknown or null handle leaves the default resolution.
HDC CreateCompatibleDC(HDC other) {
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = DcKind::Memory;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    if (DeviceContext* o = FindDc(other)) {
      dc->dpi_x = o->dpi_x;
      dc->dpi_y = o->dpi_y;
    }
  }
  HDC h = AddDc(std::move(dc));
  std::lock_guard<std::recursive_mutex> l(Lock());
  // The record was moved into the table, so it is reached again through its handle. With the start
  // bitmap selected there is always something to draw on and to hand back from the first
  // SelectObject.
  FindDc(h)->s.bitmap = StockBitmap();
  return h;
}
// Removes the context alone. Objects selected into it are not deleted and remain the caller's to
// free.
BOOL DeleteDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  G().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
  return TRUE;
}

// Display names, or no names at all, give a context on the screen; the printer's name or the
// spooler driver gives a printer context. Any other name fails with null.
HDC CreateDC(const char* driver, const char* device, const char*, const void*) {
  auto dc = std::make_unique<DeviceContext>();
  std::string dev = device ? device : "", drv = driver ? driver : "";
  if ((drv == "DISPLAY" || dev == "DISPLAY") || (drv.empty() && dev.empty())) {
    dc->kind = DcKind::Window;
    dc->hwnd = nullptr;
    return AddDc(std::move(dc));
  }
  if (dev != kPrinterName && drv != kPrinterName && drv != "WINSPOOL") return nullptr;
  dc->kind = DcKind::Printer;
  dc->dpi_x = dc->dpi_y = kPrinterDpi;
  // A page of 8.5 by 11 inches. Multiplying by 17 before halving keeps the half inch: 300 dpi, for
  // instance, would give 2550 by 3300 pixels.
  dc->page_width = kPrinterDpi * 17 / 2;
  dc->page_height = kPrinterDpi * 11;
  return AddDc(std::move(dc));
}
// Turning the kind to Info takes away the drawing surface but keeps resolution and page size, so
// GetDeviceCaps still answers as a printer. A display context stays as it is.
HDC CreateIC(const char* driver, const char* device, const char* output, const void* devmode) {
  HDC h = CreateDC(driver, device, output, devmode);
  std::lock_guard<std::recursive_mutex> l(Lock());
  if (DeviceContext* dc = FindDc(h); dc && dc->kind == DcKind::Printer) dc->kind = DcKind::Info;
  return h;
}

int GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  // An information context has lost its printer kind, so a page width above 0 is what tells it
  // apart.
  bool printer = dc->kind == DcKind::Printer || (dc->kind == DcKind::Info && dc->page_width > 0);
  int w = printer ? dc->page_width : GetSystemMetrics(SM_CXSCREEN);
  int h = printer ? dc->page_height : GetSystemMetrics(SM_CYSCREEN);
  if (dc->kind == DcKind::Memory) {
    GdiObject* b = FindObject(dc->s.bitmap);
    // The depth of a memory context is that of its bitmap: 1 right after creation, more once a
    // colour bitmap is selected.
    if (b && b->kind == ObjKind::Bitmap) {
      if (index == BITSPIXEL) return b->bits_per_pixel;
    }
  }
  switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: case PHYSICALWIDTH: return w;
    case VERTRES: case PHYSICALHEIGHT: return h;
    // Millimetres from pixels, with 25.4 written as 254 over 10 to stay in integers. A width of
    // 2550 at 300 dpi gives 2550 * 254 / 3000 = 215.9, rounded to 216.
    case HORZSIZE: return MulDiv(w, 254, dc->dpi_x * 10);
    case VERTSIZE: return MulDiv(h, 254, dc->dpi_y * 10);
    case LOGPIXELSX: return dc->dpi_x;
    case LOGPIXELSY: return dc->dpi_y;
    case BITSPIXEL: return printer ? 24 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x7E99;  // bit blits, stretching, DIBs; no palette
    case SIZEPALETTE: return 0;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    default: return 0;
  }
}

HWND WindowFromDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  return dc && dc->kind == DcKind::Window ? dc->hwnd : nullptr;
}

// Puts a copy of the attributes on a stack and answers its depth, counted from 1, which RestoreDC
// takes. Objects are saved as handles only, so they must still exist when the state comes back.
int SaveDC(HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  return static_cast<int>(dc->saved.size());
}
BOOL RestoreDC(HDC hdc, int saved) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative number counts back from the newest state, a positive one names a level. With three
  // states saved, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused.
  int idx = saved < 0 ? n + saved : saved - 1;
  if (idx < 0 || idx >= n) return FALSE;
  dc->s = dc->saved[idx];
  // Drops the restored state together with those saved after it, so each saved state can be used
  // once.
  dc->saved.resize(idx);
  return TRUE;
}

// The kind of the object decides which attribute it replaces. The previous handle is returned so
// that the caller can put it back before deleting its own; null means nothing was changed or
// nothing had been set.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  GdiObject* o = FindObject(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case ObjKind::Pen: old = dc->s.pen; dc->s.pen = object; break;
    case ObjKind::Brush: old = dc->s.brush; dc->s.brush = object; break;
    case ObjKind::Font: old = dc->s.font; dc->s.font = object; break;
    case ObjKind::Bitmap:
      // Windows and pages have a surface of their own, so a bitmap can be selected only into a
      // memory context.
      if (dc->kind != DcKind::Memory) return nullptr;
      old = dc->s.bitmap;
      dc->s.bitmap = object;
      break;
    // A region is copied into the clip and not held as an object. The answer is a region code, not
    // a handle, so it must not be selected back or deleted.
    case ObjKind::Region: {
      old = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SIMPLEREGION));
      dc->s.has_clip = true;
      dc->s.clip = o->region;
      return old;
    }
    case ObjKind::Palette: old = dc->s.palette; dc->s.palette = object; break;
  }
  return old;
}

// A context may still name the deleted handle. Later lookups then find nothing, so a pen, for
// example, simply stops drawing.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  GdiObject* o = FindObject(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects are never deleted
  // The pixel block is a plain array that the record does not free by itself, so it goes first,
  // while the pointer can still be read.
  delete[] static_cast<uint8_t*>(o->dib_bits);
  G().objects.erase(reinterpret_cast<uintptr_t>(object));
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    case OBJ_BITMAP: return dc->s.bitmap;
    case OBJ_PAL: return dc->s.palette;
  }
  return nullptr;
}

// Contexts are tried first. The order does no harm, since handles of all tables come from one
// counter and cannot coincide.
DWORD GetObjectType(HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  if (DeviceContext* dc = FindDc(reinterpret_cast<HDC>(object))) return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* o = FindObject(object);
  if (!o) return 0;
  switch (o->kind) {
    case ObjKind::Pen: return OBJ_PEN;
    case ObjKind::Brush: return OBJ_BRUSH;
    case ObjKind::Font: return OBJ_FONT;
    case ObjKind::Bitmap: return OBJ_BITMAP;
    case ObjKind::Region: return OBJ_REGION;
    case ObjKind::Palette: return OBJ_PAL;
  }
  return 0;
}

// Starts painting: takes over the window's pending update, has the frame painted, opens a context
// clipped to the update area and has the background erased. The lock is not held by this function
// while messages are sent.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  bool erase = false, nc = false;
  RECT update{0, 0, 0, 0};
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    erase = w->erase;
    nc = w->ncpaint;
    // A window with nothing pending gets an empty rectangle, which as a clip lets no drawing
    // through.
    update = w->invalid ? w->update : RECT{0, 0, 0, 0};
    // The flags are cleared before any message goes out, so an invalidation made while a handler
    // runs is kept for the next round instead of being wiped here.
    w->invalid = false;
    w->erase = false;
    w->ncpaint = false;
  }
  if (nc) SendMessage(hwnd, WM_NCPAINT, 1, 0);
  HDC dc = GetDC(hwnd);
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    if (DeviceContext* d = FindDc(dc)) {
      d->paint = true;
      // Set before the erase message, so the background is repainted only inside the update area.
      // The rectangle needs no mapping, because a new context is unscaled and clips are in device
      // coordinates.
      d->s.has_clip = true;
      d->s.clip = update;
    }
  }
  ps->hdc = dc;
  ps->rcPaint = update;
  ps->fErase = TRUE;
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// ReleaseDC does the real work, including the report that the window was painted, so each
// BeginPaint that gave a context needs this call.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

// ---- mapping ----
int SetMapMode(HDC hdc, int mode) {
  // Answers the mode before, or 0 for a bad handle or mode. The fixed modes set their extents
  // here, from the resolution of the context; origins are left alone.
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->s.map_mode;
  dc->s.map_mode = mode;
  int dx = dc->dpi_x, dy = dc->dpi_y;
  // Both extents cover ten inches: window extent in logical units, viewport extent in pixels. The
  // negative vertical extent makes y grow upwards. MM_LOMETRIC at 96 dpi gives 2540 units to 960
  // pixels, so 254 units are one inch.
  auto set = [&](int units_per_inch_x10) {
    // units_per_inch_x10: logical units per 10 inches.
    dc->s.win_ext = {units_per_inch_x10, units_per_inch_x10};
    dc->s.view_ext = {dx * 10, -dy * 10};
  };
  switch (mode) {
    case MM_TEXT: dc->s.win_ext = {1, 1}; dc->s.view_ext = {1, 1}; break;
    case MM_LOMETRIC: set(2540); break;
    case MM_HIMETRIC: set(25400); break;
    case MM_LOENGLISH: set(1000); break;
    case MM_HIENGLISH: set(10000); break;
    case MM_TWIPS: set(14400); break;
    case MM_ISOTROPIC:
      if (old < MM_ISOTROPIC) {  // keeps the scale of the mode before
        if (old == MM_TEXT) {
          dc->s.win_ext = {1, 1};
          dc->s.view_ext = {1, 1};
        }
      }
      break;
    // The extents of the former mode stay in force until the program sets its own.
    case MM_ANISOTROPIC: break;
  }
  return old;
}
int GetMapMode(HDC hdc) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  return dc ? dc->s.map_mode : 0;
}

namespace {
// Shrinks the viewport along the axis with the larger scale. A window of 100 x 100 on a viewport
// of 200 x 100 has scales 2 and 1, so the viewport becomes 100 x 100. The window extent is not
// changed.
void Isotropic(DcState& s) {
  if (s.map_mode != MM_ISOTROPIC || !s.win_ext.cx || !s.win_ext.cy) return;
  // Equal scale along both axes: the smaller one wins, signs kept.
  double sx = std::fabs(static_cast<double>(s.view_ext.cx) / s.win_ext.cx);
  double sy = std::fabs(static_cast<double>(s.view_ext.cy) / s.win_ext.cy);
  if (sx < sy) {
    int sign = ((s.view_ext.cy < 0) != (s.win_ext.cy < 0)) ? -1 : 1;
    s.view_ext.cy = sign * MulDiv(std::abs(s.view_ext.cx), std::abs(s.win_ext.cy), std::abs(s.win_ext.cx));
  } else if (sy < sx) {
    int sign = ((s.view_ext.cx < 0) != (s.win_ext.cx < 0)) ? -1 : 1;
    s.view_ext.cx = sign * MulDiv(std::abs(s.view_ext.cy), std::abs(s.win_ext.cx), std::abs(s.win_ext.cy));
  }
}
// The shared frame of the attribute calls: lock, find the context, run f, and answer whether the
// handle was good. The pointer passed to f must not be kept beyond the call.
template <class F>
BOOL WithDc(HDC hdc, F f) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  f(dc);
  return TRUE;
}

// A DC attribute, or `none` for a handle that is no DC.
template <class T>
T Attribute(HDC hdc, T DcState::*field, T none) {
  T v = none;
  WithDc(hdc, [&](DeviceContext* dc) { v = dc->s.*field; });
  return v;
}
// Sets a DC attribute, answering what it was (or `none`).
template <class T>
T Exchange(HDC hdc, T DcState::*field, T value, T none) {
  T old = none;
  WithDc(hdc, [&](DeviceContext* dc) { old = std::exchange(dc->s.*field, value); });
  return old;
}
// The point and size attributes, through out parameters.
template <class T>
BOOL Read(HDC hdc, T DcState::*field, T* out) {
  // A null out is accepted and still answers whether the handle is a context.
  return WithDc(hdc, [&](DeviceContext* dc) {
    if (out) *out = dc->s.*field;
  });
}
// Serves every point attribute that can be set: both origins, the brush origin and the current
// position. The old value is stored before the new one is written.
BOOL MoveOrigin(HDC hdc, POINT DcState::*field, POINT to, POINT* old) {
  return WithDc(hdc, [&](DeviceContext* dc) {
    if (old) *old = dc->s.*field;
    dc->s.*field = to;
  });
}
BOOL OffsetOrigin(HDC hdc, POINT DcState::*field, int dx, int dy, POINT* old) {
  return WithDc(hdc, [&](DeviceContext* dc) {
    if (old) *old = dc->s.*field;
    (dc->s.*field).x += dx;
    (dc->s.*field).y += dy;
  });
}
}  // namespace

// The window origin is a logical point that ToDevice subtracts, while the viewport origin is a
// device point that it adds. A window origin of (10, 0) puts logical x = 10 at device 0; the same
// viewport origin puts logical 0 at device 10.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return MoveOrigin(hdc, &DcState::win_org, {x, y}, old); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return MoveOrigin(hdc, &DcState::view_org, {x, y}, old); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return OffsetOrigin(hdc, &DcState::view_org, dx, dy, old);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return OffsetOrigin(hdc, &DcState::win_org, dx, dy, old);
}
namespace {
// Extents change only in the two scalable modes; zero is refused.
BOOL SetExtent(HDC hdc, SIZE DcState::*field, int x, int y, SIZE* old) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // The old extent is handed out even if the call then changes nothing.
  if (old) *old = dc->s.*field;
  if (dc->s.map_mode < MM_ISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc->s.*field = {x, y};
  // In the isotropic mode each call adjusts the viewport to the window extent at that moment. The
  // window extent therefore has to be set first and the viewport second, or the viewport is shrunk
  // to fit a stale window extent.
  Isotropic(dc->s);
  return TRUE;
}
}  // namespace
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExtent(hdc, &DcState::win_ext, x, y, old); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExtent(hdc, &DcState::view_ext, x, y, old); }
BOOL GetWindowOrgEx(HDC hdc, POINT* out) { return Read(hdc, &DcState::win_org, out); }
BOOL GetWindowExtEx(HDC hdc, SIZE* out) { return Read(hdc, &DcState::win_ext, out); }
BOOL GetViewportOrgEx(HDC hdc, POINT* out) { return Read(hdc, &DcState::view_org, out); }
BOOL GetViewportExtEx(HDC hdc, SIZE* out) { return Read(hdc, &DcState::view_ext, out); }
// Converts the points in place. The results count from the context's own origin, not from the
// corner of the raster it draws on.
BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  return WithDc(hdc, [&](DeviceContext* dc) {
    for (int i = 0; i < count; ++i) points[i] = ToDevice(dc->s, points[i].x, points[i].y);
  });
}
BOOL DPtoLP(HDC hdc, POINT* points, int count) {
  return WithDc(hdc, [&](DeviceContext* dc) {
    for (int i = 0; i < count; ++i) points[i] = ToLogical(dc->s, points[i].x, points[i].y);
  });
}

// ---- state ----
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return Exchange(hdc, &DcState::text_color, color & 0x00FFFFFFu, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return Attribute(hdc, &DcState::text_color, CLR_INVALID); }
// The top byte is dropped so that the colour can be compared with a pixel's colour, as StretchBlt
// does when it copies to a one-bit bitmap.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return Exchange(hdc, &DcState::bk_color, color & 0x00FFFFFFu, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc) { return Attribute(hdc, &DcState::bk_color, CLR_INVALID); }
int SetBkMode(HDC hdc, int mode) {
  int old = 0;
  WithDc(hdc, [&](DeviceContext* dc) {
    old = dc->s.bk_mode;
    // An unknown mode is ignored, but the present one is still answered, so the call can serve as
    // a query.
    if (mode == OPAQUE || mode == TRANSPARENT) dc->s.bk_mode = mode;
  });
  return old;
}
int GetBkMode(HDC hdc) { return Attribute(hdc, &DcState::bk_mode, 0); }
UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &DcState::text_align, align, 0u); }
UINT GetTextAlign(HDC hdc) { return Attribute(hdc, &DcState::text_align, 0u); }
// Takes effect where outlines are drawn, through the mode passed to PutPixel; brush fills do not
// look at it.
int SetROP2(HDC hdc, int rop) { return Exchange(hdc, &DcState::rop2, rop, 0); }
int GetROP2(HDC hdc) { return Attribute(hdc, &DcState::rop2, 0); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) { return MoveOrigin(hdc, &DcState::brush_org, {x, y}, old); }
// Stored and given back, but StretchBlt takes the nearest source pixel whatever the mode.
int SetStretchBltMode(HDC hdc, int mode) { return Exchange(hdc, &DcState::stretch_mode, mode, 0); }

// ---- clipping ----
namespace {
// Maps two opposite corners and sorts them. In a mode where y grows upwards the logical top lands
// below the logical bottom, and an unsorted rectangle would count as empty.
RECT DeviceRect(const DcState& s, int l, int t, int r, int b) {
  POINT a = ToDevice(s, l, t), c = ToDevice(s, r, b);
  return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}
// The drawable area of a context in its own device coordinates.
RECT DeviceBounds(DeviceContext* dc) {
  // The limit from Resolve already contains the clip; moving it back by the origin gives
  // coordinates that can be compared with the clip itself.
  Target t = Resolve(dc);
  if (!t.raster) return {0, 0, 0, 0};
  RECT r = t.limit;
  OffsetRect(&r, -t.origin.x, -t.origin.y);
  return r;
}
}  // namespace

// Narrows the clip, which is one rectangle in device coordinates. A later change of the mapping
// mode therefore does not move it, and narrowing can be undone only by RestoreDC or SelectClipRgn.
int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return ERROR;
  RECT d = DeviceRect(dc->s, l, t, r, b);
  if (!dc->s.has_clip) {
    dc->s.has_clip = true;
    dc->s.clip = d;
  } else {
    RECT out;
    IntersectRect(&out, &dc->s.clip, &d);
    // An empty result is kept as an active clip, so nothing is drawn from then on.
    dc->s.clip = out;
  }
  return IsRectEmpty(&dc->s.clip) ? NULLREGION : SIMPLEREGION;
}
// Excluding the strip (0, 0, 100, 30) from a clip of 100 x 100 keeps the 100 x 70 below it. A hole
// in the middle, (40, 40, 60, 60), leaves four bands of 4000 pixels each; the first, the one
// above, is kept and the other sides are clipped away too.
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return ERROR;
  // Rectangles only: the part kept is the largest band beside the excluded one.
  RECT cur = dc->s.has_clip ? dc->s.clip : DeviceBounds(dc);
  RECT x = DeviceRect(dc->s, l, t, r, b);
  RECT hit;
  // Without overlap nothing is taken away, and a context that had no clip stays without one.
  if (!IntersectRect(&hit, &cur, &x)) return SIMPLEREGION;
  RECT bands[4] = {{cur.left, cur.top, cur.right, hit.top}, {cur.left, hit.bottom, cur.right, cur.bottom},
                   {cur.left, cur.top, hit.left, cur.bottom}, {hit.right, cur.top, cur.right, cur.bottom}};
  RECT best{0, 0, 0, 0};
  long long best_area = 0;
  // Only a larger area replaces the best one so far, so ties go to the earlier band: above, below,
  // left, right. If no band has any area, the clip becomes empty.
  for (auto& bnd : bands) {
    long long a = IsRectEmpty(&bnd) ? 0 : static_cast<long long>(bnd.right - bnd.left) * (bnd.bottom - bnd.top);
    if (a > best_area) {
      best_area = a;
      best = bnd;
    }
  }
  dc->s.has_clip = true;
  dc->s.clip = best;
  return best_area ? COMPLEXREGION : NULLREGION;
}
// Answers in logical coordinates what can be drawn on: the surface limit cut by the clip. The
// corners are sorted after conversion, because an upward y axis swaps top and bottom.
int GetClipBox(HDC hdc, RECT* out) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !out) return ERROR;
  RECT b = DeviceBounds(dc);
  if (dc->s.has_clip) {
    RECT o;
    IntersectRect(&o, &b, &dc->s.clip);
    b = o;
  }
  POINT a = ToLogical(dc->s, b.left, b.top), c = ToLogical(dc->s, b.right, b.bottom);
  *out = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return IsRectEmpty(out) ? NULLREGION : SIMPLEREGION;
}
// The corners are sorted, so they may come in any order. The mapping is not applied when the
// region is later used as a clip, so these are device coordinates.
HRGN CreateRectRgn(int l, int t, int r, int b) {
  auto o = std::make_unique<GdiObject>();
  o->kind = ObjKind::Region;
  o->region = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return AddObject(std::move(o));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
// Replaces the clip instead of narrowing it, and a null region removes it. The rectangle is
// copied, so the region can be deleted straight after.
int SelectClipRgn(HDC hdc, HRGN region) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return ERROR;
  if (!region) {
    dc->s.has_clip = false;
    return SIMPLEREGION;
  }
  GdiObject* o = FindObject(region);
  if (!o || o->kind != ObjKind::Region) return ERROR;
  dc->s.has_clip = true;
  dc->s.clip = o->region;
  return SIMPLEREGION;
}
BOOL PtVisible(HDC hdc, int x, int y) {
  RECT r;
  if (GetClipBox(hdc, &r) == ERROR) return FALSE;
  return PtInRect(&r, {x, y});
}
BOOL RectVisible(HDC hdc, const RECT* rr) {
  RECT r, o;
  if (!rr || GetClipBox(hdc, &r) == ERROR) return FALSE;
  // Sorted first, because IntersectRect treats a rectangle with swapped sides as empty.
  RECT n{std::min(rr->left, rr->right), std::min(rr->top, rr->bottom), std::max(rr->left, rr->right),
         std::max(rr->top, rr->bottom)};
  return IntersectRect(&o, &r, &n);
}

// ---- lines and shapes ----
namespace {
// Tells whether a styled line is drawn at a given step, counted in pixels from its start. A dash
// is 18 on and 6 off; dash-dot repeats every 30: 18 on, 6 off, 3 on, 3 off.
bool PenPixelOn(UINT style, int step) {
  switch (style & 0xF) {
    case PS_DASH: return (step % 24) < 18;
    case PS_DOT: return (step % 6) < 3;
    case PS_DASHDOT: { int s = step % 30; return s < 18 || (s >= 24 && s < 27); }
    case PS_DASHDOTDOT: { int s = step % 36; return s < 18 || (s >= 24 && s < 27) || (s >= 30 && s < 33); }
    default: return true;
  }
}

// The DC's pen, or null when it draws nothing.
GdiObject* VisiblePen(DeviceContext* dc) {
  // The style number sits in the low four bits; the mask removes any other flags, so a hollow pen
  // is recognised even if such flags are set.
  GdiObject* pen = FindObject(dc->s.pen);
  return pen && pen->kind == ObjKind::Pen && (pen->pen.lopnStyle & 0xF) != PS_NULL ? pen : nullptr;
}

// A logical rectangle in the target raster's coordinates.
RECT RasterRect(DeviceContext* dc, const Target& t, const RECT& r) {
  RECT d = DeviceRect(dc->s, r.left, r.top, r.right, r.bottom);
  OffsetRect(&d, t.origin.x, t.origin.y);
  return d;
}

// A line from device point a to b, the end point excluded, in the pen.
void DeviceLine(DeviceContext* dc, Target& t, POINT a, POINT b) {
  // Walks from a to b in integer steps with a running error (Bresenham). Since the end is left
  // out, a line whose ends coincide draws nothing, and joined segments do not paint the shared
  // point twice.
  GdiObject* pen = VisiblePen(dc);
  if (!pen) return;
  // The width is scaled like a horizontal length, and never falls below one pixel, so thin pens
  // remain visible in small scales.
  int width = std::max(1, ScaleX(dc->s, pen->pen.lopnWidth.x));
  uint32_t px = Pixel(pen->pen.lopnColor);
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // From (0,0) to (3,1) the values are dx = 3, dy = -1 and err = 2. The loop draws (0,0) and
  // (1,0), steps both ways to (2,1), draws it and stops on reaching (3,1).
  int err = dx + dy, x = a.x, y = a.y, step = 0;
  // Dashes and dots apply to one-pixel pens; a wider pen draws a solid line in any style.
  bool styled = width == 1 && (pen->pen.lopnStyle & 0xF) != PS_SOLID && (pen->pen.lopnStyle & 0xF) != PS_INSIDEFRAME;
  while (!(x == b.x && y == b.y)) {
    bool on = !styled || PenPixelOn(pen->pen.lopnStyle, step);
    if (on) {
      if (width == 1) {
        PutPixel(t, t.origin.x + x, t.origin.y + y, px, dc->s.rop2);
      } else {
        // A wide pen stamps a square around each point. Width 3 covers -1 to 1; width 2 covers 0
        // to 1, so an even width leans to the right and down.
        int h0 = -(width - 1) / 2, h1 = width / 2;
        for (int yy = h0; yy <= h1; ++yy)
          for (int xx = h0; xx <= h1; ++xx) PutPixel(t, t.origin.x + x + xx, t.origin.y + y + yy, px, dc->s.rop2);
      }
    } else if (dc->s.bk_mode == OPAQUE) {
      // Gaps in a styled line are painted in the background colour when the background is opaque,
      // by plain copying and not in the raster mode of the pen.
      PutPixel(t, t.origin.x + x, t.origin.y + y, Pixel(dc->s.bk_color), R2_COPYPEN);
    }
    ++step;
    int e2 = 2 * err;
    // The two tests are independent: both can hold in one step, which moves diagonally.
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// The frame of most drawing calls: lock, resolve, draw, copy back. If the context has no surface
// just now, such as a printer between pages, f is skipped and the answer is still TRUE.
template <class F>
BOOL Draw(HDC hdc, F f) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  Target t = Resolve(dc);
  if (t.raster) f(dc, t);
  Finish(t);
  return TRUE;
}
}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) { return MoveOrigin(hdc, &DcState::pos, {x, y}, old); }
// Starts at the current position and leaves it at the end point, in logical units, so a chain of
// calls makes a connected line.
BOOL LineTo(HDC hdc, int x, int y) {
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    DeviceLine(dc, t, ToDevice(dc->s, dc->s.pos.x, dc->s.pos.y), ToDevice(dc->s, x, y));
    dc->s.pos = {x, y};
  });
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* out) { return Read(hdc, &DcState::pos, out); }
// Uses its own points throughout: the current position is neither read nor moved.
BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    for (int i = 1; i < n; ++i) DeviceLine(dc, t, ToDevice(dc->s, pts[i - 1].x, pts[i - 1].y), ToDevice(dc->s, pts[i].x, pts[i].y));
  });
}
BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    std::vector<POINT> d(n);
    for (int i = 0; i < n; ++i) d[i] = ToDevice(dc->s, pts[i].x, pts[i].y);
    // Even-odd scanline fill with the brush, then the outline.
    int y0 = INT32_MAX, y1 = INT32_MIN;
    for (auto& p : d) {
      y0 = std::min<int>(y0, p.y);
      y1 = std::max<int>(y1, p.y);
    }
    // The lowest row is left out of the fill, in line with the half-open edges below; the outline
    // covers it afterwards.
    for (int y = y0; y < y1; ++y) {
      std::vector<int> xs;
      for (int i = 0; i < n; ++i) {
        POINT a = d[i], b = d[(i + 1) % n];
        // An edge counts from its upper end, included, to its lower end, excluded. At a vertex on
        // y = 5 between edges spanning 0 to 5 and 5 to 10, only the second counts. Counting both
        // would break the pairing of crossings. Level edges never count, which also rules out a
        // division by zero.
        if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
          xs.push_back(a.x + static_cast<int>(static_cast<int64_t>(y - a.y) * (b.x - a.x) / (b.y - a.y)));
      }
      // Once sorted, crossings 0 and 1 bound the first filled stretch, 2 and 3 the next, and what
      // lies between the pairs is outside.
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        BrushFill(dc, t, {t.origin.x + xs[i], t.origin.y + y, t.origin.x + xs[i + 1], t.origin.y + y + 1}, dc->s.brush);
    }
    // Drawn after the fill so that it lies on top; the last side leads back to the first point.
    for (int i = 0; i < n; ++i) DeviceLine(dc, t, d[i], d[(i + 1) % n]);
  });
}
BOOL Rectangle(HDC hdc, int l, int tp, int r, int b) {
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    RECT d = DeviceRect(dc->s, l, tp, r, b);
    bool has_pen = VisiblePen(dc) != nullptr;
    RECT inner = d;
    // The fill stays inside the outline, so a pen in an inverting mode combines with what was
    // there before and not with the fresh fill.
    if (has_pen) InflateRect(&inner, -1, -1);
    OffsetRect(&inner, t.origin.x, t.origin.y);
    BrushFill(dc, t, inner, dc->s.brush);
    if (has_pen) {
      // Right and bottom are excluded, so the outline of (0, 0, 10, 5) runs along column 9 and row
      // 4. As every line leaves out its end, each corner is drawn once.
      POINT c[5] = {{d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}, {d.left, d.top}};
      for (int i = 0; i < 4; ++i) DeviceLine(dc, t, c[i], c[i + 1]);
    }
  });
}
// Tests every pixel of the bounding box against the ellipse. The centre lies between pixels for
// even sizes: a box from 0 to 10 has its centre at 4.5 and radius 5.
BOOL Ellipse(HDC hdc, int l, int tp, int r, int b) {
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    RECT d = DeviceRect(dc->s, l, tp, r, b);
    double cx = (d.left + d.right - 1) / 2.0, cy = (d.top + d.bottom - 1) / 2.0;
    double rx = (d.right - d.left) / 2.0, ry = (d.bottom - d.top) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    GdiObject* pen = VisiblePen(dc);
    bool has_pen = pen != nullptr;
    uint32_t pp = has_pen ? Pixel(pen->pen.lopnColor) : 0;
    for (int y = d.top; y < d.bottom; ++y)
      for (int x = d.left; x < d.right; ++x) {
        double nx = (x - cx) / rx, ny = (y - cy) / ry;
        double q = nx * nx + ny * ny;
        if (q > 1.0) continue;
        // Pixels inside the ellipse but outside one with radii smaller by 1 form the outline. In a
        // box of 10 at row 4, x = 0 is 4.5 / 4 = 1.125 away, so it is edge, while x = 1 at 3.5 / 4
        // = 0.875 is filled.
        double nx1 = (x - cx) / (rx - 1), ny1 = (y - cy) / (ry - 1);
        // Very thin ellipses have no inner one, so they are all outline; the test on the radii
        // comes first and settles it before the quotients matter.
        bool edge = rx <= 1 || ry <= 1 || nx1 * nx1 + ny1 * ny1 > 1.0;
        if (edge && has_pen)
          PutPixel(t, t.origin.x + x, t.origin.y + y, pp, dc->s.rop2);
        else
          BrushFill(dc, t, {t.origin.x + x, t.origin.y + y, t.origin.x + x + 1, t.origin.y + y + 1}, dc->s.brush);
      }
  });
}
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int, int) { return Rectangle(hdc, l, t, r, b); }

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  // Small values are no handles but a system colour number plus 1, the plus 1 keeping colour 0
  // apart from null. A value of 16 thus stands for colour 15, the button face.
  if (reinterpret_cast<uintptr_t>(brush) <= 32 && brush) brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
  return Draw(hdc, [&](DeviceContext* dc, Target& t) { BrushFill(dc, t, RasterRect(dc, t, *r), brush); });
}
// The frame lies inside the rectangle and is one device pixel thick in any mapping mode. It uses
// the brush, so the pen has no effect.
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    RECT d = RasterRect(dc, t, *r);
    if (IsRectEmpty(&d)) return;
    BrushFill(dc, t, {d.left, d.top, d.right, d.top + 1}, brush);
    BrushFill(dc, t, {d.left, d.bottom - 1, d.right, d.bottom}, brush);
    BrushFill(dc, t, {d.left, d.top, d.left + 1, d.bottom}, brush);
    BrushFill(dc, t, {d.right - 1, d.top, d.right, d.bottom}, brush);
  });
}
BOOL InvertRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  return Draw(hdc, [&](DeviceContext* dc, Target& t) { InvertSpan(t, RasterRect(dc, t, *r)); });
}
// Drawn by inversion, so a second call with the same rectangle removes it. Drawing it twice by
// accident therefore hides it.
BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    RECT d = RasterRect(dc, t, *r);
    // Dotted, every other pixel inverted.
    for (int x = d.left; x < d.right; ++x) {
      // Counted from the rectangle's own corner, so the dots fall on the same pixels wherever it
      // lies and whenever it is drawn again.
      if (((x - d.left) & 1) == 0) {
        InvertSpan(t, {x, d.top, x + 1, d.top + 1});
        InvertSpan(t, {x, d.bottom - 1, x + 1, d.bottom});
      }
    }
    // Leaves out the first and last rows, whose pixels were done above; inverting the corners
    // twice would undo them.
    for (int y = d.top + 1; y < d.bottom - 1; ++y) {
      if (((y - d.top) & 1) == 0) {
        InvertSpan(t, {d.left, y, d.left + 1, y + 1});
        InvertSpan(t, {d.right - 1, y, d.right, y + 1});
      }
    }
  });
}
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Draw(hdc, [&](DeviceContext* dc, Target& t) {
    POINT p = ToDevice(dc->s, x, y);
    PutPixel(t, t.origin.x + p.x, t.origin.y + p.y, Pixel(color));
  });
  return color;
}
// A point outside the surface or the clip answers CLR_INVALID, so clipping affects reading as well
// as drawing.
COLORREF GetPixel(HDC hdc, int x, int y) {
  COLORREF c = CLR_INVALID;
  Draw(hdc, [&](DeviceContext* dc, Target& t) {
    POINT p = ToDevice(dc->s, x, y);
    int rx = t.origin.x + p.x, ry = t.origin.y + p.y;
    if (rx >= t.limit.left && rx < t.limit.right && ry >= t.limit.top && ry < t.limit.bottom) c = ColorOf(t.raster->At(rx, ry));
  });
  return c;
}

// Draws up to two rings, the outer one first. Each ring moves in only the sides it drew, so the
// inner ring stays flush with the edge where a side was not asked for.
BOOL DrawEdge(HDC hdc, RECT* r, UINT edge, UINT flags) {
  if (!r) return FALSE;
  COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW),
           dk = GetSysColor(COLOR_3DDKSHADOW), lt = GetSysColor(COLOR_3DLIGHT);
  RECT rr = *r;
  auto side = [&](COLORREF tl, COLORREF br) {
    HBRUSH a = CreateSolidBrush(tl), b = CreateSolidBrush(br);
    // Top and left are drawn before bottom and right, so at the top-right and bottom-left corners
    // the second colour stays on top.
    if (flags & BF_TOP) { RECT x{rr.left, rr.top, rr.right, rr.top + 1}; FillRect(hdc, &x, a); }
    if (flags & BF_LEFT) { RECT x{rr.left, rr.top, rr.left + 1, rr.bottom}; FillRect(hdc, &x, a); }
    if (flags & BF_BOTTOM) { RECT x{rr.left, rr.bottom - 1, rr.right, rr.bottom}; FillRect(hdc, &x, b); }
    if (flags & BF_RIGHT) { RECT x{rr.right - 1, rr.top, rr.right, rr.bottom}; FillRect(hdc, &x, b); }
    DeleteObject(a);
    DeleteObject(b);
    if (flags & BF_LEFT) rr.left++;
    if (flags & BF_TOP) rr.top++;
    if (flags & BF_RIGHT) rr.right--;
    if (flags & BF_BOTTOM) rr.bottom--;
  };
  if (edge & BDR_RAISEDOUTER) side(lt, dk);
  else if (edge & BDR_SUNKENOUTER) side(sh, hi);
  if (edge & BDR_RAISEDINNER) side(hi, sh);
  else if (edge & BDR_SUNKENINNER) side(dk, lt);
  // Hands back the space inside the edge: (0, 0, 20, 20) with all four sides and both rings
  // becomes (2, 2, 18, 18).
  if (flags & BF_ADJUST) *r = rr;
  return TRUE;
}

// ---- blits ----
namespace {
// Combines destination, source and brush pixel by the raster code. The complements also flip the
// top byte, so the result is cut to the colour bits and made opaque at the end. An unknown code
// copies the source.
uint32_t Rop3(DWORD rop, uint32_t d, uint32_t s, uint32_t p) {
  auto f = [&](uint32_t dd, uint32_t ss, uint32_t pp) -> uint32_t {
    switch (rop) {
      case SRCCOPY: return ss;
      case SRCPAINT: return dd | ss;
      case SRCAND: return dd & ss;
      case SRCINVERT: return dd ^ ss;
      case SRCERASE: return ss & ~dd;
      case NOTSRCCOPY: return ~ss;
      case NOTSRCERASE: return ~(dd | ss);
      case MERGEPAINT: return dd | ~ss;
      case PATCOPY: return pp;
      case PATPAINT: return dd | pp | ~ss;
      case PATINVERT: return dd ^ pp;
      case DSTINVERT: return ~dd;
      case BLACKNESS: return 0;
      case WHITENESS: return 0xFFFFFFu;
      default: return ss;
    }
  };
  return (f(d, s, p) & 0x00FFFFFFu) | 0xFF000000u;
}
// Tells the codes that can do without a source context; StretchBlt hands those to PatBlt.
bool UsesSource(DWORD rop) {
  return rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
}
// Used for the destination as well as the source. Windows and pages count as colour, so only a
// memory context can be monochrome.
bool SourceIsMono(DeviceContext* src) {
  if (!src || src->kind != DcKind::Memory) return false;
  GdiObject* b = FindObject(src->s.bitmap);
  return b && b->bits_per_pixel == 1;
}
}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  return Draw(hdc, [&](DeviceContext* dc, Target& t) {
    RECT d = RasterRect(dc, t, {x, y, x + w, y + h}), c;
    if (!IntersectRect(&c, &d, &t.limit)) return;
    GdiObject* b = FindObject(dc->s.brush);
    for (int yy = c.top; yy < c.bottom; ++yy)
      for (int xx = c.left; xx < c.right; ++xx) {
        uint32_t p = 0;
        // A hollow brush leaves the pixel alone only if the code depends on the brush. Blackening,
        // whitening and inverting go ahead with any brush, even a null one.
        if (!BrushPixel(dc, b, xx - t.origin.x, yy - t.origin.y, &p) && (rop == PATCOPY || rop == PATINVERT)) continue;
        uint32_t& px = t.raster->pixels[static_cast<size_t>(yy) * t.raster->width + xx];
        px = Rop3(rop, px, 0, p);
      }
  });
}

// Works in two passes: the source area is read into a buffer, then the destination is filled from
// it by nearest pixel. Both rectangles are mapped first, so either context may have its own scale
// and direction.
BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dst = FindDc(hdst);
  if (!dst) return FALSE;
  if (!UsesSource(rop)) return PatBlt(hdst, x, y, w, h, rop);
  DeviceContext* src = FindDc(hsrc);
  if (!src) return FALSE;
  Target st = Resolve(src);
  if (!st.raster) return FALSE;
  // Copy the source first: source and destination may be one raster.
  POINT s0 = ToDevice(src->s, sx, sy), s1 = ToDevice(src->s, sx + sw, sy + sh);
  int sdw = s1.x - s0.x, sdh = s1.y - s0.y;
  if (sdw == 0 || sdh == 0) return FALSE;
  int aw = std::abs(sdw), ah = std::abs(sdh);
  // The buffer depends on the size after mapping, which a large scale can blow up, so it has the
  // same limit as a bitmap.
  if (static_cast<int64_t>(aw) * ah > kMaxBitmapPixels) return FALSE;
  int bx = std::min(s0.x, s1.x), by = std::min(s0.y, s1.y);
  std::vector<uint32_t> copy(static_cast<size_t>(aw) * ah, 0);
  // Marks which buffer pixels really came from the source. Parts of the rectangle outside its
  // limit leave the destination as it was, instead of drawing black.
  std::vector<bool> valid(copy.size(), false);
  for (int yy = 0; yy < ah; ++yy)
    for (int xx = 0; xx < aw; ++xx) {
      int rx = st.origin.x + bx + xx, ry = st.origin.y + by + yy;
      if (rx < st.limit.left || rx >= st.limit.right || ry < st.limit.top || ry >= st.limit.bottom) continue;
      copy[static_cast<size_t>(yy) * aw + xx] = st.raster->At(rx, ry);
      valid[static_cast<size_t>(yy) * aw + xx] = true;
    }
  bool mono_src = SourceIsMono(src);
  bool mono_dst = SourceIsMono(dst);
  // Resolved only after the source has been copied, since the two contexts may share one bitmap.
  Target t = Resolve(dst);
  if (!t.raster) return FALSE;
  POINT d0 = ToDevice(dst->s, x, y), d1 = ToDevice(dst->s, x + w, y + h);
  int ddw = d1.x - d0.x, ddh = d1.y - d0.y;
  if (ddw == 0 || ddh == 0) return FALSE;
  // The picture is mirrored if just one of the two extents is negative. Width -4 from a source of
  // 4 flips it; with both negative the two reversals cancel out.
  bool flip_x = (ddw < 0) != (sdw < 0), flip_y = (ddh < 0) != (sdh < 0);
  int adw = std::abs(ddw), adh = std::abs(ddh);
  int ox = std::min(d0.x, d1.x), oy = std::min(d0.y, d1.y);
  GdiObject* brush = FindObject(dst->s.brush);
  for (int yy = 0; yy < adh; ++yy) {
    // Two source rows drawn on four: rows 0 and 1 take source row 0, rows 2 and 3 take row 1.
    int syy = static_cast<int>(static_cast<int64_t>(yy) * ah / adh);
    if (flip_y) syy = ah - 1 - syy;
    for (int xx = 0; xx < adw; ++xx) {
      int sxx = static_cast<int>(static_cast<int64_t>(xx) * aw / adw);
      if (flip_x) sxx = aw - 1 - sxx;
      size_t si = static_cast<size_t>(syy) * aw + sxx;
      if (!valid[si]) continue;
      int rx = t.origin.x + ox + xx, ry = t.origin.y + oy + yy;
      if (rx < t.limit.left || rx >= t.limit.right || ry < t.limit.top || ry >= t.limit.bottom) continue;
      uint32_t s = copy[si];
      if (mono_src && !mono_dst)  // white takes the background colour, black the text colour
        s = Pixel((s & 0x00FFFFFFu) ? dst->s.bk_color : dst->s.text_color);
      else if (mono_dst && !mono_src)  // the source's background colour becomes white
        s = ColorOf(s) == src->s.bk_color ? 0xFFFFFFFFu : 0xFF000000u;
      // A hollow spot of the brush leaves this at 0, so codes that use the brush see black there.
      uint32_t p = 0;
      BrushPixel(dst, brush, ox + xx, oy + yy, &p);
      uint32_t& d = t.raster->pixels[static_cast<size_t>(ry) * t.raster->width + rx];
      d = Rop3(rop, d, s, p);
    }
  }
  Finish(t);
  return TRUE;
}

// Both sizes are the same in logical units. The copy is pixel for pixel if both contexts have the
// same scale; otherwise it is stretched.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

// ---- icons ----
namespace {
HICON AddIcon(std::unique_ptr<IconRec> rec) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  uintptr_t h = NextHandle();
  G().icons[h] = std::move(rec);
  return reinterpret_cast<HICON>(h);
}

// Standard icons and cursors, drawn once: a simple mark per kind.
HICON StandardImage(uintptr_t id) {
  // One picture per number, kept for the life of the process. The records are marked shared, so
  // DestroyIcon does not remove them and the stored handles stay good.
  static std::map<uintptr_t, HICON> made;
  std::lock_guard<std::recursive_mutex> lk(Lock());
  auto it = made.find(id);
  if (it != made.end()) return it->second;
  auto rec = std::make_unique<IconRec>();
  rec->shared = true;
  bool cursor = id >= 32512 && id < 32700 && id != 32516;
  int n = 32;
  rec->image.Resize(n, n, 0);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < n && y < n) rec->image.pixels[y * n + x] = c;
  };
  uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
  if (cursor) {
    // An arrow: white with a black outline.
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x <= y / 2 + (y < 12 ? y / 2 : 0) && x < 12; ++x) put(x, y, (x == 0 || x == y) ? black : white);
    for (int y = 0; y < 17; ++y) put(0, y, black);
  } else {
    uint32_t fill = id == 32513 ? 0xFF0000FFu : id == 32515 ? 0xFF00FFFFu : id == 32514 ? 0xFFFF0000u : 0xFFFF8000u;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int dx = x - 15, dy = y - 15;
        int q = dx * dx + dy * dy;
        if (q <= 225) put(x, y, q >= 196 ? black : fill);
      }
    for (int y = 8; y < 24; ++y) put(15, y, white), put(16, y, white);
  }
  HICON h = AddIcon(std::move(rec));
  made[id] = h;
  return h;
}

// The first bytes decide the format, so a resource can hold either kind under the same type.
// Whatever lacks the PNG signature is tried as a bitmap.
bool DecodeImage(const void* data, size_t size, Raster* out) {
  if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) return DecodePng(data, size, out);
  return DecodeBmp(data, size, out);
}
}  // namespace

HICON LoadIcon(HINSTANCE instance, const char* name) {
  // Numbers from 32512 up, without an instance, name built-in pictures; anything else is looked up
  // among the instance's resources.
  if (IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) >= 32512 && !instance)
    return StandardImage(reinterpret_cast<uintptr_t>(name));
  HRSRC res = FindResource(instance, name, MAKEINTRESOURCE(14));
  if (!res) res = FindResource(instance, name, MAKEINTRESOURCE(3));
  if (!res) return nullptr;
  auto rec = std::make_unique<IconRec>();
  if (!DecodeImage(LockResource(LoadResource(instance, res)), SizeofResource(instance, res), &rec->image)) return nullptr;
  rec->shared = true;
  // The same resource gives the same handle, as shared icons do.
  static std::map<std::pair<HINSTANCE, std::string>, HICON> loaded;
  // Numbered resources get a "#" in front, so number 101 is stored as "#101" and stays apart from
  // a resource whose name is 101. The instance is part of the key because modules may use the same
  // names.
  std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
  std::lock_guard<std::recursive_mutex> lk(Lock());
  auto it = loaded.find({instance, key});
  // The stored handle is used only while its icon still exists; otherwise the new picture takes
  // its place in the table.
  if (it != loaded.end() && FindIcon(it->second)) return it->second;
  HICON h = AddIcon(std::move(rec));
  loaded[{instance, key}] = h;
  return h;
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  if (!instance && IS_INTRESOURCE(name)) return StandardImage(reinterpret_cast<uintptr_t>(name));
  HRSRC res = FindResource(instance, name, MAKEINTRESOURCE(12));
  if (!res) res = FindResource(instance, name, MAKEINTRESOURCE(1));
  if (!res) return nullptr;
  auto rec = std::make_unique<IconRec>();
  if (!DecodeImage(LockResource(LoadResource(instance, res)), SizeofResource(instance, res), &rec->image)) return nullptr;
  rec->shared = true;
  return AddIcon(std::move(rec));
}

// Builds the picture from copies, so both bitmaps stay with the caller. Where the mask is not
// black the pixel gets alpha 0 but keeps its colour; without a mask, or beyond its edge, pixels
// are opaque.
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  std::lock_guard<std::recursive_mutex> lk(Lock());
  GdiObject* color = FindObject(info->hbmColor);
  GdiObject* mask = FindObject(info->hbmMask);
  if (!color || color->kind != ObjKind::Bitmap) return nullptr;
  SyncDibIn(color);
  auto rec = std::make_unique<IconRec>();
  rec->image = *color->bitmap;
  for (int y = 0; y < rec->image.height; ++y)
    for (int x = 0; x < rec->image.width; ++x) {
      bool transparent = mask && mask->kind == ObjKind::Bitmap && x < mask->bitmap->width && y < mask->bitmap->height &&
                         (mask->bitmap->At(x, y) & 0x00FFFFFFu);
      uint32_t& p = rec->image.pixels[static_cast<size_t>(y) * rec->image.width + x];
      p = transparent ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
    }
  return AddIcon(std::move(rec));
}

// Makes two new bitmaps on each call, which the caller has to delete. The hot spot reported is the
// centre of the picture.
BOOL GetIconInfo(HICON icon, ICONINFO* out) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  IconRec* r = FindIcon(icon);
  if (!r || !out) return FALSE;
  Raster mask;
  mask.Resize(r->image.width, r->image.height, 0xFF000000u);
  // The reverse of CreateIconIndirect: white where the picture is more transparent than opaque
  // (alpha below 128), black elsewhere.
  for (size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = (r->image.pixels[i] >> 24) < 128 ? 0xFFFFFFFFu : 0xFF000000u;
  out->fIcon = TRUE;
  out->xHotspot = static_cast<DWORD>(r->image.width / 2);
  out->yHotspot = static_cast<DWORD>(r->image.height / 2);
  out->hbmMask = BitmapFromRaster(mask);
  // Marked as one-bit, so that a blit to a colour surface treats it as a mask and uses the
  // context's text and background colours.
  if (GdiObject* m = FindObject(out->hbmMask)) m->bits_per_pixel = 1;
  Raster color = r->image;
  for (auto& p : color.pixels) p |= 0xFF000000u;
  out->hbmColor = BitmapFromRaster(color);
  return TRUE;
}

// The copy is not shared even if the original is, so DestroyIcon really frees it.
HICON CopyIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  IconRec* r = FindIcon(icon);
  if (!r) return nullptr;
  auto rec = std::make_unique<IconRec>();
  rec->image = r->image;
  return AddIcon(std::move(rec));
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  IconRec* r = FindIcon(icon);
  if (!r) return FALSE;
  // Shared icons stay, since the loading calls may hand out the same handle again; the answer is
  // TRUE all the same.
  if (!r->shared) G().icons.erase(reinterpret_cast<uintptr_t>(icon));
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int w, int h, UINT, HBRUSH, UINT flags) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  IconRec* r = FindIcon(icon);
  if (!dc || !r) return FALSE;
  // A size of 0 means the picture's own size. It is still a logical size, so the mapping mode
  // scales it.
  if (w == 0) w = r->image.width;
  if (h == 0) h = r->image.height;
  // The mask alone is drawn as black and white. For the image alone alpha is ignored, so
  // transparent pixels show their stored colour; other flags blend by alpha.
  if (flags == DI_MASK) {
    Raster m = r->image;
    for (auto& p : m.pixels) p = (p >> 24) < 128 ? 0xFFFFFFFFu : 0xFF000000u;
    DrawRaster(dc, m, x, y, w, h, false);
  } else {
    DrawRaster(dc, r->image, x, y, w, h, flags != DI_IMAGE);
  }
  return TRUE;
}
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

// ---- image lists ----
namespace {
// The pictures are exactly cx by cy. Transparency is carried by alpha 0 in the pixels, and it
// counts only if the flags include ILC_MASK.
struct ImageListRec {
  int cx, cy;
  UINT flags;
  std::vector<Raster> images;
};
std::unordered_map<uintptr_t, std::unique_ptr<ImageListRec>>& Lists() {
  static auto* m = new std::unordered_map<uintptr_t, std::unique_ptr<ImageListRec>>;
  return *m;
}
ImageListRec* FindList(HIMAGELIST h) {
  auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
  return it == Lists().end() ? nullptr : it->second.get();
}
}  // namespace

// The two counts for initial size and growth have no use here, because the vector grows as needed.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  std::lock_guard<std::recursive_mutex> lk(Lock());
  uintptr_t h = NextHandle();
  Lists()[h] = std::make_unique<ImageListRec>(ImageListRec{cx, cy, flags, {}});
  return reinterpret_cast<HIMAGELIST>(h);
}
BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  return Lists().erase(reinterpret_cast<uintptr_t>(list)) ? TRUE : FALSE;
}
namespace {
// Cuts a wide bitmap into pictures side by side and answers the index of the first. A strip of 50
// with pictures of 16 gives three, and the last two columns are dropped. Too narrow a strip gives
// -1 and adds nothing.
int AddStrip(ImageListRec* l, const Raster& img, const Raster* mask, const COLORREF* key) {
  if (img.width < l->cx || img.height < 1) return -1;
  int first = static_cast<int>(l->images.size());
  for (int i = 0; (i + 1) * l->cx <= img.width; ++i) {
    Raster r;
    r.Resize(l->cx, l->cy, 0);
    // Rows missing in a bitmap that is not high enough keep the value 0, so they are transparent.
    for (int y = 0; y < l->cy && y < img.height; ++y)
      for (int x = 0; x < l->cx; ++x) {
        uint32_t p = img.At(i * l->cx + x, y) | 0xFF000000u;
        bool transparent = false;
        if (mask && i * l->cx + x < mask->width && y < mask->height) transparent = (mask->At(i * l->cx + x, y) & 0x00FFFFFFu) != 0;
        // The key colour replaces the answer of a mask. The pixel's top byte is no hindrance, as
        // the key is cut to its colour bits too.
        if (key) transparent = ColorOf(p) == (*key & 0x00FFFFFFu);
        // A transparent pixel keeps its colour and loses only its alpha. In a list without
        // ILC_MASK everything stays opaque.
        r.pixels[static_cast<size_t>(y) * l->cx + x] = transparent && (l->flags & ILC_MASK) ? (p & 0x00FFFFFFu) : p;
      }
    l->images.push_back(std::move(r));
  }
  return first;
}
}  // namespace
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  GdiObject* b = FindObject(image);
  if (!l || !b || b->kind != ObjKind::Bitmap) return -1;
  // The bitmap may be a DIB section that the program has filled directly.
  SyncDibIn(b);
  GdiObject* m = FindObject(mask);
  return AddStrip(l, *b->bitmap, m && m->kind == ObjKind::Bitmap ? m->bitmap.get() : nullptr, nullptr);
}
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_color) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  GdiObject* b = FindObject(image);
  if (!l || !b || b->kind != ObjKind::Bitmap) return -1;
  SyncDibIn(b);
  return AddStrip(l, *b->bitmap, nullptr, &mask_color);
}
// Scales the icon to the list's size by nearest pixel and stores a copy, so the icon can be
// destroyed afterwards. An index outside the list, such as -1, appends; the answer is the index
// used.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  IconRec* ic = FindIcon(icon);
  if (!l || !ic) return -1;
  Raster r;
  r.Resize(l->cx, l->cy, 0);
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < l->cx; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * ic->image.width / l->cx);
      int sy = static_cast<int>(static_cast<int64_t>(y) * ic->image.height / l->cy);
      r.pixels[static_cast<size_t>(y) * l->cx + x] = ic->image.At(sx, sy);
    }
  if (index < 0 || index >= static_cast<int>(l->images.size())) {
    l->images.push_back(std::move(r));
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[index] = std::move(r);
  return index;
}
int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
// Index -1 empties the list. Removing a single picture moves the later ones down by one, so
// indexes kept elsewhere must be adjusted.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  if (!l) return FALSE;
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}
int ImageList_GetImageCount(HIMAGELIST list) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  ImageListRec* l = FindList(list);
  DeviceContext* dc = FindDc(hdc);
  if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  const Raster& img = l->images[index];
  if (style & ILD_MASK) {
    Raster m = img;
    for (auto& p : m.pixels) p = (p >> 24) < 128 ? 0xFFFFFFFFu : 0xFF000000u;
    DrawRaster(dc, m, x, y, l->cx, l->cy, false);
    return TRUE;
  }
  // Device pixels: an image list draws at its own size whatever the mapping.
  DcState keep = dc->s;
  // The position is mapped while the program's mode is still in force; after that the context is
  // switched to plain pixels. The other way round the picture would land at the unscaled position.
  POINT p = ToDevice(dc->s, x, y);
  dc->s.map_mode = MM_TEXT;
  dc->s.win_org = {0, 0};
  dc->s.view_org = {0, 0};
  DrawRaster(dc, img, p.x, p.y, l->cx, l->cy, (l->flags & ILC_MASK) != 0);
  // Puts back mode and origins. The clip was in device coordinates throughout, so it applied
  // unchanged.
  dc->s = keep;
  return TRUE;
}
// The bitmap gives the height and cx the width of a picture. CLR_NONE makes a list without
// transparency; any other value is the colour to leave out.
HIMAGELIST ImageList_LoadBitmap(HINSTANCE instance, const char* name, int cx, int grow, COLORREF mask) {
  HBITMAP b = LoadBitmap(instance, name);
  if (!b) return nullptr;
  BITMAP bm;
  GetObject(b, sizeof bm, &bm);
  HIMAGELIST l = ImageList_Create(cx, bm.bmHeight, mask == CLR_NONE ? 0 : ILC_MASK, 0, grow);
  if (l) {
    if (mask == CLR_NONE)
      ImageList_Add(l, b, nullptr);
    else
      ImageList_AddMasked(l, b, mask);
  }
  // The list holds copies of the pixels, so the bitmap is freed whether or not the list could be
  // made.
  DeleteObject(b);
  return l;
}

// ---- PNG ----
namespace parvane::gui {

// Writes to a temporary name beside the target and renames it at the end, so a failed write does
// not leave a damaged file under the real name.
bool WritePng(const Raster& raster, const std::string& path, std::string* error) {
  if (raster.width <= 0 || raster.height <= 0) {
    if (error) *error = "empty raster";
    return false;
  }
  std::string tmp = path + ".tmp";
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(raster.width);
  img.height = static_cast<png_uint_32>(raster.height);
  // Matches a raster as it lies in memory on a little-endian machine: red in the lowest byte, then
  // green, blue and alpha. No conversion is needed.
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, tmp.c_str(), 0, raster.pixels.data(), 0, nullptr)) {
    if (error) *error = img.message;
    // Removes what may have been written before the failure.
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot rename into place";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

namespace {
// The second half of both PNG readers; img must come from a successful begin call. It releases
// libpng's state on failure, and out is replaced only once the whole picture has been read.
bool FinishRead(png_image& img, Raster* out, std::string* error) {
  // Set before the read is finished, so that libpng converts greyscale, palette and other kinds to
  // the raster's form.
  img.format = PNG_FORMAT_RGBA;
  if (img.width == 0 || img.height == 0 || img.width > kMaxBitmapSide || img.height > kMaxBitmapSide) {
    png_image_free(&img);
    if (error) *error = "bad size";
    return false;
  }
  Raster r;
  r.Resize(static_cast<int>(img.width), static_cast<int>(img.height), 0);
  if (!png_image_finish_read(&img, nullptr, r.pixels.data(), 0, nullptr)) {
    if (error) *error = img.message;
    png_image_free(&img);
    return false;
  }
  *out = std::move(r);
  return true;
}
}  // namespace

bool ReadPng(const std::string& path, Raster* out, std::string* error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!out || !png_image_begin_read_from_file(&img, path.c_str())) {
    // The message is empty if libpng was not called at all, which happens when out is null; the
    // fixed text stands in for it.
    if (error) *error = img.message[0] ? img.message : "cannot open";
    return false;
  }
  return FinishRead(img, out, error);
}

bool DecodePng(const void* data, size_t size, Raster* out, std::string* error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!out || !png_image_begin_read_from_memory(&img, data, size)) {
    if (error) *error = img.message[0] ? img.message : "not a PNG";
    return false;
  }
  return FinishRead(img, out, error);
}

// Gives a copy, so later drawing on the bitmap does not show in it.
bool BitmapRaster(HBITMAP bitmap, Raster* out) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  GdiObject* b = FindObject(bitmap);
  if (!b || b->kind != ObjKind::Bitmap || !out) return false;
  SyncDibIn(b);
  *out = *b->bitmap;
  return true;
}

// NewBitmap checks the size and registers the object; its pixels are then replaced by a copy of
// the raster, alpha included. The caller owns the bitmap.
HBITMAP BitmapFromRaster(const Raster& raster) {
  HBITMAP h = NewBitmap(raster.width, raster.height, 32, 0);
  if (!h) return nullptr;
  std::lock_guard<std::recursive_mutex> lk(Lock());
  *FindObject(h)->bitmap = raster;
  return h;
}

// Takes the window's part, frame included, from the surface of its top-level window. What lies
// over it on that surface is in the picture too.
bool CaptureWindow(HWND hwnd, Raster* out) {
  if (!out || !IsWindow(hwnd)) return false;
  HWND top = TopOf(hwnd);
  // Lets pending painting happen first, so the picture is up to date. It comes before the lock and
  // before any record is looked up, because painting may change windows.
  PaintTree(top);
  std::lock_guard<std::recursive_mutex> lk(Lock());
  Window* w = Find(hwnd);
  Raster* s = SurfaceOf(hwnd);
  if (!w || !s) return false;
  Window* t = Find(top);
  POINT base = WindowOrigin(t), o = WindowOrigin(w);
  int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
  // Emptied first, since Resize keeps the old pixels where the sizes overlap; parts beyond the
  // surface should come out white.
  out->Resize(0, 0, 0);
  out->Resize(std::max(0, W), std::max(0, H), 0xFFFFFFFFu);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int sx = o.x - base.x + x, sy = o.y - base.y + y;
      if (sx >= 0 && sy >= 0 && sx < s->width && sy < s->height) out->pixels[static_cast<size_t>(y) * W + x] = s->At(sx, sy);
    }
  return W > 0 && H > 0;
}

bool SaveWindowPng(HWND hwnd, const std::string& path, std::string* error) {
  Raster r;
  if (!CaptureWindow(hwnd, &r)) {
    if (error) *error = "not a window";
    return false;
  }
  return WritePng(r, path, error);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error) {
  Raster r;
  if (!BitmapRaster(bitmap, &r)) {
    if (error) *error = "not a bitmap";
    return false;
  }
  return WritePng(r, path, error);
}

// Lends the live surface, not a copy. It is given for top-level windows only; child windows answer
// null, as they share that surface.
const Raster* WindowSurface(HWND top) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  Window* w = Find(top);
  if (!w || !IsTopLevel(w)) return nullptr;
  return SurfaceOf(top);
}

// Stock objects are left out, so comparing two counts shows what was created and not freed in
// between. Contexts are included; icons and image lists are not.
size_t GdiObjectCount() {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  size_t n = 0;
  for (auto& [k, v] : G().objects)
    if (!v->stock) ++n;
  return n + G().dcs.size();
}

// A reference to the live list: EndPage appends to it and ClearPrintedPages empties it, so
// references to single pages do not last beyond those calls.
const std::vector<PrintedPage>& PrintedPages() { return G().printed; }
void ClearPrintedPages() {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  G().printed.clear();
}

}  // namespace parvane::gui

// ---- printing ----
int StartDoc(HDC hdc, const DOCINFO* info) {
  // A print job runs in this order: StartDoc, then StartPage, drawing and EndPage for each page,
  // then EndDoc. A context that is no printer, or is already printing, answers 0; job numbers
  // start at 1.
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || dc->kind != DcKind::Printer || dc->printing) return 0;
  dc->printing = true;
  dc->document = info && info->lpszDocName ? info->lpszDocName : "document";
  static int job = 0;
  return ++job;
}
int StartPage(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !dc->printing) return 0;
  // A fresh white page for each call, which is what gives Resolve a surface. A page begun earlier
  // but not ended is lost.
  dc->page = std::make_shared<Raster>();
  dc->page->Resize(dc->page_width, dc->page_height, 0xFFFFFFFFu);
  return 1;
}
int EndPage(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !dc->printing || !dc->page) return 0;
  int number = 1;
  // The number follows the highest one stored for the same document name, across jobs too. If
  // "Report" already has pages 1 and 2, the next is 3, even in a new job, so files do not
  // overwrite each other until the list is cleared.
  for (auto& p : G().printed)
    if (p.document == dc->document) number = std::max(number, p.number + 1);
  // Stores a copy, because the page itself is released below.
  G().printed.push_back({dc->document, number, *dc->page});
  if (const char* dir = std::getenv("PARVANE_PRINT_DIR"); dir && *dir) {
    std::string safe;
    // Characters other than letters, digits, "-" and "." become "_", so "My doc/1" gives
    // "My_doc_1" and a slash in a title does not lead into another directory.
    for (char c : dc->document) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    WritePng(*dc->page, std::string(dir) + "/" + safe + "-" + std::to_string(number) + ".png");
  }
  // Until the next StartPage the context has no surface, so stray drawing between pages does not
  // show up anywhere.
  dc->page.reset();
  return 1;
}
// A page that was not ended with EndPage is dropped and does not appear among the printed ones.
int EndDoc(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lk(Lock());
  DeviceContext* dc = FindDc(hdc);
  if (!dc || !dc->printing) return 0;
  dc->printing = false;
  dc->page.reset();
  return 1;
}
// Pages already ended stay in the list; only the one in progress is thrown away.
int AbortDoc(HDC hdc) { return EndDoc(hdc); }
