// Takes random bytes as an MS Access database: a refusal leaving no data,
// or a rectangle whose text cells point at texts that exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/filetrans_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  statrn::Table t;
  std::string why = statrn::ParseAccess(std::string_view(reinterpret_cast<const char*>(data), size), t);
  if (!why.empty()) {
    FUZZ_CHECK(t.kinds.empty() && t.texts.empty(), "a refused database leaves no data");
    return 0;
  }
  fuzz::CheckTable(t);
  return 0;
}
