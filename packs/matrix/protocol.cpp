// The library's exports: the function table, the message table and the call
// guard around every worksheet call.
#include <cfenv>
#include <cstring>

#include "efi/efi.h"
#include "packs/matrix/call.h"
#include "packs/matrix/handlers.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/values.h"
#include "platform/base/guard.h"

namespace vornp2 {
namespace {

struct FunctionEntry {
  const char* name;
  const char* parameters;
  const char* description;
  uint8_t uses_tolerance, uses_origin, arg_count;
  uint8_t arg_types[3];
  EfiArgDescriptor descriptor;
  Handler handler;  // null: not built in this library yet
};

constexpr EfiArgCheck kMatrixReal{3, 1, 0, 0};
constexpr EfiArgCheck kMatrixComplex{3, 2, 0, 0};
constexpr EfiArgCheck kVectorComplex{2, 2, 0, 0};
constexpr EfiArgCheck kPositiveInteger{1, 3, 2, 0};
constexpr EfiArgCheck kFunction2{4, 0, 0, 2};

constexpr EfiArgDescriptor Desc(int32_t kind, int32_t domain, EfiArgCheck a, EfiArgCheck b = {},
                                EfiArgCheck c = {}) {
  return EfiArgDescriptor{kind, domain, {a, b, c}};
}

// PackFunctionIndex order 0..22.
const FunctionEntry kFunctions[] = {
    {"qr", "A", "The matrices Q and R forming the QR decomposition of the input matrix Q*R=A.",
     0, 0, 1, {9}, Desc(3, 1, kMatrixReal), HandleQR},
    {"svds", "A", "The vector of singular values of the input matrix.",
     0, 0, 1, {9}, Desc(2, 1, kMatrixReal), HandleSvds},
    {"svd", "A", "A matrix containing the complete singular value decomposition of the input matrix.",
     0, 0, 1, {9}, Desc(3, 1, kMatrixReal), HandleSvd},
    {"eigenvals", "M", "The eigenvalues of the input matrix.",
     0, 0, 1, {9}, Desc(2, 2, kMatrixComplex), HandleEigenvals},
    {"eigenvecs", "M", "A matrix whose columns constitute a set of eigenvectors for the input matrix.",
     0, 0, 1, {9}, Desc(3, 2, kMatrixComplex), HandleEigenvecs},
    {"lsolve", "M,v", "The solution to the linear system M*x=v.",
     0, 0, 2, {9, 6}, Desc(2, 2, kMatrixComplex, kVectorComplex), HandleLsolve},
    {"lu", "M", "The matrices P, L and U forming the LU decomposition of the input matrix P*M=L*U.",
     0, 0, 1, {9}, Desc(3, 2, kMatrixComplex), HandleLU},
    {"norme", "M", "The Euclidean norm of the input matrix.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleNormE},
    {"normi", "M", "The infinity norm of the input matrix.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleNormI},
    {"norm1", "M", "The L1 norm of the input matrix.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleNorm1},
    {"norm2", "M", "The L2 norm of the input matrix.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleNorm2},
    {"conde", "M", "The condition number of the input matrix based on the Euclidean norm.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleCondE},
    {"condi", "M", "The condition number of the input matrix based on the infinity norm.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleCondI},
    {"cond1", "M", "The condition number of the input matrix based on the L1 norm.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleCond1},
    {"cond2", "M", "The condition number of the input matrix based on the L2 norm.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixComplex), HandleCond2},
    {"rank", "A", "The rank of the input matrix.",
     0, 0, 1, {9}, Desc(1, 1, kMatrixReal), HandleRank},
    {"geninv", "A", "The generalized inverse of the input matrix.",
     1, 0, 1, {9}, Desc(3, 1, kMatrixReal), HandleGeninv},
    {"cholesky", "M", "The cholesky square root of the input matrix.",
     0, 0, 1, {9}, Desc(3, 1, kMatrixReal), HandleCholesky},
    {"rref", "A", "The row-reduced echelon form of the input matrix.",
     0, 0, 1, {9}, Desc(3, 1, kMatrixComplex), HandleRref},
    {"genvals", "M1,M2", "The eigenvalues for the generalized eigenvalue problem M1*v=lambda*M2*v.",
     0, 0, 2, {9, 9}, Desc(2, 2, kMatrixReal, kMatrixReal), HandleGenvals},
    {"genvecs", "M1,M2", "A matrix of eigenvectors for the generalized eigenvalue problem M1*v=lambda*M2*v.",
     0, 0, 2, {9, 9}, Desc(3, 2, kMatrixReal, kMatrixReal), HandleGenvecs},
    {"diag", "v", "A diagonal matrix having the input vector as its main diagonal.",
     0, 0, 1, {6}, Desc(3, 2, kVectorComplex), HandleDiag},
    {"matrix", "m,n,f",
     "An mxn matrix in which each element is given by f(i,j) where: \r\ni=0..m-1 and j=0..n-1.",
     0, 1, 3, {2, 2, 10}, Desc(3, 2, kPositiveInteger, kPositiveInteger, kFunction2), HandleMatrix},
};
constexpr int32_t kTableSize = sizeof(kFunctions) / sizeof(kFunctions[0]);
static_assert(kTableSize == 23);

// What InitDLL hands out: the functions that are built, in table order.
EfiFunctionInfo g_infos[kTableSize];
const FunctionEntry* g_announced[kTableSize];
int32_t g_announced_count = 0;
const char* g_message_table[kMessageCount];
bool g_initialized = false;
int g_call_guard = 0;

struct RunningCall {
  const FunctionEntry* entry;
  int32_t index;
};

void RunCall(void* context) {
  auto* rc = static_cast<RunningCall*>(context);
  const FunctionEntry& fs = *rc->entry;
  const EfiCallbackTable& cb = *g_engine.cb;
  try {
    int32_t n = fs.arg_count;
    StartTrackedMemory();
    ClearValue(&g_result, g_call.argument_context);
    for (int32_t i = 0; i < n; ++i) {
      void* blame = cb.EfiArgumentAt(i + 1, n, g_call.argument_context);
      ClearValue(&g_args[i], blame);
      FetchArgument(&g_args[i], fs.descriptor.checks[i], n - i);
    }
    g_result_kind = fs.descriptor.result_kind;
    g_result_domain = fs.descriptor.result_domain;
    fs.handler();
    FreeTrackedMemory();
    for (int32_t i = 0; i < n; ++i) {
      cb.EfiMakeArray(0x804, nullptr, nullptr, 0, 0, 0);
      cb.EfiPop(1);
    }
    StoreResult(&g_result, g_result_kind, g_result_domain);
  } catch (const EfiUnwind&) {
    // Reported already; memory given back by the raise.
  }
}

int32_t FloatFaultMessage(uint32_t code) {
  switch (code) {
    case parvane::kFltDivideByZero:
    case parvane::kIntDivideByZero:
      return kMsgDivideByZero;
    case parvane::kFltInvalidOperation:
      return kMsgInvalidOperation;
    case parvane::kFltOverflow:
    case parvane::kIntOverflow:
      return kMsgOverflow;
    default:
      return -1;
  }
}

}  // namespace
}  // namespace vornp2

using namespace vornp2;

#define EFI_EXPORT extern "C" __attribute__((visibility("default")))

EFI_EXPORT void efi_version(float* out_version, float /*engine_version*/) {
  if (out_version) *out_version = -5.0f;
}

EFI_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count,
                        const EfiCallbackTable* callbacks, EfiMessageTable* out_messages,
                        int32_t* out_message_count, void* context) {
  g_engine.cb = callbacks;
  g_engine.library_context = context;
  for (int32_t i = 0; i < kMessageCount; ++i) g_message_table[i] = kMessageTexts[i];
  g_announced_count = 0;
  for (const FunctionEntry& fs : kFunctions) {
    if (!fs.handler) continue;
    EfiFunctionInfo& info = g_infos[g_announced_count];
    std::memset(&info, 0, sizeof(info));
    info.name = fs.name;
    info.kind = 13;
    info.uses_tolerance = fs.uses_tolerance;
    info.uses_origin = fs.uses_origin;
    info.arg_count = fs.arg_count;
    for (int k = 0; k < fs.arg_count; ++k) info.arg_types[k] = fs.arg_types[k];
    g_announced[g_announced_count++] = &fs;
  }
  g_initialized = true;
  if (out_functions) *out_functions = g_infos;
  if (out_count) *out_count = g_announced_count;
  if (out_messages) *out_messages = g_message_table;
  if (out_message_count) *out_message_count = kMessageCount;
}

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
  fenv_t caller;
  fegetenv(&caller);
  if (!g_initialized || !g_engine.cb) return;
  const EfiCallbackTable& cb = *g_engine.cb;
  if (g_call_guard) {
    // A function of this library is running (e.g. `matrix` evaluating its
    // function argument): refuse, and let the outer call go on.
    cb.EfiReportError(call_context, argument_context, kMsgNestedCall, g_engine.library_context);
    return;
  }
  if (index < 0 || index >= g_announced_count) {
    cb.EfiReportError(call_context, argument_context, 83, g_engine.library_context);
    return;
  }
  g_call_guard = 1;
  g_engine_fenv = caller;
  g_call = {call_context, argument_context};
  RunningCall rc{g_announced[index], index};
  uint32_t code = parvane::RunGuarded(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, &RunCall, &rc);
  if (code != parvane::kExceptionNone) {
    FreeTrackedMemory();
    ReleaseResultBlocks(&g_result);
    int32_t message = FloatFaultMessage(code);
    feclearexcept(FE_ALL_EXCEPT);
    fesetenv(&caller);
    g_call_guard = 0;
    if (message < 0) {
      // Not a floating-point fault: let an outer guard see it, as the
      // original's handler search would go on outside; with none, report it.
      if (parvane::RaiseFault(code)) return;
      message = kMsgUnidentified;
    }
    cb.EfiReportError(call_context, argument_context, message, g_engine.library_context);
    return;
  }
  feclearexcept(FE_ALL_EXCEPT);
  fesetenv(&caller);
  g_call_guard = 0;
}
