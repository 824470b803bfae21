// VRNAVI95: media windows, the library's playback window, and recording
// frames into one AVI file at a time. All state is global: the library is
// called from the engine's thread only.
#include "animation/vrnavi95.h"

#include <cstring>
#include <vector>
#include "platform/base/msgbox.h"
#include "platform/gui/common.h"
#include "platform/gui/menu.h"

namespace {

// ---- playback window ----
HWND g_playback = nullptr;
// Stored by MCIWindowCreate and used when GetPlaybackWindow has to make a window; it also decides
// whether an existing window still counts as the library's.
HWND g_owner = nullptr;
HINSTANCE g_instance = nullptr;
WNDPROC g_previous_proc = nullptr;

constexpr DWORD kPlaybackStyle = 0x90CF0000u;  // pop-up, visible, overlapped-window frame
constexpr UINT kOpenCommand = 104;

// ---- recording ----
COMPVARS g_settings{};
bool g_settings_ready = false;
// Among the recording calls only InitAVIStream reads it, so a choice made during a recording takes
// effect with the next one.
bool g_compress = true;
PAVIFILE g_file = nullptr;
PAVISTREAM g_raw = nullptr;
// Null for uncompressed recordings. When set, it is layered over g_raw and takes the format and
// the frames, while palette changes still go to g_raw.
PAVISTREAM g_compressed = nullptr;
// Position of the next frame; a failed write leaves it unchanged.
LONG g_frame = 0;
bool g_recording = false;   // the format is set: frames may be written
uint64_t g_frame_bytes = 0;  // the bits of each frame of this recording

// Called by both SetAVICompressionOptions and InitAVIStream, so a recording can start without a
// choice having been made: it then uses kHandlerMSVC with every frame a key frame. Later calls
// return at once and keep the settings.
void ApplyDefaults() {
  if (g_settings_ready) return;
  g_settings = COMPVARS{};
  g_settings.cbSize = kCompVarsSize;
  g_settings.dwFlags = ICMF_COMPVARS_VALID;
  g_settings.fccType = ICTYPE_VIDEO;
  g_settings.fccHandler = kHandlerMSVC;
  g_settings.lKey = 1;
  g_settings.lQ = ICQUALITY_DEFAULT;
  g_settings_ready = true;
}

// A non-null handle is not enough: the window may be gone, or MCIWindowCreate may have named
// another owner since. For a pop-up GetParent gives the owner, null if it has none, so a null
// g_owner works too.
bool OwnedPlaybackWindow() { return g_playback && IsWindow(g_playback) && GetParent(g_playback) == g_owner; }

uint16_t Read16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The palette entries a header carries for a palette change: by the bit
// count for a core header and for deep or full palettes, by biClrUsed
// otherwise; never more than one record can hold (256) or the depth
// allows. 0 when the frame has no palette.
uint32_t PaletteChangeEntries(const BITMAPINFOHEADER* h) {
  auto by_bits = [](unsigned bits) -> uint32_t { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; };
  // A core header is a 4-byte size and four 16-bit fields, the bit count last, at offset 10. It
  // has no biClrUsed, so the depth alone decides.
  if (h->biSize == 12) return by_bits(Read16(reinterpret_cast<const uint8_t*>(h) + 10));
  uint32_t full = by_bits(h->biBitCount);
  if (full == 0) return 0;
  // At 8 bits, a biClrUsed of 20 gives 20 entries and 300 gives 256; at 4 bits, 20 is cut to 16.
  if (h->biClrUsed != 0) return std::min(h->biClrUsed, full);
  return full;
}

// Recognises the menu by its number of items, which fixes the positions to rename: with 9 items
// they are 3, 6 and 8. A count outside the table leaves the menu unchanged.
void RenameItems(HMENU menu) {
  struct Layout {
    int items, open, copy, command;
  };
  static constexpr Layout kLayouts[] = {{1, 0, -1, -1}, {5, 0, 3, 4}, {9, 3, 6, 8}, {10, 4, 7, 9}};
  int count = GetMenuItemCount(menu);
  for (const Layout& l : kLayouts) {
    if (l.items != count) continue;
    auto rename = [&](int position, const char* text) {
      if (position < 0) return;
      UINT id = GetMenuItemID(menu, position);
      UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
      // ModifyMenu replaces the flags along with the text, so these three are carried over.
      // GetMenuState reports failure as -1, which would otherwise read as all three being set.
      UINT keep = state == static_cast<UINT>(-1) ? 0 : state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
      ModifyMenu(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING | keep, id, text);
    };
    rename(l.open, "&Open...");
    rename(l.copy, "&Copy");
    rename(l.command, "Co&mmand...");
    DrawMenuBar(g_playback);
    return;
  }
}

LRESULT PlaybackWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC previous = g_previous_proc;
  switch (msg) {
    case WM_DESTROY:
      // Must come before g_playback is cleared, because MCIWindowClose finds the window through
      // it.
      MCIWindowClose();
      g_playback = nullptr;
      break;
    case WM_CLOSE:
      MCIWindowClose();
      break;
    case WM_COMMAND:
      if (LOWORD(wp) == kOpenCommand) {
        char file[256] = "";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd;
        // The filter is a list of description and pattern pairs ending in two nulls; the literal's
        // own terminator supplies the second.
        ofn.lpstrFilter = "Video for Windows(*.avi)\0*.avi\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = "Open AVI";
        ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        if (GetOpenFileName(&ofn)) SendMessage(hwnd, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(file));
        // Returned even when the dialog is cancelled, so the previous procedure does not see this
        // command.
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window menu, whose items keep their text.
      if (HIWORD(static_cast<uintptr_t>(lp)) == 0 && hwnd == g_playback)
        RenameItems(reinterpret_cast<HMENU>(wp));
      break;
  }
  return CallWindowProc(previous, hwnd, msg, wp, lp);
}

// Reuses the current window, restoring it in case it is minimised, or makes and subclasses a new
// one. Null when creation fails, with g_playback left as it was.
HWND GetPlaybackWindow() {
  if (OwnedPlaybackWindow()) {
    SendMessage(g_playback, WM_SYSCOMMAND, parvane::vfw::kSysCommandRestore, 0);
    return g_playback;
  }
  HWND w = MCIWndCreateA(g_owner, g_instance, kPlaybackStyle, nullptr);
  if (!w) return nullptr;
  g_playback = w;
  SetWindowText(w, "Playback");
  g_previous_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlaybackWndProc)));
  return w;
}

}  // namespace

