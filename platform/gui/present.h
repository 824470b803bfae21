// The presenter: shows each visible top-level window in a real window on an
// X11 display through SDL2, repainted from its raster, and sends mouse and
// keyboard back as messages. It runs on the thread that pumps messages.
// Headless is the default; PARVANE_DISPLAY=x11 starts the presenter at the
// first pump, and a host may start it itself (a command-line switch).
#pragma once
#include "platform/gui/window.h"

namespace parvane::gui {
// False when no display can be opened (the system stays headless).
bool EnablePresenter();
bool PresenterActive();
// The X11 window that shows a top-level window (0 when none yet).
unsigned long PresenterNativeWindow(HWND top);
// Closes the real windows and goes back to headless.
void DisablePresenter();
// Shows what changed now (the idle hook does this on its own).
void PresentNow();
}  // namespace parvane::gui
