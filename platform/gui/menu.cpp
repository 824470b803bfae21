#include "platform/gui/menu.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <sstream>
#include <unordered_map>
#include "platform/base/resources.h"
#include "platform/gui/internal.h"

namespace parvane::gui::detail {
namespace {

struct Item {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = nullptr;
  std::string text;
};
struct Menu {
  bool popup = false;
  std::vector<Item> items;
};
struct AccelTable {
  std::vector<ACCEL> entries;
};

struct MenuState {
  std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
  std::unordered_map<uintptr_t, std::unique_ptr<AccelTable>> accels;
  uintptr_t next = 0x8000000;
  std::deque<UINT> script;
  std::vector<parvane::gui::MenuItemView> last;
  POINT last_point{0, 0};
  int tracked = 0;
};
MenuState& M() {
  static auto* m = new MenuState;
  return *m;
}
Menu* FindMenu(HMENU h) {
  auto it = M().menus.find(reinterpret_cast<uintptr_t>(h));
  return it == M().menus.end() ? nullptr : it->second.get();
}
HMENU NewMenu(bool popup) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  uintptr_t h = M().next;
  M().next += 16;
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  M().menus[h] = std::move(m);
  return reinterpret_cast<HMENU>(h);
}

// The item at a position or with a command id (searching popups too);
// the menu that holds it is returned through `owner`.
Item* Locate(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  Menu* m = FindMenu(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
  }
  for (auto& it : m->items)
    if (it.flags & MF_POPUP)
      if (Item* f = Locate(it.popup, item, flags, owner, index)) return f;
  return nullptr;
}

Item MakeItem(UINT flags, UINT_PTR id_or_popup, const char* text) {
  Item it;
  it.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    it.popup = reinterpret_cast<HMENU>(id_or_popup);
    if (Menu* p = FindMenu(it.popup)) p->popup = true;
  } else {
    it.id = static_cast<UINT>(id_or_popup);
  }
  if (!(flags & MF_SEPARATOR) && text) it.text = text;
  return it;
}

std::vector<parvane::gui::MenuItemView> View(HMENU menu) {
  std::vector<parvane::gui::MenuItemView> v;
  Menu* m = FindMenu(menu);
  if (!m) return v;
  for (auto& it : m->items)
    v.push_back({it.text, (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id,
                 it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)});
  return v;
}

// ---- menu text ----
struct Lexer {
  std::string s;
  size_t i = 0;
  bool ok = true;
  void Skip() {
    while (i < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ',') {
        ++i;
      } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (s[i] == '#') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        break;
      }
    }
  }
  bool AtLineEnd() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',' || s[i] == '\r')) ++i;
    return i >= s.size() || s[i] == '\n';
  }
  std::string Word() {
    Skip();
    size_t st = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ',' && s[i] != '"') ++i;
    return s.substr(st, i - st);
  }
  bool PeekQuote() {
    Skip();
    return i < s.size() && s[i] == '"';
  }
  std::string Quoted() {
    Skip();
    if (i >= s.size() || s[i] != '"') {
      ok = false;
      return "";
    }
    ++i;
    std::string out;
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\' && i + 1 < s.size()) {
        char n = s[i + 1];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        i += 2;
        continue;
      }
      out += s[i++];
    }
    if (i >= s.size()) {  // no closing quote: the text ends here
      ok = false;
      return out;
    }
    ++i;
    return out;
  }
};

UINT FlagWord(const std::string& w) {
  if (w == "GRAYED") return MF_GRAYED;
  if (w == "INACTIVE" || w == "DISABLED") return MF_DISABLED;
  if (w == "CHECKED") return MF_CHECKED;
  if (w == "MENUBREAK") return MF_MENUBREAK;
  if (w == "MENUBARBREAK") return MF_MENUBARBREAK;
  return 0;
}

// The flag words up to the line's end; false at something that is no word
// (a stray quote), which would otherwise be read as an empty word forever.
bool ReadFlags(Lexer& lx, UINT* flags) {
  while (!lx.AtLineEnd()) {
    const std::string w = lx.Word();
    if (w.empty()) return false;
    *flags |= FlagWord(w);
  }
  return true;
}

