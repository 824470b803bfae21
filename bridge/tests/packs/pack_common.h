// Shared helpers of the small packs the bridge tests load.
#pragma once
#include <cstdint>
#include <cstring>

#include "pack/pack.h"
#include "platform/base/types.h"

// The table the bridge handed to LoadDLL; tests reach it through the
// export `pack_table` to call services outside any call.
inline const BridgeTable* g_table = nullptr;

#define PACK_EXPORT extern "C" __attribute__((visibility("default")))

// A function with its types, registered with CreateVORNFunctionEx.
inline PackFunctionRecord* Register(HMODULE m, const char* name, PackEntryPoint entry, int32_t result,
                                    uint8_t count, const int32_t* types, uint8_t tol = 0, uint8_t org = 0) {
  return g_table->CreateVORNFunctionEx(m, name, 13, "params", "description", entry, result, count, types, tol, org);
}

// Allocates a real or complex result array of rows x cols, one block per part.
inline bool AllocArray(PackArray* a, uint32_t rows, uint32_t cols, bool re, bool im) {
  a->rows = rows;
  a->cols = cols;
  a->real = a->imag = nullptr;
  for (int part = 0; part < 2; ++part) {
    if (!(part == 0 ? re : im)) continue;
    auto** set = static_cast<double**>(g_table->TabulonAllocate(sizeof(double*) * cols));
    auto* block = static_cast<double*>(g_table->TabulonAllocate(sizeof(double) * rows * cols));
    if (!set || !block) return false;
    for (uint32_t k = 0; k < cols; ++k) set[k] = block + static_cast<size_t>(k) * rows;
    (part == 0 ? a->real : a->imag) = set;
  }
  return true;
}

PACK_EXPORT const BridgeTable* pack_table() { return g_table; }
