// A user library with two messages, a function with eleven arguments, one
// with a negative count, one without a name and one with a function-valued
// argument and its prototype.
#include "pack/user.h"
#include "platform/base/modules.h"

namespace {

const char* const kMessages[] = {"two: first", nullptr};

// Returns its argument as the error code.
PackErrorCode Fail(double* r, const double* code) {
  *r = 0;
  return static_cast<PackErrorCode>(*code);
}
PackErrorCode Twice(double* r, const double* x) {
  *r = 2 * *x;
  return 0;
}
PackErrorCode Apply(double* r, void*, const double* x) {
  *r = *x;
  return 0;
}

__attribute__((constructor)) void RegisterFunctions() {
  HMODULE self = ThisModule();
  UserFunctionInfo fail{"two_fail", nullptr, nullptr, PackEntry(Fail), PackRealScalar, 1, {PackRealScalar}};
  CreateUserFunction(self, &fail);
  UserFunctionInfo twice{"two_twice", "x", "2 x", PackEntry(Twice), PackRealScalar, 1, {PackRealScalar}};
  CreateUserFunction(self, &twice);
  UserFunctionInfo eleven{"two_eleven", "", "", PackEntry(Twice), PackRealScalar, 11, {}};
  CreateUserFunction(self, &eleven);
  UserFunctionInfo negative{"two_negative", "", "", PackEntry(Twice), PackRealScalar, -1, {}};
  CreateUserFunction(self, &negative);
  UserFunctionInfo unnamed{nullptr, "", "", PackEntry(Twice), PackRealScalar, 1, {PackRealScalar}};
  CreateUserFunction(self, &unnamed);
  UserFunctionInfo apply{"two_apply", "f,x", "", PackEntry(Apply), PackRealScalar, 2, {PackFunction, PackRealScalar}};
  void* h = CreateUserFunction(self, &apply);
  static const int32_t proto[] = {PackRealScalar};
  CreateUserArgumentFunctionEx(self, h, 0, PackRealScalar, 1, proto);
  CreateUserErrorMessageTable(self, 2, kMessages);
}

}  // namespace
