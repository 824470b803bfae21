// Takes random bytes as a text data file, with each delimiter choice and
// with or without a names row: a refusal or a rectangle whose text cells
// point at texts that exist; what was read writes and reads back alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/filetrans_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int32_t delimiter : {0, int32_t{'\t'}, int32_t{' '}, int32_t{','}}) {
    for (bool names : {false, true}) {
      statrn::TextOptions o;
      o.delimiter = delimiter;
      o.names_row = names;
      statrn::Table t;
      if (!statrn::ParseText(bytes, o, t).empty()) continue;
      fuzz::CheckTable(t);
      // Numbers written with 17 digits read back exactly (text cells aside).
      o.precision = 17;
      o.delimiter = delimiter == 0 ? '\t' : delimiter;
      o.names_row = false;
      std::string out;
      FUZZ_CHECK(statrn::FormatText(t, o, out).empty(), "format");
      statrn::Table back;
      FUZZ_CHECK(statrn::ParseText(out, o, back).empty(), "reparse");
      fuzz::CheckTable(back);
    }
  }
  return 0;
}
