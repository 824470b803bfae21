// The media-control window class "MCIWndClass" and the devices it opens.
//
// A window shows one AVI movie: its picture above a play bar with a Play
// button and a menu button. Opening a file makes a device (one decoder over
// the file's frames and palette changes); the window sizes itself to the
// movie unless told not to. Playing steps the frames on a timer.
#include <algorithm>
#include <map>
#include <memory>
#include "platform/gui/common.h"
#include "platform/gui/controls.h"
#include "platform/gui/menu.h"
#include "platform/vfw/vfw.h"

namespace {

// One open movie together with how far it has been played. Rewind sets the playing fields back to
// the start and StepFrame moves them on; a window reaches its device through DeviceOf.
struct Device {
  parvane::vfw::AviMovie movie;
  std::unique_ptr<parvane::vfw::FrameDecoder> decoder;
  std::vector<RGBQUAD> palette;
  // Index into movie.samples of the next sample to run. Palette changes count here but not in
  // position: after a frame, a palette change and a second frame this is 3 while position is 1.
  size_t next_sample = 0;
  int position = -1;  // the frame shown
  int frames = 0;
  std::vector<uint8_t> picture;  // 24-bit bottom-up rows
  std::string path;
};

// Owns the open movies. A window keeps only the id, so mciSendCommandA can close a device behind a
// window's back without leaving it a dangling pointer.
std::map<MCIDEVICEID, std::unique_ptr<Device>> g_devices;
// Ids count upwards and are not handed out again after a close; 0 is left to mean "no device".
MCIDEVICEID g_next_device = 1;
int g_fail_registrations = 0;
constexpr UINT_PTR kPlayTimer = 1;

// Allocated in WM_CREATE, kept in the window's user data and deleted in WM_NCDESTROY.
struct WindowState {
  MCIDEVICEID device = 0;
  HPALETTE own_palette = nullptr;  // made from the movie's colours
  // A handle that came from the caller stays the caller's: CloseDevice deletes own_palette only.
  HPALETTE palette = nullptr;      // the one in use: the movie's or the caller's
  bool playing = false;
  HWND play_button = nullptr;
  HWND menu_button = nullptr;
};

// Null until WM_CREATE has stored the state and again after WM_NCDESTROY, so code that can run at
// either end of the window's life has to test it.
WindowState* State(HWND hwnd) { return reinterpret_cast<WindowState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// Looks the id up each time instead of caching a pointer. An id whose device was closed through
// mciSendCommandA gives null, just like a window that has no movie.
Device* DeviceOf(HWND hwnd) {
  WindowState* s = State(hwnd);
  if (!s || !s->device) return nullptr;
  auto it = g_devices.find(s->device);
  return it == g_devices.end() ? nullptr : it->second.get();
}

// Runs the samples up to and including the next frame.
bool StepFrame(Device* d) {
  const auto& m = d->movie;
  while (d->next_sample < m.samples.size()) {
    const parvane::vfw::AviSample& s = m.samples[d->next_sample++];
    const uint8_t* data = m.bytes.data() + s.offset;
    if (s.kind == parvane::vfw::AviSample::kPalette) {
      parvane::vfw::ApplyPaletteChange(data, s.size, &d->palette);
      continue;
    }
    // Counted before decoding, so a damaged frame still takes its place and the position keeps
    // matching the file.
    ++d->position;
    // A damaged frame leaves the picture as it was.
    d->decoder->Decode(data, s.size, d->palette, &d->picture);
    return true;
  }
  // The samples have run out. Palette changes that follow the last frame have been applied by now.
  return false;
}

// Goes back to the first frame. The decoder is made anew so that nothing from later frames carries
// over, and the palette returns to the one in the stream format, undoing the changes met on the
// way. The position starts at -1 because StepFrame raises it to 0. The format must be one that
// OpenDecoder serves, which OpenFile checks.
void Rewind(Device* d) {
  d->decoder = parvane::vfw::OpenDecoder(d->movie.format);
  d->palette = d->movie.palette;
  d->next_sample = 0;
  d->position = -1;
  StepFrame(d);
}

// The MCIWNDF_ flags live in the low word; the WS_ bits above it are masked off.
DWORD Styles(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & 0xFFFFu; }

void Layout(HWND hwnd) {
  WindowState* s = State(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD st = Styles(hwnd);
  bool bar = !(st & MCIWNDF_NOPLAYBAR);
  int top = rc.bottom - kMciWndBarHeight;
  // Both buttons fit a narrow movie: Play gives way to the menu button.
  int play = std::max(16, std::min(60, static_cast<int>(rc.right) - 30));
  // Play takes the client width less 30, held between 16 and 60: a width of 80 gives 50, and 320
  // gives 60. The menu button then ends at play + 28, two pixels inside the right edge when the
  // width is 80.
  MoveWindow(s->play_button, 2, top + 2, play, kMciWndBarHeight - 4, TRUE);
  MoveWindow(s->menu_button, play + 4, top + 2, 24, kMciWndBarHeight - 4, TRUE);
  ShowWindow(s->play_button, bar ? SW_SHOW : SW_HIDE);
  ShowWindow(s->menu_button, bar && !(st & MCIWNDF_NOMENU) ? SW_SHOW : SW_HIDE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void AutoSize(HWND hwnd, const Device* d) {
  if (Styles(hwnd) & MCIWNDF_NOAUTOSIZEWINDOW) return;
  // A negative height marks rows stored top-down; the size on screen is its absolute value.
  int height = d->movie.format.biHeight < 0 ? -d->movie.format.biHeight : d->movie.format.biHeight;
  RECT r{0, 0, d->movie.format.biWidth,
         height + ((Styles(hwnd) & MCIWNDF_NOPLAYBAR) ? 0 : kMciWndBarHeight)};
  // So far r is the client area, 32 x 50 for a 32 x 24 movie with a bar. This adds the border and
  // caption that the current styles call for.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)));
  RECT now;
  GetWindowRect(hwnd, &now);
  POINT p{now.left, now.top};
  // GetWindowRect answers in screen coordinates but MoveWindow places a child relative to its
  // parent. Without the conversion a child window would jump when a movie opens.
  if (HWND parent = GetAncestor(hwnd, 1); parent && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD))
    ScreenToClient(parent, &p);
  MoveWindow(hwnd, p.x, p.y, r.right - r.left, r.bottom - r.top, TRUE);
}

void Stop(HWND hwnd) {
  WindowState* s = State(hwnd);
  if (s->playing) KillTimer(hwnd, kPlayTimer);
  s->playing = false;
}

// Stops the timer before the device goes. The palette in use is cleared only if it is the movie's
// own, since that handle is deleted next; one set by the caller stays. With no device open this
// does no harm, so OpenFile and WM_DESTROY call it unconditionally.
void CloseDevice(HWND hwnd) {
  WindowState* s = State(hwnd);
  Stop(hwnd);
  if (s->device) g_devices.erase(s->device);
  s->device = 0;
  if (s->palette == s->own_palette) s->palette = nullptr;
  if (s->own_palette) DeleteObject(s->own_palette);
  s->own_palette = nullptr;
  InvalidateRect(hwnd, nullptr, TRUE);
}

MCIERROR OpenFile(HWND hwnd, const char* path) {
  auto d = std::make_unique<Device>();
  std::string error;
  // Both checks come before CloseDevice, so a file that cannot be read or decoded leaves the
  // current movie in place.
  if (!path || !parvane::vfw::ReadAviFile(path, &d->movie, &error)) return MCIERR_INVALID_FILE;
  // Only tests that a decoder exists. Rewind makes the one that is used, and StepFrame calls it
  // without a null check.
  if (!parvane::vfw::OpenDecoder(d->movie.format)) return MCIERR_INVALID_FILE;
  CloseDevice(hwnd);
  d->path = path;
  // Counts the frame samples actually found and does not rely on the header's total_frames.
  for (const auto& s : d->movie.samples) d->frames += s.kind == parvane::vfw::AviSample::kFrame;
  Rewind(d.get());
  WindowState* s = State(hwnd);
  if (!d->movie.palette.empty()) {
    // LOGPALETTE is two 16-bit fields followed by 4-byte entries: 256 colours need 1028 bytes.
    std::vector<uint8_t> buf(4 + 4 * d->movie.palette.size());
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(d->movie.palette.size());
    for (size_t i = 0; i < d->movie.palette.size(); ++i) {
      // RGBQUAD stores blue first and PALETTEENTRY red first, so the fields are copied by name.
      const RGBQUAD& c = d->movie.palette[i];
      lp->palPalEntry[i] = PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
    }
    s->own_palette = CreatePalette(lp);
    s->palette = s->own_palette;
  }
  s->device = g_next_device++;
  AutoSize(hwnd, d.get());
  if (Styles(hwnd) & MCIWNDF_SHOWNAME) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path becomes
    // the title.
    std::string name = d->path.substr(d->path.find_last_of('/') + 1);
    SetWindowText(hwnd, name.c_str());
  }
  g_devices[s->device] = std::move(d);
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

void Play(HWND hwnd) {
  WindowState* s = State(hwnd);
  Device* d = DeviceOf(hwnd);
  if (!d || s->playing) return;
  // On the last frame Play starts over: with 5 frames the last position is 4, and 4 + 1 >= 5
  // rewinds.
  if (d->position + 1 >= d->frames) Rewind(d);
  uint32_t usec = d->movie.micro_sec_per_frame;
  // When the header gives no frame time it is worked out from the stream's rate: scale 1 and rate
  // 15 give 66666 microseconds. The 64-bit product keeps a large scale from overflowing.
  if (!usec && d->movie.rate) usec = static_cast<uint32_t>(1000000ull * d->movie.scale / d->movie.rate);
  // Rounds to the nearest millisecond, so 66666 becomes 67. The floor of 1 covers a movie that
  // gives no timing at all.
  UINT ms = std::max<UINT>(1, (usec + 500) / 1000);
  if (SetTimer(hwnd, kPlayTimer, ms, nullptr)) s->playing = true;
}

void ShowMenu(HWND hwnd) {
  HMENU menu = CreatePopupMenu();
  if (!DeviceOf(hwnd)) {
    AppendMenu(menu, MF_STRING, IDM_MCIWND_OPEN, "Open");
  } else {
    // A movie without sound: no volume item.
    AppendMenu(menu, MF_STRING | MF_GRAYED, IDM_MCIWND_VIEW, "View");
    AppendMenu(menu, MF_STRING | MF_GRAYED, IDM_MCIWND_SPEED, "Speed");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, IDM_MCIWND_OPEN, "Open");
    AppendMenu(menu, MF_STRING, IDM_MCIWND_CLOSE, "Close");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, IDM_MCIWND_COPY, "Copy");
    AppendMenu(menu, MF_STRING | MF_GRAYED, IDM_MCIWND_CONFIG, "Configure");
    AppendMenu(menu, MF_STRING | MF_GRAYED, IDM_MCIWND_COMMAND, "Command");
  }
  RECT r;
  GetWindowRect(State(hwnd)->menu_button, &r);
  // The choice comes back to the window as WM_COMMAND with the item's id. The menu can be
  // destroyed as soon as this call returns.
  TrackPopupMenu(menu, TPM_LEFTALIGN, r.left, r.bottom, 0, hwnd, nullptr);
  DestroyMenu(menu);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool bar = !(Styles(hwnd) & MCIWNDF_NOPLAYBAR);
  RECT picture = rc;
  if (bar) picture.bottom -= kMciWndBarHeight;
  // WM_ERASEBKGND does nothing, so the whole client area, bar included, is filled here.
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  if (Device* d = DeviceOf(hwnd); d && !d->picture.empty()) {
    const BITMAPINFOHEADER& f = d->movie.format;
    int h = f.biHeight < 0 ? -f.biHeight : f.biHeight;
    BITMAPINFO bi{};
    // Describes the decoded picture, not the file's format: 24 bits with a positive height,
    // because the decoder delivers bottom-up rows whatever the recorded depth.
    bi.bmiHeader = BITMAPINFOHEADER{40, f.biWidth, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(dc, 0, 0, picture.right, picture.bottom, 0, 0, f.biWidth, h, d->picture.data(), &bi,
                  DIB_RGB_COLORS, SRCCOPY);
  } else {
    FillRect(dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(hwnd, &ps);
}

LRESULT MciWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowState* s = State(hwnd);
  switch (msg) {
    case WM_CREATE: {
      s = new WindowState;
      // Stored before the buttons are created, so messages that arrive meanwhile find the state.
      // Layout needs both button handles and therefore follows them.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
      HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
      s->play_button = CreateWindowEx(0, "Button", "Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 60, 22,
                                      hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kMciWndPlayButton)),
                                      inst, nullptr);
      s->menu_button = CreateWindowEx(0, "Button", "...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 24, 22,
                                      hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kMciWndMenuButton)),
                                      inst, nullptr);
      Layout(hwnd);
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      // The file name passed to MCIWndCreateA. If it cannot be opened the window is still created,
      // just without a movie.
      if (cs && cs->lpCreateParams) OpenFile(hwnd, static_cast<const char*>(cs->lpCreateParams));
      return 0;
    }
    case WM_SIZE:
      if (s) Layout(hwnd);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wp == kPlayTimer && s) {
        Device* d = DeviceOf(hwnd);
        // Playing ends when the samples run out, with the last frame left showing, or when the
        // device has been closed elsewhere.
        if (!d || !StepFrame(d)) Stop(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((wp & 0xFFF0) == parvane::vfw::kSysCommandRestore) {
        ShowWindow(hwnd, SW_RESTORE);
        return 0;
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kMciWndPlayButton:
        case IDM_MCIWND_PLAY:
          if (s->playing)
            Stop(hwnd);
          else
            Play(hwnd);
          return 0;
        case kMciWndMenuButton:
          ShowMenu(hwnd);
          return 0;
        case IDM_MCIWND_OPEN: {
          char file[260] = "";
          OPENFILENAME ofn{};
          ofn.lStructSize = sizeof ofn;
          ofn.hwndOwner = hwnd;
          // The list must end in two zero bytes; the literal's own terminator is the second.
          ofn.lpstrFilter = "Video (*.avi)\0*.avi\0";
          ofn.nFilterIndex = 1;
          ofn.lpstrFile = file;
          ofn.nMaxFile = sizeof file;
          ofn.lpstrTitle = "Open";
          ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
          if (GetOpenFileName(&ofn)) OpenFile(hwnd, file);
          return 0;
        }
        case IDM_MCIWND_CLOSE:
          CloseDevice(hwnd);
          return 0;
        case IDM_MCIWND_COPY:
          if (Device* d = DeviceOf(hwnd)) parvane::gui::SetClipboardText(d->path);
          return 0;
      }
      break;
    case MCIWNDM_OPEN:
      return static_cast<LRESULT>(OpenFile(hwnd, reinterpret_cast<const char*>(lp)));
    case MCI_CLOSE:
      if (s) CloseDevice(hwnd);
      return 0;
    case MCI_PLAY:
      if (!DeviceOf(hwnd)) return static_cast<LRESULT>(MCIERR_INVALID_DEVICE_ID);
      Play(hwnd);
      return 0;
    case MCI_STOP:
      Stop(hwnd);
      return 0;
    case MCI_SEEK:
      if (Device* d = DeviceOf(hwnd)) {
        Stop(hwnd);
        Rewind(d);
        // Frames can build on earlier ones, so a seek decodes everything from the start: for 3 it
        // steps through 0, 1, 2 and 3. A target past the end stops at the last frame, and a
        // negative one stays on the first.
        while (d->position < static_cast<int>(lp) && StepFrame(d)) {
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      return static_cast<LRESULT>(MCIERR_INVALID_DEVICE_ID);
    case MCIWNDM_GETDEVICEID:
      return s ? static_cast<LRESULT>(s->device) : 0;
    case MCIWNDM_GETPOSITION: {
      Device* d = DeviceOf(hwnd);
      // A movie without frames stays at -1, which is reported as 0.
      return d ? std::max(d->position, 0) : 0;
    }
    case MCIWNDM_GETLENGTH: {
      Device* d = DeviceOf(hwnd);
      return d ? d->frames : 0;
    }
    case MCIWNDM_SETPALETTE:
      if (s) s->palette = reinterpret_cast<HPALETTE>(wp);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case MCIWNDM_GETPALETTE:
      return s ? reinterpret_cast<LRESULT>(s->palette) : 0;
    case MCIWNDM_REALIZE:
      // The raster is RGB: there is nothing to realise.
      return 0;
    case MCIWNDM_CHANGESTYLES: {
      DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      DWORD mask = static_cast<DWORD>(wp) & 0xFFFFu;
      // wp selects the bits to change and lp gives their new values: wp = lp = 2 hides the play
      // bar, and wp = 2 with lp = 0 brings it back. The high word cannot be changed this way.
      style = (style & ~mask) | (static_cast<DWORD>(lp) & mask);
      SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
      if (s) Layout(hwnd);
      return 0;
    }
    case MCIWNDM_GETSTYLES:
      return static_cast<LRESULT>(Styles(hwnd));
    case WM_DESTROY:
      if (s) CloseDevice(hwnd);
      return 0;
    case WM_NCDESTROY:
      // The state outlives WM_DESTROY because messages may still arrive until this last one.
      // Clearing the pointer makes State return null from here on.
      delete s;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

namespace parvane::vfw {
void FailNextClassRegistrations(int count) { g_fail_registrations = count; }
int OpenDeviceCount() { return static_cast<int>(g_devices.size()); }
}  // namespace parvane::vfw

BOOL MCIWndRegisterClass() {
  // Tested before the lookup below, so a scripted failure takes effect even when the class is
  // already registered.
  if (g_fail_registrations > 0) {
    --g_fail_registrations;
    return FALSE;
  }
  WNDCLASS existing;
  // Registering again is harmless, which lets MCIWndCreateA call this each time.
  if (GetClassInfo(nullptr, MCIWND_WINDOW_CLASS, &existing)) return TRUE;
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = MciWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = MCIWND_WINDOW_CLASS;
  return RegisterClass(&wc) != 0;
}

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, const char* file) {
  if (!MCIWndRegisterClass()) return nullptr;
  if (style == 0) style = WS_CHILD | WS_BORDER | WS_VISIBLE;
  // A window given a parent becomes its child unless the caller asked for a popup.
  if (parent && !(style & WS_POPUP)) style |= WS_CHILD;
  return CreateWindowEx(0, MCIWND_WINDOW_CLASS, "", style, CW_USEDEFAULT, 0, 320, 240 + kMciWndBarHeight,
                        parent, nullptr, instance, const_cast<char*>(file));
}

// Works on the id alone and knows nothing of windows. An unknown id is reported before an
// unsupported message.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR, DWORD_PTR) {
  auto it = g_devices.find(device);
  if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
  if (message != MCI_CLOSE) return MCIERR_UNRECOGNIZED_COMMAND;
  g_devices.erase(it);
  return 0;
}
