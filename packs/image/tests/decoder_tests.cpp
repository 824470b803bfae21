// The decoders against outside decoders' pixels, their refusals of damaged
// and cut files, hand-made files for the corners of each format, the opener
// and the colour models.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "image_test_util.h"
#include "packs/image/functions.h"

namespace {

using namespace imagetest;
using vornimage::Decoder;

// ---------------------------------------------------------------------------
// Fixtures made by ImageMagick and Pillow (tools/image_fixtures.py).

struct Fixture {
  const char* file;
  // Bytes at the end that a reader may do without: the GIF block
  // terminator and trailer after the end code.
  size_t optional_tail;
};

// Both parameterised tests run over this table, so a new entry needs two data files: the picture
// itself and the expected pixels under its full name plus .ppm, as in bmp1.bmp.ppm.
const Fixture kFixtures[] = {
    {"bmp1.bmp", 0},         {"bmp4.bmp", 0},          {"bmp4_rle.bmp", 0},       {"bmp8.bmp", 0},
    {"bmp8_rle.bmp", 0},     {"bmp8_core.bmp", 0},     {"bmp24.bmp", 0},          {"bmp24_topdown.bmp", 0},
    {"plain.gif", 2},        {"interlaced.gif", 2},    {"baseline.jpg", 0},       {"progressive.jpg", 0},
    {"grey.jpg", 0},         {"pcx1.pcx", 0},          {"pcx2.pcx", 0},           {"pcx4.pcx", 0},
    {"pcx8.pcx", 0},         {"pcx24.pcx", 0},         {"type1_bottom.tga", 0},   {"type1_top.tga", 0},
    {"type2_bottom.tga", 0}, {"type2_top.tga", 0},     {"type2_topright.tga", 0}, {"type3_bottom.tga", 0},
    {"type3_top.tga", 0},    {"type9_bottom.tga", 0},  {"type9_top.tga", 0},      {"type10_bottom.tga", 0},
    {"type10_top.tga", 0},   {"type11_bottom.tga", 0}, {"type11_top.tga", 0},
};

class Fixtures : public ::testing::TestWithParam<Fixture> {};

// GoogleTest takes only letters, digits and underscores in a parameter name, so the dot must go:
// "plain.gif" becomes "plain_gif". Two files whose names differ only in punctuation would end up
// with the same test name, which GoogleTest rejects.
std::string FixtureName(const ::testing::TestParamInfo<Fixture>& info) {
  std::string s = info.param.file;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

TEST_P(Fixtures, PixelsEqualTheOutsideDecoder) {
  const Picture want = ReadPpm(Data(std::string(GetParam().file) + ".ppm"));
  Planes* rgb = nullptr;
  ASSERT_EQ(Decode(Data(GetParam().file), Model::kRgb, &rgb), 0);
  // An ASSERT that fails returns from the test body at once, so ownership passes to the unique_ptr
  // before the next assertion can leave.
  std::unique_ptr<Planes> own(rgb);
  ASSERT_EQ(rgb->rows, want.rows);
  ASSERT_EQ(rgb->cols, want.cols);
  Planes* grey = nullptr;
  ASSERT_EQ(Decode(Data(GetParam().file), Model::kGrey, &grey), 0);
  std::unique_ptr<Planes> own_grey(grey);
  for (int32_t r = 0; r < want.rows; ++r)
    for (int32_t c = 0; c < want.cols; ++c) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb->at(k, r, c), want.at(r, c, k)) << r << "," << c << " plane " << k;
      // The expected grey is worked out from the outside decoder's red, green and blue with the
      // library's own Grey. This ties the grey plane to that function; it gives no separate figure
      // for the formula.
      ASSERT_EQ(grey->at(0, r, c), vornimage::Grey(want.at(r, c, 0), want.at(r, c, 1), want.at(r, c, 2)));
    }
}

// Every file cut short is refused with a message, never read as a picture.
TEST_P(Fixtures, EveryPrefixIsRefused) {
  const std::vector<uint8_t> bytes = Bytes(Data(GetParam().file));
  TempDir dir;
  // The cut copy keeps the extension of its fixture, so the prefix is opened under the same kind
  // of name as the whole file.
  const std::string ext = fs::path(GetParam().file).extension();
  const fs::path cut = dir / ("cut" + ext);
  // The condition adds the tail to n instead of subtracting it from the size, which would wrap
  // around for a file shorter than its tail. With 100 bytes and a tail of 2, n runs from 0 to 97;
  // the prefix of 98 bytes is left out, since a reader may rightly accept it.
  for (size_t n = 0; n + GetParam().optional_tail < bytes.size(); ++n) {
    WriteBytes(cut, bytes, n);
    Planes* p = nullptr;
    const int32_t e = Decode(cut, Model::kRgb, &p);
    // Freed before the assertions, which may return. Deleting a null pointer does nothing, so
    // refusals need no separate branch.
    delete p;
    ASSERT_NE(e, 0) << n << " of " << bytes.size() << " bytes";
    // The result must also be a message number, from 1 to kInterrupted; a negative or larger value
    // would mean that something other than a message came back.
    ASSERT_GT(e, 0);
    ASSERT_LE(e, vornimage::kInterrupted);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Fixtures, ::testing::ValuesIn(kFixtures), FixtureName);

// HLS and HSV of every pixel of the 24-bit bitmap, against Python's colorsys.
TEST(ColourModels, MatchColorsysOnAFixture) {
  std::ifstream f(Data("models.txt"));
  Planes *hls = nullptr, *hsv = nullptr;
  ASSERT_EQ(Decode(Data("bmp24.bmp"), Model::kHls, &hls), 0);
  ASSERT_EQ(Decode(Data("bmp24.bmp"), Model::kHsv, &hsv), 0);
  std::unique_ptr<Planes> a(hls), b(hsv);
  std::string line;
  int seen = 0;
  while (std::getline(f, line)) {
    // Blank lines and # lines carry no pixel and must not reach the counter below.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int r, c;
    // Each line holds row, column, then hue, lightness, saturation, then hue, saturation, value.
    // The first three therefore belong to the HLS planes and v[3 + k] to the HSV planes.
    double v[6];
    in >> r >> c >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(hls->at(k, r, c), v[k], 1e-9) << r << "," << c;
      EXPECT_NEAR(hsv->at(k, r, c), v[3 + k], 1e-9) << r << "," << c;
    }
    ++seen;
  }
  // Without this count the test would pass on a missing or shortened models.txt, because a stream
  // that failed to open yields no lines and the loop would compare nothing.
  EXPECT_EQ(seen, hls->rows * hls->cols);
}

