// A pack of 5 messages: its functions return its own messages, one of them
// registered with a message offset.
#include "packs/pack_common.h"

namespace {
const char* g_messages[5] = {"five one", "five two", "five three", "five four", "five five"};

PackErrorCode Fail(double* r, double* message, double*) {
  *r = 0;
  return static_cast<PackErrorCode>(*message);
}
}  // namespace

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  t->CreateVORNErrorMessageTable(m, 5, g_messages);
  static const int32_t two[] = {4, 4};
  Register(m, "five_fail", PackEntry(Fail), 4, 2, two);
  t->CreateVORNUserFuncEx(m, "five_offset", "five_offset", 13, 0, "m,x", "offset 3", PackEntry(Fail), 4, 2, two, 0, 0, 3);
  return 1;
}
