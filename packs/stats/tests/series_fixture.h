// What the tests of the smoothing, fitting, prediction and wavelet functions
// share: the engine with the bridge loaded, vectors in and out, and the
// reference vectors of packs/stats/tests/data/ (smoothing.txt, genfit.txt).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"

namespace series {

using engine::Value;

inline Value Vec(std::vector<double> v) { return Value(engine::Matrix::Column(std::move(v))); }

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>();
    std::string error;
    lib_ = engine_->Load(std::string(PARVANE_BIN_DIR) + "/vorndll.so", &error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  void TearDown() override {
    if (engine_) {
      EXPECT_EQ(engine_->LiveBlocks(), 0u);
    }
  }
  engine::CallResult Call(const std::string& name, const std::vector<Value>& args) {
    return engine_->Call(name, args);
  }
  // The result vector of a call that must succeed.
  std::vector<double> Vector(const std::string& name, const std::vector<Value>& args) {
    engine::CallResult r = Call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << (r.error ? r.error->text : "no error reported");
    if (!r.ok || !r.value || !r.value->is_matrix()) return {};
    return r.value->matrix().re;
  }
  // Fails the k-th allocation for every k the call makes: each must end
  // with "not enough memory" and nothing held. (The interrupt sweeps run
  // in process, where the pack's clock can be driven.)
  void AllocationSweep(const std::string& name, const std::vector<Value>& args) {
    const uint64_t before = engine_->AllocationRequests();
    ASSERT_TRUE(Call(name, args).ok) << name;
    const uint64_t requests = engine_->AllocationRequests() - before;
    ASSERT_GT(requests, 0u);
    for (uint64_t k = 1; k <= requests; ++k) {
      engine_->FailAllocationAt(k);
      engine::CallResult r = Call(name, args);
      engine_->FailAllocationAt(0);
      ASSERT_TRUE(r.error.has_value()) << name << " allocation " << k;
      EXPECT_EQ(r.error->text, "not enough memory") << name << " allocation " << k;
      EXPECT_EQ(r.error->argument, 0);
      EXPECT_EQ(engine_->LiveBlocks(), 0u) << name << " allocation " << k;
    }
  }
  std::unique_ptr<engine::Engine> engine_;
  engine::Library* lib_ = nullptr;
};

// case -> field -> values.
using Reference = std::map<std::string, std::map<std::string, std::vector<double>>>;
inline Reference ReadReference(const std::string& file) {
  {
    Reference r;
    std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/" + file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      std::string name, field;
      s >> name >> field;
      std::vector<double>& v = r[name][field];
      std::string tok;
      while (s >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
    }
    return r;
  }
}
inline const Reference& SmoothingReference() {
  static const Reference ref = ReadReference("smoothing.txt");
  return ref;
}
inline const Reference& FitReference() {
  static const Reference ref = ReadReference("genfit.txt");
  return ref;
}

}  // namespace series
