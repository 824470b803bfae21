// The glue between the engine's value stack and the solvers: argument values
// and their checks, results, the running call, interrupt polls and the
// worksheet functions (F, its Jacobian J, the load and score functions of
// the boundary-value problems) evaluated through the engine.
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
// Argument -> 1-based work matrix over rows rlo.., columns clo.., polling
// before every row and every element; and work matrix -> result.
void CopyMatrixIn(double** work, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi, const EfiValue& v,
                  const EfiArgCheck& check);
void CopyMatrixOut(double* const* work, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi, EfiValue& v);

using kit::PollInterrupt;
using kit::RaiseEngineStatus;
using kit::ReportError;

// The worksheet functions of the running call: ctx of the OdeSystem.
struct WorksheetFunctions {
  int32_t nvar = 0;
  const EfiValue* F = nullptr;
  const EfiValue* J = nullptr;
  // Boundary-value problems: the load function in use and the number of
  // unknowns it takes; bvalfit's two load functions; the score function and
  // the length of its result.
  const EfiValue* load = nullptr;
  int32_t load_length = 0;
  const EfiValue *L1 = nullptr, *L2 = nullptr;
  int32_t n1 = 0, n2 = 0;
  const EfiValue* S = nullptr;
  int32_t score_length = 0;
};

// OdeSystem callbacks evaluating F (x, y) and J (x, y) through the engine.
// A result that is not all finite numbers is refused (message 0 on F or J).
void CallDerivative(void* ctx, double x, const double* y, double* dydx);
void CallJacobian(void* ctx, double x, const double* y, double* dfdx, double** dfdy);
// F inside a trial step: false, without raising, when its values are not
// all finite, so that the step method rejects the step.
bool TryDerivative(void* ctx, double x, const double* y, double* dydx);

// The load function in use at (x, v[1..load_length]) -> y[1..nvar].
void CallLoad(WorksheetFunctions& wf, double x, const double* v, double* y);
// CallLoad with L1 (v1's length) or L2 (v2's length) for one call.
void CallLoad1(WorksheetFunctions& wf, double x, const double* v, double* y);
void CallLoad2(WorksheetFunctions& wf, double x, const double* v, double* y);
// S (x, y[1..nvar]) -> f[1..score_length].
void CallScore(WorksheetFunctions& wf, double x, const double* y, double* f);
// The length of L (x, v[1..load_length]), a real vector of any length.
int32_t ProbeLoadLength(WorksheetFunctions& wf, double x, const double* v);

}  // namespace ode
