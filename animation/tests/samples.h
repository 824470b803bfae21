// The sample recordings that an outside player checks (tools/avi_reference.sh):
// each made through the library's exports, with the frames it was given.
#pragma once
#include <string>
#include <vector>
#include "animation/vrnavi95.h"
#include "platform/vfw/tests/frames.h"

namespace animtest {

struct Sample {
  const char* name;
  int bits;
  FOURCC handler;
  bool palette_changes;  // a new palette before every frame but the first
};

inline const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"dib8", 8, kHandlerDIB, false},   {"dib16", 16, kHandlerDIB, false}, {"dib24", 24, kHandlerDIB, false},
      {"msvc8", 8, kHandlerMSVC, false}, {"msvc16", 16, kHandlerMSVC, false},
      {"msvc24", 24, kHandlerMSVC, false}, {"dib8pal", 8, kHandlerDIB, true},
      {"msvc8pal", 8, kHandlerMSVC, true}};
  return samples;
}
constexpr int kSampleWidth = 64, kSampleHeight = 48, kSampleFrames = 10, kSampleRate = 15;

// Frame t of a sample, palette changes applied.
inline vfwtest::DibFrame SampleFrame(const Sample& s, int t) {
  vfwtest::DibFrame f = vfwtest::MakeFrame(kSampleWidth, kSampleHeight, s.bits, t);
  if (s.palette_changes)
    for (uint32_t i = 0; i < f.palette_entries; ++i)
      f.palette()[i] = vfwtest::RampColor(static_cast<int>((i + 40u * t) & 255));
  return f;
}

// Records a sample; 0 or the first error.
inline HRESULT RecordSample(const Sample& s, const std::string& path) {
  parvane::vfw::ScriptCompressorChoices({parvane::vfw::CompressorAnswer{s.handler}});
  if (SetAVICompressionOptions(nullptr) != 0) return AVIERR_ERROR;
  HRESULT hr = AVIERR_OK;
  for (int t = 0; t < kSampleFrames && hr == AVIERR_OK; ++t) {
    vfwtest::DibFrame f = SampleFrame(s, t);
    if (t == 0)
      hr = InitAVIStream(f.header(), path.c_str(), kSampleRate);
    else
      f.header()->biClrUsed = f.palette_entries;
    if (hr == AVIERR_OK && t > 0 && s.palette_changes) hr = ChangePaletteAVIStream(f.header());
    if (hr == AVIERR_OK) hr = WriteAVIStream(f.header());
  }
  CloseAVIStream();
  return hr;
}

// The source frames as top-down 24-bit RGB (what a player's rgb24 output
// holds), all frames one after another.
inline std::vector<uint8_t> SampleRgb(const Sample& s) {
  std::vector<uint8_t> out;
  for (int t = 0; t < kSampleFrames; ++t) {
    vfwtest::DibFrame f = SampleFrame(s, t);
    auto d = parvane::vfw::OpenDecoder(*f.header());
    std::vector<RGBQUAD> pal(f.palette(), f.palette() + f.palette_entries);
    std::vector<uint8_t> bgr;
    d->Decode(f.bits(), f.bits_size(), pal, &bgr);
    uint64_t stride = parvane::vfw::DibStride(kSampleWidth, 24);
    for (int y = kSampleHeight - 1; y >= 0; --y)
      for (int x = 0; x < kSampleWidth; ++x) {
        const uint8_t* p = bgr.data() + stride * y + 3 * x;
        out.insert(out.end(), {p[2], p[1], p[0]});
      }
  }
  return out;
}

}  // namespace animtest
