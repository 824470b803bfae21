// Exports of vornp1.
#include "packs/stats/loess/loess.h"
#include "packs/stats/pack.h"

PARVANE_EXPORT int32_t LoadDLL(HMODULE module, const BridgeTable* table) {
  return vornp1::LoadPack(module, table);
}

PARVANE_EXPORT uint32_t LocalRegression(const double* x, const double* y, uint32_t n, double** out, uint32_t g,
                                        void* (*allocate)(uint32_t), void (*free)(void*, uint32_t)) {
  return vornp1::LocalRegressionGrid(x, y, n, out, g, allocate, free);
}

// The library's detach: the pack object goes with it.
__attribute__((destructor)) static void DetachPack() { vornp1::UnloadPack(); }