bool ParseItems(Lexer& lx, HMENU into, int depth) {
  if (depth > 16) return false;
  while (lx.ok) {
    lx.Skip();
    if (lx.i >= lx.s.size()) return depth == 0;
    std::string w = lx.Word();
    if (w == "BEGIN" || w == "{") continue;
    if (w == "END" || w == "}") return depth > 0;
    if (w == "POPUP") {
      std::string text = lx.Quoted();
      UINT flags = MF_POPUP;
      if (!ReadFlags(lx, &flags)) return false;
      HMENU sub = NewMenu(true);
      if (!ParseItems(lx, sub, depth + 1)) {
        DestroyMenu(sub);
        return false;
      }
      AppendMenu(into, flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (w == "MENUITEM") {
      if (!lx.PeekQuote()) {
        std::string sep = lx.Word();
        if (sep != "SEPARATOR") return false;
        AppendMenu(into, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::string text = lx.Quoted();
      std::string id = lx.Word();
      char* end = nullptr;
      long v = std::strtol(id.c_str(), &end, 0);
      if (id.empty() || *end) return false;
      UINT flags = MF_STRING;
      if (!ReadFlags(lx, &flags)) return false;
      AppendMenu(into, flags, static_cast<UINT_PTR>(v), text.c_str());
    } else {
      return false;
    }
  }
  return false;
}

int VirtualKeyNamed(const std::string& w) {
  static const struct {
    const char* name;
    int vk;
  } names[] = {{"VK_BACK", VK_BACK}, {"VK_TAB", VK_TAB}, {"VK_RETURN", VK_RETURN}, {"VK_ESCAPE", VK_ESCAPE},
               {"VK_SPACE", VK_SPACE}, {"VK_PRIOR", VK_PRIOR}, {"VK_NEXT", VK_NEXT}, {"VK_END", VK_END},
               {"VK_HOME", VK_HOME}, {"VK_LEFT", VK_LEFT}, {"VK_UP", VK_UP}, {"VK_RIGHT", VK_RIGHT},
               {"VK_DOWN", VK_DOWN}, {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE}, {"VK_F1", VK_F1},
               {"VK_F2", VK_F2}, {"VK_F3", VK_F3}, {"VK_F4", VK_F4}, {"VK_F5", VK_F5}, {"VK_F6", VK_F6},
               {"VK_F10", VK_F10}};
  for (auto& n : names)
    if (w == n.name) return n.vk;
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 0);
  return (!w.empty() && !*end) ? static_cast<int>(v) : -1;
}

}  // namespace

void DrawMenuBar(HWND hwnd, HDC dc, const RECT& bar) {
  HMENU menu = GetMenu(hwnd);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  std::vector<parvane::gui::MenuItemView> items;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    items = View(menu);
  }
  LOGFONT lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  int x = bar.left + 6;
  for (auto& it : items) {
    if (it.state & MF_SEPARATOR) continue;
    SetTextColor(dc, GetSysColor((it.state & MF_GRAYED) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    RECT m{x, bar.top, x, bar.bottom};
    DrawText(dc, it.text.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
    m.top = bar.top;
    m.bottom = bar.bottom;
    DrawText(dc, it.text.c_str(), -1, &m, DT_SINGLELINE | DT_VCENTER);
    x = m.right + 12;
  }
  SelectObject(dc, old);
  DeleteObject(f);
}

}  // namespace parvane::gui::detail

using namespace parvane::gui::detail;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }
BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> subs;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    for (auto& it : m->items)
      if (it.flags & MF_POPUP) subs.push_back(it.popup);
    M().menus.erase(reinterpret_cast<uintptr_t>(menu));
  }
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}
BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return FindMenu(menu) ? TRUE : FALSE;
}
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size()) at = position;
  } else {
    Menu* owner = nullptr;
    size_t idx = 0;
    if (Locate(menu, position, 0, &owner, &idx)) {
      owner->items.insert(owner->items.begin() + static_cast<long>(idx), MakeItem(flags, id, text));
      return TRUE;
    }
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), MakeItem(flags, id, text));
  return TRUE;
}
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Item* it = Locate(menu, position, flags);
  if (!it) return FALSE;
  *it = MakeItem(flags, id, text);
  return TRUE;
}
namespace {
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU sub = nullptr;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    Menu* owner = nullptr;
    size_t idx = 0;
    Item* it = Locate(menu, position, flags, &owner, &idx);
    if (!it) return FALSE;
    if (it->flags & MF_POPUP) sub = it->popup;
    owner->items.erase(owner->items.begin() + static_cast<long>(idx));
  }
  if (destroy && sub) DestroyMenu(sub);
  return TRUE;
}
}  // namespace
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }
int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}
UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const Item& it = m->items[position];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
}
HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return (m->items[position].flags & MF_POPUP) ? m->items[position].popup : nullptr;
}
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Item* it = Locate(menu, item, flags);
  if (!it) return 0;
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  int n = std::min<int>(size - 1, static_cast<int>(it->text.size()));
  std::memcpy(buffer, it->text.data(), n);
  buffer[n] = 0;
  return n;
}
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Item* it = Locate(menu, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT st = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_HILITE | MF_DEFAULT);
  if (it->flags & MF_POPUP)
    if (Menu* s = FindMenu(it->popup)) st |= static_cast<UINT>(s->items.size()) << 8;
  return st;
}
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Item* it = Locate(menu, item, check);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Item* it = Locate(menu, item, enable);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  bool found = false;
  for (UINT i = first; i <= last; ++i) {
    Item* it = Locate(menu, i, flags);
    if (!it) continue;
    found = true;
    it->flags = (it->flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
    if (i == last) break;
  }
  return found;
}
BOOL SetMenu(HWND hwnd, HMENU menu) {
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    Window* w = Find(hwnd);
    if (!w || !IsTopLevel(w)) return FALSE;
    w->menu = menu;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return TRUE;
}
HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Window* w = Find(hwnd);
  return w && IsTopLevel(w) ? w->menu : nullptr;
}
BOOL DrawMenuBar(HWND hwnd) { return RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE); }

