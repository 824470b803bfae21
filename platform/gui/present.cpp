// The only file of the window system that knows a real display.
#include "platform/gui/present.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include "platform/gui/internal.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define PARVANE_LSAN_OFF() __lsan_disable()
#define PARVANE_LSAN_ON() __lsan_enable()
#else
#define PARVANE_LSAN_OFF()
#define PARVANE_LSAN_ON()
#endif

namespace parvane::gui {
namespace {

// One real window together with the size its texture was made for. Zero in w and h cannot match a
// window that is shown, so the first Sync makes the texture by the same path as a resize.
struct Shown {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  bool dirty = true;
};

struct Presenter {
  bool active = false;
  std::map<HWND, Shown> shown;
  // Goes the opposite way to shown, for events that carry only SDL's id. Sync adds and erases in
  // both maps, so an id found here leads to a window that had its real one.
  std::map<uint32_t, HWND> by_id;  // SDL window id -> top-level window
  // Set while Idle runs. A nested call returns at once, which keeps Sync from changing the maps
  // while an outer loop still holds an iterator into them.
  bool busy = false;
};
// Created on first use and never deleted, so static constructors and destructors of other units
// can reach it in any order.
Presenter& P() {
  static auto* p = new Presenter;
  return *p;
}

// Letters and digits become their upper-case ASCII code: SDLK_c gives 'A' + 2 = 'C'. Left and
// right modifiers fold into one key. An unmapped key gives 0, which Idle drops.
int VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  switch (k) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_F1: return VK_F1;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_SLASH: return 0xBF;
    case SDLK_SEMICOLON: return 0xBA;
    default: return 0;
  }
}

int Button(uint8_t b) { return b == SDL_BUTTON_RIGHT ? VK_RBUTTON : b == SDL_BUTTON_MIDDLE ? VK_MBUTTON : VK_LBUTTON; }

// SDL counts from the corner of the real window, which is borderless and covers the whole window
// rectangle, so adding that corner is enough: (5, 6) in a window at (100, 50) is (105, 56). An
// unknown id counts from the origin.
POINT ScreenPoint(uint32_t window_id, int x, int y) {
  auto it = P().by_id.find(window_id);
  RECT r{0, 0, 0, 0};
  if (it != P().by_id.end()) GetWindowRect(it->second, &r);
  return {r.left + x, r.top + y};
}

