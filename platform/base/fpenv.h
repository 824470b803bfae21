// The floating-point service: exception masks, the x87 precision control,
// and scopes that keep or set the environment around a piece of code. The
// fault guard uses it for its traps; packs and the bridge use it for their
// own settings and for calls out to the engine.
#pragma once
#include <fenv.h>

#include <cstdint>

namespace parvane::fp {

// Exception bits: the <fenv.h> FE_* values, and the denormal operand, which
// <fenv.h> does not name (bit 1 of both mask fields).
constexpr int kInvalid = FE_INVALID;
constexpr int kDenormal = 0x02;
constexpr int kDivideByZero = FE_DIVBYZERO;
constexpr int kOverflow = FE_OVERFLOW;
constexpr int kUnderflow = FE_UNDERFLOW;
constexpr int kInexact = FE_INEXACT;
constexpr int kAllExceptions = FE_ALL_EXCEPT | kDenormal;
// What the packs and the bridge trap while a worksheet function runs.
constexpr int kArithmeticTraps = kDivideByZero | kInvalid | kOverflow;

// The x87 precision control (bits 8-9 of its control word). SSE arithmetic,
// which compiled code uses, has none; it matters to long double code.
enum class Precision : uint16_t { kSingle = 0, kDouble = 2, kExtended = 3 };

// The two control registers.
struct Controls {
  uint16_t x87;
  uint32_t mxcsr;
};
Controls ReadControls();
// Loads both registers as given (SSE flags included). The x87 flags are
// cleared first, so that an x87 exception unmasked here cannot fire for
// what was raised before.
void WriteControls(Controls c);
// Resets the x87 unit: every exception masked, 64-bit mantissa, round to
// nearest, flags and register stack cleared.
void ResetX87();

// Exactly the exceptions in `unmask` trap; every other one is masked. The
// status flags are cleared.
void SetTraps(int unmask);
// The exceptions that trap now (those unmasked in the SSE unit).
int Traps();

Precision GetPrecision();
void SetPrecision(Precision p);

// The whole environment (controls and flags), put back when the scope ends.
class SavedEnvironment {
 public:
  SavedEnvironment() { fegetenv(&env_); }
  ~SavedEnvironment() { fesetenv(&env_); }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;
  const fenv_t& environment() const { return env_; }

 private:
  fenv_t env_;
};

// A call out of a pack to the engine (a callback, a function value): every
// exception masked for its length, and the pack's own settings and flags
// back after, whatever the engine raised.
class MaskedCallOut {
 public:
  MaskedCallOut() { feholdexcept(&env_); }
  ~MaskedCallOut() { fesetenv(&env_); }
  MaskedCallOut(const MaskedCallOut&) = delete;
  MaskedCallOut& operator=(const MaskedCallOut&) = delete;

 private:
  fenv_t env_;
};

// Runs f with every exception masked, as MaskedCallOut does.
template <class F>
decltype(auto) CallMasked(F&& f) {
  MaskedCallOut scope;
  return f();
}

}  // namespace parvane::fp
