// Takes random bytes as a Lotus or Quattro worksheet: a refusal or a
// rectangle within the sheet's size; a worksheet read writes and reads
// back to the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/filetrans_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  statrn::Table t;
  if (!statrn::ParseWorksheet(bytes, t).empty()) return 0;
  FUZZ_CHECK(t.columns <= 256 && t.lead_rows + t.Rows() <= 8192, "sheet size");
  fuzz::CheckTable(t);
  std::string out;
  FUZZ_CHECK(statrn::FormatWorksheet(t, false, out).empty(), "format");
  statrn::Table back;
  FUZZ_CHECK(statrn::ParseWorksheet(out, back).empty(), "reparse");
  // Cells go back to the rows they came from (t's first row is written as
  // row 0, so back may begin later when t's first rows are empty).
  for (size_t r = 0; r < t.Rows(); ++r)
    for (size_t c = 0; c < static_cast<size_t>(t.columns); ++c) {
      if (t.Kind(r, c) != statrn::Cell::kNumber) continue;
      size_t at = r - static_cast<size_t>(back.lead_rows);
      FUZZ_CHECK(r >= static_cast<size_t>(back.lead_rows) && at < back.Rows(), "row kept");
      double a = t.Re(r, c), b = back.Re(at, c);
      FUZZ_CHECK(back.Kind(at, c) == statrn::Cell::kNumber && std::memcmp(&a, &b, 8) == 0, "number kept");
    }
  return 0;
}
