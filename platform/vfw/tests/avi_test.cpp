// AVI files written through the file library and read back, the two
// compressors decoded by libavcodec, and damaged files refused.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <string>
#include "platform/vfw/tests/frames.h"
#include "platform/vfw/vfw.h"

using namespace parvane::vfw;
using vfwtest::DibFrame;
using vfwtest::MakeFrame;

namespace {

// The process id keeps test processes that run at the same time from overwriting each other's
// files.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "vfw_" + std::to_string(getpid()) + "_" + name;
}

// The header and its palette as one block, as AVIStreamSetFormat expects: 40 + 4 * 256 = 1064
// bytes for an 8-bit frame and 40 for a 24-bit one. It relies on DibFrame keeping the two next to
// each other.
std::vector<uint8_t> FormatOf(DibFrame& f) {
  const auto* p = reinterpret_cast<const uint8_t*>(f.header());
  return std::vector<uint8_t>(p, p + 40 + 4 * f.palette_entries);
}

// Writes `frames` (through `handler` unless it is 0) and reads the file.
AviMovie Record(const std::string& path, std::vector<DibFrame>& frames, FOURCC handler, LONG key_every = 1) {
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 15;
  PAVISTREAM raw = nullptr, compressed = nullptr;
  EXPECT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
  // The compressed stream sits on top of the raw one. From here on format and samples go only to
  // the topmost stream, which passes its output down.
  if (handler) {
    AVICOMPRESSOPTIONS o{streamtypeVIDEO, handler, static_cast<DWORD>(key_every), ~0u, 0,
                         AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID, nullptr, 0, nullptr, 0, 0};
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, raw, &o, nullptr), AVIERR_OK);
  }
  PAVISTREAM target = compressed ? compressed : raw;
  auto format = FormatOf(frames[0]);
  // The format of the first frame stands for them all, so the frames must share size, depth and
  // palette.
  EXPECT_EQ(AVIStreamSetFormat(target, 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(AVIStreamWrite(target, static_cast<LONG>(i), 1, frames[i].bits(),
                             static_cast<LONG>(frames[i].bits_size()), 0, nullptr, nullptr),
              AVIERR_OK);
  // Released from the top down, since the compressed stream writes into the raw one and the raw
  // one into the file. Reading starts only after the file itself has been released.
  if (compressed) AVIStreamRelease(compressed);
  AVIStreamRelease(raw);
  AVIFileRelease(file);
  AviMovie movie;
  std::string error;
  // A failure is recorded without stopping, because ASSERT macros cannot be used in a function
  // that returns a value.
  EXPECT_TRUE(ReadAviFile(path, &movie, &error)) << error;
  return movie;
}

// Decodes an uncompressed source frame through the same interface as the recorded ones, so both
// sides of a comparison are 24-bit bottom-up rows.
std::vector<uint8_t> Rgb(DibFrame& f) {
  auto d = OpenDecoder(*f.header());
  std::vector<RGBQUAD> pal(f.palette(), f.palette() + f.palette_entries);
  std::vector<uint8_t> rgb;
  EXPECT_TRUE(d->Decode(f.bits(), f.bits_size(), pal, &rgb));
  return rgb;
}

// Decodes every frame of a movie; mean absolute error against the source.
double MeanError(const AviMovie& m, std::vector<DibFrame>& frames, double* worst_frame = nullptr) {
  // One decoder runs through the whole movie. The output vector starts empty for each frame, so
  // what a skipped block needs from the previous picture has to come from the decoder.
  auto d = OpenDecoder(m.format);
  EXPECT_NE(d, nullptr);
  // Larger than any bound used here, so the caller's check fails too.
  if (!d) return 1e9;
  std::vector<RGBQUAD> pal = m.palette;
  size_t frame = 0;
  double total = 0, worst = 0;
  for (const AviSample& s : m.samples) {
    if (s.kind == AviSample::kPalette) {
      // Palette changes take effect for the frames that follow them, hence the single pass in file
      // order.
      EXPECT_TRUE(ApplyPaletteChange(m.bytes.data() + s.offset, s.size, &pal));
      continue;
    }
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(d->Decode(m.bytes.data() + s.offset, s.size, pal, &rgb));
    // at() throws if the movie holds more frames than were written; the count check after the loop
    // catches fewer.
    auto want = Rgb(frames.at(frame++));
    EXPECT_EQ(rgb.size(), want.size());
    double e = 0;
    // The bytes are widened to int because their difference may be negative. Divided by the byte
    // count below, e is the mean error per colour byte, from 0 to 255.
    for (size_t i = 0; i < std::min(rgb.size(), want.size()); ++i) e += std::abs(int(rgb[i]) - int(want[i]));
    e /= static_cast<double>(want.size());
    total += e;
    worst = std::max(worst, e);
  }
  EXPECT_EQ(frame, frames.size());
  if (worst_frame) *worst_frame = worst;
  return frames.empty() ? 0 : total / static_cast<double>(frames.size());
}

// One depth and compressor pairing. stored_bits is the depth found in the file, which differs from
// bits where the compressor converts: 24-bit input to 'msvc' is stored as 16.
struct Case {
  int bits;
  FOURCC handler;  // 0: the raw stream
  // Upper bound for the mean error per colour byte; 0 demands an exact copy.
  double max_error;
  WORD stored_bits;
};

class Recording : public testing::TestWithParam<Case> {};

TEST_P(Recording, ReadsBackWithItsFormatAndFrames) {
  const Case& c = GetParam();
  std::vector<DibFrame> frames;
  for (int t = 0; t < 5; ++t) frames.push_back(MakeFrame(32, 24, c.bits, t));
  // Depth and handler both go into the name, so each parameter set has its own file.
  std::string path = TempPath("rec" + std::to_string(c.bits) + "_" + std::to_string(c.handler) + ".avi");
  AviMovie m = Record(path, frames, c.handler);
  EXPECT_EQ(m.total_frames, 5u);
  EXPECT_EQ(m.rate, 15u);
  EXPECT_EQ(m.scale, 1u);
  // 1000000 / 15 is 66666.67, rounded up.
  EXPECT_EQ(m.micro_sec_per_frame, 66667u);
  EXPECT_EQ(m.format.biWidth, 32);
  EXPECT_EQ(m.format.biHeight, 24);
  EXPECT_EQ(m.format.biBitCount, c.stored_bits);
  EXPECT_EQ(m.palette.size(), c.stored_bits == 8 ? 256u : 0u);
  EXPECT_EQ(m.samples.size(), 5u);
  double worst = 0;
  EXPECT_LE(MeanError(m, frames, &worst), c.max_error);
  // Without a compressor the file must hold the very bytes handed in, not merely frames that
  // decode alike.
  if (c.handler == 0) {
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(0, std::memcmp(m.bytes.data() + m.samples[i].offset, frames[i].bits(), frames[i].bits_size()));
  }
  std::remove(path.c_str());
}

// Full frames are exact; the 8-bit codec is exact on pictures with one
// colour per quadrant; 16 bits lose what the codec drops, 24-bit input its
// low bits too (5-5-5 frames).
INSTANTIATE_TEST_SUITE_P(Formats, Recording,
                         testing::Values(Case{8, 0, 0, 8}, Case{16, 0, 0, 16}, Case{24, 0, 0, 24},
                                         Case{8, kHandlerDIB, 0, 8}, Case{24, kHandlerDIB, 0, 24},
                                         Case{8, kHandlerMSVC, 0, 8}, Case{16, kHandlerMSVC, 6, 16},
                                         Case{24, kHandlerMSVC, 8, 16}));

TEST(Msvc, EightBitNoiseIsCloseAndUnchangedBlocksAreSkipped) {
  std::vector<DibFrame> frames;
  uint32_t seed = 7;
  for (int t = 0; t < 3; ++t) {
    DibFrame f = MakeFrame(16, 16, 8, 0);
    for (size_t i = 0; i < f.bits_size(); ++i) {
      // A fixed-seed generator whose unsigned product wraps, so each run sees the same noise. The
      // index is taken from the top byte, as the low bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      // The third frame copies the second, so none of its sixteen 4 x 4 blocks has changed.
      f.bits()[i] = t == 2 ? frames[1].bits()[i] : static_cast<uint8_t>(seed >> 24);
    }
    frames.push_back(std::move(f));
  }
  std::string path = TempPath("noise.avi");
  // Asking for a key frame every time would leave no room for skipping unchanged blocks, so 0 is
  // passed in place of the default 1.
  AviMovie m = Record(path, frames, kHandlerMSVC, 0);
  // Must stop the test on failure, because samples[2] is read below.
  ASSERT_EQ(m.samples.size(), 3u);
  // The ramp palette is smooth: the nearest of two colours is not far off.
  EXPECT_LT(MeanError(m, frames), 40);
  // The third frame repeats the second: one skip code.
  EXPECT_EQ(m.samples[2].size, 2u);
  std::remove(path.c_str());
}

TEST(Msvc, RefusesWhatItCannotCompress) {
  // The first two have a side that is not a multiple of 4, which blocks of 4 x 4 pixels cannot
  // cover; the other two have a depth other than 8, 16 or 24.
  struct Bad {
    int w, h, bits;
  } cases[] = {{30, 24, 8}, {32, 22, 16}, {32, 24, 32}, {32, 24, 4}};
  for (const Bad& b : cases) {
    auto codec = OpenCompressor(kHandlerMSVC, 1, -1);
    DibFrame f = MakeFrame(b.w, b.h, b.bits, 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(codec->OutputFormat(FormatOf(f), &out), AVIERR_BADFORMAT) << b.w << "x" << b.h << "x" << b.bits;
  }
  EXPECT_EQ(OpenCompressor(MakeFourCC('X', 'V', 'I', 'D'), 1, -1), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, MakeFourCC('X', 'V', 'I', 'D'), ICMODE_COMPRESS), nullptr);
}

// Walks one stream through its required order, creation, format, then samples from 0 upwards, and
// tries a wrong step at each stage. The good calls use ASSERT where later ones need their result.
TEST(AviFile, RefusesMisuse) {
  std::string path = TempPath("misuse.avi");
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenA(&file, "/nonexistent/dir/x.avi", OF_CREATE | OF_WRITE, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  PAVISTREAM s = nullptr;
  EXPECT_EQ(AVIFileCreateStreamA(file, &s, &info), AVIERR_BADPARAM);  // no rate
  info.dwScale = 1;
  info.dwRate = 10;
  ASSERT_EQ(AVIFileCreateStreamA(file, &s, &info), AVIERR_OK);
  DibFrame f = MakeFrame(8, 8, 24, 0);
  // An 8 x 8 frame at 24 bits has rows of 24 bytes, so 192 in all.
  EXPECT_EQ(AVIStreamWrite(s, 0, 1, f.bits(), 192, 0, nullptr, nullptr), AVIERR_BADFORMAT);  // no format yet
  auto format = FormatOf(f);
  ASSERT_EQ(AVIStreamSetFormat(s, 0, format.data(), 40), AVIERR_OK);
  EXPECT_EQ(AVIStreamWrite(s, 3, 1, f.bits(), 192, 0, nullptr, nullptr), AVIERR_BADPARAM);  // out of order
  // Position 0 is still the next one: the two refused writes must not have moved the stream on.
  EXPECT_EQ(AVIStreamWrite(s, 0, 1, f.bits(), 192, 0, nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamSetFormat(s, 0, format.data(), 40), AVIERR_UNSUPPORTED);  // once only
  AVIStreamRelease(s);
  AVIFileRelease(file);
  AviMovie m;
  std::string error;
  ASSERT_TRUE(ReadAviFile(path, &m, &error)) << error;
  // Only the accepted write may have left a sample in the file.
  EXPECT_EQ(m.samples.size(), 1u);
  std::remove(path.c_str());
}

TEST(PaletteChange, AppliesWithinTheTable) {
  std::vector<RGBQUAD> pal(256, RGBQUAD{0, 0, 0, 0});
  // A record is the first entry, the count and two flag bytes, then 4 bytes per entry in the order
  // red, green, blue, flags.
  std::vector<uint8_t> all(4 + 1024, 0);  // count 0 means all 256
  // The red byte of entry 255, the last one, at offset 1024 of 1028.
  all[4 + 4 * 255] = 9;
  ASSERT_TRUE(ApplyPaletteChange(all.data(), all.size(), &pal));
  EXPECT_EQ(pal[255].rgbRed, 9);
  // Two entries from 254 on: (1, 2, 3) goes to 254 and (5, 6, 7) to 255.
  std::vector<uint8_t> two = {254, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7, 4};
  ASSERT_TRUE(ApplyPaletteChange(two.data(), two.size(), &pal));
  EXPECT_EQ(pal[254].rgbRed, 1);
  EXPECT_EQ(pal[254].rgbBlue, 3);
  EXPECT_EQ(pal[255].rgbGreen, 6);
  // 255 + 2 passes the end of a table of 256.
  std::vector<uint8_t> past_end = {255, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7, 4};
  EXPECT_FALSE(ApplyPaletteChange(past_end.data(), past_end.size(), &pal));
  // The record promises 256 entries, which need 1028 bytes, but only 100 are given.
  EXPECT_FALSE(ApplyPaletteChange(all.data(), 100, &pal));
}

// Damaged copies of a good file: each is refused with a reason.
TEST(AviReader, RefusesDamagedFiles) {
  std::vector<DibFrame> frames = {MakeFrame(8, 8, 8, 0)};
  std::string path = TempPath("good.avi");
  AviMovie good = Record(path, frames, 0);
  // The file can go already: good.bytes holds all of it, and the damaged copies are made in
  // memory.
  std::remove(path.c_str());
  const std::vector<uint8_t>& b = good.bytes;
  // Offset of the first place where the four characters occur, or 0 when they do not.
  auto find = [&](const char* id) {
    for (size_t i = 0; i + 4 <= b.size(); ++i)
      if (std::memcmp(&b[i], id, 4) == 0) return i;
    return size_t(0);
  };
  // Takes the vector by value, so each call damages a copy and b stays intact; calls can be nested
  // to change two fields.
  auto set32 = [](std::vector<uint8_t> v, size_t at, uint32_t x) {
    std::memcpy(&v[at], &x, 4);
    return v;
  };
  // Offsets count from the chunk id: the size is at +4 and the data at +8. In strf the width is
  // therefore at +12 and the height at +16, and in strh the stream type is at +8. The list size of
  // hdrl stands 4 bytes before its name.
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not RIFF", set32(b, 0, 0x12345678)},
      {"cut in the header", std::vector<uint8_t>(b.begin(), b.begin() + 100)},
      {"header list too long", set32(b, find("hdrl") - 4, 0x7FFFFFF0)},
      {"strf too short", set32(b, find("strf") + 4, 20)},
      {"zero width", set32(b, find("strf") + 12, 0)},
      {"huge picture", set32(set32(b, find("strf") + 12, 100000), find("strf") + 16, 100000)},
      {"frame runs past movi", set32(b, find("00db") + 4, 0x00FFFFFF)},
      {"no video stream", set32(b, find("strh") + 8, MakeFourCC('a', 'u', 'd', 's'))},
  };
  for (const Damage& d : cases) {
    AviMovie m;
    std::string error;
    EXPECT_FALSE(ReadAvi(d.bytes, &m, &error)) << d.what;
    EXPECT_FALSE(error.empty()) << d.what;
  }
  // Damaged frame data decodes to nothing rather than past its end.
  auto dec = OpenDecoder(good.format);
  std::vector<uint8_t> rgb;
  // An 8 x 8 frame at 8 bits needs 64 bytes, so 10 are too few whatever they contain.
  EXPECT_FALSE(dec->Decode(b.data(), 10, good.palette, &rgb));
}

}  // namespace
