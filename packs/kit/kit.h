// The call layer of the packs the engine loads directly (vornp2, vornp3):
// the engine's services, the running call, raising and reporting one error,
// the interrupt poll, and one guarded ExecuteEFI. The kit is a static
// library, so each pack that links it keeps its own copy of this state.
// What differs between the packs (message numbers, the faults each maps)
// is the Profile each pack hands the kit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "efi/efi.h"

namespace kit {

// The engine's services and the context value handed to InitDLL.
struct EngineLink {
  const EfiCallbackTable* cb = nullptr;
  void* library_context = nullptr;
};
extern EngineLink g_engine;

// The running call's contexts, kept for error reports.
struct CurrentCall {
  void* call_context = nullptr;
  void* argument_context = nullptr;
};
extern CurrentCall g_call;

// A raised error: a message index of the pack (>= 0) or an engine error
// code (< 0, passed on as -code), and the engine handle to blame (null: the
// whole call). Thrown deep inside a computation, caught at the call frame,
// which gives the call memory back and reports it; it never leaves the pack.
struct Raise {
  int32_t code;
  void* blame = nullptr;
};

// A fault code of the guard and the pack's message for it.
struct FaultMessage {
  uint32_t fault;
  int32_t message;
};

// Messages of the pack for what the argument checks find (see fetch.h).
struct FetchMessages {
  int32_t must_be_scalar, must_be_array, must_be_vector, must_be_function, must_be_real;
  int32_t empty_array;    // no rows or no columns
  int32_t wrong_size;     // a byte size that cannot hold the shape
  int32_t null_data;      // an array without data
  int32_t unknown_check;  // a check kind the kit does not know (-1: accepted)
  // A function value with more, or fewer, parameters than the check wants.
  int32_t function_has_more, function_has_fewer;
  int32_t integer_too_large, integer_too_small;
  int32_t nan_integer;  // a NaN where an integer is wanted (-1: as any NaN)
  // A NaN scalar: refused with its sign rule's message when it has one,
  // else with `nan` (-1: a NaN is accepted).
  bool nan_by_sign_rule;
  int32_t nan;
  int32_t sign[5];  // by SignRule; sign[0] is unused
  int32_t must_be_nonzero;
  // The same rules over array elements (CheckElements).
  int32_t elements_sign[5];
  int32_t elements_one_nonzero, elements_not_all_equal;
};

struct Profile {
  int32_t no_memory;
  int32_t interrupted;
  int32_t nested_call;       // a function of the pack runs already
  int32_t unknown_function;  // an index the pack does not offer
  int32_t engine_status_unknown;  // an engine status below -1
  int32_t unidentified_fault;     // a fault the pack does not map, with no outer guard
  int32_t unknown_exception;      // a C++ exception that is no Raise
  const FaultMessage* faults;     // the faults the pack maps
  size_t fault_count;
  FetchMessages fetch;
  // Called on every error path before the report, for blocks that are not
  // in the call memory (a result's data on its way to the engine).
  void (*release_untracked)();
};

// The profile of the pack that links this copy of the kit; set once by the
// pack (a static object of its own calls SetProfile).
void SetProfile(const Profile* profile);
const Profile& ThePack();

[[noreturn]] inline void RaiseError(int32_t code, void* blame = nullptr) { throw Raise{code, blame}; }
[[noreturn]] void RaiseNoMemory();
// An engine status after a worksheet-function call: s >= 1 is the engine's
// own code, 0 the pack's message 0, below -1 unknown.
[[noreturn]] void RaiseEngineStatus(int32_t status, void* blame);
// Raises the pack's "interrupted" when the user asked to stop.
void PollInterrupt();

// Reports one error for the running call.
void ReportError(int32_t code, void* blame);

// Runs body(context), catching what it raises: the call memory and the
// untracked blocks go back and the error is reported. True when body
// returned without raising.
bool RunReported(void (*body)(void*), void* context);
template <class F>
bool Reported(F&& f) {
  using Fn = std::remove_reference_t<F>;
  return RunReported([](void* c) { (*static_cast<Fn*>(c))(); }, &f);
}

// One ExecuteEFI: refuses a nested call and an index at or past `offered`,
// then runs body(index) under the fault guard with the arithmetic traps
// unmasked, reports what it raised or the fault that ended it, and gives
// the call memory back on every way out. A fault the pack does not map
// goes on to an enclosing guard when there is one.
void Execute(void* call_context, void* argument_context, int32_t index, int32_t offered, void (*body)(int32_t index));

}  // namespace kit
