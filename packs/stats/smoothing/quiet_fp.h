// Runs a computation with the floating-point traps masked that the bridge
// unmasks for a call: NaN and infinite data then flow through as NaN or a
// limit instead of ending the call as a floating-point fault. The callers'
// environment (masks and flags) is back as it was afterwards.
#pragma once
#include <cfenv>

namespace vornp1 {

template <class F>
auto WithTrapsMasked(F&& f) {
  fenv_t env;
  feholdexcept(&env);
  auto r = f();
  fesetenv(&env);
  return r;
}

}  // namespace vornp1
