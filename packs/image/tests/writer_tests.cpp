// The bitmap writers: byte-exact against golden files laid out from the
// format alone (and read back by ImageMagick when the fixtures were made),
// their refusals, and what they leave on disk when they fail.
#include <gtest/gtest.h>

#include <cmath>

#include "image_test_util.h"
#include "packs/image/functions.h"

namespace {

using namespace imagetest;

// A real matrix in the bridge's shape over test-owned storage.
struct Matrix {
  // The column pointers stay valid because data gets its full size before they are taken and is
  // not resized later. Copying the object would leave the copy's array pointing at the original's
  // storage.
  Matrix(uint32_t rows, uint32_t cols) : data(static_cast<size_t>(rows) * cols) {
    array.rows = rows, array.cols = cols;
    for (uint32_t c = 0; c < cols; ++c) ptr.push_back(data.data() + static_cast<size_t>(c) * rows);
    array.real = ptr.data();
    array.imag = nullptr;
  }
  // Columns are stored one after another: with three rows, at(1, 2) is data[7].
  double& at(uint32_t r, uint32_t c) { return data[static_cast<size_t>(c) * array.rows + r]; }
  std::vector<double> data;
  std::vector<double*> ptr;
  PackArray array;
};

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(Writers, GreyBitmapIsByteExact) {
  Matrix m(3, 5);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 5; ++c) m.at(r, c) = (r * 5 + c * 40) % 256;
  TempDir dir;
  double result[2] = {0, 0};
  ASSERT_EQ(vornimage::WriteBmp(result, (dir / "g.bmp").c_str(), &m.array), 0u);
  const std::vector<uint8_t> got = Bytes(dir / "g.bmp");
  EXPECT_EQ(got, Bytes(Data("golden_grey.bmp")));
  // 54 bytes of headers, 1024 of palette and three rows of five pixels padded to eight bytes: 54 +
  // 1024 + 24 = 1102.
  EXPECT_EQ(got.size(), 1102u);
  EXPECT_EQ(FilesIn(dir.path()), 1u);  // no temporary file left beside it
}

TEST(Writers, ColourBitmapIsByteExact) {
  Matrix m(3, 6);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 2; ++c) {
      // Two pixels a row, so columns 0 and 1 are red, 2 and 3 green, 4 and 5 blue. Row 2, pixel 1
      // gets 121, 205 and 62.
      m.at(r, c) = r * 60 + c;
      m.at(r, 2 + c) = 255 - c * 50.0;
      m.at(r, 4 + c) = (r * c * 31) % 256;
    }
  TempDir dir;
  double result[2];
  ASSERT_EQ(vornimage::WriteRgb(result, (dir / "c.bmp").c_str(), &m.array), 0u);
  EXPECT_EQ(Bytes(dir / "c.bmp"), Bytes(Data("golden_rgb.bmp")));
}

TEST(Writers, OneRowOfTwoPixelsIs62Bytes) {
  Matrix m(1, 6);
  TempDir dir;
  double result[2];
  ASSERT_EQ(vornimage::WriteRgb(result, (dir / "c.bmp").c_str(), &m.array), 0u);
  const std::vector<uint8_t> b = Bytes(dir / "c.bmp");
  // Two pixels take six bytes, padded to eight, after 54 bytes of headers.
  ASSERT_EQ(b.size(), 62u);
  // Byte 10 is the low byte of the offset to the pixel data, which follows the headers directly as
  // there is no palette.
  EXPECT_EQ(b[10], 54);
}

struct ByteCase {
  double value;
  uint8_t stored;
};

class GreyBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(GreyBytes, StoredAsTheLowByteOfTheRoundedValue) {
  Matrix m(1, 1);
  m.at(0, 0) = GetParam().value;
  TempDir dir;
  double result[2];
  ASSERT_EQ(vornimage::WriteBmp(result, (dir / "g.bmp").c_str(), &m.array), 0u);
  // The only pixel comes right after the headers and palette, at 54 + 1024 = 1078. A shorter file
  // makes at() throw, which fails the test.
  EXPECT_EQ(Bytes(dir / "g.bmp").at(1078), GetParam().stored);
}

