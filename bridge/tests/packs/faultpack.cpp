// A pack whose functions fault: a double divided by zero, a write through
// null, an integer divided by zero; each takes memory first.
#include "packs/pack_common.h"

namespace {

volatile double g_zero = 0.0;
volatile int32_t g_izero = 0;
int* volatile g_null = nullptr;

// The faults are deliberate: the behaviour sanitizer must let them happen.
#define DELIBERATE __attribute__((no_sanitize("undefined")))

DELIBERATE PackErrorCode DivideByZero(double* r, double* x) {
  g_table->TabulonAllocate(128);
  *r = *x / g_zero;
  return 0;
}
DELIBERATE PackErrorCode WriteNull(double* r, double* x) {
  g_table->TabulonAllocate(128);
  *g_null = static_cast<int>(*x);
  *r = *x;
  return 0;
}
DELIBERATE PackErrorCode IntDivide(int32_t* r, int32_t* v) {
  g_table->TabulonAllocate(128);
  *r = *v / g_izero;
  return 0;
}
DELIBERATE PackErrorCode Overflow(double* r, double* x) {
  volatile double big = 1e308;
  *r = big * *x;
  return 0;
}
PackErrorCode Fine(double* r, double* x) {
  *r = *x * 2;
  return 0;
}

}  // namespace

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  static const int32_t rs[] = {4}, in[] = {7};
  Register(m, "fdiv", PackEntry(DivideByZero), 4, 1, rs);
  Register(m, "nullw", PackEntry(WriteNull), 4, 1, rs);
  Register(m, "idiv", PackEntry(IntDivide), 7, 1, in);
  Register(m, "fovf", PackEntry(Overflow), 4, 1, rs);
  Register(m, "fine", PackEntry(Fine), 4, 1, rs);
  return 1;
}
