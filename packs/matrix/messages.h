// Message indices of the matrix pack. Every error this library reports names
// one of these by its index in kMessageTexts.
#pragma once
#include <cstdint>

namespace vornp2 {

// Valid indices run from 0 to 382.
constexpr int32_t kMessageCount = 383;
extern const char* const kMessageTexts[kMessageCount];

enum Message : int32_t {
  kMsgFloatingPoint = 0,
  kMsgMustBeNonNegative = 1,
  kMsgMustBeNegative = 2,
  kMsgMustBeNonPositive = 3,
  kMsgColumnDims = 5,
  kMsgRowDims = 6,
  kMsgNullPointer = 8,
  kMsgMustBeScalar = 21,
  kMsgMustBeArray = 22,
  kMsgMustBeVector = 23,
  kMsgMustBeFunction = 24,
  kMsgNestedCall = 25,
  kMsgSmallerInteger = 26,
  kMsgLargerInteger = 27,
  kMsgInvalidArray = 30,
  kMsgNoMemory = 32,
  kMsgMustBeSquare = 33,
  kMsgOverflow = 36,
  kMsgSizeTooLarge = 40,
  kMsgMustBePositive = 42,
  kMsgMustBeNonzero = 43,
  kMsgMustBeInteger = 44,
  kMsgMustBeReal = 45,
  kMsgInterrupted = 46,
  kMsgTooFewArguments = 47,
  kMsgTooManyArguments = 48,
  kMsgNoSolution = 49,
  kMsgInvalidOperation = 50,
  kMsgUnidentified = 78,
  kMsgInternalNull = 81,
  kMsgUnknownFunction = 83,  // " Invalid parameter": an index the pack does not offer
  kMsgInvalidDimension = 84,
  kMsgIndexOutOfBounds = 85,
  kMsgIncompatibleDimension = 88,
  kMsgRealNotSquare = 90,
  kMsgRealSingular = 91,
  kMsgNegativeTolerance = 101,
  kMsgDivideByZero = 123,
  // Raised by RealCond2 when the smallest singular value is zero.
  kMsgDivisionByZero = 232,
  kMsgNullVectorMatrix = 239,
  kMsgWrongDimensions = 242,
  kMsgRowsBelowCols = 334,
  kMsgInvalidParameter = 335,
  kMsgInvalidMatrixDimension = 336,
  kMsgNotSquare = 337,
  kMsgIncompatibleMatrix = 338,
  kMsgTooManyIterations = 339,
  kMsgComplexSingular = 340,
  kMsgNotPositiveDefinite = 343,
};

}  // namespace vornp2
