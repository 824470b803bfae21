// The image functions as the worksheet reaches them: the engine loads the
// bridge, the bridge loads efi/vornp1.so; messages, blamed arguments, the
// engine's memory after failures and interrupts.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "image_test_util.h"

namespace {

using namespace imagetest;
using engine::Value;

// Drives the image functions by worksheet name through the engine fixture and checks what comes
// back: result matrix, error text, blamed argument and the engine's count of live blocks. Tests
// start from a freshly loaded library held by the shared fixture, and two parameterised suites
// reuse that fixture, one for successful reads and one for refused files. Expected matrices come
// from running the decoder directly, so a mismatch points at the path between worksheet and
// decoder. The remaining tests cover writing, refused allocations and interrupts, including what
// is left on disk and which descriptors stay open.
const fs::path kBin = PARVANE_BIN_DIR;

// Iterating the folder itself needs a descriptor, which is counted too. Since each call includes
// it once, two counts can be compared with each other, but a single count is not the exact number
// held elsewhere.
size_t OpenDescriptors() {
  size_t n = 0;
  for (auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

class Images : public engine_testing::EngineTest {
 protected:
  // A fatal assertion here makes GoogleTest skip the test body, so the tests can use lib_ without
  // checking it for null.
  void SetUp() override {
    lib_ = Load(kBin / "vorndll.so");
    ASSERT_NE(lib_, nullptr);
  }
  // Builds a real matrix with the same value in each cell. The cast widens the product before
  // multiplying, so rows times cols is not computed in 32 bits.
  static engine::Matrix Packed(uint32_t rows, uint32_t cols, double v) {
    return engine::Matrix::Real(rows, cols, std::vector<double>(static_cast<size_t>(rows) * cols, v));
  }
  engine::Library* lib_ = nullptr;
};

TEST_F(Images, AllEighteenAreRegistered) {
  for (const char* name : {"READBMP", "READ_IMAGE", "READRGB", "READ_RED", "READ_GREEN", "READ_BLUE", "READ_HLS",
                           "READ_HLS_HUE", "READ_HLS_LIGHT", "READ_HLS_SAT", "READ_HSV", "READ_HSV_HUE",
                           "READ_HSV_SAT", "READ_HSV_VALUE", "WRITEBMP", "WRITERGB", "WRITE_HLS", "WRITE_HSV"})
    EXPECT_GE(lib_->Find(name), 0) << name;
}

// The plane number indexes the decoder's three planes under the given model, so both must match
// the function. READ_HLS_LIGHT, for instance, is plane 1 of kHls, while READ_HSV_VALUE is plane 2
// of kHsv.
struct ReadCase {
  const char* function;
  int plane;       // -1: all three side by side
  Model model;
};

class Readers : public Images, public ::testing::WithParamInterface<ReadCase> {};

// Each reader's matrix against the decoder's planes, through the bridge,
// with nothing of the engine's memory left held.
TEST_P(Readers, GiveTheirPlanes) {
  const ReadCase& k = GetParam();
  for (const char* file : {"bmp24.bmp", "interlaced.gif", "baseline.jpg", "pcx8.pcx", "type10_top.tga"}) {
    Planes* want = nullptr;
    ASSERT_EQ(Decode(Data(file), k.model, &want), 0);
    // Takes ownership straight after the successful decode, because a fatal assertion further down
    // returns from the test early and would otherwise leak the planes.
    std::unique_ptr<Planes> own(want);
    engine::CallResult r = Call(k.function, {Value(Data(file).string())});
    ASSERT_TRUE(r.ok) << k.function << " " << file << (r.error ? ": " + r.error->text : "");
    const engine::Matrix& m = r.value->matrix();
    const uint32_t n = static_cast<uint32_t>(want->cols);
    ASSERT_EQ(m.rows, static_cast<uint32_t>(want->rows));
    // A packed result holds its three planes next to each other, so it is three times as wide as
    // the picture; a single-plane result has the picture's own width.
    ASSERT_EQ(m.cols, k.plane < 0 ? 3 * n : n);
    for (uint32_t c = 0; c < m.cols; ++c)
      for (uint32_t row = 0; row < m.rows; ++row) {
        // For a packed result the column gives both plane and picture column. With n = 10, column
        // 23 is plane 2, picture column 3.
        const int plane = k.plane < 0 ? static_cast<int>(c / n) : k.plane;
        ASSERT_EQ(m.at(row, c), want->at(plane, static_cast<int32_t>(row), static_cast<int32_t>(c % n)))
            << k.function << " " << file << " " << row << "," << c;
      }
    // Checked while r still holds the result, so the returned matrix itself must not count as a
    // live engine block.
    EXPECT_EQ(engine_->LiveBlocks(), 0u);
  }
}

// The last argument names each instance after its function. GoogleTest requires these names to be
// unique, so a function can appear only once in this list.
INSTANTIATE_TEST_SUITE_P(
    Functions, Readers,
    ::testing::Values(ReadCase{"READ_IMAGE", 0, Model::kGrey}, ReadCase{"READRGB", -1, Model::kRgb},
                      ReadCase{"READ_RED", 0, Model::kRgb}, ReadCase{"READ_GREEN", 1, Model::kRgb},
                      ReadCase{"READ_BLUE", 2, Model::kRgb}, ReadCase{"READ_HLS", -1, Model::kHls},
                      ReadCase{"READ_HLS_HUE", 0, Model::kHls}, ReadCase{"READ_HLS_LIGHT", 1, Model::kHls},
                      ReadCase{"READ_HLS_SAT", 2, Model::kHls}, ReadCase{"READ_HSV", -1, Model::kHsv},
                      ReadCase{"READ_HSV_HUE", 0, Model::kHsv}, ReadCase{"READ_HSV_SAT", 1, Model::kHsv},
                      ReadCase{"READ_HSV_VALUE", 2, Model::kHsv}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.function); });

struct ErrorCase {
  const char* name;
  const char* function;
  std::vector<uint8_t> file;  // written to the folder as "f.<ext>"; empty: no file
  const char* ext;
  const char* text;
  int32_t argument;
};

class Errors : public Images, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, NameTheMessageAndTheArgument) {
  const ErrorCase& k = GetParam();
  TempDir dir;
  const fs::path p = dir / (std::string("f.") + k.ext);
  // With an empty byte list nothing is written, so the path points to a missing file inside an
  // existing folder.
  if (!k.file.empty()) WriteBytes(p, k.file);
  engine::CallResult r = Call(k.function, {Value(p.string())});
  ASSERT_FALSE(r.ok);
  // Fatal, since the lines below dereference the optional error.
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, k.text);
  EXPECT_EQ(r.error->argument, k.argument);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// n has to stay below the fixture's size to cut anything; a larger n would make resize append zero
// bytes instead.
std::vector<uint8_t> Prefix(const char* fixture, size_t n) {
  std::vector<uint8_t> b = Bytes(Data(fixture));
  b.resize(n);
  return b;
}

// A GIF of 65535 x 65535 pixels in a few bytes.
std::vector<uint8_t> HugeGif() {
  // The logical screen is declared as 1 x 1, while the image descriptor after the comma carries
  // the four 0xFF bytes for 65535 x 65535. The size to be refused therefore comes from the
  // descriptor, not from the screen.
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 1, 4, 0,
          ';'};
}

