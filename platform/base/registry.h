// The registry: a machine hive and a user hive kept as files in
// $PARVANE_HOME (default ~/.parvane). Every change rewrites its hive into a
// temporary file beside it and renames it over the hive while holding the
// hive's lock file, so a process killed at any moment leaves the old or the
// new hive, never a half-written one. Readers reload a hive whenever its file
// changed, so every process sees the others' writes; within a process every
// module shares the one cache of the platform library.
//
// HKEY_CLASSES_ROOT is the machine hive's SOFTWARE\Classes. Key names are
// case-insensitive and keep their case; enumeration is in name order.
// Strings are UTF-8. Access masks are accepted and not enforced.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/base/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Error codes, as on the original platform.
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access masks, options and dispositions (accepted, not enforced).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Limits of names and data; longer ones are refused with
// ERROR_INVALID_PARAMETER.
constexpr size_t kRegMaxKeyName = 255;
constexpr size_t kRegMaxValueName = 16383;
constexpr size_t kRegMaxValueData = 16u << 20;

LONG RegCreateKeyEx(HKEY key, const char* sub_key, DWORD reserved, const char* class_name,
                    DWORD options, REGSAM sam, void* security, PHKEY result, DWORD* disposition);
LONG RegCreateKey(HKEY key, const char* sub_key, PHKEY result);
LONG RegOpenKeyEx(HKEY key, const char* sub_key, DWORD options, REGSAM sam, PHKEY result);
LONG RegOpenKey(HKEY key, const char* sub_key, PHKEY result);
LONG RegCloseKey(HKEY key);
// REG_SZ and REG_EXPAND_SZ data is stored with its terminating NUL, added
// when the caller's data lacks it.
LONG RegSetValueEx(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);
// Null data asks for the type and size only; a buffer that is too small gets
// ERROR_MORE_DATA and the size needed.
LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);
// The default (unnamed) value of a subkey as a string; RegSetValue creates
// the subkey. Only REG_SZ.
LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD size);
LONG RegQueryValue(HKEY key, const char* sub_key, char* data, LONG* size);
LONG RegDeleteValue(HKEY key, const char* value_name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY key, const char* sub_key);
// Deletes a key with everything below it; a null sub_key empties `key`.
LONG RegDeleteTree(HKEY key, const char* sub_key);
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                  char* class_name, DWORD* class_size, FILETIME* last_write);
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* data_size);
LONG RegQueryInfoKey(HKEY key, char* class_name, DWORD* class_size, DWORD* reserved,
                     DWORD* sub_keys, DWORD* max_sub_key_len, DWORD* max_class_len,
                     DWORD* values, DWORD* max_value_name_len, DWORD* max_value_len,
                     DWORD* security_descriptor, FILETIME* last_write);
// Every change is already on disk when its call returns.
LONG RegFlushKey(HKEY key);

namespace parvane {

// Convenience forms over the calls above.
std::optional<std::string> RegGetString(HKEY root, std::string_view path, std::string_view name = {});
std::optional<DWORD> RegGetDword(HKEY root, std::string_view path, std::string_view name = {});
LONG RegPutString(HKEY root, std::string_view path, std::string_view name, std::string_view value);
LONG RegPutDword(HKEY root, std::string_view path, std::string_view name, DWORD value);
std::vector<std::string> RegSubKeys(HKEY root, std::string_view path);

}  // namespace parvane
