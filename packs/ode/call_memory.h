// The call memory: every temporary block of one worksheet call is tracked in
// a list so that any way out of the call (success, a raised error, a
// floating-point fault) gives all of it back. Blocks come from the engine's
// allocator while a call runs; unit tests plug in their own.
//
// Work arrays are 1-based in the solvers' tradition: a vector over lo..hi is
// one block with a spare element ahead of index lo; a matrix is a block of
// row pointers and one row-major data block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ode {

struct MemoryServices {
  void* (*allocate)(size_t bytes);            // zero-filled block or null
  void (*release)(void* block, size_t bytes);
};

// Sets the allocator behind the call memory (the engine's while a call runs).
void SetMemoryServices(const MemoryServices& services);
const MemoryServices& Memory();

void StartTrackedMemory();
// A tracked block, or null when the allocator (or the list) cannot supply it.
void* TrackedAlloc(size_t bytes);
// Takes an outside block into the list; when no list node can be had the
// block is released at once and "not enough memory" is raised.
void TrackedAdopt(void* block, size_t bytes);
// Frees a tracked block; an unknown pointer is ignored.
void TrackedFree(void* block);
// Drops a block from the list without freeing it.
void TrackedForget(void* block);
void FreeTrackedMemory();
// Number of tracked blocks (for tests).
size_t TrackedCount();

// Work arrays; each raises "not enough memory" when its blocks cannot be had
// (sizes are checked in 64 bits first). An empty range gives null.
double* AllocVector(int64_t lo, int64_t hi);
int32_t* AllocIntVector(int64_t lo, int64_t hi);
double** AllocMatrix(int64_t rlo, int64_t rhi, int64_t clo, int64_t chi);
void FreeVector(double* v, int64_t lo, int64_t hi);
void FreeIntVector(int32_t* v, int64_t lo, int64_t hi);
void FreeMatrix(double** m, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi);

}  // namespace ode