HMENU LoadMenuText(const std::string& text) {
  HMENU m = CreateMenu();
  Lexer lx{text};
  bool ok;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    ok = ParseItems(lx, m, 0) && lx.ok;
  }
  if (!ok) {
    DestroyMenu(m);
    return nullptr;
  }
  return m;
}
HMENU LoadMenu(HINSTANCE instance, const char* name) {
  HRSRC r = FindResource(instance, name, MAKEINTRESOURCE(RT_MENU));
  if (!r) return nullptr;
  const char* p = static_cast<const char*>(LockResource(LoadResource(instance, r)));
  return LoadMenuText(std::string(p, SizeofResource(instance, r)));
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
  if (!IsMenu(menu) || (owner && !IsWindow(owner))) return FALSE;
  if (owner && !(flags & TPM_NONOTIFY)) {
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  UINT choice = 0;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    auto& s = M();
    s.last = View(menu);
    s.last_point = {x, y};
    ++s.tracked;
    if (!s.script.empty()) {
      choice = s.script.front();
      s.script.pop_front();
    }
    if (choice) {
      Item* it = Locate(menu, choice, 0);
      if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) choice = 0;
    }
  }
  if (owner && !(flags & TPM_NONOTIFY)) SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  if (choice && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(choice), 0), 0);
  return TRUE;
}
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// ---- accelerators ----
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  std::lock_guard<std::recursive_mutex> l(Lock());
  uintptr_t h = M().next;
  M().next += 16;
  auto t = std::make_unique<AccelTable>();
  t->entries.assign(entries, entries + count);
  M().accels[h] = std::move(t);
  return reinterpret_cast<HACCEL>(h);
}
BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return M().accels.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto it = M().accels.find(reinterpret_cast<uintptr_t>(table));
  if (it == M().accels.end()) return 0;
  int n = static_cast<int>(it->second->entries.size());
  if (!out) return n;
  n = std::min(n, count);
  for (int i = 0; i < n; ++i) out[i] = it->second->entries[i];
  return n;
}
HACCEL LoadAcceleratorsText(const std::string& text) {
  std::vector<ACCEL> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Lexer lx{line};
    lx.Skip();
    if (lx.i >= line.size()) continue;
    ACCEL a{};
    int key;
    bool ascii = false;
    bool quoted_letter = false;  // only a quoted letter is folded; 0x61-0x7A are also VK_NUMPAD1..VK_F11
    if (lx.PeekQuote()) {
      std::string k = lx.Quoted();
      if (k.size() == 2 && k[0] == '^') {
        key = std::toupper(static_cast<unsigned char>(k[1])) - 'A' + 1;
      } else if (k.size() == 1) {
        key = static_cast<unsigned char>(k[0]);
        quoted_letter = true;
      } else {
        return nullptr;
      }
      ascii = true;
    } else {
      key = VirtualKeyNamed(lx.Word());
    }
    std::string id = lx.Word();
    char* end = nullptr;
    long cmd = std::strtol(id.c_str(), &end, 0);
    if (key < 0 || id.empty() || *end) return nullptr;
    while (!lx.AtLineEnd()) {
      std::string w = lx.Word();
      if (w == "VIRTKEY") a.fVirt |= FVIRTKEY, ascii = false;
      else if (w == "ASCII") ascii = true;
      else if (w == "CONTROL") a.fVirt |= FCONTROL;
      else if (w == "SHIFT") a.fVirt |= FSHIFT;
      else if (w == "ALT") a.fVirt |= FALT;
      else if (w == "NOINVERT") a.fVirt |= FNOINVERT;
      else return nullptr;
    }
    if (!(a.fVirt & FVIRTKEY) && !ascii) a.fVirt |= FVIRTKEY;
    if (quoted_letter && (a.fVirt & FVIRTKEY) && key >= 'a' && key <= 'z') key -= 32;
    a.key = static_cast<WORD>(key);
    a.cmd = static_cast<WORD>(cmd);
    v.push_back(a);
  }
  return v.empty() ? nullptr : CreateAcceleratorTable(v.data(), static_cast<int>(v.size()));
}
HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
  HRSRC r = FindResource(instance, name, MAKEINTRESOURCE(RT_ACCELERATOR));
  if (!r) return nullptr;
  const char* p = static_cast<const char*>(LockResource(LoadResource(instance, r)));
  return LoadAcceleratorsText(std::string(p, SizeofResource(instance, r)));
}
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg || !IsWindow(hwnd)) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  std::vector<ACCEL> entries;
  {
    std::lock_guard<std::recursive_mutex> l(Lock());
    auto it = M().accels.find(reinterpret_cast<uintptr_t>(table));
    if (it == M().accels.end()) return 0;
    entries = it->second->entries;
  }
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  for (auto& a : entries) {
    bool matched;
    if (a.fVirt & FVIRTKEY) {
      matched = key && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
                ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
    } else {
      matched = chr && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == alt;
    }
    if (!matched) continue;
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

namespace parvane::gui {
void ScriptMenuChoices(std::vector<UINT> commands) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  M().script.assign(commands.begin(), commands.end());
}
std::vector<MenuItemView> LastTrackedMenu() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return M().last;
}
POINT LastTrackedMenuPoint() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return M().last_point;
}
int TrackedMenuCount() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return M().tracked;
}
std::vector<MenuItemView> MenuItems(HMENU menu) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return View(menu);
}
BOOL ChooseMenuCommand(HWND hwnd, UINT command) {
  HMENU bar = GetMenu(hwnd);
  if (!bar) return FALSE;
  SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  int n = GetMenuItemCount(bar);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(bar, i);
    if (!sub) continue;
    bool holds;
    {
      std::lock_guard<std::recursive_mutex> l(Lock());
      holds = Locate(sub, command, 0) != nullptr;
    }
    if (!holds) continue;
    SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), i);
    UINT st = GetMenuState(sub, command, MF_BYCOMMAND);
    if (st == static_cast<UINT>(-1) || (st & (MF_GRAYED | MF_DISABLED))) return FALSE;
    PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(command), 0), 0);
    return TRUE;
  }
  return FALSE;
}
}  // namespace parvane::gui
