// The worksheet functions over image files: fourteen readers and four
// writers, with the exact prototypes the bridge calls.
#pragma once
#include "pack/pack.h"

namespace vornimage {

PackErrorCode ReadBmp(PackArray* result, const char* file);
PackErrorCode ReadImage(PackArray* result, const char* file);
PackErrorCode ReadRgbImage(PackArray* result, const char* file);
PackErrorCode ReadRed(PackArray* result, const char* file);
PackErrorCode ReadGreen(PackArray* result, const char* file);
PackErrorCode ReadBlue(PackArray* result, const char* file);
PackErrorCode ReadHlsImage(PackArray* result, const char* file);
PackErrorCode ReadHlsHue(PackArray* result, const char* file);
PackErrorCode ReadHlsLight(PackArray* result, const char* file);
PackErrorCode ReadHlsSat(PackArray* result, const char* file);
PackErrorCode ReadHsvImage(PackArray* result, const char* file);
PackErrorCode ReadHsvHue(PackArray* result, const char* file);
PackErrorCode ReadHsvSat(PackArray* result, const char* file);
PackErrorCode ReadHsvValue(PackArray* result, const char* file);

// The writers store nothing into their complex scalar result.
PackErrorCode WriteBmp(double* result, const char* file, const PackArray* m);
PackErrorCode WriteRgb(double* result, const char* file, const PackArray* m);
PackErrorCode WriteHls(double* result, const char* file, const PackArray* m);
PackErrorCode WriteHsv(double* result, const char* file, const PackArray* m);

}  // namespace vornimage
