// Work arrays on the call memory, which gives every block of a worksheet
// call back on any way out of it.
//
// Work arrays are 1-based in the solvers' tradition: a vector over lo..hi is
// one block with a spare element ahead of index lo; a matrix is a block of
// row pointers and one row-major data block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "packs/kit/memory.h"

namespace ode {

// The call memory is the kit's.
using kit::FreeTrackedMemory;
using kit::MemoryServices;
using kit::Memory;
using kit::SetMemoryServices;
using kit::StartTrackedMemory;
using kit::TrackedAdopt;
using kit::TrackedAlloc;
using kit::TrackedCount;
using kit::TrackedForget;
using kit::TrackedFree;

// Work arrays; each raises "not enough memory" when its blocks cannot be had
// (sizes are checked in 64 bits first). An empty range gives null.
double* AllocVector(int64_t lo, int64_t hi);
int32_t* AllocIntVector(int64_t lo, int64_t hi);
double** AllocMatrix(int64_t rlo, int64_t rhi, int64_t clo, int64_t chi);
void FreeVector(double* v, int64_t lo, int64_t hi);
void FreeIntVector(int32_t* v, int64_t lo, int64_t hi);
void FreeMatrix(double** m, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi);

}  // namespace ode
