// A pack that is accepted and states 7 messages but registers no function.
#include "packs/pack_common.h"

namespace {
const char* g_messages[7] = {"e1", "e2", "e3", "e4", "e5", "e6", "e7"};
}

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  t->CreateVORNErrorMessageTable(m, 7, g_messages);
  return 1;
}
