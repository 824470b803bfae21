// CWnd and its message maps, command routing with update handlers, and
// notification reflection; CDC and the point, size and rectangle classes.
//
// A class lists its handlers between BEGIN_MESSAGE_MAP(cls, base) and
// END_MESSAGE_MAP(), declared with DECLARE_MESSAGE_MAP(). A message not in
// a class's map is looked up in its base's, then goes to the default
// procedure. A control's notification (WM_COMMAND from it, WM_NOTIFY) is
// first offered to the control's own object (ON_NOTIFY_REFLECT,
// ON_CONTROL_REFLECT); when that does not handle it the parent's map does.
#pragma once
#include <string>
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"
#include "platform/mfc/object.h"

// Adds no data and no virtual functions, so it keeps POINT's layout and a CPoint* can go wherever
// the API wants a POINT*. CSize and CRect follow the same rule; a new field or virtual would break
// it.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT p) : POINT(p) {}
  // Each half of the LPARAM is read as a signed 16-bit value: 0xFFFB000A gives x = 10, y = -5. It
  // is explicit so that a plain integer does not turn into a point unnoticed.
  explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
  CPoint operator+(POINT o) const { return {x + o.x, y + o.y}; }
  CPoint operator-(POINT o) const { return {x - o.x, y - o.y}; }
  // Changes this point in place, unlike operator+ and operator-, which return a new one.
  void Offset(int dx, int dy) { x += dx, y += dy; }
};
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  CSize(SIZE s) : SIZE(s) {}
};
// The right and bottom edges lie just outside the rectangle, which is why Width and Height
// subtract without adding one: left 10 and right 30 make a width of 20. The edges may be in any
// order, so both can come out negative until NormalizeRect is called.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // Builds the far corner from the size: point (10, 20) with size 30 x 40 gives {10, 20, 40, 60}.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Integer division drops the fraction toward zero, so {0, 0, 5, 5} has its centre at (2, 2).
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Counts the left and top edges as inside and the right and bottom edges as outside. A rectangle
  // with swapped edges contains no point, so normalize one built from a mouse drag before testing
  // it.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  // Moves all four edges outward, so the width grows by twice dx and the height by twice dy.
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // Nothing stops the edges from crossing: {0, 0, 10, 10} deflated by 6 becomes {6, 6, 4, 4}.
  // IsRectEmpty reports such a result as empty.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  // Without any overlap this rectangle is set to empty and the answer is FALSE.
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }
  // Swaps each pair of edges independently. A drag from (50, 40) up to (10, 20), stored as {50,
  // 40, 10, 20}, becomes {10, 20, 50, 40}.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // These conversions let a CRect be passed without & to the calls that take LPRECT or LPCRECT. A
  // const CRect offers only the read-only one.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// A device context handle with the drawing calls as members.
