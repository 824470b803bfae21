// The text document's stored form: a marker, the display font, the text as
// a 32-bit count and its characters, and (in the current form) the object's
// extent in 0.01 mm. A stream without either marker is plain text.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/gui/gdi.h"

namespace textcomp {

inline constexpr uint32_t kMarker = 0x01001417u;     // with the extent
inline constexpr uint32_t kOldMarker = 0x01000417u;  // without it
inline constexpr int kMaxFaceName = LF_FACESIZE - 1;

struct StoredDocument {
  enum class Kind { current, old, plain };
  Kind kind = Kind::current;
  LOGFONT font{};
  std::string text;
  int32_t extent_cx = 0;  // 0.01 mm; read only from the current form
  int32_t extent_cy = 0;
};

// A stream with a marker whose parts are cut short or out of bounds.
class DamagedDocument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<unsigned char> WriteStoredForm(const StoredDocument& doc);
// Throws DamagedDocument for a marked stream that does not hold its parts;
// any other stream (including one shorter than a marker) is plain text.
StoredDocument ReadStoredForm(const unsigned char* data, size_t size);

}  // namespace textcomp
