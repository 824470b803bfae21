// Handlers of the initial-value functions. Each runs inside the call frame
// with its arguments fetched and checked into g_args, and fills `result`.
#pragma once
#include <cstdint>

#include "packs/ode/efi_glue.h"

namespace ode {

// Shared by the handlers of the pack.
// A scalar argument that is not finite: message 0, blamed on it.
void CheckFinite(const EfiValue& x);
// Number of equations, the length of v.
int32_t EquationCount(const EfiValue& v);
// v -> y[1..n] on the call memory; its elements must be finite numbers.
double* InitialValues(const EfiValue& v, int32_t n);
// A real (rows x cols) result, tracked until HandOver so that any failure
// before that gives it back.
void AllocTable(EfiValue& result, uint64_t rows, uint64_t cols);
void HandOver(EfiValue& result);

void HandleRkadapt(EfiValue& result);
void HandleStiffr(EfiValue& result);
void HandleStiffb(EfiValue& result);
void HandleBulstoer(EfiValue& result);
void HandleRkfixed(EfiValue& result);
void HandleRkadaptLower(EfiValue& result);
void HandleStiffrLower(EfiValue& result);
void HandleStiffbLower(EfiValue& result);
void HandleBulstoerLower(EfiValue& result);

}  // namespace ode
