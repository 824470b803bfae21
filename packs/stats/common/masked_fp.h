// The bridge runs pack callbacks with division by zero, invalid operations
// and overflow trapping. Functions whose NaN or infinite arguments must give
// NaN or a limit rather than a floating-point fault compute inside this
// scope: every exception masked, the caller's environment back on exit.
#pragma once
#include <cfenv>

namespace vornp1 {

class MaskedFloatingPoint {
 public:
  MaskedFloatingPoint() { feholdexcept(&saved_); }
  ~MaskedFloatingPoint() { fesetenv(&saved_); }
  MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
  MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

 private:
  fenv_t saved_;
};

}  // namespace vornp1
