// genfit through the engine and the bridge: the model is a worksheet
// function value that the pack evaluates through the bridge, and that may
// itself call genfit.
#include <functional>
#include <limits>

#include "packs/stats/tests/series_fixture.h"

namespace series {
namespace {

using ModelFn = std::function<std::vector<double>(double x, const std::vector<double>& a)>;

// A worksheet function F(x, a) -> (value, derivatives).
Value Model(ModelFn f) {
  return Value(engine::MakeFunction(
      2, [f](const std::vector<Value>& args) { return Col(f(args[0].real(), args[1].matrix().re)); }, "F"));
}

std::vector<double> Exponential(double x, const std::vector<double>& a) {
  const double e = std::exp(-a[1] * x);
  return {a[0] * e + a[2], e, -a[0] * x * e, 1};
}

std::vector<double> DampedCosine(double x, const std::vector<double>& a) {
  const double e = std::exp(-a[1] * x), c = std::cos(a[2] * x), s = std::sin(a[2] * x);
  return {a[0] * e * c + a[3], e * c, -a[0] * x * e * c, -a[0] * x * e * s, 1};
}

class Genfit : public Bridge {};

struct FitCase {
  const char* name;
  ModelFn model;
};

class CurveFitReference : public Bridge, public ::testing::WithParamInterface<FitCase> {};

// With a tolerance far below the default, both methods stop at the same
// least-squares minimum.
TEST_P(CurveFitReference, FindsScipysParameters) {
  const auto& c = FitReference().at(GetParam().name);
  engine_->SetTolerance(1e-12);
  const std::vector<double> got =
      OkColumn("genfit", {Col(c.at("x")), Col(c.at("y")), Col(c.at("a0")), Model(GetParam().model)});
  const std::vector<double>& want = c.at("params");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-7 * (1 + std::fabs(want[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(Scipy, CurveFitReference,
                         ::testing::Values(FitCase{"exp_decay", Exponential}, FitCase{"exp_growth", Exponential},
                                           FitCase{"damped_cosine", DampedCosine}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Genfit, DefaultToleranceStopsNearTheMinimum) {
  const auto& c = FitReference().at("exp_decay");
  const std::vector<double> got =
      OkColumn("genfit", {Col(c.at("x")), Col(c.at("y")), Col(c.at("a0")), Model(Exponential)});
  const std::vector<double>& want = c.at("params");
  ASSERT_EQ(got.size(), want.size());  // the parameters only, no covariance
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.05 * (1 + std::fabs(want[i]))) << i;
}

TEST_F(Genfit, ZeroToleranceStopsAfterTenFailedSteps) {
  const auto& c = FitReference().at("exp_decay");
  engine_->SetTolerance(0);
  const std::vector<double> got =
      OkColumn("genfit", {Col(c.at("x")), Col(c.at("y")), Col(c.at("a0")), Model(Exponential)});
  const std::vector<double>& want = c.at("params");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-7 * (1 + std::fabs(want[i]))) << i;
}

TEST_F(Genfit, ExactStartIsKept) {
  // Chi-square is 0 from the start: no step can improve on it.
  const std::vector<double> got =
      OkColumn("genfit", {Col({0, 1, 2, 3}), Col({1, 3, 5, 7}), Col({1, 2}),
                        Model([](double x, const std::vector<double>& a) {
                          return std::vector<double>{a[0] + a[1] * x, 1, x};
                        })});
  EXPECT_EQ(got, (std::vector<double>{1, 2}));
}

TEST_F(Genfit, ThousandImprovingStepsEndInSingularity) {
  // A model that moves closer to the data at every evaluation: chi-square
  // falls at every step, so with tolerance 0 the fit never settles.
  engine_->SetTolerance(0);
  auto evaluations = std::make_shared<double>(0);
  engine::CallResult r =
      Call("genfit", {Col({1, 2, 3}), Col({0, 0, 0}), Col({0.5}),
                      Model([evaluations](double, const std::vector<double>&) {
                        return std::vector<double>{1.0 / ++*evaluations, 1};
                      })});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "singularity");
  EXPECT_EQ(r.error->argument, 0);
  // The start evaluates at a0 and at its first trial, then 1000 steps.
  EXPECT_EQ(*evaluations, 3.0 * (2 + 1000));
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// --- a model that calls genfit ---

// The constant that fits (1, 2, 4) best, found by genfit.
std::vector<Value> InnerFit() {
  return {Col({1, 2, 3}), Col({1, 2, 4}), Col({0}),
          Model([](double, const std::vector<double>& a) { return std::vector<double>{a[0], 1}; })};
}

TEST_F(Genfit, ModelMayItselfCallGenfit) {
  const std::vector<double> inner = OkColumn("genfit", InnerFit());
  ASSERT_EQ(inner.size(), 1u);
  engine::Engine* e = engine_.get();
  auto nested = [e](double x, const std::vector<double>& a) {
    engine::CallResult r = e->Call("genfit", InnerFit());
    if (!r.ok) throw engine::EvaluationError{0, "inner fit failed"};
    return std::vector<double>{a[0] * x + r.value->matrix().re[0], x};
  };
  auto direct = [c = inner[0]](double x, const std::vector<double>& a) {
    return std::vector<double>{a[0] * x + c, x};
  };
  const std::vector<Value> data = {Col({0, 1, 2, 3, 4}), Col({2.4, 3.1, 4.6, 5.2, 6.8}), Col({0})};
  std::vector<Value> a = data, b = data;
  a.push_back(Model(nested));
  b.push_back(Model(direct));
  const std::vector<double> got = OkColumn("genfit", a);
  EXPECT_EQ(got, OkColumn("genfit", b));
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(Genfit, NestedFitsKeepTheOuterFitsOwnMessages) {
  // Every inner fit succeeds; the outer model has no slope in its
  // parameter, so the outer elimination is singular.
  engine::Engine* e = engine_.get();
  engine::CallResult r =
      Call("genfit", {Col({0, 1, 2}), Col({1, 2, 3}), Col({0}), Model([e](double x, const std::vector<double>&) {
                        engine::CallResult inner = e->Call("genfit", InnerFit());
                        if (!inner.ok) throw engine::EvaluationError{0, "inner fit failed"};
                        return std::vector<double>{x + inner.value->matrix().re[0], 0};
                      })});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, "not converging");
  EXPECT_EQ(r.error->argument, 0);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

// --- refusals ---

struct GenfitRefusal {
  const char* name;
  std::vector<Value> args;
  const char* text;
  int32_t argument;
};

class GenfitRefusals : public Bridge, public ::testing::WithParamInterface<GenfitRefusal> {};

TEST_P(GenfitRefusals, BlameTheArgument) {
  const GenfitRefusal& c = GetParam();
  ExpectError("genfit", c.args, c.text, c.argument);
}

Value Line() {
  return Model([](double x, const std::vector<double>& a) { return std::vector<double>{a[0] * x, x}; });
}
Value Flat() {
  return Model([](double, const std::vector<double>& a) { return std::vector<double>{a[0], 0}; });
}
Value Failing() {
  return Model([](double, const std::vector<double>&) -> std::vector<double> {
    throw engine::EvaluationError{0, "cannot evaluate"};
  });
}
Value TooShort() {
  return Model([](double, const std::vector<double>& a) { return std::vector<double>{a[0]}; });
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Worksheet, GenfitRefusals,
    ::testing::Values(
        GenfitRefusal{"unequal_lengths", {Col({1, 2, 3}), Col({1, 2, 3, 4}), Col({1}), Line()},
                      "unequal vector dimensions", 2},
        GenfitRefusal{"as_many_parameters_as_points", {Col({1, 2, 3}), Col({1, 2, 3}), Col({1, 1, 1}), Line()},
                      "must have more data points than parameters", 3},
        GenfitRefusal{"all_x_equal", {Col({2, 2, 2, 2}), Col({1, 2, 3, 4}), Col({1}), Line()},
                      "vector elements cannot all be the same", 1},
        GenfitRefusal{"no_slope_is_singular", {Col({1, 2, 3}), Col({1, 2, 3}), Col({1}), Flat()}, "not converging",
                      0},
        GenfitRefusal{"model_fails", {Col({1, 2, 3}), Col({1, 2, 3}), Col({1}), Failing()},
                      "argument function error", 0},
        // The bridge refuses a result of the wrong size before the pack sees
        // it, and blames the function argument.
        GenfitRefusal{"model_result_too_short", {Col({1, 2, 3}), Col({1, 2, 3}), Col({1}), TooShort()},
                      "incompatible array dimensions", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// --- NaN and infinity ---

struct Odd {
  const char* name;
  std::vector<Value> args;
};

class GenfitUnusualNumbers : public Bridge, public ::testing::WithParamInterface<Odd> {};

TEST_P(GenfitUnusualNumbers, NeverAFloatingPointFault) {
  engine::CallResult r = Call("genfit", GetParam().args);
  if (!r.ok) {
    ASSERT_TRUE(r.error.has_value());
    EXPECT_NE(r.error->text, "floating point error");
  }
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

const double kInf = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    Worksheet, GenfitUnusualNumbers,
    ::testing::Values(Odd{"nan_x", {Col({kNaN, kNaN, kNaN}), Col({1, 2, 3}), Col({1}), Line()}},
                      Odd{"nan_y", {Col({1, 2, 3}), Col({1, kNaN, 3}), Col({1}), Line()}},
                      Odd{"inf_x", {Col({1, 2, kInf}), Col({1, 2, 3}), Col({1}), Line()}},
                      Odd{"nan_start", {Col({1, 2, 3}), Col({1, 2, 3}), Col({kNaN}), Line()}},
                      Odd{"huge_y", {Col({1, 2, 3}), Col({1e300, -1e300, 1e300}), Col({1}), Line()}},
                      Odd{"nan_model", {Col({1, 2, 3}), Col({1, 2, 3}), Col({1}),
                                        Model([](double, const std::vector<double>&) {
                                          return std::vector<double>{kNaN, kNaN};
                                        })}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Genfit, AllocationFailuresAndUserBreaksLeaveTheEngineBalanced) {
  const std::vector<Value> args = {Col({0, 1, 2, 3, 4}), Col({1, 0.5, 0.3, 0.2, 0.1}), Col({1, 1, 0}),
                                   Model(Exponential)};
  // Polls: the scan of x, one per round, and the eliminations.
  EXPECT_GT(SweepBoth(*engine_, [&] { return Call("genfit", args); }), 4u + 2u);
}

// A failure of the inner fit reaches the outer one as a failed evaluation
// of its model ("argument function error"); the outer fit's own memory
// failure or break gives its own message. Either way both fits end and
// give their memory back.
TEST_F(Genfit, FailuresInsideANestedFitEndBothFits) {
  engine::Engine* e = engine_.get();
  const std::vector<Value> args = {Col({0, 1, 2}), Col({1, 2, 2.5}), Col({0}),
                                   Model([e](double x, const std::vector<double>& a) {
                                     engine::CallResult inner = e->Call("genfit", InnerFit());
                                     if (!inner.ok) throw engine::EvaluationError{0, "inner fit failed"};
                                     return std::vector<double>{a[0] * x + inner.value->matrix().re[0], x};
                                   })};
  auto call = [&] { return Call("genfit", args); };
  auto expect = [](const char* text) {
    return [text](const engine::CallResult& r, uint64_t) {
      ASSERT_TRUE(r.error.has_value());
      if (r.error->text != "argument function error") {
        EXPECT_EQ(r.error->text, text);
      }
      EXPECT_EQ(r.error->argument, 0);
    };
  };
  engine_testing::Sweep<engine_testing::AllocationFailure>(*engine_, call, expect("not enough memory"));
  RushingClock clock;
  EXPECT_GT(engine_testing::Sweep<engine_testing::UserBreak>(*engine_, call, expect("interrupted")), 10u);
}

}  // namespace
}  // namespace series
