/*
 * Implements a window system inside the process: windows live in one shared State table, and
 * messages, invalidation, painting, timers, input and scroll bars are worked out from it.
 * CreateWindowEx enters a window and SendMessage calls its procedure directly, while PostMessage
 * and the simulated input near the end fill the owning thread's queue, which PeekMessage and
 * GetMessage read and DispatchMessage sends on. Changes of geometry or visibility mark windows,
 * and drawing follows when WM_PAINT is fetched or PaintTree or UpdateWindow runs. The recursive
 * Lock() guards the shared state and is released here before a window procedure or hook runs. Such
 * a call may destroy windows, so a Window pointer must be looked up again with Find afterwards.
 */
#include "platform/gui/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <strings.h>
#include <unordered_map>
#include "platform/base/clock.h"
#include "platform/base/resources.h"
#include "platform/gui/internal.h"

namespace parvane::gui::detail {

// Guards State. It has to be recursive because code holding it calls functions that lock again:
// SetClassLongPtr calls GetClassLongPtr, and FindPaintable calls IsChild.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// The posted messages of one thread, under a mutex of their own. Fetch takes Lock() while it holds
// this mutex, so code that already holds Lock() must not take it: two threads locking in opposite
// orders would deadlock.
struct ThreadQueue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<MSG> posted;
  // Quitting is a flag and not a queued message, so Fetch can hand out matching posted messages
  // first and make WM_QUIT afterwards.
  bool quit = false;
  int quit_code = 0;
};

// A repeating timer. No message is queued when it expires; Fetch compares `due` with the clock and
// makes a WM_TIMER on demand for the thread recorded here.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  // Next expiry in milliseconds on the clock that Now() reads.
  uint64_t due;
  std::thread::id thread;
};

// The state shared by all threads. Windows refer to each other by handle and not by pointer, so a
// handle whose window has gone simply fails in Find.
struct State {
  // Owns the windows, keyed by the numeric value of the handle. Erasing an entry frees the Window.
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_levels;  // front to back
  // Shared records: a window keeps its class alive after UnregisterClass has removed the entry
  // here.
  std::map<std::string, std::shared_ptr<WndClassRec>> classes;  // lower-case names
  std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
  std::vector<Timer> timers;
  // Grows by 16 for each window created and is not lowered again, which is what keeps handles from
  // being reused.
  uintptr_t next_handle = 0x10000;
  // Source of ids for timers without a window, where the id passed to SetTimer is ignored.
  UINT_PTR next_timer_id = 0x7FFF0001;
  // How many of the coming SetTimer calls are to report failure; set by FailNextTimers and counted
  // down by SetTimer.
  int fail_timers = 0;
  HWND capture = nullptr, focus = nullptr, active = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursor_pos{0, 0};
  BYTE keys[256] = {};       // as the queue has seen them (GetKeyState)
  BYTE async_keys[256] = {}; // as they are now (GetAsyncKeyState)
  // Requests recorded by WinHelp, in order of arrival.
  std::vector<parvane::gui::HelpRequest> help;
  std::function<void(HWND)> paint_observer;
  // Called with false before a message is fetched and with true before a wait; answering true to
  // the latter skips the wait.
  std::function<bool(bool)> idle_hook;
  // Scroll-bar thumb being dragged with the mouse.
  HWND track_hwnd = nullptr;
  int track_bar = 0;
  int track_grab = 0;  // offset of the grab point inside the thumb
  // Double clicks.
  HWND last_down_hwnd = nullptr;
  // Holds the button-down message code, not a virtual key.
  int last_down_button = 0;
  uint64_t last_down_time = 0;
  POINT last_down_pt{0, 0};
};

State& S() {
  static State* s = new State;  // lives until exit: windows may outlive statics
  return *s;
}

// Makes the lookup key for class names. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF, which plain char can yield for bytes above 127.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Zero means that no id has been given yet; GetCurrentThreadId assigns one on first use, starting
// from 1.
thread_local DWORD t_thread_id = 0;
std::atomic<DWORD> g_next_thread_id{1};
// The message last returned by PeekMessage on this thread, kept for GetMessageTime and
// GetMessagePos.
thread_local MSG t_last_msg{};
// Depth of nested SendMessage calls on this thread; a counter, because a procedure may send
// further messages before it returns.
thread_local int t_in_send = 0;
// Per thread, so a hook sees the windows created by the thread that installed it and needs no
// lock.
thread_local std::function<void(HWND)> t_create_hook;

// Makes the queue on first use, so a message can be posted to a thread that has not fetched yet.
// The shared pointer lets the caller go on using the queue after Lock() is released, which it must
// do before locking the queue itself.
std::shared_ptr<ThreadQueue> QueueFor(std::thread::id id) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto& q = S().queues[id];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

// Goes through the replaceable clock, so timers and double clicks follow whatever clock is current
// and not necessarily real time.
uint64_t Now() { return parvane::CurrentClock().TickMilliseconds(); }

}  // namespace

// Takes no lock itself: callers that share state with other threads hold Lock(). The pointer stays
// good until SendNcDestroy erases the window, so it must not be kept across a SendMessage.
Window* Find(HWND hwnd) {
  auto& w = S().windows;
  auto it = w.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == w.end() || !it->second) return nullptr;
  return it->second.get();
}

// WS_CHILD alone does not decide it: a window with that style but no parent also counts as
// top-level. An owned popup has an owner and no parent, so it is top-level too.
bool IsTopLevel(const Window* w) { return !(w->style & WS_CHILD) || !w->parent; }

// Climbs the parent links. The result is null when the handle or one of its ancestors is unknown.
HWND TopOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && !IsTopLevel(w)) w = Find(w->parent);
  return w ? w->handle : nullptr;
}

// Screen position of the window's upper left corner. A child's rect is relative to its parent's
// client area, so this and ClientOrigin call each other up to the top-level window. With a
// top-level at (100, 50), a client offset of (4, 22) and a child at (10, 5), the child's origin is
// (114, 77).
POINT WindowOrigin(const Window* w) {
  if (IsTopLevel(w)) return {w->rect.left, w->rect.top};
  Window* p = Find(w->parent);
  POINT o = p ? ClientOrigin(p) : POINT{0, 0};
  return {o.x + w->rect.left, o.y + w->rect.top};
}

// The `client` rectangle is relative to the window's own corner, not to the screen or the parent,
// so it is added to the window origin.
POINT ClientOrigin(const Window* w) {
  POINT o = WindowOrigin(w);
  return {o.x + w->client.left, o.y + w->client.top};
}

// The part of a window that can be drawn on, in coordinates of its top-level window's surface.
// Starting from the window or its client area, it is cut down by each ancestor's client area and
// last by the surface; a hidden window anywhere on the way makes it empty. Siblings lying in front
// are not subtracted.
RECT VisibleRect(const Window* w, bool whole_window) {
  RECT empty{0, 0, 0, 0};
  if (!(w->style & WS_VISIBLE)) return empty;
  HWND top = TopOf(w->handle);
  Window* t = Find(top);
  if (!t) return empty;
  // Subtracting the top-level origin turns screen coordinates into surface coordinates, where the
  // top-level window's corner is (0, 0).
  POINT base = WindowOrigin(t);
  POINT o = whole_window ? WindowOrigin(w) : ClientOrigin(w);
  RECT r;
  if (whole_window)
    r = {o.x - base.x, o.y - base.y, o.x - base.x + (w->rect.right - w->rect.left),
         o.y - base.y + (w->rect.bottom - w->rect.top)};
  else
    r = {o.x - base.x, o.y - base.y, o.x - base.x + (w->client.right - w->client.left),
         o.y - base.y + (w->client.bottom - w->client.top)};
  // Clip to every ancestor's client area.
  const Window* c = w;
  while (!IsTopLevel(c)) {
    Window* p = Find(c->parent);
    if (!p || !(p->style & WS_VISIBLE)) return empty;
    POINT po = ClientOrigin(p);
    RECT pr{po.x - base.x, po.y - base.y, po.x - base.x + (p->client.right - p->client.left),
            po.y - base.y + (p->client.bottom - p->client.top)};
    RECT out;
    if (!IntersectRect(&out, &r, &pr)) return empty;
    r = out;
    c = p;
  }
  // The surface covers the whole top-level window including its frame, so even a top-level
  // window's own rectangle is clipped to it.
  RECT surf{0, 0, t->rect.right - t->rect.left, t->rect.bottom - t->rect.top};
  RECT out;
  if (!IntersectRect(&out, &r, &surf)) return empty;
  return out;
}

// Child windows have no surface of their own: a whole tree draws into the raster of its top-level
// window. The raster is made on first use and resized when the window's size differs. The window
// owns it, so callers must not delete it.
Raster* SurfaceOf(HWND hwnd) {
  Window* t = Find(TopOf(hwnd));
  if (!t) return nullptr;
  int w = std::max<LONG>(0, t->rect.right - t->rect.left);
  int h = std::max<LONG>(0, t->rect.bottom - t->rect.top);
  if (!t->surface) t->surface = std::make_unique<Raster>();
  if (t->surface->width != w || t->surface->height != h) t->surface->Resize(w, h, 0xFFFFFFFFu);
  return t->surface.get();
}

// The observer is copied under the lock and called after its release, so it may use the window
// functions freely and may even replace itself.
void NotifyPainted(HWND top) {
  std::function<void(HWND)> obs;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    obs = S().paint_observer;
  }
  if (obs) obs(top);
}

// Asks the procedure for the client area through WM_NCCALCSIZE, passing the window rectangle and
// getting it back shrunk, then stores the result relative to the window's corner. It sends a
// message, so call it without holding Lock().
void RecalcClient(Window* w) {
  RECT r = w->rect;
  SendMessage(w->handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  if (!Find(w->handle)) return;
  w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left,
               r.bottom - w->rect.top};
  // A window smaller than its frame would get a negative client size. With 4 units of frame on
  // each side of a 5 unit wide window, left is 4 and right is 1; right is raised to 4 for a width
  // of zero.
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
}

