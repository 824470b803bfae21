#include <cstring>
#include <map>
#include <mutex>
#include "platform/gui/controls.h"
#include "platform/gui/internal.h"

namespace parvane::gui::detail {
namespace {

struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
};
struct ClipState {
  std::map<uintptr_t, std::unique_ptr<Block>> blocks;
  uintptr_t next = 0x9000000;
  std::map<UINT, HANDLE> formats;  // ordered by format number
  std::map<std::string, UINT> names;
  UINT next_format = 0xC000;
  bool open = false;
  HWND owner = nullptr;
  std::thread::id opener;
};
ClipState& C() {
  static auto* c = new ClipState;
  return *c;
}
Block* FindBlock(HGLOBAL h) {
  auto it = C().blocks.find(reinterpret_cast<uintptr_t>(h));
  return it == C().blocks.end() ? nullptr : it->second.get();
}

}  // namespace
}  // namespace parvane::gui::detail

using namespace parvane::gui::detail;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  (void)flags;  // blocks are always zero-filled and movable
  if (bytes > (size_t{1} << 31)) return nullptr;
  auto b = std::make_unique<Block>();
  try {
    b->bytes.assign(bytes ? bytes : 1, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> l(Lock());
  uintptr_t h = C().next;
  C().next += 16;
  C().blocks[h] = std::move(b);
  return reinterpret_cast<HGLOBAL>(h);
}
void* GlobalLock(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Block* b = FindBlock(block);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}
BOOL GlobalUnlock(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Block* b = FindBlock(block);
  if (!b || b->locks == 0) return FALSE;
  return --b->locks > 0;
}
size_t GlobalSize(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  Block* b = FindBlock(block);
  return b ? b->bytes.size() : 0;
}
HGLOBAL GlobalFree(HGLOBAL block) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  if (!FindBlock(block)) return block;
  for (auto& [f, h] : C().formats)
    if (h == block) h = nullptr;  // the clipboard no longer holds it
  C().blocks.erase(reinterpret_cast<uintptr_t>(block));
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& c = C();
  if (c.open && c.opener != std::this_thread::get_id()) return FALSE;
  c.open = true;
  c.opener = std::this_thread::get_id();
  c.owner = owner;
  return TRUE;
}
BOOL CloseClipboard() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  if (!C().open) return FALSE;
  C().open = false;
  return TRUE;
}
BOOL EmptyClipboard() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& c = C();
  if (!c.open) return FALSE;
  for (auto& [f, h] : c.formats)
    if (h && FindBlock(h)) c.blocks.erase(reinterpret_cast<uintptr_t>(h));
  c.formats.clear();
  return TRUE;
}
HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& c = C();
  if (!c.open || !format) return nullptr;
  auto it = c.formats.find(format);
  if (it != c.formats.end() && it->second && it->second != data && FindBlock(it->second))
    c.blocks.erase(reinterpret_cast<uintptr_t>(it->second));
  c.formats[format] = data;
  return data;
}
HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& c = C();
  if (!c.open) return nullptr;
  auto it = c.formats.find(format);
  return it == c.formats.end() ? nullptr : it->second;
}
BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto it = C().formats.find(format);
  return it != C().formats.end() && it->second;
}
UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& c = C();
  auto it = c.names.find(name);
  if (it != c.names.end()) return it->second;
  return c.names[name] = c.next_format++;
}
int CountClipboardFormats() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return static_cast<int>(C().formats.size());
}
UINT EnumClipboardFormats(UINT format) {
  std::lock_guard<std::recursive_mutex> l(Lock());
  auto& f = C().formats;
  auto it = format ? f.upper_bound(format) : f.begin();
  return it == f.end() ? 0 : it->first;
}
HWND GetClipboardOwner() {
  std::lock_guard<std::recursive_mutex> l(Lock());
  return C().owner;
}

namespace parvane::gui {
bool SetClipboardText(const std::string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GHND, text.size() + 1);
  if (!h) {
    CloseClipboard();
    return false;
  }
  std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
  GlobalUnlock(h);
  SetClipboardData(CF_TEXT, h);
  CloseClipboard();
  return true;
}
std::string ClipboardText() {
  if (!OpenClipboard(nullptr)) return "";
  std::string s;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    size_t n = GlobalSize(h);
    if (p) s.assign(p, strnlen(p, n));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return s;
}
}  // namespace parvane::gui
