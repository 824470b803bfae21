// The bridge loaded by `tabulon`: its --list shows the functions of the
// packs the bridge found, and a pack's message reaches the worksheet.
#include "scenario.h"

namespace bridge_test {
namespace {

std::pair<int, std::string> RunTabulon(const std::vector<std::string>& args) {
  engine_testing::TabulonResult r = engine_testing::RunTabulon(args);
  return {r.status, r.out};
}

TEST(TabulonTest, ListShowsThePackFunctions) {
  if (!fs::exists(BinDir() / "tabulon")) GTEST_SKIP() << "tabulon is not built";
  Scenario s({"pack5", "emptypack"});
  auto [status, out] = RunTabulon({"--dir", s.dir().string(), "--list"});
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("five_fail(params)"), std::string::npos) << out;
  EXPECT_NE(out.find("five_offset(m,x)"), std::string::npos) << out;
  EXPECT_NE(out.find("offset 3"), std::string::npos) << out;
  auto [fail_status, fail_out] = RunTabulon({"--dir", s.dir().string(), "--json", "five_fail(2, 0)"});
  EXPECT_EQ(fail_status, 1);
  EXPECT_EQ(fail_out, "{\"error\": \"five two\", \"argument\": 0}\n");
}

}  // namespace
}  // namespace bridge_test