namespace {

// Default frame widths for a style.
RECT Insets(DWORD style, DWORD ex_style, bool has_menu) {
  RECT in{0, 0, 0, 0};
  auto add = [&](int n) {
    in.left += n;
    in.top += n;
    in.right += n;
    in.bottom += n;
  };
  // Only one of these base borders applies, the thickest first, while the client and static edges
  // below are added on top of it.
  if (style & WS_THICKFRAME)
    add(4);
  else if ((style & WS_CAPTION) == WS_DLGFRAME || (style & WS_CAPTION) == WS_CAPTION ||
           (ex_style & WS_EX_DLGMODALFRAME))
    add(3);
  else if (style & WS_BORDER)
    add(1);
  if (ex_style & WS_EX_CLIENTEDGE) add(2);
  if (ex_style & WS_EX_STATICEDGE) add(1);
  // WS_CAPTION consists of two bits, one of which is WS_BORDER, so the whole mask must be
  // compared. Testing for a non-zero result would take a merely bordered window for a captioned
  // one.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += (ex_style & WS_EX_TOOLWINDOW) ? 15 : 18;
  if (has_menu) in.top += 19;
  if (style & WS_VSCROLL) in.right += 16;
  if (style & WS_HSCROLL) in.bottom += 16;
  return in;
}

// Invalidation: an area of a window (client coordinates) and, because
// parents paint before and under their children, the same area of every
// descendant and of every window painted later over it.
void MarkInvalid(Window* w, const RECT& client_area, bool erase) {
  RECT full{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r;
  if (!IntersectRect(&r, &client_area, &full)) return;
  if (w->invalid) {
    RECT u;
    UnionRect(&u, &w->update, &r);
    w->update = u;
  } else {
    w->update = r;
    w->invalid = true;
  }
  // Once asked for, erasing stays asked for: a later invalidation without erase does not withdraw
  // it before the window is painted or validated.
  if (erase) w->erase = true;
}

// Works in screen coordinates so that one area can be handed down the tree. It is narrowed to each
// child's window rectangle before recursing, so grandchildren outside that rectangle are left
// alone.
void InvalidateDescendants(Window* w, const RECT& screen_area, bool erase) {
  for (HWND ch : w->children) {
    Window* c = Find(ch);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    POINT wo = WindowOrigin(c);
    RECT wr{wo.x, wo.y, wo.x + (c->rect.right - c->rect.left), wo.y + (c->rect.bottom - c->rect.top)};
    RECT hit;
    if (!IntersectRect(&hit, &wr, &screen_area)) continue;
    // There is no record of which part of a frame is damaged, so touching the window at all has
    // its whole frame redrawn.
    c->ncpaint = true;
    POINT co = ClientOrigin(c);
    RECT local{hit.left - co.x, hit.top - co.y, hit.right - co.x, hit.bottom - co.y};
    MarkInvalid(c, local, erase);
    InvalidateDescendants(c, hit, erase);
  }
}

// Since a tree shares one surface, repainting a window draws over whatever lies above it. The area
// is therefore also marked in its descendants, in the siblings in front of it, and in those in
// front of each ancestor. `frame` concerns this window alone.
void InvalidateScreenArea(Window* w, const RECT& screen_area, bool erase, bool frame) {
  POINT co = ClientOrigin(w);
  RECT local{screen_area.left - co.x, screen_area.top - co.y, screen_area.right - co.x,
             screen_area.bottom - co.y};
  if (frame) w->ncpaint = true;
  MarkInvalid(w, local, erase);
  InvalidateDescendants(w, screen_area, erase);
  // Siblings in front of this window, and of each of its ancestors.
  Window* c = w;
  while (!IsTopLevel(c)) {
    Window* p = Find(c->parent);
    if (!p) break;
    for (HWND sib : p->children) {
      // The children list runs front to back, so what comes before this window is in front of it.
      // Those behind are painted earlier and need no repeat.
      if (sib == c->handle) break;  // only those in front
      Window* s = Find(sib);
      if (!s || !(s->style & WS_VISIBLE)) continue;
      POINT so = WindowOrigin(s);
      RECT sr{so.x, so.y, so.x + (s->rect.right - s->rect.left), so.y + (s->rect.bottom - s->rect.top)};
      RECT hit;
      if (!IntersectRect(&hit, &sr, &screen_area)) continue;
      s->ncpaint = true;
      POINT sco = ClientOrigin(s);
      RECT sl{hit.left - sco.x, hit.top - sco.y, hit.right - sco.x, hit.bottom - sco.y};
      MarkInvalid(s, sl, erase);
      InvalidateDescendants(s, hit, erase);
    }
    // The climb goes on with the same screen area, because an ancestor's sibling can cover this
    // window just as its own siblings can.
    c = p;
  }
}

// The window rectangle, frame included, in screen coordinates.
RECT ScreenRectOf(const Window* w) {
  POINT o = WindowOrigin(w);
  return {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// The area a hidden, moved or destroyed window leaves behind is repainted
// by its parent (and whatever lies over it).
void ExposeArea(Window* w) {
  if (IsTopLevel(w)) return;
  Window* p = Find(w->parent);
  if (!p) return;
  InvalidateScreenArea(p, ScreenRectOf(w), true, false);
}

// Marks frame and client area together with everything that lies over them. Hidden windows can be
// marked as well; FindPaintable passes over them until they are shown.
void InvalidateWhole(Window* w, bool erase) {
  w->ncpaint = true;
  InvalidateScreenArea(w, ScreenRectOf(w), erase, true);
}

// True only if the chain reaches a top-level window with each window on it visible; a broken
// parent link counts as not visible.
bool AncestorsVisible(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (IsTopLevel(w)) return true;
    w = Find(w->parent);
  }
  return false;
}

// The first window of this thread that needs painting: parents before
// children, children back to front.
Window* FindPaintable(Window* w, std::thread::id thread, HWND filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if ((w->invalid || w->ncpaint) && w->thread == thread &&
      (!filter || filter == w->handle || IsChild(filter, w->handle)))
    return w;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = Find(*it);
    if (!c) continue;
    if (Window* f = FindPaintable(c, thread, filter)) return f;
  }
  return nullptr;
}

// Looks at the calling thread's windows only, as each thread paints its own. Returns null when
// nothing is pending.
Window* NextPaintable(HWND filter) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto tid = std::this_thread::get_id();
  auto tops = S().top_levels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* t = Find(*it);
    if (!t) continue;
    if (Window* f = FindPaintable(t, tid, filter)) return f;
  }
  return nullptr;
}

// Drops the handle from a list, doing nothing if it is not there; the window itself is not
// touched.
void RemoveFrom(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

}  // namespace

// Paints everything pending under a top-level window without going through a message queue. The
// search starts from the top again after each window, since a procedure may invalidate, create or
// destroy others. It looks for windows belonging to the top-level window's thread, whichever
// thread calls.
void PaintTree(HWND top) {
  // The bound ends the loop if procedures keep invalidating windows for ever.
  for (int guard = 0; guard < 100000; ++guard) {
    Window* w = nullptr;
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* t = Find(top);
      if (!t) return;
      w = FindPaintable(t, t->thread, nullptr);
      if (!w) return;
    }
    HWND h = w->handle;
    if (!w->invalid) {
      // Only the frame needs drawing.
      w->ncpaint = false;
      SendMessage(h, WM_NCPAINT, 1, 0);
      continue;
    }
    SendMessage(h, WM_PAINT, 0, 0);
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* again = Find(h)) {  // a procedure that ignores WM_PAINT must not loop
      again->invalid = false;
      again->ncpaint = false;
      again->erase = false;
    }
  }
}

}  // namespace parvane::gui::detail

using namespace parvane::gui::detail;

// ---- rectangles ----
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = p / c, r = p % c;
  // Round half away from zero.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<int64_t>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
// Stores the edges as given; they are neither swapped nor checked for order.
BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// A null pointer and a rectangle with reversed edges both count as empty.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} holds (9, 9) but
// not (10, 10). Adjoining rectangles thus have no point in common.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink, and may turn the edges round: {0, 0, 10, 10} by -6 becomes {6, 6, 4,
// 4}, which IsRectEmpty treats as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The result is built in a local first, so `d` may be the same rectangle as `a` or `b`. Rectangles
// that merely touch do not intersect; `d` is then zeroed and FALSE returned.
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *d = {0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
// Gives the smallest rectangle around both. An empty input is left out, as its coordinates would
// otherwise stretch the result: {0, 0, 0, 0} joined with {50, 50, 60, 60} stays {50, 50, 60, 60}.
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *d = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

// Fixed figures for a 1280 by 1024 screen. Frame, caption, menu and scroll-bar sizes have to match
// Insets and ScrollBarRects. An unknown index yields 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return 1280;
    case SM_CYSCREEN: return 1024;
    case SM_CYFULLSCREEN: return 1024 - 18;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

// ---- classes ----
ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::string key = Lower(wc->lpszClassName);
  if (S().classes.count(key)) return 0;  // already registered
  auto rec = std::make_shared<WndClassRec>();
  rec->wc = *wc;
  rec->name = wc->lpszClassName;
  rec->instance = wc->hInstance;
  // The menu name may be a resource number carried in the pointer. Such a value must not be read
  // as a string and stays in `wc` as it is.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) rec->menu_name = wc->lpszMenuName;
  // Points the stored structure at the record's own copy. The record lives on the heap behind a
  // shared pointer, so the address holds as long as the record does.
  rec->wc.lpszClassName = rec->name.c_str();
  if (!rec->menu_name.empty()) rec->wc.lpszMenuName = rec->menu_name.c_str();
  // Extra bytes are kept in 8-byte slots, rounded up: 10 bytes give (10 + 7) / 8 = 2 slots. A
  // negative count is taken as 0.
  rec->extra.assign(static_cast<size_t>(std::max(0, wc->cbClsExtra) + 7) / 8, 0);
  S().classes[key] = rec;
  // The counter is protected by the lock held here. The atom is not stored, so to callers in this
  // code it means no more than success.
  static ATOM next = 0xC000;
  return next++;
}

// Removes the name only. Existing windows share the record and go on working, and the name can be
// registered anew.
BOOL UnregisterClass(const char* name, HINSTANCE) {
  if (!name) return FALSE;
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().classes.erase(Lower(name)) ? TRUE : FALSE;
}

namespace parvane::gui::detail {
// Built-in control classes register themselves on first use.
void EnsureControlClasses();
}

BOOL GetClassInfo(HINSTANCE, const char* name, WNDCLASS* out) {
  if (!name || !out) return FALSE;
  // Called before locking, so that a lookup of a built-in class succeeds even if no window has
  // been created yet.
  EnsureControlClasses();
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto it = S().classes.find(Lower(name));
  if (it == S().classes.end()) return FALSE;
  *out = it->second->wc;
  return TRUE;
}

// Returns the name in the case it was registered with, cut to fit. A size of 4 for "Button" stores
// "But" with its terminator and returns 3.
int GetClassName(HWND hwnd, char* buffer, int size) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  std::string n = w->cls->name;
  int len = std::min<int>(static_cast<int>(n.size()), size - 1);
  std::memcpy(buffer, n.data(), len);
  buffer[len] = 0;
  return len;
}

// The named indices are negative; from 0 upward the index is a byte offset into the class's extra
// storage, so 8 means slot 1. An index outside both gives 0.
uintptr_t GetClassLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto& wc = w->cls->wc;
  switch (index) {
    case GCL_STYLE: return wc.style;
    case GCLP_HBRBACKGROUND: return reinterpret_cast<uintptr_t>(wc.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<uintptr_t>(wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<uintptr_t>(wc.hIcon);
    case GCLP_WNDPROC: return reinterpret_cast<uintptr_t>(wc.lpfnWndProc);
    default:
      if (index >= 0 && static_cast<size_t>(index / 8) < w->cls->extra.size()) return w->cls->extra[index / 8];
      return 0;
  }
}

// Changes the shared class record and so affects existing windows of the class, with one
// exception: the procedure was copied into each window at creation, so a new one reaches later
// windows only. Returns the former value.
uintptr_t SetClassLongPtr(HWND hwnd, int index, uintptr_t value) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto& wc = w->cls->wc;
  uintptr_t old = GetClassLongPtr(hwnd, index);
  switch (index) {
    case GCL_STYLE: wc.style = static_cast<UINT>(value); break;
    case GCLP_HBRBACKGROUND: wc.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: wc.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: wc.hIcon = reinterpret_cast<HICON>(value); break;
    case GCLP_WNDPROC: wc.lpfnWndProc = reinterpret_cast<WNDPROC>(value); break;
    default:
      if (index >= 0 && static_cast<size_t>(index / 8) < w->cls->extra.size()) w->cls->extra[index / 8] = value;
      break;
  }
  return old;
}

