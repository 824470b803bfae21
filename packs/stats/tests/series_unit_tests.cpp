// The smoothers, prediction and wavelets in process, over the fake bridge:
// the running-line windows, and a user break at every poll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <functional>
#include <random>
#include <vector>

#include "packs/stats/descriptive/descriptive.h"
#include "packs/stats/fitting/genfit.h"
#include "packs/stats/prediction/predict.h"
#include "packs/stats/smoothing/smoothing.h"
#include "packs/stats/tests/fake_bridge.h"
#include "packs/stats/wavelets/wavelets.h"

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

// A clock that moves 600 ms whenever it is read, so every poll asks.
class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    parvane::SetClock(&clock_);
  }
  void TearDown() override {
    parvane::SetClock(nullptr);
    fake::Reset();
  }
  // Runs the call once to count its polls, then breaks at each in turn.
  void EveryPoll(const std::function<PackErrorCode(RealVector*)>& call, uint64_t at_least) {
    Install();
    RealVector r{0, nullptr};
    PackErrorCode e;
    {
      fake::TrapScope traps;
      e = call(&r);
    }
    ASSERT_EQ(e, 0u);
    FreeResultVector(&r);
    const uint64_t polls = fake::S().polls;
    EXPECT_GE(polls, at_least);
    for (uint64_t k = 1; k <= polls; ++k) {
      Install();
      fake::S().break_at_poll = k;
      RealVector v{0, nullptr};
      {
        fake::TrapScope traps;
        e = call(&v);
      }
      EXPECT_EQ(e, PackError(0, kMsgInterrupted)) << "poll " << k;
      EXPECT_EQ(v.data, nullptr);
      EXPECT_TRUE(fake::S().live.empty()) << "poll " << k;
    }
  }
  void Install() {
    fake::Reset();
    if (table_) g_bridge = table_;
  }
  fake::RushingClock clock_;
  const BridgeTable* table_ = nullptr;
};

std::vector<double> Wiggle(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(i * 0.7) + 0.1 * i;
  return v;
}

TEST_F(Interrupts, KsmoothAsksOncePerPoint) {
  std::vector<double> x = Wiggle(6), y = Wiggle(6);
  RealVector vx{6, x.data()}, vy{6, y.data()};
  const double bw = 2;
  EveryPoll([&](RealVector* r) { return KernelSmoothEntry(r, &vx, &vy, &bw); }, 6);
}

TEST_F(Interrupts, MedsmoothAsksBetweenWindows) {
  std::vector<double> v = Wiggle(5000);
  RealVector vv{5000, v.data()};
  EveryPoll([&](RealVector* r) { return MedianSmooth(r, &vv, 7, 100); }, 4);
}

TEST_F(Interrupts, PredictAsksWhileScanningEstimatingAndForecasting) {
  std::vector<double> v = Wiggle(8);
  RealVector vv{8, v.data()};
  EveryPoll([&](RealVector* r) { return Predict(r, &vv, 3, 4, 100); }, 7 + 3 + 4);
}

TEST_F(Interrupts, ConstantSeriesAsksOnlyWhileScanning) {
  std::vector<double> v(5, 2.0);
  RealVector vv{5, v.data()};
  EveryPoll([&](RealVector* r) { return Predict(r, &vv, 2, 9, 100); }, 4);
}

TEST_F(Interrupts, WaveletsAskBeforeEveryStep) {
  std::vector<double> v = Wiggle(64);
  RealVector vv{64, v.data()};
  for (int direction : {+1, -1})
    EveryPoll([&](RealVector* r) { return WaveletTransform(r, &vv, direction, &Daubechies4Step, 100); }, 5);
}

// The model a0 + a1 x evaluated as the bridge would: (x, a) in, the value
// and its two derivatives into the caller's vector.
int32_t EvaluateLine(void*, void* result, ...) {
  va_list ap;
  va_start(ap, result);
  const double x = *va_arg(ap, const double*);
  const RealVector* a = va_arg(ap, const RealVector*);
  va_end(ap);
  RealVector* r = static_cast<RealVector*>(result);
  if (r->length != 3 || a->length != 2) return 0;
  r->data[0] = a->data[0] + a->data[1] * x;
  r->data[1] = 1;
  r->data[2] = x;
  return 1;
}

TEST_F(Interrupts, GenfitAsksWhileScanningBetweenRoundsAndInTheElimination) {
  static BridgeTable table = fake::MakeTable();
  table.TabulonEvaluatePrealloc = &EvaluateLine;
  table_ = &table;
  std::vector<double> x{0, 1, 2, 3, 4, 5}, y{1.1, 2.9, 5.2, 7.1, 8.8, 11.2}, a0{0, 0};
  RealVector vx{6, x.data()}, vy{6, y.data()}, va{2, a0.data()};
  EveryPoll([&](RealVector* r) { return GeneralFit(r, &vx, &vy, &va, nullptr, 1e-3, OwnMessages{100}); }, 5 + 1 + 2);
}

}  // namespace