// Hue is in degrees; the other components run from 0 to 255, so pure red has lightness 127.5 and
// not 0.5. The arrays follow the order of the conversion functions: hue, lightness, saturation and
// hue, saturation, value.
struct RgbCase {
  uint8_t r, g, b;
  double hls[3], hsv[3];
};

class ColourCases : public ::testing::TestWithParam<RgbCase> {};

// The way back starts from the doubles just computed, not from the table, so it checks that the
// two directions fit each other. The forward results are compared with the table to within a few
// units in the last place.
TEST_P(ColourCases, ForwardAndBack) {
  const RgbCase& k = GetParam();
  double h, l, s, h2, s2, v;
  vornimage::RgbToHls(k.r, k.g, k.b, &h, &l, &s);
  vornimage::RgbToHsv(k.r, k.g, k.b, &h2, &s2, &v);
  EXPECT_DOUBLE_EQ(h, k.hls[0]);
  EXPECT_DOUBLE_EQ(l, k.hls[1]);
  EXPECT_DOUBLE_EQ(s, k.hls[2]);
  EXPECT_DOUBLE_EQ(h2, k.hsv[0]);
  EXPECT_DOUBLE_EQ(s2, k.hsv[1]);
  EXPECT_DOUBLE_EQ(v, k.hsv[2]);
  uint8_t out[3];
  vornimage::HlsToRgb(h, l, s, out, out + 1, out + 2);
  EXPECT_EQ(out[0], k.r);
  EXPECT_EQ(out[1], k.g);
  EXPECT_EQ(out[2], k.b);
  vornimage::HsvToRgb(h2, s2, v, out, out + 1, out + 2);
  EXPECT_EQ(out[0], k.r);
  EXPECT_EQ(out[1], k.g);
  EXPECT_EQ(out[2], k.b);
}

INSTANTIATE_TEST_SUITE_P(Pixels, ColourCases,
                         ::testing::Values(RgbCase{255, 0, 0, {0, 127.5, 255}, {0, 255, 255}},
                                           RgbCase{0, 0, 255, {240, 127.5, 255}, {240, 255, 255}},
                                           RgbCase{0, 0, 0, {0, 0, 0}, {0, 0, 0}},
                                           RgbCase{255, 255, 255, {0, 255, 0}, {0, 0, 255}},
                                           RgbCase{255, 0, 255, {300, 127.5, 255}, {300, 255, 255}}));

TEST(ColourModels, EveryByteTripleOnACoarseGridComesBack) {
  // The steps give 52 x 37 x 86 triples, about 165,000. Red and blue reach 255, while green stops
  // at 252. The checks are ASSERTs so that a broken conversion stops at its first bad triple
  // instead of printing thousands.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 3) {
        double h, l, s;
        uint8_t o[3];
        vornimage::RgbToHls(r, g, b, &h, &l, &s);
        vornimage::HlsToRgb(h, l, s, o, o + 1, o + 2);
        ASSERT_TRUE(o[0] == r && o[1] == g && o[2] == b) << r << " " << g << " " << b;
        // The variable l is reused here to hold the value component, since HSV passes saturation
        // second and value third. The next call must hand them back in that same order.
        vornimage::RgbToHsv(r, g, b, &h, &s, &l);
        vornimage::HsvToRgb(h, s, l, o, o + 1, o + 2);
        ASSERT_TRUE(o[0] == r && o[1] == g && o[2] == b) << r << " " << g << " " << b;
      }
}

