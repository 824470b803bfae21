// The engine on its own: the delta approximation and correction surface
// against the data sheet's check values, evaluation of hand-made tree
// descriptions (the 0.1% margin, descriptions that do not regrow), and the
// tree a fit leaves for degenerate predictors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../tests/fake_bridge.h"
#include "packs/stats/loess/engine.h"

namespace {

using namespace vornp1;

struct SurfaceCase {
  double z, value;
};
class CorrectionSurface : public ::testing::TestWithParam<SurfaceCase> {};
TEST_P(CorrectionSurface, MatchesTheCheckValues) {
  EXPECT_NEAR(LoessCorrectionSurface(GetParam().z), GetParam().value, 1e-16);
}
INSTANTIATE_TEST_SUITE_P(
    Grid, CorrectionSurface,
    ::testing::Values(SurfaceCase{0.0, -6.88843902370002148E-02}, SurfaceCase{0.05, 7.40767422904753670E-02},
                      SurfaceCase{0.1, 1.06486232535271758E-01}, SurfaceCase{0.25, -1.22618555346989486E-02},
                      SurfaceCase{0.45, -6.42731118777315341E-02}, SurfaceCase{0.7, -2.49498584373462548E-02},
                      SurfaceCase{0.85, 3.80773405527353725E-02}, SurfaceCase{0.95, 2.24357001150562313E-02},
                      SurfaceCase{1.0, -7.06664524985759282E-03}, SurfaceCase{0.3705, -0.053718},
                      SurfaceCase{0.8751, 0.040172}));

struct DeltaCase {
  int32_t n;
  double trace;
  int32_t d, degree;
  double delta1, delta2;
};
class DeltaApproximation : public ::testing::TestWithParam<DeltaCase> {};
TEST_P(DeltaApproximation, MatchesTheCheckValues) {
  const DeltaCase c = GetParam();
  double d1 = 0, d2 = 0;
  ASSERT_EQ(LoessDeltaApproximation(c.n, c.trace, c.d, (c.d + 2) * (c.d + 1) / 2, 0, c.degree, &d1, &d2), 0);
  EXPECT_NEAR(d1, c.delta1, 1e-12 * c.n);
  EXPECT_NEAR(d2, c.delta2, 1e-12 * c.n);
}
INSTANTIATE_TEST_SUITE_P(
    DataSheet, DeltaApproximation,
    ::testing::Values(DeltaCase{100, 5.5, 1, 1, 9.37568556304496212E+01, 9.34060474992276255E+01},
                      DeltaCase{100, 5.5, 1, 2, 9.40192856940798833E+01, 9.36877935493965879E+01},
                      DeltaCase{500, 7.3, 1, 1, 4.91647881298042591E+02, 4.91221847554734438E+02},
                      DeltaCase{500, 7.3, 1, 2, 4.92036343801318083E+02, 4.91623539136961540E+02},
                      DeltaCase{50, 10.0, 2, 1, 3.79947947633310505E+01, 3.63899988549130740E+01},
                      DeltaCase{50, 10.0, 2, 2, 3.85588577210240899E+01, 3.74678303337903316E+01},
                      DeltaCase{1000, 20.0, 3, 1, 9.75357390694445712E+02, 9.70620990562696534E+02},
                      DeltaCase{1000, 20.0, 3, 2, 9.76507109201560866E+02, 9.73421247774846051E+02},
                      DeltaCase{200, 30.0, 4, 1, 1.61344692733511863E+02, 1.52085023275761699E+02},
                      DeltaCase{200, 30.0, 4, 2, 1.63721866284875603E+02, 1.57828312053326613E+02},
                      DeltaCase{300, 40.0, 5, 1, 2.47745484134129526E+02, 2.33361297421111885E+02},
                      DeltaCase{300, 40.0, 5, 2, 2.51090106877311854E+02, 2.41910871086481336E+02},
                      // Combined one and two delta: alpha is 1, the degree-2 values.
                      DeltaCase{100, 4.9, 1, 2, 9.46887959324961770E+01, 9.43792654695360227E+01},
                      DeltaCase{500, 4.2, 1, 2, 4.95487439970888261E+02, 4.95200224304487620E+02},
                      DeltaCase{1000, 12.5, 2, 2, 9.85717384206961924E+02, 9.84349312994464299E+02},
                      DeltaCase{300, 25.0, 3, 2, 2.70177130222179755E+02, 2.66358396093443901E+02},
                      DeltaCase{2000, 60.0, 4, 2, 1.92656550491998132E+03, 1.91509258966853099E+03}));

// z outside [0, 1]: a trace above n, or below the coefficient count with no
// singular fit; below the count with a singular fit clamps to n - trace.
TEST(DeltaApproximation, RefusesZOutOfRange) {
  double d1 = 0, d2 = 0;
  EXPECT_EQ(LoessDeltaApproximation(100, 120.0, 1, 3, 0, 2, &d1, &d2), 50);
  EXPECT_EQ(LoessDeltaApproximation(100, 2.0, 1, 3, 0, 2, &d1, &d2), 50);
  EXPECT_EQ(LoessDeltaApproximation(100, 0.0, 1, 3, 0, 2, &d1, &d2), 50);
  ASSERT_EQ(LoessDeltaApproximation(100, 2.0, 1, 3, 1, 2, &d1, &d2), 0);
  EXPECT_DOUBLE_EQ(d1, 98.0);
  EXPECT_DOUBLE_EQ(d2, 98.0);
}

TEST(ApproximateTrace, FollowsTheSpanFormula) {
  // d = 1: g1 = 1.09875; degree-2 trace = 3 (1 + (g1 - f)/f).
  EXPECT_DOUBLE_EQ(LoessApproximateTrace(1, 0.75), 3 * (1 + (1.09875 - 0.75) / 0.75));
  EXPECT_DOUBLE_EQ(LoessApproximateTrace(2, 2.0), 6.0);
  EXPECT_DOUBLE_EQ(LoessApproximateTrace(1, INFINITY), 3.0);
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override {
    EXPECT_TRUE(fake::S().live.empty()) << fake::S().live.size() << " blocks still held";
    parvane::SetClock(nullptr);
  }
};

// A one-cell tree over [0, 1] in one predictor, built by hand: value 1 and
// slope 2 at 0, value 3 and slope 0 at 1.
struct HandTree {
  int32_t cut_dims[200] = {};
  double cut_values[200] = {}, box[2] = {0, 1}, vertex_values[400] = {1, 2, 3, 0};
  LoessTree tree{{1, 1, 2, 1, 2, 1049, 849}, cut_dims, cut_values, box, vertex_values, 200};
};

TEST_F(Engine, ExtrapolatesOnlyWithinATenthOfAPercentOfTheCell) {
  HandTree t;
  fake::TrapScope traps;
  double inside = 0, outside = 0;
  const double near = -0.0005, far = -0.002;
  ASSERT_EQ(LoessEngineEvaluate(t.tree, 1, &near, &inside), 0);
  const double h = near;  // cubic Hermite extended beyond the cell
  EXPECT_NEAR(inside, (1 - h) * (1 - h) * (1 + 2 * h) * 1 + h * h * (3 - 2 * h) * 3 + h * (1 - h) * (1 - h) * 2,
              1e-15);
  EXPECT_EQ(LoessEngineEvaluate(t.tree, 1, &far, &outside), 50);
  const double top = 1.0;
  ASSERT_EQ(LoessEngineEvaluate(t.tree, 1, &top, &inside), 0);
  EXPECT_DOUBLE_EQ(inside, 3.0);
}

// A split at 0.5 regrows one vertex there; the cell above it is reached by
// a point exactly on the cut, and the vertex's own value comes back.
TEST_F(Engine, RegrowsASplitAndEvaluatesOnTheCut) {
  HandTree t;
  t.cut_dims[0] = 1;
  t.cut_values[0] = 0.5;
  t.tree.params[3] = 3;
  t.tree.params[4] = 3;
  const double vv[] = {1, 0, 3, 0, 7, 0};  // vertices 0, 1 and the new one at 0.5
  std::copy(std::begin(vv), std::end(vv), t.vertex_values);
  const double points[] = {0.5, 0.25, 0.75};
  double values[3];
  ASSERT_EQ(LoessEngineEvaluate(t.tree, 3, points, values), 0);
  EXPECT_DOUBLE_EQ(values[0], 7.0);
  EXPECT_DOUBLE_EQ(values[1], 4.0);  // symmetric Hermite with flat slopes
  EXPECT_DOUBLE_EQ(values[2], 5.0);
}

struct BadTree {
  const char* what;
  void (*edit)(HandTree&);
};
class Descriptions : public ::testing::TestWithParam<BadTree> {};

// Descriptions that do not describe the tree they regrow into end with 50
// before anything is read beyond the arrays.
TEST_P(Descriptions, ThatDoNotRegrowEndWith50) {
  fake::Reset();
  HandTree t;
  t.cut_dims[0] = 1;
  t.cut_values[0] = 0.5;
  t.tree.params[3] = 3;
  t.tree.params[4] = 3;
  GetParam().edit(t);
  const double point = 0.3;
  double value = 0;
  EXPECT_EQ(LoessEngineEvaluate(t.tree, 1, &point, &value), 50) << GetParam().what;
  EXPECT_TRUE(fake::S().live.empty());
}
INSTANTIATE_TEST_SUITE_P(
    Edits, Descriptions,
    ::testing::Values(BadTree{"more cells stored", [](HandTree& t) { t.tree.params[3] = 5; }},
                      BadTree{"fewer vertices stored", [](HandTree& t) { t.tree.params[4] = 2; }},
                      BadTree{"cut outside its cell", [](HandTree& t) { t.cut_values[0] = 1.5; }},
                      BadTree{"cut on the cell's bound", [](HandTree& t) { t.cut_values[0] = 0.0; }},
                      BadTree{"cut dimension beyond d", [](HandTree& t) { t.cut_dims[0] = 2; }},
                      BadTree{"cut value NaN", [](HandTree& t) { t.cut_values[0] = NAN; }},
                      BadTree{"empty box", [](HandTree& t) { t.box[1] = 0; }},
                      BadTree{"vertex value infinite", [](HandTree& t) { t.vertex_values[2] = INFINITY; }},
                      BadTree{"workspace size", [](HandTree& t) { t.tree.params[5] = 1 << 30; }},
                      BadTree{"vertices per cell", [](HandTree& t) { t.tree.params[2] = 4; }},
                      BadTree{"cells beyond the capacity", [](HandTree& t) { t.tree.params[3] = 201; }}));

struct Fitted {
  std::vector<double> fitted, diagonal, cut_values, box, vertex_values;
  std::vector<int32_t> cut_dims;
  LoessTree tree;
  LoessEngineResults results;
  explicit Fitted(int32_t n, int32_t d)
      : fitted(n), diagonal(n), cut_values(std::max(200, n)), box(2 * d),
        vertex_values(size_t(d + 1) * std::max(200, n)), cut_dims(std::max(200, n)) {
    tree = LoessTree{{}, cut_dims.data(), cut_values.data(), box.data(), vertex_values.data(), std::max(200, n)};
    results.fitted = fitted.data();
    results.diagonal = diagonal.data();
    results.tree = &tree;
  }
};

int32_t FitOf(const std::vector<double>& x, const std::vector<double>& y, int32_t d, double span, LoessFitMode mode,
              Fitted& out) {
  const int32_t n = int32_t(y.size());
  std::vector<double> w(n, 1.0);
  return LoessEngineFit(y.data(), x.data(), w.data(), w.data(), d, n, span, 2, nullptr, span * 0.2, mode,
                        &out.results);
}

// A predictor whose values are all equal still gets a box of positive
// width, and every cut goes along the other predictor.
TEST_F(Engine, EqualValuesInOnePredictorKeepATinyBox) {
  const int32_t n = 60;
  std::vector<double> x(2 * n), y(n);
  for (int32_t i = 0; i < n; ++i) {
    x[i] = 0.37 * ((i * 7) % n);
    x[n + i] = 4.0;
    y[i] = std::sin(x[i]);
  }
  Fitted f(n, 2);
  fake::TrapScope traps;
  const int32_t code = FitOf(x, y, 2, 0.8, LoessFitMode::kApproximateTrace, f);
  ASSERT_EQ(code, 0);
  const double margin = 0.005 * (1e-10 * 4.0 + 1e-30);
  EXPECT_DOUBLE_EQ(f.box[3] - f.box[1], (4.0 + margin) - (4.0 - margin));
  EXPECT_GT(f.tree.params[3], 1);
  for (int32_t c = 0; c < f.tree.params[3]; ++c) EXPECT_NE(f.cut_dims[c], 2);
}

// The exact diagonal is what it claims: L_ii is the change of fitted value i
// when y_i alone grows by one. On a grid, many observations tie on every
// cut, and cells must still keep their own observations.
struct DiagonalCase {
  const char* name;
  int32_t d;
  bool grid;
  double span;
};
class ExactDiagonal : public Engine, public ::testing::WithParamInterface<DiagonalCase> {};
TEST_P(ExactDiagonal, IsTheDerivativeOfEachFittedValue) {
  const DiagonalCase c = GetParam();
  const int32_t n = c.grid ? 81 : 70;
  std::vector<double> x(size_t(n) * c.d), y(n);
  for (int32_t i = 0; i < n; ++i) {
    if (c.grid) {
      x[i] = i % 9;
      x[n + i] = i / 9;
    } else {
      for (int32_t j = 0; j < c.d; ++j) x[size_t(j) * n + i] = std::fmod((i + 1) * (0.6180339887 + 0.31 * j), 1.0);
    }
    y[i] = std::sin(0.7 * i);
  }
  Fitted base(n, c.d);
  ASSERT_EQ(FitOf(x, y, c.d, c.span, LoessFitMode::kExactTrace, base), 0);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<double> bumped = y;
    bumped[i] += 1;
    Fitted f(n, c.d);
    ASSERT_EQ(FitOf(x, bumped, c.d, c.span, LoessFitMode::kExactTrace, f), 0);
    EXPECT_NEAR(base.diagonal[i], f.fitted[i] - base.fitted[i], 1e-10) << c.name << " observation " << i;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, ExactDiagonal,
                         ::testing::Values(DiagonalCase{"one predictor", 1, false, 0.3},
                                           DiagonalCase{"two predictors", 2, false, 0.5},
                                           DiagonalCase{"grid", 2, true, 0.4},
                                           DiagonalCase{"three predictors", 3, false, 0.9}));

// The stored workspace sizes follow max(200, n).
TEST_F(Engine, WorkspaceSizesFollowTheTreeCapacity) {
  for (const int32_t n : {200, 201}) {
    std::vector<double> x(n), y(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] = std::fmod(i * 0.618033988749895, 1.0);
      y[i] = x[i] * x[i];
    }
    Fitted f(n, 1);
    ASSERT_EQ(FitOf(x, y, 1, 0.5, LoessFitMode::kApproximateTrace, f), 0);
    EXPECT_EQ(f.tree.params[5], 49 + n * 5);
    EXPECT_EQ(f.tree.params[6], 49 + n * 4);
  }
}

