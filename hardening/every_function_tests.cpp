// One table of representative calls, a row per registered function of the
// statistics (through the bridge), matrix and differential-equation packs,
// run three ways: the engine refusing each allocation in turn, a user break
// at each poll, and a NaN or an infinity put in each argument position.
// Every failure must give the pack's own message and leave the engine's
// memory balanced and its stack as before; a non-finite argument must give
// a result or one of the function's own messages, never a floating-point
// fault, except in the matrix and differential-equation packs: they run
// every call with the invalid-operation, division and overflow traps
// unmasked and answer a trap with a message of their own table (50, 123 or
// 36 in the matrix pack, 0 in the other), and they check no argument for
// finiteness, so a NaN or an infinity that reaches an ordered comparison or
// an inf - inf gets that answer by design. A function that
// joins a pack joins these tests by a row in kCalls (the coverage test
// says which rows are missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "platform/base/clock.h"

namespace {

using engine::CallResult;
using engine::Matrix;
using engine::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const engine_testing::fs::path kBin = PARVANE_BIN_DIR;
const std::string kImages = std::string(PARVANE_SOURCE_DIR) + "/packs/image/tests/data/";

// A real matrix from its elements row by row.
Value Rows(uint32_t r, uint32_t c, std::vector<double> row_major) {
  std::vector<double> cm(row_major.size());
  for (uint32_t i = 0; i < r; ++i)
    for (uint32_t j = 0; j < c; ++j) cm[i + size_t(j) * r] = row_major[size_t(i) * c + j];
  return Value(Matrix::Real(r, c, cm));
}
Value Col(std::vector<double> v) { return Value(Matrix::Column(std::move(v))); }
Value ComplexCol(std::vector<double> re, std::vector<double> im) {
  const uint32_t n = uint32_t(re.size());
  return Value(Matrix::Complex(n, 1, std::move(re), std::move(im)));
}
Value Filled(uint32_t r, uint32_t c, double v) { return Value(Matrix::Real(r, c, std::vector<double>(size_t(r) * c, v))); }
Value Fn(int32_t params, std::function<Value(const std::vector<Value>&)> body) {
  return Value(engine::MakeFunction(params, std::move(body), "F"));
}
double At(const Value& v, uint32_t i) { return v.is_scalar() ? v.real() : v.matrix().re[i]; }

// Worksheet functions the calls hand over.
Value Basis() {
  return Fn(1, [](const std::vector<Value>& a) {
    const double x = a[0].real();
    return Col({1, x, x * x});
  });
}
Value ExpModel() {  // value and derivatives by a0, a1, a2
  return Fn(2, [](const std::vector<Value>& a) {
    const double x = a[0].real(), e = std::exp(-At(a[1], 1) * x);
    return Col({At(a[1], 0) * e + At(a[1], 2), e, -At(a[1], 0) * x * e, 1});
  });
}
Value Harmonic() {
  return Fn(2, [](const std::vector<Value>& a) { return Col({At(a[1], 1), -At(a[1], 0)}); });
}
Value HarmonicJ() {
  return Fn(2, [](const std::vector<Value>&) { return Rows(2, 3, {0, 0, 1, 0, -1, 0}); });
}
// y'' = 0 from y(x) = (y0, slope), the slope unknown; the residual y - 1.
Value Straight() {
  return Fn(2, [](const std::vector<Value>& a) { return Col({At(a[1], 1), 0}); });
}
Value SlopeLoad(double y0) {
  return Fn(2, [y0](const std::vector<Value>& a) { return Col({y0, At(a[1], 0)}); });
}
Value Hit() {
  return Fn(2, [](const std::vector<Value>& a) { return Value(At(a[1], 0) - 1); });
}
Value Entry() {
  return Fn(2, [](const std::vector<Value>& a) { return Value(a[0].real() * 10 + a[1].real()); });
}

std::vector<double> Wavy(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.7 * double(i)) + 0.1 * double(i % 3);
  return v;
}
std::vector<double> Even(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = double(i) / double(n);
  return v;
}
std::vector<double> Spread(size_t n) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::fmod(double(i) * 0.6180339887498949, 1.0);
  return v;
}

