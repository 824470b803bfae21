// Density, distribution and quantile values against R's d/p/q functions
// (packs/stats/tests/data/distributions.csv, written by
// tools/stats_reference.R), evaluated through the engine's dispatchers with
// the floating-point exceptions unmasked as the bridge runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_bridge.h"
#include "packs/stats/distributions/distributions.h"

namespace {

using namespace vornp1;

struct Row {
  std::string kind, dist;
  double x, a, b, value;
};

const std::map<std::string, uint32_t> kCodes = {
    {"beta", kBeta}, {"cauchy", kCauchy}, {"chisq", kChiSquared}, {"exp", kExponential},
    {"F", kF}, {"gamma", kGamma}, {"lnorm", kLognormal}, {"logis", kLogistic},
    {"norm", kNormal}, {"t", kStudentT}, {"unif", kUniform}, {"pois", kPoisson},
    {"binom", kBinomial}, {"geom", kGeometric}, {"nbinom", kNegativeBinomial}, {"weibull", kWeibull}};

std::vector<Row> LoadRows() {
  std::vector<Row> rows;
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/distributions.csv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("kind,", 0) == 0) continue;
    std::stringstream ss(line);
    Row r;
    std::string f;
    std::getline(ss, r.kind, ',');
    std::getline(ss, r.dist, ',');
    std::getline(ss, f, ',');
    r.x = std::strtod(f.c_str(), nullptr);
    std::getline(ss, f, ',');
    r.a = std::strtod(f.c_str(), nullptr);
    std::getline(ss, f, ',');
    r.b = std::strtod(f.c_str(), nullptr);
    std::getline(ss, f, ',');
    r.value = std::strtod(f.c_str(), nullptr);
    rows.push_back(r);
  }
  return rows;
}

// Rows whose R value a 50-digit solution corrects (tools/stats_reference_mp.py:
// R's qbeta, beneath qf and qt, loses digits in far tails).
void ApplyOverrides(std::vector<Row>& rows) {
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/overrides.csv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("kind,", 0) == 0) continue;
    std::stringstream ss(line);
    std::string kind, dist, f[4];
    std::getline(ss, kind, ',');
    std::getline(ss, dist, ',');
    for (auto& v : f) std::getline(ss, v, ',');
    const double x = std::strtod(f[0].c_str(), nullptr), a = std::strtod(f[1].c_str(), nullptr),
                 b = std::strtod(f[2].c_str(), nullptr), value = std::strtod(f[3].c_str(), nullptr);
    for (Row& r : rows)
      if (r.kind == kind && r.dist == dist && r.x == x && r.a == a && r.b == b) r.value = value;
  }
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r = LoadRows();
    ApplyOverrides(r);
    return r;
  }();
  return rows;
}

// Relative tolerance of a group. 1e-12 wherever the method allows it; the
// exceptions are listed with their reason.
double Tolerance(const Row& r) {
  // Student's t with millions of degrees of freedom in its tails: the
  // continued fraction of I_x(df/2, 1/2) runs over thousands of terms at x
  // within 1e-5 of 1 and keeps about eleven digits there.
  if (r.dist == "t" && r.a >= 1e6 && r.kind != "d") return 5e-11;
  return 1e-12;
}

struct Group {
  std::string kind, dist;
};

class ReferenceValues : public ::testing::TestWithParam<Group> {};

TEST_P(ReferenceValues, AgreeWithR) {
  fake::Reset();
  const Group g = GetParam();
  const uint32_t code = kCodes.at(g.dist);
  int checked = 0;
  for (const Row& r : Rows()) {
    if (r.kind != g.kind || r.dist != g.dist) continue;
    ++checked;
    double out = 0;
    std::optional<fake::TrapScope> traps(std::in_place);
    const double b = code == kWeibull ? 1.0 : r.b;
    const uint32_t n2 = HasSecondParameter(code) ? 1 : 0;
    uint32_t e = 0;
    if (g.kind == "d") e = DistributionDensity(code, &out, 1, &r.x, 1, &r.a, 1, &b, n2);
    if (g.kind == "p") e = DistributionCdf(code, &out, 1, &r.x, 1, &r.a, 1, &b, n2);
    if (g.kind == "q") e = DistributionQuantile(code, &out, 1, &r.x, 1, &r.a, 1, &b, n2);
    traps.reset();
    ASSERT_EQ(e, 0u) << g.kind << g.dist << "(" << r.x << ", " << r.a << ", " << r.b << ")";
    const double tol = Tolerance(r);
    const double diff = std::fabs(out - r.value);
    const bool ok = (r.value == 0 && std::fabs(out) < 1e-300) || diff <= tol * std::fabs(r.value);
    EXPECT_TRUE(ok) << g.kind << g.dist << "(" << r.x << ", " << r.a << ", " << r.b << ") = "
                    << std::setprecision(17) << out << ", R gives " << r.value << " (relative "
                    << diff / std::fabs(r.value) << ")";
  }
  EXPECT_GT(checked, 0);
}

std::vector<Group> Groups() {
  std::vector<Group> g;
  for (const char* k : {"d", "p", "q"})
    for (const auto& [name, code] : kCodes) g.push_back({k, name});
  return g;
}

INSTANTIATE_TEST_SUITE_P(AllDistributions, ReferenceValues, ::testing::ValuesIn(Groups()),
                         [](const auto& info) { return info.param.kind + info.param.dist; });

}  // namespace