TEST(ColourModels, HueEdgesAndBytes) {
  uint8_t a[3], b[3];
  // A hue of 360 must give the same colour as 0, namely red, although it lies one past the last
  // full degree of the circle.
  vornimage::HsvToRgb(360, 255, 255, a, a + 1, a + 2);
  vornimage::HsvToRgb(0, 255, 255, b, b + 1, b + 2);
  EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
  EXPECT_EQ(a[0], 255);
  // 400 degrees takes the last rule: red v, green p, blue q (f = 2/3).
  vornimage::HsvToRgb(400, 255, 255, a, a + 1, a + 2);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(a[1], 0);
  // 400 / 60 is 6 and 2/3, so at full saturation q is 255 * (1 - 2/3) = 85. Wrapping the hue to 40
  // degrees would give another colour, so the hue must not be reduced modulo 360.
  EXPECT_EQ(a[2], 85);
  // ByteOf rounds and then keeps the low byte; it does not clamp. 255.6 rounds to 256, whose low
  // byte is 0, and -1 wraps to 255. NaN and 1e300 fit no integer type, and a direct cast of them
  // is undefined in C++, so they have a fixed result of 0.
  EXPECT_EQ(vornimage::ByteOf(255.6), 0);
  EXPECT_EQ(vornimage::ByteOf(-1), 255);
  EXPECT_EQ(vornimage::ByteOf(std::nan("")), 0);
  EXPECT_EQ(vornimage::ByteOf(1e300), 0);
  // Equal components must come back unchanged. A weighted sum that fell just short and was cut off
  // would turn 255 into 254 and 1 into 0.
  EXPECT_EQ(vornimage::Grey(255, 255, 255), 255);
  EXPECT_EQ(vornimage::Grey(1, 1, 1), 1);
}

// ---------------------------------------------------------------------------
// Hand-made files.

using Bytes_ = std::vector<uint8_t>;

// Bits above the low 16 are dropped, which is what lets Le32 build on it, low half first.
void Le16(Bytes_& b, uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); }
void Le32(Bytes_& b, uint32_t v) { Le16(b, v & 0xFFFF), Le16(b, v >> 16); }

// A bitmap of width w, height h, bits and compression with the given colour
// table entries and pixel bytes; header size 40 unless given.
Bytes_ Bitmap(int32_t w, int32_t h, int bits, int compression, int colours, const Bytes_& pixels,
              uint32_t header = 40) {
  Bytes_ b = {'B', 'M'};
  // Pixels start after the 14-byte file header, the info header and four bytes per colour: with 2
  // colours and a 40-byte header that is 14 + 40 + 8 = 62.
  const uint32_t offset = 14 + header + 4 * colours;
  Le32(b, offset + static_cast<uint32_t>(pixels.size()));
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, header);
  Le32(b, w), Le32(b, h);
  Le16(b, 1), Le16(b, bits);
  Le32(b, compression), Le32(b, static_cast<uint32_t>(pixels.size()));
  Le32(b, 0), Le32(b, 0), Le32(b, colours), Le32(b, 0);
  // The fields written so far fill exactly 14 + 40 bytes. A larger header is padded with zeros, so
  // 108 gives 122 bytes; a value under 40 would cut fields off.
  b.resize(14 + header, 0);
  // Colour i is the grey of level i, so the red plane expected by a test is simply the list of
  // pixel indexes. The fourth byte of an entry is unused.
  for (int i = 0; i < colours; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Codes packed least significant bit first at the given widths.
Bytes_ PackCodes(const std::vector<std::pair<int, int>>& codes) {
  // Codes 4, 1, 2, 5 at width 3 show the packing: 4 | 1 << 3 | 2 << 6 is 0x8C, which leaves as
  // soon as 9 bits are held. The one bit left over is 0, and 5 << 1 then gives the final byte
  // 0x0A.
  Bytes_ out;
  // At most 7 bits remain between codes and a GIF code has at most 12, so 32 bits are ample.
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc |= static_cast<uint32_t>(code) << n;
    n += width;
    while (n >= 8) out.push_back(acc & 0xFF), acc >>= 8, n -= 8;
  }
  // The last bits go out as a byte whose upper bits are zero; without this the end code could be
  // lost.
  if (n) out.push_back(acc & 0xFF);
  return out;
}

Bytes_ Gif(int w, int h, int min_size, const Bytes_& data, bool interlaced = false, const Bytes_& before = {}) {
  Bytes_ b = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, w), Le16(b, h);
  // In 0x81 the top bit announces the global table and the low three bits, here 1, give its size
  // as 2 to the power 1 + 1.
  b.insert(b.end(), {0x81, 0, 0});  // a global table of 4 entries
  // Indexes 0 to 3 have red 0, 80, 160 and 240, so the expected red planes in the tests can be
  // read straight back as indexes.
  for (int i = 0; i < 4; ++i) b.insert(b.end(), {uint8_t(i * 80), uint8_t(i * 40), uint8_t(i * 20)});
  // Extension blocks belong here, between the colour table and the comma that opens the image.
  b.insert(b.end(), before.begin(), before.end());
  b.push_back(',');
  Le16(b, 0), Le16(b, 0), Le16(b, w), Le16(b, h);
  b.push_back(interlaced ? 0x40 : 0);
  b.push_back(static_cast<uint8_t>(min_size));
  // GIF data travels in sub-blocks of at most 255 bytes, each led by its length: 600 bytes become
  // 255, 255 and 90. Empty data writes no sub-block at all.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  // The zero-length block ends the data and the semicolon ends the file. These are the two bytes
  // that the fixture table lets a reader do without.
  b.insert(b.end(), {0, ';'});
  return b;
}

