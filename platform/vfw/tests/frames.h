// Frames for tests: one block holding a BITMAPINFOHEADER, its palette and
// the bits, as callers hand them over.
#pragma once
#include <cstring>
#include <vector>
#include "platform/vfw/vfw.h"

namespace vfwtest {

struct DibFrame {
  std::vector<uint32_t> storage;  // keeps the header aligned
  uint32_t palette_entries = 0;
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(storage.data()); }
  RGBQUAD* palette() { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(storage.data()) + 40); }
  uint8_t* bits() { return reinterpret_cast<uint8_t*>(palette() + palette_entries); }
  size_t bits_size() const { return parvane::vfw::DibImageSize(*reinterpret_cast<const BITMAPINFOHEADER*>(storage.data())); }
};

// A grey-ramp palette with entry i = (i, 255 - i, i / 2).
inline RGBQUAD RampColor(int i) {
  return RGBQUAD{static_cast<BYTE>(i / 2), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
}

// Frame `t` of a moving picture: 8-bit pixels hold one index per 2 x 2
// square (so each quadrant of a 4 x 4 block is one colour); 16- and 24-bit
// pixels a colour ramp. Other depths are left black.
inline DibFrame MakeFrame(int w, int h, int bits, int t, DWORD size_image = ~0u) {
  DibFrame f;
  f.palette_entries = bits <= 8 ? 1u << bits : 0;
  BITMAPINFOHEADER hd{40, w, h, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
  uint64_t stride = parvane::vfw::DibStride(w, bits);
  hd.biSizeImage = size_image == ~0u ? static_cast<DWORD>(stride * h) : size_image;
  size_t bytes = 40 + 4 * f.palette_entries + stride * h;
  f.storage.assign((bytes + 3) / 4, 0);
  *f.header() = hd;
  for (uint32_t i = 0; i < f.palette_entries; ++i) f.palette()[i] = RampColor(static_cast<int>(i));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f.bits() + stride * y;
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        row[x] = static_cast<uint8_t>((x / 2) * 7 + (y / 2) * 13 + t * 3);
      } else if (bits == 16) {
        uint16_t v = static_cast<uint16_t>((((x / 2 + t) & 31) << 10) | (((y / 2) & 31) << 5) | (((x + y) / 4) & 31));
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else if (bits >= 24) {
        row[3 * x] = static_cast<uint8_t>(x * 4 + t);
        row[3 * x + 1] = static_cast<uint8_t>(y * 4);
        row[3 * x + 2] = static_cast<uint8_t>(x + y + t * 8);
      }
    }
  }
  return f;
}

}  // namespace vfwtest
