// The distribution functions at the edges of their ranges, called as the
// worksheet calls them (engine, bridge, efi/vornp1.so, floating-point traps
// unmasked): a NaN in each argument position, infinite and extreme
// arguments against R (packs/stats/tests/data/edges.csv, written by
// tools/stats_edges.R), and quantiles swept over p at tiny and huge shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/engine/testing/testing.h"

namespace {

using engine::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The engine with the bridge loaded; memory balanced after each test.
class Edges : public engine_testing::EngineTest {
 protected:
  void SetUp() override { ASSERT_NE(Load(engine_testing::BinDir() / "vorndll.so"), nullptr); }
  engine::CallResult Call(const std::string& name, const std::vector<double>& args) {
    return EngineTest::Call(name, std::vector<Value>(args.begin(), args.end()));
  }
  // The scalar result of a call that must succeed (NaN when it failed,
  // with the failure recorded).
  double Scalar(const std::string& name, const std::vector<double>& args) {
    engine::CallResult r = Call(name, args);
    EXPECT_TRUE(r.ok && r.value && r.value->is_scalar())
        << name << (r.error ? ": " + r.error->text + " (argument " + std::to_string(r.error->argument) + ")" : "");
    return r.ok && r.value && r.value->is_scalar() ? r.value->real() : kNaN;
  }
};

// --- a NaN in every argument position ------------------------------------

// Each parameter's own message: what a NaN in its place is blamed with.
enum Kind { kLocation, kPositive, kProbability, kSize, kBound };
const char* MessageOf(Kind k) {
  switch (k) {
    case kLocation: return "out of range";
    case kPositive: return "must be positive";
    case kProbability: return "invalid probability value";
    case kSize: return "must be integer";  // the bridge's, for a NaN integer
    case kBound: return "illegal interval";
  }
  return "";
}

struct Law {
  const char* name;
  std::vector<Kind> kinds;
  std::vector<double> valid;  // valid parameter values
  double point;               // a valid point for p and d
};

const Law kLaws[] = {
    {"norm", {kLocation, kPositive}, {0, 1}, 0.5},      {"beta", {kPositive, kPositive}, {2, 3}, 0.5},
    {"binom", {kSize, kProbability}, {5, 0.5}, 2},      {"cauchy", {kLocation, kPositive}, {0, 1}, 0.5},
    {"chisq", {kPositive}, {3}, 0.5},                   {"exp", {kPositive}, {2}, 0.5},
    {"F", {kPositive, kPositive}, {3, 7}, 0.5},         {"gamma", {kPositive}, {2.5}, 0.5},
    {"geom", {kProbability}, {0.3}, 2},                 {"lnorm", {kLocation, kPositive}, {0, 1}, 0.5},
    {"logis", {kLocation, kPositive}, {0, 1}, 0.5},     {"nbinom", {kSize, kProbability}, {5, 0.4}, 2},
    {"pois", {kPositive}, {4}, 2},                      {"t", {kPositive}, {5}, 0.5},
    {"unif", {kBound, kBound}, {0, 1}, 0.5},            {"weibull", {kPositive}, {2}, 0.5},
};

struct NaNCase {
  std::string name;  // worksheet function
  std::vector<double> args;
  int32_t position;     // of the NaN, from 1
  const char* message;  // null: the result is NaN
};

std::vector<NaNCase> NaNCases() {
  std::vector<NaNCase> out;
  for (const Law& law : kLaws)
    for (char k : {'r', 'p', 'q', 'd'}) {
      std::vector<double> args{k == 'r' ? 3.0 : k == 'q' ? 0.3 : law.point};
      args.insert(args.end(), law.valid.begin(), law.valid.end());
      for (size_t i = 0; i < args.size(); ++i) {
        NaNCase c{std::string(1, k) + law.name, args, static_cast<int32_t>(i + 1), nullptr};
        c.args[i] = kNaN;
        if (i == 0 && k == 'r') c.message = MessageOf(kSize);  // n, an integer
        if (i > 0) c.message = MessageOf(law.kinds[i - 1]);
        out.push_back(c);
      }
    }
  return out;
}

std::string Text(const std::string& name, const std::vector<double>& args) {
  std::ostringstream o;
  o << std::setprecision(17) << name << "(";
  for (size_t i = 0; i < args.size(); ++i) o << (i ? ", " : "") << args[i];
  return o.str() + ")";
}
void PrintTo(const NaNCase& c, std::ostream* os) { *os << Text(c.name, c.args); }

class NaNArgument : public Edges, public ::testing::WithParamInterface<NaNCase> {};

TEST_P(NaNArgument, GivesNaNOrBlamesItsPosition) {
  const NaNCase& c = GetParam();
  engine::CallResult r = Call(c.name, c.args);
  if (!c.message) {
    ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
    ASSERT_TRUE(r.value && r.value->is_scalar());
    EXPECT_TRUE(std::isnan(r.value->real())) << r.value->real();
    return;
  }
  ASSERT_FALSE(r.ok);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->text, c.message);
  EXPECT_EQ(r.error->argument, c.position);
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, NaNArgument, ::testing::ValuesIn(NaNCases()),
                         [](const auto& info) { return info.param.name + "_" + std::to_string(info.param.position); });