class CDC {
 public:
  CDC() = default;
  // Borrows the handle: the object does not become its owner.
  explicit CDC(HDC dc) : m_hDC(dc) {}
  // Releases nothing, so a plain CDC can wrap somebody else's handle for a moment, as
  // ON_WM_ERASEBKGND does. Whoever obtained the handle has to release it.
  virtual ~CDC() = default;
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL CreateCompatibleDC(CDC* other);
  BOOL DeleteDC();
  // Returns the object that was selected before. Keep it and select it back before deleting the
  // new one, since a GDI object must not be deleted while it is selected in a device context.
  HGDIOBJ SelectObject(HGDIOBJ o) { return ::SelectObject(m_hDC, o); }
  HGDIOBJ SelectStockObject(int i) { return ::SelectObject(m_hDC, GetStockObject(i)); }
  int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
  CPoint SetWindowOrg(int x, int y);
  CSize SetWindowExt(int x, int y);
  CPoint SetViewportOrg(int x, int y);
  CSize SetViewportExt(int x, int y);
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hDC, p, n); }
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hDC, p, n); }
  // Treats the RECT as two adjacent POINTs, (left, top) and (right, bottom), hence the count of 2.
  // When the mapping flips an axis the edges can come back swapped, and NormalizeRect puts them
  // right.
  void LPtoDP(LPRECT r) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(r), 2); }
  void DPtoLP(LPRECT r) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(r), 2); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
  BOOL TextOut(int x, int y, const std::string& s) { return ::TextOut(m_hDC, x, y, s.c_str(), static_cast<int>(s.size())); }
  // When dx is given it holds the advance of each character, so it needs as many entries as the
  // string has characters. Null uses the font's own spacing.
  BOOL ExtTextOut(int x, int y, UINT opt, LPCRECT r, const std::string& s, const int* dx = nullptr) {
    return ::ExtTextOut(m_hDC, x, y, opt, r, s.c_str(), static_cast<UINT>(s.size()), dx);
  }
  // The rectangle is not const because DT_CALCRECT makes the call write the measured size into it
  // instead of drawing.
  int DrawText(const std::string& s, LPRECT r, UINT f) { return ::DrawText(m_hDC, s.c_str(), static_cast<int>(s.size()), r, f); }
  CSize GetTextExtent(const std::string& s) const;
  BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }
  int GetDeviceCaps(int i) const { return ::GetDeviceCaps(m_hDC, i); }
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  void FillRect(LPCRECT r, HBRUSH b) { ::FillRect(m_hDC, r, b); }
  void FrameRect(LPCRECT r, HBRUSH b) { ::FrameRect(m_hDC, r, b); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  // Top-left edges in one colour, bottom-right in the other, one pixel wide.
  void Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br);
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // A null src is passed on as a null handle, which suits raster operations that use no source,
  // such as BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL DrawIcon(int x, int y, HICON i) { return ::DrawIcon(m_hDC, x, y, i); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the level SaveDC returned, or -1 for the latest one. Restoring an outer level also
  // discards the levels saved after it.
  BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }
  // Can only shrink the clip region. To get the earlier region back, put the call between SaveDC
  // and RestoreDC.
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  // The 8 x 8 checkerboard brush used for trackers and inverted bands.
  static HBRUSH GetHalftoneBrush();
};

class CWnd;
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // BeginPaint and EndPaint work on the same PAINTSTRUCT, so it lives as long as the object. Its
  // rcPaint is the area that needs painting.
  PAINTSTRUCT m_ps{};
 private:
  HWND hwnd_;
};
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
 private:
  HWND hwnd_;
};
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;
 private:
  HWND hwnd_;
};

// ---- message maps ----
class CCmdTarget;
namespace parvane::mfc {
// A handler runs with the target, the message's wParam and lParam, and may
// set the result; it answers whether it handled the message.
using Handler = bool (*)(CCmdTarget* target, WPARAM w, LPARAM l, LRESULT* result);
struct MessageEntry {
  UINT message;  // WM_COMMAND, WM_NOTIFY, a reflected message, or any other
  UINT code;     // notification code (WM_COMMAND: high word; WM_NOTIFY: NMHDR code)
  // Macros for one id store it in both fields, and the range forms store their two ends. Entries
  // for messages that carry no id hold 0 in both.
  UINT first_id, last_id;
  // Null only in the entry that END_MESSAGE_MAP appends, which marks the end of the table.
  Handler handler;
};
struct MessageMap {
  // A function rather than a pointer to the map, because each map is a static local built on first
  // call. The link to the base class therefore does not depend on the order in which source files
  // are initialized.
  const MessageMap* (*base)();
  // No count is stored: a walk over the entries has to stop at the closing one with the null
  // handler.
  const MessageEntry* entries;
};
// Command routing: the command itself, or its update request.
constexpr UINT CN_COMMAND = 0;
// As an unsigned code this is 0xFFFFFFFF; in the int parameter of CCmdTarget::OnCmdMsg the same
// value is -1.
constexpr UINT CN_UPDATE_COMMAND_UI = static_cast<UINT>(-1);
// Update handlers have a message number of their own, so that ON_COMMAND and ON_UPDATE_COMMAND_UI
// entries for the same id stay distinct in one map.
constexpr UINT kUpdateUiMessage = 0x363;  // entries of update handlers
}  // namespace parvane::mfc

