// The boundary-value functions (sbval, bvalfit) and the elliptic ones
// (relax, multigrid) through the engine stand-in: results against closed
// forms and committed references, their checks and messages with the blamed
// argument, and the messages of a user break and of refused memory.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "packs/ode/messages.h"
#include "packs/ode/tests/pack_fixture.h"
#include "packs/ode/tests/test_data.h"

namespace {

using namespace ode_test;

const double kPi = std::acos(-1.0);
const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// y'' = -y as a system.
Value Harmonic() {
  // Callbacks get a[0] = x and a[1] = the state vector, read from zero: (y, y') gives (y', -y).
  return Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 1), -At(a[1], 0)}); });
}
// y'' = 0: shooting is linear and each integration takes a few steps.
Value Straight() {
  return Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 1), 0.0}); });
}
// Bratu: y'' = -lam exp(y).
Value Bratu(double lam) {
  return Fn(2, [lam](const std::vector<Value>& a) { return Vec({At(a[1], 1), -lam * std::exp(At(a[1], 0))}); });
}
// y(x1) = (0, v): the slope is unknown.
Value SlopeUnknown(double y0 = 0.0) {
  return Fn(2, [y0](const std::vector<Value>& a) { return Vec({y0, At(a[1], 0)}); }, "L");
}
// The residual y(x2) - target.
Value HitValue(double target, int* calls = nullptr) {
  // calls, if given, is kept as a raw pointer and counts evaluations, so the counter has to
  // outlive the call.
  return Fn(2, [target, calls](const std::vector<Value>& a) {
    if (calls) ++*calls;
    return Value(At(a[1], 0) - target);
  }, "S");
}
// Ignores its arguments; the error cases use it to feed a load or score result of the wrong kind,
// length or value.
Value Returns(Value v, std::string name = "R") {
  return Fn(2, [v](const std::vector<Value>&) { return v; }, std::move(name));
}

// A grid whose element (j, l) is g(s, t) at s = j / (n - 1), t = l / (n - 1).
Matrix Grid(uint32_t n, const std::function<double(double, double)>& g) {
  // Column-major: for n = 5, element (1, 2) is at index 11 and holds g(0.25, 0.5). n must be at
  // least 2, or the divisor is zero.
  std::vector<double> d(size_t{n} * n);
  for (uint32_t l = 0; l < n; ++l)
    for (uint32_t j = 0; j < n; ++j) d[j + size_t{n} * l] = g(j / (n - 1.0), l / (n - 1.0));
  return Matrix::Real(n, n, d);
}
Value Const(uint32_t n, double c) { return Value(Grid(n, [c](double, double) { return c; })); }

double MaxDifference(const Matrix& a, const Matrix& b) {
  double m = 0;
  for (size_t i = 0; i < a.re.size(); ++i) m = std::max(m, std::fabs(a.re[i] - b.re[i]));
  return m;
}

// relax on Laplace's equation: a = b = c = d = 1, e = -4, no source.
std::vector<Value> Laplace(uint32_t n, Value u, double rjac) {
  // The positions matter: Rx replaces one entry by its index here, and argument k of relax is
  // entry k - 1.
  return {Const(n, 1), Const(n, 1), Const(n, 1), Const(n, 1), Const(n, -4), Const(n, 0), u, rjac};
}

class Boundary : public Pack {};

// --- sbval and bvalfit ---

TEST_F(Boundary, SbvalFindsTheSlopeOfTheSine) {
  // y'' = -y, y(0) = 0, y(pi/2) = 1: y = sin x, y'(0) = 1.
  CallResult r = Call("sbval", {Value(0.5), 0.0, kPi / 2, Harmonic(), SlopeUnknown(), HitValue(1.0)});
  // The score is v * sin(pi/2) - 1, linear in v. The guess 0.5 scores -0.5 and the slope of the
  // score is 1, so one Newton step lands on v = 1 up to rounding and the difference quotient's
  // error.
  ASSERT_TRUE(r.ok) << r.error->text;
  ASSERT_TRUE(r.value->is_matrix());
  ASSERT_EQ(r.value->matrix().rows, 1u);
  EXPECT_NEAR(r.value->matrix().re[0], 1.0, 1e-9);
}

