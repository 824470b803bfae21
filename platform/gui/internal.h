// Inside the window system: the window table, drawing objects and device
// contexts shared by its files. Not for callers.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/gui/gdi.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace parvane::gui::detail {

std::recursive_mutex& Lock();

struct WndClassRec {
  WNDCLASS wc{};
  std::string name;
  std::string menu_name;
  HINSTANCE instance = nullptr;
  std::vector<uintptr_t> extra;
};

struct ScrollState {
  int min = 0, max = 0, pos = 0, track = 0;
  UINT page = 0;
  bool tracking = false;
  bool shown = true;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WndClassRec> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, ex_style = 0;
  RECT rect{};     // screen for top-level windows, parent client for children
  RECT client{};   // client rectangle relative to the window's own top-left corner
  HWND parent = nullptr, owner = nullptr;
  std::vector<HWND> children;  // front to back
  LONG_PTR id = 0, user_data = 0;
  HINSTANCE instance = nullptr;
  std::string text;
  std::vector<LONG_PTR> extra;
  std::map<std::string, HANDLE> props;
  std::thread::id thread;
  HMENU menu = nullptr;
  bool destroying = false;
  bool created = false;
  // Invalid area in client coordinates.
  bool invalid = false;
  RECT update{};
  bool erase = false;
  bool ncpaint = false;
  ScrollState hscroll, vscroll;
  WINDOWPLACEMENT normal{};  // the restored placement when iconic or zoomed
  bool zoomed = false, iconic = false;
  std::unique_ptr<Raster> surface;  // top-level windows only
};

Window* Find(HWND hwnd);  // null for stale handles (call under Lock)
HWND TopOf(HWND hwnd);    // the top-level ancestor
// Screen position of the window's top-left corner and client origin.
POINT WindowOrigin(const Window* w);
POINT ClientOrigin(const Window* w);
// Visible part of the window's client (or whole window) area in the
// top-level surface's coordinates; empty when hidden.
RECT VisibleRect(const Window* w, bool whole_window);
void RecalcClient(Window* w);
Raster* SurfaceOf(HWND hwnd);
void NotifyPainted(HWND top);
// Paints every invalid window of the tree under `top` now.
void PaintTree(HWND top);
void DrawNonClient(HWND hwnd, HDC dc);
// The menu bar of a top-level window, drawn into its window DC (menu.cpp).
void DrawMenuBar(HWND hwnd, HDC dc, const RECT& bar);
// Scroll-bar geometry in window coordinates (window.cpp).
bool ScrollBarRects(Window* w, int bar, RECT* whole, RECT* thumb);
int ThumbPosition(Window* w, int bar, int coord);
ScrollState* ControlBar(HWND hwnd);
bool IsTopLevel(const Window* w);

// ---- drawing objects ----
enum class ObjKind { Pen, Brush, Font, Bitmap, Region, Palette };
struct GdiObject {
  ObjKind kind;
  bool stock = false;
  LOGPEN pen{};
  LOGBRUSH brush{};
  Raster pattern;  // 8 x 8 for pattern brushes, hatches alike
  LOGFONT font{};
  std::shared_ptr<Raster> bitmap;  // pixels of a bitmap (shared by DIB sections)
  int bits_per_pixel = 32;
  void* dib_bits = nullptr;  // caller-visible pixels of a DIB section
  BITMAPINFOHEADER dib_header{};
  std::vector<RGBQUAD> dib_colors;
  RECT region{};
  std::vector<PALETTEENTRY> palette;
  int selected = 0;  // device contexts holding it
};
GdiObject* FindObject(HGDIOBJ h);
// Before reading a DIB section's raster, pull the caller's bits in; after
// drawing into it, push the raster back.
void SyncDibIn(GdiObject* bitmap);
void SyncDibOut(GdiObject* bitmap);

enum class DcKind { Window, Memory, Printer, Info };
struct DcState {
  int map_mode = MM_TEXT;
  POINT win_org{0, 0}, view_org{0, 0};
  SIZE win_ext{1, 1}, view_ext{1, 1};
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text_color = 0, bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT text_align = 0;
  int rop2 = R2_COPYPEN;
  POINT pos{0, 0};
  POINT brush_org{0, 0};
  bool has_clip = false;
  RECT clip{};  // device coordinates
  int stretch_mode = BLACKONWHITE;
};
struct DeviceContext {
  HDC handle = nullptr;
  DcKind kind = DcKind::Window;
  HWND hwnd = nullptr;
  bool whole_window = false;
  bool paint = false;
  int dpi_x = 96, dpi_y = 96;
  // Printer contexts draw into their current page.
  std::shared_ptr<Raster> page;
  int page_width = 0, page_height = 0;
  bool printing = false;
  std::string document;
  DcState s;
  std::vector<DcState> saved;
};
DeviceContext* FindDc(HDC h);

// A resolved drawing target: the raster, the device origin inside it and
// the rectangle (in raster coordinates) drawing must stay within.
struct Target {
  Raster* raster = nullptr;
  GdiObject* dib = nullptr;
  POINT origin{0, 0};
  RECT limit{0, 0, 0, 0};
  bool ok() const { return raster && limit.right > limit.left && limit.bottom > limit.top; }
};
Target Resolve(DeviceContext* dc);
void Finish(Target& t);  // writes DIB sections back

// Logical to device and back, with the DC's mapping.
POINT ToDevice(const DcState& s, int x, int y);
POINT ToLogical(const DcState& s, int x, int y);
int ScaleX(const DcState& s, int len);  // a logical length along x in device units
int ScaleY(const DcState& s, int len);

// Raster primitives in raster coordinates, clipped to the limit.
void FillSpan(Target& t, RECT r, uint32_t px);
void InvertSpan(Target& t, RECT r);
void BlendPixel(Target& t, int x, int y, uint32_t px, int alpha);
void PutPixel(Target& t, int x, int y, uint32_t px, int rop2 = R2_COPYPEN);
void BrushFill(DeviceContext* dc, Target& t, RECT device, HBRUSH brush, DWORD rop = PATCOPY);

HFONT DefaultFont();
COLORREF BrushColor(HBRUSH brush);

// Icons and image lists.
struct IconRec {
  Raster image;  // alpha 0 where transparent
  bool shared = false;
};
IconRec* FindIcon(HICON h);
void DrawRaster(DeviceContext* dc, const Raster& img, int x, int y, int w, int h, bool alpha);

}  // namespace parvane::gui::detail
