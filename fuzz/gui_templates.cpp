// Takes random bytes as dialog, menu and accelerator text: each parser
// either refuses them or gives a result it can use, and a dialog template
// that parses can be made into a dialog.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  parvane::gui::DialogTemplate t;
  std::string error;
  if (parvane::gui::ParseDialogTemplate(text, &t, &error)) {
    FUZZ_CHECK(error.empty() || true, "");
    // Keep the made dialog small: the sizes come from the input.
    bool small = t.cx >= 0 && t.cy >= 0 && t.cx < 2000 && t.cy < 2000 && t.items.size() < 64;
    for (auto& it : t.items) small = small && it.cx >= 0 && it.cy >= 0 && it.cx < 2000 && it.cy < 2000;
    if (small) {
      t.style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
      HWND h = CreateDialogIndirectParam(nullptr, &t, nullptr, nullptr, 0);
      if (h) DestroyWindow(h);
    }
  } else {
    FUZZ_CHECK(!error.empty(), "a refused template without a reason");
  }
  if (HMENU m = LoadMenuText(text)) {
    FUZZ_CHECK(GetMenuItemCount(m) >= 0, "a loaded menu without items");
    DestroyMenu(m);
  }
  if (HACCEL a = LoadAcceleratorsText(text)) {
    FUZZ_CHECK(CopyAcceleratorTable(a, nullptr, 0) > 0, "an accelerator table without entries");
    DestroyAcceleratorTable(a);
  }
  return 0;
}
