// Errors of the differential-equation pack. A failure deep inside a solver
// is thrown as Raise and caught by the call frame, which gives the call
// memory back and reports the message; it never leaves the library.
#pragma once
#include <cstdint>

#include "packs/kit/kit.h"
#include "packs/ode/messages.h"
#include "platform/base/guard.h"

namespace ode {

// A raised error (the kit's): a message index (>= 0) or an engine error
// code (< 0, passed on as -code), and the engine handle to blame.
using kit::Raise;

[[noreturn]] inline void RaiseCallError(int32_t code) { kit::RaiseError(code); }
[[noreturn]] inline void RaiseEfiError(int32_t code, void* blame) { kit::RaiseError(code, blame); }

}  // namespace ode

namespace ode {

// What the kit reports for this pack.
inline const kit::FaultMessage kFaults[] = {
    {parvane::kFltDivideByZero, kMsgFloatingPoint},
    {parvane::kFltInvalidOperation, kMsgFloatingPoint},
    {parvane::kFltOverflow, kMsgFloatingPoint},
    {parvane::kFltStackCheck, kMsgFloatingPoint},
};

inline const kit::Profile kProfile{
    .no_memory = kMsgNoMemory,
    .interrupted = kMsgInterrupted,
    .nested_call = kMsgIllegalFunction,
    .unknown_function = kMsgIllegalFunction,
    .engine_status_unknown = kMsgIllegalFunction,
    .unidentified_fault = kMsgIllegalFunction,
    .unknown_exception = kMsgIllegalFunction,
    .faults = kFaults,
    .fault_count = sizeof kFaults / sizeof kFaults[0],
    .fetch =
        {
            .must_be_scalar = kMsgMustBeScalar,
            .must_be_array = kMsgMustBeArray,
            .must_be_vector = kMsgMustBeVector,
            .must_be_function = kMsgMustBeFunction,
            .must_be_real = kMsgMustBeReal,
            .empty_array = kMsgTooFewElements,
            .wrong_size = kMsgWrongSize,
            .null_data = kMsgNullPointer,
            .unknown_check = -1,
            // A function with more parameters than the solver passes
            // reads as "too many arguments" here (the matrix pack says it
            // the other way round).
            .function_has_more = kMsgTooManyArguments,
            .function_has_fewer = kMsgTooFewArguments,
            .integer_too_large = kMsgIntegerTooLarge,
            .integer_too_small = kMsgIntegerMagnitude,
            .nan_integer = -1,
            .nan_by_sign_rule = true,
            .nan = kMsgFloatingPoint,
            .sign = {-1, kMsgMustBeNonNegative, kMsgMustBePositive, kMsgMustBeNonPositive, kMsgMustBeNegative},
            .must_be_nonzero = kMsgMustBeNonZero,
            .elements_sign = {-1, kMsgVecAllGe0, kMsgVecAllGt0, kMsgVecAllLe0, kMsgVecAllLt0},
            .elements_one_nonzero = kMsgVecOneNonzero,
            .elements_not_all_equal = kMsgInvalidArray,
        },
    .release_untracked = nullptr,
};

// Set by every file of the pack that includes this header, before any call.
inline const bool g_profile_set = (kit::SetProfile(&kProfile), true);

}  // namespace ode
