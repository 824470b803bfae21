// The common part of the built-in controls: per-window state, the font,
// notifications to the parent and the colours the parent chooses.
#pragma once
#include "platform/gui/controls.h"
#include "platform/gui/internal.h"

namespace parvane::gui::detail {

// Base of the per-window objects. ControlProc creates the object, fills in hwnd and deletes it;
// derived types override Handle. The font is a borrowed handle that is not freed here and stays
// null until WM_SETFONT.
struct Control {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  virtual ~Control() = default;
  virtual LRESULT Handle(UINT m, WPARAM w, LPARAM l) { return DefWindowProc(hwnd, m, w, l); }
  int Id() const { return GetDlgCtrlID(hwnd); }
  HWND Parent() const { return GetParent(hwnd); }
  DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
  HFONT Font() const { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
  // SendMessage is synchronous, so the parent's handler runs, and may call back into the control,
  // before this returns.
  void Command(WORD code) const {
    if (HWND p = Parent()) SendMessage(p, WM_COMMAND, MAKEWPARAM(Id(), code), reinterpret_cast<LPARAM>(hwnd));
  }
  LRESULT Notify(NMHDR* h, UINT code) const {
    h->hwndFrom = hwnd;
    h->idFrom = static_cast<UINT_PTR>(Id());
    h->code = code;
    HWND p = Parent();
    return p ? SendMessage(p, WM_NOTIFY, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(h)) : 0;
  }
  // Background brush and colours from the parent (WM_CTLCOLOR...).
  HBRUSH Colours(HDC dc, UINT msg) const {
    HWND p = Parent();
    LRESULT r = p ? SendMessage(p, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
                  : DefWindowProc(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    // A zero reply means no brush was chosen; DefWindowProc then supplies the default one.
    if (!r) r = DefWindowProc(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
  }
  RECT Client() const {
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
  }
};

template <class T>
LRESULT ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The object pointer lives in the window's extra bytes at offset 0, so the window class must
  // reserve room for a pointer.
  auto* c = reinterpret_cast<T*>(GetWindowLongPtr(h, 0));
  if (m == WM_NCCREATE && !c) {
    c = new T();
    c->hwnd = h;
    SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(c));
  }
  // Messages before WM_NCCREATE or after WM_NCDESTROY find no object and get default handling.
  if (!c) return DefWindowProc(h, m, w, l);
  if (m == WM_SETFONT) {
    c->font = reinterpret_cast<HFONT>(w);
    // Handle runs with the new font already stored, and its result is dropped.
    c->Handle(m, w, l);
    if (l) InvalidateRect(h, nullptr, TRUE);
    return 0;
  }
  // Returns null while the default font is in use, although Font() then yields a stock font.
  if (m == WM_GETFONT) return reinterpret_cast<LRESULT>(c->font);
  LRESULT r = c->Handle(m, w, l);
  // Handle runs inside the object, so deletion waits until it has returned; clearing the slot
  // first keeps later messages away from freed memory.
  if (m == WM_NCDESTROY) {
    SetWindowLongPtr(h, 0, 0);
    delete c;
  }
  return r;
}

// Draws text in the control's font; returns its extent.
SIZE TextSize(HDC dc, const std::string& s);
void Face3d(HDC dc, RECT r, bool pressed);

// Window procedures of the classes.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace parvane::gui::detail