// ---- windows ----
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                    void* param) {
  if (!class_name) return nullptr;
  EnsureControlClasses();
  Window* w = nullptr;
  HWND h = nullptr;
  std::shared_ptr<WndClassRec> cls;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().classes.find(Lower(class_name));
    if (it == S().classes.end()) return nullptr;
    cls = it->second;
    // A child must have a living parent. For other windows the parent is optional, but a handle
    // that is given has to be valid.
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    if (parent && !Find(parent)) return nullptr;
    auto win = std::make_unique<Window>();
    w = win.get();
    h = reinterpret_cast<HWND>(S().next_handle);
    S().next_handle += 16;
    w->handle = h;
    w->cls = cls;
    // Each window has its own copy of the procedure, so that SetWindowLongPtr can replace it for
    // one window.
    w->proc = cls->wc.lpfnWndProc;
    // Created hidden whatever the caller asked. The ShowWindow call at the end then sees a real
    // change and does the notifying, invalidating and activating.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->instance = instance;
    w->thread = std::this_thread::get_id();
    // One slot more than the rounded-up size, so even a class with no extra bytes gives its
    // windows one slot, reachable at index 0.
    w->extra.assign(static_cast<size_t>(std::max(0, cls->wc.cbWndExtra) + 7) / 8 + 1, 0);
    // A default in x decides for both coordinates and y is then ignored; likewise a default width
    // sets the height too.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 400;
      height = 300;
    }
    if (style & WS_CHILD) {
      w->parent = parent;
      // For a child the menu argument carries its numeric id.
      w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
    } else {
      // The owner is taken to be a top-level window, so a child passed as parent is replaced by
      // the window at the root of its tree.
      w->owner = parent ? TopOf(parent) : nullptr;
      w->menu = menu_or_id;
    }
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    // Moving the unique_ptr leaves the object where it is, so `w` remains usable below.
    S().windows[reinterpret_cast<uintptr_t>(h)] = std::move(win);
    // A new child goes behind its existing siblings, while a new top-level window goes in front of
    // the others.
    if (style & WS_CHILD)
      Find(parent)->children.push_back(h);
    else
      S().top_levels.insert(S().top_levels.begin(), h);
    w->hscroll.shown = (style & WS_HSCROLL) != 0;
    w->vscroll.shown = (style & WS_VSCROLL) != 0;
  }
  // Runs once the window can be found but before it has had a message, so the hook can still
  // replace its procedure and catch WM_NCCREATE.
  if (t_create_hook) t_create_hook(h);
  CREATESTRUCT cs{param, instance, menu_or_id, parent, height, width, y, x,
                  static_cast<LONG>(style), title, class_name, ex_style};
  // A zero answer refuses the window. SendMessage also returns 0 if the hook has already destroyed
  // it, and DestroyWindow then finds nothing to do.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  // The client area has to be known before WM_CREATE, where handlers commonly lay out children
  // from it.
  RecalcClient(Find(h));
  // Here -1 is the refusal, unlike WM_NCCREATE, which refuses with 0.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  Find(h)->created = true;
  {
    Window* cw = Find(h);
    SendMessage(h, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(cw->client.right - cw->client.left, cw->client.bottom - cw->client.top));
    // Looked up again because the WM_SIZE handler may have destroyed the window.
    cw = Find(h);
    if (cw) {
      POINT co = cw->rect.left == 0 && cw->rect.top == 0 ? POINT{cw->client.left, cw->client.top}
                                                        : POINT{cw->rect.left + cw->client.left,
                                                                cw->rect.top + cw->client.top};
      SendMessage(h, WM_MOVE, 0, MAKELPARAM(co.x, co.y));
    }
  }
  if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY) && IsWindow(parent))
    SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(reinterpret_cast<LONG_PTR>(menu_or_id))),
                reinterpret_cast<LPARAM>(h));
  if ((style & WS_VISIBLE) && IsWindow(h)) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, class_name, title, style, x, y, width, height, parent, menu, instance,
                        param);
}

namespace {
// Tells a window before its children, so a parent can still reach them while it handles
// WM_DESTROY. The child list is copied, as handlers may change it.
void SendDestroy(HWND h) {
  SendMessage(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(h)) kids = w->children;
  }
  for (HWND k : kids)
    if (IsWindow(k)) SendDestroy(k);
}
// Works from the leaves up: the children are told and removed first, then the window itself. The
// entry in the tables goes only after WM_NCDESTROY has returned, so the handle is valid throughout
// that message.
void SendNcDestroy(HWND h) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(h)) kids = w->children;
  }
  for (HWND k : kids)
    if (IsWindow(k)) SendNcDestroy(k);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(h);
  if (!w) return;
  // Everything that still names the handle is cleared before the window is freed, so no timer,
  // focus, capture or drag is left pointing to it.
  auto& s = S();
  if (w->parent)
    if (Window* p = Find(w->parent)) RemoveFrom(p->children, h);
  RemoveFrom(s.top_levels, h);
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                [&](const Timer& t) { return t.hwnd == h; }),
                 s.timers.end());
  if (s.focus == h) s.focus = nullptr;
  if (s.active == h) s.active = nullptr;
  if (s.capture == h) s.capture = nullptr;
  if (s.track_hwnd == h) s.track_hwnd = nullptr;
  if (s.last_down_hwnd == h) s.last_down_hwnd = nullptr;
  // Has to come last, as it frees the Window that `w` points to.
  s.windows.erase(reinterpret_cast<uintptr_t>(h));
}
}  // namespace

// Runs in stages: owned windows go first, then focus and capture are taken away, the parent is
// told, and WM_DESTROY goes down the tree before WM_NCDESTROY comes up. Messages are sent between
// locked sections, so the window is looked up afresh in each.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND parent = nullptr;
  bool child = false;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    // A second call from a handler during destruction returns TRUE and does nothing, which stops
    // endless recursion.
    if (!w || w->destroying) return w ? TRUE : FALSE;
    w->destroying = true;
    // Collected first because destroying an owned window erases it from this map, which would
    // invalidate the iteration.
    for (auto& [k, v] : S().windows)
      if (v && v->owner == hwnd) owned.push_back(v->handle);
    child = !IsTopLevel(w);
    parent = w->parent;
    // Done while the window is still linked to its parent and has its rectangle, both of which
    // ExposeArea needs.
    if (w->style & WS_VISIBLE) ExposeArea(w);
  }
  for (HWND o : owned) DestroyWindow(o);
  {
    // Focus is cleared without WM_KILLFOCUS, whereas losing the capture is announced with
    // WM_CAPTURECHANGED.
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto& s = S();
    // Focus and capture inside the window go away with it.
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) {
      HWND f = s.focus;
      s.focus = nullptr;
      (void)f;
    }
  }
  HWND cap = GetCapture();
  if (cap && (cap == hwnd || IsChild(hwnd, cap))) ReleaseCapture();
  if (child && IsWindow(parent)) {
    Window* w = Find(hwnd);
    if (w && !(w->ex_style & WS_EX_NOPARENTNOTIFY))
      SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(w->id)),
                  reinterpret_cast<LPARAM>(hwnd));
  }
  if (IsWindow(hwnd)) {
    // Hidden before WM_DESTROY goes out, so no handler that causes painting draws the dying window
    // or its children again.
    Find(hwnd)->style &= ~WS_VISIBLE;
    SendDestroy(hwnd);
  }
  if (IsWindow(hwnd)) SendNcDestroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return Find(hwnd) ? TRUE : FALSE;
}

// True for descendants at any depth, but not for the window itself. The climb ends at a top-level
// window, so an owned popup is not a child of its owner.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  while (w && !IsTopLevel(w)) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Gives the parent of a child and the owner of a popup. A window with neither style gets null even
// if it has an owner.
HWND GetParent(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves a window between the child lists and the top-level list, in front in both cases. Formerly
// top-level windows yield GetDesktopWindow(), which is null here.
HWND SetParent(HWND hwnd, HWND parent) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || (parent && !Find(parent)) || parent == hwnd) return nullptr;
  HWND old = w->parent ? w->parent : GetDesktopWindow();
  // Must precede the unlinking, since the old parent is the one to repaint the uncovered area.
  if (w->style & WS_VISIBLE) ExposeArea(w);
  if (w->parent) {
    if (Window* p = Find(w->parent)) RemoveFrom(p->children, hwnd);
  } else {
    RemoveFrom(S().top_levels, hwnd);
  }
  if (parent) {
    w->parent = parent;
    Find(parent)->children.insert(Find(parent)->children.begin(), hwnd);
    if (!(w->style & WS_CHILD)) w->style |= 0;  // keeps its own style bits
    if (!(w->style & WS_CHILD)) {
      // A top-level window given a parent becomes its child in place.
      w->style = (w->style & ~WS_POPUP) | WS_CHILD;
    }
  } else {
    w->parent = nullptr;
    w->style &= ~WS_CHILD;
    S().top_levels.insert(S().top_levels.begin(), hwnd);
  }
  // As a child the window draws into its new root's surface, and as a top-level window it gets a
  // new one from SurfaceOf when next needed.
  w->surface.reset();
  if (w->style & WS_VISIBLE) InvalidateWhole(w, true);
  return old;
}

// GA_ROOTOWNER goes on from the root of the tree through the owners, so for a dialog it arrives at
// the outermost owning window. Flags other than the two tested give the root of the tree.
HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return IsTopLevel(w) ? GetDesktopWindow() : w->parent;
  HWND top = TopOf(hwnd);
  if (flags == GA_ROOTOWNER) {
    Window* t = Find(top);
    while (t && t->owner && Find(t->owner)) t = Find(t->owner);
    return t ? t->handle : nullptr;
  }
  return top;
}