// The guess solves the problem, so its residual falls under Newton's entry test of 1e-10 and no
// step is taken. Exact equality shows that the value was not touched.
TEST_F(Boundary, SbvalReturnsAGuessThatAlreadyMeetsTheConditionsUnchanged) {
  int calls = 0;
  CallResult r = Call("sbval", {Value(1.0), 0.0, kPi / 2, Harmonic(), SlopeUnknown(), HitValue(1.0, &calls)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re[0], 1.0);
  EXPECT_EQ(calls, 1);  // one residual, no Newton iteration
}

TEST_F(Boundary, SbvalSolvesBratusProblemAsTheReference) {
  // Each row starts with lam and the reference slope y'(0); the boundary values are y(0) = y(1) =
  // 0.
  const auto ref = ReadTable("bratu.txt");
  ASSERT_EQ(ref.size(), 4u);
  for (const auto& row : ref) {
    const double lam = row[0], slope = row[1];
    SCOPED_TRACE(lam);
    // Bratu's equation can have two solutions for one lam, so the guess 0.1 decides which slope
    // Newton ends at.
    CallResult r = Call("sbval", {Value(0.1), 0.0, 1.0, Bratu(lam), SlopeUnknown(), HitValue(0.0)});
    ASSERT_TRUE(r.ok) << r.error->text;
    // Newton stops once the residual is below 1e-8.
    EXPECT_NEAR(r.value->matrix().re[0], slope, 2e-8);
  }
}

TEST_F(Boundary, BvalfitMatchesBothHalvesAtTheFittingPoint) {
  // Two oscillators a'' = -a, b'' = -b. At 0: a = 0, b = 0, b' = 1 (a'
  // unknown); at pi/2: a = 1 (a', b, b' unknown). Both are sin x, so the
  // unknowns are a'(0) = 1 and (a', b, b')(pi/2) = (0, 1, 0).
  Value f = Fn(2, [](const std::vector<Value>& a) {
    // The state order is (a, a', b, b'), which L1, L2 and S below rely on.
    return Vec({At(a[1], 1), -At(a[1], 0), At(a[1], 3), -At(a[1], 2)});
  });
  Value l1 = Fn(2, [](const std::vector<Value>& a) { return Vec({0, At(a[1], 0), 0, 1}); }, "L1");
  Value l2 = Fn(2, [](const std::vector<Value>& a) { return Vec({1, At(a[1], 0), At(a[1], 1), At(a[1], 2)}); }, "L2");
  // S returns the whole state, so the residual is the jump of all four components at xi: four
  // equations for the 1 + 3 unknowns.
  Value s = Fn(2, [](const std::vector<Value>& a) { return a[1]; }, "S");
  // The fitting point is tried nearer to either end; the unknowns found must not depend on it.
  for (double xi : {0.3, 1.2}) {
    SCOPED_TRACE(xi);
    Matrix m = Solve("bvalfit", {Value(0.5), Vec({0.1, 0.9, 0.2}), 0.0, kPi / 2, xi, f, l1, l2, s});
    ASSERT_EQ(m.rows, 3u);
    ASSERT_EQ(m.cols, 2u);
    // Column-major 3 x 2: the first column is a'(0) padded with zeros, the second (a', b, b') at
    // pi/2.
    const std::vector<double> expect{1, 0, 0, 0, 1, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(m.re[i], expect[i], 1e-7) << i;
    EXPECT_EQ(m.at(1, 0), 0.0);  // the shorter column keeps its zeros
    EXPECT_EQ(m.at(2, 0), 0.0);
  }
}

TEST_F(Boundary, BvalfitRunsWithTheEndPointsInEitherOrder) {
  // y'' = -y from pi/2 down to 0: y(pi/2) = 1 with y'(pi/2) unknown, y(0) =
  // 0 with y'(0) unknown; y = sin x gives (0, 1).
  Value l1 = Fn(2, [](const std::vector<Value>& a) { return Vec({1, At(a[1], 0)}); }, "L1");
  // This load belongs to x2 = 0, so its unknown y'(0) fills the second column.
  Value l2 = Fn(2, [](const std::vector<Value>& a) { return Vec({0, At(a[1], 0)}); }, "L2");
  Value s = Fn(2, [](const std::vector<Value>& a) { return a[1]; }, "S");
  // x1 is the larger end here, so the fitting-point test passes by its second branch, 0 < 1 <
  // pi/2, and the first step h1 is -pi/200.
  Matrix m = Solve("bvalfit", {Value(0.3), Value(0.7), kPi / 2, 0.0, 1.0, Harmonic(), l1, l2, s});
  ASSERT_EQ(m.rows, 1u);
  EXPECT_NEAR(m.at(0, 0), 0.0, 1e-7);
  EXPECT_NEAR(m.at(0, 1), 1.0, 1e-7);
}

// --- relax ---

TEST_F(Boundary, RelaxReproducesTheHarmonicQuadratic) {
  // x^2 - y^2 is harmonic and quadratic, so the five-point scheme holds it
  // exactly: from its boundary and a zero interior, relax converges to it.
  const uint32_t n = 17;
  Matrix exact = Grid(n, [](double s, double t) { return t * t - s * s; });
  // Only the boundary holds the answer; the zero interior leaves the solver real work.
  Matrix start = Grid(n, [](double s, double t) {
    return s == 0 || t == 0 || s == 1 || t == 1 ? t * t - s * s : 0.0;
  });
  // cos(pi / (n - 1)) is the spectral radius of Jacobi iteration for Laplace's equation on this
  // square grid, about 0.981 for n = 17.
  Matrix m = Solve("relax", Laplace(n, Value(start), std::cos(kPi / (n - 1))));
  ASSERT_EQ(m.rows, n);
  ASSERT_EQ(m.cols, n);
  EXPECT_LT(MaxDifference(m, exact), 1e-5);
  // Row 0 and the last column stand for the boundary; they are compared exactly because boundary
  // points are input, not results.
  for (uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(m.at(0, k), exact.at(0, k));  // the boundary is kept
    EXPECT_EQ(m.at(k, n - 1), exact.at(k, n - 1));
  }
}

TEST_F(Boundary, RelaxReturnsAnExactStartAsItIs) {
  // Its stopping test is relative to the start's residual, which is 0 for
  // the solution itself (and for a grid without interior points).
  for (uint32_t n : {2u, 9u}) {
    SCOPED_TRACE(n);
    Matrix exact = Grid(n, [](double s, double t) { return t * t - s * s; });
    Matrix m = Solve("relax", Laplace(n, Value(exact), 0.5));
    // Exact comparison: even one sweep could change values by rounding, so this also shows that
    // the grid was left alone.
    EXPECT_EQ(m.re, exact.re);
  }
}

TEST_F(Boundary, RelaxWithUnequalCoefficientsMatchesASparseDirectSolve) {
  // The file holds a comment line, n and then n * n values row by row; ref is filled column-major
  // to match Matrix::Real.
  std::ifstream in(std::string(ODE_TEST_DATA) + "/relax_asymmetric.txt");
  std::string line;
  std::getline(in, line);  // comment
  uint32_t n = 0;
  in >> n;
  ASSERT_EQ(n, 17u);
  std::vector<double> ref(size_t{n} * n);
  for (uint32_t j = 0; j < n; ++j)
    for (uint32_t l = 0; l < n; ++l) in >> ref[j + size_t{n} * l];
  ASSERT_TRUE(in);
  auto grid = [n](auto g) { return Value(Grid(n, g)); };
  // The neighbour weights differ, so a solver that swapped two of them would miss the reference.
  // The centre is minus their sum minus 0.5, which keeps the equations diagonally dominant: at s =
  // t = 0.5 the weights are 1.2, 0.8, 1.15 and 0.9 and the centre is -4.55.
  std::vector<Value> args{
      grid([](double, double t) { return 1 + 0.4 * t; }),
      grid([](double, double t) { return 1 - 0.4 * t; }),
      grid([](double s, double) { return 1 + 0.3 * s; }),
      grid([](double s, double) { return 1 - 0.2 * s; }),
      grid([](double s, double t) { return -((1 + 0.4 * t) + (1 - 0.4 * t) + (1 + 0.3 * s) + (1 - 0.2 * s)) - 0.5; }),
      grid([](double s, double t) { return 0.01 * std::sin(kPi * s) * (1 + t); }),
      grid([](double s, double t) { return s == 0 || t == 0 || s == 1 || t == 1 ? s + t * t : 0.0; }),
      std::cos(kPi / (n - 1))};
  Matrix m = Solve("relax", args);
  ASSERT_EQ(m.rows, n);
  EXPECT_LT(MaxDifference(m, Matrix::Real(n, n, ref)), 1e-5);
}

// --- multigrid ---

// A source whose discrete solution is u = sin(pi x) sin(2 pi y) exactly:
// the five-point Laplacian of those grid values.
struct Discrete {
  Matrix u, source;
};
Discrete KnownSolution(uint32_t n) {
  Discrete d{Grid(n, [](double s, double t) { return std::sin(kPi * s) * std::sin(2 * kPi * t); }), {}};
  d.source = Matrix::Real(n, n, std::vector<double>(size_t{n} * n, 0.0));
  // h2 is the squared mesh width: 1/16 for n = 5, so the bracket is in effect multiplied by 16.
  const double h2 = 1.0 / ((n - 1.0) * (n - 1.0));
  // Interior points only; the boundary of source stays 0. Writing j + 1 < n avoids subtracting
  // from an unsigned n.
  for (uint32_t j = 1; j + 1 < n; ++j)
    for (uint32_t l = 1; l + 1 < n; ++l)
      d.source.re[j + n * l] = (d.u.at(j + 1, l) + d.u.at(j - 1, l) + d.u.at(j, l + 1) + d.u.at(j, l - 1) -
                                4 * d.u.at(j, l)) / h2;
  return d;
}

TEST_F(Boundary, MultigridErrorFallsWithTheCycleCount) {
  // Each size is a power of two plus one, the form that repeated halving of the grid needs.
  for (uint32_t n : {5u, 33u, 129u}) {
    SCOPED_TRACE(n);
    const Discrete d = KnownSolution(n);
    double previous = HUGE_VAL;
    for (double cycles : {1.0, 2.0, 4.0, 8.0}) {
      Matrix m = Solve("multigrid", {Value(d.source), cycles});
      ASSERT_EQ(m.rows, n);
      const double err = MaxDifference(m, d.u);
      EXPECT_LT(err, previous) << cycles << " cycles";
      previous = err;
    }
    // u solves the discrete equations themselves, so the remaining error is the solver's alone and
    // contains no discretization error; after 8 cycles it has to be tiny on every grid.
    EXPECT_LT(previous, 1e-6);
  }
}

TEST_F(Boundary, MultigridOfAZeroSourceIsZeroAndFractionsOfCyclesAreTruncated) {
  Matrix zero = Solve("multigrid", {Const(9, 0), 2.0});
  EXPECT_EQ(zero.re, std::vector<double>(81, 0.0));
  const Discrete d = KnownSolution(17);
  // 2.9 cycles have to give exactly the values of 2, not those of a rounded-up 3.
  EXPECT_EQ(Solve("multigrid", {Value(d.source), 2.9}).re, Solve("multigrid", {Value(d.source), 2.0}).re);
}

// --- errors ---

struct ErrorCase {
  const char* name;
  const char* function;
  // A function rather than a vector, so the Values are built inside the running test and not when
  // the suite is registered.
  std::function<std::vector<Value>()> args;
  // Expected index into the pack's message table, lib->messages.
  int32_t message;
  int32_t argument;  // from 1; 0 the whole call
};

class BoundaryErrors : public Pack, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BoundaryErrors, ReportTheirMessageAndBlame) {
  const ErrorCase& c = GetParam();
  CallResult r = Call(c.function, c.args());
  ASSERT_TRUE(r.error);
  // The expected failures are messages of the pack itself, not error codes of the engine.
  EXPECT_FALSE(r.error->engine_error);
  EXPECT_EQ(r.error->message, c.message) << r.error->text;
  EXPECT_EQ(r.error->text, lib->messages[c.message]);
  EXPECT_EQ(r.error->argument, c.argument);
  // A failing call may report only once, however deep in the solver it was raised.
  EXPECT_EQ(r.reports.size(), 1u);
}

// Argument numbers for the expected blame: 1 v, 2 x1, 3 x2, 4 the system, 5 L, 6 S.
std::vector<Value> Sb(Value v, Value x1, Value x2, Value l = SlopeUnknown(), Value s = HitValue(1.0)) {
  return {v, x1, x2, Harmonic(), l, s};
}
// bvalfit of y'' = -y on [0, pi/2], one unknown at each end.
std::vector<Value> Bf(Value x1, Value x2, Value xi, Value v1 = Value(0.5), Value l1 = SlopeUnknown(),
                      Value s = Fn(2, [](const std::vector<Value>& a) { return a[1]; })) {
  // Blame numbers here: 1 v1, 2 v2, 3 x1, 4 x2, 5 xi, 6 the system, 7 and 8 the loads, 9 S. The
  // second load starts from y = 1.
  return {v1, Value(0.5), x1, x2, xi, Harmonic(), l1, SlopeUnknown(1.0), s};
}
// which counts from 0, so the argument blamed is which + 1; a negative which keeps the seven grids
// and leaves only the radius x to vary.
std::vector<Value> Rx(uint32_t n, int which, Value bad, double x = 0.5) {
  std::vector<Value> a = Laplace(n, Const(n, 0), x);
  if (which >= 0) a[static_cast<size_t>(which)] = bad;
  return a;
}
Value Sized(uint32_t rows, uint32_t cols, double c = 1) {
  return Value(Matrix::Real(rows, cols, std::vector<double>(size_t{rows} * cols, c)));
}
// A constant grid with the one value e at row j, column l, so a single bad element has to be
// found.
Value WithElement(uint32_t n, double c, uint32_t j, uint32_t l, double e) {
  Matrix m = Grid(n, [c](double, double) { return c; });
  m.re[j + n * l] = e;
  return Value(m);
}

// The last two fields of a case are the message index and the blamed argument. Both same-end-point
// cases blame argument 3, which is x2 for sbval but x1 for bvalfit.
INSTANTIATE_TEST_SUITE_P(
    Shooting, BoundaryErrors,
    ::testing::Values(
        ErrorCase{"SbvalSameEndPoints", "sbval", [] { return Sb(Value(0.5), 1.0, 1.0); }, 70, 3},
        ErrorCase{"SbvalNaNEndPoint", "sbval", [] { return Sb(Value(0.5), kNaN, 1.0); }, 0, 2},
        ErrorCase{"SbvalInfiniteEndPoint", "sbval", [] { return Sb(Value(0.5), 0.0, kInf); }, 0, 3},
        ErrorCase{"SbvalNaNGuess", "sbval", [] { return Sb(Vec({kNaN}), 0.0, 1.0); }, 0, 1},
        ErrorCase{"SbvalGuessAsMatrix", "sbval", [] { return Sb(Sized(2, 2), 0.0, 1.0); }, 35, 1},
        ErrorCase{"SbvalLoadShorterThanGuess", "sbval",
                  [] { return Sb(Vec({0.5, 0.5, 0.5}), 0.0, 1.0, Returns(Vec({0, 1}), "L")); }, 61, 1},
        ErrorCase{"SbvalLoadNotAVector", "sbval", [] { return Sb(Value(0.5), 0.0, 1.0, Returns(Value("y"))); }, 34, 5},
        ErrorCase{"SbvalLoadNaN", "sbval", [] { return Sb(Value(0.5), 0.0, 1.0, Returns(Vec({0, kNaN}))); }, 0, 5},
        ErrorCase{"SbvalLoadOneParameter", "sbval",
                  [] { return Sb(Value(0.5), 0.0, 1.0, Fn(1, [](const std::vector<Value>&) { return Value(0.0); })); },
                  12, 5},
        ErrorCase{"SbvalScoreTooLong", "sbval",
                  [] { return Sb(Value(0.5), 0.0, 1.0, SlopeUnknown(), Returns(Vec({0, 0}))); }, 6, 6},
        ErrorCase{"SbvalScoreNaN", "sbval", [] { return Sb(Value(0.5), 0.0, 1.0, SlopeUnknown(), Returns(Value(kNaN))); },
                  0, 6},
        // Where the residuals have no root, the Jacobian becomes singular on
        // the way to the merit function's minimum, and the Newton direction
        // no longer descends: the line search gives up.
        ErrorCase{"SbvalNoRootSingularJacobian", "sbval",
                  [] {
                    // y' = 0 from y = (v0 + v1, 0): the residuals (y0, y0 - 2)
                    // never both vanish; their squares are least at y0 = 1.
                    Value f = Fn(2, [](const std::vector<Value>&) { return Vec({0, 0}); });
                    // Both unknowns enter only through their sum, so the two Jacobian columns
                    // agree up to rounding. The guess gives y0 = 0.4, residuals (0.4, -1.6) and a
                    // merit of 1.36, against 1 at the minimum.
                    Value l = Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 0) + At(a[1], 1), 0}); }, "L");
                    Value s = Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 0), At(a[1], 0) - 2}); });
                    return std::vector<Value>{Vec({0.3, 0.1}), 0.0, 1.0, f, l, s};
                  },
                  50, 0},
        ErrorCase{"SbvalFlatResidual", "sbval",
                  [] { return Sb(Value(0.5), 0.0, 1.0, SlopeUnknown(), Returns(Value(1.0), "S")); }, 45, 0},
        ErrorCase{"BvalfitSameEndPoints", "bvalfit", [] { return Bf(1.0, 1.0, 0.5); }, 70, 3},
        ErrorCase{"BvalfitFittingPointAtX1", "bvalfit", [] { return Bf(0.0, 1.0, 0.0); }, 63, 5},
        ErrorCase{"BvalfitFittingPointBeyondX2", "bvalfit", [] { return Bf(0.0, 1.0, 1.5); }, 63, 5},
        ErrorCase{"BvalfitFittingPointOutsideReversed", "bvalfit", [] { return Bf(1.0, 0.0, -0.5); }, 63, 5},
        ErrorCase{"BvalfitFittingPointNaN", "bvalfit", [] { return Bf(0.0, 1.0, kNaN); }, 0, 5},
        ErrorCase{"BvalfitFittingPointInfinite", "bvalfit", [] { return Bf(0.0, 1.0, kInf); }, 63, 5},
        ErrorCase{"BvalfitInfiniteEndPoint", "bvalfit", [] { return Bf(-kInf, 1.0, 0.5); }, 0, 3},
        ErrorCase{"BvalfitNaNGuess", "bvalfit", [] { return Bf(0.0, 1.0, 0.5, Value(kNaN)); }, 0, 1},
        ErrorCase{"BvalfitLoadOfWrongLength", "bvalfit",
                  [] { return Bf(0.0, 1.0, 0.5, Value(0.5), Returns(Vec({0, 1, 2}), "L1")); }, 6, 7},
        ErrorCase{"BvalfitScoreOfWrongLength", "bvalfit",
                  [] { return Bf(0.0, 1.0, 0.5, Value(0.5), SlopeUnknown(), Returns(Value(0.0), "S")); }, 6, 9},
        ErrorCase{"BvalfitNoRootSingularJacobian", "bvalfit",
                  [] {
                    // y' = 0 from (v1, 1) and from (v2, 0): the residuals
                    // (v1 - v2, v1 - v2 + 2) never both vanish.
                    Value f = Fn(2, [](const std::vector<Value>&) { return Vec({0, 0}); });
                    // y stays constant, so S gives (v1, v1 + 2) from the left and (v2, v2) from
                    // the right. With 0.3 and 0.1 the residual is (0.2, 2.2); it depends on v1 -
                    // v2 alone, which makes the Jacobian singular.
                    Value l1 = Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 0), 1}); }, "L1");
                    Value l2 = Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 0), 0}); }, "L2");
                    Value s = Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 0), At(a[1], 0) + 2 * At(a[1], 1)}); });
                    return std::vector<Value>{Value(0.3), Value(0.1), 0.0, 1.0, 0.5, f, l1, l2, s};
                  },
                  50, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Blame numbers for relax: 1 to 5 coefficients, 6 source, 7 start, 8 radius; for multigrid 1