// --- infinite and extreme arguments against R -----------------------------

struct EdgeRow {
  std::string name;
  std::vector<double> args;
  double value;
  int32_t blame;
};

std::vector<EdgeRow> EdgeRows() {
  std::vector<EdgeRow> rows;
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/edges.csv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("name,", 0) == 0) continue;
    std::stringstream ss(line);
    std::string f[6];
    for (auto& v : f) std::getline(ss, v, ',');
    EdgeRow r{f[0], {std::strtod(f[1].c_str(), nullptr), std::strtod(f[2].c_str(), nullptr)},
              std::strtod(f[4].c_str(), nullptr), std::atoi(f[5].c_str())};
    if (!f[3].empty()) r.args.push_back(std::strtod(f[3].c_str(), nullptr));
    rows.push_back(r);
  }
  return rows;
}

void PrintTo(const EdgeRow& c, std::ostream* os) { *os << Text(c.name, c.args); }

class EdgeValues : public Edges, public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(EdgeValues, GiveRsLimitOrBlameTheArgument) {
  const EdgeRow& c = GetParam();
  engine::CallResult r = Call(c.name, c.args);
  if (c.blame) {
    ASSERT_FALSE(r.ok) << "R gives " << c.value;
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->argument, c.blame) << r.error->text;
    return;
  }
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text + " (argument " + std::to_string(r.error->argument) + ")" : "");
  const double v = r.value->real();
  if (std::isinf(c.value) || c.value == 0) {
    EXPECT_EQ(v, c.value);
  } else {
    EXPECT_NEAR(v, c.value, 1e-12 * std::fabs(c.value)) << std::setprecision(17) << v;
  }
}

INSTANTIATE_TEST_SUITE_P(FromR, EdgeValues, ::testing::ValuesIn(EdgeRows()), [](const auto& info) {
  return info.param.name + "_" + std::to_string(info.index);
});

// --- quantiles over a sweep of p ------------------------------------------

struct Sweep {
  const char* law;  // "gamma" for qgamma, pgamma, dgamma
  std::vector<double> par;
  bool discrete;
  double top = HUGE_VAL;  // upper end of the support
};

std::vector<double> Probabilities() {
  std::vector<double> p;
  for (int e = -300; e <= -2; e += 7) p.push_back(std::pow(10.0, e));
  for (int k = 1; k < 40; ++k) p.push_back(k / 40.0);
  for (int e = -2; e >= -15; --e) p.push_back(1 - std::pow(10.0, e));
  return p;
}

void PrintTo(const Sweep& c, std::ostream* os) { *os << Text(std::string("q") + c.law, c.par); }

class Quantiles : public Edges, public ::testing::WithParamInterface<Sweep> {};