// The data must come already run-length coded, and for one plane of 8 bits the caller also appends
// the 769 palette bytes. The minimum corner stays 0,0, so the maximum holds w - 1 and h - 1. The
// line length is stored in one byte, which limits bpl to 255.
Bytes_ Pcx(int w, int h, int bits, int planes, int bpl, const Bytes_& data) {
  Bytes_ b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = static_cast<uint8_t>(bits);
  b[8] = static_cast<uint8_t>((w - 1) & 0xFF), b[9] = static_cast<uint8_t>((w - 1) >> 8);
  b[10] = static_cast<uint8_t>((h - 1) & 0xFF), b[11] = static_cast<uint8_t>((h - 1) >> 8);
  // The header palette holds 100 to 147, neither black nor white, so a 1-bit picture that wrongly
  // used it would show.
  for (int i = 0; i < 48; ++i) b[16 + i] = static_cast<uint8_t>(100 + i);
  b[65] = static_cast<uint8_t>(planes);
  b[66] = static_cast<uint8_t>(bpl), b[67] = 0;
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes_ Targa(int type, int w, int h, int depth, int descriptor, const Bytes_& data, int map_len = 0,
             const Bytes_& map = {}) {
  // The header comes to 18 bytes with an empty identification field. map_len counts entries of
  // three bytes, in the order blue, green, red, and a map_len of 0 marks the file as having no
  // map. The map bytes are copied as given, without a check against map_len.
  Bytes_ b = {0, uint8_t(map_len ? 1 : 0), uint8_t(type)};
  Le16(b, 0), Le16(b, map_len);
  b.push_back(map_len ? 24 : 0);
  Le16(b, 0), Le16(b, 0), Le16(b, w), Le16(b, h);
  b.push_back(static_cast<uint8_t>(depth)), b.push_back(static_cast<uint8_t>(descriptor));
  b.insert(b.end(), map.begin(), map.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct Made {
  const char* name;
  const char* ext;
  Bytes_ bytes;
  int32_t status;              // 0: reads, else the message expected
  std::vector<uint8_t> red;    // when it reads: the red plane, row-major
  std::vector<uint8_t> green = {};  // optional
};

class HandMade : public ::testing::TestWithParam<Made> {};

TEST_P(HandMade, ReadsOrIsRefused) {
  const Made& m = GetParam();
  TempDir dir;
  const fs::path p = dir / (std::string("f.") + m.ext);
  WriteBytes(p, m.bytes);
  Planes* out = nullptr;
  const int32_t e = Decode(p, Model::kRgb, &out);
  // Taken over before the status is compared, so a picture returned where a refusal was expected
  // is still freed.
  std::unique_ptr<Planes> own(out);
  ASSERT_EQ(e, m.status);
  if (e) return;
  // An entry states no shape, only its number of pixels; the indexing below uses the column count
  // that the decoder reported.
  ASSERT_EQ(static_cast<size_t>(out->rows) * out->cols, m.red.size());
  for (int32_t r = 0; r < out->rows; ++r)
    for (int32_t c = 0; c < out->cols; ++c) {
      EXPECT_EQ(out->at(0, r, c), m.red[static_cast<size_t>(r) * out->cols + c]) << r << "," << c;
      // An empty green list means that the entry makes no claim about the green plane.
      if (!m.green.empty()) {
        EXPECT_EQ(out->at(1, r, c), m.green[static_cast<size_t>(r) * out->cols + c]);
      }
    }
}

// The name is used as it stands, so names in the table must be unique and made of letters, digits
// and underscores.
std::string MadeName(const ::testing::TestParamInfo<Made>& info) { return info.param.name; }

// The parentheses choose the constructor that takes a count and a value; braces would ask for a
// list of two elements.
Bytes_ Repeat(uint8_t v, size_t n) { return Bytes_(n, v); }
Bytes_ Cat(std::initializer_list<Bytes_> parts) {
  Bytes_ out;
  for (const Bytes_& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// PcxRun193GivesOnePixel192None has scanlines of 3 x 2 bytes: 192 is a run of zero, so 99
// vanishes; 193 is a run of one 7; then 8, 1, 2, 3, 4 stand for themselves, giving red 7 8 and
// green 1 2. In BmpRle8EndOfRowAndAbsoluteRun the bottom row comes first: 2,7 gives two sevens,
// 0,3 copies 1 2 3 plus a padding byte, and 0,0 ends the row, so these pixels end up last in the
// expected list.
const Made kMade[] = {
    // Bitmaps.
    {"BmpHeader108Refused", "bmp", Bitmap(1, 1, 24, 0, 0, {1, 2, 3, 0}, 108), 13, {}},
    {"BmpNotBM", "bmp", Bytes_{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 13, {}},
    {"BmpBits16Refused", "bmp", Bitmap(1, 1, 16, 0, 0, {1, 2, 0, 0}), 13, {}},
    {"BmpCompression3Refused", "bmp", Bitmap(1, 1, 24, 3, 0, {1, 2, 3, 0}), 10, {}},
    {"Bmp1BitWidth10UsesFourBytes", "bmp", Bitmap(10, 2, 1, 0, 2, {0xFF, 0xC0, 9, 9, 0x80, 0, 9, 9}), 0,
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"BmpRle8EndOfRowAndAbsoluteRun", "bmp",
     Bitmap(5, 2, 8, 1, 256, {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 5, 10, 20, 30, 40, 50, 0, 0, 0, 0, 1}), 0,
     {10, 20, 30, 40, 50, 7, 7, 1, 2, 3}},
    {"BmpRle8DeltaRefused", "bmp", Bitmap(2, 1, 8, 1, 256, {0, 2, 1, 0, 0, 1}), 12, {}},
    {"BmpRle8EndOfBitmapInsideAPicture", "bmp", Bitmap(2, 2, 8, 1, 256, {2, 9, 0, 1}), 1, {}},
    {"BmpRle8EndOfBitmapForLastEndOfRow", "bmp", Bitmap(2, 1, 8, 1, 256, {2, 9, 0, 1}), 0, {9, 9}},
    {"BmpRle4AbsoluteRunOfFive", "bmp",
     Bitmap(6, 1, 4, 2, 16, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x77, 0, 1}), 0, {1, 2, 3, 4, 5, 7}},
    {"BmpIndexBeyondTableIsBlack", "bmp", Bitmap(1, 1, 8, 0, 2, {200, 0, 0, 0}), 0, {0}},
    {"BmpZeroWidthRefused", "bmp", Bitmap(0, 1, 24, 0, 0, {}), 8, {}},
    // GIF: 2 x 1, codes clear, 1, 2, end at width 3.
    {"GifTwoPixels", "gif", Gif(2, 1, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}})), 0, {80, 160}},
    {"GifInterlacedHeightThree", "gif",
     Gif(1, 3, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}), true), 0, {80, 240, 160}},
    {"GifMinimumCodeSize12Refused", "gif", Gif(2, 1, 12, {0, 0, 0}), 8, {}},
    {"GifCodeBeyondTableRefused", "gif", Gif(2, 1, 2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}})), 8, {}},
    {"GifEndCodeBeforeTheLastPixel", "gif", Gif(2, 2, 2, PackCodes({{4, 3}, {1, 3}, {5, 3}})), 1, {}},
    {"GifOnlyTrailer", "gif", Bytes_{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, 18, {}},
    {"GifWrongVersion", "gif", Bytes_{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, 14, {}},
    {"GifUnknownBlock", "gif", Bytes_{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 'x'}, 19, {}},
    {"GifApplicationExtensionBeforeTheImage", "gif",
     Gif(2, 1, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), false,
         Cat({{0x21, 0xFF, 11}, Repeat('N', 11), {3, 1, 0, 0, 0}})),
     0, {80, 160}},
    {"GifUnknownExtensionLabel", "gif",
     Gif(2, 1, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), false, {0x21, 0x02, 0}), 25, {}},
    // PCX.
    {"PcxRun193GivesOnePixel192None", "pcx", Pcx(2, 1, 8, 3, 2, {192, 99, 193, 7, 8, 1, 2, 3, 4}), 0, {7, 8}, {1, 2}},
    {"Pcx24BitDropsTheFifthByte", "pcx",
     Pcx(4, 1, 8, 3, 5, Cat({{1, 2, 3, 4, 55}, {5, 6, 7, 8, 66}, {9, 10, 11, 12, 77}})), 0, {1, 2, 3, 4},
     {5, 6, 7, 8}},
    {"PcxFourPlanesRefused", "pcx", Pcx(8, 1, 1, 4, 1, {0, 0, 0, 0}), 12, {}},
    {"Pcx1BitIsBlackAndWhite", "pcx", Pcx(8, 1, 1, 1, 2, {0xA5, 0}), 0, {255, 0, 255, 0, 0, 255, 0, 255}},
    {"PcxBytesPerLineTooShort", "pcx", Pcx(8, 1, 8, 1, 4, {0, 0, 0, 0}), 8, {}},
    {"PcxWithoutPaletteMark", "pcx", Pcx(1, 1, 8, 1, 1, Cat({{5}, Repeat(0, 769)})), 8, {}},
    // Targa.
    {"TargaRunPacketOfFour", "tga", Targa(10, 4, 1, 24, 0, {131, 30, 20, 10}), 0, {10, 10, 10, 10}, {20, 20, 20, 20}},
    {"TargaLiteralPacketOfOne", "tga", Targa(10, 1, 1, 24, 0, {0, 3, 2, 1}), 0, {1}, {2}},
    {"TargaPacketAcrossTheRowEnd", "tga", Targa(10, 2, 2, 24, 0, {130, 3, 2, 1, 0, 3, 2, 1}), 8, {}},
    {"Targa16BitWhiteIs248", "tga", Targa(2, 1, 1, 16, 0, {0xFF, 0x7F}), 0, {248}, {248}},
    {"TargaType4Refused", "tga", Targa(4, 1, 1, 24, 0, {1, 2, 3}), 12, {}},
    {"TargaGreyIsGrey", "tga", Targa(3, 2, 1, 8, 0, {9, 200}), 0, {9, 200}, {9, 200}},
    {"TargaBottomUpFillsTheLastRowFirst", "tga", Targa(2, 1, 2, 24, 0, {0, 0, 1, 0, 0, 2}), 0, {2, 1}},
    {"TargaTopDownFillsTheFirstRowFirst", "tga", Targa(2, 1, 2, 24, 32, {0, 0, 1, 0, 0, 2}), 0, {1, 2}},
    {"TargaMappedByTypeNotByMapType", "tga", Targa(2, 1, 1, 24, 0, {0, 0, 7}, 1, {1, 2, 3}), 0, {7}},
    {"TargaIndexBeyondMapIsBlack", "tga", Targa(1, 2, 1, 8, 0, {0, 5}, 1, {1, 2, 3}), 0, {3, 0}},
    {"TargaMappedWithoutMapRefused", "tga", Targa(1, 1, 1, 8, 0, {0}), 12, {}},
};

