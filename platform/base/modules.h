// Modules over the dynamic loader. A module's handle is its load base, so
// code knows the handle of its own module even while its constructors run.
#pragma once
#include <string>
#include "platform/base/types.h"

// Loads a shared module (RTLD_NOW | RTLD_LOCAL); null when it cannot be
// loaded. LastLoadError() then says why.
HMODULE LoadLibrary(const char* path);
// Finds an export of a module by name; null when absent.
void* GetProcAddress(HMODULE module, const char* name);
// Drops one load of a module; TRUE on success.
BOOL FreeLibrary(HMODULE module);
// Writes the full path of a module's file; returns its length, 0 on failure.
// A null module means the main program.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
std::string ModuleFileName(HMODULE module);
// The module that contains an address.
HMODULE ModuleFromAddress(const void* address);
namespace parvane::detail {
// One per module: inline and hidden, so every module has its own copy.
[[gnu::visibility("hidden")]] inline void ModuleAnchor() {}
}  // namespace parvane::detail
// The module whose code calls this.
[[gnu::visibility("hidden")]] inline HMODULE ThisModule() {
  return ModuleFromAddress(reinterpret_cast<const void*>(&parvane::detail::ModuleAnchor));
}
// The notifications a module's entry point receives. Here the loader's
// constructors and destructors deliver the process ones.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
// The text of the last failed LoadLibrary of this thread.
std::string LastLoadError();
