// The running call of the matrix pack: the engine's services, the call's
// tracked memory, interrupt polls and error raising. An error is reported to
// the engine at once and then unwinds, as a C++ exception, to ExecuteEFI;
// it never leaves this library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"

namespace vornp2 {

// The engine's services and the context value handed to InitDLL.
struct EngineLink {
  const EfiCallbackTable* cb = nullptr;
  void* library_context = nullptr;
};
extern EngineLink g_engine;

// The running call's contexts, kept for error reports.
struct CurrentCall {
  void* call_context = nullptr;
  void* argument_context = nullptr;
};
extern CurrentCall g_call;

// Thrown after an error has been reported; caught by ExecuteEFI alone.
struct EfiUnwind {
  int32_t code;
};

// Called on the error path before the report, so that blocks which are not
// tracked (the result's data) go back too. Set by the argument layer.
extern void (*g_release_untracked)();

// --- call memory ---
void StartTrackedMemory();
void* TrackedAlloc(size_t bytes);  // null when the engine has no block
void TrackedFree(void* block);     // unknown pointers are ignored
void* TrackedResize(void* block, size_t bytes);
void FreeTrackedMemory();
size_t TrackedCount();  // live tracked blocks, for tests

// --- errors ---
[[noreturn]] void RaiseEfiError(int32_t code, void* blame);
[[noreturn]] void RaiseCallError(int32_t code);
[[noreturn]] void RaiseEngineStatus(int32_t status, void* blame);
[[noreturn]] inline void FailWithError(int32_t code) { RaiseCallError(code); }
void PollInterrupt();

// Multiplies sizes in 64 bits; false when the product passes `limit`.
bool CheckedProduct(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out);

}  // namespace vornp2
