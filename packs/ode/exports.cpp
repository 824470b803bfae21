// The library's face towards the engine: efi_version, InitDLL, the text
// exports and ExecuteEFI with its call frame and fault guard.
#include <cstring>
#include <memory>
#include <new>

#include "efi/efi.h"
#include "packs/ode/call_memory.h"
#include "packs/ode/efi_glue.h"
#include "packs/ode/elliptic.h"
#include "packs/ode/ivp_functions.h"
#include "packs/ode/ode_error.h"
#include "packs/ode/shooting.h"
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/base/types.h"

namespace ode {
namespace {

constexpr int32_t kFunctionCount = 13;
constexpr float kProtocolVersion = -5.0f;

struct FunctionSpec {
  EfiResultSpec result;
  EfiArgCheck checks[kMaxArguments];
  void (*handler)(EfiValue& result);  // null: not offered yet
};

using namespace kit;  // check kinds, domains and sign rules
constexpr EfiArgCheck kV{kVector, kReal, kAnySign, 0}, kRealScalar{kScalar, kReal, kAnySign, 0},
    kCount{kScalar, kInteger, kPositive, 0}, kPositiveReal{kScalar, kReal, kPositive, 0},
    kFn{kFunction, kAnyDomain, kAnySign, 2}, kStore{kScalar, kInteger, kNonNegative, 0},
    kRealMatrixArg{kMatrix, kReal, kAnySign, 0};
constexpr EfiResultSpec kRealMatrix{kMatrix, kReal}, kRealVector{kVector, kReal};
constexpr int32_t kEfiKind = 13;  // what every registration passes

// Index = position of the record; the handlers follow the same order.
EfiFunctionInfo g_functions[kFunctionCount] = {
    {"Rkadapt", kEfiKind, 1, 0, 5, {7, 3, 3, 2, 10}},
    {"Stiffr", kEfiKind, 1, 0, 6, {7, 3, 3, 2, 10, 10}},
    {"Stiffb", kEfiKind, 1, 0, 6, {7, 3, 3, 2, 10, 10}},
    {"Bulstoer", kEfiKind, 1, 0, 5, {7, 3, 3, 2, 10}},
    {"rkfixed", kEfiKind, 0, 0, 5, {7, 3, 3, 2, 10}},
    {"rkadapt", kEfiKind, 0, 0, 7, {7, 3, 3, 3, 10, 2, 3}},
    {"stiffr", kEfiKind, 0, 0, 8, {7, 3, 3, 3, 10, 10, 2, 3}},
    {"stiffb", kEfiKind, 0, 0, 8, {7, 3, 3, 3, 10, 10, 2, 3}},
    {"bulstoer", kEfiKind, 0, 0, 7, {7, 3, 3, 3, 10, 2, 3}},
    {"bvalfit", kEfiKind, 0, 0, 9, {7, 7, 3, 3, 3, 10, 10, 10, 10}},
    {"sbval", kEfiKind, 0, 0, 6, {7, 3, 3, 10, 10, 10}},
    {"relax", kEfiKind, 0, 0, 8, {9, 9, 9, 9, 9, 9, 9, 3}},
    {"multigrid", kEfiKind, 0, 0, 2, {9, 2}},
};

const FunctionSpec g_specs[kFunctionCount] = {
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kCount, kFn}, HandleRkadapt},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kCount, kFn, kFn}, HandleStiffr},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kCount, kFn, kFn}, HandleStiffb},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kCount, kFn}, HandleBulstoer},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kCount, kFn}, HandleRkfixed},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kPositiveReal, kFn, kStore, kRealScalar}, HandleRkadaptLower},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kPositiveReal, kFn, kFn, kStore, kRealScalar}, HandleStiffrLower},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kPositiveReal, kFn, kFn, kStore, kRealScalar}, HandleStiffbLower},
    {kRealMatrix, {kV, kRealScalar, kRealScalar, kPositiveReal, kFn, kStore, kRealScalar}, HandleBulstoerLower},
    {kRealMatrix, {kV, kV, kRealScalar, kRealScalar, kRealScalar, kFn, kFn, kFn, kFn}, HandleBvalfit},
    {kRealVector, {kV, kRealScalar, kRealScalar, kFn, kFn, kFn}, HandleSbval},
    {kRealMatrix,
     {kRealMatrixArg, kRealMatrixArg, kRealMatrixArg, kRealMatrixArg, kRealMatrixArg, kRealMatrixArg, kRealMatrixArg,
      kPositiveReal},
     HandleRelax},
    {kRealMatrix, {kRealMatrixArg, kCount}, HandleMultigrid},
};

// The leading functions that have a handler: the count InitDLL announces.
int32_t OfferedCount() {
  int32_t n = 0;
  while (n < kFunctionCount && g_specs[n].handler) ++n;
  return n;
}

// Pointers into the library's own resources: per function its parameter
// text and description, and the message texts.
struct PackTextTable {
  HMODULE module = nullptr;
  const char* parameters[kFunctionCount] = {};
  const char* descriptions[kFunctionCount] = {};
  const char* messages[kMessageCount] = {};
};

