// cvar, corr, var, stdev, Var, Stdev and median through the bridge.
#include <cmath>
#include <limits>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct MedianCase {
  const char* name;
  Value a;
  double expected;
};

class MedianValues : public Bridge, public ::testing::WithParamInterface<MedianCase> {};

TEST_P(MedianValues, MiddleElementOrMeanOfTheTwo) {
  const MedianCase& c = GetParam();
  const double m = Ok("median", {c.a}).real();
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(m));
  else
    EXPECT_EQ(m, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Median, MedianValues,
    ::testing::Values(MedianCase{"odd", Col({3, 1, 2}), 2}, MedianCase{"even", Col({4, 1, 3, 2}), 2.5},
                      MedianCase{"one", Value(7.0), 7}, MedianCase{"matrix", Rows({{9, 1, 5}, {2, 8, 3}}), 4},
                      MedianCase{"ties", Col({2, 2, 1, 2}), 2},
                      MedianCase{"infinities", Col({-kInf, 1, kInf}), 1},
                      MedianCase{"opposite_infinities", Col({-kInf, kInf}), kNaN},
                      MedianCase{"nan_anywhere", Col({1, kNaN, 3, 2, 0}), kNaN},
                      MedianCase{"huge_pair", Col({1.6e308, 1.7e308}), 1.6e308 / 2 + 1.7e308 / 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, MedianOfManyElementsMatchesASortedCopy) {
  std::vector<double> v(10001);
  uint64_t s = 12345;
  for (double& x : v) x = double((s = s * 6364136223846793005u + 1442695040888963407u) >> 40);
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Ok("median", {Col(v)}).real(), sorted[5000]);
  v.pop_back();
  sorted = v;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Ok("median", {Col(v)}).real(), (sorted[4999] + sorted[5000]) / 2);
}

TEST_F(Bridge, MedianAllocationFailureLeavesNothing) { SweepAllocations("median", {Col({3, 1, 2, 5})}); }

}  // namespace
}  // namespace summary
