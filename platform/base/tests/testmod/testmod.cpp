// A module for the platform tests: it records its own handle while its
// constructors run, keeps a global that a reload must re-initialise, tells
// the test when it is unloaded, and opens guards from its own code.
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/guard.h"
#include "platform/base/msgbox.h"
#include "platform/base/registry.h"
#include "platform/base/modules.h"
#include "platform/base/types.h"

namespace {

HMODULE g_handle_at_start = nullptr;
int g_calls = 0;
void (*g_on_unload)() = nullptr;

struct Lifetime {
  Lifetime() { g_handle_at_start = ThisModule(); }
  ~Lifetime() {
    if (g_on_unload) g_on_unload();
  }
} g_lifetime;

}  // namespace

PARVANE_EXPORT HMODULE testmod_handle_at_start() { return g_handle_at_start; }
PARVANE_EXPORT HMODULE testmod_this_module() { return ThisModule(); }
PARVANE_EXPORT int testmod_count_call() { return ++g_calls; }
PARVANE_EXPORT void testmod_on_unload(void (*fn)()) { g_on_unload = fn; }

// A guard of this module around a function of the caller.
PARVANE_EXPORT uint32_t testmod_guarded(int unmask, void (*fn)(void*), void* context) {
  return parvane::RunGuarded(unmask, fn, context);
}

// A fault raised by this module's own code, under the caller's guard.
// The fault must reach the hardware, not the behaviour sanitizer.
PARVANE_EXPORT __attribute__((no_sanitize("undefined"))) void testmod_touch_null() {
  volatile int* volatile p = nullptr;  // unknown to the optimiser, so a real load
  *p = 1;
}

// What the module sees of the process's platform: its clock, the registry
// and the message-box script.
PARVANE_EXPORT uint32_t testmod_ticks() { return GetTickCount(); }
PARVANE_EXPORT LONG testmod_reg_put(const char* path, const char* value) {
  return parvane::RegPutString(HKEY_CURRENT_USER, path, "", value);
}
PARVANE_EXPORT bool testmod_reg_get(const char* path, char* out, size_t size) {
  auto v = parvane::RegGetString(HKEY_CURRENT_USER, path);
  if (!v || v->size() + 1 > size) return false;
  std::memcpy(out, v->c_str(), v->size() + 1);
  return true;
}
PARVANE_EXPORT int testmod_ask(const char* text) { return MessageBox(nullptr, text, "testmod", MB_YESNO); }