// Monotone in p; where q(p) is a positive normal double or a finite
// negative one, the distribution function gives p back to within what the
// spacing of doubles at q allows (a discrete law: F(q) >= p > F(q - 1)).
TEST_P(Quantiles, AreMonotoneAndInvertTheDistribution) {
  const Sweep& s = GetParam();
  const std::string q_name = std::string("q") + s.law, p_name = std::string("p") + s.law,
                    d_name = std::string("d") + s.law;
  double last = -HUGE_VAL;
  for (double p : Probabilities()) {
    std::vector<double> args{p};
    args.insert(args.end(), s.par.begin(), s.par.end());
    const double q = Scalar(q_name, args);
    ASSERT_FALSE(std::isnan(q)) << q_name << "(" << p << ")";
    EXPECT_GE(q, last) << q_name << "(" << p << ")";
    last = q;
    // At an end of the support the true quantile lies nearer to it than
    // the doubles resolve.
    if (!std::isfinite(q) || (q >= 0 && q < DBL_MIN) || q == s.top) continue;
    args[0] = q;
    const double f = Scalar(p_name, args);
    if (s.discrete) {
      EXPECT_GE(f, p * (1 - 1e-12)) << p_name << "(" << q << ")";
      if (q >= 1) {
        args[0] = q - 1;
        EXPECT_LT(Scalar(p_name, args), p) << p_name << "(" << q - 1 << ")";
      }
      continue;
    }
    const double spacing = Scalar(d_name, args) * 2 * std::fabs(q) * DBL_EPSILON;
    const double tail = std::min(p, 1 - p);
    EXPECT_NEAR(f, p, 1e-12 * tail + spacing + 2 * DBL_EPSILON * p) << p_name << "(" << std::setprecision(17) << q
                                                                   << ") for p = " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TinyAndHugeShapes, Quantiles,
    ::testing::Values(Sweep{"gamma", {1e-8}, false}, Sweep{"gamma", {1e-3}, false}, Sweep{"gamma", {0.3}, false},
                      Sweep{"gamma", {150}, false}, Sweep{"gamma", {1e8}, false}, Sweep{"gamma", {1e13}, false},
                      Sweep{"chisq", {1e-5}, false}, Sweep{"chisq", {2e15}, false}, Sweep{"t", {0.001}, false},
                      Sweep{"t", {0.05}, false}, Sweep{"t", {1e10}, false}, Sweep{"beta", {1e-5, 1e-5}, false, 1},
                      Sweep{"beta", {1e-3, 5}, false, 1}, Sweep{"beta", {1e6, 3e6}, false, 1}, Sweep{"F", {1, 1e-4}, false},
                      Sweep{"F", {0.01, 0.02}, false}, Sweep{"weibull", {1e-3}, false},
                      Sweep{"pois", {1e13}, true}, Sweep{"pois", {5e7}, true}, Sweep{"pois", {1e-6}, true},
                      Sweep{"binom", {2e9, 0.3}, true}, Sweep{"binom", {7, 1e-9}, true},
                      Sweep{"nbinom", {1e9, 0.5}, true}, Sweep{"nbinom", {2, 1e-12}, true}),
    [](const auto& info) { return std::string(info.param.law) + "_" + std::to_string(info.index); });

}  // namespace

// --- every combination of extreme arguments -------------------------------

// Points and parameters from each end of the double range: every call
// gives a value or blames an argument; none reaches the floating-point
// trap ("floating point error") the bridge turns a raised exception into.
TEST_F(Edges, NoExtremeArgumentsReachTheTrap) {
  const double v[] = {-HUGE_VAL, -DBL_MAX, -1e300, -2, -0.5, 0, 4.9e-324, 1e-310, 1e-300, 1e-10,
                      0.3, 0.999999, 1, 2.5, 7, 1e10, 1e300, DBL_MAX, HUGE_VAL, kNaN};
  int calls = 0;
  for (const Law& law : kLaws)
    for (char k : {'r', 'p', 'q', 'd'}) {
      const std::string name = std::string(1, k) + law.name;
      const size_t n = 1 + law.kinds.size();
      std::vector<size_t> at(n, 0);
      for (;;) {
        std::vector<double> args(n);
        for (size_t i = 0; i < n; ++i) args[i] = v[at[i]];
        bool skip = false;
        if (k == 'r') skip = !(args[0] >= 1 && args[0] <= 7);  // n: a few deviates
        for (size_t i = 1; i < n; ++i)  // sizes arrive as 32-bit integers
          if (law.kinds[i - 1] == kSize && !(std::fabs(args[i]) <= 2147483647.0 && args[i] == std::floor(args[i])))
            skip = true;
        if (!skip) {
          ++calls;
          engine::CallResult r = Call(name, args);
          if (!r.ok) {
            ASSERT_TRUE(r.error.has_value()) << Text(name, args);
            EXPECT_NE(r.error->text, "floating point error") << Text(name, args);
          }
        }
        size_t i = 0;
        while (i < n && ++at[i] == std::size(v)) at[i++] = 0;
        if (i == n) break;
      }
    }
  EXPECT_GT(calls, 0);
}
