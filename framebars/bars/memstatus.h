// The system's physical memory status, read from /proc/meminfo; a test may
// put its own figures in its place.
#pragma once
#include <cstdint>
#include <functional>

#include "framebars/bars/splitbar.h"

namespace wyrobars {

struct MemoryStatus {
  uint64_t total_phys = 0;
  uint64_t avail_phys = 0;
};

// FALSE when the figures cannot be read.
WYROBARS_API bool GlobalMemoryStatus(MemoryStatus* out);
// Replaces the system's figures (an empty function restores them).
WYROBARS_API void SetMemoryStatusSource(std::function<bool(MemoryStatus*)> source);
// Percentage of physical memory in use, truncated; 0 when the total is unknown.
WYROBARS_API int32_t MemoryInUsePercent(const MemoryStatus& s);

}  // namespace wyrobars
