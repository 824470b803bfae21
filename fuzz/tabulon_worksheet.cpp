// Runs random bytes as worksheet lines in a fresh engine with no plug-ins
// loaded: every line either yields a value that prints (as valid JSON too),
// or fails with a message; nothing may crash.
#include <cstddef>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/json_check.h"
#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/format.h"
#include "hosts/engine/tabulon/worksheet.h"

namespace {

constexpr size_t kMaxLines = 64;

// A finite number prints in a form that the worksheet reads back as the
// same number.
void CheckReadsBack(std::complex<double> z, const std::string& printed) {
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return;
  engine::Engine engine;
  tabulon::Worksheet ws(engine);
  tabulon::Outcome o = ws.Run(printed);
  FUZZ_CHECK(o.ok() && o.value && o.value->is_scalar(), printed.c_str());
  FUZZ_CHECK(o.value->scalar() == z, printed.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Engine engine;
  tabulon::Worksheet ws(engine);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t lines = 0; !text.empty() && lines < kMaxLines; ++lines) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    tabulon::Outcome o = ws.Run(line);
    if (o.failure) {
      FUZZ_CHECK(!o.failure->message.empty(), "a failure without a message");
      // (A failure inside a worksheet function points into its definition,
      // so the column may lie beyond this line.)
      FUZZ_CHECK(o.failure->column >= 0 && o.failure->argument >= 0, "a negative column or argument");
      (void)tabulon::FormatFailure(*o.failure);
      const std::string json = tabulon::FormatJson(*o.failure);
      FUZZ_CHECK(fuzz::JsonSyntax::Valid(json), json.c_str());
    } else if (o.value) {
      const std::string printed = tabulon::FormatText(*o.value);
      const std::string json = tabulon::FormatJson(*o.value);
      FUZZ_CHECK(fuzz::JsonSyntax::Valid(json), json.c_str());
      if (o.value->is_scalar()) CheckReadsBack(o.value->scalar(), printed);
    }
  }
  return 0;
}
