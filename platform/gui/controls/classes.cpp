#include "platform/gui/internal.h"

namespace parvane::gui::detail {
void EnsureControlClasses() {}
}  // namespace parvane::gui::detail