// Both the child lists and the top-level list run front to back, so GW_HWNDNEXT is the window just
// behind and GW_HWNDPREV the one just in front. At either end the answer is null.
HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  const std::vector<HWND>* list = &S().top_levels;
  if (!IsTopLevel(w)) {
    Window* p = Find(w->parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = std::find(list->begin(), list->end(), hwnd);
  if (it == list->end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list->begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!hwnd) return S().top_levels.empty() ? nullptr : S().top_levels.front();
  return GetWindow(hwnd, GW_CHILD);
}

// The desktop has no Window record and is represented by null, which MapWindowPoints accordingly
// takes as the screen.
HWND GetDesktopWindow() { return nullptr; }

// Gathers all descendants first, each parent before its own children, and calls `fn` without the
// lock. The callback may therefore create or destroy windows: new ones are not visited, and those
// gone meanwhile are skipped. FALSE means the callback stopped the walk.
BOOL EnumChildWindows(HWND parent, BOOL (*fn)(HWND, LPARAM), LPARAM param) {
  std::vector<HWND> all;
  std::function<void(HWND)> collect = [&](HWND h) {
    std::vector<HWND> kids;
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* w = Find(h);
      if (!w) return;
      kids = w->children;
    }
    for (HWND k : kids) {
      all.push_back(k);
      collect(k);
    }
  };
  collect(parent);
  for (HWND h : all)
    if (IsWindow(h) && !fn(h, param)) return FALSE;
  return TRUE;
}

// Searches top-level windows from the front. A null argument matches anything; the class is
// compared without regard to case, the title exactly.
HWND FindWindow(const char* class_name, const char* title) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  for (HWND h : S().top_levels) {
    Window* w = Find(h);
    if (!w) continue;
    if (class_name && strcasecmp(class_name, w->cls->name.c_str()) != 0) continue;
    if (title && w->text != title) continue;
    return h;
  }
  return nullptr;
}

// Named values have negative indices, and from 0 upward the index is a byte offset into the 8-byte
// slots: 0 to 7 all mean slot 0. An index past the end gives 0.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(IsTopLevel(w) ? w->owner : w->parent);
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWL_USERDATA: return w->user_data;
    default:
      if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size()) return w->extra[index / 8];
      return 0;
  }
}

// Swaps the value under the lock and sends WM_STYLECHANGED after releasing it. A style change does
// not recompute the client area; follow it with SetWindowPos and SWP_FRAMECHANGED, as
// ShowScrollBar does.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  DWORD old_style = 0, new_style = 0;
  int which = 0;
  LONG_PTR old = 0;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return 0;
    old = GetWindowLongPtr(hwnd, index);
    switch (index) {
      case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
      case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
      // Sets the owner and leaves the parent link alone; moving a window to another parent is the
      // work of SetParent.
      case GWL_HWNDPARENT: w->owner = reinterpret_cast<HWND>(value); break;
      case GWL_ID: w->id = value; break;
      case GWL_STYLE:
        old_style = w->style;
        new_style = static_cast<DWORD>(value);
        // Visibility is only changed through ShowWindow.
        w->style = (new_style & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        w->hscroll.shown = (w->style & WS_HSCROLL) != 0;
        w->vscroll.shown = (w->style & WS_VSCROLL) != 0;
        which = GWL_STYLE;
        break;
      case GWL_EXSTYLE:
        old_style = w->ex_style;
        new_style = static_cast<DWORD>(value);
        w->ex_style = new_style;
        which = GWL_EXSTYLE;
        break;
      case GWL_USERDATA: w->user_data = value; break;
      default:
        if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size()) w->extra[index / 8] = value;
        break;
    }
  }
  // Stays 0 unless a style was set, so other indices send no message.
  if (which) {
    struct {
      DWORD old_style, new_style;
    } ss{old_style, new_style};
    SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(&ss));
  }
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
// Styles pass through DWORD so that a set top bit is not sign-extended into the wider value. Other
// values keep their sign, so an id of -1 stays -1.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                             ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                             : value));
}

// Setting a name that exists replaces its value.
BOOL SetProp(HWND hwnd, const char* name, HANDLE value) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !name) return FALSE;
  w->props[name] = value;
  return TRUE;
}
HANDLE GetProp(HWND hwnd, const char* name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}
// Drops the entry and hands the stored value back. Nothing it may refer to is released, so that
// remains with the caller.
HANDLE RemoveProp(HWND hwnd, const char* name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

// Goes through WM_SETTEXT and not straight to the stored text, so a control's own procedure can
// take part. Null is sent as an empty string.
BOOL SetWindowText(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd)) return FALSE;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}
int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Terminated in advance, so the caller has an empty string even when the window is gone or its
  // procedure does not answer.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}
int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }
int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWL_ID)); }
// Looks at direct children only. With duplicate ids the frontmost one is found.
HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw && cw->id == id) return c;
  }
  return nullptr;
}

// ---- geometry ----
BOOL GetWindowRect(HWND hwnd, RECT* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !out) return FALSE;
  *out = ScreenRectOf(w);
  return TRUE;
}
// The result starts at (0, 0), so right and bottom are the width and height.
BOOL GetClientRect(HWND hwnd, RECT* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !out) return FALSE;
  *out = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

// Passes through several stages: WM_WINDOWPOSCHANGING, the new rectangle and stacking under the
// lock, the client area, showing or hiding, invalidation, and WM_WINDOWPOSCHANGED. The window is
// looked up again after each stage that sends messages.
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Filling in the present values lets the handler of WM_WINDOWPOSCHANGING see a full rectangle,
    // and lets the code below compare without regard to the flags.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool moved = false, sized = false;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Position and size are read back from `wp`, so a handler can adjust them; a negative size
    // becomes zero. The flags and the insertion point are taken from the arguments.
    RECT nr{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    moved = nr.left != w->rect.left || nr.top != w->rect.top;
    sized = (nr.right - nr.left) != (w->rect.right - w->rect.left) ||
            (nr.bottom - nr.top) != (w->rect.bottom - w->rect.top);
    bool visible = (w->style & WS_VISIBLE) != 0;
    // The old area must be marked before `rect` is replaced, as ExposeArea reads it from there.
    if ((moved || sized || (flags & SWP_FRAMECHANGED)) && visible && !(flags & SWP_NOREDRAW)) ExposeArea(w);
    w->rect = nr;
    // Taken out and put back directly behind `after`: in the order A, B, C, placing C after A
    // gives A, C, B. A null `after` means the front, and a handle not in the list means the back.
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>* list = IsTopLevel(w) ? &S().top_levels : &Find(w->parent)->children;
      RemoveFrom(*list, hwnd);
      if (after == HWND_BOTTOM)
        list->push_back(hwnd);
      else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after)
        list->insert(list->begin(), hwnd);
      else {
        auto it = std::find(list->begin(), list->end(), after);
        list->insert(it == list->end() ? list->end() : it + 1, hwnd);
      }
    }
  }
  // Outside the lock, because RecalcClient sends WM_NCCALCSIZE. SWP_FRAMECHANGED forces it for a
  // window whose borders changed while its rectangle did not.
  if (sized || moved || (flags & SWP_FRAMECHANGED)) {
    Window* w = Find(hwnd);
    if (w) RecalcClient(w);
  }
  // SW_SHOWNA is used so that showing a window this way does not activate it.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if ((w->style & WS_VISIBLE) && !(flags & SWP_NOREDRAW) &&
        (moved || sized || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED)))
      InvalidateWhole(w, true);
  }
  // The flags are adjusted to what really happened. DefWindowProc relies on them to decide whether
  // WM_MOVE and WM_SIZE follow.
  if (!sized) wp.flags |= SWP_NOSIZE;
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (sized || moved || (flags & SWP_FRAMECHANGED) || !(flags & SWP_NOZORDER))
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !out) return FALSE;
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  // Tested in this order because a window minimised while maximised has both marks set.
  p.showCmd = w->iconic ? SW_SHOWMINIMIZED : w->zoomed ? SW_SHOWMAXIMIZED
                                                        : ((w->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE);
  p.ptMinPosition = {-1, -1};
  p.ptMaxPosition = {-1, -1};
  // While maximised or minimised, the rectangle to return to is the one ShowWindow saved, not the
  // present one.
  p.rcNormalPosition = (w->zoomed || w->iconic) ? w->normal.rcNormalPosition : w->rect;
  if (w->zoomed) p.flags = 0;
  *out = p;
  return TRUE;
}

// Placed first and shown afterwards, so that a command to maximise saves this rectangle as the one
// to restore.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* in) {
  if (!in || !IsWindow(hwnd)) return FALSE;
  const RECT& r = in->rcNormalPosition;
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, static_cast<int>(in->showCmd));
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !p) return FALSE;
  POINT o = ClientOrigin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}
BOOL ScreenToClient(HWND hwnd, POINT* p) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w || !p) return FALSE;
  POINT o = ClientOrigin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}
// Null stands for the screen, whose origin is (0, 0). From a client origin of (114, 77) to one of
// (104, 72), each point moves by (10, 5). Both windows are checked before the points are changed,
// so a bad handle leaves them as they were. The result packs the low 16 bits of each shift, and 0
// can also mean no shift.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = Find(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to) {
    Window* w = Find(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}
// Goes the opposite way to WM_NCCALCSIZE, from a wanted client area to the window around it. A
// captioned window without a thick frame or menu turns {0, 0, 100, 50} into {-3, -21, 103, 53}.
// Scroll bars are left out, so a caller who uses them has to add their space.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style) {
  if (!r) return FALSE;
  RECT in = Insets(style & ~(WS_HSCROLL | WS_VSCROLL), ex_style, menu != 0);
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}

namespace {
// Descends from the front child that holds the point. Hidden, disabled and transparent children
// are passed over, so the point falls to a sibling behind them or to the parent.
HWND DeepestAt(HWND h, POINT screen) {
  Window* w = Find(h);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
    if (cw->ex_style & WS_EX_TRANSPARENT) continue;
    RECT r = ScreenRectOf(cw);
    if (PtInRect(&r, screen)) {
      // Only the client area of the parent holds its children.
      POINT co = ClientOrigin(w);
      RECT cr{co.x, co.y, co.x + (w->client.right - w->client.left), co.y + (w->client.bottom - w->client.top)};
      // A child's rectangle may reach beyond its parent's client area. There the parent's frame is
      // what the point hits, so the parent is the answer.
      if (!PtInRect(&cr, screen)) break;
      return DeepestAt(c, screen);
    }
  }
  return h;
}
}  // namespace

// Unlike children, a disabled top-level window is still returned.
HWND WindowFromPoint(POINT screen) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  for (HWND t : S().top_levels) {
    Window* w = Find(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT r = ScreenRectOf(w);
    if (PtInRect(&r, screen)) return DeepestAt(t, screen);
  }
  return nullptr;
}

// Examines direct children only, hidden and disabled ones included. Their rectangles are already
// in the parent's client coordinates, so nothing is converted. With no child there the parent is
// returned, and outside the client area null.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!PtInRect(&cr, client)) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw && PtInRect(&cw->rect, client)) return c;
  }
  return parent;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before. Maximising, restoring and minimising are settled
