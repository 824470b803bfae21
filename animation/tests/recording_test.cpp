// Recording through the library's exports: formats at each depth, the
// compressor choice, palette changes, and the calls made out of order.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "animation/vrnavi95.h"
#include "platform/base/msgbox.h"
#include "platform/vfw/tests/frames.h"

using namespace parvane::vfw;
using vfwtest::DibFrame;
using vfwtest::MakeFrame;

namespace {

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "anim_" + std::to_string(getpid()) + "_" + name;
}

class RecordingTest : public testing::Test {
 protected:
  void SetUp() override { vrnavi95::ResetForTesting(); }
  void TearDown() override {
    vrnavi95::ResetForTesting();
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::string Path(const std::string& name) {
    paths_.push_back(TempPath(name));
    return paths_.back();
  }
  void ChooseCompressor(FOURCC handler) {
    ScriptCompressorChoices({CompressorAnswer{handler}});
    ASSERT_EQ(SetAVICompressionOptions(nullptr), 0);
  }
  static AviMovie Read(const std::string& path) {
    AviMovie m;
    std::string error;
    EXPECT_TRUE(ReadAviFile(path, &m, &error)) << error;
    return m;
  }
  static std::vector<uint32_t> FourCCs(const AviMovie& m) {
    std::vector<uint32_t> ids;
    for (const AviSample& s : m.samples) {
      uint32_t id;
      std::memcpy(&id, m.bytes.data() + s.offset - 8, 4);
      ids.push_back(id);
    }
    return ids;
  }
  std::vector<std::string> paths_;
};

struct DepthCase {
  int bits;
  FOURCC handler;
  FOURCC chunk;          // of each frame
  DWORD stored_format;   // compression field of the stream format
  size_t format_bytes;   // strf size
};

class Depths : public RecordingTest, public testing::WithParamInterface<DepthCase> {};

// Frames of 8 bits carry their full palette in the format (biClrUsed 256);
// deeper frames carry none (a palette of 2^16 or 2^24 entries would be read
// from past the caller's header).
TEST_P(Depths, FormatAndFramesFollowTheCompressor) {
  const DepthCase& c = GetParam();
  ChooseCompressor(c.handler);
  std::string path = Path("depth.avi");
  DibFrame f = MakeFrame(16, 8, c.bits, 0);
  ASSERT_EQ(InitAVIStream(f.header(), path.c_str(), 12), AVIERR_OK);
  EXPECT_EQ(f.header()->biClrUsed, c.bits == 8 ? 256u : 0u);
  for (int t = 0; t < 3; ++t) {
    DibFrame g = MakeFrame(16, 8, c.bits, t);
    g.header()->biClrUsed = f.header()->biClrUsed;
    ASSERT_EQ(WriteAVIStream(g.header()), AVIERR_OK);
  }
  EXPECT_EQ(CloseAVIStream(), 0);
  AviMovie m = Read(path);
  EXPECT_EQ(m.rate, 12u);
  EXPECT_EQ(m.total_frames, 3u);
  EXPECT_EQ(m.format.biCompression, c.stored_format);
  EXPECT_EQ(m.palette.size(), c.bits == 8 ? 256u : 0u);
  uint32_t strf_size;
  size_t at = std::string(m.bytes.begin(), m.bytes.end()).find("strf");
  std::memcpy(&strf_size, &m.bytes[at + 4], 4);
  EXPECT_EQ(strf_size, c.format_bytes);
  EXPECT_EQ(FourCCs(m), std::vector<uint32_t>(3, c.chunk));
}

constexpr FOURCC kDb = MakeFourCC('0', '0', 'd', 'b'), kDc = MakeFourCC('0', '0', 'd', 'c');
INSTANTIATE_TEST_SUITE_P(Recording, Depths,
                         testing::Values(DepthCase{8, kHandlerDIB, kDb, BI_RGB, 40 + 1024},
                                         DepthCase{16, kHandlerDIB, kDb, BI_RGB, 40},
                                         DepthCase{24, kHandlerDIB, kDb, BI_RGB, 40},
                                         DepthCase{8, kHandlerMSVC, kDc, kCompressionCRAM, 40 + 1024},
                                         DepthCase{16, kHandlerMSVC, kDc, kCompressionCRAM, 40},
                                         DepthCase{24, kHandlerMSVC, kDc, kCompressionCRAM, 40}));

TEST_F(RecordingTest, DefaultsCompressWithMsvcAndAKeyFrameEveryFrame) {
  std::string path = Path("defaults.avi");
  DibFrame f = MakeFrame(8, 8, 24, 0);
  ASSERT_EQ(InitAVIStream(f.header(), path.c_str(), 5), AVIERR_OK);
  const COMPVARS& cv = vrnavi95::CompressionSettings();
  EXPECT_EQ(cv.cbSize, 64);
  EXPECT_EQ(cv.dwFlags, ICMF_COMPVARS_VALID);
  EXPECT_EQ(cv.fccType, ICTYPE_VIDEO);
  EXPECT_EQ(cv.fccHandler, kHandlerMSVC);
  EXPECT_EQ(cv.lKey, 1);
  EXPECT_EQ(cv.lQ, -1);
  EXPECT_TRUE(vrnavi95::Compressing());
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  CloseAVIStream();
  AviMovie m = Read(path);
  EXPECT_EQ(m.format.biCompression, kCompressionCRAM);
  EXPECT_EQ(m.samples.size(), 1u);
}

// The dialog's answers: full frames switch compression off; another codec
// keeps it; Cancel keeps the settings; a codec that cannot be opened shows
// the box and keeps the previous choice.
TEST_F(RecordingTest, CompressorChoices) {
  ClearShownCompressorDialogs();
  parvane::ClearMessageBoxLog();
  ScriptCompressorChoices({CompressorAnswer{kHandlerDIB}, std::nullopt,
                           CompressorAnswer{kHandlerMSVC, 7500, 5}, CompressorAnswer{MakeFourCC('X', 'V', 'I', 'D')}});
  HWND parent = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(SetAVICompressionOptions(parent), 0);
  EXPECT_FALSE(vrnavi95::Compressing());
  EXPECT_EQ(vrnavi95::CompressionSettings().fccHandler, kHandlerDIB);
  EXPECT_EQ(SetAVICompressionOptions(parent), 0);  // Cancel
  EXPECT_EQ(vrnavi95::CompressionSettings().fccHandler, kHandlerDIB);
  EXPECT_FALSE(vrnavi95::Compressing());
  EXPECT_EQ(SetAVICompressionOptions(parent), 0);
  EXPECT_TRUE(vrnavi95::Compressing());
  EXPECT_EQ(vrnavi95::CompressionSettings().lQ, 7500);
  EXPECT_EQ(vrnavi95::CompressionSettings().lKey, 5);
  EXPECT_EQ(vrnavi95::CompressionSettings().hic, nullptr);  // released
  EXPECT_TRUE(parvane::MessageBoxLog().empty());
  EXPECT_EQ(SetAVICompressionOptions(parent), 1);
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].text, "Invalid compressor choice, using previous compressor");
  EXPECT_EQ(parvane::MessageBoxLog()[0].type, MB_OK);
  EXPECT_EQ(vrnavi95::CompressionSettings().fccHandler, kHandlerMSVC);
  EXPECT_EQ(vrnavi95::CompressionSettings().lKey, 5);
  ASSERT_EQ(ShownCompressorDialogs().size(), 4u);
  for (const auto& d : ShownCompressorDialogs()) {
    EXPECT_EQ(d.title, "Compressor Options");
    EXPECT_EQ(d.parent, parent);
  }
}

