// Argument values, their checks, results and the conversions between the
// engine's column-major arrays and the numerics containers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"
#include "packs/matrix/containers.h"

namespace vornp2 {

// One argument or the result. Element (i, j), both from 0, lies at index
// i + (rows + padding) * j of a part's data.
struct EfiValue {
  int32_t rows, cols, pages;
  size_t byte_size;  // of one part's data block
  size_t padding;
  double* re;
  double* im;
  double scalar_re, scalar_im;
  EfiFunctionRef function;
  void* blame;
};

// kind: 1 scalar, 2 vector, 3 matrix, 4 function; domain: 1 real, 2 complex,
// 3 integer; sign rule: 0 none, 1 ">= 0", 2 "> 0", 3 "<= 0", 4 "< 0";
// extra: a scalar with 1 must be nonzero, a function's parameter count.
struct EfiArgCheck {
  int32_t kind, domain, sign_rule, extra;
};

enum : int32_t { kKindScalar = 1, kKindVector = 2, kKindMatrix = 3, kKindFunction = 4 };
enum : int32_t { kDomainReal = 1, kDomainComplex = 2, kDomainInteger = 3 };

struct EfiArgDescriptor {
  int32_t result_kind, result_domain;
  EfiArgCheck checks[10];
};

constexpr int kMaxArguments = 10;
extern EfiValue g_args[kMaxArguments];
extern EfiValue g_result;

void ClearValue(EfiValue* v, void* blame);

// Reads the value at `depth` of the engine's stack into v and checks it;
// raises with v's blame handle on the first failure.
void FetchArgument(EfiValue* v, const EfiArgCheck& check, int32_t depth);

// Gives a vector or matrix result its data blocks (not tracked: they pass to
// the engine with the result, or go back if the call fails first).
void AllocResultArray(EfiValue* v, int32_t kind, int32_t domain);
// Gives back the result's blocks (error path, or a part dropped).
void ReleaseResultBlocks(EfiValue* v);
void StoreResult(EfiValue* v, int32_t kind, int32_t domain);

// Argument -> container.
void ToRealVector(const EfiValue& v, RealVector* out);
void ToComplexVector(const EfiValue& v, ComplexVector* out);
void ToRealMatrix(const EfiValue& v, RealMatrix* out);
void ToComplexMatrix(const EfiValue& v, ComplexMatrix* out);

// Container -> result value (g_result); each frees its containers.
void StoreRealVector(RealVector* v);
void StoreComplexVector(ComplexVector* v);
void StoreRealMatrix(RealMatrix* m);
void StoreComplexMatrix(ComplexMatrix* m);
void StoreSideBySide(RealMatrix* a, RealMatrix* b);
void StoreStacked(RealMatrix* a, RealMatrix* b);
void StoreThreeComplex(ComplexMatrix* a, ComplexMatrix* b, ComplexMatrix* c);
void ClearScalarResult();

// The result's domain for StoreResult (handlers may lower it to real).
extern int32_t g_result_kind, g_result_domain;

// Index of element (i, j), 0-based, in an argument's data.
inline size_t ElementIndex(const EfiValue& v, size_t i, size_t j) {
  return i + (static_cast<size_t>(v.rows) + v.padding) * j;
}

}  // namespace vornp2