INSTANTIATE_TEST_SUITE_P(Files, HandMade, ::testing::ValuesIn(kMade), MadeName);

// A full LZW table that goes on without a clear code keeps decoding with
// the table as it is.
TEST(Gif, FullTableWithoutClearCodeKeepsDecoding) {
  // With a minimum code size of 2, code 4 clears the table, 5 ends the data and 6 is the first
  // free entry, which is why next starts at 6.
  std::vector<std::pair<int, int>> codes = {{4, 3}};
  // Literal codes only, each read at the width the decoder has then; every
  // code after the first adds an entry until the table is full.
  int next = 6, width = 3, limit = 8;
  // Entries 6 to 4095 are filled by 4090 codes after the first, so the last 25 of the 4116 pixels
  // are read with a full table.
  const int count = 4096 + 20;
  for (int j = 0; j < count; ++j) {
    codes.push_back({j % 4, width});
    // The width must grow exactly when the decoder's does, or all later codes are misread. The
    // first pixel adds no entry, the second takes next to 7 and the third to 8, so the fourth is
    // written with 4 bits. Growth stops at 12 bits.
    if (j >= 1 && next < 4096 && ++next >= limit && width < 12) ++width, limit <<= 1;
  }
  // The end code also has to use the width in force, which is 12 by now.
  codes.push_back({5, width});
  TempDir dir;
  WriteBytes(dir / "t.gif", Gif(count, 1, 2, PackCodes(codes)));
  Planes* out = nullptr;
  ASSERT_EQ(Decode(dir / "t.gif", Model::kRgb, &out), 0);
  std::unique_ptr<Planes> own(out);
  for (int c = 0; c < count; ++c) ASSERT_EQ(out->at(0, 0, c), (c % 4) * 80) << c;
}