// Palette changes go into movi before the frame they apply to, under the
// video stream's own number; an 8-bit frame's record has count 0 and 256
// entries, red-green-blue with the no-collapse flag.
TEST_F(RecordingTest, PaletteChangesAreRecordedInPlace) {
  ChooseCompressor(kHandlerDIB);
  std::string path = Path("palette.avi");
  DibFrame f = MakeFrame(8, 8, 8, 0);
  ASSERT_EQ(InitAVIStream(f.header(), path.c_str(), 10), AVIERR_OK);
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  for (int i = 0; i < 256; ++i) f.palette()[i] = RGBQUAD{static_cast<BYTE>(i), 10, 200, 0};
  ASSERT_EQ(ChangePaletteAVIStream(f.header()), AVIERR_OK);
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  CloseAVIStream();
  AviMovie m = Read(path);
  EXPECT_EQ(FourCCs(m), (std::vector<uint32_t>{kDb, MakeFourCC('0', '0', 'p', 'c'), kDb}));
  const AviSample& pc = m.samples[1];
  ASSERT_EQ(pc.size, 4u + 1024u);
  const uint8_t* r = m.bytes.data() + pc.offset;
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2] | r[3], 0);
  EXPECT_EQ(r[4 + 4 * 7 + 0], 200);  // red
  EXPECT_EQ(r[4 + 4 * 7 + 1], 10);
  EXPECT_EQ(r[4 + 4 * 7 + 2], 7);  // blue
  EXPECT_EQ(r[4 + 4 * 7 + 3], 4);
  std::vector<RGBQUAD> pal = m.palette;
  ASSERT_TRUE(ApplyPaletteChange(r, pc.size, &pal));
  EXPECT_EQ(pal[7].rgbBlue, 7);
  EXPECT_EQ(pal[7].rgbRed, 200);
}

