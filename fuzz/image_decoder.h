// Shared by the image decoder targets: the input becomes a file, one
// decoder of the target's format reads it as the reading functions do, and
// a successful read must give whole bytes in every pixel of every plane,
// the same picture a second time through the grey reader, and colour
// models in range.
#pragma once
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "packs/image/image.h"

namespace fuzz {

// Pictures beyond this many pixels are only sized, to keep each input quick;
// the reading functions' own cap is larger.
constexpr int64_t kMaxFuzzPixels = 1 << 16;

// Planes of doubles for a picture, column by column, every value NaN (all
// bits set) until a decoder writes it. The buffers are kept from input to
// input: planes this large are beyond the sanitizer's small size classes,
// and fresh pages for every input cost more than the decoding. The picture
// sits at its buffer's end and the rest is poisoned, so that a write before
// or after it is still caught.
class FuzzPlanes {
 public:
  // `first` picks the buffers (three from there), so that planes alive at
  // the same time never share one.
  FUZZ_NO_COVERAGE FuzzPlanes(int32_t rows, int32_t cols, int first) : rows(rows) {
    const size_t n = static_cast<size_t>(rows) * cols;
    for (int k = 0; k < 3; ++k) {
      Kept& buf = Buffer(first + k);
      double* start = buf.values.data() + buf.values.size() - n;
      // Only the stretch between the last picture's start and this one's changes.
      if (start > buf.start)
        ASAN_POISON_MEMORY_REGION(buf.start, (start - buf.start) * sizeof(double));
      else
        ASAN_UNPOISON_MEMORY_REGION(start, (buf.start - start) * sizeof(double));
      buf.start = start;
      std::memset(start, 0xFF, n * sizeof(double));
      data[k] = std::span<double>(start, n);
      ptr[k].resize(static_cast<size_t>(cols));
      for (int32_t c = 0; c < cols; ++c) ptr[k][c] = start + static_cast<size_t>(c) * rows;
    }
  }
  double** p(int k) { return ptr[k].data(); }
  int32_t rows;
  std::span<double> data[3];

 private:
  struct Kept {
    std::vector<double> values;
    double* start = nullptr;  // of the last picture; all before it is poisoned
  };
  static Kept& Buffer(int i) {
    static Kept buffers[9];
    Kept& b = buffers[i];
    if (b.values.empty()) {
      b.values.resize(static_cast<size_t>(kMaxFuzzPixels));
      b.start = b.values.data() + b.values.size();
      ASAN_POISON_MEMORY_REGION(b.values.data(), b.values.size() * sizeof(double));
    }
    return b;
  }
  std::vector<double*> ptr[3];
};

// The checks of a read, pixel by pixel.
FUZZ_NO_COVERAGE inline void CheckWholeBytes(const FuzzPlanes& rgb) {
  for (int k = 0; k < 3; ++k)
    for (double v : rgb.data[k]) FUZZ_CHECK(v >= 0 && v <= 255 && v == std::floor(v), "whole bytes");
}

FUZZ_NO_COVERAGE inline void CheckGrey(const FuzzPlanes& grey, const FuzzPlanes& rgb) {
  for (size_t i = 0; i < grey.data[0].size(); ++i)
    FUZZ_CHECK(grey.data[0][i] == vornimage::Grey(static_cast<uint32_t>(rgb.data[0][i]),
                                                  static_cast<uint32_t>(rgb.data[1][i]),
                                                  static_cast<uint32_t>(rgb.data[2][i])),
               "grey of the same pixels");
}

FUZZ_NO_COVERAGE inline void CheckHls(const FuzzPlanes& hls) {
  for (size_t i = 0; i < hls.data[0].size(); ++i) {
    FUZZ_CHECK(hls.data[0][i] >= 0 && hls.data[0][i] < 360, "hue in range");
    FUZZ_CHECK(hls.data[1][i] >= 0 && hls.data[1][i] <= 255, "lightness in range");
    FUZZ_CHECK(hls.data[2][i] >= 0 && hls.data[2][i] <= 255 + 1e-9, "saturation in range");
  }
}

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
  FuzzPlanes rgb(rows, cols, 0);
  int32_t r = d->ReadRgb(rgb.p(0), rgb.p(1), rgb.p(2));
  if (r == 0) r = d->Finish();
  FUZZ_CHECK(r >= 0 && r <= vornimage::kInterrupted, "read result is a message number");
  if (r != 0) return 0;
  CheckWholeBytes(rgb);

  // The same file again: the grey reader agrees with the colour one.
  d = Opened(make, path);
  FUZZ_CHECK(d && d->Rows() == rows && d->Columns() == cols, "second open gives the same size");
  FuzzPlanes grey(rows, cols, 3);
  r = d->ReadGrey(grey.p(0));
  if (r == 0) r = d->Finish();
  FUZZ_CHECK(r == 0, "second read succeeds");
  CheckGrey(grey, rgb);

  d = Opened(make, path);
  FUZZ_CHECK(d != nullptr, "third open");
  FuzzPlanes hls(rows, cols, 6);
  FUZZ_CHECK(d->ReadHls(hls.p(0), hls.p(1), hls.p(2)) == 0 && d->Finish() == 0, "third read succeeds");
  CheckHls(hls);
  return 0;
}

}  // namespace fuzz
