// vornp3 as the engine uses it: loaded from build/bin by the engine
// stand-in, arguments pushed on its stack, derivative and Jacobian
// functions called back through it, and through the `tabulon` command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "packs/ode/messages.h"
#include "packs/ode/tests/pack_fixture.h"
#include "packs/ode/tests/test_data.h"
#include "platform/base/modules.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Requests far beyond memory must fail as they would without the sanitizer,
// so that the pack's "not enough memory" path is what the test sees.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using namespace ode_test;

// Right-hand sides as worksheet functions of (x, y).
Value Harmonic() {
  // With y = (y0, y1) this is y0' = y1 and y1' = -y0. From (0, 1) at x = 0 the solution is (sin x,
  // cos x), which the tests below compare with, also for negative x.
  return Fn(2, [](const std::vector<Value>& a) { return Vec({At(a[1], 1), -At(a[1], 0)}); });
}
// The data runs column by column, so for two equations the 2 by 3 matrix reads: (0, 0) the
// derivative by x, (0, -1) the derivatives by y0, (1, 0) the derivatives by y1. The leading x
// column is part of the form that the stiff functions expect.
Value HarmonicJ() {
  return Fn(2, [](const std::vector<Value>&) { return Value(Matrix::Real(2, 3, {0, 0, 0, -1, 1, 0})); });
}
// Gives back a plain number rather than a vector of one element, so the cases with a scalar start
// value cover that form of result too. From 1 at x = 0 the solution is exp(-x).
Value Decay() {
  return Fn(2, [](const std::vector<Value>& a) { return Value(-At(a[1], 0)); });
}
// At the start point (2, 1) of the tests this gives (2.4 - 1.2, -0.8 + 0.6) = (1.2, -0.2). There
// is no closed formula to compare with, which is why the expected values come from a table.
Value PredatorPrey() {
  return Fn(2, [](const std::vector<Value>& a) {
    const double u = At(a[1], 0), w = At(a[1], 1);
    return Vec({1.2 * u - 0.6 * u * w, -0.8 * w + 0.3 * u * w});
  });
}
// Must be kept in step with PredatorPrey by hand. At (2, 1) the columns are (0, 0) by x, (0.6,
// 0.3) by u and (-1.2, -0.2) by w.
Value PredatorPreyJ() {
  return Fn(2, [](const std::vector<Value>& a) {
    const double u = At(a[1], 0), w = At(a[1], 1);
    return Value(Matrix::Real(2, 3, {0, 0, 1.2 - 0.6 * w, 0.3 * w, -0.6 * u, -0.8 + 0.3 * u}));
  });
}
// The three derivatives add up to zero, so y1 + y2 + y3 stays at its start value. The rate
// constants reach from 0.04 to 3.0e7, and that spread is what makes the system stiff.
Value Robertson() {
  return Fn(2, [](const std::vector<Value>& a) {
    const double y1 = At(a[1], 0), y2 = At(a[1], 1), y3 = At(a[1], 2);
    return Vec({-0.04 * y1 + 1.0e4 * y2 * y3, 0.04 * y1 - 1.0e4 * y2 * y3 - 3.0e7 * y2 * y2,
                3.0e7 * y2 * y2});
  });
}
Value RobertsonJ() {
  return Fn(2, [](const std::vector<Value>& a) {
    const double y2 = At(a[1], 1), y3 = At(a[1], 2);
    // Column 0 dF/dx, then the Jacobian by y, column by column.
    return Value(Matrix::Real(3, 4, {0, 0, 0, -0.04, 0.04, 0, 1.0e4 * y3, -1.0e4 * y3 - 6.0e7 * y2,
                                     6.0e7 * y2, 1.0e4 * y2, -1.0e4 * y2, 0}));
  });
}
// A constant matrix of the given size as a Jacobian.
Value ConstJ(uint32_t rows, uint32_t cols, std::vector<double> data) {
  // Captures by copy, because the returned function is called long after the arguments of ConstJ
  // are gone. The shape is not compared with any system here: the error cases use it to hand over
  // Jacobians that do not fit.
  return Fn(2, [=](const std::vector<Value>&) { return Value(Matrix::Real(rows, cols, data)); });
}
// y' = 1 / (x - 1/3): finite y, steps shrinking towards the pole.
Value Pole() {
  // The double nearest to 1/3 misses it by about 1.9e-17. With a long double wider than double
  // that difference survives, so even there the quotient is about 5e16 and finite. In plain double
  // the subtraction could give zero, and the run would end with a floating point error instead of
  // the solver's own message.
  return Fn(2, [](const std::vector<Value>& a) {
    return Value(static_cast<double>(1.0L / (static_cast<long double>(a[0].real()) - 1.0L / 3.0L)));
  });
}
// One equation, so one row of two: the derivative by x, then 0 because the right-hand side does
// not depend on y. At the double nearest to 1/3 the first element is about -3e33, still well
// inside the range of double.
Value PoleJ() {
  return Fn(2, [](const std::vector<Value>& a) {
    const long double t = static_cast<long double>(a[0].real()) - 1.0L / 3.0L;
    return Value(Matrix::Real(1, 2, {static_cast<double>(-1.0L / (t * t)), 0.0}));
  });
}
// Returns the same value whatever the point.
Value Returns(Value v, int32_t params = 2) {
  // The number of parameters can be chosen apart from the value, so a function of one or three
  // parameters can be offered where two are required.
  return Fn(params, [v](const std::vector<Value>&) { return v; });
}
// The lambda names its return type because it has no return statement. Its deduced type would be
// void, which does not convert to the Body that Fn takes.
Value Throws(int32_t code) {
  return Fn(2, [code](const std::vector<Value>&) -> Value { throw EvaluationError{code, "no value here"}; });
}
// n equations y' = 0.
Value Zeros(uint32_t n) {
  // The length of the result is fixed here and does not follow the y it is given, so Zeros(9) can
  // be paired with eight start values to provoke a length error.
  return Fn(2, [n](const std::vector<Value>&) { return Vec(std::vector<double>(n, 0.0)); });
}

// --- the protocol ---

struct RecordCase {
  const char* name;
  // 1 for the five capitalised functions that work to the worksheet tolerance. rkfixed takes plain
  // fixed steps, and the other lower-case solvers get their accuracy as an argument.
  uint8_t uses_tolerance;
  std::vector<uint8_t> types;
  const char* parameters;
};

