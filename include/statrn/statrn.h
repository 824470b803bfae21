// The file-translation library's entry points (STATRN32.so), as QVDATAIO
// resolves them by name. Every call after ST_OpenEnvironment passes the
// environment handle first. Integer answers are negative on failure.
#pragma once
#include <cstdint>

namespace statrn {

using Env = void*;
using Callback = int32_t (*)(void);

// Types that ST_GetVarData hands back.
constexpr int32_t kTypeDouble = 1;  // one double, or a real and imaginary pair
// The numbers here overlap kMissing: 1 is a real number when read as a type and a missing value
// when read as an answer, so the two must be kept in separate variables. This type belongs to a
// value, while kText below is a file format with code 18.
constexpr int32_t kTypeText = 2;    // a NUL-terminated text
// Being positive, this is not a failure under the rule that failures are negative. A test for `<
// 0` lets it through, so it has to be checked for before the value is used.
constexpr int32_t kMissing = 1;     // answer for a missing value
// This one is negative although it marks the normal end of reading. A loop over ST_ReadRecord has
// to compare with it before treating negative answers as errors, or each complete read would end
// as a failure.
constexpr int32_t kEndOfData = -1;  // answer of ST_ReadRecord at the end

// Library codes of the formats.
enum Code : int32_t {
  // Zero is a real format here, so a Code cannot use 0 to mean "none chosen". The enum is unscoped
  // over int32_t, so its values pass without a cast to entry points that take int32_t.
  kLotus = 0, kDBase = 6, kExcel = 7, kGauss = 9, kParadox = 10, kQuattro = 11,
  // The numbers have gaps (1 to 5, 8, 15, 19 and 25 to 28 are not named), so they do not fit as
  // indexes into a dense table. Give a new entry its value explicitly: left out after kStata, it
  // would silently become 15.
  kSasExport = 12, kSpssPortable = 13, kStata = 14, kSystat = 16, kQuillo = 17,
  // These are formats of whole files or sources; kText = 18 must not be mixed up with kTypeText =
  // 2, which describes one value.
  kText = 18, kSasData = 20, kSigmaPlot = 21, kSpssData = 22, kAccess = 23, kOdbc = 24,
  // The highest code named, which is not the number of formats: 18 are listed.
  kMatlab = 29,
};

}  // namespace statrn

// The 36 entry points, in the order QVDATAIO resolves them.
#define STATRN_ENTRY_POINTS(X)                                                              \
  X(ST_OpenEnvironment, statrn::Env, (void))                                                \
  X(ST_CloseEnvironment, int32_t, (statrn::Env))                                            \
  X(ST_OleNoInit, int32_t, (statrn::Env))                                                   \
  X(ST_SetWksUseNullCol, int32_t, (statrn::Env, int32_t))                                   \
  X(ST_SetWksRetNullRows, int32_t, (statrn::Env, int32_t))                                  \
  X(ST_OpenInputFile, int32_t, (statrn::Env, int32_t, const char*))                         \
  X(ST_GetErrorMsg, const char*, (statrn::Env))                                             \
  X(ST_ReadDict, int32_t, (statrn::Env))                                                    \
  X(ST_SelectAllVars, int32_t, (statrn::Env))                                               \
  X(ST_InitReadOnly, int32_t, (statrn::Env))                                                \
  X(ST_SetWksNameRow, int32_t, (statrn::Env, int32_t, int32_t))                             \
  X(ST_GetWksStartRow, int32_t, (statrn::Env))                                              \
  X(ST_CloseFiles, int32_t, (statrn::Env))                                                  \
  X(ST_GetNCases, int32_t, (statrn::Env))                                                   \
  X(ST_ReadRecord, int32_t, (statrn::Env))                                                  \
  X(ST_GetVarData, int32_t, (statrn::Env, int32_t, const void**, int32_t*))                 \
  X(ST_InitUserDict, int32_t, (statrn::Env, int32_t))                                       \
  X(ST_AddUserVar, int32_t, (statrn::Env, int32_t, const char*, int32_t, int32_t, int32_t)) \
  X(ST_OpenOutFile, int32_t, (statrn::Env, int32_t, const char*))                           \
  X(ST_WriteRecord, int32_t, (statrn::Env))                                                 \
  X(ST_SetVarData, int32_t, (statrn::Env, int32_t, const double*))                          \
  X(ST_SetCallbackFunc, int32_t, (statrn::Env, int32_t, int32_t, statrn::Callback))         \
  X(ST_SetWindowHandle, int32_t, (statrn::Env, void*))                                      \
  X(ST_DBReadSources, int32_t, (statrn::Env))                                               \
  X(ST_DBGetSource, int32_t, (statrn::Env, int32_t, char*, int32_t))                        \
  X(ST_DBSetParm, int32_t, (statrn::Env, int32_t, int32_t, const char*))                    \
  X(ST_DBGetParm, int32_t, (statrn::Env, int32_t, int32_t, char*, int32_t))                 \
  X(ST_TxtReadVnames, int32_t, (statrn::Env, int32_t))                                      \
  X(ST_TxtDelimiter, int32_t, (statrn::Env, int32_t))                                       \
  X(ST_TxtMaxCols, int32_t, (statrn::Env, int32_t))                                         \
  X(ST_TxtMaxLineWidth, int32_t, (statrn::Env, int32_t))                                    \
  X(ST_TxtWriteSchema, int32_t, (statrn::Env, int32_t))                                     \
  X(ST_TxtWritePrecision, int32_t, (statrn::Env, int32_t))                                  \
  X(ST_ComplexFileGet, int32_t, (statrn::Env))                                              \
  X(ST_ComplexFileSet, int32_t, (statrn::Env, int32_t))                                     \
  X(ST_SetWksNoVnames, int32_t, (statrn::Env, int32_t))
