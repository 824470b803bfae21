#include "platform/base/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace parvane {
namespace {

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// $PARVANE_CLOCK_START (seconds since the epoch) fixes the time of day at
// start-up for every module, so that clocks a test cannot reach repeat.
bool StartOverride(std::time_t* out) {
  const char* s = std::getenv("PARVANE_CLOCK_START");
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || !end || *end != 0 || v < 0) return false;
  *out = static_cast<std::time_t>(v);
  return true;
}

class SystemClock : public Clock {
 public:
  SystemClock() : start_ms_(MonotonicMs()) { fixed_ = StartOverride(&fixed_start_); }
  uint64_t TickMilliseconds() override { return MonotonicMs(); }
  std::time_t Now() override {
    if (fixed_) return fixed_start_ + static_cast<std::time_t>((MonotonicMs() - start_ms_) / 1000u);
    return std::time(nullptr);
  }

 private:
  uint64_t start_ms_;
  bool fixed_ = false;
  std::time_t fixed_start_ = 0;
};

SystemClock& System() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*> g_injected{nullptr};

}  // namespace

Clock& CurrentClock() {
  Clock* c = g_injected.load(std::memory_order_acquire);
  return c ? *c : System();
}

void SetClock(Clock* clock) { g_injected.store(clock, std::memory_order_release); }

}  // namespace parvane

// Milliseconds, wrapping at 2^32 as on the original platform (about 49.7 days).
uint32_t GetTickCount() { return static_cast<uint32_t>(parvane::CurrentClock().TickMilliseconds()); }
