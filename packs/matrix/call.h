// The running call of the matrix pack, over the kit: the engine's services,
// the call's tracked memory, interrupt polls and error raising. An error
// unwinds, as a C++ exception, to the kit's frame in ExecuteEFI, which gives
// the memory back and reports it; it never leaves this library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"
#include "packs/kit/kit.h"
#include "packs/kit/memory.h"
#include "packs/matrix/messages.h"
#include "platform/base/guard.h"

namespace vornp2 {

using kit::g_call;
using kit::g_engine;
using EfiUnwind = kit::Raise;

// --- call memory (the kit's, on the engine's allocator) ---
using kit::CheckedProduct;
using kit::FreeTrackedMemory;
using kit::StartTrackedMemory;
using kit::TrackedAlloc;
using kit::TrackedCount;
using kit::TrackedFree;
using kit::TrackedResize;

// --- errors ---
[[noreturn]] inline void RaiseEfiError(int32_t code, void* blame) { kit::RaiseError(code, blame); }
[[noreturn]] inline void RaiseCallError(int32_t code) { kit::RaiseError(code); }
[[noreturn]] inline void FailWithError(int32_t code) { kit::RaiseError(code); }
using kit::PollInterrupt;
using kit::RaiseEngineStatus;

// Gives the result's blocks back on an error path: they are not in the call
// memory, since they pass to the engine with the result (values.cpp).
void ReleaseResultOnError();

// What differs from the other directly loaded pack.
inline const kit::FaultMessage kFaults[] = {
    {parvane::kFltDivideByZero, kMsgDivideByZero},
    {parvane::kIntDivideByZero, kMsgDivideByZero},
    {parvane::kFltInvalidOperation, kMsgInvalidOperation},
    {parvane::kFltOverflow, kMsgOverflow},
    {parvane::kIntOverflow, kMsgOverflow},
};

inline const kit::Profile kProfile{
    .no_memory = kMsgNoMemory,
    .interrupted = kMsgInterrupted,
    .nested_call = kMsgNestedCall,
    .unknown_function = kMsgUnknownFunction,
    .engine_status_unknown = kMsgNestedCall,
    .unidentified_fault = kMsgUnidentified,
    .unknown_exception = kMsgUnidentified,
    .faults = kFaults,
    .fault_count = sizeof kFaults / sizeof kFaults[0],
    .fetch =
        {
            .must_be_scalar = kMsgMustBeScalar,
            .must_be_array = kMsgMustBeArray,
            .must_be_vector = kMsgMustBeVector,
            .must_be_function = kMsgMustBeFunction,
            .must_be_real = kMsgMustBeReal,
            .empty_array = kMsgInvalidArray,
            .wrong_size = kMsgInvalidArray,
            .null_data = kMsgInvalidArray,
            .unknown_check = kMsgInvalidParameter,
            // A function with more parameters than `matrix` passes reads as
            // "too few arguments" here (the ODE pack says it the other way).
            .function_has_more = kMsgTooFewArguments,
            .function_has_fewer = kMsgTooManyArguments,
            .integer_too_large = kMsgSmallerInteger,
            .integer_too_small = kMsgLargerInteger,
            .nan_integer = kMsgMustBeInteger,
            .nan_by_sign_rule = false,
            .nan = -1,
            .sign = {-1, kMsgMustBeNonNegative, kMsgMustBePositive, kMsgMustBeNonPositive, kMsgMustBeNegative},
            .must_be_nonzero = kMsgMustBeNonzero,
            .elements_sign = {-1, -1, -1, -1, -1},
            .elements_one_nonzero = -1,
            .elements_not_all_equal = -1,
        },
    .release_untracked = &ReleaseResultOnError,
};

// Set by every file of the pack that includes this header, before any call:
// the profile, and the engine's allocator behind the call memory.
inline const bool g_kit_ready =
    (kit::SetProfile(&kProfile), kit::SetMemoryServices(kit::EngineMemory()), true);

}  // namespace vornp2
