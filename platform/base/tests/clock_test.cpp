/*
 * Checks that the tick count and wall time follow whichever clock is installed, that installing
 * null brings back the system clock, and that an environment variable can set the starting time.
 * The installed clock is shared by the whole process, so the fixture removes it after each
 * injected test.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace parvane;

namespace {

class ClockInjection : public testing::Test {
 protected:
  void TearDown() override { SetClock(nullptr); }
};

TEST_F(ClockInjection, TicksAndTimeFollowTheInjectedClock) {
  ManualClock manual(1000, 1700000000);
  SetClock(&manual);
  EXPECT_EQ(&CurrentClock(), &manual);
  EXPECT_EQ(GetTickCount(), 1000u);
  manual.Advance(2500);
  EXPECT_EQ(GetTickCount(), 3500u);
  // Advancing by 2500 ms is expected to show as three whole seconds, not two.
  EXPECT_EQ(CurrentClock().Now(), 1700000003);
}

TEST_F(ClockInjection, TickCountWrapsAt32Bits) {
  // Starts 2 ms before the wrap: adding 7 gives 2^32 + 5, of which 32 bits keep 5.
  ManualClock manual((uint64_t{1} << 32) - 2);
  SetClock(&manual);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
  manual.Advance(7);
  EXPECT_EQ(GetTickCount(), 5u);
  // Elapsed time by unsigned difference survives the wrap.
  EXPECT_EQ(GetTickCount() - 0xFFFFFFFEu, 7u);
}

TEST_F(ClockInjection, NullRestoresTheSystemClock) {
  ManualClock manual(5);
  SetClock(&manual);
  SetClock(nullptr);
  EXPECT_NE(&CurrentClock(), &manual);
  uint64_t a = CurrentClock().TickMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t b = CurrentClock().TickMilliseconds();
  // One millisecond of slack below and a wide margin above keep a busy machine from failing this.
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 5000u);
  std::time_t now = std::time(nullptr);
  EXPECT_LE(std::llabs(static_cast<long long>(CurrentClock().Now() - now)), 2);
}

TEST(ClockDeathTest, StartOfDayFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the clock is made there
  // The child reports through its exit code; the two seconds of leeway allow for the clock running
  // on from its start.
  EXPECT_EXIT(
      {
        setenv("PARVANE_CLOCK_START", "946684800", 1);
        std::time_t t = CurrentClock().Now();
        std::exit(t >= 946684800 && t <= 946684802 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("PARVANE_CLOCK_START", "not-a-number", 1);
        std::time_t t = CurrentClock().Now();
        std::exit(std::llabs(static_cast<long long>(t - std::time(nullptr))) <= 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
