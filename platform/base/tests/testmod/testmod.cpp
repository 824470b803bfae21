// A module for the platform tests: it records its own handle while its
// constructors run, keeps a global that a reload must re-initialise, tells
// the test when it is unloaded, and runs guards of its own library copy.
#include "platform/base/guard.h"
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
