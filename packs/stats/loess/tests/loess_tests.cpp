// Local regression as the worksheet uses it: fits against R's loess with
// the matching settings (tools/loess_reference.R), the checks of `loess`
// and of the kind-1 evaluation behind `interp` with their blamed
// arguments, model vectors edited by hand, the LocalRegression export, and
// memory and interrupts failing at every request and every poll.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/fake_bridge.h"
#include "packs/stats/loess/loess.h"

namespace {

using namespace vornp1;

using Fields = std::map<std::string, std::vector<double>>;

// The file is a stream of words. "case" is followed by a label, "end" is skipped, and any other
// word names a field followed by its count and that many numbers. A file that can't be opened
// gives an empty map, and the lookup by at() in the tests then throws.
std::map<std::string, Fields> ReadReference() {
  std::map<std::string, Fields> cases;
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/loess/tests/data/loess_reference.txt");
  std::string word, label;
  while (in >> word) {
    if (word == "case") {
      in >> label;
    } else if (word != "end") {
      size_t count = 0;
      in >> count;
      std::vector<double>& v = cases[label][word];
      v.resize(count);
      for (double& e : v) in >> e;
    }
  }
  return cases;
}

// Parsed on first use and shared by the tests after that.
const std::map<std::string, Fields>& Reference() {
  static const std::map<std::string, Fields> r = ReadReference();
  return r;
}

// A real matrix argument over columns we own.
struct Matrix {
  std::vector<std::vector<double>> columns;
  std::vector<double*> pointers;
  PackArray array{};
  // array points into pointers, and pointers into columns, so the object must outlive any call
  // that receives array. A copy would still point at the columns of its source; pass it by
  // reference.
  explicit Matrix(std::vector<std::vector<double>> c) : columns(std::move(c)) {
    for (auto& col : columns) pointers.push_back(col.data());
    array = PackArray{columns.empty() ? 0 : uint32_t(columns[0].size()), uint32_t(columns.size()),
                      pointers.data(), nullptr};
  }
  // n x p, column-major
  static Matrix FromBlock(const std::vector<double>& block, size_t n) {
    std::vector<std::vector<double>> c;
    // Column j is the slice from j * n up to (j + 1) * n: a block of 200 values with n = 100 gives
    // two columns. The block's size must be a multiple of n.
    for (size_t j = 0; j * n < block.size(); ++j) c.emplace_back(block.begin() + j * n, block.begin() + (j + 1) * n);
    return Matrix(c);
  }
};

class Loess : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ResetInterruptPoll();
  }
  // A block still held after a test is a leak in the code under test. The clock is taken out here
  // because a test may have installed one that lived on its own stack.
  void TearDown() override {
    EXPECT_TRUE(fake::S().live.empty()) << fake::S().live.size() << " blocks still held";
    parvane::SetClock(nullptr);
  }

 public:
  // Runs `loess`; the vector is copied out and given back.
  static uint32_t Fit(const Matrix& mxy, const std::vector<double>& vz, double span, std::vector<double>* out) {
    PackVector v{uint32_t(vz.size()), const_cast<double*>(vz.data()), nullptr};
    // The result starts with a nonsense length and pointer, so a callback that fails without
    // clearing them is caught below.
    RealVector r{99, reinterpret_cast<double*>(1)};
    fake::TrapScope traps;
    const uint32_t code = LoessCallback(&r, &mxy.array, &v, &span);
    // On failure the cleared result is an empty range, so out ends up empty rather than keeping
    // old values.
    if (out) out->assign(r.data, r.data + r.length);
    if (code != 0) {
      EXPECT_EQ(r.length, 0u);
      EXPECT_EQ(r.data, nullptr);
    }
    FreeResultVector(&r);
    return code;
  }
  // Evaluates at one point, passed either as a scalar, which uses x[0] alone, or as a vector of
  // x.size() coordinates. The callers use both forms because the worksheet accepts both for one
  // predictor.
  static uint32_t Interp(const std::vector<double>& vs, const Matrix& mx, const Matrix& my,
                         const std::vector<double>& x, double* result, bool scalar = false) {
    RealVector v{uint32_t(vs.size()), const_cast<double*>(vs.data())};
    PackAnyValue a{};
    if (scalar) {
      a.type = PackRealScalar;
      a.value.real = x[0];
    } else {
      a.type = PackRealVector;
      a.value.vector = PackVector{uint32_t(x.size()), const_cast<double*>(x.data()), nullptr};
    }
    fake::TrapScope traps;
    return LoessInterpolate(result, &v, &mx.array, &my.array, &a);
  }
};

