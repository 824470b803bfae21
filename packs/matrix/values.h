// Argument values, their checks, results and the conversions between the
// engine's column-major arrays and the numerics containers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"
#include "packs/kit/fetch.h"
#include "packs/matrix/containers.h"

namespace vornp2 {

// One argument or the result, and the checks of an argument: the kit's (see
// packs/kit/fetch.h). Scalars use kind 6 (kit::kStrictScalar): a value of
// EfiFlagOther100 is no scalar here.
using EfiValue = kit::Value;
using EfiArgCheck = kit::ArgCheck;

enum : int32_t {
  kKindScalar = kit::kScalar,
  kKindVector = kit::kVector,
  kKindMatrix = kit::kMatrix,
  kKindFunction = kit::kFunction,
  kKindStrictScalar = kit::kStrictScalar,
};
enum : int32_t { kDomainReal = kit::kReal, kDomainComplex = kit::kComplex, kDomainInteger = kit::kInteger };

struct EfiArgDescriptor {
  int32_t result_kind, result_domain;
  EfiArgCheck checks[10];
};

constexpr int kMaxArguments = 10;
extern EfiValue g_args[kMaxArguments];
extern EfiValue g_result;

inline void ClearValue(EfiValue* v, void* blame) { kit::ClearValue(*v, blame); }

// Reads the value at `depth` of the engine's stack into v and checks it;
// raises with v's blame handle on the first failure.
inline void FetchArgument(EfiValue* v, const EfiArgCheck& check, int32_t depth) { kit::Fetch(*v, check, depth); }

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

using kit::ElementIndex;

}  // namespace vornp2
