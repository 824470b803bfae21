// One injectable clock for tick counts, timers and times of day.
#pragma once
#include <cstdint>
#include <ctime>

namespace parvane {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t TickMilliseconds() = 0;  // monotonic, from an arbitrary start
  virtual std::time_t Now() = 0;            // seconds since the epoch
};

// The clock in use (the system clock unless one was injected), one for the
// whole process; SetClock(nullptr) restores the system clock. The injected
// clock must outlive its use. For modules a test cannot reach, setting
// $PARVANE_CLOCK_START (seconds since the epoch) before start-up makes the
// system clock's time of day begin there and advance in real time.
Clock& CurrentClock();
void SetClock(Clock* clock);

// A clock that moves only when told to, for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t start_ms = 0, std::time_t now = 0) : ms_(start_ms), now_(now) {}
  uint64_t TickMilliseconds() override { return ms_; }
  std::time_t Now() override { return now_ + static_cast<std::time_t>(ms_ / 1000); }
  void Advance(uint64_t ms) { ms_ += ms; }
 private:
  uint64_t ms_;
  std::time_t now_;
};

}  // namespace parvane

// The platform's names.
uint32_t GetTickCount();
