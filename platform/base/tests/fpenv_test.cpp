// The floating-point service: exact traps, the precision control, and the
// scopes that keep a pack's settings around a call out to the engine.
#include "platform/base/fpenv.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using namespace parvane::fp;

// Restores the test program's environment whatever a case left.
class FpService : public testing::Test {
 protected:
  void SetUp() override { fegetenv(&keep_); }
  void TearDown() override { fesetenv(&keep_); }
  fenv_t keep_;
};

class ExactTraps : public FpService, public testing::WithParamInterface<int> {};

TEST_P(ExactTraps, OnlyTheRequestedExceptionsAreUnmasked) {
  feenableexcept(FE_OVERFLOW);  // a caller's unmasking that must not survive
  feraiseexcept(FE_INEXACT);
  SetTraps(GetParam());
  const int traps = Traps(), flags = fetestexcept(FE_ALL_EXCEPT);
  const uint16_t x87 = ReadControls().x87;
  fesetenv(&keep_);  // before the checks, which may compute inexactly
  EXPECT_EQ(traps, GetParam());
  EXPECT_EQ(flags, 0) << "flags are cleared before unmasking";
  // The x87 unit masks the same set (bits 0-5 of its control word).
  EXPECT_EQ(~x87 & kAllExceptions, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Masks, ExactTraps,
                         testing::Values(0, kArithmeticTraps, kDivideByZero, kDenormal | kUnderflow,
                                         kAllExceptions));

TEST_F(FpService, PrecisionControlRoundTripsAndLeavesTheMasks) {
  SetTraps(kDivideByZero);
  for (Precision p : {Precision::kSingle, Precision::kDouble, Precision::kExtended}) {
    SetPrecision(p);
    EXPECT_EQ(GetPrecision(), p);
    EXPECT_EQ(Traps(), kDivideByZero);
  }
  ResetX87();
  EXPECT_EQ(GetPrecision(), Precision::kExtended);
}

TEST_F(FpService, MaskedCallOutMasksAndGivesThePackItsSettingsBack) {
  SetTraps(kArithmeticTraps);
  const Controls pack = ReadControls();
  volatile double big = DBL_MAX, zero = 0.0;
  double inside = CallMasked([&] {
    EXPECT_EQ(Traps(), 0);
    return big * big + 1.0 / zero;  // would trap with the pack's settings
  });
  EXPECT_EQ(inside, HUGE_VAL);
  EXPECT_EQ(ReadControls().x87, pack.x87);
  EXPECT_EQ(ReadControls().mxcsr, pack.mxcsr) << "the engine's flags do not come back";
}

TEST_F(FpService, SavedEnvironmentPutsBackControlsAndFlags) {
  feraiseexcept(FE_INEXACT);
  const Controls before = ReadControls();
  {
    SavedEnvironment saved;
    SetTraps(kAllExceptions);
    SetPrecision(Precision::kSingle);
  }
  EXPECT_EQ(ReadControls().x87, before.x87);
  EXPECT_EQ(ReadControls().mxcsr, before.mxcsr);
  EXPECT_TRUE(fetestexcept(FE_INEXACT));
}

}  // namespace
