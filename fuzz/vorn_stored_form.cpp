// Reads random bytes as the worksheet component's part of its stored form:
// either refused with the archive's exception, or read to values that
// write back and read again unchanged (in the current version).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/worksheet/stored_form.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VornStored s;
  try {
    CMemFile f(std::vector<unsigned char>(data, data + size));
    CArchive ar(&f, CArchive::load);
    s = ReadVornStored(ar);
  } catch (const CArchiveException&) {
    return 0;
  }
  FUZZ_CHECK(s.version == VornStored::kVersion || s.version == VornStored::kOlderVersion, "only known versions");
  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    WriteVornStored(ar, s);
  }
  CMemFile in(out.Bytes());
  CArchive ar(&in, CArchive::load);
  VornStored back = ReadVornStored(ar);
  FUZZ_CHECK(back.version == VornStored::kVersion, "written in the current version");
  FUZZ_CHECK(back.reserved_word == s.reserved_word && back.reserved_string == s.reserved_string, "reserved kept");
  FUZZ_CHECK(back.in_names == s.in_names && back.out_names == s.out_names, "names kept");
  return 0;
}