void Sync() {
  auto& p = P();
  auto tops = TopLevelWindows();
  // Windows gone or hidden lose their real window.
  for (auto it = p.shown.begin(); it != p.shown.end();) {
    if (!IsWindow(it->first) || !IsWindowVisible(it->first)) {
      // The id has to be read while the SDL window still exists; texture and renderer go before
      // the window they belong to.
      p.by_id.erase(SDL_GetWindowID(it->second.window));
      SDL_DestroyTexture(it->second.texture);
      SDL_DestroyRenderer(it->second.renderer);
      SDL_DestroyWindow(it->second.window);
      it = p.shown.erase(it);
    } else {
      ++it;
    }
  }
  for (HWND h : tops) {
    if (!IsWindowVisible(h)) continue;
    // Painting comes before the dirty test below, so what the paint observer marks now is
    // presented in this same pass.
    detail::PaintTree(h);
    RECT r;
    GetWindowRect(h, &r);
    int w = r.right - r.left, ht = r.bottom - r.top;
    if (w <= 0 || ht <= 0) continue;
    Shown& s = p.shown[h];
    if (!s.window) {
      char title[256];
      GetWindowText(h, title, sizeof title);
      s.window = SDL_CreateWindow(title, r.left, r.top, w, ht, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
      if (!s.window) continue;
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
      p.by_id[SDL_GetWindowID(s.window)] = h;
      s.dirty = true;
    }
    // A texture has a fixed size, so a resize needs a new one, and the new one is empty until the
    // raster is copied again.
    if (s.w != w || s.h != ht) {
      SDL_SetWindowSize(s.window, w, ht);
      if (s.texture) SDL_DestroyTexture(s.texture);
      s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, ht);
      s.w = w;
      s.h = ht;
      s.dirty = true;
    }
    int x, y;
    SDL_GetWindowPosition(s.window, &x, &y);
    // The program's rectangle wins: a real window that was moved from outside is put back.
    if (x != r.left || y != r.top) SDL_SetWindowPosition(s.window, r.left, r.top);
    if (!s.dirty) continue;
    const Raster* surf = WindowSurface(h);
    // The copy below reads w * ht pixels, so a raster of another size would be overrun. The window
    // stays dirty and a later pass tries again.
    if (!surf || surf->width != w || surf->height != ht || !s.texture) continue;
    SDL_UpdateTexture(s.texture, nullptr, surf->pixels.data(), w * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    s.dirty = false;
  }
}

// Real input becomes messages; then what changed is shown.
bool Idle(bool wait) {
  auto& p = P();
  if (!p.active || p.busy) return false;
  p.busy = true;
  SDL_Event e;
  bool any = false;
  // The wait lasts at most 10 ms. The event it took is pushed back so that the loop below handles
  // it like the others.
  if (wait && SDL_WaitEventTimeout(&e, 10)) SDL_PushEvent(&e);
  while (SDL_PollEvent(&e)) {
    any = true;
    switch (e.type) {
      case SDL_MOUSEMOTION: MouseMove(ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y)); break;
      case SDL_MOUSEBUTTONDOWN: MouseDown(ScreenPoint(e.button.windowID, e.button.x, e.button.y), Button(e.button.button)); break;
      case SDL_MOUSEBUTTONUP: MouseUp(ScreenPoint(e.button.windowID, e.button.x, e.button.y), Button(e.button.button)); break;
      case SDL_KEYDOWN:
        if (int vk = VirtualKey(e.key.keysym.sym)) KeyDown(vk);
        break;
      case SDL_KEYUP:
        if (int vk = VirtualKey(e.key.keysym.sym)) KeyUp(vk);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          auto it = p.by_id.find(e.window.windowID);
          // Closing is a request: the window procedure decides, and Sync drops the real window
          // once its window is gone or hidden.
          if (it != p.by_id.end()) PostMessage(it->second, WM_CLOSE, 0, 0);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          auto it = p.by_id.find(e.window.windowID);
          // The raster has not changed here, but the screen lost its copy, so it must be presented
          // again.
          if (it != p.by_id.end()) p.shown[it->second].dirty = true;
        }
        break;
      case SDL_QUIT: break;
    }
  }
  Sync();
  p.busy = false;
  return any;
}

}  // namespace

bool EnablePresenter() {
  auto& p = P();
  if (p.active) return true;
  // SDL and the display's libraries (the message bus among them) keep
  // what they allocate, some of it in libraries they unload again: leak
  // checking stays off while a real display is used.
  PARVANE_LSAN_OFF();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // Disable and enable have to balance, so a failed start turns leak checking on again.
    PARVANE_LSAN_ON();
    return false;
  }
  p.active = true;
  // The observer just sets a mark. A window without an entry needs none, as Sync creates entries
  // dirty.
  SetPaintObserver([](HWND top) {
    auto it = P().shown.find(top);
    if (it != P().shown.end()) it->second.dirty = true;
  });
  SetIdleHook(Idle);
  return true;
}

void DisablePresenter() {
  auto& p = P();
  if (!p.active) return;
  // Both callbacks are unhooked first, so neither can reach the maps while they are being emptied.
  SetIdleHook(nullptr);
  SetPaintObserver(nullptr);
  for (auto& [h, s] : p.shown) {
    SDL_DestroyTexture(s.texture);
    SDL_DestroyRenderer(s.renderer);
    SDL_DestroyWindow(s.window);
  }
  p.shown.clear();
  p.by_id.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  PARVANE_LSAN_ON();
  p.active = false;
}

bool PresenterActive() { return P().active; }

unsigned long PresenterNativeWindow(HWND top) {
  auto it = P().shown.find(top);
  if (it == P().shown.end() || !it->second.window) return 0;
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the structure, so it must be set before
  // the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(it->second.window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

// Takes waiting input as well, so handlers may run during this call. From inside Idle it does
// nothing.
void PresentNow() {
  if (P().active) Idle(false);
}

namespace {
// PARVANE_DISPLAY=x11 asks for the presenter from the first pump on.
struct AutoStart {
  AutoStart() {
    const char* d = std::getenv("PARVANE_DISPLAY");
    if (d && std::strcmp(d, "x11") == 0)
      SetIdleHook([](bool wait) {
        // The hook removes itself before the start: EnablePresenter installs Idle, which a later
        // reset would clear, and after a failed start no hook is left to try again.
        SetIdleHook(nullptr);
        if (!EnablePresenter()) return false;
        return Idle(wait);
      });
  }
} auto_start;
}  // namespace

}  // namespace parvane::gui
