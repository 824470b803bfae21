// Takes random bytes as BMP and PNG data: each decoder either refuses them
// with a reason or gives a raster of the size it reports.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/gui/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parvane::gui::Raster r;
  std::string error;
  if (parvane::gui::DecodeBmp(data, size, &r, &error)) {
    FUZZ_CHECK(r.width > 0 && r.height > 0, "an empty bitmap");
    FUZZ_CHECK(r.pixels.size() == static_cast<size_t>(r.width) * r.height, "pixels and size disagree");
  } else {
    FUZZ_CHECK(!error.empty(), "a refused bitmap without a reason");
  }
  parvane::gui::Raster p;
  if (parvane::gui::DecodePng(data, size, &p, &error))
    FUZZ_CHECK(p.pixels.size() == static_cast<size_t>(p.width) * p.height, "pixels and size disagree");
  return 0;
}
