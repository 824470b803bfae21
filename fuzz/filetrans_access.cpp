// Takes random bytes as an MS Access database: a refusal leaving no data,
// or a rectangle whose text cells point at texts that exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hosts/filetrans/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  statrn::Table t;
  std::string why = statrn::ParseAccess(std::string_view(reinterpret_cast<const char*>(data), size), t);
  if (!why.empty()) {
    FUZZ_CHECK(t.kinds.empty() && t.texts.empty(), "a refused database leaves no data");
    return 0;
  }
  FUZZ_CHECK(t.kinds.size() == t.Rows() * static_cast<size_t>(t.columns) &&
                 t.values.size() == t.kinds.size() * t.Stride(),
             "ragged rows");
  for (size_t r = 0; r < t.Rows(); ++r)
    for (size_t c = 0; c < static_cast<size_t>(t.columns); ++c)
      FUZZ_CHECK(t.Kind(r, c) != statrn::Cell::kText || t.Re(r, c) < t.texts.size(), "text index");
  return 0;
}
