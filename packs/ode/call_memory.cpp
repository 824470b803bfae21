/*
 * Turns blocks from the kit's allocator into pointers shifted so that callers index them from lo,
 * or rlo and clo, and shifts them back to free them. The free functions therefore need the same
 * lower bounds as the allocation.
 */
#include "packs/ode/call_memory.h"

#include <limits>

#include "packs/ode/ode_error.h"

namespace ode {
namespace {

// Bytes of `count` elements of `size` bytes; raises when it does not fit.
size_t Bytes(int64_t count, size_t size) {
  // Testing the sign first keeps a negative count from becoming a huge unsigned one, and dividing
  // keeps the test itself from overflowing.
  if (count <= 0 || static_cast<uint64_t>(count) > std::numeric_limits<size_t>::max() / size)
    RaiseCallError(kMsgNoMemory);
  return static_cast<size_t>(count) * size;
}

using kit::MustAlloc;

}  // namespace

double* AllocVector(int64_t lo, int64_t hi) {
  if (hi < lo) return nullptr;
  auto* block = static_cast<double*>(MustAlloc(Bytes(hi - lo + 2, sizeof(double))));
  // For 1..3 the block has 4 elements and index 1 lands on block[1].
  return block + 1 - lo;
}

int32_t* AllocIntVector(int64_t lo, int64_t hi) {
  if (hi < lo) return nullptr;
  auto* block = static_cast<int32_t*>(MustAlloc(Bytes(hi - lo + 2, sizeof(int32_t))));
  return block + 1 - lo;
}

double** AllocMatrix(int64_t rlo, int64_t rhi, int64_t clo, int64_t chi) {
  if (rhi < rlo || chi < clo) return nullptr;
  const int64_t nrow = rhi - rlo + 1, ncol = chi - clo + 1;
  if (ncol > std::numeric_limits<int64_t>::max() / nrow) RaiseCallError(kMsgNoMemory);
  auto* rows = static_cast<double**>(MustAlloc(Bytes(nrow + 1, sizeof(double*))));
  auto* data = static_cast<double*>(MustAlloc(Bytes(nrow * ncol + 1, sizeof(double))));
  double** m = rows + 1 - rlo;
  m[rlo] = data + 1 - clo;
  // With columns 1..3, m[1][1] is data[1] and m[2][1] is data[4].
  for (int64_t i = rlo + 1; i <= rhi; ++i) m[i] = m[i - 1] + ncol;
  return m;
}

void FreeVector(double* v, int64_t lo, int64_t hi) {
  if (v && hi >= lo) TrackedFree(v + lo - 1);
}

void FreeIntVector(int32_t* v, int64_t lo, int64_t hi) {
  if (v && hi >= lo) TrackedFree(v + lo - 1);
}

void FreeMatrix(double** m, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi) {
  if (!m || rhi < rlo || chi < clo) return;
  // The data block goes first, because its address is read from the row block.
  TrackedFree(m[rlo] + clo - 1);
  TrackedFree(m + rlo - 1);
}

}  // namespace ode
