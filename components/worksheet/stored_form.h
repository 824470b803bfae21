// The worksheet component's own part of its stored form, after the
// control's data: version, reserved word and string, (version 1 only: one
// more word, ignored), input names, output names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/archive.h"

struct VornStored {
  static constexpr DWORD kVersion = 0x10001;  // written
  static constexpr DWORD kOlderVersion = 1;   // read as well
  DWORD version = kVersion;
  int32_t reserved_word = 0;
  std::string reserved_string;
  std::vector<std::string> in_names, out_names;
};

void WriteVornStored(CArchive& ar, const VornStored& s);
// CArchiveException for another version or a short stream (badSchema,
// endOfFile); nothing is returned then.
VornStored ReadVornStored(CArchive& ar);
