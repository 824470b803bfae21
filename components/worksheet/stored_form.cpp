/*
 * Writes and reads the worksheet component's own fields in one fixed order. The writer stores
 * kVersion whatever the struct holds. The reader also takes kOlderVersion and skips that layout's
 * extra word, without which the name arrays would be misread.
 */
#include "components/worksheet/stored_form.h"

void WriteVornStored(CArchive& ar, const VornStored& s) {
  ar << DWORD{VornStored::kVersion} << s.reserved_word << s.reserved_string;
  ar.WriteStringArray(s.in_names);
  ar.WriteStringArray(s.out_names);
}

VornStored ReadVornStored(CArchive& ar) {
  VornStored s;
  ar >> s.version;
  if (s.version != VornStored::kVersion && s.version != VornStored::kOlderVersion)
    throw CArchiveException(CArchiveException::badSchema, "unknown worksheet component version");
  ar >> s.reserved_word >> s.reserved_string;
  if (s.version == VornStored::kOlderVersion) {
    int32_t ignored = 0;
    ar >> ignored;
  }
  s.in_names = ar.ReadStringArray();
  s.out_names = ar.ReadStringArray();
  return s;
}