// Values wrap instead of being clamped: 255.6 rounds to 256, whose low byte is 0, and -1 gives
// 255. A NaN and a number far beyond the integer range are both stored as 0.
INSTANTIATE_TEST_SUITE_P(Values, GreyBytes,
                         ::testing::Values(ByteCase{255.6, 0}, ByteCase{-1, 255}, ByteCase{127.49, 127},
                                           ByteCase{127.5, 128}, ByteCase{std::nan(""), 0},
                                           ByteCase{1e300, 0}));

TEST(Writers, ColumnsNotAMultipleOfThreeCreateNoFile) {
  Matrix m(4, 10);
  TempDir dir;
  double result[2];
  for (auto* w : {&vornimage::WriteRgb, &vornimage::WriteHls, &vornimage::WriteHsv}) {
    EXPECT_EQ(w(result, (dir / "c.bmp").c_str(), &m.array), PackError(2, 13));
    EXPECT_FALSE(fs::exists(dir / "c.bmp"));
  }
  EXPECT_EQ(FilesIn(dir.path()), 0u);
}

TEST(Writers, MissingFolderBlamesTheFile) {
  // Three columns make a valid one-pixel picture for either writer, so the missing folder is the
  // only reason to refuse.
  Matrix m(1, 3);
  TempDir dir;
  double result[2];
  EXPECT_EQ(vornimage::WriteRgb(result, (dir / "no" / "c.bmp").c_str(), &m.array), PackError(1, 4));
  EXPECT_EQ(vornimage::WriteBmp(result, (dir / "no" / "c.bmp").c_str(), &m.array), PackError(1, 4));
}

// What the colour writers store reads back as the same picture, through
// each colour model.
TEST(Writers, ModelsRoundTripThroughAFixture) {
  Planes* hls = nullptr;
  Planes* hsv = nullptr;
  Planes* rgb = nullptr;
  ASSERT_EQ(Decode(Data("bmp24.bmp"), Model::kHls, &hls), 0);
  ASSERT_EQ(Decode(Data("bmp24.bmp"), Model::kHsv, &hsv), 0);
  ASSERT_EQ(Decode(Data("bmp24.bmp"), Model::kRgb, &rgb), 0);
  std::unique_ptr<Planes> a(hls), b(hsv), c(rgb);
  const uint32_t m = rgb->rows, n = rgb->cols;
  TempDir dir;
  struct Out {
    Planes* source;
    PackErrorCode (*write)(double*, const char*, const PackArray*);
    const char* name;
  };
  for (Out o : {Out{rgb, &vornimage::WriteRgb, "rgb.bmp"}, Out{hls, &vornimage::WriteHls, "hls.bmp"},
                Out{hsv, &vornimage::WriteHsv, "hsv.bmp"}}) {
    // Lays the three planes side by side as the writers expect: plane k starts at column k * n.
    Matrix packed(m, 3 * n);
    for (int k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < m; ++r)
        for (uint32_t col = 0; col < n; ++col) packed.at(r, k * n + col) = o.source->at(k, r, col);
    double result[2];
    ASSERT_EQ(o.write(result, (dir / o.name).c_str(), &packed.array), 0u) << o.name;
    Planes* back = nullptr;
    // Read back as RGB whatever the model written, so the conversion from HLS or HSV must return
    // to the very bytes of the fixture.
    ASSERT_EQ(Decode(dir / o.name, Model::kRgb, &back), 0);
    std::unique_ptr<Planes> own(back);
    EXPECT_EQ(back->data[0], rgb->data[0]) << o.name;
    EXPECT_EQ(back->data[1], rgb->data[1]) << o.name;
    EXPECT_EQ(back->data[2], rgb->data[2]) << o.name;
  }
}

// A failed write keeps the file that was there.
TEST(Writers, FailureKeepsTheOldFile) {
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir / "c.bmp", old);
  // Four columns are not a multiple of three, which is what makes this write fail.
  Matrix bad(2, 4);
  double result[2];
  EXPECT_NE(vornimage::WriteRgb(result, (dir / "c.bmp").c_str(), &bad.array), 0u);
  EXPECT_EQ(Bytes(dir / "c.bmp"), old);
}

}  // namespace