// The position in the list is part of what is tested: records, parameter texts and descriptions
// are all looked up by the same index, so a new function put in the middle would shift every index
// used below it.
TEST_F(Pack, FunctionRecordsAndTexts) {
  const std::vector<RecordCase> records = {
      {"Rkadapt", 1, {7, 3, 3, 2, 10}, "v, x1, x2, n, F"},
      {"Stiffr", 1, {7, 3, 3, 2, 10, 10}, "v, x1, x2, n, F, J"},
      {"Stiffb", 1, {7, 3, 3, 2, 10, 10}, "v, x1, x2, n, F, J"},
      {"Bulstoer", 1, {7, 3, 3, 2, 10}, "v, x1, x2, n, F"},
      {"rkfixed", 0, {7, 3, 3, 2, 10}, "v, x1, x2, n, F"},
      {"rkadapt", 0, {7, 3, 3, 3, 10, 2, 3}, "v, x1, x2, acc, F, k, s"},
      {"stiffr", 0, {7, 3, 3, 3, 10, 10, 2, 3}, "v, x1, x2, acc, F, J, k, s"},
      {"stiffb", 0, {7, 3, 3, 3, 10, 10, 2, 3}, "v, x1, x2, acc, F, J, k, s"},
      {"bulstoer", 0, {7, 3, 3, 3, 10, 2, 3}, "v, x1, x2, acc, F, k, s"},
      {"bvalfit", 0, {7, 7, 3, 3, 3, 10, 10, 10, 10}, "v1, v2, x1, x2, xi, F, L1, L2, S"},
      {"sbval", 0, {7, 3, 3, 10, 10, 10}, "v, x1, x2, F, L, S"},
      {"relax", 0, {9, 9, 9, 9, 9, 9, 9, 3}, "M1, M2, M3, M4, M5, A, U, x"},
      {"multigrid", 0, {9, 2}, "M, n"},
  };
  EXPECT_FLOAT_EQ(lib->version, -5.0f);
  ASSERT_EQ(lib->functions.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const EfiFunctionInfo& f = lib->functions[i];
    const RecordCase& c = records[i];
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(f.name, c.name);
    EXPECT_EQ(f.kind, 13);
    EXPECT_EQ(f.uses_tolerance, c.uses_tolerance);
    EXPECT_EQ(f.uses_origin, 0);
    ASSERT_EQ(f.arg_count, c.types.size());
    // Checks all 13 type slots of the record, not just those in use. For rkfixed, slots 0 to 4
    // must hold the five types and slots 5 to 12 must be zero.
    for (size_t k = 0; k < 13; ++k) EXPECT_EQ(f.arg_types[k], k < c.types.size() ? c.types[k] : 0) << k;
    EXPECT_EQ(lib->Parameters(static_cast<int32_t>(i)), c.parameters);
  }
  // Thirteen functions have indices 0 to 12, so 13 and -1 are the nearest ones outside on either
  // side. Both must give an empty text rather than read past the table.
  EXPECT_EQ(lib->Parameters(13), "");
  EXPECT_EQ(lib->Parameters(-1), "");
  // The texts are compared character by character, including the double space after [x1,x2] that
  // the stiff functions have and bulstoer at index 8 does not.
  EXPECT_EQ(lib->Description(1),
            "A matrix of solution values for the stiff differential equation specified by F and the "
            "Jacobian function J, having initial conditions v on the interval [x1,x2]  using a Rosenbrock "
            "method.");
  EXPECT_EQ(lib->Description(8),
            "A matrix of solution values for the differential equation specified by F having initial "
            "conditions v on the interval [x1,x2] using a variable step Bulirsch-Stoer method. k and s "
            "govern the step-size.");
  EXPECT_EQ(lib->Description(7),
            "A matrix of solution values for the stiff differential equation specified by F and the "
            "Jacobian function J, having initial conditions v on the interval [x1,x2]  using a variable "
            "step Bulirsch-Stoer method.  k and s govern the step-size.");
  EXPECT_EQ(lib->Description(12),
            "A matrix of solution values for Poisson's equation where the solution is assumed to be 0 on "
            "the boundary.");
}

// The index in this table is the message number that the error cases expect, so an entry cannot be
// inserted or dropped without renumbering. Entries 59 and 65 have the same text, which means only
// the number tells which function refused the call.
TEST_F(Pack, MessageTable) {
  ASSERT_EQ(lib->messages.size(), 72u);
  const std::vector<std::pair<size_t, std::string>> spot = {
      {0, "floating point error"},
      {1, "not enough memory"},
      {20, "Tabulon Null Pointer error "},
      {26, "all elements must be integers"},
      {37, "illegal function"},
      {41, "magnitude of an integer element is too large"},
      {44, "TOL must be >= 10.0^-16"},
      {49, "stepsize too small"},
      {52, "(rows - 1) must be a power of 2"},
      {59, "cannot solve more than 8 equations"},
      {65, "cannot solve more than 8 equations"},
      {70, "end points cannot be the same"},
      {71, "must be >= 10.0^-16"},
  };
  for (const auto& [i, text] : spot) EXPECT_EQ(lib->messages[i], text) << i;
  for (size_t i = 0; i < 72; ++i) EXPECT_FALSE(lib->messages[i].empty()) << i;
}

TEST(Texts, NoneBeforeInit) {
  // Loaded but not initialised (no engine holds it): no texts, no functions.
  HMODULE m = LoadLibrary(kPack.c_str());
  ASSERT_NE(m, nullptr) << LastLoadError();
  auto get_parameters = reinterpret_cast<EfiGetTextFn>(GetProcAddress(m, "GetParameters"));
  auto get_table = reinterpret_cast<EfiGetTranslationTableFn>(GetProcAddress(m, "GetTranslationTable"));
  ASSERT_TRUE(get_parameters && get_table);
  // Starts out non-null so that the check below passes only if GetParameters itself writes a null.
  // The table pointer further down starts out non-null for the same reason.
  const char* text = "unchanged";
  get_parameters(0, &text);
  EXPECT_EQ(text, nullptr);
  void* table = &text;
  get_table(&table);
  EXPECT_EQ(table, nullptr);
  FreeLibrary(m);
}

// Calls the exported functions directly instead of going through Engine::Load, because it needs
// two initialisations of one loaded module and the raw pointers that each of them hands out.
TEST(Texts, SecondInitKeepsTheMessageTable) {
  HMODULE m = LoadLibrary(kPack.c_str());
  ASSERT_NE(m, nullptr) << LastLoadError();
  auto version = reinterpret_cast<EfiVersionFn>(GetProcAddress(m, "efi_version"));
  auto init = reinterpret_cast<EfiInitDLLFn>(GetProcAddress(m, "InitDLL"));
  ASSERT_TRUE(version && init);
  Engine e;  // only for its service table
  float v = 0;
  // The version exchange comes before the initialisation: the engine's version goes in as the
  // second argument and the pack's comes back through the first. -7 is one of the versions for
  // which functions are offered.
  version(&v, -7.0f);
  EXPECT_EQ(v, -5.0f);
  EfiFunctionInfo* functions[2] = {};
  int32_t counts[2] = {}, message_counts[2] = {};
  EfiMessageTable messages[2] = {};
  // Each round writes to its own slots, so the results can be compared afterwards. The function
  // and message tables must come back at the same addresses, since an engine may still hold the
  // pointers from the first round.
  for (int k = 0; k < 2; ++k) init(&functions[k], &counts[k], e.Callbacks(), &messages[k], &message_counts[k], m);
  EXPECT_EQ(functions[0], functions[1]);
  EXPECT_EQ(counts[1], 13);
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_EQ(message_counts[1], 72);
  EXPECT_STREQ(messages[1][70], "end points cannot be the same");
  FreeLibrary(m);
}

struct VersionCase {
  // Also becomes part of the test's name, so it has to be unique in its list and made of letters,
  // digits and underscores. The same goes for the name field of the other case structs.
  const char* name;
  float version;
  bool accepted;
};

// Not built on Pack, whose SetUp has loaded the library before a test body runs. Here the engine's
// version must be set first, because the pack decides at load time whether to offer anything.
class EngineVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EngineVersion, OnlyNegativeNonzeroVersionsAreServed) {
  Engine e;
  e.SetEngineVersion(GetParam().version);
  std::string err;
  engine::Library* lib = e.Load(kPack, &err);
  ASSERT_NE(lib, nullptr) << err;
  EXPECT_FLOAT_EQ(lib->version, -5.0f);  // whatever the engine said
  // A refused version is not a failed load: the library is still returned and still tells its own
  // version, but both of its tables stay empty.
  EXPECT_EQ(lib->functions.empty(), !GetParam().accepted);
  EXPECT_EQ(lib->messages.empty(), !GetParam().accepted);
  EXPECT_TRUE(e.TakeProblems().empty());
}