struct PaletteCase {
  const char* what;
  DWORD header_size;
  int bits;
  DWORD clr_used;
  HRESULT result;
  size_t entries;  // in the record written
};

class PaletteCounts : public RecordingTest, public testing::WithParamInterface<PaletteCase> {};

// The entry count comes from the header but never exceeds what a record
// holds or the depth allows; a frame without a palette has none to change.
TEST_P(PaletteCounts, BoundedByDepthAndRecord) {
  const PaletteCase& c = GetParam();
  ChooseCompressor(kHandlerDIB);
  std::string path = Path("counts.avi");
  DibFrame rec = MakeFrame(8, 8, 8, 0);
  ASSERT_EQ(InitAVIStream(rec.header(), path.c_str(), 10), AVIERR_OK);
  // A block with room for a full palette behind either header form.
  std::vector<uint32_t> block(16 + 256, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  h->biSize = c.header_size;
  if (c.header_size == 12) {
    auto* b = reinterpret_cast<uint8_t*>(block.data());
    b[10] = static_cast<uint8_t>(c.bits);
    for (int i = 0; i < 256; ++i) b[12 + 3 * i + 2] = static_cast<uint8_t>(i);  // red
  } else {
    h->biBitCount = static_cast<WORD>(c.bits);
    h->biClrUsed = c.clr_used;
    auto* pal = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(block.data()) + 40);
    for (int i = 0; i < 256; ++i) pal[i].rgbRed = static_cast<uint8_t>(i);
  }
  ASSERT_EQ(ChangePaletteAVIStream(h), c.result) << c.what;
  CloseAVIStream();
  AviMovie m = Read(path);
  if (c.result != AVIERR_OK) {
    EXPECT_TRUE(m.samples.empty()) << c.what;
    return;
  }
  ASSERT_EQ(m.samples.size(), 1u) << c.what;
  EXPECT_EQ(m.samples[0].size, 4 + 4 * c.entries) << c.what;
  const uint8_t* r = m.bytes.data() + m.samples[0].offset;
  EXPECT_EQ(r[1], c.entries < 256 ? c.entries : 0u) << c.what;
  EXPECT_EQ(r[4 + 4 * (c.entries - 1)], c.entries - 1) << c.what;  // red of the last entry
}

INSTANTIATE_TEST_SUITE_P(Recording, PaletteCounts,
                         testing::Values(PaletteCase{"1 bit", 40, 1, 0, AVIERR_OK, 2},
                                         PaletteCase{"4 bits", 40, 4, 0, AVIERR_OK, 16},
                                         PaletteCase{"8 bits", 40, 8, 0, AVIERR_OK, 256},
                                         PaletteCase{"8 bits, 20 used", 40, 8, 20, AVIERR_OK, 20},
                                         PaletteCase{"8 bits, 300 used", 40, 8, 300, AVIERR_OK, 256},
                                         PaletteCase{"4 bits, 200 used", 40, 4, 200, AVIERR_OK, 16},
                                         PaletteCase{"core header, 8 bits", 12, 8, 0, AVIERR_OK, 256},
                                         PaletteCase{"24 bits", 40, 24, 0, AVIERR_BADFORMAT, 0},
                                         PaletteCase{"16 bits, 16 used", 40, 16, 16, AVIERR_BADFORMAT, 0}));

// A header whose biSizeImage is 0 (allowed for uncompressed frames) still
// gives whole frames and a buffer size.
TEST_F(RecordingTest, ZeroImageSizeIsComputed) {
  ChooseCompressor(kHandlerDIB);
  std::string path = Path("zero.avi");
  DibFrame f = MakeFrame(10, 6, 24, 0, 0);  // rows of 30 bytes padded to 32
  ASSERT_EQ(InitAVIStream(f.header(), path.c_str(), 10), AVIERR_OK);
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  CloseAVIStream();
  AviMovie m = Read(path);
  ASSERT_EQ(m.samples.size(), 1u);
  EXPECT_EQ(m.samples[0].size, 32u * 6u);
}