// ---------------------------------------------------------------- against R

class AgainstR : public Loess, public ::testing::WithParamInterface<const char*> {};

// Largest magnitude in v, used to make the tolerances relative to the data.
double Scale(const std::vector<double>& v) {
  double s = 0;
  for (double e : v) s = std::max(s, std::fabs(e));
  return s;
}

TEST_P(AgainstR, FitTraceDeltasAndTreeAgree) {
  const Fields& c = Reference().at(GetParam());
  const std::vector<double>& x = c.at("x");
  const std::vector<double>& y = c.at("y");
  const int32_t n = int32_t(y.size()), p = int32_t(x.size() / y.size());
  LoessModel m;
  ASSERT_EQ(LoessSetup(x.data(), y.data(), n, p, &m), 0);
  m.span = c.at("span")[0];
  // Setting the choice by hand bypasses the rule based on n, so that 50 observations can run with
  // the approximate trace and 600 with the exact one.
  m.trace_choice = c.at("exact")[0] != 0 ? "exact" : "approximate";
  int32_t code;
  {
    fake::TrapScope traps;
    code = LoessFit(&m);
  }
  ASSERT_EQ(code, 0);
  const double ys = Scale(y);
  // R sends a point on a cut to the lower cell, this engine to the upper
  // one; with three or four predictors the interpolation is not continuous
  // across cells, so at the observations on cuts (and in the trace) the two
  // differ. There R's value is this surface's limit from below the cut.
  const bool ties_differ = p >= 3;
  int32_t on_cut = 0;
  for (int32_t i = 0; i < n; ++i) {
    double z[4];
    bool tie = false;
    // The tree is grown over scaled predictors, so a point must be divided by the divisors before
    // it is compared with a cut or given to the engine.
    for (int32_t j = 0; j < p; ++j) z[j] = x[size_t(j) * n + i] / m.divisors[j];
    for (int32_t cell = 0; cell < m.tree.params[3]; ++cell) {
      const int32_t a = m.tree.cut_dims[cell];
      // Exact comparison is intended: only an observation lying precisely on a cut is a tie. A cut
      // dimension of 0 marks a leaf; others count from 1, hence a - 1.
      if (a && z[a - 1] == m.tree.cut_values[cell]) {
        tie = true;
        // Steps just below the cut, relative to the size of the coordinate: 0.5 moves by 1e-12, 40
        // by 4e-11. The step must be large enough to change the double and small enough to stay
        // within the 1e-9 tolerance.
        z[a - 1] -= 1e-12 * std::max(1.0, std::fabs(z[a - 1]));
      }
    }
    on_cut += tie;
    double expected = m.fitted[i];
    if (tie && ties_differ) {
      ASSERT_EQ(LoessEngineEvaluate(m.tree, 1, z, &expected), 0);
    }
    EXPECT_NEAR(expected, c.at("fitted")[i], (tie && ties_differ ? 1e-9 : 1e-10) * ys) << i;
  }
  // Makes sure that the reference data really contain ties; without one the branch above would
  // never run.
  EXPECT_GT(on_cut, 0);
  if (!ties_differ) {
    EXPECT_NEAR(m.trace, c.at("trace")[0], 1e-10 * n);
    EXPECT_NEAR(m.one_delta, c.at("one.delta")[0], 1e-10 * n);
    EXPECT_NEAR(m.two_delta, c.at("two.delta")[0], 1e-10 * n);
    EXPECT_NEAR(m.s, c.at("s")[0], 1e-10 * ys);
    EXPECT_NEAR(m.enp, c.at("enp")[0], 1e-10 * n);
  }
  for (int32_t j = 0; j < p; ++j) EXPECT_NEAR(m.divisors[j], c.at("divisor")[j], 1e-14 * c.at("divisor")[j]);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(m.tree.params[i], c.at("parameter")[i]) << i;
  const int32_t nc = m.tree.params[3], nv = m.tree.params[4];
  ASSERT_EQ(c.at("a").size(), size_t(nc));
  for (int32_t i = 0; i < nc; ++i) {
    EXPECT_EQ(m.tree.cut_dims[i], c.at("a")[i]) << i;
    // A leaf has no cut, so its stored cut value means nothing and isn't compared.
    if (m.tree.cut_dims[i]) {
      EXPECT_EQ(m.tree.cut_values[i], c.at("xi")[i]) << i;
    }
  }
  for (int32_t i = 0; i < 2 * p; ++i) EXPECT_DOUBLE_EQ(m.tree.box[i], c.at("vert")[i]);
  // Each vertex stores its value followed by p slopes, p + 1 numbers in all: three for two
  // predictors.
  ASSERT_EQ(c.at("vval").size(), size_t(nv) * (p + 1));
  const double vs = Scale(c.at("vval"));
  for (int32_t i = 0; i < nv * (p + 1); ++i) EXPECT_NEAR(m.tree.vertex_values[i], c.at("vval")[i], 1e-10 * vs) << i;
  // The first letter tells "exact" from "approximate". Only the exact trace is a sum of the
  // diagonal.
  if (m.trace_choice[0] == 'e') {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += m.diagonal[i];
    EXPECT_DOUBLE_EQ(sum, m.trace);
  }
  // The model owns its arrays, and TearDown would report them as held blocks if they weren't freed
  // here.
  LoessFree(&m);
}