// The values sit close around the sign test. -0.0f has its sign bit set but is not less than zero,
// so it counts as refused, while -1e-30f is far above the smallest normal float and therefore
// stays a true negative number.
INSTANTIATE_TEST_SUITE_P(Protocol, EngineVersion,
                         ::testing::Values(VersionCase{"Positive", 2.0f, false},
                                           VersionCase{"Zero", 0.0f, false},
                                           VersionCase{"NegativeZero", -0.0f, false},
                                           VersionCase{"MinusSeven", -7.0f, true},
                                           VersionCase{"TinyNegative", -1e-30f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pack, NestedCallIsRefusedAndTheOuterCallFailsWithTheFunctionsStatus) {
  std::optional<CallResult> inner;
  Value f = Fn(2, [&](const std::vector<Value>& a) -> Value {
    // Runs at the first evaluation only, and later ones reuse the stored result. It uses e.Call
    // because the fixture's Call would check for an empty stack and balanced memory while the
    // outer call is still at work.
    if (!inner) inner = e.Call("rkfixed", {Vec({1}), 0.0, 1.0, 2.0, Decay()});
    if (!inner->ok) throw EvaluationError{42, "inner call refused"};
    return Vec({-At(a[1], 0)});
  });
  CallResult r = Call("rkfixed", {Vec({1}), 0.0, 1.0, 2.0, f});
  ASSERT_TRUE(inner);
  ASSERT_TRUE(inner->error);
  EXPECT_EQ(inner->error->message, ode::kMsgIllegalFunction);
  EXPECT_EQ(inner->error->text, "illegal function");
  EXPECT_EQ(inner->error->argument, 0);
  ASSERT_TRUE(r.error);
  // 42 is the code thrown by the worksheet function, so the outer call must pass it on as an
  // engine error and not look it up in the pack's own table. The blame falls on argument 5, the
  // place of F in rkfixed.
  EXPECT_TRUE(r.error->engine_error);
  EXPECT_EQ(r.error->message, 42);
  EXPECT_EQ(r.error->argument, 5);
  // And the library is idle again.
  EXPECT_TRUE(Call("rkfixed", {Vec({1}), 0.0, 1.0, 2.0, Decay()}).ok);
}

// --- results ---

TEST_F(Pack, RkfixedIsTheClassicalFourthOrderStep) {
  Matrix m = Solve("rkfixed", {Value(1.0), 0.0, 1.0, 10.0, Decay()});
  ASSERT_EQ(m.rows, 11u);
  ASSERT_EQ(m.cols, 2u);
  // For y' = -y a classical fourth-order step of h = 0.1 multiplies y by 1 - h + h^2/2 - h^3/6 +
  // h^4/24 = 0.9048375. Long double keeps the rounding of the expected value below that of the
  // result being checked.
  const long double r = 1.0L - 0.1L + 0.005L - 0.001L / 6.0L + 0.0001L / 24.0L;
  long double expect = 1.0L;
  for (uint32_t k = 0; k <= 10; ++k) {
    EXPECT_NEAR(m.at(k, 0), 0.1 * k, 1e-15);
    EXPECT_NEAR(m.at(k, 1), static_cast<double>(expect), 4e-16) << "step " << k;
    expect *= r;
  }
  // Ten steps give 0.3678797744, while exp(-1) is 0.3678794412. The bound of 1e-10 is far below
  // that gap, so a more accurate method would fail here as surely as a less accurate one.
  EXPECT_NEAR(m.at(10, 1), 0.3678797744, 1e-10);
  EXPECT_EQ(m.at(0, 0), 0.0);
}

TEST_F(Pack, RkfixedTruncatesTheStepCountAndRunsBackwards) {
  // 200.7 is cut down to 200 steps, not rounded to 201, which gives 201 rows with the start row.
  // The step is -2 / 200 = -0.01, and its fourth-order error of about 2e-10 at the end fits the
  // bound of 1e-9.
  Matrix m = Solve("rkfixed", {Vec({0, 1}), 0.0, -2.0, 200.7, Harmonic()});
  ASSERT_EQ(m.rows, 201u);
  ASSERT_EQ(m.cols, 3u);
  EXPECT_NEAR(m.at(200, 0), -2.0, 1e-13);
  EXPECT_NEAR(m.at(200, 1), std::sin(-2.0), 1e-9);
  EXPECT_NEAR(m.at(200, 2), std::cos(-2.0), 1e-9);
  for (uint32_t k = 1; k <= 200; ++k) EXPECT_LT(m.at(k, 0), m.at(k - 1, 0));
}

struct SolverCase {
  const char* name;
  const char* function;
  // The function takes a Jacobian right after F, which moves every later argument back by one
  // place.
  bool stiff;
  bool stored;  // lower-case: accuracy, k and s
};

// The order matters: the StiffSolver suite further down picks entries 2, 3, 6 and 7 by position. A
// new solver belongs at the end, or those indices have to change with it.
const std::vector<SolverCase> kAdaptive = {
    {"Rkadapt", "Rkadapt", false, false},   {"Bulstoer", "Bulstoer", false, false},
    {"Stiffr", "Stiffr", true, false},      {"Stiffb", "Stiffb", true, false},
    {"rkadapt", "rkadapt", false, true},    {"bulstoer", "bulstoer", false, true},
    {"stiffr", "stiffr", true, true},       {"stiffb", "stiffb", true, true},
};

class Adaptive : public Pack, public ::testing::WithParamInterface<SolverCase> {
 protected:
  // Capitalised: n intervals; lower-case: accuracy acc, k points, spacing s.
  std::vector<Value> Args(Value v, double x1, double x2, double n_or_acc, Value f, Value j, double k = 1000,
                          double s = 0) {
    // Builds the argument list for all eight functions from one set of values. The fourth place is
    // the number of intervals or the accuracy, j is dropped for the solvers that are not stiff,
    // and k and s are dropped for the capitalised ones. The list is 5 long for Rkadapt, 6 for
    // Stiffr, 7 for rkadapt and 8 for stiffr.
    std::vector<Value> a{v, x1, x2, n_or_acc, f};
    if (GetParam().stiff) a.push_back(j);
    if (GetParam().stored) {
      a.push_back(k);
      a.push_back(s);
    }
    return a;
  }
};

TEST_P(Adaptive, HarmonicOscillatorFollowsSineAndCosine) {
  const SolverCase& c = GetParam();
  // Matters to the capitalised functions, which read the worksheet tolerance. The lower-case ones
  // get the same 1e-8 as their fourth argument in the next line, where the others get 10
  // intervals.
  e.SetTolerance(1e-8);
  Matrix m = Solve(c.function, Args(Vec({0, 1}), 0.0, 10.0, c.stored ? 1e-8 : 10.0, Harmonic(), HarmonicJ()));
  ASSERT_EQ(m.cols, 3u);
  if (!c.stored) {
    ASSERT_EQ(m.rows, 11u);
  } else {
    ASSERT_GE(m.rows, 3u);
  }
  EXPECT_EQ(m.at(0, 0), 0.0);
  EXPECT_EQ(m.at(0, 2), 1.0);
  // Compared exactly: the last row must lie on x2 itself and not a rounding error beside it,
  // whatever steps were taken to get there.
  EXPECT_EQ(m.at(m.rows - 1, 0), 10.0);
  for (uint32_t k = 0; k < m.rows; ++k) {
    const double x = m.at(k, 0);
    if (!c.stored) {
      EXPECT_NEAR(x, k, 1e-14);
    }
    // Each row is compared at its own x, so the check works both for the even grid of the
    // capitalised functions and for the uneven points that the lower-case ones store.
    EXPECT_NEAR(m.at(k, 1), std::sin(x), 2e-6) << "x = " << x;
    EXPECT_NEAR(m.at(k, 2), std::cos(x), 2e-6) << "x = " << x;
  }
}

TEST_P(Adaptive, PredatorPreyMatchesReference) {
  const SolverCase& c = GetParam();
  const auto ref = ReadTable("predator_prey.txt");
  ASSERT_EQ(ref.size(), 11u);
  e.SetTolerance(1e-9);
  // The spacing of 1 applies to the lower-case functions. The limit of 1000 points is far above
  // what a spacing of 1 on an interval of 10 can fill, so there the spacing decides which steps
  // are stored.
  Matrix m = Solve(c.function, Args(Vec({2, 1}), 0.0, 10.0, c.stored ? 1e-9 : 10.0, PredatorPrey(),
                                    PredatorPreyJ(), 1000, 1.0));
  ASSERT_EQ(m.cols, 3u);
  if (!c.stored) {
    ASSERT_EQ(m.rows, 11u);
    for (uint32_t k = 0; k < 11; ++k)
      for (uint32_t i = 1; i <= 2; ++i) EXPECT_NEAR(m.at(k, i), ref[k][i], 1e-6 * ref[k][i]) << "row " << k;
  } else {
    // Stored points at least a unit apart; the last is x2.
    for (uint32_t k = 1; k + 1 < m.rows; ++k) EXPECT_GE(m.at(k, 0) - m.at(k - 1, 0), 1.0);
    // The end point is stored whatever its distance from the point before, so the loop above
    // leaves out the last gap. The reference can be used for this row because its x is certain to
    // be 10.
    ASSERT_EQ(m.at(m.rows - 1, 0), 10.0);
    for (uint32_t i = 1; i <= 2; ++i) EXPECT_NEAR(m.at(m.rows - 1, i), ref[10][i], 1e-6 * ref[10][i]);
  }
}

TEST_P(Adaptive, RunsBackwardsWhenX2IsBelowX1) {
  const SolverCase& c = GetParam();
  e.SetTolerance(1e-8);
  // Three intervals from 1 down to -2 make the step between rows -1. The start is not at 0, so a
  // solver that measured x from 0 instead of from x1 would be found out by the x column.
  Matrix m = Solve(c.function, Args(Vec({0, 1}), 1.0, -2.0, c.stored ? 1e-8 : 3.0, Harmonic(), HarmonicJ()));
  ASSERT_GE(m.rows, 2u);
  EXPECT_EQ(m.at(0, 0), 1.0);
  EXPECT_EQ(m.at(m.rows - 1, 0), -2.0);
  for (uint32_t k = 1; k < m.rows; ++k) EXPECT_LT(m.at(k, 0), m.at(k - 1, 0));
  // y = (sin(x - 1), cos(x - 1)) from (0, 1) at x = 1.
  EXPECT_NEAR(m.at(m.rows - 1, 1), std::sin(-3.0), 1e-6);
  EXPECT_NEAR(m.at(m.rows - 1, 2), std::cos(-3.0), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Solvers, Adaptive, ::testing::ValuesIn(kAdaptive),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds nothing to Adaptive but a suite name of its own, so that the tests below can be
// instantiated with the stiff solvers alone. The tests of Adaptive are not repeated for it.
class StiffSolver : public Adaptive {};

TEST_P(StiffSolver, RobertsonToFortyMatchesStiffReference) {
  const SolverCase& c = GetParam();
  const auto ref = ReadTable("robertson.txt");
  ASSERT_EQ(ref.size(), 11u);
  e.SetTolerance(1e-6);
  // Ten intervals of 4: the first trial steps of the semi-implicit midpoint
  // rule overflow and are retried smaller.
  const double n = 10;
  Matrix m = Solve(c.function, Args(Vec({1, 0, 0}), 0.0, 40.0, c.stored ? 1e-8 : n, Robertson(), RobertsonJ()));
  ASSERT_EQ(m.cols, 4u);
  ASSERT_GE(m.rows, 2u);
  if (!c.stored) {
    ASSERT_EQ(m.rows, static_cast<uint32_t>(n) + 1);
    // Starts at row 1 because the bounds are relative: y2 and y3 are 0 at the start, where such a
    // bound would shrink to 0. Relative bounds are needed since y2 stays many orders of magnitude
    // below the other two.
    for (uint32_t k = 1; k <= 10; ++k)
      for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_NEAR(m.at(k, i), ref[k][i], 1e-4 * ref[k][i]) << "x = " << ref[k][0];
  }
  ASSERT_EQ(m.at(m.rows - 1, 0), 40.0);
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_NEAR(m.at(m.rows - 1, i), ref[10][i], 1e-4 * ref[10][i]);
}

TEST_P(StiffSolver, FastDecayTowardsTheCosineAtDefaultAndTightTolerance) {
  // y' = -1000 (y - cos x), y(0) = 0: after a layer of width 1/1000 the
  // solution follows (10^6 cos x + 1000 sin x) / (10^6 + 1).
  const SolverCase& c = GetParam();
  Value f = Fn(2, [](const std::vector<Value>& a) { return Value(-1000.0 * (At(a[1], 0) - std::cos(a[0].real()))); });
  Value j = Fn(2, [](const std::vector<Value>& a) {
    return Value(Matrix::Real(1, 2, {-1000.0 * std::sin(a[0].real()), -1000.0}));
  });
  // The exponential term is the starting layer that brings the solution to y(0) = 0: at x = 0 the
  // numerator is 1e6 + 0 - 1e6 = 0. Without it the rows inside the layer would be compared with a
  // value near 1.
  auto exact = [](double x) { return (1e6 * std::cos(x) + 1000.0 * std::sin(x) - 1e6 * std::exp(-1000.0 * x)) / (1e6 + 1); };
  // 0.0 is a mark for leaving the engine's tolerance alone, not a tolerance. It has to come first,
  // because the second round changes the setting on the same engine.
  for (const double tol : {0.0, 1e-8}) {
    SCOPED_TRACE(tol == 0.0 ? "default tolerance" : "1e-8");
    if (tol > 0) e.SetTolerance(tol);
    const double accuracy = tol > 0 ? tol : 1e-3;  // the engine's default
    Matrix m = Solve(c.function, Args(Value(0.0), 0.0, 2.0, c.stored ? accuracy : 10.0, f, j, 1000, 0));
    ASSERT_EQ(m.cols, 2u);
    ASSERT_GE(m.rows, 2u);
    EXPECT_NEAR(m.at(m.rows - 1, 0), 2.0, 1e-15);
    // The semi-implicit extrapolation's error estimate is loose on a forced
    // stiff problem (its global error here grows to about 200 times the
    // accuracy at 1e-8, and shrinks with it); the Rosenbrock step keeps
    // within a few times the accuracy.
    const double bound = (std::string(c.function) == "Stiffb" || std::string(c.function) == "stiffb" ? 1000 : 20) * accuracy;
    for (uint32_t k = 0; k < m.rows; ++k)
      EXPECT_NEAR(m.at(k, 1), exact(m.at(k, 0)), bound) << "x = " << m.at(k, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Solvers, StiffSolver,
                         ::testing::Values(kAdaptive[2], kAdaptive[3], kAdaptive[6], kAdaptive[7]),
                         [](const auto& info) { return std::string(info.param.name); });

struct StorageCase {
  const char* name;
  // Passed on as they are, fractions and signs included, because the treatment of such values is
  // what is tested: k = 2.5 acts as 2, and s = -1 as a spacing of 1.
  double k, s;
  uint32_t rows;  // 0: not fixed, spacing checked
};

class Storage : public Pack, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(Storage, LowerCaseFunctionsStoreByCountAndSpacing) {
  const StorageCase& c = GetParam();
  Matrix m = Solve("rkadapt", {Vec({0, 1}), 0.0, 5.0, 1e-6, Harmonic(), c.k, c.s});
  ASSERT_EQ(m.cols, 3u);
  if (c.rows) {
    EXPECT_EQ(m.rows, c.rows);
  }
  ASSERT_GE(m.rows, 2u);
  // The cast cuts k down as the pack does, so for k = 2.5 at most two rows are allowed. Start and
  // end both count towards k.
  EXPECT_LE(m.rows, static_cast<uint32_t>(c.k));
  EXPECT_EQ(m.at(0, 0), 0.0);
  EXPECT_EQ(m.at(m.rows - 1, 0), 5.0);
  // Must hold even when two rows are stored: k and s thin out what is kept, while the solver still
  // takes the steps that the accuracy asks for.
  EXPECT_NEAR(m.at(m.rows - 1, 1), std::sin(5.0), 1e-5);
  // The last row is left out because x2 is stored at any distance. With two rows the loop does not
  // run at all, so the spacings of 6 and 1e308 are checked by the row count alone.
  for (uint32_t r = 1; r + 1 < m.rows; ++r) EXPECT_GE(m.at(r, 0) - m.at(r - 1, 0), std::fabs(c.s));
}

// A spacing beyond the interval leaves just the two ends. With k = 4 and s = 0 every step is kept
// until three places are filled, and the fourth goes to the end point.
INSTANTIATE_TEST_SUITE_P(Rules, Storage,
                         ::testing::Values(StorageCase{"TwoPoints", 2, 0, 2},
                                           StorageCase{"TwoPointFive", 2.5, 0, 2},
                                           StorageCase{"SpacingBeyondInterval", 100, 6, 2},
                                           StorageCase{"HugeSpacing", 100, 1e308, 2},
                                           StorageCase{"EveryStepUntilFull", 4, 0, 4},
                                           StorageCase{"UnitSpacing", 100, 1, 0},
                                           StorageCase{"NegativeSpacing", 100, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the start value and the result of Decay are plain numbers here, yet the answer must be a
// matrix as for a vector of one: a column for x and one for y.
TEST_F(Pack, OneEquationAsAScalar) {
  e.SetTolerance(1e-8);
  for (const char* f : {"rkfixed", "Rkadapt", "Bulstoer"}) {
    Matrix m = Solve(f, {Value(1.0), 0.0, 1.0, 4.0, Decay()});
    ASSERT_EQ(m.rows, 5u) << f;
    // Four fixed steps of 1/4 are good to about 1.5e-5.
    EXPECT_NEAR(m.at(4, 1), std::exp(-1.0), 2e-5) << f;
  }
}

TEST_F(Pack, PaddedColumnsOfAJacobianAreReadWithTheirStride) {
  Value j = Fn(2, [](const std::vector<Value>&) {
    Value v(Matrix::Real(2, 3, {0, 0, 0, -1, 1, 0}));
    // Puts three padding rows under each column, so the next column no longer begins right after
    // the two real elements. The elements themselves are those of HarmonicJ, and the result must
    // be the same as with the unpadded matrix.
    v.pad_rows = 3;
    return v;
  });
  // Read without the stride, the padding's NaN would fail the call.
  e.SetTolerance(1e-8);
  Matrix m = Solve("Stiffr", {Vec({0, 1}), 0.0, 2.0, 2.0, Harmonic(), j});
  ASSERT_EQ(m.rows, 3u);
  EXPECT_NEAR(m.at(2, 1), std::sin(2.0), 1e-6);
}

TEST_F(Pack, ExtrapolationTablesKeptBetweenCallsGiveTheSameResults) {
  e.SetTolerance(1e-7);
  std::vector<Value> args{Vec({2, 1}), 0.0, 3.0, 3.0, PredatorPrey()};
  Matrix first = Solve("Bulstoer", args);
  Matrix again = Solve("Bulstoer", args);
  // The call at another tolerance comes in between so that tables kept for 1e-7 no longer fit and
  // must be made again for the last call. Its result is dropped, though Solve still checks that it
  // succeeds.
  e.SetTolerance(1e-5);
  Solve("Bulstoer", args);
  e.SetTolerance(1e-7);
  Matrix rebuilt = Solve("Bulstoer", args);
  // Compares the doubles exactly, without a bound: reused or rebuilt tables have to lead through
  // the very same steps.
  EXPECT_EQ(first.re, again.re);
  EXPECT_EQ(first.re, rebuilt.re);
}

// --- errors ---

struct ErrorCase {
  const char* name;
  const char* function;
  // A function rather than a list, so that the values and worksheet functions are made inside the
  // running test and not while the cases are being registered.
  std::function<std::vector<Value>()> args;
  int32_t message;
  int32_t argument;  // from 1; 0 the whole call
  // True when the number in message belongs to the engine, or to the worksheet function that threw
  // it, and not to the pack's table.
  bool engine_error = false;
  double tolerance = 0.001;
};

// The three suites instantiated from this class follow the order in which a call can fail: on its
// arguments, on what F or J returns, and in the solver itself.
class Errors : public Pack, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ReportTheirMessageAndBlame) {
  const ErrorCase& c = GetParam();
  e.SetTolerance(c.tolerance);
  CallResult r = Call(c.function, c.args());
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->engine_error, c.engine_error);
  EXPECT_EQ(r.error->message, c.message) << r.error->text;
  EXPECT_EQ(r.error->argument, c.argument);
  // An engine error must not be looked up in the pack's table. The tiny interval case expects 107,
  // and the table ends at 71.
  if (!c.engine_error) {
    EXPECT_EQ(r.error->text, lib->messages[c.message]);
  }
  // A failure must reach the engine once. Reporting it again while the call unwinds would leave
  // the other checks satisfied but show up in this count.
  EXPECT_EQ(r.reports.size(), 1u);
  // Nothing is left over: the next call works.
  EXPECT_TRUE(Call("rkfixed", {Value(1.0), 0.0, 1.0, 2.0, Decay()}).ok);
}

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// The order is that of rkfixed and of the capitalised solvers without a Jacobian, so blame on x2
// is argument 3, on n argument 4 and on F argument 5.
std::vector<Value> Rk(Value v, Value x1, Value x2, Value n, Value f) { return {v, x1, x2, n, f}; }
// The parameters are not in the order of the call: f is given last here but goes between acc and
// k. In the finished list acc is argument 4, k argument 6 and s argument 7; with a Jacobian, k and
// s move on to 7 and 8.
std::vector<Value> Lower(Value acc, Value k, Value s, Value f = Harmonic()) {
  return {Vec({0, 1}), 0.0, 1.0, acc, f, k, s};
}
Value V2() { return Vec({0, 1}); }

// Some cases sit next to a limit. bulstoer accepts eight start values, so Zeros(9) fails on its
// length with 6, while nine start values give 60; Stiffb and stiffb already refuse eight. Step
// counts are cut down first, so 0.5 fails like 0. 2147483647 still fits an int32_t where 3e9 does
// not, but its 2^31 rows of 1001 doubles need about 17 terabytes, so the refusal comes from the
// memory request.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Errors,
    ::testing::Values(
        ErrorCase{"VectorAsMatrix", "rkfixed",
                  [] { return Rk(Value(Matrix::Real(3, 2, {1, 2, 3, 4, 5, 6})), 0.0, 1.0, 2.0, Harmonic()); }, 35, 1},
        ErrorCase{"ComplexVector", "rkfixed",
                  [] { return Rk(Value(Matrix::Complex(2, 1, {1, 2}, {0, 1})), 0.0, 1.0, 2.0, Harmonic()); }, 10, 1},
        ErrorCase{"TextAsVector", "rkfixed", [] { return Rk(Value("v"), 0.0, 1.0, 2.0, Harmonic()); }, 34, 1},
        ErrorCase{"FunctionAsVector", "rkfixed", [] { return Rk(Harmonic(), 0.0, 1.0, 2.0, Harmonic()); }, 34, 1},
        ErrorCase{"EmptyVector", "rkfixed",
                  [] { return Rk(Value(Matrix::Real(0, 1, {})), 0.0, 1.0, 2.0, Harmonic()); }, 4, 1},
        ErrorCase{"InfiniteInitialValue", "rkfixed", [] { return Rk(Vec({kInf, 1}), 0.0, 1.0, 2.0, Harmonic()); }, 0, 1},
        ErrorCase{"VectorAsEndPoint", "rkfixed", [] { return Rk(V2(), V2(), 1.0, 2.0, Harmonic()); }, 33, 2},
        ErrorCase{"ComplexEndPoint", "rkfixed",
                  [] { return Rk(V2(), std::complex<double>(0, 1), 1.0, 2.0, Harmonic()); }, 10, 2},
        ErrorCase{"NaNEndPoint", "rkfixed", [] { return Rk(V2(), kNaN, 1.0, 2.0, Harmonic()); }, 0, 2},
        ErrorCase{"InfiniteEndPoint", "Rkadapt", [] { return Rk(V2(), 0.0, kInf, 2.0, Harmonic()); }, 0, 3},
        ErrorCase{"SameEndPoints", "rkfixed", [] { return Rk(V2(), 1.0, 1.0, 2.0, Harmonic()); }, 70, 3},
        ErrorCase{"SameEndPointsStored", "stiffb",
                  [] { return std::vector<Value>{V2(), 1.0, 1.0, 1e-6, Harmonic(), HarmonicJ(), 10.0, 0.0}; }, 70, 3},
        ErrorCase{"ZeroSteps", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 0.0, Harmonic()); }, 7, 4},
        ErrorCase{"FractionOfAStep", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 0.5, Harmonic()); }, 7, 4},
        ErrorCase{"FractionOfAnInterval", "Stiffr",
                  [] { return std::vector<Value>{V2(), 0.0, 1.0, 0.5, Harmonic(), HarmonicJ()}; }, 7, 4},
        ErrorCase{"NaNSteps", "Rkadapt", [] { return Rk(V2(), 0.0, 1.0, kNaN, Harmonic()); }, 7, 4},
        ErrorCase{"TooManySteps", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 3e9, Harmonic()); }, 38, 4},
        ErrorCase{"TooNegativeSteps", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, -3e9, Harmonic()); }, 39, 4},
        ErrorCase{"NotAFunction", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, 3.0); }, 36, 5},
        ErrorCase{"FunctionOfOne", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(V2(), 1)); }, 12, 5},
        ErrorCase{"FunctionOfThree", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(V2(), 3)); }, 13, 5},
        ErrorCase{"JacobianOfOne", "Stiffb",
                  [] { return std::vector<Value>{V2(), 0.0, 1.0, 2.0, Harmonic(), Returns(V2(), 1)}; }, 12, 6},
        ErrorCase{"WorksheetToleranceTooSmall", "Rkadapt", [] { return Rk(V2(), 0.0, 1.0, 2.0, Harmonic()); }, 44, 0,
                  false, 1e-17},
        ErrorCase{"AccuracyTooSmall", "rkadapt", [] { return Lower(1e-17, 10.0, 0.0); }, 71, 4},
        ErrorCase{"AccuracyZero", "bulstoer", [] { return Lower(0.0, 10.0, 0.0); }, 7, 4},
        ErrorCase{"AccuracyNaN", "rkadapt", [] { return Lower(kNaN, 10.0, 0.0); }, 7, 4},
        ErrorCase{"KBelowTwo", "rkadapt", [] { return Lower(1e-6, 1.5, 0.0); }, 68, 6},
        ErrorCase{"KAboveTenThousand", "bulstoer", [] { return Lower(1e-6, 10000.5, 0.0); }, 69, 6},
        ErrorCase{"KNegative", "rkadapt", [] { return Lower(1e-6, -1.0, 0.0); }, 14, 6},
        ErrorCase{"SpacingNaN", "rkadapt", [] { return Lower(1e-6, 10.0, kNaN); }, 0, 7},
        ErrorCase{"SpacingInfinite", "bulstoer", [] { return Lower(1e-6, 10.0, -kInf); }, 0, 7},
        ErrorCase{"AccuracyInfinite", "rkadapt", [] { return Lower(kInf, 10.0, 0.0); }, 0, 4},
        ErrorCase{"KInfinite", "rkadapt", [] { return Lower(1e-6, kInf, 0.0); }, 38, 6},
        ErrorCase{"StepsInfinite", "Bulstoer", [] { return Rk(V2(), 0.0, 1.0, kInf, Harmonic()); }, 38, 4},
        ErrorCase{"KOfStiffFunction", "stiffr",
                  [] { return std::vector<Value>{V2(), 0.0, 1.0, 1e-6, Harmonic(), HarmonicJ(), 1.0, 0.0}; }, 68, 7},
        ErrorCase{"BulstoerNineEquations", "Bulstoer",
                  [] { return Rk(Vec(std::vector<double>(9, 1.0)), 0.0, 1.0, 2.0, Zeros(9)); }, 59, 5},
        ErrorCase{"BulstoerEightEquationsIsFine", "bulstoer",
                  [] { return std::vector<Value>{Vec(std::vector<double>(8, 1.0)), 0.0, 1.0, 1e-6, Zeros(9), 10.0,
                                                 0.0}; },
                  6, 5},
        ErrorCase{"bulstoerNineEquations", "bulstoer",
                  [] { return std::vector<Value>{Vec(std::vector<double>(9, 1.0)), 0.0, 1.0, 1e-6, Zeros(9), 10.0,
                                                 0.0}; },
                  60, 5},
        ErrorCase{"StiffbEightEquations", "Stiffb",
                  [] { return std::vector<Value>{Vec(std::vector<double>(8, 1.0)), 0.0, 1.0, 2.0, Zeros(8),
                                                 Returns(Value(0.0))}; },
                  65, 5},
        ErrorCase{"stiffbEightEquations", "stiffb",
                  [] { return std::vector<Value>{Vec(std::vector<double>(8, 1.0)), 0.0, 1.0, 1e-6, Zeros(8),
                                                 Returns(Value(0.0)), 10.0, 0.0}; },
                  66, 5},
        ErrorCase{"ResultTooLargeForMemory", "rkfixed",
                  [] { return Rk(Vec(std::vector<double>(1000, 0.0)), 0.0, 1.0, 2147483647.0, Zeros(1000)); }, 1, 0},
        ErrorCase{"StiffrTinyInterval", "stiffr",
                  [] { return std::vector<Value>{V2(), 0.0, 1e-307, 1e-6, Harmonic(), HarmonicJ(), 10.0, 0.0}; }, 107,
                  0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Blame falls on argument 5 for F and 6 for J. Thrown codes take three ways: 0 becomes the pack's
// message 0, 9 is passed on as an engine error, and -2 turns into the pack's 37. Two equations
// need a Jacobian of 2 by 3, so 2 by 2, 3 by 4 and a vector of two are all refused with 6.
INSTANTIATE_TEST_SUITE_P(
    WorksheetFunctions, Errors,
    ::testing::Values(
        ErrorCase{"ShortResult", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(Vec({1}))); }, 6, 5},
        ErrorCase{"TextResult", "Rkadapt", [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(Value("y"))); }, 34, 5},
        ErrorCase{"MatrixResult", "rkfixed",
                  [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(Value(Matrix::Real(2, 2, {1, 2, 3, 4})))); }, 35, 5},
        ErrorCase{"ComplexResult", "rkfixed",
                  [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(Value(Matrix::Complex(2, 1, {1, 2}, {1, 1})))); }, 10, 5},
        ErrorCase{"NaNResult", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Returns(Vec({kNaN, 0}))); }, 0, 5},
        ErrorCase{"FreeableShortResult", "rkfixed",
                  [] {
                    Value r = Vec({1});
                    // The result is refused for its length while it carries the freeable flag. The
                    // balance check in Call then fails if the path that refuses it leaves a block
                    // behind.
                    r.extra_flags = EfiFlagFreeable;
                    return Rk(V2(), 0.0, 1.0, 2.0, Returns(r));
                  },
                  6, 5},
        ErrorCase{"FailureWithoutMessage", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Throws(0)); }, 0, 5},
        ErrorCase{"EngineErrorPassedOn", "Bulstoer", [] { return Rk(V2(), 0.0, 1.0, 2.0, Throws(9)); }, 9, 5, true},
        ErrorCase{"StatusBelowMinusOne", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 2.0, Throws(-2)); }, 37, 5},
        ErrorCase{"JacobianWithoutDxColumn", "Stiffr",
                  [] { return std::vector<Value>{V2(), 0.0, 1.0, 2.0, Harmonic(), ConstJ(2, 2, {0, -1, 1, 0})}; }, 6,
                  6},
        ErrorCase{"JacobianOfWrongSystem", "stiffb",
                  [] {
                    // Twelve zeros in 3 by 4 would be a well-formed Jacobian for three equations.
                    // It is wrong only against the two start values, so the check has to compare
                    // it with the size of the system.
                    return std::vector<Value>{V2(), 0.0, 1.0, 1e-6, Harmonic(), ConstJ(3, 4, std::vector<double>(12)),
                                              10.0, 0.0};
                  },
                  6, 6},
        ErrorCase{"JacobianVector", "Stiffr",
                  [] { return std::vector<Value>{V2(), 0.0, 1.0, 2.0, Harmonic(), Returns(V2())}; }, 6, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures in the solver blame no argument. In the first case doubles near 1e20 are 16384 apart,
// so 1e20 + 2e4 becomes 1e20 + 16384 and the end points differ. Two steps make h = 8192, half that
// distance, and adding it to x rounds back to 1e20: x stands still and the call ends with 54.
INSTANTIATE_TEST_SUITE_P(
    SolverFailures, Errors,
    ::testing::Values(
        ErrorCase{"RkfixedStepNoLongerMovesX", "rkfixed", [] { return Rk(V2(), 1e20, 1e20 + 2e4, 2.0, Harmonic()); },
                  54, 0},
        ErrorCase{"RkadaptAtPole", "Rkadapt", [] { return Rk(Value(0.0), 0.0, 1.0, 1.0, Pole()); }, 49, 0},
        ErrorCase{"BulstoerAtPole", "Bulstoer", [] { return Rk(Value(0.0), 0.0, 1.0, 1.0, Pole()); }, 46, 0,
                  false, 1e-10},
        ErrorCase{"StiffrAtPole", "Stiffr",
                  [] { return std::vector<Value>{Value(0.0), 0.0, 1.0, 1.0, Pole(), PoleJ()}; }, 57, 0},
        ErrorCase{"StiffbAtPole", "stiffb",
                  [] { return std::vector<Value>{Value(0.0), 0.0, 1.0, 1e-10, Pole(), PoleJ(), 10.0, 0.0}; }, 56, 0},
        ErrorCase{"RosenbrockSingularMatrix", "Stiffr",
                  [] {
                    // dF/dy = 4 cancels I / (h / 2) for the first step h = 0.5.
                    Value f = Fn(2, [](const std::vector<Value>& a) { return Value(4 * At(a[1], 0)); });
                    // Worked out for the single equation: 1 / (0.5 / 2) = 4, and 4 - 4 = 0, so the
                    // matrix to be solved is exactly zero. Another interval or interval count
                    // would change the first step and the numbers would no longer cancel.
                    return std::vector<Value>{Value(1.0), 0.0, 1.0, 1.0, f, ConstJ(1, 2, {0, 4})};
                  },
                  45, 0},
        ErrorCase{"RosenbrockNotConverging", "Stiffr",
                  [] {
                    // The derivative jumps from 0 at the start point to 1e10 right behind it, and
                    // the zero Jacobian gives no hint of that. However small the trial step, its
                    // later stages land beyond the jump.
                    Value f = Fn(2, [](const std::vector<Value>& a) { return Value(a[0].real() > 0 ? 1e10 : 0.0); });
                    return std::vector<Value>{Value(1.0), 0.0, 1.0, 1.0, f, ConstJ(1, 2, {0, 0})};
                  },
                  58, 0},
        ErrorCase{"DriverTooManySteps", "rkadapt",
                  [] {
                    // One period of the cosine is about 6.3e-5 long, so the interval of 10 holds
                    // some 159000 of them. The solution swings by 1e-5, far more than the accuracy
                    // of 1e-10, so steps cannot skip over periods and the limit on their number is
                    // reached first.
                    Value f = Fn(2, [](const std::vector<Value>& a) { return Value(std::cos(1e5 * a[0].real())); });
                    return std::vector<Value>{Value(0.0), 0.0, 10.0, 1e-10, f, 10.0, 0.0};
                  },
                  48, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- interrupts, memory and faults ---

struct RunCase {
  const char* name;
  const char* function;
  std::function<std::vector<Value>()> args;
};

// Each entry has to succeed when left undisturbed, since the fixture's check begins and ends with
// a plain call. Short intervals and loose accuracies keep the repeated runs quick.
const std::vector<RunCase> kRuns = {
    {"rkfixed", "rkfixed", [] { return Rk(V2(), 0.0, 1.0, 3.0, Harmonic()); }},
    {"Rkadapt", "Rkadapt", [] { return Rk(V2(), 0.0, 1.0, 2.0, Harmonic()); }},
    {"Bulstoer", "Bulstoer", [] { return Rk(V2(), 0.0, 1.0, 2.0, Harmonic()); }},
    {"Stiffr", "Stiffr", [] { return std::vector<Value>{V2(), 0.0, 1.0, 2.0, Harmonic(), HarmonicJ()}; }},
    {"Stiffb", "Stiffb", [] { return std::vector<Value>{V2(), 0.0, 1.0, 2.0, Harmonic(), HarmonicJ()}; }},
    {"rkadapt", "rkadapt", [] { return Lower(1e-4, 5.0, 0.0); }},
    {"bulstoer", "bulstoer", [] { return Lower(1e-4, 5.0, 0.0); }},
    {"stiffr", "stiffr",
     [] { return std::vector<Value>{V2(), 0.0, 1.0, 1e-4, Harmonic(), HarmonicJ(), 5.0, 0.0}; }},
    {"stiffb", "stiffb",
     [] { return std::vector<Value>{V2(), 0.0, 1.0, 1e-4, Harmonic(), HarmonicJ(), 5.0, 0.0}; }},
};

class EachFunction : public Pack, public ::testing::WithParamInterface<RunCase> {};

// The arguments are handed over as a function because the helper makes four calls and builds a
// fresh list for each.
TEST_P(EachFunction, BreakAndRefusedMemoryGiveThePacksMessages) {
  ExpectBreakAndRefusalMessages(GetParam().function, GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Calls, EachFunction, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pack, FloatingPointFaultInTheWorksheetFunctionIsReported) {
  // The engine evaluates worksheet functions with the traps masked, so 1/0
  // comes back as an infinite element: refused before it reaches the solver.
  // Should an engine let the trap through instead, the pack's guard reports
  // the same message for the whole call; that path leaves the engine's own
  // frames undestroyed, which the leak check must not hold against the pack.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  Value f = Fn(2, [](const std::vector<Value>& a) {
    // Volatile keeps the compiler from working out the quotient in advance, so the division is
    // carried out while the worksheet function runs.
    volatile double zero = 0.0;
    return Vec({1.0 / zero + At(a[1], 0), 0});
  });
  // Uses e.Call and not the fixture's Call, as the stack and the live blocks are checked one by
  // one below, without holding protocol slips on the trap path against the test.
  CallResult r = e.Call("rkfixed", {V2(), 0.0, 1.0, 2.0, f});
  f = Value();
#if defined(__SANITIZE_ADDRESS__)
  // Comes before the first ASSERT, which leaves the test at once when it fails and would otherwise
  // keep leak tracking switched off for the rest of the program.
  __lsan_enable();
#endif
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, ode::kMsgFloatingPoint);
  EXPECT_EQ(r.error->text, "floating point error");
  // Both ways of noticing the fault are accepted: 5 when the infinite element is refused as a
  // result of F, 0 when the guard reports it for the whole call.
  EXPECT_TRUE(r.error->argument == 5 || r.error->argument == 0);
  EXPECT_EQ(e.StackSize(), 0u);
  EXPECT_EQ(e.LiveBlocks(), 0u);
  // The next call runs normally, with the engine's masks back in between.
  EXPECT_TRUE(Call("rkfixed", {V2(), 0.0, 1.0, 2.0, Harmonic()}).ok);
  // A second division by zero, this time in the test's own code. It has to give infinity quietly;
  // if the pack had left the traps open on return, it would stop the program.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));  // masked again outside the call
}

TEST_F(Pack, OverflowInsideTheSolverIsReported) {
  // A huge derivative overflows the first Runge-Kutta stage.
  CallResult r = Call("rkfixed", {Value(1.0), 0.0, 1e300, 1.0, Returns(Value(1e300))});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, ode::kMsgFloatingPoint);
  // Both the step and the derivative are 1e300 and finite, so F's result passes its check. Their
  // product of 1e600 is beyond the largest double of about 1.8e308, and since it arises in the
  // solver no argument is blamed.
  EXPECT_EQ(r.error->argument, 0);
}

TEST_F(Pack, ExecuteWithoutAcceptedInitIsHarmlessAndUnofferedIndicesAreRefused) {
  // Index 13 is past the table: refused with "illegal function", reading
  // nothing outside the tables.
  e.Push(Value(1.0));
  // Goes straight to the exported entry, since e.Call finds functions by name and could not reach
  // an index without one. The test therefore pushes and pops the argument itself.
  lib->execute(nullptr, nullptr, 13, 0);
  e.PopValue();
  EXPECT_EQ(e.StackSize(), 0u);
  std::vector<engine::ErrorReport> errors = e.TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, ode::kMsgIllegalFunction);
  // Takes away whatever the engine noted about this call made outside its usual procedure. The
  // result is ignored on purpose.
  e.TakeProblems();
}