// A header may claim any size: the decoder learns it without allocating for
// it, and the reading functions refuse it before asking for a result.
TEST(Gif, HugeImageInATinyFileIsRefusedBeforeAllocation) {
  TempDir dir;
  const Bytes_ b = Gif(65535, 65535, 2, {0x04});
  // Shows how little data backs the claim: the file has 40 bytes, while the header announces 65535
  // x 65535, over four thousand million pixels.
  ASSERT_LT(b.size(), 64u);
  WriteBytes(dir / "huge.gif", b);
  Decoder* d = nullptr;
  ASSERT_EQ(vornimage::OpenImageDecoder(&d, (dir / "huge.gif").c_str()), 0);
  EXPECT_EQ(d->Rows(), 65535);
  EXPECT_EQ(d->Columns(), 65535);
  delete d;
  PackArray result{};
  EXPECT_EQ(vornimage::ReadImage(&result, (dir / "huge.gif").c_str()), PackError(1, 11));
  // The result started out zeroed, so a null pointer here shows that the refusal left no array
  // behind.
  EXPECT_EQ(result.real, nullptr);
}

// ---------------------------------------------------------------------------
// The opener.

TEST(Opener, ExtensionSearchOrderAndDefault) {
  TempDir dir;
  const std::vector<uint8_t> jpg = Bytes(Data("baseline.jpg")), gif = Bytes(Data("plain.gif"));
  WriteBytes(dir / "photo.gif", gif);
  // With only photo.gif present the bare name finds it; once photo.jpg exists too it wins, so .jpg
  // is tried before .gif. A name that matches nothing gets .pcx, and the open then fails as file
  // not found.
  EXPECT_EQ(vornimage::ResolveImageName((dir / "photo").string()), (dir / "photo.gif").string());
  WriteBytes(dir / "photo.jpg", jpg);
  EXPECT_EQ(vornimage::ResolveImageName((dir / "photo").string()), (dir / "photo.jpg").string());
  EXPECT_EQ(vornimage::ResolveImageName((dir / "none").string()), (dir / "none.pcx").string());
  Decoder* d = nullptr;
  EXPECT_EQ(vornimage::OpenImageDecoder(&d, (dir / "none").c_str()), vornimage::kFileNotFound);
  EXPECT_EQ(d, nullptr);
}

TEST(Opener, NameWithADotInItsFolderIsUsedUnchanged) {
  TempDir dir;
  fs::create_directory(dir / "a.b");
  WriteBytes(dir / "a.b" / "pic", Bytes(Data("bmp24.bmp")));
  // The dot is in the folder and the file itself has no extension. The name must still be left
  // alone, or the existing file pic would be passed over for one with an extension added.
  const std::string name = (dir / "a.b" / "pic").string();
  EXPECT_EQ(vornimage::ResolveImageName(name), name);
  Decoder* d = nullptr;
  ASSERT_EQ(vornimage::OpenImageDecoder(&d, name.c_str()), 0);
  EXPECT_TRUE(d->IsBmp());
  EXPECT_EQ(d->Rows(), 7);
  EXPECT_EQ(d->Columns(), 13);
  delete d;
}