// The state of one command's user interface: a menu item or a bar button.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  HMENU m_hMenu = nullptr;  // for menu items
  CWnd* m_pOther = nullptr;  // for bar buttons and panes
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  // Goes through the virtual SetCheck, so a subclass that overrides SetCheck gets radio behaviour
  // as well, without a separate mark for it.
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(const char* text);
  // Entries made with ON_UPDATE_COMMAND_UI answer true whatever the handler does, so this flag is
  // how a handler asks for the update to travel further.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Routes the update to `target`; TRUE when a handler took it.
  BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Commands and update requests (code CN_UPDATE_COMMAND_UI, extra the
  // CCmdUI*); TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra);
  static const parvane::mfc::MessageMap* GetThisMessageMap();
  // Virtual, so a lookup starts at the map of the object's real class. The static
  // GetThisMessageMap names the map of one fixed class and serves as the link from a derived map
  // to its base.
  virtual const parvane::mfc::MessageMap* GetMessageMap() const;
  // Looks a message up in this object's maps and runs the handler.
  bool Dispatch(UINT message, UINT code, UINT id, WPARAM w, LPARAM l, LRESULT* result);
};

// Ends with "public:", so members declared after it are public unless another access label
// follows. The class must derive from CCmdTarget, directly or not, because GetMessageMap is an
// override.
#define DECLARE_MESSAGE_MAP()                                        \
 protected:                                                          \
  static const parvane::mfc::MessageMap* GetThisMessageMap();       \
  const parvane::mfc::MessageMap* GetMessageMap() const override;   \
  friend struct parvane_message_map_access;                          \
                                                                     \
 public:

// Opens GetThisMessageMap and the initializer of its table, and leaves both unfinished until
// END_MESSAGE_MAP closes them. Only entry macros may stand between the two. The base given here
// decides where the search goes next: naming a more distant ancestor skips the handlers of the
// classes in between.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                   \
  const parvane::mfc::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const parvane::mfc::MessageMap* theClass::GetThisMessageMap() {                                \
    using ThisClass [[maybe_unused]] = theClass;                                                  \
    using TheBaseClass = baseClass;                                                               \
    static const parvane::mfc::MessageEntry entries[] = {
// The closing entry also keeps the array from being empty, so a map without handlers is valid. The
// table and the map are static, so the returned pointer stays good after the call.
#define END_MESSAGE_MAP()                                                            \
  {0, 0, 0, 0, nullptr}};                                                            \
  static const parvane::mfc::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                       \
  }

// The lambda captures nothing, which lets it convert to the plain Handler pointer. Being written
// inside a member function, it may call the class's protected and private handlers. The cast is
// unchecked and relies on the target being an object of ThisClass. Each body must return its
// answer, and its commas must sit inside parentheses, or the preprocessor takes them as further
// arguments.
#define PARVANE_ENTRY(msg, code, id0, id1, body)                                                              \
  {msg, code, id0, id1, [](CCmdTarget* t, WPARAM w, LPARAM l, LRESULT* r) -> bool { (void)w; (void)l; (void)r; \
     [[maybe_unused]] auto* self = static_cast<ThisClass*>(t); body; }},

// Commands from menus, accelerators, buttons and bars.
#define ON_COMMAND(id, fn) PARVANE_ENTRY(WM_COMMAND, parvane::mfc::CN_COMMAND, id, id, self->fn(); return true)
// The handler receives wParam, so one function can tell which id of the range was chosen.
#define ON_COMMAND_RANGE(id0, id1, fn) \
  PARVANE_ENTRY(WM_COMMAND, parvane::mfc::CN_COMMAND, id0, id1, self->fn(static_cast<UINT>(w)); return true)
// The CCmdUI travels in lParam as a pointer. The handler should use it during the call and not
// keep it.
#define ON_UPDATE_COMMAND_UI(id, fn) \
  PARVANE_ENTRY(parvane::mfc::kUpdateUiMessage, 0, id, id, self->fn(reinterpret_cast<CCmdUI*>(l)); return true)
