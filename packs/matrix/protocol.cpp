// The library's exports: the function table, the message table and the call
// guard around every worksheet call.
#include <cstring>

#include "efi/efi.h"
#include "packs/matrix/call.h"
#include "packs/matrix/handlers.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/values.h"
#include "platform/base/guard.h"

namespace vornp2 {
namespace {

// One row per worksheet function: what the engine is told at registration, the texts shown for it,
// and what RunCall needs to execute it. A row must agree with itself: arg_count governs how many
// entries of arg_types are registered and how many descriptor checks are applied, so a
// two-argument row such as lsolve fills two of each.
struct FunctionEntry {
  const char* name;
  const char* parameters;
  const char* description;
  uint8_t uses_tolerance, uses_origin, arg_count;
  // Entries past arg_count are zero from the aggregate initializer and are not read; three is the
  // most a row can hold, and matrix uses them all.
  uint8_t arg_types[3];
  // Result shape plus one check per argument, in argument order; RunCall passes checks[i] along
  // with argument i.
  EfiArgDescriptor descriptor;
  Handler handler;  // null: not built in this library yet
};

constexpr EfiArgCheck kMatrixReal{kKindMatrix, kDomainReal, kit::kAnySign, 0};
constexpr EfiArgCheck kMatrixComplex{kKindMatrix, kDomainComplex, kit::kAnySign, 0};
constexpr EfiArgCheck kVectorComplex{kKindVector, kDomainComplex, kit::kAnySign, 0};
constexpr EfiArgCheck kPositiveInteger{kKindStrictScalar, kDomainInteger, kit::kPositive, 0};
// The last field is 2 here and 0 in the other checks, matching the two arguments of f(i,j) in
// matrix.
constexpr EfiArgCheck kFunction2{kKindFunction, kit::kAnyDomain, kit::kAnySign, 2};

// Result shapes, and the engine's argument type bytes of the table.
constexpr int32_t kScalarResult = kKindScalar, kVectorResult = kKindVector, kMatrixResult = kKindMatrix;
constexpr int32_t kRealResult = kDomainReal, kComplexResult = kDomainComplex;
constexpr uint8_t kArgMatrix = EfiArgMatrix, kArgComplexVector = EfiArgComplexVector, kArgInteger = EfiArgInteger,
                  kArgFunction = EfiArgFunction;
constexpr int32_t kEfiKind = 13;  // what every registration passes

// Checks left out are value-initialized, so a one-argument row names just its first; RunCall stops
// at arg_count and does not look at the rest.
constexpr EfiArgDescriptor Desc(int32_t kind, int32_t domain, EfiArgCheck a, EfiArgCheck b = {},
                                EfiArgCheck c = {}) {
  return EfiArgDescriptor{kind, domain, {a, b, c}};
}

// PackFunctionIndex order 0..22.
const FunctionEntry kFunctions[] = {
    {"qr", "A", "The matrices Q and R forming the QR decomposition of the input matrix Q*R=A.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kRealResult, kMatrixReal), HandleQR},
    {"svds", "A", "The vector of singular values of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kVectorResult, kRealResult, kMatrixReal), HandleSvds},
    {"svd", "A", "A matrix containing the complete singular value decomposition of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kRealResult, kMatrixReal), HandleSvd},
    {"eigenvals", "M", "The eigenvalues of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kVectorResult, kComplexResult, kMatrixComplex), HandleEigenvals},
    {"eigenvecs", "M", "A matrix whose columns constitute a set of eigenvectors for the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kComplexResult, kMatrixComplex), HandleEigenvecs},
    {"lsolve", "M,v", "The solution to the linear system M*x=v.",
     0, 0, 2, {kArgMatrix, kArgComplexVector}, Desc(kVectorResult, kComplexResult, kMatrixComplex, kVectorComplex), HandleLsolve},
    {"lu", "M", "The matrices P, L and U forming the LU decomposition of the input matrix P*M=L*U.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kComplexResult, kMatrixComplex), HandleLU},
    {"norme", "M", "The Euclidean norm of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleNormE},
    {"normi", "M", "The infinity norm of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleNormI},
    {"norm1", "M", "The L1 norm of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleNorm1},
    {"norm2", "M", "The L2 norm of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleNorm2},
    {"conde", "M", "The condition number of the input matrix based on the Euclidean norm.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleCondE},
    {"condi", "M", "The condition number of the input matrix based on the infinity norm.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleCondI},
    {"cond1", "M", "The condition number of the input matrix based on the L1 norm.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleCond1},
    {"cond2", "M", "The condition number of the input matrix based on the L2 norm.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixComplex), HandleCond2},
    {"rank", "A", "The rank of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kScalarResult, kRealResult, kMatrixReal), HandleRank},
    {"geninv", "A", "The generalized inverse of the input matrix.",
     1, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kRealResult, kMatrixReal), HandleGeninv},
    {"cholesky", "M", "The cholesky square root of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kRealResult, kMatrixReal), HandleCholesky},
    {"rref", "A", "The row-reduced echelon form of the input matrix.",
     0, 0, 1, {kArgMatrix}, Desc(kMatrixResult, kRealResult, kMatrixComplex), HandleRref},
    {"genvals", "M1,M2", "The eigenvalues for the generalized eigenvalue problem M1*v=lambda*M2*v.",
     0, 0, 2, {kArgMatrix, kArgMatrix}, Desc(kVectorResult, kComplexResult, kMatrixReal, kMatrixReal), HandleGenvals},
    {"genvecs", "M1,M2", "A matrix of eigenvectors for the generalized eigenvalue problem M1*v=lambda*M2*v.",
     0, 0, 2, {kArgMatrix, kArgMatrix}, Desc(kMatrixResult, kComplexResult, kMatrixReal, kMatrixReal), HandleGenvecs},
    {"diag", "v", "A diagonal matrix having the input vector as its main diagonal.",
     0, 0, 1, {kArgComplexVector}, Desc(kMatrixResult, kComplexResult, kVectorComplex), HandleDiag},
    {"matrix", "m,n,f",
     "An mxn matrix in which each element is given by f(i,j) where: \r\ni=0..m-1 and j=0..n-1.",
     0, 1, 3, {kArgInteger, kArgInteger, kArgFunction}, Desc(kMatrixResult, kComplexResult, kPositiveInteger, kPositiveInteger, kFunction2), HandleMatrix},
};
constexpr int32_t kTableSize = sizeof(kFunctions) / sizeof(kFunctions[0]);
// Catches a row added or dropped without a deliberate change here. It cannot see two rows swapped,
// and the order matters as well, since it fixes the indices.
static_assert(kTableSize == 23);

// What InitDLL hands out: the functions that are built, in table order.
EfiFunctionInfo g_infos[kTableSize];
// Runs parallel to g_infos: entry i of both describes the same function. The engine's index counts
// announced functions and not table rows, so if row 3 had a null handler, row 4 would be announced
// as index 3. Look up rows through this array, never through kFunctions[index].
const FunctionEntry* g_announced[kTableSize];
int32_t g_announced_count = 0;
const char* g_message_table[kMessageCount];
bool g_initialized = false;

// Drops the call's n arguments from the engine's stack: an empty freeable
// array over each, so that popping it frees nothing the engine still owns.
void ReleaseArguments(int32_t n) {
  const EfiCallbackTable& cb = *g_engine.cb;
  for (int32_t i = 0; i < n; ++i) {
    cb.EfiMakeArray(EfiFlagFreeable | EfiFlagArray, nullptr, nullptr, 0, 0, 0);
    cb.EfiPop(1);
  }
}

// One call: fetch and check the arguments, run the handler, hand back the
// call memory, drop the arguments and push the result. What it raises the
// kit reports.
void RunCall(int32_t index) {
  // The index is used unchecked; kit::Execute has already compared it with g_announced_count.
  const FunctionEntry& fs = *g_announced[index];
  const EfiCallbackTable& cb = *g_engine.cb;
  int32_t n = fs.arg_count;
  // Tracking starts before the arguments are fetched, so that memory taken while fetching them
  // belongs to the call too.
  StartTrackedMemory();
  ClearValue(&g_result, g_call.argument_context);
  for (int32_t i = 0; i < n; ++i) {
    // Argument numbers are one-based here. The returned handle is kept in the argument's value as
    // the one to blame when that argument is at fault.
    void* blame = cb.EfiArgumentAt(i + 1, n, g_call.argument_context);
    ClearValue(&g_args[i], blame);
    // The last parameter is the distance from the top of the stack, where the last argument lies:
    // with n = 3 the calls pass 3, 2 and 1.
    FetchArgument(&g_args[i], fs.descriptor.checks[i], n - i);
  }
  // Set before the handler and read again after it through globals, so a handler that assigns them
  // decides how its result is stored.
  g_result_kind = fs.descriptor.result_kind;
  g_result_domain = fs.descriptor.result_domain;
  // Handlers take no parameters and return nothing: their input is g_args, their output g_result.
  fs.handler();
  // g_result is still read below, so it must not depend on call memory that is given back here.
  FreeTrackedMemory();
  // Must come before StoreResult: the release works on the top of the stack, and with the result
  // already pushed its first pass would hit the result instead of an argument.
  ReleaseArguments(n);
  StoreResult(&g_result, g_result_kind, g_result_domain);
}

// The table InitDLL hands the engine: each text at its index.
void BuildMessageTable() {
  for (int32_t i = 0; i < kMessageCount; ++i) g_message_table[i] = kMessageTexts[i];
}

}  // namespace
}  // namespace vornp2

using namespace vornp2;

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the build hides symbols.
#define EFI_EXPORT extern "C" __attribute__((visibility("default")))

EFI_EXPORT void efi_version(float* out_version, float /*engine_version*/) {
  if (out_version) *out_version = -5.0f;
}

// Fills the static tables and hands out pointers to them, so the caller owns nothing and must not
// free them. A repeated call starts the count at zero again and rewrites the same arrays in place.
EFI_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count,
                        const EfiCallbackTable* callbacks, EfiMessageTable* out_messages,
                        int32_t* out_message_count, void* context) {
  g_engine.cb = callbacks;
  g_engine.library_context = context;
  BuildMessageTable();
  g_announced_count = 0;
  for (const FunctionEntry& fs : kFunctions) {
    if (!fs.handler) continue;
    EfiFunctionInfo& info = g_infos[g_announced_count];
    // Clears the unused arg_types and whatever fields are not assigned below, including leftovers
    // of an earlier call.
    std::memset(&info, 0, sizeof(info));
    info.name = fs.name;
    info.kind = kEfiKind;
    info.uses_tolerance = fs.uses_tolerance;
    info.uses_origin = fs.uses_origin;
    info.arg_count = fs.arg_count;
    for (int k = 0; k < fs.arg_count; ++k) info.arg_types[k] = fs.arg_types[k];
    // The count grows only here, after the entry is filled, which keeps both arrays at the same
    // index and free of gaps.
    g_announced[g_announced_count++] = &fs;
  }
  g_initialized = true;
  if (out_functions) *out_functions = g_infos;
  if (out_count) *out_count = g_announced_count;
  if (out_messages) *out_messages = g_message_table;
  if (out_message_count) *out_message_count = kMessageCount;
}

// Takes an announced index, as ExecuteEFI does. Before InitDLL, or for an index out of range, the
// text is null; otherwise it points to a string literal.
EFI_EXPORT void GetParameters(int32_t index, const char** out_text) {
  if (!out_text) return;
  *out_text = g_initialized && index >= 0 && index < g_announced_count ? g_announced[index]->parameters
                                                                       : nullptr;
}

EFI_EXPORT void GetDescription(int32_t index, const char** out_text) {
  if (!out_text) return;
  *out_text = g_initialized && index >= 0 && index < g_announced_count ? g_announced[index]->description
                                                                       : nullptr;
}

EFI_EXPORT void GetTranslationTable(void** out_table) {
  if (out_table) *out_table = nullptr;
}

EFI_EXPORT void VerHand(void* /*ignored*/, int32_t* out) {
  if (out) *out = 1;
}

EFI_EXPORT void ExecuteEFI(void* call_context, void* argument_context, int32_t index,
                           int32_t /*ignored*/) {
  // Without InitDLL there is no callback table, so not even an error could be raised; the call
  // returns with nothing pushed.
  if (!g_initialized) return;
  // The kit refuses a nested call (e.g. `matrix` evaluating its function
  // argument) and an index this library does not offer, and runs the call
  // under the guard.
  kit::Execute(call_context, argument_context, index, g_announced_count, &RunCall);
}
