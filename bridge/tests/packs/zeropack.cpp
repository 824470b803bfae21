// A pack that registers a function and then answers failure.
#include "packs/pack_common.h"

namespace {
PackErrorCode One(double* r, double*) { *r = 1; return 0; }
}

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  t->CreateVORNFunctionPack(m, -7.0f);
  static const int32_t rs[] = {4};
  Register(m, "zero_one", PackEntry(One), 4, 1, rs);
  return 0;
}
