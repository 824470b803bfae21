// The library's face towards the engine: efi_version, InitDLL, the text
// exports and ExecuteEFI with its call frame and fault guard.
#include <cfenv>
#include <cstring>
#include <memory>
#include <new>

#include "efi/efi.h"
#include "packs/ode/call_memory.h"
#include "packs/ode/efi_glue.h"
#include "packs/ode/ivp_functions.h"
#include "packs/ode/ode_error.h"
#include "platform/base/guard.h"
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

constexpr EfiArgCheck kV{2, 1, 0, 0}, kReal{1, 1, 0, 0}, kCount{1, 3, 2, 0}, kPositive{1, 1, 2, 0},
    kFn{4, 0, 0, 2}, kStore{1, 3, 1, 0}, kMatrix{3, 1, 0, 0};
constexpr EfiResultSpec kRealMatrix{3, 1}, kRealVector{2, 1};

// Index = position of the record; the handlers follow the same order.
EfiFunctionInfo g_functions[kFunctionCount] = {
    {"Rkadapt", 13, 1, 0, 5, {7, 3, 3, 2, 10}},
    {"Stiffr", 13, 1, 0, 6, {7, 3, 3, 2, 10, 10}},
    {"Stiffb", 13, 1, 0, 6, {7, 3, 3, 2, 10, 10}},
    {"Bulstoer", 13, 1, 0, 5, {7, 3, 3, 2, 10}},
    {"rkfixed", 13, 0, 0, 5, {7, 3, 3, 2, 10}},
    {"rkadapt", 13, 0, 0, 7, {7, 3, 3, 3, 10, 2, 3}},
    {"stiffr", 13, 0, 0, 8, {7, 3, 3, 3, 10, 10, 2, 3}},
    {"stiffb", 13, 0, 0, 8, {7, 3, 3, 3, 10, 10, 2, 3}},
    {"bulstoer", 13, 0, 0, 7, {7, 3, 3, 3, 10, 2, 3}},
    {"bvalfit", 13, 0, 0, 9, {7, 7, 3, 3, 3, 10, 10, 10, 10}},
    {"sbval", 13, 0, 0, 6, {7, 3, 3, 10, 10, 10}},
    {"relax", 13, 0, 0, 8, {9, 9, 9, 9, 9, 9, 9, 3}},
    {"multigrid", 13, 0, 0, 2, {9, 2}},
};

const FunctionSpec g_specs[kFunctionCount] = {
    {kRealMatrix, {kV, kReal, kReal, kCount, kFn}, HandleRkadapt},
    {kRealMatrix, {kV, kReal, kReal, kCount, kFn, kFn}, HandleStiffr},
    {kRealMatrix, {kV, kReal, kReal, kCount, kFn, kFn}, HandleStiffb},
    {kRealMatrix, {kV, kReal, kReal, kCount, kFn}, HandleBulstoer},
    {kRealMatrix, {kV, kReal, kReal, kCount, kFn}, HandleRkfixed},
    {kRealMatrix, {kV, kReal, kReal, kPositive, kFn, kStore, kReal}, HandleRkadaptLower},
    {kRealMatrix, {kV, kReal, kReal, kPositive, kFn, kFn, kStore, kReal}, HandleStiffrLower},
    {kRealMatrix, {kV, kReal, kReal, kPositive, kFn, kFn, kStore, kReal}, HandleStiffbLower},
    {kRealMatrix, {kV, kReal, kReal, kPositive, kFn, kStore, kReal}, HandleBulstoerLower},
    // The boundary-value and elliptic functions are described but not yet
    // offered to the engine.
    {kRealMatrix, {kV, kV, kReal, kReal, kReal, kFn, kFn, kFn, kFn}, nullptr},
    {kRealVector, {kV, kReal, kReal, kFn, kFn, kFn}, nullptr},
    {kRealMatrix, {kMatrix, kMatrix, kMatrix, kMatrix, kMatrix, kMatrix, kMatrix, kPositive}, nullptr},
    {kRealMatrix, {kMatrix, kCount}, nullptr},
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
int g_call_guard = 0;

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

bool IsFloatFault(uint32_t code) {
  return code == parvane::kFltDivideByZero || code == parvane::kFltInvalidOperation ||
         code == parvane::kFltOverflow || code == parvane::kFltStackCheck;
}

struct Frame {
  int32_t index;
  void* call_context;
  void* argument_context;
};

// Runs one function: fetch and check the arguments, compute, hand back the
// call memory, pop the arguments and push the result. A raised error gives
// the memory back and reports; arguments stay and nothing is pushed.
void RunFunction(void* p) {
  const Frame& f = *static_cast<Frame*>(p);
  const FunctionSpec& spec = g_specs[f.index];
  const int32_t n = g_functions[f.index].arg_count;
  g_call = CurrentCall{f.call_context, f.argument_context};
  g_arg_count = n;
  try {
    StartTrackedMemory();
    EfiValue result;
    ClearValue(result, f.argument_context);
    for (int32_t i = 0; i < n; ++i) {
      ClearValue(g_args[i], g_engine.cb->EfiArgumentAt(i + 1, n, f.argument_context));
      FetchArgument(g_args[i], spec.checks[i], n - i);
    }
    spec.handler(result);
    FreeTrackedMemory();
    g_engine.cb->EfiPop(n);
    StoreResult(result, spec.result);
  } catch (const Raise& r) {
    FreeTrackedMemory();
    ReportError(r.code, r.blame);
  } catch (const std::bad_alloc&) {
    FreeTrackedMemory();
    ReportError(kMsgNoMemory, nullptr);
  } catch (...) {
    // Nothing else is thrown on purpose; whatever it is must not leave the
    // library.
    FreeTrackedMemory();
    ReportError(kMsgIllegalFunction, nullptr);
  }
}

struct EngineAllocator {
  static void* Allocate(size_t bytes) { return g_engine.cb->EfiAllocate(bytes); }
  static void Release(void* block, size_t bytes) { g_engine.cb->EfiFree(block, bytes); }
};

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
  // Only an engine that announced a negative nonzero version is served.
  if (g_engine_version <= 0x80000000u || !callbacks) {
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
  SetMemoryServices(MemoryServices{EngineAllocator::Allocate, EngineAllocator::Release});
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
  if (!g_engine.cb) return;  // no accepted InitDLL: no services to answer through
  if (g_call_guard || index < 0 || index >= OfferedCount()) {
    // A nested call (a worksheet function calling back into this library),
    // or a function this library does not offer.
    g_engine.cb->EfiReportError(call_context, argument_context, kMsgIllegalFunction,
                                g_engine.library_context);
    return;
  }
  g_call_guard = 1;
  Frame frame{index, call_context, argument_context};
  // The guard traps invalid operation, division by zero and overflow, and
  // gives the engine's floating-point environment back on every way out.
  const uint32_t fault =
      parvane::RunGuarded(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, RunFunction, &frame);
  if (fault != parvane::kExceptionNone) {
    FreeTrackedMemory();
    g_call = CurrentCall{call_context, argument_context};
    g_call_guard = 0;
    if (IsFloatFault(fault)) {
      ReportError(kMsgFloatingPoint, nullptr);
      return;
    }
    // Not ours to handle: pass it to an enclosing guard when there is one.
    if (parvane::RaiseFault(fault)) return;
    ReportError(kMsgIllegalFunction, nullptr);
    return;
  }
  g_call_guard = 0;
}
