#include "bridge/src/services.h"


#include <cstdarg>
#include <cstring>

#include "bridge/src/globals.h"
#include "bridge/src/memory.h"
#include "bridge/src/values.h"
#include "platform/base/fpenv.h"

// Services run inside a call's guard and may be unwound by a fault there:
// they hold nothing that needs a destructor across a call into a pack or
// the engine, and every object they make is deleted on each way out. The
// bridge's own work in them runs with the floating-point exceptions masked
// that the guard unmasked for the pack: a NaN met in the bookkeeping is no
// fault of the pack.

namespace vorn {

int32_t SvcIsUserInterrupted() {
  if (!g.callbacks || !g.callbacks->EfiPollUserBreak) return 0;
  return g.callbacks->EfiPollUserBreak(1) != 0 ? 1 : 0;
}

void* SvcAllocate(size_t bytes) { return g_temp.Allocate(bytes); }

void SvcFree(void* block) { g_temp.Free(block); }

namespace {

constexpr int32_t kMaxParameters = 255;

int32_t TakeArgs(cVORNArgumentFunction* f, va_list ap, void** args) {
  int32_t n = ParameterCount(f);
  for (int32_t k = 0; k < n && k < kMaxParameters; ++k) args[k] = va_arg(ap, void*);
  return n;
}

}  // namespace

void* EvaluateMasked(cVORNArgumentFunction* f, void* const* args) {
  return parvane::fp::CallMasked([&] { return EvaluateFunction(f, args); });
}

int32_t EvaluateIntoMasked(cVORNArgumentFunction* f, void* result, void* const* args) {
  return parvane::fp::CallMasked([&] { return EvaluateFunctionInto(f, result, args); });
}

void* SvcEvaluate(void* function, ...) {
  cVORNArgumentFunction* f = FindArgumentFunction(function);
  if (!f || !g.callbacks) return nullptr;
  void* args[kMaxParameters];
  va_list ap;
  va_start(ap, function);
  TakeArgs(f, ap, args);
  va_end(ap);
  return EvaluateMasked(f, args);
}

int32_t SvcEvaluatePrealloc(void* function, void* result, ...) {
  cVORNArgumentFunction* f = FindArgumentFunction(function);
  if (!f || !g.callbacks) return 0;
  void* args[kMaxParameters];
  va_list ap;
  va_start(ap, result);
  TakeArgs(f, ap, args);
  va_end(ap);
  return EvaluateIntoMasked(f, result, args);
}

namespace {

bool IsArrayCode(int32_t code) {
  return code == PackComplexMatrix || code == PackComplexVector || code == PackRealMatrix || code == PackRealVector;
}

// Gives back what a fetch took: copied blocks and column-pointer arrays.
void FreeFetchedPart(double** set) {
  if (!set) return;
  if (g_temp.SizeOf(set[0])) g_temp.Free(set[0]);
  g_temp.Free(set);
}

// Copies a fetched complex matrix or vector into the caller's result, whose
// parts come from the service allocators.
int32_t CopyOut(cVORNDataType* fetched, void* result, bool vector) {
  if (!result) return 0;
  if (vector) {
    const auto* v = static_cast<const PackVector*>(fetched->ArgumentData());
    auto* out = static_cast<PackVector*>(result);
    if (!AllocateComplexVector(out, v->length, v->real != nullptr, v->imag != nullptr)) return 0;
    if (v->real && out->real) std::memcpy(out->real, v->real, sizeof(double) * v->length);
    if (v->imag && out->imag) std::memcpy(out->imag, v->imag, sizeof(double) * v->length);
    return 1;
  }
  const auto* a = static_cast<const PackArray*>(fetched->ArgumentData());
  auto* out = static_cast<PackArray*>(result);
  if (!AllocateComplexArray(out, a->rows, a->cols, a->real != nullptr, a->imag != nullptr)) return 0;
  for (uint32_t k = 0; k < a->cols && a->rows; ++k) {
    if (a->real && out->real) std::memcpy(out->real[k], a->real[k], sizeof(double) * a->rows);
    if (a->imag && out->imag) std::memcpy(out->imag[k], a->imag[k], sizeof(double) * a->rows);
  }
  return 1;
}

void FreeFetched(cVORNDataType* fetched, bool vector) {
  if (vector) {
    const auto* v = static_cast<const PackVector*>(fetched->ArgumentData());
    if (g_temp.SizeOf(v->real)) g_temp.Free(v->real);
    if (g_temp.SizeOf(v->imag)) g_temp.Free(v->imag);
  } else {
    const auto* a = static_cast<const PackArray*>(fetched->ArgumentData());
    FreeFetchedPart(a->real);
    FreeFetchedPart(a->imag);
  }
  fetched->Reset();
}

// Pushes `source` (a value of `code` taken from the caller's pointer) and
// runs `op`, which leaves its value above the source; `code_out` fetches
// that value in place, `take` uses it before both values are popped. When
// `op` fails it has pushed `pushed_on_failure` values (the transform pushes
// nothing, the scalar and matrix conversions push a placeholder).
template <class Op, class Take>
int32_t Frame(int32_t code_in, const void* source, int32_t code_out, int32_t pushed_on_failure, Op op, Take take) {
  if (!g.callbacks) return 0;
  void* call = nullptr;
  void* arg = nullptr;
  if (!g_contexts.Top(&call, &arg)) return 0;
  parvane::fp::MaskedCallOut engine_settings;
  cVORNStackType holder(arg);
  int32_t message = 0;
  cVORNDataType* src = MakeValue(code_in, &holder, ValuePlace{arg, 1}, nullptr, nullptr, nullptr, &message);
  cVORNDataType* out = MakeValue(code_out, &holder, ValuePlace{arg, 1}, nullptr, nullptr, nullptr, &message);
  int32_t ok = 0;
  if (src && out && src->CopyIn(source)) {
    g.callbacks->EfiPop(-1);
    if (src->Store(0)) {
      if (op(call, arg)) {
        // Fetched in place and used while the value is still on the stack.
        if (out->Fetch(0)) ok = take(out);
        g.callbacks->EfiPop(2);
      } else {
        g.callbacks->EfiPop(1 + pushed_on_failure);
      }
    }
  }
  delete src;
  delete out;
  return ok;
}

int32_t Shape(void* source, void* result, int32_t code, int32_t direction) {
  if (!IsArrayCode(code)) return 0;
  bool vector = code == PackComplexVector || code == PackRealVector;
  return Frame(
      code, source, vector ? PackComplexVector : PackComplexMatrix, 0,
      [&](void* call, void* arg) {
        return g.callbacks->EfiTransformTop && g.callbacks->EfiTransformTop(call, arg, direction, 0) != 0;
      },
      [&](cVORNDataType* out) {
        int32_t ok = CopyOut(out, result, vector);
        FreeFetched(out, vector);
        return ok;
      });
}

}  // namespace

int32_t SvcShapeMinus(void* source, void* result, int32_t code) { return Shape(source, result, code, -1); }
int32_t SvcShapePlus(void* source, void* result, int32_t code) { return Shape(source, result, code, +1); }

long double SvcUniformRandom() {
  if (!g.callbacks || !g.callbacks->EfiUniformRandom) return 0.0L;
  return g.callbacks->EfiUniformRandom();
}

int32_t SvcComplexMatrixToScalar(PackArray* source, double* out) {
  if (!out) return 0;
  // The source is stored as a copy: its blocks stay the caller's.
  return Frame(
      PackComplexMatrix, source, PackRealScalar, 1,
      [](void* call, void* arg) {
        return g.callbacks->EfiTopToScalar && g.callbacks->EfiTopToScalar(call, arg) != 0;
      },
      [&](cVORNDataType* value) {
        std::memcpy(out, value->ArgumentData(), sizeof(double));
        return 1;
      });
}

int32_t SvcScalarToComplexMatrix(double* in, PackArray* result) {
  return Frame(
      PackRealScalar, in, PackComplexMatrix, 1,
      [](void* call, void* arg) {
        return g.callbacks->EfiTopToMatrix && g.callbacks->EfiTopToMatrix(call, arg) != 0;
      },
      [&](cVORNDataType* value) {
        int32_t ok = CopyOut(value, result, false);
        FreeFetched(value, false);
        return ok;
      });
}

intptr_t SvcSlot46(intptr_t a, intptr_t b) {
  if (!g.callbacks || !g.callbacks->EfiForwardedService) return 0;
  return g.callbacks->EfiForwardedService(a, b);
}

namespace {
template <class Fn>
intptr_t WithContexts(void* call, void* arg, Fn fn) {
  if (!g.callbacks) return 0;
  if (!call || !arg)
    if (!g_contexts.Top(&call, &arg)) return 0;
  return fn(call, arg);
}
}  // namespace

intptr_t SvcContext44(void* call_context, void* argument_context) {
  return WithContexts(call_context, argument_context, [](void* c, void* a) {
    return g.callbacks->EfiTopToScalar ? g.callbacks->EfiTopToScalar(c, a) : 0;
  });
}

intptr_t SvcContext45(void* call_context, void* argument_context) {
  return WithContexts(call_context, argument_context, [](void* c, void* a) {
    return g.callbacks->EfiTopToMatrix ? g.callbacks->EfiTopToMatrix(c, a) : 0;
  });
}

}  // namespace vorn

