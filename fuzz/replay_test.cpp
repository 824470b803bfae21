// Runs every fuzz target's entry over its committed corpus and crash
// reproducers, so that a plain build re-checks them on every run. Each
// target's source is compiled with its entry renamed (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Entry = int (*)(const uint8_t*, size_t);

#define FUZZ_TARGET(name) extern "C" int FuzzEntry_##name(const uint8_t*, size_t);
#include "fuzz_targets.inc"  // generated: the targets this build has
#undef FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  Entry entry;
};

const Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, &FuzzEntry_##name},
#include "fuzz_targets.inc"  // generated: the targets this build has
#undef FUZZ_TARGET
};

struct Case {
  const Target* target;
  std::filesystem::path file;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.target->name << " " << c.file.string(); }

std::vector<Case> AllCases() {
  namespace fs = std::filesystem;
  std::vector<Case> cases;
  for (const Target& t : kTargets) {
    for (const char* kind : {"corpus", "crashes"}) {
      fs::path dir = fs::path(PARVANE_SOURCE_DIR) / "fuzz" / kind / t.name;
      std::error_code ec;
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (auto& f : files) cases.push_back({&t, f});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.target->name) + "_" +
                     info.param.file.parent_path().parent_path().filename().string() + "_" +
                     info.param.file.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class Replay : public ::testing::TestWithParam<Case> {};

// The entry aborts on a failed check and crashes on a fault; either fails
// the test.
TEST_P(Replay, RunsCleanly) {
  std::ifstream in(GetParam().file, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().file;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(GetParam().target->entry(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, ::testing::ValuesIn(AllCases()), CaseName);

// A target whose corpus went missing would otherwise pass by running nothing.
TEST(ReplayCorpus, EveryTargetHasInputs) {
  auto cases = AllCases();
  for (const Target& t : kTargets)
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.target == &t; }))
        << t.name;
}

}  // namespace