// first, then visibility if it changes, and finally activation.
BOOL ShowWindow(HWND hwnd, int command) {
  bool was = false, now = false;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    now = command != SW_HIDE;
  }
  if (command == SW_SHOWMAXIMIZED || command == SW_MAXIMIZE) {
    Window* w = Find(hwnd);
    if (!w->zoomed) {
      // Saved only on the first maximise; a repeat would overwrite the rectangle to restore with
      // the full-screen one.
      w->normal.rcNormalPosition = w->rect;
      w->zoomed = true;
      if (IsTopLevel(w)) {
        SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        RECT pr;
        GetClientRect(w->parent, &pr);
        SetWindowPos(hwnd, nullptr, 0, 0, pr.right, pr.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  } else if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && IsWindow(hwnd)) {
    Window* w = Find(hwnd);
    if (w->zoomed || w->iconic) {
      RECT r = w->normal.rcNormalPosition;
      w->zoomed = w->iconic = false;
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
    Window* w = Find(hwnd);
    if (!w->iconic) {
      // Minimising from the maximised state keeps the rectangle saved earlier. The window's own
      // rectangle is not altered by minimising, only the mark is set.
      w->normal.rcNormalPosition = w->zoomed ? w->normal.rcNormalPosition : w->rect;
      w->iconic = true;
    }
  }
  // Nothing more happens when visibility stays the same: no WM_SHOWWINDOW, repaint or activation.
  if (was == now) return was ? TRUE : FALSE;
  // Sent before the style bit changes, so a handler that asks IsWindowVisible still gets the
  // former state.
  SendMessage(hwnd, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (now) {
      w->style |= WS_VISIBLE;
      InvalidateWhole(w, true);
    } else {
      ExposeArea(w);
      w->style &= ~WS_VISIBLE;
      auto& s = S();
      if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) {
        // Focus leaves a hidden window for its parent.
        s.focus = nullptr;
      }
    }
  }
  if (now && IsWindow(hwnd)) {
    Window* w = Find(hwnd);
    // Activation concerns top-level windows only, and the commands tested here exist to show a
    // window without it.
    if (IsTopLevel(w) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        command != SW_SHOWMINNOACTIVE)
      SetActiveWindow(hwnd);
  }
  return was ? TRUE : FALSE;
}

// Asks for the whole chain: a window with its own visible bit set is not visible inside a hidden
// parent.
BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  return w && AncestorsVisible(w) ? TRUE : FALSE;
}
BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  return w && w->iconic;
}
BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  return w && w->zoomed;
}
// Returns TRUE if the window was disabled before. Asking for the state it already has sends
// nothing. When disabling, focus and capture are withdrawn before WM_ENABLE goes out, so keyboard
// input is no longer directed at it.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (w->style & WS_VISIBLE) InvalidateWhole(w, true);
  }
  if (!enable) {
    HWND f = GetFocus();
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(nullptr);
    HWND c = GetCapture();
    if (c == hwnd) ReleaseCapture();
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}
BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// ---- invalidation ----
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!hwnd) {
    for (HWND t : S().top_levels)
      if (Window* w = Find(t)) InvalidateWhole(w, erase != 0);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  POINT co = ClientOrigin(w);
  RECT area = rect ? *rect : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT full{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &full)) return TRUE;
  // Clipped in client coordinates first and then shifted, since InvalidateScreenArea compares
  // windows in screen coordinates.
  OffsetRect(&clipped, co.x, co.y);
  InvalidateScreenArea(w, clipped, erase != 0, false);
  return TRUE;
}

// A partial overlap leaves the update area as it is: with {10, 10, 50, 50} pending, validating {0,
// 0, 40, 60} does nothing. A pending frame repaint is not affected.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->invalid = false;
    w->erase = false;
    return TRUE;
  }
  // Rectangles only: validating a part that covers the update area clears it.
  if (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
      rect->bottom >= w->update.bottom) {
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

// Reports the bounding rectangle in client coordinates and does not validate it. FALSE means that
// nothing is pending or the window is unknown.
BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (out) *out = w->invalid ? w->update : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

// Paints one window at once, bypassing the queue; its children keep their own marks. A window that
// is hidden or has nothing pending is left alone and still gives TRUE.
BOOL UpdateWindow(HWND hwnd) {
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!AncestorsVisible(w) || (!w->invalid && !w->ncpaint)) return TRUE;
    if (!w->invalid) {
      // When only the frame is pending, the mark goes before WM_NCPAINT is sent below, so the same
      // repaint is not asked for twice.
      w->ncpaint = false;
    }
  }
  if (Window* w = Find(hwnd); w && !w->invalid) {
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
  }
  SendMessage(hwnd, WM_PAINT, 0, 0);
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (Window* w = Find(hwnd)) w->invalid = w->ncpaint = w->erase = false;
  return TRUE;
}

// Invalidates, validates and paints in that order, as the flags ask. The region argument is not
// used. Either of the two immediate flags brings a full paint.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  if (flags & RDW_INVALIDATE) {
    InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_FRAME) {
      std::lock_guard<std::recursive_mutex> g(Lock());
      if (Window* w = Find(hwnd)) w->ncpaint = true;
    }
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (flags & RDW_ALLCHILDREN) {
      // Paint the window and its children, leaving the rest of the tree.
      for (int guard = 0; guard < 10000; ++guard) {
        // Finds windows of the calling thread under `hwnd`, parents first. UpdateWindow clears the
        // marks of each, so the loop moves on to the next.
        Window* f = NextPaintable(hwnd);
        if (!f) break;
        HWND fh = f->handle;
        UpdateWindow(fh);
      }
    } else {
      UpdateWindow(hwnd);
    }
    NotifyPainted(TopOf(hwnd));
  }
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int, int, const RECT*, const RECT*) {
  // Scrolled contents are repainted rather than moved.
  return InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- messages ----
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Calls the procedure directly, for instance the former one of a window whose procedure was
  // replaced. It does not count towards InSendMessage.
  if (!proc) return 0;
  return proc(hwnd, message, wparam, lparam);
}

// Runs the window's procedure before returning, on the calling thread whichever thread created the
// window. The procedure is fetched under the lock and called without it, so other threads are not
// held up and handlers can send messages themselves. An unknown window gives 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  ++t_in_send;
  LRESULT r = proc(hwnd, message, wparam, lparam);
  --t_in_send;
  return r;
}

// True inside dispatched messages as well, because DispatchMessage goes through SendMessage.
BOOL InSendMessage() { return t_in_send > 0; }

// Small numbers handed out in order of first use; they are unrelated to the system's own thread
// ids.
DWORD GetCurrentThreadId() {
  if (!t_thread_id) t_thread_id = g_next_thread_id++;
  return t_thread_id;
}

namespace {
// Lets PostThreadMessage turn an id into a thread. Entries are made by NoteThread when a thread
// fetches a message, so a thread that has not fetched yet cannot be reached by id.
std::map<DWORD, std::thread::id>& ThreadIds() {
  static auto* m = new std::map<DWORD, std::thread::id>;
  return *m;
}
void NoteThread() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  ThreadIds()[GetCurrentThreadId()] = std::this_thread::get_id();
}

// Must be called without Lock() held, given the order described at ThreadQueue. `front` puts a
// message ahead of those waiting, as TranslateMessage needs.
bool PostTo(std::thread::id thread, const MSG& m, bool front = false) {
  auto q = QueueFor(thread);
  {
    std::lock_guard<std::mutex> g(q->m);
    if (front)
      q->posted.push_front(m);
    else
      q->posted.push_back(m);
  }
  q->cv.notify_all();
  return true;
}

// Stamps the message with the clock, reduced to DWORD, and with the cursor position at this
// moment.
MSG MakeMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{h, msg, wp, lp, static_cast<DWORD>(Now()), {0, 0}};
  std::lock_guard<std::recursive_mutex> g(Lock());
  m.pt = S().cursor_pos;
  return m;
}
}  // namespace

// Delivers to the thread that created the window; without a window, to the caller's own queue. The
// lock is released before PostTo.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::thread::id tid;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!hwnd) {
      tid = std::this_thread::get_id();
    } else {
      Window* w = Find(hwnd);
      if (!w) return FALSE;
      tid = w->thread;
    }
  }
  return PostTo(tid, MakeMsg(hwnd, message, wparam, lparam)) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD thread, UINT message, WPARAM wparam, LPARAM lparam) {
  std::thread::id tid;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = ThreadIds().find(thread);
    if (it == ThreadIds().end()) return FALSE;
    tid = it->second;
  }
  return PostTo(tid, MakeMsg(nullptr, message, wparam, lparam)) ? TRUE : FALSE;
}

// Raises a flag in the caller's queue. Calling it again before WM_QUIT is fetched replaces the
// exit code and does not add a second message.
void PostQuitMessage(int exit_code) {
  auto q = QueueFor(std::this_thread::get_id());
  {
    std::lock_guard<std::mutex> g(q->m);
    q->quit = true;
    q->quit_code = exit_code;
  }
  q->cv.notify_all();
}

namespace {
// A window filter takes in its descendants and shuts out messages without a window. Zero for both
// limits means no limit on the message.
bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

// One message for this thread, if any: posted, quit, paint, timer.
bool Fetch(MSG* out, HWND hwnd, UINT min, UINT max, bool remove) {
  NoteThread();
  auto q = QueueFor(std::this_thread::get_id());
  {
    std::lock_guard<std::mutex> g(q->m);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!Matches(*it, hwnd, min, max)) continue;
      *out = *it;
      if (remove) {
        q->posted.erase(it);
        // The key state a program reads follows the messages it has taken.
        UINT m = out->message;
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
          // Taken while the queue mutex is held, which fixes the order of the two locks for the
          // rest of the code.
          std::lock_guard<std::recursive_mutex> lk(Lock());
          BYTE& k = S().keys[out->wParam & 0xFF];
          if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
            // Bit 0 flips on a press but not on a repeat, since 0x80 is still set then. For a key
            // starting at 0, press, release, press gives 0x81, 0x01, 0x80.
            if (!(k & 0x80)) k ^= 1;
            k |= 0x80;
          } else {
            k &= static_cast<BYTE>(~0x80);
          }
        }
      }
      return true;
    }
    // Withheld when the caller limits the message range, so a filtered fetch does not see the end
    // of the program.
    if (q->quit && (min == 0 && max == 0)) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0);
      if (remove) q->quit = false;
      return true;
    }
  }
  if ((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max)) {
    // Nothing is removed here, whatever `remove` says: the message is made again until the window
    // has been painted or validated.
    if (Window* w = NextPaintable(hwnd)) {
      *out = MakeMsg(w->handle, WM_PAINT, 0, 0);
      return true;
    }
  }
  if ((min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max)) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    uint64_t now = Now();
    auto tid = std::this_thread::get_id();
    for (auto& t : S().timers) {
      if (t.thread != tid || t.due > now) continue;
      if (hwnd && t.hwnd != hwnd && !IsChild(hwnd, t.hwnd)) continue;
      *out = MakeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
      // Counted from now and not from the missed time, so a late timer fires once. With an
      // interval of 100, due at 100 and fetched at 350, it is next due at 450.
      if (remove) t.due = now + t.elapse;
      return true;
    }
  }
  return false;
}
}  // namespace

// The idle hook is copied and run before looking, so messages it posts to this thread can be found
// in the same call.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!msg) return FALSE;
  std::function<bool(bool)> idle;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    idle = S().idle_hook;
  }
  if (idle) idle(false);
  if (!Fetch(msg, hwnd, min, max, (remove & PM_REMOVE) != 0)) return FALSE;
  t_last_msg = *msg;
  return TRUE;
}

