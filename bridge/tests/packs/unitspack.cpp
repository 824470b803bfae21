// A pack whose functions register units formulas through the final word:
// a formula, the empty text, and none.
#include "packs/pack_common.h"

namespace {
const char* g_messages[1] = {"units one"};
const char kSum[] = "R := A0 ; R += A1";
const char kEmpty[] = "";

PackErrorCode Add(double* r, double* a, double* b) {
  *r = *a + *b;
  return 0;
}
}  // namespace

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  t->CreateVORNErrorMessageTable(m, 1, g_messages);
  static const int32_t two[] = {4, 4};
  t->CreateVORNFunctionWithForeignNameEx(m, "units_sum", "units_sum", 13, 0, "A,B", "d", PackEntry(Add), 4, 2, two, 0,
                                         0, "", 0, reinterpret_cast<intptr_t>(kSum));
  t->CreateVORNFunctionWithForeignNameEx(m, "units_empty", "units_empty", 13, 0, "A,B", "d", PackEntry(Add), 4, 2, two,
                                         0, 0, "", 0, reinterpret_cast<intptr_t>(kEmpty));
  Register(m, "units_none", PackEntry(Add), 4, 2, two);
  return 1;
}