TEST(Opener, ContentDecidesNotTheExtension) {
  TempDir dir;
  WriteBytes(dir / "really_a_gif.bmp", Bytes(Data("plain.gif")));
  Decoder* d = nullptr;
  ASSERT_EQ(vornimage::OpenImageDecoder(&d, (dir / "really_a_gif.bmp").c_str()), 0);
  EXPECT_FALSE(d->IsBmp());
  delete d;
  // Bytes that fit no format and a file with no bytes at all must give different messages.
  WriteBytes(dir / "text.txt", Bytes_{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!',
                                      '!', '!', '!', '!', '!'});
  EXPECT_EQ(vornimage::OpenImageDecoder(&d, (dir / "text.txt").c_str()), vornimage::kUnrecognizedFormat);
  WriteBytes(dir / "empty.bmp", {});
  EXPECT_EQ(vornimage::OpenImageDecoder(&d, (dir / "empty.bmp").c_str()), vornimage::kTruncatedFile);
  // Linux lets a folder be opened for reading and fails only on the read itself, so the case must
  // come out as an input error and not as a short file.
  fs::create_directory(dir / "folder.bmp");
  EXPECT_EQ(vornimage::OpenImageDecoder(&d, (dir / "folder.bmp").c_str()), vornimage::kFileIoError);
}

TEST(Opener, SystemErrorsGiveTheirMessages) {
  EXPECT_EQ(vornimage::OpenErrorMessage(ENOENT), vornimage::kFileNotFound);
  EXPECT_EQ(vornimage::OpenErrorMessage(EACCES), vornimage::kPermissionDenied);
  EXPECT_EQ(vornimage::OpenErrorMessage(EMFILE), vornimage::kTooManyOpenFiles);
  EXPECT_EQ(vornimage::OpenErrorMessage(EIO), vornimage::kFileIoError);
}

TEST(Opener, TooManyOpenFiles) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor becomes the limit, so the next open fails.
  const int fd = dup(0);
  ASSERT_GE(fd, 0);
  close(fd);
  rlimit low = old;
  // The limit is one more than the highest descriptor allowed: if dup returned 3, a limit of 3
  // permits 0 to 2. Only the soft limit is lowered, so the process may raise it again without
  // privileges.
  low.rlim_cur = static_cast<rlim_t>(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  Decoder* d = nullptr;
  const int32_t e = vornimage::OpenImageDecoder(&d, Data("bmp24.bmp").c_str());
  // The limit is restored before anything is checked, since later tests in this process need
  // descriptors too. That is why the result waits in e.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(e, vornimage::kTooManyOpenFiles);
  EXPECT_EQ(d, nullptr);
}

// A file its reader may not open. Root reads every file, so a child process
// first gives up the capabilities that let it.
TEST(Opener, UnreadableFileIsPermissionDenied) {
  TempDir dir;
  WriteBytes(dir / "locked.bmp", Bytes(Data("bmp24.bmp")));
  fs::permissions(dir / "locked.bmp", fs::perms::none);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code and leaves by _exit, so it neither goes on running
  // tests nor runs the destructor of dir, which the parent still owns.
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface takes two structures, and all zeros drops every capability. The
    // pid of 0 in the header means the caller itself.
    __user_cap_data_struct data[2] = {};
    // Only root needs this step. If it fails, the code 100 reaches the final comparison, so the
    // open is not tried with the rights still in place.
    if (geteuid() == 0 && syscall(SYS_capset, &header, data) != 0) _exit(100);
    Decoder* d = nullptr;
    _exit(vornimage::OpenImageDecoder(&d, (dir / "locked.bmp").c_str()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit code exists only if the child ended normally; a crash is caught here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), vornimage::kPermissionDenied);
}

TEST(Jpeg, SizeIsKnownBeforeAnyPixelIsDecoded) {
  Decoder* d = nullptr;
  ASSERT_EQ(vornimage::OpenImageDecoder(&d, Data("progressive.jpg").c_str()), 0);
  EXPECT_EQ(d->Rows(), 21);
  EXPECT_EQ(d->Columns(), 37);
  delete d;
}

// A corrupted byte inside the entropy-coded data is reported, not decoded
// into grey blocks.
TEST(Jpeg, DamagedScanIsRefused) {
  std::vector<uint8_t> b = Bytes(Data("baseline.jpg"));
  TempDir dir;
  int refused = 0, tried = 0;
  // Only the middle third is damaged, in steps of 7 bytes, which keeps clear of the headers at the
  // front and the end marker at the back.
  for (size_t at = b.size() / 3; at < b.size() * 2 / 3; at += 7) {
    // Each round starts from a fresh copy, so one file carries one damaged spot.
    std::vector<uint8_t> c = b;
    c[at] = 0xFF, c[at + 1] = 0xD9;  // an end-of-image marker in mid-scan
    WriteBytes(dir / "d.jpg", c);
    Planes* p = nullptr;
    const int32_t e = Decode(dir / "d.jpg", Model::kRgb, &p);
    delete p;
    ++tried;
    if (e != 0) ++refused;
    // This line only limits which results may occur, with success among them; the comparison after
    // the loop is what demands a refusal at each spot.
    EXPECT_TRUE(e == 0 || e == vornimage::kCorruptedFile || e == vornimage::kTruncatedFile) << e;
  }
  EXPECT_EQ(refused, tried);
}

}  // namespace

