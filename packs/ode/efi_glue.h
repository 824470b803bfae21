// The glue between the engine's value stack and the solvers: argument values
// and their checks, results, the running call, interrupt polls and the
// worksheet functions (F and its Jacobian J) evaluated through the engine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"

namespace ode {

// One argument or result as the pack sees it. Element (i, j), both from 0,
// lies at i + (rows + padding) * j of a part's data.
struct EfiValue {
  uint32_t rows, cols, pages;
  size_t byte_size;  // of one part's data block
  size_t padding;
  double* re;
  double* im;
  double scalar_re, scalar_im;
  EfiFunctionRef function;
  void* blame;        // the engine handle an error about this value names
  bool engine_owned;  // fetched array whose blocks this library gives back
};

// kind: 1 scalar, 2 vector, 3 matrix, 4 function, 6 scalar refusing flag
// 0x100; domain: 1 real, 2 complex, 3 integer; sign rule: 0 none, 1 ">= 0",
// 2 "> 0", 3 "<= 0", 4 "< 0"; extra: scalar 1 = nonzero, array bit 0 = one
// nonzero element, bit 8 = not all equal, function = parameter count.
struct EfiArgCheck {
  int32_t kind, domain, sign_rule, extra;
};

// kind: 1 scalar, 2 vector, 3 matrix, 5 three extents; domain 1 real, 2 complex.
struct EfiResultSpec {
  int32_t kind, domain;
};

// The engine's services and this library's context value (from InitDLL).
struct EngineLink {
  const EfiCallbackTable* cb = nullptr;
  void* library_context = nullptr;
};
extern EngineLink g_engine;

// The running call.
struct CurrentCall {
  void* call_context = nullptr;
  void* argument_context = nullptr;
};
extern CurrentCall g_call;

// The arguments of the running call, in argument order.
constexpr int kMaxArguments = 10;
extern EfiValue g_args[kMaxArguments];
extern int32_t g_arg_count;

void ClearValue(EfiValue& v, void* blame);

// Reads the value at `depth` and checks it; raises on the first failure.
void FetchArgument(EfiValue& v, const EfiArgCheck& check, int32_t depth);
// The same without raising: the message of the first failed check, or -1.
int32_t TryFetch(EfiValue& v, const EfiArgCheck& check, int32_t depth);
// Gives a vector or matrix result its data block(s) on engine memory.
void AllocResultArray(EfiValue& v, const EfiResultSpec& spec);
// Pushes the value onto the engine's stack (the engine takes array blocks).
void StoreResult(EfiValue& v, const EfiResultSpec& spec);
// Gives back the blocks of an engine-owned array that was fetched.
void ReleaseFetched(EfiValue& v);

// Argument -> 1-based work array, polling for an interrupt per element.
void CopyVectorIn(double* work, int64_t lo, int64_t hi, const EfiValue& v, const EfiArgCheck& check);
void CopyVectorOut(const double* work, int64_t lo, int64_t hi, EfiValue& v);

// Raises "interrupted" when the user asked to stop.
void PollInterrupt();
// Reports an engine status after a worksheet-function call.
[[noreturn]] void RaiseEngineStatus(int32_t status, void* blame);
bool IsNotIntegral(double x);

// Reports a raised error for the running call (the call memory must already
// be given back).
void ReportError(int32_t code, void* blame);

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