// ---- media windows of the caller ----

void AnimationWindowCreate(HWND parent, HINSTANCE instance, int x, int y, DWORD style, const char* file,
                           HWND* out) {
  if (!out) return;
  *out = nullptr;
  if (!MCIWndRegisterClass()) return;
  HWND w = CreateWindowEx(0, MCIWND_WINDOW_CLASS, "Playback", style, x, y, x + 300, CW_USEDEFAULT, parent,
                          nullptr, instance, nullptr);
  *out = w;
  if (w && file) SendMessage(w, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(file));
}

LRESULT AnimationWindowOpen(HWND window, const char* file) {
  // MCIWNDM_OPEN answers 0 on success, so 1 reads as a failure.
  if (!file) return 1;
  return SendMessage(window, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(file));
}
LRESULT AnimationWindowClose(HWND window) { return SendMessage(window, MCI_CLOSE, 0, 0); }
LRESULT AnimationWindowDestroy(HWND window) { return SendMessage(window, WM_CLOSE, 0, 0); }
LRESULT AnimationWindowSetPalette(HWND window, HPALETTE palette) {
  return SendMessage(window, MCIWNDM_SETPALETTE, reinterpret_cast<WPARAM>(palette), 0);
}
LRESULT AnimationWindowGetPalette(HWND window, HPALETTE* out) {
  LRESULT r = SendMessage(window, MCIWNDM_GETPALETTE, 0, 0);
  if (out) *out = reinterpret_cast<HPALETTE>(r);
  return r;
}
LRESULT AnimationWindowRealize(HWND window, BOOL background) {
  return SendMessage(window, MCIWNDM_REALIZE, static_cast<WPARAM>(background), 0);
}
LRESULT AnimationWindowChangeStyles(HWND window, UINT mask, LONG styles) {
  return SendMessage(window, MCIWNDM_CHANGESTYLES, mask, styles);
}

// ---- the playback window ----

int MCIWindowCreate(HWND owner, HINSTANCE instance) {
  // No window is made yet; MCIWindowOpen does that when it needs one.
  g_owner = owner;
  g_instance = instance;
  return 1;
}

