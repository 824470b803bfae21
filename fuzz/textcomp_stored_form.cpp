// Reads random bytes as a text document: a refused stream is a marked one
// that does not hold its parts; an accepted one writes back in the current
// form and reads again to the same font, text and extent.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "textserver/stored_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using textcomp::StoredDocument;
  StoredDocument doc;
  try {
    doc = textcomp::ReadStoredForm(data, size);
  } catch (const textcomp::DamagedDocument&) {
    FUZZ_CHECK(size >= 4, "a stream shorter than a marker is plain text");
    return 0;
  }
  if (doc.kind == StoredDocument::Kind::plain) {
    FUZZ_CHECK(doc.text.size() == size && (size == 0 || std::memcmp(doc.text.data(), data, size) == 0),
               "plain text is the whole stream");
    return 0;
  }
  FUZZ_CHECK(std::strlen(doc.font.lfFaceName) <= 31, "face names fit their field");
  std::vector<unsigned char> again = textcomp::WriteStoredForm(doc);
  StoredDocument back = textcomp::ReadStoredForm(again.data(), again.size());
  FUZZ_CHECK(back.kind == StoredDocument::Kind::current, "written in the current form");
  FUZZ_CHECK(back.text == doc.text, "text kept");
  FUZZ_CHECK(back.font.lfHeight == doc.font.lfHeight && back.font.lfWeight == doc.font.lfWeight &&
                 back.font.lfPitchAndFamily == doc.font.lfPitchAndFamily &&
                 std::strcmp(back.font.lfFaceName, doc.font.lfFaceName) == 0,
             "font kept");
  FUZZ_CHECK(back.extent_cx == doc.extent_cx && back.extent_cy == doc.extent_cy, "extent kept");
  return 0;
}
