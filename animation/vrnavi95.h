// VRNAVI95: plain exports the worksheet engine calls to play AVI movies in
// media windows and to record frames into an AVI file.
#pragma once
#include "platform/vfw/vfw.h"

// Media windows of the caller.
PARVANE_EXPORT void AnimationWindowCreate(HWND parent, HINSTANCE instance, int x, int y, DWORD style,
                                          const char* file, HWND* out);
PARVANE_EXPORT LRESULT AnimationWindowOpen(HWND window, const char* file);
PARVANE_EXPORT LRESULT AnimationWindowClose(HWND window);
PARVANE_EXPORT LRESULT AnimationWindowDestroy(HWND window);
PARVANE_EXPORT LRESULT AnimationWindowSetPalette(HWND window, HPALETTE palette);
PARVANE_EXPORT LRESULT AnimationWindowGetPalette(HWND window, HPALETTE* out);
PARVANE_EXPORT LRESULT AnimationWindowRealize(HWND window, BOOL background);
PARVANE_EXPORT LRESULT AnimationWindowChangeStyles(HWND window, UINT mask, LONG styles);

// The library's own playback window.
PARVANE_EXPORT int MCIWindowCreate(HWND owner, HINSTANCE instance);
PARVANE_EXPORT int MCIWindowOpen(const char* file);
PARVANE_EXPORT MCIERROR MCIWindowClose();
PARVANE_EXPORT int MCIWindowQuit();

// Recording.
PARVANE_EXPORT int IsVFWVersionOK();
PARVANE_EXPORT int SetAVICompressionOptions(HWND parent);
PARVANE_EXPORT HRESULT InitAVIStream(BITMAPINFOHEADER* header, const char* file, int frames_per_second);
PARVANE_EXPORT HRESULT WriteAVIStream(const BITMAPINFOHEADER* frame);
PARVANE_EXPORT HRESULT ChangePaletteAVIStream(const BITMAPINFOHEADER* header);
PARVANE_EXPORT int CloseAVIStream();

namespace vrnavi95 {
// The playback window, 0 when there is none (for tests).
HWND PlaybackWindow();
// The compression settings as kept now, and whether frames are compressed.
const COMPVARS& CompressionSettings();
bool Compressing();
// Back to the state of a freshly loaded library (tests).
void ResetForTesting();
}  // namespace vrnavi95