// A null file just brings up the window. The result 0 says that there is a window, not that the
// file opened.
int MCIWindowOpen(const char* file) {
  HWND w = GetPlaybackWindow();
  if (!w) return -1;
  if (file) SendMessage(w, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(file));
  return 0;
}

MCIERROR MCIWindowClose() {
  if (!OwnedPlaybackWindow()) return 0;
  // Asked for before the window closes its device, because the second close addresses the device
  // directly by this ID.
  auto device = static_cast<MCIDEVICEID>(SendMessage(g_playback, MCIWNDM_GETDEVICEID, 0, 0));
  SendMessage(g_playback, MCI_CLOSE, MCI_WAIT, 0);
  if (device != 0) return mciSendCommandA(device, MCI_CLOSE, MCI_WAIT, 0);
  return 0;
}

int MCIWindowQuit() {
  if (OwnedPlaybackWindow()) SendMessage(g_playback, WM_CLOSE, 0, 0);
  return 0;
}

// ---- recording ----

int IsVFWVersionOK() { return (VideoForWindowsVersion() >> 16) >= 0x010A ? 1 : 0; }

int SetAVICompressionOptions(HWND parent) {
  ApplyDefaults();
  // The dialog works on a copy seeded with the current settings, so an invalid choice leaves
  // g_settings and g_compress as they were.
  COMPVARS choice{};
  choice.cbSize = g_settings.cbSize;
  choice.dwFlags = g_settings.dwFlags;
  choice.fccType = g_settings.fccType;
  choice.fccHandler = g_settings.fccHandler;
  choice.lKey = g_settings.lKey;
  choice.lQ = g_settings.lQ;
  ICCompressorChoose(parent, ICMF_CHOOSE_KEYFRAME, nullptr, nullptr, &choice, "Compressor Options");
  if (choice.dwFlags & ICMF_COMPVARS_VALID) {
    // Freed before the copy is kept, so g_settings does not take over resources that are released
    // here.
    ICCompressorFree(&choice);
    g_settings = choice;
    g_compress = choice.fccHandler != kHandlerDIB;
    return 0;
  }
  ICCompressorFree(&choice);
  MessageBox(nullptr, "Invalid compressor choice, using previous compressor", nullptr, MB_OK);
  return 1;
}

// Success leaves the full palette size in the caller's header->biClrUsed. After a failure past the
// opening of the file, the handles stay in the globals and block another recording until
// CloseAVIStream releases them.
HRESULT InitAVIStream(BITMAPINFOHEADER* header, const char* file, int frames_per_second) {
  // One recording at a time: the open one stays as it is.
  if (g_file || g_raw || g_compressed) return AVIERR_ERROR;
  if (!header || !file || frames_per_second <= 0) return AVIERR_BADPARAM;
  // The format block is a full header; its bits must have a size.
  uint64_t frame_bytes = header->biSize >= 40 ? parvane::vfw::DibImageSize(*header) : 0;
  // The upper bound is the largest LONG, the type in which AVIStreamWrite takes a frame's size.
  if (frame_bytes == 0 || frame_bytes > 0x7FFFFFFFu) return AVIERR_BADFORMAT;
  ApplyDefaults();
  AVIFileInit();
  if (HRESULT hr = AVIFileOpenA(&g_file, file, OF_CREATE | OF_WRITE, nullptr); hr != AVIERR_OK) return hr;
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = static_cast<DWORD>(frames_per_second);
  info.dwSuggestedBufferSize = static_cast<DWORD>(frame_bytes);
  if (HRESULT hr = AVIFileCreateStreamA(g_file, &g_raw, &info); hr != AVIERR_OK) return hr;
  if (g_compress) {
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = g_settings.fccHandler;
    options.dwKeyFrameEvery = static_cast<DWORD>(g_settings.lKey);
    options.dwQuality = static_cast<DWORD>(g_settings.lQ);
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    if (HRESULT hr = AVIMakeCompressedStream(&g_compressed, g_raw, &options, nullptr); hr != AVIERR_OK)
      return hr;
  }
  // Frames of 8 bits or fewer carry a full palette; deeper frames none.
  header->biClrUsed = header->biBitCount <= 8 ? 1u << header->biBitCount : 0;
  // With a 40-byte header, 8 bits give 40 + 4 * 256 = 1064 bytes and 24 bits give 40.
  LONG size = static_cast<LONG>(header->biSize + 4 * header->biClrUsed);
  std::vector<uint8_t> format(static_cast<size_t>(size));
  parvane::vfw::WriteBitmapInfoHeader(*header, format.data());
  // Reads the caller's memory up to the full palette size, so an 8-bit header must be followed by
  // 256 entries even if it declared fewer.
  std::memcpy(format.data() + 40, reinterpret_cast<const uint8_t*>(header) + 40, format.size() - 40);
  if (HRESULT hr = AVIStreamSetFormat(g_compressed ? g_compressed : g_raw, 0, format.data(), size);
      hr != AVIERR_OK)
    return hr;
  g_frame = 0;
  g_frame_bytes = frame_bytes;
  // Set last, so frames and palette changes are refused unless the whole setup succeeded.
  g_recording = true;
  return AVIERR_OK;
}