namespace {

// Rows reach the sink in the order of the file (top down, bottom up, or
// interlaced) and are stored through blocks of rows; every order and
// height, across block boundaries, must land each row where it belongs.
enum class Order { kTopDown, kBottomUp, kInterlaced };

struct SinkCase {
  const char* name;
  Order order;
  int32_t height, width;
  // Blocks are sized in bytes: 21 * 120 is 21 rows of 40 pixels at 3 bytes each.
  size_t block_bytes;  // 0: the sink's own
  bool green = false;  // whether the green plane is asked for too
};

class SinkOrders : public ::testing::TestWithParam<SinkCase> {};

TEST_P(SinkOrders, EveryRowLandsInItsPlace) {
  const SinkCase& k = GetParam();
  std::vector<int32_t> order;
  if (k.order == Order::kInterlaced) {
    // The four interlace passes visit each row once. For a height of 3 they give rows 0, 2, 1,
    // since the second pass starts at 4 and finds nothing.
    for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int32_t r = first; r < k.height; r += step) order.push_back(r);
  } else {
    for (int32_t r = 0; r < k.height; ++r) order.push_back(k.order == Order::kTopDown ? r : k.height - 1 - r);
  }
  Planes out(k.height, k.width);
  // Next rows differ by 7, next columns by 13 and planes by 101, modulo 256, so a shifted row or a
  // swapped plane shows up as a wrong value.
  auto value = [](int32_t r, int32_t c, int ch) { return static_cast<uint8_t>((r * 7 + c * 13 + ch * 101) & 0xFF); };
  {
    vornimage::PixelSink sink(vornimage::PixelSink::kRgb, out.p(0), k.green ? out.p(1) : nullptr, out.p(2),
                              k.block_bytes ? k.block_bytes : vornimage::PixelSink::kBlockBytes);
    // One buffer serves all rows and is overwritten in the next round, so PutRow must have taken
    // the pixels by the time it returns.
    std::vector<uint8_t> row(3 * static_cast<size_t>(k.width));
    for (int32_t r : order) {
      for (int32_t c = 0; c < k.width; ++c)
        for (int ch = 0; ch < 3; ++ch) row[3 * c + ch] = value(r, c, ch);
      ASSERT_EQ(sink.PutRow(r, row.data(), k.width), 0);
    }
    // Rows wait in a block before they are stored, so the planes may be read only after this.
    sink.Flush();
  }
  for (int32_t r = 0; r < k.height; ++r)
    for (int32_t c = 0; c < k.width; ++c) {
      ASSERT_EQ(out.at(0, r, c), value(r, c, 0)) << r << "," << c;
      // A null green pointer tells the sink to skip that plane. The check on it relies on out
      // starting at -1.0, a value no byte can produce.
      if (k.green)
        ASSERT_EQ(out.at(1, r, c), value(r, c, 1)) << r << "," << c;
      else
        ASSERT_EQ(out.at(1, r, c), -1.0) << "the absent plane is left alone";
      ASSERT_EQ(out.at(2, r, c), value(r, c, 2)) << r << "," << c;
    }
}

// Apart from the single row, the heights are no multiples of the block: 1100 is 1024 + 76, 1037 is
// 1024 + 13, 70 is 4 x 16 + 6, 41 is 2 x 16 + 9 and 50 is 2 x 21 + 8. Each therefore ends in a
// partly filled block.
INSTANTIATE_TEST_SUITE_P(
    Rows, SinkOrders,
    ::testing::Values(SinkCase{"OneRow", Order::kTopDown, 1, 5, 0},
                      SinkCase{"TopDownBlocksOf1024", Order::kTopDown, 1100, 3, 0},
                      SinkCase{"BottomUpBlocksOf1024", Order::kBottomUp, 1100, 3, 0},
                      SinkCase{"InterlacedBlocksOf1024", Order::kInterlaced, 1037, 2, 0},
                      SinkCase{"BottomUpBlocksOf16", Order::kBottomUp, 70, 40, 1},
                      SinkCase{"InterlacedBlocksOf16", Order::kInterlaced, 41, 40, 1},
                      SinkCase{"TopDownBlocksOf21", Order::kTopDown, 50, 40, 21 * 120},
                      SinkCase{"AllPlanesBottomUpBlocksOf1024", Order::kBottomUp, 1100, 3, 0, true},
                      SinkCase{"AllPlanesInterlacedBlocksOf16", Order::kInterlaced, 41, 40, 1, true},
                      SinkCase{"AllPlanesTopDownBlocksOf21", Order::kTopDown, 50, 40, 21 * 120, true}),
    [](const ::testing::TestParamInfo<SinkCase>& i) { return std::string(i.param.name); });

}  // namespace
