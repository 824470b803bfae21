// A user library whose function-valued argument lacks its prototype: the
// whole user pack is then refused.
#include "pack/user.h"
#include "platform/base/modules.h"

namespace {
PackErrorCode Apply(double* r, void*, const double* x) {
  *r = *x;
  return 0;
}

__attribute__((constructor)) void RegisterFunctions() {
  UserFunctionInfo apply{"noproto_apply", "f,x", "", PackEntry(&Apply),
                         PackRealScalar, 2, {PackFunction, PackRealScalar}};
  CreateUserFunction(ThisModule(), &apply);
}
}  // namespace
