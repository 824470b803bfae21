// Resources embedded per module (see cmake/EmbedResources.cmake), found by
// module handle and by number or case-insensitive name.
#pragma once
#include <string>
#include "platform/base/types.h"

namespace parvane {
struct ResourceEntry {
  uint32_t type_number;   // 0 when the type has a name
  const char* type_name;  // null when the type has a number
  uint32_t id_number;     // 0 when the id has a name
  const char* id_name;
  const unsigned char* data;
  uint32_t size;          // bytes, without the NUL that follows the data
};
}  // namespace parvane

// Resource types by number, as on the original platform.
#define RT_BITMAP 2u
#define RT_MENU 4u
#define RT_DIALOG 5u
#define RT_STRING 6u
#define RT_RCDATA 10u

// Names and types are passed as text, or as a number through MAKEINTRESOURCE.
#define MAKEINTRESOURCE(i) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<uint16_t>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

// A text "#123" also means the number 123. Null when not found.
HRSRC FindResource(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// String tables: each STRING resource file holds lines "ID<TAB>text" (see
// strings.txt files); LoadString copies at most size-1 bytes and returns the
// length, 0 when absent.
int LoadString(HMODULE module, UINT id, char* buffer, int size);
std::string LoadStringText(HMODULE module, UINT id);