// Entries 6 to 10 are also exported by name.
PARVANE_EXPORT int32_t IsUserInterrupted() { return vorn::SvcIsUserInterrupted(); }
PARVANE_EXPORT void* TabulonAllocate(size_t bytes) { return vorn::SvcAllocate(bytes); }
PARVANE_EXPORT void TabulonFree(void* block) { vorn::SvcFree(block); }
PARVANE_EXPORT int32_t TabulonEvaluatePrealloc(void* function, void* result, ...) {
  vorn::cVORNArgumentFunction* f = vorn::FindArgumentFunction(function);
  if (!f || !vorn::g.callbacks) return 0;
  void* args[255];
  va_list ap;
  va_start(ap, result);
  for (int32_t k = 0; k < vorn::ParameterCount(f) && k < 255; ++k) args[k] = va_arg(ap, void*);
  va_end(ap);
  return vorn::EvaluateIntoMasked(f, result, args);
}
PARVANE_EXPORT void* TabulonEvaluate(void* function, ...) {
  vorn::cVORNArgumentFunction* f = vorn::FindArgumentFunction(function);
  if (!f || !vorn::g.callbacks) return nullptr;
  void* args[255];
  va_list ap;
  va_start(ap, function);
  for (int32_t k = 0; k < vorn::ParameterCount(f) && k < 255; ++k) args[k] = va_arg(ap, void*);
  va_end(ap);
  return vorn::EvaluateMasked(f, args);
}
