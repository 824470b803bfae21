// Shared by the image decoder targets: the input becomes a file, one
// decoder of the target's format reads it as the reading functions do, and
// a successful read must give whole bytes in every plane, the same picture
// a second time through the grey reader, and colour models in range.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "packs/image/image.h"

namespace fuzz {

// Pictures beyond this many pixels are only sized, to keep each input quick;
// the reading functions' own cap is larger.
constexpr int64_t kMaxFuzzPixels = 1 << 16;

struct FuzzPlanes {
  FuzzPlanes(int32_t rows, int32_t cols) : rows(rows) {
    for (int k = 0; k < 3; ++k) {
      data[k].assign(static_cast<size_t>(rows) * cols, -1.0);
      for (int32_t c = 0; c < cols; ++c) ptr[k].push_back(data[k].data() + static_cast<size_t>(c) * rows);
    }
  }
  double** p(int k) { return ptr[k].data(); }
  int32_t rows;
  std::vector<double> data[3];
  std::vector<double*> ptr[3];
};

using DecoderFactory = vornimage::Decoder* (*)(const std::string&);

// A decoder of the file, started as the opener does; null when it refuses.
inline std::unique_ptr<vornimage::Decoder> Opened(DecoderFactory make, const std::string& path) {
  std::unique_ptr<vornimage::Decoder> d(make(path));
  FUZZ_CHECK(d != nullptr, "decoder allocation");
  int32_t s = d->Status();
  if (s == 0) s = d->Start();
  FUZZ_CHECK(s >= 0 && s <= vornimage::kInterrupted, "status is a message number");
  if (s != 0) return nullptr;
  return d;
}

inline int RunImageDecoder(const uint8_t* data, size_t size, DecoderFactory make, const char* ext) {
  const std::string path = ScratchHome() + "/input." + ext;
  FUZZ_CHECK(WriteWhole(path, data, size), "scratch file");
  std::unique_ptr<vornimage::Decoder> d = Opened(make, path);
  if (!d) return 0;
  const int32_t rows = d->Rows(), cols = d->Columns();
  if (rows <= 0 || cols <= 0 || int64_t(rows) * cols > kMaxFuzzPixels) return 0;
  FuzzPlanes rgb(rows, cols);
  int32_t r = d->ReadRgb(rgb.p(0), rgb.p(1), rgb.p(2));
  if (r == 0) r = d->Finish();
  FUZZ_CHECK(r >= 0 && r <= vornimage::kInterrupted, "read result is a message number");
  if (r != 0) return 0;
  for (int k = 0; k < 3; ++k)
    for (double v : rgb.data[k]) FUZZ_CHECK(v >= 0 && v <= 255 && v == std::floor(v), "whole bytes");

  // The same file again: the grey reader agrees with the colour one.
  d = Opened(make, path);
  FUZZ_CHECK(d && d->Rows() == rows && d->Columns() == cols, "second open gives the same size");
  FuzzPlanes grey(rows, cols);
  r = d->ReadGrey(grey.p(0));
  if (r == 0) r = d->Finish();
  FUZZ_CHECK(r == 0, "second read succeeds");
  for (size_t i = 0; i < grey.data[0].size(); ++i)
    FUZZ_CHECK(grey.data[0][i] == vornimage::Grey(static_cast<uint32_t>(rgb.data[0][i]),
                                                  static_cast<uint32_t>(rgb.data[1][i]),
                                                  static_cast<uint32_t>(rgb.data[2][i])),
               "grey of the same pixels");

  d = Opened(make, path);
  FUZZ_CHECK(d != nullptr, "third open");
  FuzzPlanes hls(rows, cols);
  FUZZ_CHECK(d->ReadHls(hls.p(0), hls.p(1), hls.p(2)) == 0 && d->Finish() == 0, "third read succeeds");
  for (size_t i = 0; i < hls.data[0].size(); ++i) {
    FUZZ_CHECK(hls.data[0][i] >= 0 && hls.data[0][i] < 360, "hue in range");
    FUZZ_CHECK(hls.data[1][i] >= 0 && hls.data[1][i] <= 255, "lightness in range");
    FUZZ_CHECK(hls.data[2][i] >= 0 && hls.data[2][i] <= 255 + 1e-9, "saturation in range");
  }
  return 0;
}

}  // namespace fuzz