const Value kA = Rows(4, 4, {4, 1, 2, 0.5, 1, 5, 3, 1, 2, 3, 6, 2, 0.5, 1, 2, 7});
const Value kW = Rows(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10, 1, 0, 1});
const Value kG = Rows(4, 4, {1, 2, 0, 1, -2, 1, 1, 0, 0, 1, 3, 2, 1, 0, -1, 2});
const Value kC = Value(Matrix::Complex(3, 3, {4, 1, 2, 1, 5, 3, 2, 3, 6}, {1, 0, 0, -1, 0, 2, 0, 0, 1}));
const Value kGrid = Rows(4, 2, {0, 1, 1, 2, 2, 3, 3, 4.5});
const Value kSurface = Rows(4, 4, {1, 2, 0, 1, 2, 2, 1, 0, 0, 3, 1, 2, 1, 1, 1, 1});
const Value kKnots = Col({0, 1, 2.5, 3}), kKnotValues = Col({1, 3, 2, 0});

// What a call writes goes below this folder (the writers' output files).
engine_testing::TempDir& Scratch() {
  static engine_testing::TempDir dir("parvane-hardening");
  return dir;
}
Value Out(const char* name) { return Value((Scratch() / name).string()); }
Value Image(const char* name) { return Value(kImages + name); }

struct CallCase {
  const char* label;
  const char* function;
  std::function<std::vector<Value>()> args;
  // The argument a user break blames (the image readers blame the file).
  int32_t break_blames = 0;
  // The pack answers a non-finite argument as its fault guard answers the
  // trap that value raises in its arithmetic (the matrix and
  // differential-equation packs, whose guard maps traps to messages).
  bool fault_message = false;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.label; }