// Waits until a message matches. The result has three values: -1 for a null pointer, FALSE for
// WM_QUIT, and TRUE otherwise, so a loop has to allow for -1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) return -1;
  for (;;) {
    if (PeekMessage(msg, hwnd, min, max, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitMessage();
  }
}

// Returns TRUE after a short while even if nothing came, so it must be used in a loop that looks
// again, as in GetMessage. That look is what notices expired timers and new paint requests,
// neither of which signals the queue.
BOOL WaitMessage() {
  std::function<bool(bool)> idle;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    idle = S().idle_hook;
  }
  if (idle && idle(true)) return TRUE;
  auto q = QueueFor(std::this_thread::get_id());
  std::unique_lock<std::mutex> g(q->m);
  // Timers run on the injected clock, so waiting is done in short slices.
  q->cv.wait_for(g, std::chrono::milliseconds(5), [&] { return !q->posted.empty() || q->quit; });
  return TRUE;
}

DWORD GetMessageTime() { return t_last_msg.time; }
DWORD GetMessagePos() {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(t_last_msg.pt.x), static_cast<WORD>(t_last_msg.pt.y)));
}

namespace {
// Maps a virtual key to the character it types on a US layout, with Shift as the sole modifier
// considered. Zero means that the key types nothing. Letters in lower case lie 32 above the key
// code, and Shift with '2' picks index 2 of the digit string, '@'.
char ShiftedChar(int vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk + 32);
  static const char digits_shift[] = ")!@#$%^&*(";
  if (vk >= '0' && vk <= '9') return shift ? digits_shift[vk - '0'] : static_cast<char>(vk);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return '\b';
    case VK_ESCAPE: return 27;
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
    default:
      if (vk >= 0x60 && vk <= 0x69) return static_cast<char>('0' + vk - 0x60);
      return 0;
  }
}
}  // namespace

// Uses the key state as of the messages taken so far, so Shift counts if its own message came
// before this one.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  char c = 0;
  // Control with a letter gives the control codes 1 to 26: 'C' becomes 67 - 65 + 1 = 3. Control
  // with another key gives no character.
  if (ctrl && vk >= 'A' && vk <= 'Z')
    c = static_cast<char>(vk - 'A' + 1);
  else if (!ctrl)
    c = ShiftedChar(vk, shift);
  if (!c) return FALSE;
  std::thread::id tid;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(msg->hwnd);
    if (!w) return FALSE;
    tid = w->thread;
  }
  // Copied from the key message, so the character has the same window, time and key data.
  MSG ch = *msg;
  ch.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  ch.wParam = static_cast<unsigned char>(c);
  // Put at the front, so the character is handled straight after its key and not behind keys
  // already waiting.
  return PostTo(tid, ch, true) ? TRUE : FALSE;
}

// Sends a message to its window. A timer with a callback, carried in lParam, calls that callback
// instead and the window procedure is not involved; this also serves timers without a window.
LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) {
    if (msg && msg->message == WM_TIMER && msg->lParam)
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!IsWindow(msg->hwnd)) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(msg->hwnd)) {  // a procedure that ignores WM_PAINT must not loop
      w->invalid = false;
      w->ncpaint = false;
      w->erase = false;
    }
  }
  return r;
}

// ---- timers ----
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto& s = S();
  if (hwnd && !Find(hwnd)) return 0;
  if (s.fail_timers > 0) {
    --s.fail_timers;
    return 0;
  }
  elapse = std::max<UINT>(elapse, 10);  // the platform's minimum
  if (!hwnd) id = s.next_timer_id++;
  for (auto& t : s.timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = Now() + elapse;
      // An id of 0 for a window is reported as 1, because 0 would look like a failure. The record
      // itself keeps id 0.
      return hwnd ? (id ? id : 1) : id;
    }
  // A window's timer fires on the thread that created the window, even when another thread sets
  // it.
  s.timers.push_back({hwnd, id, elapse, proc, Now() + elapse, hwnd ? Find(hwnd)->thread : std::this_thread::get_id()});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto& t = S().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A WM_TIMER already in the queue stays, as on the platform; none is made.
  return TRUE;
}

// ---- input state ----
HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (hwnd && !Find(hwnd)) return nullptr;
    old = S().capture;
    S().capture = hwnd;
  }
  if (old && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}
BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    old = S().capture;
    S().capture = nullptr;
    // Giving up the capture also ends a thumb drag, since the drag depends on it.
    S().track_hwnd = nullptr;
  }
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
HWND GetCapture() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().capture;
}

// Activates the window's top-level window if need be, switches the focus, then notifies the old
// and the new holder. The return value is the holder just before the switch, or null for a bad
// handle.
HWND SetFocus(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (hwnd && !Find(hwnd)) return nullptr;
    old = S().focus;
    if (old == hwnd) return old;
  }
  if (hwnd) {
    HWND top = TopOf(hwnd);
    if (top != GetActiveWindow()) SetActiveWindow(top);
  }
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Read a second time, because activation above sends messages whose handlers may have moved
    // the focus. DefWindowProc itself does so on WM_ACTIVATE.
    old = S().focus;
    if (old == hwnd) return old;
    S().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The handler of WM_KILLFOCUS may have set the focus elsewhere; then this window must not be
  // told that it has it.
  if (hwnd && GetFocus() == hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}
HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().focus;
}

// A child is replaced by its top-level window, which also comes to the front of the list. `active`
// is set before the messages go out, so a SetFocus from the WM_ACTIVATE handler finds the window
// already active and does not recurse.
HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (hwnd && !Find(hwnd)) return nullptr;
    hwnd = TopOf(hwnd);
    old = S().active;
    if (old == hwnd) return old;
    S().active = hwnd;
    if (hwnd) {
      RemoveFrom(S().top_levels, hwnd);
      S().top_levels.insert(S().top_levels.begin(), hwnd);
    }
  }
  if (old && IsWindow(old)) {
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Both frames are marked for repainting, as the active state of each has changed.
    if (Window* w = Find(old)) w->ncpaint = true;
  }
  if (hwnd) {
    SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Window* w = Find(hwnd)) w->ncpaint = true;
  }
  return old;
}
HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().active;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }
// SetActiveWindow returns null both when it fails and when nothing was active before; the second
// test tells the two apart.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }

// Bit 15 makes the result negative while the key is down, so callers test for less than zero. Bit
// 0 is the toggle state.
SHORT GetKeyState(int vkey) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  BYTE k = S().keys[vkey & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}
// Reads the state at this moment, ahead of messages not yet taken, and does not report the toggle
// bit.
SHORT GetAsyncKeyState(int vkey) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  BYTE k = S().async_keys[vkey & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}
BOOL GetCursorPos(POINT* out) {
  if (!out) return FALSE;
  std::lock_guard<std::recursive_mutex> g(Lock());
  *out = S().cursor_pos;
  return TRUE;
}
// Records the position only; no mouse message results from it.
BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().cursor_pos = {x, y};
  return TRUE;
}
HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  return old;
}
HCURSOR GetCursor() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().cursor;
}
BOOL MessageBeep(UINT) { return TRUE; }

// Opens nothing: the request is stored for HelpRequests to return.
BOOL WinHelp(HWND, const char* file, UINT command, ULONG_PTR data) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().help.push_back({file ? file : "", command, data});
  return TRUE;
}

// ---- scroll bars ----
namespace {
// Covers the two bars in a window's frame. Callers deal with SB_CTL themselves, which shares the
// storage of the horizontal bar.
ScrollState* BarOf(Window* w, int bar) {
  if (bar == SB_HORZ) return &w->hscroll;
  if (bar == SB_VERT) return &w->vscroll;
  return nullptr;
}
// The highest position at which a full page still fits: for 0 to 99 and a page of 10 it is 99 - 9
// = 90, and without a page 99. It does not fall below `min`, which std::clamp requires of its
// bounds.
int MaxPos(const ScrollState& s) {
  int m = s.max - std::max<int>(0, static_cast<int>(s.page) - 1);
  return std::max(s.min, m);
}
}  // namespace

namespace parvane::gui::detail {
// Scroll-bar controls keep their state in the window too (SB_CTL).
ScrollState* ControlBar(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? &w->hscroll : nullptr;
}
}  // namespace parvane::gui::detail

// Applies range, page and position in this order, because each is limited by the one before.
// Returns the position in force afterwards, which may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!info) return 0;
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return 0;
  ScrollState* s = bar == SB_CTL ? &w->hscroll : BarOf(w, bar);
  if (!s) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) {
    // Computed in 64 bits: the number of positions in a full int range does not fit in 32 bits.
    long long range = static_cast<long long>(s->max) - s->min + 1;
    s->page = static_cast<UINT>(std::min<long long>(info->nPage, std::max<long long>(0, range)));
  }
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  // Done even if only range or page was given, since a smaller range may leave the old position
  // outside. With 0 to 99 and a page of 10, position 95 becomes 90.
  s->pos = std::clamp(s->pos, s->min, MaxPos(*s));
  if (redraw) {
    if (bar == SB_CTL)
      InvalidateWhole(w, true);
    else
      w->ncpaint = true;
  }
  return s->pos;
}

// Fills in only the fields the mask names. During a drag the track position is the full-width
// thumb position; at other times it equals the position.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!info) return FALSE;
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  ScrollState* s = bar == SB_CTL ? &w->hscroll : BarOf(w, bar);
  if (!s) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->tracking ? s->track : s->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  // Read beforehand, because SetScrollInfo returns the new position and this function promises the
  // old one.
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}
int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  return SetScrollInfo(hwnd, bar, &si, redraw), IsWindow(hwnd);
}
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}
// A style change alone would leave the client area as it was, so SWP_FRAMECHANGED follows to make
// room for the bar or take it back. A bar code other than the two tested acts on both bars.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
  DWORD ns = show ? (style | bits) : (style & ~bits);
  if (ns == style) return TRUE;
  SetWindowLongPtr(hwnd, GWL_STYLE, ns);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return TRUE;
}
BOOL EnableScrollBar(HWND hwnd, int, UINT) { return IsWindow(hwnd); }