// The bits are located through frame->biClrUsed, so it must hold the number of colour entries
// really present, even where a DIB could use 0 for a full palette.
HRESULT WriteAVIStream(const BITMAPINFOHEADER* frame) {
  if (!g_recording) return AVIERR_BADHANDLE;
  if (!frame) return AVIERR_BADPARAM;
  uint64_t bytes = frame->biSize >= 40 ? parvane::vfw::DibImageSize(*frame) : 0;
  // Uncompressed frames all have the recording's size; compressed ones
  // (run-length frames) their own.
  if (bytes == 0 || (frame->biCompression == BI_RGB && bytes != g_frame_bytes)) return AVIERR_BADSIZE;
  // The bits follow the colour table, as in any DIB.
  const auto* bits = reinterpret_cast<const uint8_t*>(frame) + frame->biSize + 4ull * frame->biClrUsed;
  HRESULT hr = AVIStreamWrite(g_compressed ? g_compressed : g_raw, g_frame, 1, bits, static_cast<LONG>(bytes),
                              0, nullptr, nullptr);
  if (hr == AVIERR_OK) ++g_frame;
  return hr;
}

// Applies to the frames written after it, so call it before the frame that needs the new colours.
HRESULT ChangePaletteAVIStream(const BITMAPINFOHEADER* header) {
  if (!g_recording) return AVIERR_BADHANDLE;
  if (!header) return AVIERR_BADPARAM;
  uint32_t n = PaletteChangeEntries(header);
  if (n == 0) return AVIERR_BADFORMAT;
  // A core header's palette has 3-byte entries (blue, green, red).
  bool core = header->biSize == 12;
  const auto* palette = reinterpret_cast<const uint8_t*>(header) + header->biSize;
  std::vector<uint8_t> record;
  try {
    record.assign(4 + 4 * n, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  record[0] = 0;
  // The count is a single byte, so 256 is stored as 0. A record of 16 entries takes 4 + 64 = 68
  // bytes, one of 256 takes 1028.
  record[1] = static_cast<uint8_t>(n < 256 ? n : 0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = palette + (core ? 3 : 4) * i;
    uint8_t* r = &record[4 + 4 * i];
    r[0] = e[2];
    r[1] = e[1];
    r[2] = e[0];
    r[3] = 4;  // no-collapse
  }
  return AVIStreamWriteData(g_raw, MakeFourCC('0', '0', 'p', 'c'), record.data(), static_cast<LONG>(record.size()));
}

// Also cleans up after an InitAVIStream that failed halfway, hence the separate null tests. The
// compression settings stay and serve the next recording.
int CloseAVIStream() {
  if (g_raw) AVIStreamRelease(g_raw);
  if (g_compressed) AVIStreamRelease(g_compressed);
  if (g_file) AVIFileRelease(g_file);
  g_raw = nullptr;
  g_compressed = nullptr;
  g_file = nullptr;
  g_recording = false;
  g_frame_bytes = 0;
  AVIFileExit();
  return 0;
}

namespace vrnavi95 {
HWND PlaybackWindow() { return g_playback; }
const COMPVARS& CompressionSettings() { return g_settings; }
bool Compressing() { return g_compress; }
void ResetForTesting() {
  CloseAVIStream();
  // Done while g_owner is still set: WM_DESTROY runs MCIWindowClose, which ignores a window whose
  // parent is not g_owner.
  if (g_playback && IsWindow(g_playback)) DestroyWindow(g_playback);
  g_playback = nullptr;
  g_owner = nullptr;
  g_instance = nullptr;
  g_settings = COMPVARS{};
  g_settings_ready = false;
  g_compress = true;
}
}  // namespace vrnavi95
