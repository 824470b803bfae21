// Exports of vornp1.
#include "packs/stats/pack.h"

PARVANE_EXPORT int32_t LoadDLL(HMODULE module, const BridgeTable* table) {
  return vornp1::LoadPack(module, table);
}

// The library's detach: the pack object goes with it.
__attribute__((destructor)) static void DetachPack() { vornp1::UnloadPack(); }
