#include "platform/mfc/wnd.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>
#include "platform/mfc/frame.h"

namespace {

std::recursive_mutex& MapLock() {
  static std::recursive_mutex m;
  return m;
}
std::unordered_map<HWND, CWnd*>& Permanent() {
  static auto* m = new std::unordered_map<HWND, CWnd*>;
  return *m;
}
// Objects FromHandle makes for windows that have none of their own.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temporary() {
  static auto* m = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
  return *m;
}
thread_local CWnd* t_creating = nullptr;
thread_local std::vector<MSG> t_messages;

void Hook(CWnd* wnd, HWND hwnd) {
  {
    std::lock_guard<std::recursive_mutex> l(MapLock());
    Permanent()[hwnd] = wnd;
    Temporary().erase(hwnd);
  }
  wnd->m_hWnd = hwnd;
}

}  // namespace

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// ---- CDC ----
BOOL CDC::CreateCompatibleDC(CDC* other) {
  m_hDC = ::CreateCompatibleDC(other ? other->m_hDC : nullptr);
  return m_hDC != nullptr;
}
BOOL CDC::DeleteDC() {
  BOOL r = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  return r;
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT p{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &p);
  return p;
}
CSize CDC::SetWindowExt(int x, int y) {
  SIZE s{0, 0};
  ::SetWindowExtEx(m_hDC, x, y, &s);
  return s;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT p{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &p);
  return p;
}
CSize CDC::SetViewportExt(int x, int y) {
  SIZE s{0, 0};
  ::SetViewportExtEx(m_hDC, x, y, &s);
  return s;
}
CSize CDC::GetTextExtent(const std::string& s) const {
  SIZE sz{0, 0};
  ::GetTextExtentPoint32(m_hDC, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz;
}
CPoint CDC::MoveTo(int x, int y) {
  POINT p{0, 0};
  ::MoveToEx(m_hDC, x, y, &p);
  return p;
}
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  ::FillRect(m_hDC, r, b);
  DeleteObject(b);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  FillSolidRect(x, y, cx - 1, 1, tl);
  FillSolidRect(x, y, 1, cy - 1, tl);
  FillSolidRect(x + cx, y, -1, cy, br);
  FillSolidRect(x, y + cy, cx, -1, br);
}
void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}
HBRUSH CDC::GetHalftoneBrush() {
  static HBRUSH brush = [] {
    WORD bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<WORD>(0x5555u << (i & 1));
    HBITMAP b = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH h = CreatePatternBrush(b);
    DeleteObject(b);
    return h;
  }();
  return brush;
}

CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd->m_hWnd) { m_hDC = ::BeginPaint(hwnd_, &m_ps); }
CPaintDC::~CPaintDC() { ::EndPaint(hwnd_, &m_ps); }
CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(hwnd_); }
CClientDC::~CClientDC() { ::ReleaseDC(hwnd_, m_hDC); }
CWindowDC::CWindowDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetWindowDC(hwnd_); }
CWindowDC::~CWindowDC() { ::ReleaseDC(hwnd_, m_hDC); }

// ---- command UI ----
void CCmdUI::Enable(BOOL on) {
  m_bEnableChanged = TRUE;
  if (m_hMenu) EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  if (m_pOther && !m_hMenu) m_pOther->EnableWindow(on);
}
void CCmdUI::SetCheck(int check) {
  if (m_hMenu) CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  if (m_pOther && !m_hMenu) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}
void CCmdUI::SetText(const char* text) {
  if (m_hMenu) {
    UINT state = GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    ModifyMenu(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text ? text : "");
  }
}
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
  m_bEnableChanged = FALSE;
  m_bContinueRouting = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(parvane::mfc::CN_UPDATE_COMMAND_UI), this);
  if (handled && m_bContinueRouting) handled = FALSE;
  // A command that nothing handles is disabled.
  if (!handled && disable_if_no_handler && !m_bEnableChanged &&
      !target->OnCmdMsg(m_nID, static_cast<int>(parvane::mfc::CN_COMMAND), reinterpret_cast<void*>(1)))
    Enable(FALSE);
  return handled;
}

