// The user-function interface: what a user's own function library calls in
// vornuser while it is loaded, and the loader entries the bridge binds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pack/pack.h"
#include "platform/base/types.h"

extern "C" {

// One user function as the user library describes it. The argument codes
// follow inline; at most 10 are read (a function with more is kept with no
// arguments and no result, so the bridge refuses its calls).
struct UserFunctionInfo {
  const char* name;
  const char* parameters;
  const char* description;
  PackEntryPoint entry;
  int32_t result_type;
  int32_t arg_count;
  int32_t arg_types[10];
};
static_assert(offsetof(UserFunctionInfo, result_type) == 4 * sizeof(void*));
static_assert(offsetof(UserFunctionInfo, arg_types) == 4 * sizeof(void*) + 8);

// Exports of vornuser for user libraries, all cdecl.
void* CreateUserFunction(HMODULE module, const UserFunctionInfo* info);
int32_t CreateUserArgumentFunctionEx(HMODULE module, void* function, int32_t arg_index, int32_t result_type,
                                     int32_t arg_count, const int32_t* arg_types);
int32_t CreateUserErrorMessageTable(HMODULE module, int32_t count, const char* const* texts);
void* TabulonAllocate(size_t bytes);
void TabulonFree(void* block);
int32_t isUserInterrupted();
int32_t TabulonArrayAllocate(PackArray* array, uint32_t rows, uint32_t cols, int32_t with_real, int32_t with_imag);
void TabulonArrayFree(PackArray* array);

// Loader entries of vornuser that the bridge binds.
using UserLoadDLLsFn = int32_t (*)(HMODULE module, const BridgeTable* table);
using UserPrologFn = int32_t (*)(HMODULE module, const BridgeTable* table);
using UserModuleFn = int32_t (*)(HMODULE module);
using UserEpilogFn = int32_t (*)();

}  // extern "C"