#define ON_UPDATE_COMMAND_UI_RANGE(id0, id1, fn) \
  PARVANE_ENTRY(parvane::mfc::kUpdateUiMessage, 0, id0, id1, self->fn(reinterpret_cast<CCmdUI*>(l)); return true)
// Control notifications in the parent.
#define ON_CONTROL(code, id, fn) PARVANE_ENTRY(WM_COMMAND, code, id, id, self->fn(); return true)
// BN_CLICKED is 0, the same value as CN_COMMAND, so this produces the same entry as ON_COMMAND for
// that id. Listing both in one map would give two entries with equal keys.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
// Codes such as NM_CLICK are small negative numbers kept in an unsigned field: -2 is stored as
// 0xFFFFFFFE. The cast brings the macro argument to that form. The handler returns nothing and
// writes its reply through the LRESULT pointer.
#define ON_NOTIFY(code, id, fn) \
  PARVANE_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id, self->fn(reinterpret_cast<NMHDR*>(l), r); return true)
// Notifications a control handles itself; a handler that answers FALSE
// (the _EX forms) lets the parent see them too.
#define ON_NOTIFY_REFLECT(code, fn) \
  PARVANE_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, self->fn(reinterpret_cast<NMHDR*>(l), r); return true)
#define ON_NOTIFY_REFLECT_EX(code, fn) \
  PARVANE_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, return self->fn(reinterpret_cast<NMHDR*>(l), r) != 0)
// The added WM_REFLECT_BASE separates a control's own notifications from those its children send
// it. The ids are 0 because the receiver is the control itself and the code alone tells the
// entries apart.
#define ON_CONTROL_REFLECT(code, fn) PARVANE_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, self->fn(); return true)
#define ON_CONTROL_REFLECT_EX(code, fn) PARVANE_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return self->fn() != 0)
// Any message with the raw parameters.
#define ON_MESSAGE(msg, fn) PARVANE_ENTRY(msg, 0, 0, 0, *r = self->fn(w, l); return true)
// Window messages with their usual handler signatures.
#define ON_WM_CREATE() \
  PARVANE_ENTRY(WM_CREATE, 0, 0, 0, *r = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l)); return true)
// Handlers without a return value leave *r untouched, so the message result is whatever the caller
// put there beforehand.
#define ON_WM_DESTROY() PARVANE_ENTRY(WM_DESTROY, 0, 0, 0, self->OnDestroy(); return true)
#define ON_WM_PAINT() PARVANE_ENTRY(WM_PAINT, 0, 0, 0, self->OnPaint(); return true)
// The CDC is a temporary around the handle in wParam and goes away with the entry's body, so the
// handler must not keep its address. What the handler returns becomes the message result.
#define ON_WM_ERASEBKGND() \
  PARVANE_ENTRY(WM_ERASEBKGND, 0, 0, 0, CDC dc(reinterpret_cast<HDC>(w)); *r = self->OnEraseBkgnd(&dc); return true)
#define ON_WM_SIZE() \
  PARVANE_ENTRY(WM_SIZE, 0, 0, 0, self->OnSize(static_cast<UINT>(w), GET_X_LPARAM(l), GET_Y_LPARAM(l)); return true)
// The position is read as signed, since a window left of or above the primary monitor has negative
// coordinates.
#define ON_WM_MOVE() PARVANE_ENTRY(WM_MOVE, 0, 0, 0, self->OnMove(GET_X_LPARAM(l), GET_Y_LPARAM(l)); return true)
#define ON_WM_TIMER() PARVANE_ENTRY(WM_TIMER, 0, 0, 0, self->OnTimer(static_cast<UINT_PTR>(w)); return true)
#define ON_WM_CLOSE() PARVANE_ENTRY(WM_CLOSE, 0, 0, 0, self->OnClose(); return true)
// The other window may be absent, for instance when focus comes from another application.
// FromHandle then gives null, so the handler has to accept a null pointer.
#define ON_WM_SETFOCUS() \
  PARVANE_ENTRY(WM_SETFOCUS, 0, 0, 0, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w))); return true)
