#include "platform/gui/internal.h"

namespace parvane::gui::detail {
void DrawMenuBar(HWND, HDC, const RECT&) {}
}  // namespace parvane::gui::detail
