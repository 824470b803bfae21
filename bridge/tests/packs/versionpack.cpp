// A pack stating a version newer than the engine's: -9.0.
#include "packs/pack_common.h"

namespace {
PackErrorCode One(double* r, double*) { *r = 1; return 0; }
}

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  int32_t accepted = t->CreateVORNFunctionPack(m, -9.0f);
  static const int32_t rs[] = {4};
  Register(m, "newer_one", PackEntry(One), 4, 1, rs);
  return accepted ? 1 : 1;  // claims success either way; the bridge must still refuse it
}
