// loess and interp as the worksheet reaches them, through the engine and
// the bridge: every refused allocation and every user break of a fit and
// of an evaluation ends the call with its message and balanced memory;
// tabulon prints a fit's value and an extrapolation's error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hosts/engine/testing/testing.h"
#include "platform/base/clock.h"

namespace {

using engine::Value;

// Every read of the clock moves it 600 ms, so every poll of the pack
// reaches the engine.
class RushingClock : public parvane::Clock {
 public:
  RushingClock() { parvane::SetClock(this); }
  ~RushingClock() override { parvane::SetClock(nullptr); }
  uint64_t TickMilliseconds() override { return ms_ += 600; }
  std::time_t Now() override { return 0; }

 private:
  uint64_t ms_ = 1000;
};

std::vector<double> Fraction(size_t n, double step) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::fmod(double(i + 1) * step, 1.0);
  return v;
}

class LoessBridge : public engine_testing::EngineTest {
 protected:
  void SetUp() override { ASSERT_NE(Load(engine_testing::BinDir() / "vorndll.so"), nullptr); }

  // The bridge blames the argument it was copying when its own request
  // fails; the pack blames none.
  static std::function<void(const engine::CallResult&, uint64_t)> Expect(const char* text, bool any_argument) {
    return [=](const engine::CallResult& r, uint64_t k) {
      ASSERT_TRUE(r.error.has_value()) << k;
      EXPECT_EQ(r.error->text, text) << k;
      if (!any_argument) {
        EXPECT_EQ(r.error->argument, 0) << k;
      }
    };
  }
  void SweepBoth(const std::function<engine::CallResult()>& call) {
    engine_testing::Sweep<engine_testing::AllocationFailure>(engine(), call, Expect("not enough memory", true));
    RushingClock clock;
    engine_testing::Sweep<engine_testing::UserBreak>(engine(), call, Expect("interrupted", false));
  }
};

TEST_F(LoessBridge, FitOfOnePredictorFailsCleanlyEverywhere) {
  const std::vector<double> x = Fraction(60, 0.6180339887498949), y = Fraction(60, 0.4142135623730951);
  SweepBoth([&] { return Call("loess", {engine::Matrix::Column(x), engine::Matrix::Column(y), 0.7}); });
}

TEST_F(LoessBridge, FitOfTwoPredictorsFailsCleanlyEverywhere) {
  const std::vector<double> a = Fraction(50, 0.6180339887498949), b = Fraction(50, 0.7320508075688772),
                            y = Fraction(50, 0.4142135623730951);
  std::vector<double> x = a;
  x.insert(x.end(), b.begin(), b.end());
  SweepBoth([&] { return Call("loess", {engine::Matrix::Real(50, 2, x), engine::Matrix::Column(y), 0.8}); });
}

TEST_F(LoessBridge, InterpFailsCleanlyEverywhere) {
  const std::vector<double> x = Fraction(60, 0.6180339887498949), y = Fraction(60, 0.4142135623730951);
  const Value mx = engine::Matrix::Column(x), my = engine::Matrix::Column(y);
  engine::CallResult fit = Call("loess", {mx, my, 0.7});
  ASSERT_TRUE(fit.ok);
  const Value vs = *fit.value;
  SweepBoth([&] { return Call("interp", {vs, mx, my, 0.5}); });
}

TEST(LoessTabulon, FitsEvaluatesAndRefusesToExtrapolate) {
  const std::string x = "x := [0.1; 0.25; 0.3; 0.42; 0.5; 0.61; 0.7; 0.83; 0.9; 0.97]";
  const std::string y = "y := [1.2; 1.9; 2.1; 2.8; 3.0; 3.4; 3.3; 3.9; 4.4; 4.1]";
  engine_testing::TabulonResult ok = engine_testing::RunTabulon({x, y, "v := loess(x, y, 0.9)", "interp(v, x, y, 0.5)"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("3.03429911592"), std::string::npos) << ok.out;
  engine_testing::TabulonResult bad = engine_testing::RunTabulon({x, y, "v := loess(x, y, 0.9)", "interp(v, x, y, 1.2)"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("loess cannot extrapolate (argument 4)"), std::string::npos) << bad.err;
}

}  // namespace
