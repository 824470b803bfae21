// ffprobe on a recording made now (label reference: skipped without ffprobe).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "animation/tests/samples.h"

namespace {

// Returns what the command writes to standard output, or an empty string if it can't be started.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(Probe, FfprobeCountsTheFrames) {
  // A nonzero status means ffprobe couldn't be run, so the test is skipped instead of failing.
  if (system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
  for (const animtest::Sample& s : animtest::Samples()) {
    std::string path = testing::TempDir() + "probe_" + std::to_string(getpid()) + "_" + s.name + ".avi";
    vrnavi95::ResetForTesting();
    ASSERT_EQ(animtest::RecordSample(s, path), AVIERR_OK);
    // With -count_frames ffprobe reads the stream through and counts, so the 10 expected below
    // doesn't rest on the file header's own total.
    std::string out = RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                          "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(out, "64,48,15/1,10\n") << s.name;
    std::remove(path.c_str());
  }
}

}  // namespace