TEST_F(RecordingTest, CallsOutOfOrderAreRefused) {
  EXPECT_EQ(CloseAVIStream(), 0);  // nothing open
  DibFrame f = MakeFrame(8, 8, 24, 0);
  EXPECT_EQ(WriteAVIStream(f.header()), AVIERR_BADHANDLE);
  EXPECT_EQ(ChangePaletteAVIStream(f.header()), AVIERR_BADHANDLE);
  EXPECT_EQ(InitAVIStream(f.header(), "/nonexistent/dir/x.avi", 10), AVIERR_FILEOPEN);
  std::string path = Path("second.avi");
  EXPECT_EQ(WriteAVIStream(f.header()), AVIERR_BADHANDLE);
  ChooseCompressor(kHandlerDIB);
  ASSERT_EQ(InitAVIStream(f.header(), path.c_str(), 10), AVIERR_OK);
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  // A second start while recording leaves the first recording whole.
  std::string other = Path("other.avi");
  EXPECT_EQ(InitAVIStream(f.header(), other.c_str(), 10), AVIERR_ERROR);
  EXPECT_NE(access(other.c_str(), F_OK), 0);
  ASSERT_EQ(WriteAVIStream(f.header()), AVIERR_OK);
  // A frame of another size than the recording's.
  DibFrame small = MakeFrame(4, 4, 24, 0);
  EXPECT_EQ(WriteAVIStream(small.header()), AVIERR_BADSIZE);
  EXPECT_EQ(CloseAVIStream(), 0);
  EXPECT_EQ(Read(path).samples.size(), 2u);
  // Headers that give no frame size, and rates that make no stream.
  BITMAPINFOHEADER bad = *f.header();
  bad.biWidth = 0;
  EXPECT_EQ(InitAVIStream(&bad, path.c_str(), 10), AVIERR_BADFORMAT);
  EXPECT_EQ(InitAVIStream(f.header(), path.c_str(), 0), AVIERR_BADPARAM);
  EXPECT_EQ(CloseAVIStream(), 0);
}

TEST_F(RecordingTest, MsvcRefusesFramesItCannotCode) {
  std::string path = Path("odd.avi");
  DibFrame f = MakeFrame(10, 6, 24, 0);  // not whole 4 x 4 blocks
  EXPECT_EQ(InitAVIStream(f.header(), path.c_str(), 10), AVIERR_BADFORMAT);
  // What the failed start opened stays until it is closed: no frame is
  // taken and no other recording starts.
  EXPECT_EQ(WriteAVIStream(f.header()), AVIERR_BADHANDLE);
  DibFrame good = MakeFrame(8, 8, 24, 0);
  EXPECT_EQ(InitAVIStream(good.header(), Path("good.avi").c_str(), 10), AVIERR_ERROR);
  EXPECT_EQ(CloseAVIStream(), 0);
  EXPECT_EQ(InitAVIStream(good.header(), Path("good.avi").c_str(), 10), AVIERR_OK);
  EXPECT_EQ(CloseAVIStream(), 0);
}

struct VersionCase {
  DWORD version;
  int ok;
};
class VersionCheck : public testing::TestWithParam<VersionCase> {};
TEST_P(VersionCheck, NeedsOnePointTen) {
  SetVideoVersion(GetParam().version);
  EXPECT_EQ(IsVFWVersionOK(), GetParam().ok);
  SetVideoVersion(0x010A0000);
}
INSTANTIATE_TEST_SUITE_P(Recording, VersionCheck,
                         testing::Values(VersionCase{0x010A0000, 1}, VersionCase{0x010A0127, 1},
                                         VersionCase{0x0109FFFF, 0}, VersionCase{0x01000000, 0},
                                         VersionCase{0x02000000, 1}, VersionCase{0, 0}));

// The deliverable exports every function by its plain name.
TEST(Module, ExportsEveryFunction) {
  void* m = dlopen(PARVANE_BIN_DIR "/VRNAVI95.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr) << dlerror();
  for (const char* name :
       {"AnimationWindowCreate", "AnimationWindowOpen", "AnimationWindowClose", "AnimationWindowDestroy",
        "AnimationWindowSetPalette", "AnimationWindowGetPalette", "AnimationWindowRealize",
        "AnimationWindowChangeStyles", "MCIWindowCreate", "MCIWindowOpen", "MCIWindowClose", "MCIWindowQuit",
        "IsVFWVersionOK", "SetAVICompressionOptions", "InitAVIStream", "WriteAVIStream",
        "ChangePaletteAVIStream", "CloseAVIStream"})
    EXPECT_NE(dlsym(m, name), nullptr) << name;
  dlclose(m);
}

}  // namespace