// source, 2 cycles. A source with too few rows gives message 2, but a start with too few rows
// message 6. Grid sizes 4 and 6 give 52, while 3 and a scalar give 67. Cycle counts 0, 0.5 and NaN
// share message 7.
INSTANTIATE_TEST_SUITE_P(
    Elliptic, BoundaryErrors,
    ::testing::Values(
        ErrorCase{"RelaxFirstNotSquare", "relax", [] { return Rx(5, 0, Sized(4, 5)); }, 2, 1},
        ErrorCase{"RelaxColumnsMismatch", "relax", [] { return Rx(5, 2, Sized(5, 4)); }, 6, 3},
        ErrorCase{"RelaxRowsMismatch", "relax", [] { return Rx(5, 2, Sized(4, 5)); }, 2, 3},
        ErrorCase{"RelaxSourceRowsMismatch", "relax", [] { return Rx(5, 5, Sized(4, 5)); }, 2, 6},
        ErrorCase{"RelaxStartRowsMismatch", "relax", [] { return Rx(5, 6, Sized(4, 5)); }, 6, 7},
        ErrorCase{"RelaxStartColumnsMismatch", "relax", [] { return Rx(5, 6, Sized(5, 4)); }, 6, 7},
        ErrorCase{"RelaxRadiusZero", "relax", [] { return Rx(5, -1, Value(), 0.0); }, 7, 8},
        ErrorCase{"RelaxRadiusNaN", "relax", [] { return Rx(5, -1, Value(), kNaN); }, 7, 8},
        ErrorCase{"RelaxRadiusInfinite", "relax", [] { return Rx(5, -1, Value(), kInf); }, 0, 8},
        ErrorCase{"RelaxNaNCoefficient", "relax", [] { return Rx(5, 1, WithElement(5, 1, 2, 2, kNaN)); }, 0, 2},
        ErrorCase{"RelaxInfiniteStart", "relax", [] { return Rx(5, 6, WithElement(5, 0, 0, 3, kInf)); }, 0, 7},
        ErrorCase{"RelaxZeroCentreCoefficient", "relax", [] { return Rx(5, 4, WithElement(5, -4, 2, 3, 0)); }, 8, 5},
        ErrorCase{"RelaxComplexSource", "relax",
                  [] { return Rx(3, 5, Value(Matrix::Complex(3, 3, std::vector<double>(9), std::vector<double>(9, 1)))); },
                  10, 6},
        ErrorCase{"RelaxTooManyIterations", "relax",
                  [] {
                    // Plain Gauss-Seidel on a fine grid needs far more than 1000 sweeps.
                    const uint32_t n = 65;
                    // Boundary 1 and interior 0: the solution is 1 everywhere, so the start is
                    // wrong at each interior point.
                    std::vector<Value> a = Laplace(n, Value(Grid(n, [](double s, double t) {
                                                     return s == 0 || t == 0 || s == 1 || t == 1 ? 1.0 : 0.0;
                                                   })),
                                                   1e-3);
                    return a;
                  },
                  55, 0},
        ErrorCase{"MultigridNotSquare", "multigrid", [] { return std::vector<Value>{Sized(5, 9), 1.0}; }, 2, 1},
        ErrorCase{"MultigridFourByFour", "multigrid", [] { return std::vector<Value>{Sized(4, 4), 1.0}; }, 52, 1},
        ErrorCase{"MultigridSixBySix", "multigrid", [] { return std::vector<Value>{Sized(6, 6), 1.0}; }, 52, 1},
        ErrorCase{"MultigridThreeByThree", "multigrid", [] { return std::vector<Value>{Sized(3, 3), 1.0}; }, 67, 1},
        ErrorCase{"MultigridScalar", "multigrid", [] { return std::vector<Value>{Value(1.0), 1.0}; }, 67, 1},
        ErrorCase{"MultigridNoCycles", "multigrid", [] { return std::vector<Value>{Sized(5, 5), 0.0}; }, 7, 2},
        ErrorCase{"MultigridFractionOfACycle", "multigrid", [] { return std::vector<Value>{Sized(5, 5), 0.5}; }, 7, 2},
        ErrorCase{"MultigridNaNCycles", "multigrid", [] { return std::vector<Value>{Sized(5, 5), kNaN}; }, 7, 2},
        ErrorCase{"MultigridTooManyCycles", "multigrid", [] { return std::vector<Value>{Sized(5, 5), 3e9}; }, 38, 2},
        ErrorCase{"MultigridInfiniteSource", "multigrid",
                  [] { return std::vector<Value>{WithElement(5, 0, 2, 2, -kInf), 1.0}; }, 0, 1},
        ErrorCase{"MultigridTextSource", "multigrid", [] { return std::vector<Value>{Value("M"), 1.0}; }, 34, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- interrupts and memory ---

struct RunCase {
  const char* name;
  const char* function;
  // Passed on as a function, so arguments can be built afresh for each call of a run.
  std::function<std::vector<Value>()> args;
};

const std::vector<RunCase> kRuns = {
    {"sbval", "sbval", [] { return std::vector<Value>{Value(0.5), 0.0, 1.0, Straight(), SlopeUnknown(), HitValue(1.0)}; }},
    {"bvalfit", "bvalfit",
     [] {
       Value s = Fn(2, [](const std::vector<Value>& a) { return a[1]; });
       return std::vector<Value>{Value(0.5), Value(0.5), 0.0, 1.0, 0.5, Straight(), SlopeUnknown(), SlopeUnknown(1.0), s};
     }},
    {"relax", "relax",
     [] {
       return Laplace(4, Value(Grid(4, [](double s, double t) { return s == 0 || t == 0 || s == 1 || t == 1 ? t : 0.0; })),
                      0.5);
     }},
    {"multigrid", "multigrid", [] { return std::vector<Value>{Value(KnownSolution(5).source), 2.0}; }},
};

class EachBoundaryFunction : public Pack, public ::testing::WithParamInterface<RunCase> {};

TEST_P(EachBoundaryFunction, BreakAndRefusedMemoryGiveThePacksMessages) {
  ExpectBreakAndRefusalMessages(GetParam().function, GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Calls, EachBoundaryFunction, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the tabulon command ---

TEST(Tabulon, SolvesBoundaryValueAndPoissonProblemsFromTheWorksheet) {
  // The definitions and calls run as one worksheet, indexed from 0. The source's 16 is 1 / h^2 for
  // the 5 x 5 grid, with h = 1/4, and [2, 2] picks the centre of the solution.
  const engine_testing::TabulonResult run = engine_testing::RunTabulon(
      {"--json", "D(x, y) := [y[1]; -y[0]]", "L(x, v) := [0; v[0]]", "S(x, y) := y[0] - 1",
       "sbval(0.5, 0, 1.5707963267948966, D, L, S)", "multigrid([0,0,0,0,0;0,0,0,0,0;0,0,16,0,0;0,0,0,0,0;0,0,0,0,0], 3)[2, 2]"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::istringstream out(run.out);
  std::string slope, centre;
  // The output is expected to hold the two results in order, one per line, and nothing for the
  // definitions.
  std::getline(out, slope);
  std::getline(out, centre);
  // find_first_of skips whatever precedes the first digit; the second result has to begin with its
  // number.
  EXPECT_NEAR(std::stod(slope.substr(slope.find_first_of("0123456789."))), 1.0, 1e-8) << slope;
  // A positive source with a zero boundary pulls the solution of Laplacian u = source below zero.
  EXPECT_LT(std::stod(centre), 0.0) << centre;
}

}  // namespace