// ---- the default procedure ----
namespace parvane::gui::detail {

// Geometry of a window's scroll bar in window coordinates: the whole bar,
// and the thumb inside it.
bool ScrollBarRects(Window* w, int bar, RECT* whole, RECT* thumb) {
  ScrollState& s = bar == SB_HORZ ? w->hscroll : w->vscroll;
  DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  if (!(w->style & bit)) return false;
  if (bar == SB_VERT)
    *whole = {w->client.right, w->client.top, w->client.right + 16, w->client.bottom};
  else
    *whole = {w->client.left, w->client.bottom, w->client.right, w->client.bottom + 16};
  int len = bar == SB_VERT ? whole->bottom - whole->top : whole->right - whole->left;
  int track = std::max(0, len - 32);
  long long range = static_cast<long long>(s.max) - s.min + 1;
  int thumb_len = track;
  // Proportional to the page but at least 8, so it can still be grabbed. Without a page it is 16,
  // and it is finally limited to the track, which may be 0 on a very short bar.
  if (range > 0 && s.page > 0) thumb_len = static_cast<int>(std::max<long long>(8, track * static_cast<long long>(s.page) / range));
  if (s.page == 0) thumb_len = std::min(track, 16);
  thumb_len = std::min(thumb_len, track);
  int span = track - thumb_len;
  int maxpos = MaxPos(s);
  // During a drag the thumb is drawn where the mouse has it, although the position proper has not
  // changed.
  int pos = s.tracking ? s.track : s.pos;
  int off = maxpos > s.min ? static_cast<int>(static_cast<long long>(span) * (pos - s.min) / (maxpos - s.min)) : 0;
  if (bar == SB_VERT)
    *thumb = {whole->left, whole->top + 16 + off, whole->right, whole->top + 16 + off + thumb_len};
  else
    *thumb = {whole->left + 16 + off, whole->top, whole->left + 16 + off + thumb_len, whole->bottom};
  return true;
}

// The position a thumb dragged to `coord` (window coordinates along the
// bar, grab offset removed) stands for, in full 32-bit range.
int ThumbPosition(Window* w, int bar, int coord) {
  ScrollState& s = bar == SB_HORZ ? w->hscroll : w->vscroll;
  RECT whole, thumb;
  if (!ScrollBarRects(w, bar, &whole, &thumb)) return s.pos;
  int start = (bar == SB_VERT ? whole.top : whole.left) + 16;
  int len = bar == SB_VERT ? whole.bottom - whole.top : whole.right - whole.left;
  int thumb_len = bar == SB_VERT ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  // At least 1, as it is a divisor below and a thumb that fills the track would make it 0.
  int span = std::max(1, len - 32 - thumb_len);
  int maxpos = MaxPos(s);
  long long p = s.min + (static_cast<long long>(coord - start) * (static_cast<long long>(maxpos) - s.min) + span / 2) / span;
  return static_cast<int>(std::clamp<long long>(p, s.min, maxpos));
}

}  // namespace parvane::gui::detail

namespace {

// Sorts a press by its place along the bar: arrows, the track before or after the thumb, or the
// thumb. The first kinds post a scroll message followed by SB_ENDSCROLL; the thumb starts a drag,
// which ScrollDrag carries on.
void ScrollClick(HWND hwnd, int bar, POINT screen) {
  UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  int code = -1;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    RECT whole, thumb;
    if (!ScrollBarRects(w, bar, &whole, &thumb)) return;
    POINT o = WindowOrigin(w);
    POINT p{screen.x - o.x, screen.y - o.y};
    int c = bar == SB_VERT ? p.y : p.x;
    int a0 = bar == SB_VERT ? whole.top : whole.left;
    int a1 = bar == SB_VERT ? whole.bottom : whole.right;
    int t0 = bar == SB_VERT ? thumb.top : thumb.left;
    int t1 = bar == SB_VERT ? thumb.bottom : thumb.right;
    if (c < a0 + 16)
      code = SB_LINEUP;
    else if (c >= a1 - 16)
      code = SB_LINEDOWN;
    else if (c < t0)
      code = SB_PAGEUP;
    else if (c >= t1)
      code = SB_PAGEDOWN;
    else {
      // Start dragging the thumb.
      ScrollState& s = bar == SB_HORZ ? w->hscroll : w->vscroll;
      s.tracking = true;
      s.track = s.pos;
      S().track_hwnd = hwnd;
      S().track_bar = bar;
      // Remembering where the thumb was gripped keeps it from jumping so that its edge meets the
      // mouse.
      S().track_grab = c - t0;
      S().capture = hwnd;
      return;
    }
  }
  PostMessage(hwnd, msg, MAKEWPARAM(code, 0), 0);
  PostMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

// Moves the dragged thumb and tells the window at once with SendMessage. The stored position is
// not changed here: unless the handler sets it, the thumb returns to its former place when the
// drag ends.
void ScrollDrag(POINT screen, bool end) {
  HWND hwnd;
  int bar, pos;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    hwnd = S().track_hwnd;
    Window* w = Find(hwnd);
    if (!w) return;
    bar = S().track_bar;
    POINT o = WindowOrigin(w);
    int c = (bar == SB_VERT ? screen.y - o.y : screen.x - o.x) - S().track_grab;
    ScrollState& s = bar == SB_HORZ ? w->hscroll : w->vscroll;
    pos = ThumbPosition(w, bar, c);
    s.track = pos;
    w->ncpaint = true;
    if (end) {
      s.tracking = false;
      S().track_hwnd = nullptr;
      S().capture = nullptr;
    }
  }
  UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  // The 16-bit field carries the low bits only; SIF_TRACKPOS gives all 32.
  if (end) {
    // The final position message is sent while the track position can still be read.
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      if (Window* w = Find(hwnd)) {
        ScrollState& s = bar == SB_HORZ ? w->hscroll : w->vscroll;
        s.tracking = true;
      }
    }
    // The low 16 bits only: position 70000 arrives as 4464, so handlers with a large range must
    // read the track position instead.
    SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, pos & 0xFFFF), 0);
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      if (Window* w = Find(hwnd)) (bar == SB_HORZ ? w->hscroll : w->vscroll).tracking = false;
    }
    PostMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  } else {
    SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, pos & 0xFFFF), 0);
  }
}

// Names the part of a window under a screen point. The client area is tested first, then the
// scroll bars; a captioned window counts what remains above its client area as caption, and the
// rest is border.
LRESULT HitTest(HWND hwnd, POINT screen) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Window* w = Find(hwnd);
  if (!w) return HTNOWHERE;
  POINT o = WindowOrigin(w);
  POINT p{screen.x - o.x, screen.y - o.y};
  RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!PtInRect(&whole, p)) return HTNOWHERE;
  if (PtInRect(&w->client, p)) return HTCLIENT;
  RECT sb, th;
  if (ScrollBarRects(w, SB_VERT, &sb, &th) && PtInRect(&sb, p)) return HTVSCROLL;
  if (ScrollBarRects(w, SB_HORZ, &sb, &th) && PtInRect(&sb, p)) return HTHSCROLL;
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < w->client.top) return HTCAPTION;
  return HTBORDER;
}

}  // namespace

