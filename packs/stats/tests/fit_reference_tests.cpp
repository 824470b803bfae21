// The summary, root, regression and spline functions against numpy and
// scipy (tools/stats_fit_reference.py writes the table).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "packs/stats/tests/summary_fixture.h"

namespace summary {
namespace {

// Expected values are complex even for real results, with imaginary part 0, so one comparison
// serves both kinds.
struct ReferenceCase {
  std::string name, function;
  double tolerance = 0;
  std::vector<Value> args;
  std::vector<std::complex<double>> expected;
  bool complex = false;
};

// The vector starts as zeros, so a number that the line lacks stays 0.
std::vector<double> Read(std::istringstream& in, size_t n) {
  std::vector<double> v(n);
  for (double& x : v) in >> x;
  return v;
}

// Column-major from row-major.
std::vector<double> ColumnMajor(const std::vector<double>& rm, uint32_t r, uint32_t c) {
  std::vector<double> cm(rm.size());
  // A 2 by 3 matrix written 1 2 3 4 5 6 becomes 1 4 2 5 3 6. The size_t casts keep the index
  // products from wrapping at 32 bits.
  for (uint32_t i = 0; i < r; ++i)
    for (uint32_t j = 0; j < c; ++j) cm[i + size_t(j) * r] = rm[size_t(i) * c + j];
  return cm;
}

// Basis functions the table names.
Value NamedFunction(const std::string& name) {
  // The table can only carry a name, so each function it uses needs a branch here.
  if (name == "one_x_sin")
    return Value(engine::MakeFunction(1, [](const std::vector<Value>& a) {
      const double x = a[0].real();
      return Value(Matrix::Column({1.0, x, std::sin(x)}));
    }));
  // ADD_FAILURE does not return, so it works in a function with a result, where a fatal assertion
  // would not compile.
  ADD_FAILURE() << "unknown function " << name;
  return Value();
}

// A case spans several lines: "case" starts it, "arg" and "expect" lines add to it, and only "end"
// stores it. Lines with other keys are passed over, and a file that cannot be opened gives an
// empty list.
std::vector<ReferenceCase> LoadCases() {
  std::ifstream file(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/fit_reference.txt");
  std::vector<ReferenceCase> cases;
  std::string line;
  ReferenceCase c;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "case") {
      // Arguments and expected values are appended, so without this reset they would carry over
      // from the case before.
      c = ReferenceCase{};
      in >> c.name >> c.function >> c.tolerance;
    } else if (key == "arg") {
      std::string kind;
      in >> kind;
      if (kind == "real" || kind == "complex") {
        uint32_t r, k;
        in >> r >> k;
        // The real parts come first, as a full block. Reading them in a statement of their own
        // fixes the order, which C++ leaves open between the arguments of one call.
        std::vector<double> re = ColumnMajor(Read(in, size_t(r) * k), r, k);
        if (kind == "real")
          c.args.emplace_back(Matrix::Real(r, k, re));
        else
          c.args.emplace_back(Matrix::Complex(r, k, re, ColumnMajor(Read(in, size_t(r) * k), r, k)));
      } else if (kind == "col" || kind == "ccol") {
        size_t n;
        in >> n;
        std::vector<double> re = Read(in, n);
        if (kind == "col")
          c.args.push_back(Col(re));
        else
          c.args.push_back(ComplexCol(re, Read(in, n)));
      } else if (kind == "scalar" || kind == "int") {
        double v;
        in >> v;
        c.args.emplace_back(v);
      } else if (kind == "func") {
        std::string name;
        in >> name;
        c.args.push_back(NamedFunction(name));
      }
    } else if (key == "expect" || key == "expectc") {
      size_t n;
      in >> n;
      // "expectc 2 1 1 2 -2" means 1+2i and 1-2i: all real parts, then all imaginary ones.
      std::vector<double> re = Read(in, n);
      std::vector<double> im = key == "expectc" ? Read(in, n) : std::vector<double>(n, 0.0);
      c.complex = key == "expectc";
      for (size_t i = 0; i < n; ++i) c.expected.emplace_back(re[i], im[i]);
    } else if (key == "end") {
      cases.push_back(c);
    }
  }
  return cases;
}

// Test registration, test naming and the tests share this list; the file is read once, at the
// first call.
const std::vector<ReferenceCase>& Cases() {
  static const std::vector<ReferenceCase> cases = LoadCases();
  return cases;
}

// A value that is neither scalar nor matrix gives an empty list, which the size check in the test
// then catches. A matrix with an empty im is real.
std::vector<std::complex<double>> Elements(const Value& v) {
  std::vector<std::complex<double>> out;
  if (v.is_scalar()) {
    out.push_back(v.scalar());
  } else if (v.is_matrix()) {
    const Matrix& m = v.matrix();
    for (size_t k = 0; k < m.re.size(); ++k) out.emplace_back(m.re[k], m.im.empty() ? 0.0 : m.im[k]);
  }
  return out;
}

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-9 allows 1e-6 at 1000, but
// still 1e-9 at 0.001. A NaN result compares false and so fails.
bool Near(std::complex<double> got, std::complex<double> want, double tol) {
  return std::abs(got - want) <= tol * std::max(1.0, std::abs(want));
}

class Reference : public Bridge, public ::testing::WithParamInterface<size_t> {};

TEST_P(Reference, MatchesNumpyAndScipy) {
  // With an empty table the single index 0 fails here, before it is used to read a case.
  ASSERT_LT(GetParam(), Cases().size()) << "reference table missing";
  const ReferenceCase& c = Cases()[GetParam()];
  std::vector<std::complex<double>> got = Elements(Ok(c.function, c.args));
  ASSERT_EQ(got.size(), c.expected.size()) << c.name;
  if (c.function == "polyroots") {
    // Ours come by increasing real part; roots of equal real part (a
    // conjugate pair, a cluster) may stand in either order: match each
    // reference root to the nearest one not taken.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1].real(), got[i].real()) << c.name;
    // Without this mark, the roots 1 and 3 would pass for a double root at 1, since both
    // references would pick the same one.
    std::vector<bool> taken(got.size(), false);
    for (const auto& want : c.expected) {
      size_t best = 0;
      // The sizes are equal, so an untaken root remains for each reference. If its distance is
      // NaN, best stays 0 and Near decides.
      double dist = INFINITY;
      for (size_t i = 0; i < got.size(); ++i)
        if (!taken[i] && std::abs(got[i] - want) < dist) dist = std::abs(got[i] - want), best = i;
      taken[best] = true;
      EXPECT_TRUE(Near(got[best], want, c.tolerance)) << c.name << ": " << got[best] << " vs " << want;
    }
    return;
  }
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(Near(got[i], c.expected[i], c.tolerance))
        << c.name << " element " << i << ": " << got[i] << " vs " << c.expected[i];
}

// The range holds at least one index, because an empty one would create no test that could fail.
INSTANTIATE_TEST_SUITE_P(Table, Reference, ::testing::Range<size_t>(0, std::max<size_t>(Cases().size(), 1)),
                         [](const auto& info) {
                           // The name is built before the test runs, so it needs its own bounds
                           // check.
                           return info.param < Cases().size() ? Cases()[info.param].name : std::string("missing");
                         });

}  // namespace
}  // namespace summary