// ---- CCmdTarget ----
const parvane::mfc::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const parvane::mfc::MessageEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const parvane::mfc::MessageMap map{nullptr, entries};
  return &map;
}
const parvane::mfc::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::Dispatch(UINT message, UINT code, UINT id, WPARAM w, LPARAM l, LRESULT* result) {
  bool keyed = message == WM_COMMAND || message == WM_NOTIFY || message == parvane::mfc::kUpdateUiMessage;
  bool reflected = message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
  for (const parvane::mfc::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const parvane::mfc::MessageEntry* e = map->entries; e->handler; ++e) {
      if (e->message != message) continue;
      if (keyed) {
        if (message != parvane::mfc::kUpdateUiMessage && e->code != code) continue;
        if (id < e->first_id || id > e->last_id) continue;
      } else if (reflected && e->code != code) {
        continue;
      }
      if (e->handler(this, w, l, result)) return true;
    }
  }
  return false;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
  LRESULT r = 0;
  if (static_cast<UINT>(code) == parvane::mfc::CN_UPDATE_COMMAND_UI)
    return Dispatch(parvane::mfc::kUpdateUiMessage, 0, id, id, reinterpret_cast<LPARAM>(extra), &r) ? TRUE : FALSE;
  if (extra == reinterpret_cast<void*>(1)) {
    // Only asks whether a handler exists.
    for (const parvane::mfc::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
      for (const parvane::mfc::MessageEntry* e = map->entries; e->handler; ++e)
        if (e->message == WM_COMMAND && e->code == static_cast<UINT>(code) && id >= e->first_id && id <= e->last_id)
          return TRUE;
    return FALSE;
  }
  return Dispatch(WM_COMMAND, static_cast<UINT>(code), id, id, 0, &r) ? TRUE : FALSE;
}

// ---- CWnd ----
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (!m_hWnd) return;
  HWND h = m_hWnd;
  bool mine;
  {
    std::lock_guard<std::recursive_mutex> l(MapLock());
    auto it = Permanent().find(h);
    mine = it != Permanent().end() && it->second == this;
    if (mine) Permanent().erase(it);
  }
  m_hWnd = nullptr;
  if (mine && IsWindow(h)) {
    // The object goes first: the window is destroyed without it.
    if (m_pfnSuper) SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> l(MapLock());
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> l(MapLock());
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  auto& t = Temporary();
  if (t.size() > 512) {
    for (auto it = t.begin(); it != t.end();) it = IsWindow(it->first) ? std::next(it) : t.erase(it);
  }
  auto& slot = t[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
  if (!IsWindow(hwnd) || m_hWnd) return FALSE;
  Hook(this, hwnd);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::recursive_mutex> l(MapLock());
    Permanent().erase(h);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  if (old != AfxWndProc) {
    m_pfnSuper = old;
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
  }
  return TRUE;
}
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND c = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return c ? SubclassWindow(c) : FALSE;
}
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper && m_hWnd) SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