// Supplies the standard behaviour for messages a procedure passes on. Several messages arise only
// here: WM_MOVE and WM_SIZE after a position change, WM_CONTEXTMENU after a right click, and
// scroll messages from the frame. A procedure that keeps the originals to itself does not get
// them.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lparam);
      std::lock_guard<std::recursive_mutex> g(Lock());
      if (Window* w = Find(hwnd); w && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      // TRUE lets CreateWindowEx continue; a procedure that handles this message and returns 0
      // prevents the window.
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* w = Find(hwnd);
      if (!w || !r) return 0;
      // Room for the menu is taken only in captioned top-level windows.
      RECT in = Insets(w->style, w->ex_style, w->menu && IsTopLevel(w) && !(w->style & WS_CHILD) &&
                                                    (w->style & WS_CAPTION) == WS_CAPTION);
      r->left += in.left;
      r->top += in.top;
      r->right -= in.right;
      r->bottom -= in.bottom;
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(hwnd, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(hwnd);
      DrawNonClient(hwnd, dc);
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      // For this message wparam is the hit code that MouseEvent obtained, and lparam holds screen
      // coordinates.
      if (wparam == HTVSCROLL || wparam == HTHSCROLL)
        ScrollClick(hwnd, wparam == HTVSCROLL ? SB_VERT : SB_HORZ, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_ERASEBKGND: {
      HBRUSH br;
      {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hwnd);
        if (!w) return 0;
        br = w->cls->wc.hbrBackground;
      }
      if (!br) return 0;
      uintptr_t v = reinterpret_cast<uintptr_t>(br);
      // A class may give a system colour number plus one in place of a brush, so that colour 0
      // differs from no brush: 6 stands for colour 5. Values up to 32 are taken that way.
      if (v <= 32) br = GetSysColorBrush(static_cast<int>(v) - 1);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* w = Find(hwnd);
      if (!w) return FALSE;
      w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      // Only the caption is marked. A control that shows its text in the client area has to
      // invalidate that itself.
      if ((w->style & WS_CAPTION) == WS_CAPTION) w->ncpaint = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* w = Find(hwnd);
      char* buf = reinterpret_cast<char*>(lparam);
      if (!w || !buf || wparam == 0) return 0;
      // wparam counts the terminator, so one byte less is copied. The length returned does not
      // include it.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wparam) - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> g(Lock());
      Window* w = Find(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR cur = nullptr;
      {
        std::lock_guard<std::recursive_mutex> g(Lock());
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        if (!IsTopLevel(w)) parent = w->parent;
        cur = w->cls->wc.hCursor;
      }
      // The parent is asked first and may choose the cursor; its TRUE ends the matter. As parents
      // do the same, the question climbs to the top-level window.
      if (parent && SendMessage(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
      if (LOWORD(static_cast<uintptr_t>(lparam)) == HTCLIENT) {
        SetCursor(cur ? cur : LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
      }
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent = GetParent(hwnd);
      if (parent && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
        // The parent's answer takes precedence, and 0 means it has none.
        LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wparam, lparam);
        if (r) return r;
      }
      return 1;  // MA_ACTIVATE
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // The mouse message carries client coordinates, while WM_CONTEXTMENU carries screen
      // coordinates.
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP: {
      // Climbs from child to parent until a procedure handles it or a window without WS_CHILD is
      // reached.
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) return SendMessage(GetParent(hwnd), message, wparam, lparam);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        HWND f = GetFocus();
        // Focus that is already inside the window is left where it is; otherwise activating would
        // take it from the control that has it.
        if (!f || (f != hwnd && !IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lparam);
      RECT cr;
      GetClientRect(hwnd, &cr);
      if (wp && !(wp->flags & SWP_NOMOVE)) {
        POINT p{0, 0};
        Window* w = Find(hwnd);
        if (w) p = {w->rect.left + w->client.left, w->rect.top + w->client.top};
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
      }
      if (wp && !(wp->flags & SWP_NOSIZE))
        SendMessage(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
      return 0;
    }
    case WM_GETFONT:
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The answer is twofold: colours set in the device context for text, and the returned brush
      // for the background.
      SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSCROLLBAR:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    case WM_SYSKEYDOWN:
      // Posted to the top-level window even if a child has the focus, so the key message is
      // finished before the window closes.
      if (wparam == VK_F4 && (GetKeyState(VK_MENU) < 0)) PostMessage(TopOf(hwnd), WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

// ---- input as a person gives it ----
namespace parvane::gui {

namespace {
// Builds the button and modifier bits for a mouse message from the immediate key state, which
// SetKey has updated by then.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

// Updates the immediate state, in the same layout of bits as in Fetch. The copy for GetKeyState is
// written here only for mouse buttons or when no window has the focus.
void SetKey(int vk, bool down) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  BYTE& k = S().async_keys[vk & 0xFF];
  if (down) {
    if (!(k & 0x80)) k ^= 1;  // toggles on each press
    k |= 0x80;
  } else {
    k &= static_cast<BYTE>(~0x80);
  }
  // Mouse buttons take effect at once; keys when their message is taken.
  if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || !GetFocus()) S().keys[vk & 0xFF] = k;
}

// Posts a mouse message to the window under the point or with the capture.
void MouseEvent(POINT screen, UINT client_msg, UINT nc_msg) {
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    S().cursor_pos = screen;
  }
  HWND target = GetCapture();
  bool captured = target != nullptr;
  if (!target) target = WindowFromPoint(screen);
  if (!target) return;
  // With a capture the holder receives the message as a client message wherever the pointer is,
  // without hit test or cursor change.
  LRESULT hit = captured ? HTCLIENT : SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  // A window that answers HTTRANSPARENT leaves the point to its parent.
  while (!captured && hit == HTTRANSPARENT && IsWindow(target) && (GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD)) {
    target = GetParent(target);
    hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }
  if (!IsWindow(target)) return;
  if (!captured) SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<int>(hit), client_msg));
  if (!IsWindow(target)) return;
  if (client_msg == WM_LBUTTONDOWN || client_msg == WM_RBUTTONDOWN || client_msg == WM_MBUTTONDOWN) {
    HWND top = TopOf(target);
    // Pressing a button activates the window before the press is delivered; moves and releases do
    // not.
    if (top && top != GetActiveWindow()) SetActiveWindow(top);
  }
  if (!IsWindow(target)) return;
  if (hit == HTCLIENT) {
    UINT msg = client_msg;
    if (client_msg == WM_LBUTTONDOWN || client_msg == WM_RBUTTONDOWN) {
      std::lock_guard<std::recursive_mutex> g(Lock());
      auto& s = S();
      uint64_t now = Now();
      Window* w = Find(target);
      // A second press counts as double if the class asks for it and it hits the same window with
      // the same button, within 500 ms and 2 units each way.
      bool dbl = w && (w->cls->wc.style & CS_DBLCLKS) && s.last_down_hwnd == target &&
                 s.last_down_button == static_cast<int>(client_msg) && now - s.last_down_time <= 500 &&
                 std::abs(screen.x - s.last_down_pt.x) <= 2 && std::abs(screen.y - s.last_down_pt.y) <= 2;
      if (dbl) {
        msg = client_msg == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        // Forgetting the press makes a third quick click an ordinary one, not another double
        // click.
        s.last_down_hwnd = nullptr;
      } else {
        s.last_down_hwnd = target;
        s.last_down_button = static_cast<int>(client_msg);
        s.last_down_time = now;
        s.last_down_pt = screen;
      }
    }
    POINT p = screen;
    // Client messages carry coordinates relative to the target, which are negative when a captured
    // pointer is above or left of it.
    ScreenToClient(target, &p);
    PostMessage(target, msg, MouseKeys(), MAKELPARAM(p.x, p.y));
  } else if (nc_msg) {
    // Outside the client area the hit code goes along and the coordinates remain those of the
    // screen.
    PostMessage(target, nc_msg, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
  }
}

bool Tracking() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().track_hwnd != nullptr;
}
}  // namespace

// Handles what is pending and returns without waiting, giving the number of messages handled. The
// limit ends it should handlers keep posting for ever.
int PumpMessages() {
  int n = 0;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Fetching WM_QUIT has cleared the flag, so it is raised again with the same code.
      PostQuitMessage(static_cast<int>(m.wParam));  // left for the caller's loop
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    if (++n > 1000000) break;
  }
  return n;
}

void MouseMove(POINT screen) {
  // A thumb drag bypasses the queue: the position goes straight to ScrollDrag and no mouse message
  // is posted.
  if (Tracking()) {
    {
      std::lock_guard<std::recursive_mutex> g(Lock());
      S().cursor_pos = screen;
    }
    ScrollDrag(screen, false);
    return;
  }
  MouseEvent(screen, WM_MOUSEMOVE, WM_NCMOUSEMOVE);
}
void MouseDown(POINT screen, int button) {
  // Set before the event, so the press reports its own button as held; MouseUp likewise clears it
  // first and the release does not.
  SetKey(button, true);
  UINT m = button == VK_RBUTTON ? WM_RBUTTONDOWN : button == VK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
  // Only the left button has a message for the frame; 0 lets MouseEvent drop presses of the others
  // there.
  MouseEvent(screen, m, button == VK_LBUTTON ? WM_NCLBUTTONDOWN : 0);
}
void MouseUp(POINT screen, int button) {
  SetKey(button, false);
  if (button == VK_LBUTTON && Tracking()) {
    ScrollDrag(screen, true);
    return;
  }
  UINT m = button == VK_RBUTTON ? WM_RBUTTONUP : button == VK_MBUTTON ? WM_MBUTTONUP : WM_LBUTTONUP;
  MouseEvent(screen, m, button == VK_LBUTTON ? WM_NCLBUTTONUP : 0);
}
// Messages are handled between press and release, so a capture or thumb drag started by the press
// is in effect when the release is routed.
void Click(POINT screen, int button) {
  MouseDown(screen, button);
  PumpMessages();
  MouseUp(screen, button);
  PumpMessages();
}
namespace {
// Takes the point by value and returns it converted. With an unknown window it comes back
// unchanged.
POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}
}  // namespace
void ClickAt(HWND hwnd, POINT client, int button) { Click(ToScreen(hwnd, client), button); }
void MouseDownAt(HWND hwnd, POINT client, int button) { MouseDown(ToScreen(hwnd, client), button); }
void MouseUpAt(HWND hwnd, POINT client, int button) { MouseUp(ToScreen(hwnd, client), button); }
void MouseMoveAt(HWND hwnd, POINT client) { MouseMove(ToScreen(hwnd, client)); }

// Goes to the focus window or, without one, to the active window. While Alt is held, keys other
// than Alt itself arrive as WM_SYSKEYDOWN, and F10 does so in any case. In lParam the repeat count
// is 1 and bit 29 tells of Alt.
void KeyDown(int vkey) {
  SetKey(vkey, true);
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  bool alt = GetAsyncKeyState(VK_MENU) < 0;
  UINT msg = (alt && vkey != VK_MENU) || vkey == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
  LPARAM lp = 1 | (alt ? (1 << 29) : 0);
  PostMessage(target, msg, static_cast<WPARAM>(vkey), lp);
}
void KeyUp(int vkey) {
  SetKey(vkey, false);
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  bool alt = GetAsyncKeyState(VK_MENU) < 0;
  UINT msg = (alt && vkey != VK_MENU) || vkey == VK_F10 ? WM_SYSKEYUP : WM_KEYUP;
  // Bits 30 and 31 mark a key that was down and is being released. They are shifted as unsigned,
  // since bit 31 does not fit a signed int.
  LPARAM lp = static_cast<LPARAM>(1 | (1u << 30) | (1u << 31) | (alt ? (1u << 29) : 0));
  PostMessage(target, msg, static_cast<WPARAM>(vkey), lp);
}
void Key(int vkey) {
  KeyDown(vkey);
  KeyUp(vkey);
}
// Types through key presses so that handlers see the same messages as from a keyboard. Each
// character is turned into a key and a Shift state, pressed, and handled before the next one. 'A'
// gives Shift down, A down and up, Shift up.
void TypeText(const std::string& text) {
  static const char shifted_digits[] = ")!@#$%^&*(";
  for (unsigned char c : text) {
    int vk = 0;
    bool shift = false;
    if (c >= 'a' && c <= 'z') {
      vk = c - 32;
    } else if (c >= 'A' && c <= 'Z') {
      vk = c;
      shift = true;
    } else if (c >= '0' && c <= '9') {
      vk = c;
    } else if (c == ' ') {
      vk = VK_SPACE;
    } else if (c == '\n' || c == '\r') {
      vk = VK_RETURN;
    } else if (c == '\t') {
      vk = VK_TAB;
    } else {
      // The index in this string is the digit: '@' stands at 2, giving the key '2' with Shift.
      // strchr also finds the terminator, so a zero byte has to be excluded.
      if (const char* p = std::strchr(shifted_digits, c); p && c) {
        vk = '0' + static_cast<int>(p - shifted_digits);
        shift = true;
      } else {
        static const struct {
          char c;
          int vk;
          bool shift;
        } table[] = {{';', 0xBA, false}, {':', 0xBA, true}, {'=', 0xBB, false}, {'+', 0xBB, true},
                     {',', 0xBC, false}, {'<', 0xBC, true}, {'-', 0xBD, false}, {'_', 0xBD, true},
                     {'.', 0xBE, false}, {'>', 0xBE, true}, {'/', 0xBF, false}, {'?', 0xBF, true},
                     {'`', 0xC0, false}, {'~', 0xC0, true}, {'[', 0xDB, false}, {'{', 0xDB, true},
                     {'\\', 0xDC, false}, {'|', 0xDC, true}, {']', 0xDD, false}, {'}', 0xDD, true},
                     {'\'', 0xDE, false}, {'"', 0xDE, true}};
        for (auto& t : table)
          if (t.c == static_cast<char>(c)) {
            vk = t.vk;
            shift = t.shift;
          }
      }
    }
    if (!vk) {
      // No key for it: the character alone.
      HWND target = GetFocus();
      if (target) PostMessage(target, WM_CHAR, c, 1);
      continue;
    }
    // Shift is changed only where it differs from what the character needs, and is put back
    // afterwards, so a Shift held by the caller survives.
    bool was_shift = GetAsyncKeyState(VK_SHIFT) < 0;
    if (shift && !was_shift) KeyDown(VK_SHIFT);
    if (!shift && was_shift) KeyUp(VK_SHIFT);
    Key(vk);
    if (shift && !was_shift) KeyUp(VK_SHIFT);
    if (!shift && was_shift) KeyDown(VK_SHIFT);
    PumpMessages();
  }
}

// Sets the number and does not add to it; 0 ends the failures.
void FailNextTimers(int count) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().fail_timers = count;
}

// Refers to the live list, so later requests appear in it and ClearHelpRequests empties it. Copy
// it to keep a snapshot.
const std::vector<HelpRequest>& HelpRequests() { return S().help; }
void ClearHelpRequests() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().help.clear();
}

// A copy in stacking order, front first, which later changes do not affect.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().top_levels;
}
// Counts children as well as top-level windows. A window being destroyed is counted until its
// WM_NCDESTROY has been handled.
size_t WindowCount() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return S().windows.size();
}
void SetPaintObserver(std::function<void(HWND)> observer) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().paint_observer = std::move(observer);
}
// Installed for the calling thread only, unlike the paint observer and the idle hook, which the
// threads share.
void SetCreateHook(std::function<void(HWND)> hook) { t_create_hook = std::move(hook); }
void SetIdleHook(std::function<bool(bool)> hook) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  S().idle_hook = std::move(hook);
}

}  // namespace parvane::gui