// interp of the model vector agrees with R's predict at new points.
TEST_P(AgainstR, InterpAgreesWithPredict) {
  const Fields& c = Reference().at(GetParam());
  const std::vector<double>& y = c.at("y");
  const size_t n = y.size();
  const Matrix mx = Matrix::FromBlock(c.at("x"), n);
  const Matrix my({y});
  std::vector<double> vs;
  // The callback takes a span but no trace choice, so the cases that differ only in their trace
  // setting run the same fit here.
  ASSERT_EQ(Fit(mx, y, c.at("span")[0], &vs), 0u);
  const std::vector<double>& points = c.at("points");
  const std::vector<double>& predicted = c.at("predicted");
  const size_t m = predicted.size(), p = points.size() / m;
  for (size_t i = 0; i < m; ++i) {
    std::vector<double> pt(p);
    // The points are an m x p column-major block, so the coordinates of point i lie m apart.
    for (size_t j = 0; j < p; ++j) pt[j] = points[j * m + i];
    double value = 0;
    ASSERT_EQ(Interp(vs, mx, my, pt, &value, p == 1), 0u) << i;
    EXPECT_NEAR(value, predicted[i], 1e-10 * Scale(y)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstR,
                         ::testing::Values("d1n50exact", "d1n50approximate", "d1n600exact", "d1n600approximate",
                                           "d2n100exact", "d2n100approximate", "d3n120exact", "d4n200exact"));

// ------------------------------------------------------------ loess checks

std::vector<double> Line(size_t n, double a = 0.3) {
  // A sine with a small uneven shift from i * i % 7, so that no low-order local polynomial fits it
  // exactly. For i = 3 the shift is 0.1 * 2.
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(a * double(i) + 0.1 * double(i * i % 7));
  return v;
}
// Fractional parts of multiples of the golden ratio's fraction: distinct, well spread over [0, 1)
// and not sorted. The first value is exactly 0, which OnePointIsTheSmallestX relies on.
std::vector<double> Grid(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::fmod(double(i) * 0.6180339887498949, 1.0);
  return v;
}

// rows and cols shape Mxy, and vz is the length of the second argument. expected is either a
// message tied to an argument or a bare code such as 50, which blames none.
struct CheckCase {
  const char* name;
  size_t rows, cols, vz;
  double span;
  uint32_t expected;
};
class LoessChecks : public Loess, public ::testing::WithParamInterface<CheckCase> {};
TEST_P(LoessChecks, BlameTheArgument) {
  const CheckCase c = GetParam();
  std::vector<std::vector<double>> cols;
  for (size_t j = 0; j < c.cols; ++j) cols.push_back(Grid(c.rows));
  for (size_t j = 1; j < c.cols; ++j)
    for (double& e : cols[j]) e = std::fmod(e * 7.3 + 0.11 * double(j), 1.0);
  EXPECT_EQ(Fit(Matrix(cols), Line(c.vz), c.span, nullptr), c.expected) << c.name;
}
// Several rows break more than one rule to pin the order of the checks. The first has a bad span,
// too few rows, five columns and unequal lengths, and the span must win. The neighbour cases
// follow n * span rounded down: 5 * 0.75 leaves 3 for three coefficients, 8 * 0.75 leaves 6 for
// the six of two predictors, and neither is enough.
INSTANTIATE_TEST_SUITE_P(
    Table, LoessChecks,
    ::testing::Values(CheckCase{"span negative first", 3, 5, 2, -0.5, PackError(3, 31)},
                      CheckCase{"span zero", 50, 1, 50, 0.0, PackError(3, 31)},
                      CheckCase{"span NaN", 50, 1, 50, NAN, PackError(3, 31)},
                      CheckCase{"rows before columns", 3, 5, 3, 0.5, PackError(1, 48)},
                      CheckCase{"five predictors", 40, 5, 40, 0.5, PackError(1, 47)},
                      CheckCase{"unequal lengths", 40, 1, 39, 0.5, PackError(2, 28)},
                      CheckCase{"four observations, three neighbours", 4, 1, 4, 0.75, 50},
                      CheckCase{"five observations, three neighbours", 5, 1, 5, 0.75, 50},
                      CheckCase{"two predictors, too few neighbours", 8, 2, 8, 0.75, 50},
                      CheckCase{"infinite span is a global fit", 30, 1, 30, INFINITY, 0},
                      CheckCase{"four predictors", 300, 4, 300, 0.9, 0}));

TEST_F(Loess, NonFiniteDataBlameTheirArgument) {
  std::vector<double> x = Grid(30), y = Line(30);
  x[7] = NAN;
  EXPECT_EQ(Fit(Matrix({x}), y, 0.8, nullptr), PackError(1, 45));
  // x is repaired before y is spoiled, otherwise argument 1 would be blamed again.
  x[7] = 0.5;
  y[3] = INFINITY;
  EXPECT_EQ(Fit(Matrix({x}), y, 0.8, nullptr), PackError(2, 45));
  // 1e300 is finite but still refused with the same message, so the check limits magnitude as well
  // as rejecting infinities and NaN.
  y[3] = 1e300;
  EXPECT_EQ(Fit(Matrix({x}), y, 0.8, nullptr), PackError(2, 45));
}

// The vector of a one-predictor fit: length 13 + 3n + 1 + 2 (nc + 1) + 2 nv,
// repeated at element 1, divisor 1 once, the span last.
TEST_F(Loess, OnePredictorVectorLayout) {
  const size_t n = 10;
  std::vector<double> vs;
  ASSERT_EQ(Fit(Matrix({Grid(n)}), Line(n), 0.9, &vs), 0u);
  // The fitted values and residuals fill elements 2 to 2n + 1, and the seven tree numbers start at
  // 2 + 2n. The cell and vertex counts are the fourth and fifth of these; with n = 10 they are
  // elements 25 and 26.
  const double nc = vs[5 + 2 * n], nv = vs[6 + 2 * n];
  EXPECT_EQ(vs[0], 1.0);
  EXPECT_EQ(double(vs.size()), 13 + 30 + 1 + 2 * (nc + 1) + 2 * nv);
  EXPECT_EQ(vs[1], double(vs.size()));
  EXPECT_EQ(vs[vs.size() - 5], 1.0);  // the divisor
  EXPECT_EQ(vs[vs.size() - 1], 0.9);
  // Fitted value plus residual must give the observation back, which also proves that the two
  // blocks sit n apart.
  for (size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(vs[2 + i] + vs[2 + n + i], Line(n)[i]);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(vs[vs.size() - 5 - n + i], 1.0);  // robustness weights
}

// Below 500 observations the trace is exact: the engine's diagonal sums to
// it; from 500 on it is the span formula.
TEST_F(Loess, TraceTurnsApproximateAt500) {
  // The two sizes on either side of the switch. trace_choice is left at its default so that
  // LoessFit decides.
  for (const int32_t n : {499, 500}) {
    const std::vector<double> x = Grid(n), y = Line(n);
    LoessModel m;
    ASSERT_EQ(LoessSetup(x.data(), y.data(), n, 1, &m), 0);
    m.span = 0.75;
    ASSERT_EQ(LoessFit(&m), 0);
    EXPECT_STREQ(m.trace_choice, n < 500 ? "exact" : "approximate");
    if (n == 500) {
      EXPECT_DOUBLE_EQ(m.trace, LoessApproximateTrace(1, 0.75));
    }
    LoessFree(&m);
  }
}

// A second predictor whose central 80% is one value cannot be scaled.
TEST_F(Loess, ConstantTrimmedPredictorEndsWith50) {
  const size_t n = 40;
  // With 40 observations the central 80% drops four at each end. The 1 and the 5 are among those,
  // the 32 values left are all 3, and their spread of zero can't serve as a divisor.
  std::vector<double> x2(n, 3.0);
  x2[0] = 1;
  x2[n - 1] = 5;
  EXPECT_EQ(Fit(Matrix({Grid(n), x2}), Line(n), 0.9, nullptr), 50u);
}

// ----------------------------------------------------------------- interp

class Interpolate : public Loess {
 protected:
  void SetUp() override {
    // The base must run first: it resets the bridge record, and the fit after it has to be counted
    // from a fresh state.
    Loess::SetUp();
    ASSERT_EQ(Fit(mx, y, 0.8, &vs), 0u);
  }
  // mx and my are built from x and y, so x and y must stay declared before them.
  std::vector<double> x = Grid(30), y = Line(30);
  Matrix mx{{x}}, my{{y}};
  std::vector<double> vs;
};

TEST_F(Interpolate, EvaluatesAtTheExtremesAndRefusesBeyond) {
  double lo = x[0], hi = x[0], value = 0;
  for (double e : x) lo = std::min(lo, e), hi = std::max(hi, e);
  EXPECT_EQ(Interp(vs, mx, my, {hi}, &value, true), 0u);
  EXPECT_EQ(Interp(vs, mx, my, {lo}, &value, false), 0u);
  // The very next double above the largest observation is already refused. The engine alone would
  // accept points up to 0.1% outside a cell, so this limit comes from the range of mx and not from
  // the tree.
  EXPECT_EQ(Interp(vs, mx, my, {std::nextafter(hi, 2.0)}, &value, true), PackError(4, 49));
  EXPECT_EQ(Interp(vs, mx, my, {lo - 1e-9}, &value, true), PackError(4, 49));
  EXPECT_EQ(Interp(vs, mx, my, {INFINITY}, &value, true), PackError(4, 49));
  // NaN isn't treated as extrapolation: the call succeeds and returns NaN.
  EXPECT_EQ(Interp(vs, mx, my, {NAN}, &value, true), 0u);
  EXPECT_TRUE(std::isnan(value));
}

TEST_F(Interpolate, FittedValuesComeBackAtTheObservations) {
  for (size_t i = 0; i < x.size(); ++i) {
    double value = 0;
    ASSERT_EQ(Interp(vs, mx, my, {x[i]}, &value, true), 0u);
    // Element 2 + i is the fitted value of observation i. The surface rebuilt from the vector has
    // to reproduce it up to rounding.
    EXPECT_NEAR(value, vs[2 + i], 1e-13);
  }
}

TEST_F(Interpolate, ChecksInTheirOrder) {
  double value = 0;
  Matrix five({x, x, x, x, x});
  // The column count of mx is judged before the vector is compared with it; otherwise five columns
  // would show up as a malformed vector.
  EXPECT_EQ(Interp(vs, five, my, {0.5}, &value, true), PackError(2, 47));
  RealVector v{uint32_t(vs.size()), vs.data()};
  PackAnyValue complex{};
  complex.type = PackComplexScalar;
  EXPECT_EQ(LoessInterpolate(&value, &v, &mx.array, &my.array, &complex), PackError(4, 41));
  Matrix two({x, x});
  // The same complex scalar gives a different message with two columns. A scalar can't be a point
  // in two dimensions, and that is found before its complex type.
  EXPECT_EQ(LoessInterpolate(&value, &v, &two.array, &my.array, &complex), PackError(4, 40));
  Matrix shorter({std::vector<double>(y.begin(), y.end() - 1)});
  // When my has 29 rows and the vector describes 30, the vector is blamed, not my.
  EXPECT_EQ(Interp(vs, mx, shorter, {0.5}, &value, true), PackError(1, 28));
  EXPECT_EQ(Interp(vs, mx, my, {0.5, 0.5}, &value), PackError(4, 28));
  Matrix wide({y, y});
  EXPECT_EQ(Interp(vs, mx, wide, {0.5}, &value, true), PackError(3, 40));
}

// One way to spoil a good vector. n is the number of observations, which the offsets into the
// vector depend on.
struct Edit {
  const char* what;
  void (*apply)(std::vector<double>& v, size_t n);
};
class EditedVectors : public Interpolate, public ::testing::WithParamInterface<Edit> {};

// Vectors edited by hand are refused with argument 1, "invalid format",
// before anything is read through their sizes.
TEST_P(EditedVectors, AreRefusedCleanly) {
  std::vector<double> edited = vs;
  GetParam().apply(edited, x.size());
  double value = 0;
  EXPECT_EQ(Interp(edited, mx, my, {0.5}, &value, true), PackError(1, 54)) << GetParam().what;
}
// With n = 30 the tree numbers are elements 62 to 68: predictors, observations, vertices per cell,
// cells, vertices and the two workspace sizes. Cut dimensions start at 69, the cut values follow
// nc later, and after them come two box bounds and the vertex values. The resize to 2n + 8 leaves
// 68 elements, one short of a full header.
INSTANTIATE_TEST_SUITE_P(
    Table, EditedVectors,
    ::testing::Values(
        Edit{"one element longer", [](std::vector<double>& v, size_t) { v.push_back(0); }},
        Edit{"one element shorter", [](std::vector<double>& v, size_t) { v.pop_back(); }},
        Edit{"kind 2", [](std::vector<double>& v, size_t) { v[0] = 2; }},
        Edit{"too short for the header", [](std::vector<double>& v, size_t n) { v.resize(2 * n + 8); }},
        Edit{"two predictors", [](std::vector<double>& v, size_t n) { v[2 + 2 * n] = 2; }},
        Edit{"other n", [](std::vector<double>& v, size_t n) { v[3 + 2 * n] += 1; }},
        Edit{"vertices per cell", [](std::vector<double>& v, size_t n) { v[4 + 2 * n] = 4; }},
        Edit{"huge cell count", [](std::vector<double>& v, size_t n) { v[5 + 2 * n] = 1e9; }},
        Edit{"NaN cell count", [](std::vector<double>& v, size_t n) { v[5 + 2 * n] = NAN; }},
        Edit{"huge vertex count", [](std::vector<double>& v, size_t n) { v[6 + 2 * n] = 3e9; }},
        Edit{"integer workspace", [](std::vector<double>& v, size_t n) { v[7 + 2 * n] = 1e6; }},
        Edit{"real workspace", [](std::vector<double>& v, size_t n) { v[8 + 2 * n] = -1; }},
        Edit{"cut dimension 3", [](std::vector<double>& v, size_t n) { v[9 + 2 * n] = 3; }},
        Edit{"cut dimension 0.5", [](std::vector<double>& v, size_t n) { v[9 + 2 * n] = 0.5; }},
        Edit{"cut value infinite", [](std::vector<double>& v, size_t n) { v[9 + 2 * n + size_t(v[5 + 2 * n])] = INFINITY; }},
        Edit{"vertex value NaN", [](std::vector<double>& v, size_t n) { v[9 + 2 * n + 2 * size_t(v[5 + 2 * n]) + 3] = NAN; }},
        Edit{"divisor zero", [](std::vector<double>& v, size_t) { v[v.size() - 5] = 0; }},
        Edit{"divisor negative", [](std::vector<double>& v, size_t) { v[v.size() - 5] = -1; }}));

// A cut moved out of its cell passes the format checks but cannot regrow.
TEST_F(Interpolate, ACutOutsideItsCellEndsWith50) {
  std::vector<double> edited = vs;
  const size_t n = x.size();
  // The root must be split, otherwise its cut value would be ignored and the edit would have no
  // effect.
  ASSERT_EQ(edited[9 + 2 * n], 1.0);
  // 5.0 is finite, so the format checks let it through, but the data lie in [0, 1) with divisor 1,
  // so it falls outside the root cell.
  edited[9 + 2 * n + size_t(edited[5 + 2 * n])] = 5.0;
  double value = 0;
  EXPECT_EQ(Interp(edited, mx, my, {0.5}, &value, true), 50u);
}

// ------------------------------------------------------- LocalRegression

struct Caller {
  // The export takes plain function pointers without a context argument, so the allocator's state
  // lives in statics and carries over from one test to the next.
  static std::map<void*, size_t>& Blocks() {
    static std::map<void*, size_t> b;
    return b;
  }
  static bool& Refuse() {
    static bool r = false;
    return r;
  }
  static void* Allocate(size_t bytes) {
    if (Refuse()) return nullptr;
    // A request for zero bytes still gets a real block, so null means refusal only.
    void* p = std::malloc(bytes ? bytes : 1);
    Blocks()[p] = bytes;
    return p;
  }
  static void Free(void* p, size_t bytes) {
    // The size given back must equal the size requested. A pointer that was never handed out makes
    // at() throw.
    EXPECT_EQ(Blocks().at(p), bytes);
    Blocks().erase(p);
    std::free(p);
  }
};

class Export : public Loess {
 protected:
  void TearDown() override {
    EXPECT_TRUE(Caller::Blocks().empty());
    // Refuse is shared state; left on, it would fail the tests that follow.
    Caller::Refuse() = false;
    Loess::TearDown();
  }
  uint32_t Run(const std::vector<double>& x, const std::vector<double>& y, uint32_t g, double** out) {
    return LocalRegressionGrid(x.data(), y.data(), uint32_t(x.size()), out, g, &Caller::Allocate, &Caller::Free);
  }
};

TEST_F(Export, EvaluatesTheFitOnAnEvenGrid) {
  const std::vector<double> x = Grid(40), y = Line(40);
  double* out = reinterpret_cast<double*>(1);
  const uint32_t g = 9;
  ASSERT_EQ(Run(x, y, g, &out), 0u);
  std::vector<double> vs;
  ASSERT_EQ(Fit(Matrix({x}), y, 0.75, &vs), 0u);
  double lo = x[0], hi = x[0];
  for (double e : x) lo = std::min(lo, e), hi = std::max(hi, e);
  double t = lo;
  for (uint32_t i = 0; i < g; ++i) {
    double value = 0;
    // Adding the step repeatedly can carry the last point past hi by a rounding error, which
    // interp would refuse, so it is clamped.
    ASSERT_EQ(Interp(vs, Matrix({x}), Matrix({y}), {std::min(t, hi)}, &value, true), 0u);
    EXPECT_NEAR(out[i], value, 1e-12);
    t += (hi - lo) / (g - 1);
  }
  // The result belongs to the caller and is freed with its full size: nine doubles are 72 bytes.
  Caller::Free(out, 8 * g);
}

// With a single point the step (hi - lo) / (g - 1) would divide by zero, so g = 1 is a case of its
// own.
TEST_F(Export, OnePointIsTheSmallestX) {
  const std::vector<double> x = Grid(40), y = Line(40);
  double* out = nullptr;
  ASSERT_EQ(Run(x, y, 1, &out), 0u);
  std::vector<double> vs;
  ASSERT_EQ(Fit(Matrix({x}), y, 0.75, &vs), 0u);
  double value = 0;
  ASSERT_EQ(Interp(vs, Matrix({x}), Matrix({y}), {0.0}, &value, true), 0u);  // Grid starts at 0
  EXPECT_DOUBLE_EQ(out[0], value);
  Caller::Free(out, 8);
}

TEST_F(Export, FailuresLeaveNoBlock) {
  const std::vector<double> x = Grid(40), y = Line(40);
  double* out = reinterpret_cast<double*>(1);
  // 65584 is 65536 + 48; the table for loess expects PackError(1, 48) for three rows. out starts
  // as a nonsense pointer because a failure must set it to null.
  EXPECT_EQ(Run({0.1, 0.5, 0.9}, {1, 2, 3}, 5, &out), 65584u);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<double*>(1);
  EXPECT_EQ(Run(x, y, 0, &out), 7u);
  EXPECT_EQ(out, nullptr);
  Caller::Refuse() = true;
  EXPECT_EQ(Run(x, y, 5, &out), 7u);
  Caller::Refuse() = false;
  EXPECT_EQ(LocalRegressionGrid(x.data(), y.data(), 40, nullptr, 5, &Caller::Allocate, &Caller::Free), 27u);
}

TEST_F(Export, NonFiniteDataBlameTheirArgument) {
  std::vector<double> x = Grid(40), y = Line(40);
  double* out = reinterpret_cast<double*>(1);
  x[0] = NAN;
  EXPECT_EQ(Run(x, y, 5, &out), PackError(1, 45));
  EXPECT_EQ(out, nullptr);
  x[0] = 0.5;
  y[9] = -INFINITY;
  EXPECT_EQ(Run(x, y, 5, &out), PackError(2, 45));
  EXPECT_EQ(out, nullptr);
}

TEST_F(Export, NeedsTheBridgeTable) {
  const std::vector<double> x = Grid(40), y = Line(40);
  g_bridge = nullptr;
  double* out = reinterpret_cast<double*>(1);
  EXPECT_EQ(Run(x, y, 5, &out), 7u);
  EXPECT_EQ(out, nullptr);
  // The table is a global, so it has to be restored for the tests after this one. The checks above
  // are EXPECT, which don't return early and skip this line.
  g_bridge = fake::Table();
}

// ----------------------------------------------------- failure sweeps

struct Operation {
  const char* name;
  std::function<uint32_t()> run;
};

// The workloads of the two sweeps. The data are static because the lambdas capture nothing and run
// after this function has returned.
std::vector<Operation> Operations() {
  static std::vector<double> x1 = Grid(60), y1 = Line(60), x2 = Grid(70), y2 = Line(70);
  static std::vector<double> x2b = [] {
    std::vector<double> v = Grid(70);
    for (double& e : v) e = std::fmod(e * 13.7, 1.0);
    return v;
  }();
  return {
      {"loess one predictor", [] { return Loess::Fit(Matrix({x1}), y1, 0.7, nullptr); }},
      {"loess two predictors", [] { return Loess::Fit(Matrix({x2, x2b}), y2, 0.8, nullptr); }},
      {"interp", [] {
         // The fit is part of the operation, so a failure can hit either call; one during the fit
         // is returned at once, since there is no vector to evaluate.
         std::vector<double> vs;
         const uint32_t code = Loess::Fit(Matrix({x2, x2b}), y2, 0.8, &vs);
         if (code) return code;
         double value = 0;
         return Loess::Interp(vs, Matrix({x2, x2b}), Matrix({y2}), {0.4, 0.6}, &value);
       }},
      {"LocalRegression", [] {
         double* out = nullptr;
         const uint32_t code = LocalRegressionGrid(x1.data(), y1.data(), 60, &out, 7, &Caller::Allocate, &Caller::Free);
         // Only a successful run leaves a block: 7 points of 8 bytes.
         if (out) Caller::Free(out, 56);
         return code;
       }},
  };
}

class Sweep : public Loess, public ::testing::WithParamInterface<size_t> {};

// Fails request k for k = 1, 2, 3 and so on until the operation finishes with fewer than k
// requests. An operation that makes 12 requests must return 7 twelve times; at k = 13 nothing is
// refused and it must succeed.
TEST_P(Sweep, EveryRefusedAllocationIs7AndLeavesNothing) {
  const Operation op = Operations()[GetParam()];
  for (uint64_t k = 1;; ++k) {
    fake::Reset();
    fake::S().fail_allocation_at = k;
    const uint32_t code = op.run();
    ASSERT_TRUE(fake::S().live.empty()) << op.name << " at request " << k;
    if (fake::S().requests < k) {
      EXPECT_EQ(code, 0u) << op.name;
      break;
    }
    ASSERT_EQ(code, 7u) << op.name << " at request " << k;
  }
}

TEST_P(Sweep, EveryInterruptIs26AndLeavesNothing) {
  const Operation op = Operations()[GetParam()];
  // The clock has to move at every reading, otherwise polls too close together wouldn't reach the
  // bridge and couldn't be interrupted.
  fake::RushingClock clock;
  parvane::SetClock(&clock);
  for (uint64_t k = 1;; ++k) {
    fake::Reset();
    // The poll keeps state of its own outside the fake bridge, so both are reset to start the
    // count afresh for this k.
    ResetInterruptPoll();
    fake::S().break_at_poll = k;
    const uint32_t code = op.run();
    ASSERT_TRUE(fake::S().live.empty()) << op.name << " at poll " << k;
    if (fake::S().polls < k) {
      EXPECT_EQ(code, 0u) << op.name;
      // Reaching k = 11 shows that the operation was interrupted at ten different polls, so a
      // computation that hardly polls fails here.
      EXPECT_GT(k, 10u) << op.name;
      break;
    }
    ASSERT_EQ(code, 26u) << op.name << " at poll " << k;
  }
}

// The range must match the number of entries in Operations; a new operation isn't swept until the
// upper bound grows with it.
INSTANTIATE_TEST_SUITE_P(Operations, Sweep, ::testing::Range(size_t(0), size_t(4)));

}  // namespace