// --- the tabulon command ---

TEST(Tabulon, SolvesWithAWorksheetDerivative) {
  // The two definitions print nothing, so eight inputs give six lines, numbered 0 to 5 below.
  // Worksheet indices start at 0: [10, 1] after ten steps is the last row, first component, which
  // is sin 1, and [2, 2] after two intervals is cos 1.
  const engine_testing::TabulonResult run = engine_testing::RunTabulon(
      {"--json", "--tol", "1e-8", "D(t, y) := [y[1]; -y[0]]", "rkfixed([0; 1], 0, 1, 10, D)[10, 1]",
       "Rkadapt([0; 1], 0, 1, 4, D)[4, 1]", "rkadapt([0; 1], 0, 1, 0.000001, D, 3, 0)",
       "J(t, y) := [0, 0, 1; 0, -1, 0]", "Stiffb([0; 1], 0, 1, 4, D, J)[4, 1]",
       "stiffr([0; 1], 0, 1, 0.000001, D, J, 100, 0.5)[1, 0]", "Bulstoer([0; 1], 0, 1, 2, D)[2, 2]"});
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << out << run.err;
  std::vector<std::string> lines;
  for (size_t a = 0, b; a < out.size(); a = b + 1) {
    b = out.find('\n', a);
    // The last line may come without a line break. It is then taken up to the end of the output,
    // and the loop ends because the next start lies beyond it.
    if (b == std::string::npos) b = out.size();
    lines.push_back(out.substr(a, b - a));
  }
  // Has to be an ASSERT, because the lines below are read by index and std::stod throws on text
  // that is not a number.
  ASSERT_GE(lines.size(), 6u) << out;
  EXPECT_NEAR(std::stod(lines[0]), std::sin(1.0), 1e-6);
  EXPECT_NEAR(std::stod(lines[1]), std::sin(1.0), 1e-5);
  // Three stored points at most: start, one step, end.
  EXPECT_EQ(lines[2].substr(0, 11), "[[0, 0, 1],");
  // Looks for the first digits of sin 1 = 0.841470... and no more, since the digits after them
  // depend on the accuracy of 0.000001 asked for in that call.
  EXPECT_NE(lines[2].find("[1, 0.84147"), std::string::npos) << lines[2];
  EXPECT_NEAR(std::stod(lines[3]), std::sin(1.0), 1e-5);
  // The second stored point lies at least s = 0.5 beyond the first.
  EXPECT_GE(std::stod(lines[4]), 0.5);
  EXPECT_NEAR(std::stod(lines[5]), std::cos(1.0), 1e-5);
}

TEST(Tabulon, ReportsTheMessageAndTheBlamedArgument) {
  const engine_testing::TabulonResult run =
      engine_testing::RunTabulon({"D(t, y) := [y[1]; -y[0]]", "rkfixed([0; 1], 1, 1, 10, D)"});
  EXPECT_EQ(run.status, 1);
  // Joined so that the checks do not depend on which of the two streams the command writes its
  // message to. Argument 3 is x2, counted from 1, the same blame as in the SameEndPoints case.
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("end points cannot be the same"), std::string::npos) << all;
  EXPECT_NE(all.find("argument 3"), std::string::npos) << all;
}

}  // namespace