// Distribution families: r<d>(n, ...), p<d>(q, ...), q<d>(p, ...), d<d>(x, ...).
#define DISTRIBUTION(d, at, ...)                                                  \
  CallCase{"r" #d, "r" #d, [] { return std::vector<Value>{5.0, __VA_ARGS__}; }},  \
      CallCase{"p" #d, "p" #d, [] { return std::vector<Value>{at, __VA_ARGS__}; }}, \
      CallCase{"q" #d, "q" #d, [] { return std::vector<Value>{0.3, __VA_ARGS__}; }}, \
      CallCase{"d" #d, "d" #d, [] { return std::vector<Value>{at, __VA_ARGS__}; }}

const std::vector<CallCase> kCalls = {
    // --- statistics ---
    DISTRIBUTION(norm, 0.5, 0.0, 1.0), DISTRIBUTION(beta, 0.4, 2.0, 3.0), DISTRIBUTION(binom, 3.0, 10.0, 0.3),
    DISTRIBUTION(cauchy, 0.5, 0.0, 1.0), DISTRIBUTION(chisq, 2.0, 3.0), DISTRIBUTION(exp, 0.5, 2.0),
    DISTRIBUTION(F, 1.5, 3.0, 7.0), DISTRIBUTION(gamma, 1.5, 2.5), DISTRIBUTION(geom, 2.0, 0.3),
    DISTRIBUTION(lnorm, 1.5, 0.0, 1.0), DISTRIBUTION(logis, 0.5, 0.0, 1.0), DISTRIBUTION(nbinom, 3.0, 4.0, 0.4),
    DISTRIBUTION(pois, 2.0, 3.0), DISTRIBUTION(t, 0.5, 4.0), DISTRIBUTION(unif, 0.5, 0.0, 2.0),
    DISTRIBUTION(weibull, 0.5, 1.5),
    CallCase{"stack", "stack", [] { return std::vector<Value>{Rows(1, 2, {1, 2}), Rows(2, 2, {3, 4, 5, 6})}; }},
    CallCase{"submatrix", "submatrix", [] { return std::vector<Value>{kA, 0.0, 1.0, 1.0, 2.0}; }},
    CallCase{"polyroots", "polyroots", [] { return std::vector<Value>{Col({-2, 0, 3, 1})}; }},
    CallCase{"cvar", "cvar", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 3, 5}), Rows(2, 2, {2, 1, 0, 4})}; }},
    CallCase{"corr", "corr", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 3, 5}), Rows(2, 2, {2, 1, 0, 4})}; }},
    CallCase{"var", "var", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 3, 5})}; }},
    CallCase{"stdev", "stdev", [] { return std::vector<Value>{Rows(2, 2, {1, 2, 3, 5})}; }},
    CallCase{"Var", "Var", [] { return std::vector<Value>{ComplexCol({1, 2, 4}, {1, 0, 1})}; }},
    CallCase{"Stdev", "Stdev", [] { return std::vector<Value>{ComplexCol({1, 2, 4}, {1, 0, 1})}; }},
    CallCase{"median", "median", [] { return std::vector<Value>{Col({1, 5, 2, 4})}; }},
    CallCase{"linfit", "linfit", [] { return std::vector<Value>{Col({0, 1, 2, 3, 4}), Col({1, 2, 5, 10, 17}), Basis()}; }},
    CallCase{"genfit", "genfit",
             [] {
               return std::vector<Value>{Col({0, 1, 2, 3, 4, 5}), Col({5.1, 3.9, 3.2, 2.6, 2.4, 2.2}),
                                         Col({4, 0.5, 2}), ExpModel()};
             }},
    CallCase{"regress", "regress", [] { return std::vector<Value>{kGrid, Col({1, 2, 3, 5}), 1.0}; }},
    CallCase{"interp", "interp",
             [] { return std::vector<Value>{Col({0, 3, 0, 0, -1, 2, 0}), kKnots, kKnotValues, 1.5}; }},
    CallCase{"loess", "loess", [] { return std::vector<Value>{Col(Spread(30)), Col(Wavy(30)), 0.75}; }},
    CallCase{"supsmooth", "supsmooth", [] { return std::vector<Value>{Col(Even(20)), Col(Wavy(20))}; }},
    CallCase{"ksmooth", "ksmooth", [] { return std::vector<Value>{Col(Spread(20)), Col(Wavy(20)), 0.3}; }},
    CallCase{"medsmooth", "medsmooth", [] { return std::vector<Value>{Col(Wavy(9)), 3.0}; }},
    CallCase{"predict", "predict", [] { return std::vector<Value>{Col(Wavy(16)), 3.0, 4.0}; }},
    CallCase{"wave", "wave", [] { return std::vector<Value>{Col(Wavy(8))}; }},
    CallCase{"iwave", "iwave", [] { return std::vector<Value>{Col(Wavy(8))}; }},
    CallCase{"lspline", "lspline", [] { return std::vector<Value>{kKnots, kKnotValues}; }},
    CallCase{"pspline", "pspline", [] { return std::vector<Value>{kGrid, kSurface}; }},
    CallCase{"cspline", "cspline", [] { return std::vector<Value>{kKnots, kKnotValues}; }},
    CallCase{"READBMP", "READBMP", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_IMAGE", "READ_IMAGE", [] { return std::vector<Value>{Image("baseline.jpg")}; }, 1},
    CallCase{"READRGB", "READRGB", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_RED", "READ_RED", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_GREEN", "READ_GREEN", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_BLUE", "READ_BLUE", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HLS", "READ_HLS", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HLS_HUE", "READ_HLS_HUE", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HLS_LIGHT", "READ_HLS_LIGHT", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HLS_SAT", "READ_HLS_SAT", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HSV", "READ_HSV", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HSV_HUE", "READ_HSV_HUE", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HSV_VALUE", "READ_HSV_VALUE", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"READ_HSV_SAT", "READ_HSV_SAT", [] { return std::vector<Value>{Image("bmp24.bmp")}; }, 1},
    CallCase{"WRITEBMP", "WRITEBMP", [] { return std::vector<Value>{Out("grey.bmp"), Filled(3, 4, 77)}; }},
    CallCase{"WRITERGB", "WRITERGB", [] { return std::vector<Value>{Out("rgb.bmp"), Filled(2, 6, 40)}; }},
    CallCase{"WRITE_HLS", "WRITE_HLS", [] { return std::vector<Value>{Out("hls.bmp"), Filled(2, 6, 40)}; }},
    CallCase{"WRITE_HSV", "WRITE_HSV", [] { return std::vector<Value>{Out("hsv.bmp"), Filled(2, 6, 40)}; }},
    // --- matrices ---
    CallCase{"qr", "qr", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"svds", "svds", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"svd", "svd", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"eigenvals", "eigenvals", [] { return std::vector<Value>{kG}; }, 0, true},
    CallCase{"eigenvecs", "eigenvecs", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"eigenvecs_complex", "eigenvecs", [] { return std::vector<Value>{kC}; }, 0, true},
    CallCase{"lsolve", "lsolve", [] { return std::vector<Value>{kA, Col({1, 2, 3, 4})}; }, 0, true},
    CallCase{"lu", "lu", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"norme", "norme", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"normi", "normi", [] { return std::vector<Value>{kC}; }, 0, true},
    CallCase{"norm1", "norm1", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"norm2", "norm2", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"conde", "conde", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"condi", "condi", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"cond1", "cond1", [] { return std::vector<Value>{kC}; }, 0, true},
    CallCase{"cond2", "cond2", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"rank", "rank", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"geninv", "geninv", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"cholesky", "cholesky", [] { return std::vector<Value>{kA}; }, 0, true},
    CallCase{"rref", "rref", [] { return std::vector<Value>{kW}; }, 0, true},
    CallCase{"genvals", "genvals", [] { return std::vector<Value>{kG, kA}; }, 0, true},
    CallCase{"genvecs", "genvecs", [] { return std::vector<Value>{kG, kA}; }, 0, true},
    CallCase{"diag", "diag", [] { return std::vector<Value>{Col({1, 2, 3, 4})}; }, 0, true},
    CallCase{"matrix", "matrix", [] { return std::vector<Value>{3.0, 2.0, Entry()}; }, 0, true},
    // --- differential equations ---
    CallCase{"rkfixed", "rkfixed", [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 3.0, Harmonic()}; }, 0, true},
    CallCase{"Rkadapt", "Rkadapt", [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 2.0, Harmonic()}; }, 0, true},
    CallCase{"Bulstoer", "Bulstoer", [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 2.0, Harmonic()}; }, 0, true},
    CallCase{"Stiffr", "Stiffr",
             [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 2.0, Harmonic(), HarmonicJ()}; }, 0, true},
    CallCase{"Stiffb", "Stiffb",
             [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 2.0, Harmonic(), HarmonicJ()}; }, 0, true},
    CallCase{"rkadapt", "rkadapt", [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 1e-4, Harmonic(), 5.0, 0.0}; }, 0, true},
    CallCase{"bulstoer", "bulstoer",
             [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 1e-4, Harmonic(), 5.0, 0.0}; }, 0, true},
    CallCase{"stiffr", "stiffr",
             [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 1e-4, Harmonic(), HarmonicJ(), 5.0, 0.0}; }, 0, true},
    CallCase{"stiffb", "stiffb",
             [] { return std::vector<Value>{Col({0, 1}), 0.0, 1.0, 1e-4, Harmonic(), HarmonicJ(), 5.0, 0.0}; }, 0, true},
    CallCase{"sbval", "sbval",
             [] { return std::vector<Value>{Value(0.5), 0.0, 1.0, Straight(), SlopeLoad(0), Value(Hit())}; }, 0, true},
    CallCase{"bvalfit", "bvalfit",
             [] {
               return std::vector<Value>{Value(0.5), Value(0.5), 0.0, 1.0, 0.5, Straight(), SlopeLoad(0), SlopeLoad(1),
                                         Fn(2, [](const std::vector<Value>& a) { return a[1]; })};
             },
             0, true},
    CallCase{"relax", "relax",
             [] {
               return std::vector<Value>{Filled(4, 4, 1), Filled(4, 4, 1), Filled(4, 4, 1), Filled(4, 4, 1),
                                         Filled(4, 4, -4), Filled(4, 4, 0),
                                         Rows(4, 4, {0, 1, 2, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 1, 2, 3}), 0.5};
             },
             0, true},
    CallCase{"multigrid", "multigrid", [] { return std::vector<Value>{Filled(5, 5, 1), 2.0}; }, 0, true},
};
#undef DISTRIBUTION