#define ON_WM_KILLFOCUS() \
  PARVANE_ENTRY(WM_KILLFOCUS, 0, 0, 0, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(w))); return true)
// The point is in client coordinates and can be negative while the mouse is captured and outside
// the window.
#define PARVANE_MOUSE(msg, fn) \
  PARVANE_ENTRY(msg, 0, 0, 0, self->fn(static_cast<UINT>(w), CPoint(l)); return true)
#define ON_WM_LBUTTONDOWN() PARVANE_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() PARVANE_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PARVANE_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PARVANE_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() PARVANE_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() PARVANE_MOUSE(WM_MOUSEMOVE, OnMouseMove)
// The low word of lParam is the hit-test code and the high word the mouse message that caused the
// request. A nonzero result says the cursor has been set and ends further processing.
#define ON_WM_SETCURSOR()                                                                              \
  PARVANE_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                 \
                *r = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(w)), LOWORD(static_cast<uintptr_t>(l)), \
                                       HIWORD(static_cast<uintptr_t>(l)));                             \
                return true)
// The point is in screen coordinates. A menu requested from the keyboard arrives as (-1, -1),
// which the signed extraction in CPoint preserves, so handlers should choose their own position
// then.
#define ON_WM_CONTEXTMENU() \
  PARVANE_ENTRY(WM_CONTEXTMENU, 0, 0, 0, self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(w)), CPoint(l)); return true)
// The second argument is the repeat count and the third holds the scan code with the key flags.
// Bit 30 of lParam, set when the key was already down, shows up as bit 14 of the third argument.
#define ON_WM_KEYDOWN()                                                                                              \
  PARVANE_ENTRY(WM_KEYDOWN, 0, 0, 0, self->OnKeyDown(static_cast<UINT>(w), LOWORD(static_cast<uintptr_t>(l)),       \
                                                     HIWORD(static_cast<uintptr_t>(l)));                             \
                return true)
#define ON_WM_CHAR()                                                                                              \
  PARVANE_ENTRY(WM_CHAR, 0, 0, 0, self->OnChar(static_cast<UINT>(w), LOWORD(static_cast<uintptr_t>(l)),          \
                                               HIWORD(static_cast<uintptr_t>(l)));                                \
                return true)
// The CWnd is null when the window's own scroll bar sent the message, because lParam is 0 then.
// The position has only 16 bits, so ranges beyond 65535 need GetScrollInfo.
#define ON_WM_HSCROLL()                                                                                   \
  PARVANE_ENTRY(WM_HSCROLL, 0, 0, 0, self->OnHScroll(LOWORD(w), HIWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l))); \
                return true)
#define ON_WM_VSCROLL()                                                                                   \
  PARVANE_ENTRY(WM_VSCROLL, 0, 0, 0, self->OnVScroll(LOWORD(w), HIWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l))); \
                return true)
// Here lParam, not wParam, names the window that gains the capture; it may be null.
#define ON_WM_CAPTURECHANGED() \
  PARVANE_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(l))); return true)

