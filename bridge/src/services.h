// The services packs reach through BridgeTable entries 6 to 18.
#pragma once
#include <cstdint>

#include "pack/pack.h"

namespace vorn {

class cVORNArgumentFunction;
// Evaluations with the floating-point exceptions masked.
void* EvaluateMasked(cVORNArgumentFunction* f, void* const* args);
int32_t EvaluateIntoMasked(cVORNArgumentFunction* f, void* result, void* const* args);

int32_t SvcIsUserInterrupted();
void* SvcAllocate(size_t bytes);
void SvcFree(void* block);
// The variadic arguments are read as pointers, one for each declared parameter, so a scalar is
// passed by address too. Returns 0 when `function` is not the address of a live function argument.
int32_t SvcEvaluatePrealloc(void* function, void* result, ...);
void* SvcEvaluate(void* function, ...);
int32_t SvcShapeMinus(void* source, void* result, int32_t code);
int32_t SvcShapePlus(void* source, void* result, int32_t code);
long double SvcUniformRandom();
int32_t SvcComplexMatrixToScalar(PackArray* source, double* out);
int32_t SvcScalarToComplexMatrix(double* in, PackArray* result);
intptr_t SvcSlot46(intptr_t a, intptr_t b);
// If either context is null, both are replaced by the top pair of `g_contexts`; 0 when there is
// none.
intptr_t SvcContext44(void* call_context, void* argument_context);
intptr_t SvcContext45(void* call_context, void* argument_context);

}  // namespace vorn