// A clock that moves 600 ms whenever it is read, so that every poll of a
// pack that asks the engine at most twice a second reaches the engine.
class RushingClock : public parvane::Clock {
 public:
  uint64_t TickMilliseconds() override { return ms_ += 600; }
  std::time_t Now() override { return 0; }

 private:
  uint64_t ms_ = 1000;
};

// A message as the packs spell it ("Not enough memory", " interrupted"):
// lower case, without the blanks around it.
std::string Plain(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

class Packs : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    for (const char* pack : {"vorndll.so", "vornp2.so", "vornp3.so"}) ASSERT_NE(Load(kBin / pack), nullptr) << pack;
  }
};

TEST_F(Packs, EveryRegisteredFunctionHasACall) {
  std::set<std::string> rows;
  for (const CallCase& c : kCalls) rows.insert(c.function);
  size_t registered = 0;
  for (const auto& lib : engine().Libraries())
    for (const EfiFunctionInfo& f : lib->functions) {
      ++registered;
      EXPECT_TRUE(rows.count(f.name)) << f.name << " of " << lib->path << " has no row in kCalls";
    }
  EXPECT_GE(registered, 106u + 23u + 13u);
}

class EachFunction : public Packs, public ::testing::WithParamInterface<CallCase> {
 protected:
  void SetUp() override {
    Packs::SetUp();
    if (HasFatalFailure()) return;
    CallResult r = Run(GetParam().args());
    ASSERT_TRUE(r.ok) << "the representative call fails: " << (r.error ? r.error->text : "no value");
  }
  // A call, after which the engine's stack is as before, whatever it ended in.
  CallResult Run(const std::vector<Value>& args) {
    CallResult r = Call(GetParam().function, args);
    EXPECT_EQ(engine().StackSize(), 0u);
    EXPECT_EQ(engine().StackBlocks(), 0u);
    return r;
  }
};