// The expected text depends on the format: the cut bitmap reports a corrupted file, the other cut
// files a truncated one. The GIF given to READBMP is a whole file, refused for its format alone.
// Each case blames argument 1, the path.
INSTANTIATE_TEST_SUITE_P(
    Files, Errors,
    ::testing::Values(ErrorCase{"Missing", "READ_IMAGE", {}, "bmp", "file not found", 1},
                      ErrorCase{"GifForReadbmp", "READBMP", Bytes(Data("plain.gif")), "gif",
                                "unrecognized image format", 1},
                      ErrorCase{"Text", "READRGB", std::vector<uint8_t>(40, 'x'), "txt", "unrecognized image format", 1},
                      ErrorCase{"CutBitmap", "READ_RED", Prefix("bmp24.bmp", 200), "bmp", "corrupted file", 1},
                      ErrorCase{"CutGif", "READ_HLS", Prefix("plain.gif", 230), "gif", "truncated file", 1},
                      ErrorCase{"CutJpeg", "READ_IMAGE", Prefix("baseline.jpg", 400), "jpg", "truncated file", 1},
                      ErrorCase{"CutPcx", "READ_HSV", Prefix("pcx24.pcx", 300), "pcx", "truncated file", 1},
                      ErrorCase{"CutTarga", "READ_BLUE", Prefix("type2_top.tga", 100), "tga", "truncated file", 1},
                      ErrorCase{"HugeGif", "READRGB", HugeGif(), "gif", "array bounds exceeded", 1}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(Images, HugeHeaderAsksTheEngineForNothing) {
  TempDir dir;
  WriteBytes(dir / "huge.gif", HugeGif());
  // Taken just before the call, so the comparison covers this call alone. An unchanged count shows
  // that the size is refused before a result matrix is requested, not after a failed request.
  const uint64_t before = engine_->AllocationRequests();
  EXPECT_FALSE(Call("READ_IMAGE", {Value((dir / "huge.gif").string())}).ok);
  EXPECT_EQ(engine_->AllocationRequests(), before);
}

TEST_F(Images, WritersReadBack) {
  TempDir dir;
  engine::Matrix m = Packed(2, 6, 0);
  // The twelve values run from 0 to 220 in steps of 20, whole numbers within a byte, so storing
  // them loses nothing and the comparison can be exact.
  for (size_t i = 0; i < m.re.size(); ++i) m.re[i] = static_cast<double>(i * 20);
  const std::string f = (dir / "w.bmp").string();
  ASSERT_TRUE(Call("WRITERGB", {Value(f), Value(m)}).ok);
  engine::CallResult r = Call("READRGB", {Value(f)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, m.re);
  // Writes to the same path again, so this also covers replacing an existing file, here a colour
  // bitmap by a grey one.
  ASSERT_TRUE(Call("WRITEBMP", {Value(f), Value(Packed(3, 4, 77))}).ok);
  r = Call("READBMP", {Value(f)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, std::vector<double>(12, 77));
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

TEST_F(Images, WriterRefusesAnUnpackedMatrix) {
  TempDir dir;
  // Ten columns cannot be split into three planes of equal width, which is the only thing wrong
  // with this call.
  engine::CallResult r = Call("WRITERGB", {Value((dir / "w.bmp").string()), Value(Packed(4, 10, 1))});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "not a packed image matrix");
  EXPECT_EQ(r.error->argument, 2);
  EXPECT_FALSE(fs::exists(dir / "w.bmp"));
}

// Every allocation request refused in turn: the call fails with "not enough
// memory" or succeeds, and the engine's memory stays balanced.
TEST_F(Images, AllocationFailureAtEachRequestLeavesNothing) {
  for (const char* file : {"bmp8.bmp", "progressive.jpg", "interlaced.gif"}) {
    // Adds the file name to failures reported from inside the sweep, which would otherwise not say
    // which fixture was being read.
    SCOPED_TRACE(file);
    engine_testing::Sweep<engine_testing::AllocationFailure>(
        engine(), [&] { return Call("READ_HSV", {Value(Data(file).string())}); },
        [&](const engine::CallResult& r, uint64_t) {
          ASSERT_FALSE(r.ok);
          EXPECT_EQ(Error(r).second, 0);
          EXPECT_EQ(r.error->text, "not enough memory");
        });
  }
}

// The pack asks the engine at most every 500 ms, hence the pauses.
TEST_F(Images, InterruptedReadClosesItsFile) {
  // Counted before the call as the baseline for the last check, which would show a file left open
  // by the interrupted read.
  const size_t fds = OpenDescriptors();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Set after the pause, so that the first poll, the one that reports the break, falls within the
  // read below.
  engine_->BreakAtPoll(1);
  engine::CallResult r = Call("READ_IMAGE", {Value(Data("baseline.jpg").string())});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "interrupted");
  EXPECT_EQ(r.error->argument, 1);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
  EXPECT_EQ(OpenDescriptors(), fds);
}

TEST_F(Images, InterruptedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir / "w.bmp", old);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  engine_->BreakAtPoll(1);
  engine::CallResult r = Call("WRITEBMP", {Value((dir / "w.bmp").string()), Value(Packed(3, 3, 5))});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "interrupted");
  // An interrupted write blames no argument and gives 0, unlike the interrupted read, which blames
  // argument 1.
  EXPECT_EQ(r.error->argument, 0);
  EXPECT_EQ(Bytes(dir / "w.bmp"), old);
  // Counts each entry in the folder. One entry means that only the old w.bmp is there, with no
  // partly written file beside it.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