const char* AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex m;
  static std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::string> names;
  std::lock_guard<std::mutex> l(m);
  auto key = std::make_tuple(style, cursor, background, icon);
  auto it = names.find(key);
  if (it != names.end()) return it->second.c_str();
  std::string name = std::string(kAfxWnd) + ":" + std::to_string(names.size());
  WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = AfxWndProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name.c_str();
  RegisterClass(&wc);
  return (names[key] = name).c_str();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
                                                         reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{param, nullptr, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), parent ? parent->m_hWnd : nullptr,
                  rect.bottom - rect.top, rect.right - rect.left, rect.top, rect.left, static_cast<LONG>(style),
                  title, class_name, ex_style};
  if (!PreCreateWindow(cs)) return FALSE;
  CWnd* outer = t_creating;
  t_creating = this;
  parvane::gui::SetCreateHook([](HWND h) {
    CWnd* w = t_creating;
    if (!w) return;
    t_creating = nullptr;
    Hook(w, h);
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(h, GWLP_WNDPROC));
    if (old != AfxWndProc) {
      w->m_pfnSuper = old;
      SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
  });
  HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                            cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  parvane::gui::SetCreateHook(nullptr);
  t_creating = outer;
  if (!h) {
    if (m_hWnd && !IsWindow(m_hWnd)) m_hWnd = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::Create(const char* class_name, const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
  return CreateEx(0, class_name, title, style | WS_CHILD, rect, parent, id, nullptr);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
void CWnd::PostNcDestroy() {}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM w, LPARAM l) {
  if (m_pfnSuper) return CallWindowProc(m_pfnSuper, m_hWnd, message, w, l);
  return ::DefWindowProc(m_hWnd, message, w, l);
}

LRESULT CWnd::Default() {
  if (t_messages.empty()) return 0;
  MSG m = t_messages.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}
const MSG* CWnd::GetCurrentMessage() { return t_messages.empty() ? nullptr : &t_messages.back(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM w, LPARAM l) {
  LRESULT r = 0;
  if (!OnWndMsg(message, w, l, &r)) r = DefWindowProc(message, w, l);
  return r;
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* c = FromHandlePermanent(child);
  if (!c || t_messages.empty()) return FALSE;
  const MSG& m = t_messages.back();
  return c->OnChildNotify(m.message, m.wParam, m.lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  UINT code = 0;
  if (message == WM_COMMAND) code = HIWORD(w);
  if (message == WM_NOTIFY) code = reinterpret_cast<NMHDR*>(l)->code;
  LRESULT r = 0;
  if (!Dispatch(WM_REFLECT_BASE + message, code, 0, w, l, &r)) return FALSE;
  if (result) *result = r;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM w, LPARAM l) {
  UINT id = LOWORD(w);
  UINT code = HIWORD(w);
  HWND control = reinterpret_cast<HWND>(l);
  if (control) {
    LRESULT r;
    if (ReflectLastMsg(control, &r)) return TRUE;  // the control handled its own notification
    LRESULT rr = 0;
    return Dispatch(WM_COMMAND, code, id, w, l, &rr) ? TRUE : FALSE;
  }
  // Menus and accelerators: a command whose update handler disables it is not run.
  CCmdUI state;
  state.m_nID = id;
  struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override {
      enabled = on;
      m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetText(const char*) override {}
  } probe;
  probe.m_nID = id;
  OnCmdMsg(id, static_cast<int>(parvane::mfc::CN_UPDATE_COMMAND_UI), &probe);
  if (!probe.enabled) return TRUE;
  return OnCmdMsg(id, static_cast<int>(parvane::mfc::CN_COMMAND), nullptr);
}

BOOL CWnd::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
  auto* h = reinterpret_cast<NMHDR*>(l);
  if (!h) return FALSE;
  if (h->hwndFrom && ReflectLastMsg(h->hwndFrom, result)) return TRUE;
  return Dispatch(WM_NOTIFY, h->code, static_cast<UINT>(h->idFrom), w, l, result) ? TRUE : FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(w, l)) {
        *result = 1;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      return OnNotify(w, l, result);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Messages about a child go to the child first.
      if (l && reinterpret_cast<HWND>(l) != m_hWnd && ReflectLastMsg(reinterpret_cast<HWND>(l), result)) return TRUE;
      break;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      if (di && di->hwndItem && ReflectLastMsg(di->hwndItem, result)) return TRUE;
      break;
    }
    case WM_REFLECT_BASE + WM_DRAWITEM:
    case WM_REFLECT_BASE + WM_HSCROLL:
    case WM_REFLECT_BASE + WM_VSCROLL:
      break;
  }
  return Dispatch(message, 0, 0, w, l, result) ? TRUE : FALSE;
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, message, w, l);
  MSG m{hwnd, message, w, l, GetMessageTime(), {0, 0}};
  t_messages.push_back(m);
  LRESULT r = wnd->WindowProc(message, w, l);
  t_messages.pop_back();
  if (message == WM_NCDESTROY) {
    {
      std::lock_guard<std::recursive_mutex> lk(MapLock());
      Permanent().erase(hwnd);
    }
    wnd->m_hWnd = nullptr;
    wnd->m_pfnSuper = nullptr;
    wnd->PostNcDestroy();
  }
  return r;
}