// Ties an object to a window handle. Many inline members forward to the API function of the same
// name with m_hWnd; the leading :: is needed there, since the bare name would find the member
// itself. They do not check the handle, so a window must exist before they are called.
class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd();
  ~CWnd() override;
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }
  operator HWND() const { return m_hWnd; }

  // The object of a window: its own when it has one, else a shared
  // stand-in that lives until the window is destroyed. Null for null.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes an existing window's messages through this object.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(const char* class_name, const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      void* context = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // Called after the window's last message; frames and views delete themselves here.
  virtual void PostNcDestroy();
  virtual LRESULT WindowProc(UINT message, WPARAM w, LPARAM l);
  // The answer and the result travel separately: 0 is a valid message result and so cannot also
  // mean "not handled".
  virtual BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM w, LPARAM l);
  virtual BOOL OnCommand(WPARAM w, LPARAM l);
  virtual BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result);
  // Offers a child's notification to the child object; TRUE when it took it.
  virtual BOOL OnChildNotify(UINT message, WPARAM w, LPARAM l, LRESULT* result);
  static BOOL ReflectLastMsg(HWND child, LRESULT* result);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Does nothing here, so a window without fields to exchange needs no override.
  virtual void DoDataExchange(void* dx) { (void)dx; }
  // Tool tips of windows that enabled them.
  virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* ti) const;
  BOOL EnableToolTips(BOOL enable = TRUE);

  // The window's state and geometry.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // Returns the previous id, not a success flag.
  int SetDlgCtrlID(int id) { return static_cast<int>(SetWindowLongPtr(m_hWnd, GWL_ID, id)); }
  DWORD GetStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  // A null target stands for the screen, so the points come back in screen coordinates.
  void MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, p, n); }
  void MapWindowPoints(CWnd* to, LPRECT r) const { MapWindowPoints(to, reinterpret_cast<POINT*>(r), 2); }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  // The other overload wants a width and a height, so the edges are converted: {10, 20, 110, 70}
  // moves the window to (10, 20) with size 100 x 50.
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  // Answers whether the window was visible before, not whether the call succeeded.
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL on = TRUE) { return ::EnableWindow(m_hWnd, on); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void SetWindowText(const std::string& s) { ::SetWindowText(m_hWnd, s.c_str()); }
  std::string GetWindowText() const;
  // Only marks the client area as needing paint; WM_PAINT comes later, or at once through
  // UpdateWindow.
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT r = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, r, rgn, flags);
  }
  // Waits until the message has been handled, so lParam may point to a local variable. PostMessage
  // returns at once, and whatever it points to has to outlive the call.
  LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessage(m_hWnd, m, w, l); }
  BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessage(m_hWnd, m, w, l); }
  // With a null proc the ticks arrive as WM_TIMER and reach the ON_WM_TIMER handler. Using an id
  // that is already running on this window replaces that timer.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* GetTopLevelParent() const { return FromHandle(GetAncestor(m_hWnd, GA_ROOT)); }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  // The window does not take ownership of the font, so the caller keeps it alive while the window
  // uses it.
  void SetFont(HFONT f, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(f), redraw); }
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  CWnd* GetWindow(UINT rel) const { return FromHandle(::GetWindow(m_hWnd, rel)); }
  BOOL IsChild(const CWnd* w) const { return ::IsChild(m_hWnd, w ? w->m_hWnd : nullptr); }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  void SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep = TRUE);
  // Frames the window belongs to (classes in frame.h).
  class CFrameWnd* GetParentFrame() const;
  static CWnd* GetSafeOwner(CWnd* parent);

  // Default handlers, which the maps above name.
  int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  // None of these handlers is virtual. A class declares its own function of the same name and the
  // map entry calls it through ThisClass. Calling the CWnd version from there passes the message
  // on by way of Default(). Its parameters are ignored, so changing the arguments in that call
  // does not change what the default procedure sees.
  void OnDestroy() { Default(); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnSize(UINT, int, int) { Default(); }
  void OnMove(int, int) { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnClose() { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  void OnContextMenu(CWnd*, CPoint) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnHScroll(UINT, UINT, CWnd*) { Default(); }
  void OnVScroll(UINT, UINT, CWnd*) { Default(); }
  void OnCaptureChanged(CWnd*) { Default(); }

  // The message being handled, for Default().
  LRESULT Default();
  static const MSG* GetCurrentMessage();

  // Leaves the access at public, which is why the state below needs its own "protected:".
  DECLARE_MESSAGE_MAP()

 protected:
  WNDPROC m_pfnSuper = nullptr;
  bool tool_tips_ = false;
  HWND tool_tip_ = nullptr;
  // Lets the free window procedure reach the protected members.
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The window procedure of every window that has an object.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
// The class the library registers for its own windows (frames, bars, views).
const char* AfxRegisterWndClass(UINT style, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);
inline constexpr const char* kAfxWnd = "ParvaneAfxWnd";
// Runs the application's message loop until WM_QUIT; returns its code.
int AfxPumpUntilQuit();
