/*
 * Reads and writes the x87 control word and the SSE register MXCSR with inline assembly. The
 * setters read the current state first and change only their own fields, so rounding modes survive
 * a change of traps or precision.
 */
#include "platform/base/fpenv.h"

namespace parvane::fp {
namespace {
constexpr uint16_t kX87MaskBits = 0x3F;       // exception masks, bits 0-5
constexpr uint16_t kX87PrecisionBits = 0x300;  // bits 8-9
constexpr int kX87PrecisionShift = 8;
constexpr uint32_t kSseFlagBits = 0x3F;        // raised flags, bits 0-5
constexpr int kSseMaskShift = 7;               // masks, bits 7-12
constexpr uint32_t kSseMaskBits = 0x3Fu << kSseMaskShift;
}  // namespace

Controls ReadControls() {
  Controls c;
  asm volatile("fnstcw %0" : "=m"(c.x87));
  asm volatile("stmxcsr %0" : "=m"(c.mxcsr));
  return c;
}

void WriteControls(Controls c) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(c.x87));
  asm volatile("ldmxcsr %0" : : "m"(c.mxcsr));
}

void SetTraps(int unmask) {
  Controls c = ReadControls();
  const auto bits = static_cast<uint16_t>(unmask & kAllExceptions);
  // A set mask bit means no trap, so all are set and the wanted ones cleared. For divide by zero,
  // 0x04, this clears x87 bit 2 and MXCSR bit 9.
  c.x87 = static_cast<uint16_t>((c.x87 | kX87MaskBits) & ~bits);
  c.mxcsr = (c.mxcsr | kSseMaskBits) & ~(static_cast<uint32_t>(bits) << kSseMaskShift) & ~kSseFlagBits;
  WriteControls(c);
}

void ResetX87() { asm volatile("fninit"); }

int Traps() {
  Controls c = ReadControls();
  return static_cast<int>(~(c.mxcsr >> kSseMaskShift) & kAllExceptions);
}

Precision GetPrecision() {
  return static_cast<Precision>((ReadControls().x87 & kX87PrecisionBits) >> kX87PrecisionShift);
}

void SetPrecision(Precision p) {
  Controls c = ReadControls();
  c.x87 = static_cast<uint16_t>((c.x87 & ~kX87PrecisionBits) | (static_cast<uint16_t>(p) << kX87PrecisionShift));
  // Loads the x87 word alone, leaving MXCSR untouched.
  asm volatile("fldcw %0" : : "m"(c.x87));
}

}  // namespace parvane::fp
