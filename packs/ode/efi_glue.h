// The glue between the engine's value stack and the solvers: argument values
// and their checks, results, the running call, interrupt polls and the
// worksheet functions (F and its Jacobian J) evaluated through the engine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"
#include "packs/kit/fetch.h"
#include "packs/kit/kit.h"

namespace ode {

// Values, checks, the engine link and the running call are the kit's; see
// packs/kit/fetch.h for the check fields. This pack's scalars use kind 6
// (kit::kStrictScalar) where a value of EfiFlagOther100 must be refused.
using EfiValue = kit::Value;
using EfiArgCheck = kit::ArgCheck;
using EfiResultSpec = kit::ResultSpec;
using kit::g_call;
using kit::g_engine;

// The arguments of the running call, in argument order.
constexpr int kMaxArguments = 10;
extern EfiValue g_args[kMaxArguments];
extern int32_t g_arg_count;

using kit::ClearValue;
using kit::TryFetch;
// Reads the value at `depth` and checks it; raises on the first failure.
inline void FetchArgument(EfiValue& v, const EfiArgCheck& check, int32_t depth) { kit::Fetch(v, check, depth); }
// Gives a vector or matrix result its data block(s) on engine memory.
void AllocResultArray(EfiValue& v, const EfiResultSpec& spec);
// Pushes the value onto the engine's stack (the engine takes array blocks).
void StoreResult(EfiValue& v, const EfiResultSpec& spec);
// Gives back the blocks of an engine-owned array that was fetched.
void ReleaseFetched(EfiValue& v);

// Argument -> 1-based work array, polling for an interrupt per element.
void CopyVectorIn(double* work, int64_t lo, int64_t hi, const EfiValue& v, const EfiArgCheck& check);
void CopyVectorOut(const double* work, int64_t lo, int64_t hi, EfiValue& v);

using kit::PollInterrupt;
using kit::RaiseEngineStatus;
using kit::ReportError;

// The worksheet functions of the running call: ctx of the OdeSystem.
struct WorksheetFunctions {
  int32_t nvar = 0;
  const EfiValue* F = nullptr;
  const EfiValue* J = nullptr;
};

// OdeSystem callbacks evaluating F (x, y) and J (x, y) through the engine.
void CallDerivative(void* ctx, double x, const double* y, double* dydx);
void CallJacobian(void* ctx, double x, const double* y, double* dfdx, double** dfdy);

}  // namespace ode
