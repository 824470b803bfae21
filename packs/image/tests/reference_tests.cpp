// What the writers store, read by ImageMagick itself (Debian's imagemagick);
// skipped where it is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "image_test_util.h"
#include "packs/image/functions.h"

namespace {

using namespace imagetest;

// Writes random colour and grey matrices with the bitmap writers, has the convert program turn
// each file into a PPM, and compares the pixels with the matrix values. The generator has a fixed
// seed, so a failure repeats with the same data. Where convert cannot be executed the test is
// skipped.
constexpr const char* kConvert = "/usr/bin/convert";

// Rows of red, green, blue as ImageMagick decodes the file.
Picture Magick(const fs::path& file, const fs::path& out) {
  const std::string cmd = std::string(kConvert) + " '" + file.string() + "' -depth 8 'ppm:" + out.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return ReadPpm(out);
}

// array.real points into ptr, and ptr into data, so a copied object would still refer to the
// original's storage.
struct Columns {
  Columns(uint32_t rows, uint32_t cols) : data(static_cast<size_t>(rows) * cols) {
    array.rows = rows, array.cols = cols, array.imag = nullptr;
    for (uint32_t c = 0; c < cols; ++c) ptr.push_back(data.data() + static_cast<size_t>(c) * rows);
    array.real = ptr.data();
  }
  std::vector<double> data;
  std::vector<double*> ptr;
  PackArray array;
};

TEST(ImageMagickReads, WhatTheWritersStore) {
  if (access(kConvert, X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  TempDir dir;
  // Bitmap rows are padded to four bytes. Colour rows of 3, 6, 9, 15 and 24 bytes need 1, 2, 3, 1
  // and 0 bytes, which covers each padding length.
  for (uint32_t w : {1u, 2u, 3u, 5u, 8u}) {
    const uint32_t h = 3;
    Columns rgb(h, 3 * w), grey(h, w);
    for (double& v : rgb.data) v = byte(rng);
    for (double& v : grey.data) v = byte(rng);
    double result[2];
    ASSERT_EQ(vornimage::WriteRgb(result, (dir / "c.bmp").c_str(), &rgb.array), 0u);
    ASSERT_EQ(vornimage::WriteBmp(result, (dir / "g.bmp").c_str(), &grey.array), 0u);
    const Picture c = Magick(dir / "c.bmp", dir / "c.ppm");
    const Picture g = Magick(dir / "g.bmp", dir / "g.ppm");
    ASSERT_EQ(c.rows, int32_t(h));
    ASSERT_EQ(c.cols, int32_t(w));
    ASSERT_EQ(g.cols, int32_t(w));
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t x = 0; x < w; ++x) {
        // Column-major lookup: with w = 5 and h = 3, green (k = 1) at x = 2, r = 1 is column 7,
        // index 22.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c.at(r, x, k), rgb.data[(k * w + x) * h + r]) << w << " " << r << "," << x;
        EXPECT_EQ(g.at(r, x, 0), grey.data[x * h + r]) << w << " " << r << "," << x;
      }
  }
}

}  // namespace