BOOL CWnd::PreTranslateMessage(MSG* msg) {
  if (tool_tips_ && msg && (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN) &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    if (!tool_tip_ || !IsWindow(tool_tip_)) {
      tool_tip_ = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    }
    POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    ::MapWindowPoints(msg->hwnd, m_hWnd, &p, 1);
    TOOLINFO ti{sizeof ti, 0, nullptr, 0, {0, 0, 0, 0}, nullptr, nullptr, 0};
    INT_PTR hit = OnToolHitTest(p, &ti);
    TOOLINFO old{sizeof old, 0, m_hWnd, 0, {0, 0, 0, 0}, nullptr, nullptr, 0};
    while (::SendMessage(tool_tip_, TTM_GETTOOLCOUNT, 0, 0) > 0) {
      old.uId = static_cast<UINT_PTR>(-1);
      // One tool at a time: the one under the mouse.
      ::SendMessage(tool_tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&old));
      if (::SendMessage(tool_tip_, TTM_GETTOOLCOUNT, 0, 0) > 0) {
        ::DestroyWindow(tool_tip_);
        tool_tip_ = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
        break;
      }
    }
    if (hit >= 0 && ti.lpszText) {
      TOOLINFO add{sizeof add, 0, m_hWnd, static_cast<UINT_PTR>(-1), ti.rect, nullptr, ti.lpszText, 0};
      ::SendMessage(tool_tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&add));
      MSG relay = *msg;
      relay.hwnd = m_hWnd;
      relay.lParam = MAKELPARAM(p.x, p.y);
      ::SendMessage(tool_tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
      if (ti.lpszText != LPSTR_TEXTCALLBACK) free(ti.lpszText);  // the library's buffer
    } else {
      ::SendMessage(tool_tip_, TTM_POP, 0, 0);
    }
  }
  return FALSE;
}

INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }
BOOL CWnd::EnableToolTips(BOOL enable) {
  BOOL old = tool_tips_;
  tool_tips_ = enable != 0;
  return old;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD s = GetStyle(), n = (s & ~remove) | add;
  if (s == n) return FALSE;
  SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(n));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD s = GetExStyle(), n = (s & ~remove) | add;
  if (s == n) return FALSE;
  SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(n));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
void CWnd::ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(r), 2); }
void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(r), 2); }
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}
std::string CWnd::GetWindowText() const {
  int n = ::GetWindowTextLength(m_hWnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowText(m_hWnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}
CDC* CWnd::GetDC() { return new CDC(::GetDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  int r = ::ReleaseDC(m_hWnd, dc->m_hDC);
  delete dc;
  return r;
}
void CWnd::SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessage(c, m, w, l);
    if (deep) FromHandle(c)->SendMessageToDescendants(m, w, l, TRUE);
  }
}
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
  }
  return nullptr;
}
CWnd* CWnd::GetSafeOwner(CWnd* parent) {
  if (parent) return parent->GetTopLevelParent();
  return FromHandle(GetActiveWindow());
}

int AfxPumpUntilQuit() {
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    bool done = false;
    for (HWND h = m.hwnd; h && !done; h = ::GetParent(h))
      if (CWnd* w = CWnd::FromHandlePermanent(h)) done = w->PreTranslateMessage(&m);
    if (done) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return static_cast<int>(m.wParam);
}