std::unique_ptr<PackTextTable> g_texts;
uint32_t g_engine_version = 0;  // the bit pattern efi_version received

// Start of the next NUL-terminated text in [p, end), or null past the end.
const char* NextText(const char* p, const char* end) {
  const void* nul = std::memchr(p, '\0', static_cast<size_t>(end - p));
  if (!nul) return nullptr;
  const char* next = static_cast<const char*>(nul) + 1;
  return next < end ? next : nullptr;
}

const char* LoadRcData(HMODULE module, int id, DWORD* size) {
  HRSRC r = FindResource(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(RT_RCDATA));
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(module, r);
  if (!g) return nullptr;
  *size = SizeofResource(module, r);
  return static_cast<const char*>(LockResource(g));
}

std::unique_ptr<PackTextTable> BuildTextTable(HMODULE module) {
  std::unique_ptr<PackTextTable> t(new (std::nothrow) PackTextTable);
  if (!t) return nullptr;
  t->module = module;
  for (int i = 0; i < kFunctionCount; ++i) {
    DWORD size = 0;
    const char* data = LoadRcData(module, i + 1, &size);
    if (!data) continue;
    // The resource data is followed by a NUL, so the last text is terminated.
    const char* end = data + size + 1;
    const char* params = NextText(data, end);
    const char* desc = params ? NextText(params, end) : nullptr;
    if (params && desc) {
      t->parameters[i] = params;
      t->descriptions[i] = desc;
    }
  }
  DWORD size = 0;
  const char* m = LoadRcData(module, 14, &size);
  const char* end = m ? m + size + 1 : nullptr;
  for (int k = 0; k < kMessageCount; ++k) {
    // A missing text reads as empty: the engine is never handed a null text.
    t->messages[k] = m ? m : "";
    if (m) m = NextText(m, end);
  }
  return t;
}

// Runs one function: fetch and check the arguments, compute, hand back the
// call memory, pop the arguments and push the result. A raised error leaves
// the arguments and pushes nothing (the kit gives the memory back).
void RunFunction(int32_t index) {
  const FunctionSpec& spec = g_specs[index];
  const int32_t n = g_functions[index].arg_count;
  g_arg_count = n;
  StartTrackedMemory();
  EfiValue result;
  ClearValue(result, g_call.argument_context);
  for (int32_t i = 0; i < n; ++i) {
    ClearValue(g_args[i], g_engine.cb->EfiArgumentAt(i + 1, n, g_call.argument_context));
    FetchArgument(g_args[i], spec.checks[i], n - i);
  }
  spec.handler(result);
  FreeTrackedMemory();
  g_engine.cb->EfiPop(n);
  StoreResult(result, spec.result);
}

}  // namespace
}  // namespace ode

using namespace ode;

PARVANE_EXPORT void efi_version(float* out_version, float engine_version) {
  std::memcpy(&g_engine_version, &engine_version, sizeof g_engine_version);
  if (out_version) *out_version = kProtocolVersion;
}

PARVANE_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count,
                            const EfiCallbackTable* callbacks, EfiMessageTable* out_messages,
                            int32_t* out_message_count, void* own_module) {
  auto clear = [&] {
    if (out_functions) *out_functions = nullptr;
    if (out_count) *out_count = 0;
    if (out_messages) *out_messages = nullptr;
    if (out_message_count) *out_message_count = 0;
  };
  // Only an engine that announced a negative nonzero version is served: its
  // bits have the sign bit set and more (-0.0 is the sign bit alone).
  constexpr uint32_t kFloatSignBit = 0x80000000u;
  if (g_engine_version <= kFloatSignBit || !callbacks) {
    clear();
    return;
  }
  if (out_functions) *out_functions = g_functions;
  if (out_count) *out_count = OfferedCount();
  // A second InitDLL keeps the table: the engine may still hold its texts.
  if (!g_texts) g_texts = BuildTextTable(ThisModule());
  // Without a table there are no messages at all, and the count says so.
  if (out_messages) *out_messages = g_texts ? g_texts->messages : nullptr;
  if (out_message_count) *out_message_count = g_texts ? kMessageCount : 0;
  g_engine.cb = callbacks;
  g_engine.library_context = own_module;
  SetMemoryServices(kit::EngineMemory());
}

PARVANE_EXPORT void GetParameters(int32_t index, const char** out_text) {
  if (!out_text) return;
  *out_text = (g_texts && index >= 0 && index < kFunctionCount) ? g_texts->parameters[index] : nullptr;
}

PARVANE_EXPORT void GetDescription(int32_t index, const char** out_text) {
  if (!out_text) return;
  *out_text = (g_texts && index >= 0 && index < kFunctionCount) ? g_texts->descriptions[index] : nullptr;
}

PARVANE_EXPORT void GetTranslationTable(void** out_table) {
  if (out_table) *out_table = nullptr;
}

PARVANE_EXPORT void ExecuteEFI(void* call_context, void* argument_context, int32_t index, int32_t) {
  // The kit refuses a nested call and a function this library does not
  // offer, and runs the function under the guard.
  kit::Execute(call_context, argument_context, index, OfferedCount(), &RunFunction);
}