// Five observations at span 0.75 leave three neighbours for three
// coefficients; twelve at span 0.34 leave four, enough.
TEST_F(Engine, TooFewNeighboursEndWith50) {
  std::vector<double> x = {0, 1, 2, 3, 4}, y = {1, 3, 2, 5, 4};
  Fitted f(5, 1);
  EXPECT_EQ(FitOf(x, y, 1, 0.75, LoessFitMode::kExactTrace, f), 50);
  std::vector<double> x12(12), y12(12);
  for (int32_t i = 0; i < 12; ++i) x12[i] = i, y12[i] = std::sin(i);
  Fitted g(12, 1);
  EXPECT_EQ(FitOf(x12, y12, 1, 0.25, LoessFitMode::kApproximateTrace, g), 50);
  EXPECT_EQ(FitOf(x12, y12, 1, 0.34, LoessFitMode::kApproximateTrace, g), 0);
}

TEST_F(Engine, RefusedWorkspaceIs7) {
  std::vector<double> x = {0, 1, 2, 3, 4, 5}, y = {1, 3, 2, 5, 4, 6};
  Fitted f(6, 1);
  for (uint64_t k : {1, 2}) {
    fake::Reset();
    fake::S().fail_allocation_at = k;
    EXPECT_EQ(FitOf(x, y, 1, 1.0, LoessFitMode::kExactTrace, f), 7);
    EXPECT_TRUE(fake::S().live.empty());
  }
}

}  // namespace
