// Profile (initialization) files: sections of key=value lines. A bare file
// name lives in $PARVANE_HOME; a name with a slash is used as given. Section
// and key names are case-insensitive. Writes keep the rest of the file as it
// was and replace the file atomically under its lock file.
#pragma once
#include "platform/base/types.h"

// With a null section: the section names; with a null key: the keys of the
// section; both as NUL-separated lists ending in two NULs. Otherwise the
// value (surrounding blanks and one pair of matching quotes removed), or the
// default. Returns the characters copied without the final NUL; a result that
// does not fit is cut to size - 1 (size - 2 for lists).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                              char* buffer, DWORD size, const char* file);
// The value as a decimal integer (leading sign and digits; 0 when it has
// none), or the default when the key is absent.
UINT GetPrivateProfileInt(const char* section, const char* key, int32_t default_value,
                          const char* file);
// A null value deletes the key; a null key deletes the section.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);
// The section's lines "key=value" as a NUL-separated list ending in two NULs.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file);
// Replaces the section's lines with `data`, a NUL-separated list of
// "key=value" ending in two NULs.
BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file);
DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file);

// The same over "win.ini" in $PARVANE_HOME.
DWORD GetProfileString(const char* section, const char* key, const char* default_value,
                       char* buffer, DWORD size);
UINT GetProfileInt(const char* section, const char* key, int32_t default_value);
BOOL WriteProfileString(const char* section, const char* key, const char* value);
