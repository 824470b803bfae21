// The toolkit every computing function of the pack shares: work arrays with an
// arbitrary lower bound, result arrays in the bridge's shapes, the common
// message numbers, integer helpers and the throttled interrupt poll. All
// memory comes from the engine through the BridgeTable kept by LoadDLL.
#pragma once
#include <cstdint>

#include "pack/pack.h"

namespace vornp1 {

// The table handed to LoadDLL and this library's module handle.
extern const BridgeTable* g_bridge;
extern HMODULE g_module;

// Common messages (RCDATA 1), numbered from 1.
enum CommonMessage : uint32_t {
  kMsgNotEnoughMemory = 7,
  kMsgInterrupted = 26,
  kMsgNullPointer = 27,
  kMsgMustBePositive = 31,
  kMsgUnknownDistribution = 43,
  kMsgInvalidProbability = 44,
  kMsgOutOfRange = 45,
  kMsgIllegalInterval = 46,
};
constexpr uint32_t kCommonMessageCount = 54;

// A real vector result: the leading part of a PackVector (length, data).
struct RealVector {
  uint32_t length;
  double* data;
};
static_assert(sizeof(RealVector) == kPackRealVectorBytes);

// Raw engine memory; null when no table is kept or the engine refuses.
void* Allocate(uint64_t bytes);
void Free(void* block);

// Work vectors valid for indices lo..hi, one spare element ahead of lo.
int AllocIntVector(int32_t** out, int32_t lo, int32_t hi);
int AllocRealVector(double** out, int32_t lo, int32_t hi);
int AllocComplexVector(double (**out)[2], int32_t lo, int32_t hi);
void FreeIntVector(int32_t*& v, int32_t lo, int32_t hi);
void FreeRealVector(double*& v, int32_t lo, int32_t hi);
void FreeComplexVector(double (*&v)[2], int32_t lo, int32_t hi);

// Real work matrix [rl..rh][cl..ch]: one data block while rows x cols + 1
// stays below kContiguousLimit, otherwise one block per row.
constexpr uint64_t kContiguousLimit = 0x1FFFFFFF;
int AllocRealMatrix(double*** out, int32_t rl, int32_t rh, int32_t cl, int32_t ch);
void FreeRealMatrix(double**& m, int32_t rl, int32_t rh, int32_t cl, int32_t ch);

// PackVector (both parts) <-> complex work vector; 0 or 27.
uint32_t PackVectorToComplex(double (*dest)[2], int32_t lo, int32_t hi, const PackVector* source);
uint32_t ComplexToPackVector(PackVector* dest, const double (*source)[2], int32_t lo, int32_t hi);

// Result arrays of at most kPackMaxElements elements; 1 or 0, a failure
// keeps nothing allocated.
int AllocArray(PackArray* array, bool real, bool imaginary);
void FreeArray(PackArray* array);
int AllocRealArray(PackArray* array);
void FreeRealArray(PackArray* array);
int AllocVector(PackVector* vector, bool real, bool imaginary);
void FreeVector(PackVector* vector);
int AllocResultVector(RealVector* vector);
void FreeResultVector(RealVector* vector);

int32_t RoundToInt(double x);
int IsNotInteger(double x);

// Nonzero when the user asked to interrupt; asks the engine at most once per
// 500 ms of the tick count (at once when the count wrapped).
int PollUserInterrupt();
// Forgets the time of the last question (tests).
void ResetInterruptPoll();

}  // namespace vornp1
