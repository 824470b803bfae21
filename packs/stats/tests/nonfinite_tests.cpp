// NaN and infinite data in every array argument of the summary, root,
// regression and spline functions: a result (NaN or a limit) or one of the
// function's own messages, never a floating-point fault, and nothing held.
#include <cmath>
#include <limits>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The name labels the test and must be unique in the suite, while function is what gets called:
// interp appears three times under different names.
struct CallCase {
  const char* name;
  const char* function;
  std::vector<Value> args;
};

// A copy of v with element k of its real part set to x (matrices only).
Value WithElement(const Value& v, size_t k, double x) {
  Matrix m = v.matrix();
  // The modulo keeps k = 1 valid for a one-element matrix, where it wraps to element 0. The matrix
  // must not be empty. Any imaginary part stays as it was.
  m.re[k % m.re.size()] = x;
  return Value(m);
}

class NonFinite : public Bridge, public ::testing::WithParamInterface<CallCase> {};

// Spoils one element per call: the first, the second and the last of each matrix argument, with
// each of three bad values. Two 2x2 arguments, as in cvar, make 2 * 3 * 3 = 18 calls. Scalar and
// function arguments are passed unchanged.
TEST_P(NonFinite, GiveNaNALimitOrAMessageNeverAFault) {
  const CallCase& c = GetParam();
  for (size_t a = 0; a < c.args.size(); ++a) {
    if (!c.args[a].is_matrix()) continue;
    for (double bad : {kNaN, kInf, -kInf})
      for (size_t k : {size_t(0), size_t(1), c.args[a].matrix().re.size() - 1}) {
        // Copied afresh for each call, so an earlier bad value never carries over into the next
        // one.
        std::vector<Value> args = c.args;
        args[a] = WithElement(args[a], k, bad);
        engine::CallResult r = Bridge::Call(c.function, args);
        if (r.error) {
          EXPECT_NE(r.error->text, "floating point error")
              << c.function << " argument " << a + 1 << " element " << k << " = " << bad;
          EXPECT_NE(r.error->text, "") << c.function;
        } else {
          EXPECT_TRUE(r.ok) << c.function;
        }
        // Checked after every call, whether it gave a value or an error, so a leak is tied to the
        // call that caused it.
        EXPECT_EQ(engine_->LiveBlocks(), 0u) << c.function;
      }
  }
}

// The basis 1, x, x^2 for linfit. The unspoiled data there are y = 1 + x^2, an exact fit. A bad x
// also reaches this callback, which then returns non-finite basis values itself.
Value Basis() {
  return Value(engine::MakeFunction(1, [](const std::vector<Value>& a) {
    const double x = a[0].real();
    return Value(Matrix::Column({1, x, x * x}));
  }));
}

const Value kGrid = Rows({{0, 1}, {1, 2}, {2, 3}, {3, 4.5}});
const Value kSurface = Rows({{1, 2, 0, 1}, {2, 2, 1, 0}, {0, 3, 1, 2}, {1, 1, 1, 1}});

// The first argument of each spline interp call is three elements longer than the data: 7 for four
// points, 19 for the 4x4 surface.
INSTANTIATE_TEST_SUITE_P(
    Functions, NonFinite,
    ::testing::Values(
        CallCase{"cvar", "cvar", {Rows({{1, 2}, {3, 5}}), Rows({{2, 1}, {0, 4}})}},
        CallCase{"corr", "corr", {Rows({{1, 2}, {3, 5}}), Rows({{2, 1}, {0, 4}})}},
        CallCase{"var", "var", {Rows({{1, 2}, {3, 5}})}}, CallCase{"stdev", "stdev", {Rows({{1, 2}, {3, 5}})}},
        CallCase{"Var", "Var", {Col({1, 2, 4})}}, CallCase{"Stdev", "Stdev", {ComplexCol({1, 2, 4}, {1, 0, 1})}},
        CallCase{"median", "median", {Col({1, 5, 2, 4})}},
        CallCase{"stack", "stack", {Rows({{1, 2}}), Rows({{3, 4}})}},
        CallCase{"submatrix", "submatrix", {Rows({{1, 2}, {3, 4}}), 0.0, 1.0, 0.0, 1.0}},
        CallCase{"polyroots", "polyroots", {Col({-2, 0, 3, 1})}},
        CallCase{"linfit", "linfit", {Col({0, 1, 2, 3, 4}), Col({1, 2, 5, 10, 17}), Basis()}},
        CallCase{"regress", "regress", {kGrid, Col({1, 2, 3, 5}), 1.0}},
        CallCase{"interp_regress", "interp", {Col({3, 3, 1, 0.5, 1, 0.25}), kGrid, Col({1, 2, 3, 5}), Col({1, 2})}},
        CallCase{"lspline", "lspline", {Col({0, 1, 2.5, 3}), Col({1, 3, 2, 0})}},
        CallCase{"cspline", "cspline", {Col({0, 1, 2.5, 3}), Col({1, 3, 2, 0})}},
        CallCase{"pspline_2d", "pspline", {kGrid, kSurface}},
        CallCase{"interp_spline", "interp",
             {Col({0, 3, 0, 0, -1, 2, 0}), Col({0, 1, 2.5, 3}), Col({1, 3, 2, 0}), Col({1.5})}},
        CallCase{"interp_spline_2d", "interp",
             {Col(std::vector<double>(19, 0.5)), kGrid, kSurface, Col({1.5, 2})}}),
    [](const auto& info) { return std::string(info.param.name); });

// A non-finite point of evaluation.
TEST_F(Bridge, InterpAtANonFinitePoint) {
  const Value v = Ok("cspline", {Col({0, 1, 2.5, 3}), Col({1, 3, 2, 0})});
  for (double t : {kNaN, kInf, -kInf}) {
    engine::CallResult r = Call("interp", {v, Col({0, 1, 2.5, 3}), Col({1, 3, 2, 0}), t});
    // Stricter than the suite above: an error message is not accepted here, and the value is read
    // on the next line.
    ASSERT_TRUE(r.ok) << t;
    const double got = r.value->real();
    // NaN must give NaN. An infinite point may give NaN, an infinity or a finite value of at least
    // 1e300 in magnitude, so 1e305 passes and 5 fails.
    if (std::isnan(t))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_FALSE(std::isfinite(got) && std::fabs(got) < 1e300) << t << " gave " << got;
  }
}

}  // namespace
}  // namespace summary
