/*
 * Answers memory queries from an installed source function if there is one, otherwise from
 * /proc/meminfo, and reduces a status to a whole percentage. The source is one process-wide
 * function object with no lock, shared by the setter and the query.
 */
#include "framebars/bars/memstatus.h"

#include <cstdio>
#include <cstring>

namespace wyrobars {
namespace {
std::function<bool(MemoryStatus*)>& Source() {
  static std::function<bool(MemoryStatus*)> s;
  return s;
}

bool ReadMeminfo(MemoryStatus* out) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  unsigned long long total = 0, avail = 0;
  bool have_total = false, have_avail = false;
  while (std::fgets(line, sizeof line, f)) {
    // sscanf returns 1 only when the label matches and a number follows, so other lines set no
    // flag.
    if (std::sscanf(line, "MemTotal: %llu kB", &total) == 1) have_total = true;
    if (std::sscanf(line, "MemAvailable: %llu kB", &avail) == 1) have_avail = true;
  }
  std::fclose(f);
  if (!have_total || !have_avail) return false;
  out->total_phys = total * 1024;
  out->avail_phys = avail * 1024;
  return true;
}
}  // namespace

bool GlobalMemoryStatus(MemoryStatus* out) {
  if (!out) return false;
  *out = MemoryStatus{};
  if (Source()) return Source()(out);
  return ReadMeminfo(out);
}

void SetMemoryStatusSource(std::function<bool(MemoryStatus*)> source) { Source() = std::move(source); }

int32_t MemoryInUsePercent(const MemoryStatus& s) {
  if (s.total_phys == 0) return 0;
  // Available memory above the total is cut to the total, or the unsigned subtraction would wrap:
  // total 100, available 250 gives 0.
  uint64_t avail = s.avail_phys > s.total_phys ? s.total_phys : s.avail_phys;
  uint64_t used = s.total_phys - avail;
  // used * 100 could overflow for huge totals; divide first then.
  if (used > UINT64_MAX / 100) return static_cast<int32_t>(used / (s.total_phys / 100));
  return static_cast<int32_t>(used * 100 / s.total_phys);
}

}  // namespace wyrobars
