// An example user function library. It describes its functions and its
// messages to vornuser while it is loaded; the worksheet then calls them
// like any other function:
//
//   clamp(x, lo, hi)   x limited to [lo, hi]
//   hypot3(x, y, z)    length of the vector (x, y, z)
//   scale(M, s)        the real matrix M times s
//   cumsum(v)          running sums of the real vector v
#include <cmath>
#include <limits>

#include "pack/user.h"
#include "platform/base/modules.h"

namespace {

// Messages, numbered from 1 in the order given.
const char* const kMessages[] = {
    "lower bound above upper bound",  // 1
    "matrix has no elements",         // 2
    "scale must be finite",           // 3
};

// An error is (argument to blame << 16) | message number.
constexpr PackErrorCode Error(uint32_t argument, uint32_t message) { return (argument << 16) | message; }

// Quiet comparisons: the bridge runs this with the invalid-operation
// exception unmasked, which an ordered comparison with a NaN raises. A NaN
// anywhere gives NaN.
PackErrorCode Clamp(double* r, const double* x, const double* lo, const double* hi) {
  if (std::isgreater(*lo, *hi)) return Error(2, 1);
  if (std::isnan(*x) || std::isnan(*lo) || std::isnan(*hi)) {
    *r = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  *r = *x < *lo ? *lo : *x > *hi ? *hi : *x;
  return 0;
}

PackErrorCode Hypot3(double* r, const double* x, const double* y, const double* z) {
  *r = std::sqrt(*x * *x + *y * *y + *z * *z);
  return 0;
}

PackErrorCode Scale(PackArray* r, const PackArray* m, const double* s) {
  if (m->rows == 0 || m->cols == 0) return Error(1, 2);
  if (!std::isfinite(*s)) return Error(2, 3);
  if (!TabulonArrayAllocate(r, m->rows, m->cols, 1, 0)) return Error(0, 2);
  for (uint32_t c = 0; c < m->cols; ++c)
    for (uint32_t k = 0; k < m->rows; ++k) r->real[c][k] = m->real[c][k] * *s;
  return 0;
}

PackErrorCode CumSum(PackVector* r, const PackVector* v) {
  r->length = v->length;
  r->real = static_cast<double*>(TabulonAllocate(sizeof(double) * v->length));
  if (!r->real) return Error(0, 2);
  double s = 0;
  for (uint32_t k = 0; k < v->length; ++k) r->real[k] = s += v->real[k];
  return 0;
}

// Runs when the engine loads this library.
__attribute__((constructor)) void RegisterFunctions() {
  HMODULE self = ThisModule();
  const UserFunctionInfo functions[] = {
      {"clamp", "x,lo,hi", "x limited to the range [lo, hi]", PackEntry(Clamp), PackRealScalar, 3,
       {PackRealScalar, PackRealScalar, PackRealScalar}},
      {"hypot3", "x,y,z", "length of the vector (x, y, z)", PackEntry(Hypot3), PackRealScalar, 3,
       {PackRealScalar, PackRealScalar, PackRealScalar}},
      {"scale", "M,s", "the real matrix M times s", PackEntry(Scale), PackRealMatrix, 2,
       {PackRealMatrix, PackRealScalar}},
      {"cumsum", "v", "running sums of the real vector v", PackEntry(CumSum), PackRealVector, 1, {PackRealVector}},
  };
  for (const auto& f : functions) CreateUserFunction(self, &f);
  CreateUserErrorMessageTable(self, 3, kMessages);
}

}  // namespace
