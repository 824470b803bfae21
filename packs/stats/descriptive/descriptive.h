// Descriptive statistics of arrays: covariance, correlation, population and
// sample variances and standard deviations, and the median. An absent part
// of a complex argument counts as zeros.
#pragma once
#include <cstdint>

#include "pack/pack.h"
#include "packs/stats/common/own_messages.h"
#include "packs/stats/framework/arrays.h"

namespace vornp1 {

// The median of the N = rows x cols elements of a real matrix (only the
// leading rows, cols and real words of the record are read): the middle
// element for odd N, the mean of the two middle ones for even N. Any NaN
// element gives NaN. Returns 0, 7 (work vector refused), 26 (interrupted,
// argument 0) or 51 (no elements). Also the median smoother's window median.
PackErrorCode MedianOfArray(double* result, const PackArray* a);

// Worksheet entry points.
PackErrorCode Covariance(double* result, const PackArray* a, const PackArray* b);
PackErrorCode Correlation(double* result, const PackArray* a, const PackArray* b);
PackErrorCode Variance(double* result, const PackArray* a);
PackErrorCode StandardDeviation(double* result, const PackArray* a);
// `own`: the function's own message "too few elements".
PackErrorCode SampleVariance(double* result, const PackVector* v, OwnMessages own);
PackErrorCode SampleStandardDeviation(double* result, const PackVector* v, OwnMessages own);
PackErrorCode Median(double* result, const PackArray* a);

}  // namespace vornp1
