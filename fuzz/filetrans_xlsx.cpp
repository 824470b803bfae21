// Takes random bytes as an .xlsx workbook: a refusal, or a rectangle within
// the sheet's size whose text cells point at texts that exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/filetrans_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  statrn::Table t;
  std::string why = statrn::ParseXlsx(std::string_view(reinterpret_cast<const char*>(data), size), t);
  if (!why.empty()) {
    FUZZ_CHECK(t.kinds.empty() && t.texts.empty(), "a refused workbook leaves no data");
    return 0;
  }
  FUZZ_CHECK(t.columns <= 16384 && t.lead_rows + t.Rows() <= 1048576, "sheet size");
  fuzz::CheckTable(t);
  return 0;
}