TEST_P(EachFunction, AllocationFailureAtEachRequest) {
  const std::vector<Value> args = GetParam().args();
  engine_testing::Sweep<engine_testing::AllocationFailure>(
      engine(), [&] { return Run(args); },
      [](const CallResult& r, uint64_t) {
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(Plain(r.error->text), "not enough memory");
        EXPECT_FALSE(r.error->engine_error) << "the pack's own message";
      },
      /*allow_none=*/true);
  // And the pack is ready for the next call.
  EXPECT_TRUE(Run(args).ok);
}

TEST_P(EachFunction, UserBreakAtEachPoll) {
  const std::vector<Value> args = GetParam().args();
  RushingClock clock;
  parvane::SetClock(&clock);
  engine_testing::Sweep<engine_testing::UserBreak>(
      engine(), [&] { return Run(args); },
      [&](const CallResult& r, uint64_t) {
        EXPECT_FALSE(r.ok);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(Plain(r.error->text), "interrupted");
        EXPECT_FALSE(r.error->engine_error) << "the pack's own message";
        EXPECT_EQ(r.error->argument, GetParam().break_blames);
      },
      /*allow_none=*/true);
  parvane::SetClock(nullptr);
  EXPECT_TRUE(Run(args).ok);
}

// A copy of v with a non-finite value: the scalar itself, or elements of a
// matrix's real part.
std::vector<Value> Spoiled(const Value& v, double bad) {
  if (v.is_scalar()) return {Value(bad)};
  if (!v.is_matrix()) return {};
  std::vector<Value> out;
  const size_t n = v.matrix().re.size();
  for (size_t k : {size_t(0), n - 1}) {
    Matrix m = v.matrix();
    m.re[k] = bad;
    out.emplace_back(std::move(m));
    if (n == 1) break;
  }
  return out;
}

TEST_P(EachFunction, NonFiniteInEveryArgument) {
  const std::vector<Value> args = GetParam().args();
  for (size_t a = 0; a < args.size(); ++a)
    for (double bad : {kNaN, kInf, -kInf})
      for (const Value& spoiled : Spoiled(args[a], bad)) {
        std::vector<Value> with = args;
        with[a] = spoiled;
        SCOPED_TRACE("argument " + std::to_string(a + 1) + " = " + std::to_string(bad));
        CallResult r = Run(with);
        if (r.error) {
          const std::string text = Plain(r.error->text);
          if (!GetParam().fault_message) {
            EXPECT_NE(text, "floating point error");
            EXPECT_NE(text, "invalid floating-point operation");
          }
          EXPECT_NE(text, "");
        } else {
          EXPECT_TRUE(r.ok);
        }
        ExpectBalanced();
      }
}

INSTANTIATE_TEST_SUITE_P(Calls, EachFunction, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
