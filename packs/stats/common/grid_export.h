// The frame the two grid exports share: an even grid of g points from min x
// to max x in engine memory, the output block from the caller's allocator,
// and on any failure the block given back and *out null.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/common/bridge_alive.h"
#include "packs/stats/common/masked_fp.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

using ExportAllocate = void* (*)(size_t bytes);
using ExportFree = void (*)(void* block, size_t bytes);

// `evaluate(grid, block)` fills the g values; it returns 0 or a code. Fewer
// than `min_points` points (or missing data) report `too_few`.
template <class Evaluate>
int32_t EvaluateOnGrid(const double* x, const double* y, int32_t n, double** out, int32_t g,
                       ExportAllocate allocate, ExportFree free, int32_t min_points, PackErrorCode too_few,
                       Evaluate evaluate) {
  MaskedFloatingPoint fp;
  if (!out) return kMsgNullPointer;
  *out = nullptr;
  // Without a live bridge (before LoadDLL, or after the bridge went) there
  // is no working memory; TabulonAllocate gives no block for 0 bytes.
  if (g <= 0 || !allocate || !free || !BridgeServesMemory()) return kMsgNotEnoughMemory;
  double* grid = static_cast<double*>(Allocate(uint64_t(g) * sizeof(double)));
  if (!grid) return kMsgNotEnoughMemory;
  const size_t out_bytes = size_t(g) * sizeof(double);
  double* block = static_cast<double*>(allocate(out_bytes));
  if (!block) {
    Free(grid);
    return kMsgNotEnoughMemory;
  }
  PackErrorCode code = too_few;
  if (n >= min_points && x && y) {
    double xmin = x[0], xmax = x[0];
    for (int32_t i = 1; i < n; ++i) xmin = std::min(xmin, x[i]), xmax = std::max(xmax, x[i]);
    grid[0] = xmin;
    // One grid point needs no step (and must not divide by g - 1 = 0).
    if (g > 1) {
      const double step = (xmax - xmin) / (g - 1);
      for (int32_t i = 1; i < g; ++i) grid[i] = grid[i - 1] + step;
    }
    code = evaluate(grid, block);
  }
  Free(grid);
  if (code != 0) {
    free(block, out_bytes);
    return int32_t(code);
  }
  *out = block;
  return 0;
}

}  // namespace vornp1
