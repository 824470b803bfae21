// Random bytes as an AVI file for the reader behind playback, then every
// sample through the decoder and the palette changes, as a media window
// plays the file. A file that is read must have its samples inside the
// file, a palette of at most 256 entries, and decode to whole pictures.
#include <cstdint>
#include <vector>
#include "fuzz/fuzz_check.h"
#include "platform/vfw/vfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  parvane::vfw::AviMovie movie;
  std::string error;
  if (!parvane::vfw::ReadAvi(bytes, &movie, &error)) {
    FUZZ_CHECK(!error.empty(), "a refusal names its reason");
    return 0;
  }
  FUZZ_CHECK(movie.palette.size() <= 256, "palette within 256 entries");
  for (const auto& s : movie.samples)
    FUZZ_CHECK(s.offset <= movie.bytes.size() && s.size <= movie.bytes.size() - s.offset, "sample inside the file");
  auto decoder = parvane::vfw::OpenDecoder(movie.format);
  if (!decoder) return 0;
  const BITMAPINFOHEADER& f = movie.format;
  uint64_t rows = f.biHeight < 0 ? -static_cast<int64_t>(f.biHeight) : f.biHeight;
  uint64_t picture = parvane::vfw::DibStride(f.biWidth, 24) * rows;
  std::vector<RGBQUAD> palette = movie.palette;
  int frames = 0;
  for (const auto& s : movie.samples) {
    const uint8_t* p = movie.bytes.data() + s.offset;
    if (s.kind == parvane::vfw::AviSample::kPalette) {
      parvane::vfw::ApplyPaletteChange(p, s.size, &palette);
      FUZZ_CHECK(palette.size() <= 256, "palette change within 256 entries");
      continue;
    }
    std::vector<uint8_t> rgb;
    if (decoder->Decode(p, s.size, palette, &rgb)) FUZZ_CHECK(rgb.size() == picture, "whole picture");
    if (++frames == 64) break;  // enough to reach every decoder state
  }
  return 0;
}
