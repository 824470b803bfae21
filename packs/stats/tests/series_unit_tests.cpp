// The smoothers in process, over the fake bridge: the running-line windows
// and the running median's windows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "packs/stats/descriptive/descriptive.h"
#include "packs/stats/smoothing/smoothing.h"
#include "packs/stats/tests/fake_bridge.h"

namespace {

using namespace vornp1;

// A spike of 1 at one point among zeros: the running line is nonzero
// exactly where the window holds the spike.
struct WindowCase {
  const char* name;
  int32_t n;
  double span;
  int32_t spike;  // 1-based
  int32_t touched;
};

class RunningLine : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RunningLine, WindowSpansTheRightPoints) {
  const WindowCase& c = GetParam();
  std::vector<double> x(c.n + 1), y(c.n + 1, 0.0), w(c.n + 1, 1.0), smo(c.n + 1), acvr(c.n + 1);
  for (int32_t j = 1; j <= c.n; ++j) x[j] = j;
  y[c.spike] = 1;
  RunningLineSmooth(c.n, x.data(), y.data(), w.data(), c.span, true, 1e-6, smo.data(), acvr.data());
  int32_t touched = 0;
  // Removing the spike from the running sums leaves rounding residue only.
  for (int32_t j = 1; j <= c.n; ++j) touched += std::fabs(smo[j]) > 1e-9;
  EXPECT_EQ(touched, c.touched);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, RunningLine,
    ::testing::Values(
        // 100 points: half-widths 3 (tweeter), 10 (midrange), 25 (woofer).
        WindowCase{"tweeter_7_points", 100, 0.05, 50, 7}, WindowCase{"midrange_21_points", 100, 0.2, 50, 21},
        // A spike at the first point stays in the first window until the
        // window starts to move, past the half-width.
        WindowCase{"woofer_first_window_51", 100, 0.5, 1, 26}, WindowCase{"tweeter_first_window", 100, 0.05, 1, 4},
        WindowCase{"half_width_at_least_2", 100, 0.001, 50, 5},
        // Fewer points than one window: one window of all of them.
        WindowCase{"three_points_one_window", 3, 0.05, 2, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The running median against the median of each window taken on its own,
// with ties, infinities and NaN among the data.
TEST(RunningMedian, IsTheMedianOfEveryWindow) {
  fake::Reset();
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> value(-20, 20);
  std::vector<double> v(700);
  for (double& x : v) x = value(gen);
  v[100] = v[101] = INFINITY;
  v[300] = -INFINITY;
  v[500] = NAN;
  RealVector vv{700, v.data()};
  for (int32_t span : {1, 3, 5, 9, 31, 99, 255, 697}) {
    RealVector r{0, nullptr};
    {
      fake::TrapScope traps;
      ASSERT_EQ(MedianSmooth(&r, &vv, span, 100), 0u);
    }
    const int32_t h = (span - 1) / 2;
    for (int32_t i = 0; i < 700; ++i) {
      double want = v[i];
      if (i >= h && i < 700 - h) {
        std::vector<double> w(v.begin() + i - h, v.begin() + i + h + 1);
        double* column = w.data();
        PackArray a{uint32_t(span), 1, &column, nullptr};
        ASSERT_EQ(MedianOfArray(&want, &a), 0u);
      }
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(r.data[i])) << "span " << span << " at " << i;
      } else {
        EXPECT_EQ(r.data[i], want) << "span " << span << " at " << i;
      }
    }
    FreeResultVector(&r);
  }
  EXPECT_TRUE(fake::S().live.empty());
}

}  // namespace
