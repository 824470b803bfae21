// The call memory: every temporary block of one worksheet call is tracked,
// so that any way out of the call (success, a raised error, a fault) gives
// all of it back. Blocks come from the engine's allocator while a call
// runs; unit tests plug in their own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kit {

struct MemoryServices {
  void* (*allocate)(size_t bytes);  // zero-filled block or null
  void (*release)(void* block, size_t bytes);
};

// Sets the allocator behind the call memory (the heap until set).
void SetMemoryServices(const MemoryServices& services);
const MemoryServices& Memory();
// The engine's allocator, through kit::g_engine.
MemoryServices EngineMemory();

// Starts a call's memory; anything left over would be a leak, so it goes.
void StartTrackedMemory();
// A tracked block, or null when the allocator (or the list) cannot supply it.
void* TrackedAlloc(size_t bytes);
// As TrackedAlloc, raising the pack's "not enough memory" instead of null.
void* MustAlloc(size_t bytes);
// Takes an outside block into the list; when no list node can be had the
// block is released at once and "not enough memory" is raised.
void TrackedAdopt(void* block, size_t bytes);
// Frees a tracked block; an unknown pointer is ignored.
void TrackedFree(void* block);
// Drops a block from the list without freeing it.
void TrackedForget(void* block);
// A block of at least `bytes` holding the old contents: the same block when
// it is large enough already. Raises "not enough memory" when the block is
// unknown or no larger one can be had.
void* TrackedResize(void* block, size_t bytes);
void FreeTrackedMemory();
// Number of tracked blocks (for tests).
size_t TrackedCount();

// Multiplies sizes in 64 bits; false when the product passes `limit`.
bool CheckedProduct(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out);

}  // namespace kit
