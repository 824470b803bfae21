// The recordings as an outside player reads them. ffmpeg_reference.csv is
// what tools/avi_reference.sh found (ffprobe and ffmpeg on the sample
// recordings); the recordings made now must be those it examined.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include "animation/tests/samples.h"

namespace {

// Returns the rows keyed by their first cell, leaving out blank lines, # comments and the heading.
// An empty last cell is dropped by getline: "a,b," gives two cells, which the test's check for 10
// would catch.
std::map<std::string, std::vector<std::string>> ReadReference() {
  std::ifstream in(PARVANE_SOURCE_DIR "/animation/tests/data/ffmpeg_reference.csv");
  std::map<std::string, std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("name,", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
    rows[cells[0]] = cells;
  }
  return rows;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Reference : public testing::TestWithParam<animtest::Sample> {};

TEST_P(Reference, PlayerReadsTheRecordingAsMade) {
  const animtest::Sample& s = GetParam();
  auto rows = ReadReference();
  // Uses count first because rows[] would insert an empty row for an unknown name.
  ASSERT_TRUE(rows.count(s.name)) << "no reference for " << s.name << ": run tools/avi_reference.sh";
  const auto& r = rows[s.name];
  ASSERT_EQ(r.size(), 10u);
  std::string path = testing::TempDir() + "ref_" + std::to_string(getpid()) + "_" + s.name + ".avi";
  vrnavi95::ResetForTesting();
  ASSERT_EQ(animtest::RecordSample(s, path), AVIERR_OK);
  // The bytes are read before the file is removed, so a failed check below leaves no recording
  // behind.
  std::vector<uint8_t> bytes = ReadAll(path);
  std::remove(path.c_str());
  char crc[16];
  // Eight lower-case hex digits with leading zeros; the reference holds the checksum as text, so
  // the form must match exactly.
  std::snprintf(crc, sizeof crc, "%08lx", crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  // The remaining columns describe the file that was examined earlier. They say something about
  // this recording only while the checksums agree.
  EXPECT_EQ(r[1], crc) << "the recording changed: run tools/avi_reference.sh";
  bool msvc = s.handler == kHandlerMSVC;
  EXPECT_EQ(r[2], msvc ? "msvideo1" : "rawvideo");
  EXPECT_EQ(r[3], std::to_string(animtest::kSampleWidth));
  EXPECT_EQ(r[4], std::to_string(animtest::kSampleHeight));
  EXPECT_EQ(r[5], std::to_string(animtest::kSampleRate) + "/1");
  EXPECT_EQ(r[6], std::to_string(animtest::kSampleFrames));
  EXPECT_EQ(r[7], std::to_string(animtest::kSampleFrames));
  // Full frames and the 8-bit codec on these pictures are exact; 16-bit
  // 'msvc' is lossy.
  if (!msvc || s.bits == 8)
    EXPECT_EQ(r[8], "0");
  else
    EXPECT_GE(std::stod(r[9]), 30.0);
}

// Each case is named after its sample, so sample names must be unique and use only characters that
// gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Animation, Reference, testing::ValuesIn(animtest::Samples()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
