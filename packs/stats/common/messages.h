// Numbers of the pack's common messages (RCDATA 1) that the summary,
// fitting and spline functions report, beside those of framework/arrays.h.
#pragma once
#include <cstdint>

namespace vornp1 {

constexpr uint32_t kMsgUnequalVectors = 28;  // "unequal vector dimensions"
constexpr uint32_t kMsgUnequalArrays = 29;   // "unequal array dimensions"
constexpr uint32_t kMsgArgumentFunction = 30;  // "argument function error"
constexpr uint32_t kMsgSubscriptTooLarge = 34;
constexpr uint32_t kMsgOverflow = 35;
constexpr uint32_t kMsgMustBeIncreasing = 36;
constexpr uint32_t kMsgMustBeMatrix = 39;
constexpr uint32_t kMsgMustBeRealVector = 40;
constexpr uint32_t kMsgMustBeRealScalar = 41;
constexpr uint32_t kMsgTooFewElements = 51;
constexpr uint32_t kMsgNotOneOrTwoDimensional = 52;  // "input must be 1 or 2 dimensional"
constexpr uint32_t kMsgInvalidFormat = 54;

}  // namespace vornp1
