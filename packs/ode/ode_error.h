// Errors of the differential-equation pack. A failure deep inside a solver
// is thrown as Raise and caught by the call frame, which gives the call
// memory back and reports the message; it never leaves the library.
#pragma once
#include <cstdint>

namespace ode {

// Message indices of the pack's message table.
enum Message : int32_t {
  kMsgFloatingPoint = 0,
  kMsgNoMemory = 1,
  kMsgTooFewElements = 4,
  kMsgWrongSize = 5,
  kMsgSizeMismatch = 6,
  kMsgMustBePositive = 7,
  kMsgMustBeNonZero = 8,
  kMsgMustBeReal = 10,
  kMsgInterrupted = 11,
  kMsgTooFewArguments = 12,
  kMsgTooManyArguments = 13,
  kMsgMustBeNonNegative = 14,
  kMsgMustBeNegative = 15,
  kMsgMustBeNonPositive = 16,
  kMsgTensorDims = 17,
  kMsgColumnDims = 18,
  kMsgRowDims = 19,
  kMsgNullPointer = 20,
  kMsgVecAllGe0 = 21,
  kMsgVecAllLe0 = 22,
  kMsgVecAllGt0 = 23,
  kMsgVecAllLt0 = 24,
  kMsgVecOneNonzero = 25,
  kMsgMatAllGe0 = 27,
  kMsgMatAllLe0 = 28,
  kMsgMatAllGt0 = 29,
  kMsgMatAllLt0 = 30,
  kMsgMatOneNonzero = 31,
  kMsgMustBeScalar = 33,
  kMsgMustBeArray = 34,
  kMsgMustBeVector = 35,
  kMsgMustBeFunction = 36,
  kMsgIllegalFunction = 37,
  kMsgIntegerTooLarge = 38,
  kMsgIntegerMagnitude = 39,
  kMsgInvalidArray = 42,
  kMsgTolTooSmall = 44,
  kMsgSingular = 45,
  kMsgBsStepTooSmall = 46,
  kMsgDriverStepTooSmall = 47,
  kMsgTooManySteps = 48,
  kMsgRkqsStepTooSmall = 49,
  kMsgRkfixedStepTooSmall = 54,
  kMsgStifbsStepTooSmall = 56,
  kMsgStiffStepTooSmall = 57,
  kMsgStiffNotConverging = 58,
  kMsgBulstoerTooMany = 59,
  kMsgBulstoerLowerTooMany = 60,
  kMsgStiffbTooMany = 65,
  kMsgStiffbLowerTooMany = 66,
  kMsgKAtLeast2 = 68,
  kMsgKAtMost10000 = 69,
  kMsgSameEndPoints = 70,
  kMsgAccTooSmall = 71,
  kMessageCount = 72,
};

// A raised error: a message index (>= 0) or an engine error code (< 0,
// passed on as -code), and the engine handle to blame (null: the whole call).
struct Raise {
  int32_t code;
  void* blame = nullptr;
};

[[noreturn]] inline void RaiseCallError(int32_t code) { throw Raise{code, nullptr}; }
[[noreturn]] inline void RaiseEfiError(int32_t code, void* blame) { throw Raise{code, blame}; }

}  // namespace ode
