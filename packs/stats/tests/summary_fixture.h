// What the tests of the summary, fitting and spline functions share: the
// engine with the bridge loaded (which loads efi/vornp1.so), value builders
// and an error check that also asks for balanced engine memory.
#pragma once
#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "platform/base/clock.h"

namespace summary {

using engine::Matrix;
using engine::Value;

inline const std::filesystem::path kBin = PARVANE_BIN_DIR;

// A real matrix from its rows.
inline Value Rows(const std::vector<std::vector<double>>& rows) {
  const uint32_t r = uint32_t(rows.size()), c = r ? uint32_t(rows[0].size()) : 0;
  std::vector<double> cm(size_t(r) * c);
  for (uint32_t i = 0; i < r; ++i)
    for (uint32_t j = 0; j < c; ++j) cm[i + size_t(j) * r] = rows[i][j];
  return Value(Matrix::Real(r, c, cm));
}
inline Value Col(const std::vector<double>& v) { return Value(Matrix::Column(v)); }
inline Value ComplexCol(const std::vector<double>& re, const std::vector<double>& im) {
  return Value(Matrix::Complex(uint32_t(re.size()), 1, re, im));
}

// A clock that moves 600 ms whenever it is read, so that every interrupt
// poll of the pack reaches the engine.
class RushingClock : public parvane::Clock {
 public:
  uint64_t TickMilliseconds() override { return ms_ += 600; }
  std::time_t Now() override { return 0; }

 private:
  uint64_t ms_ = 1000;
};

// One call that must fail: the message text and the blamed argument.
struct ErrorCase {
  const char* name;
  const char* function;
  std::vector<Value> args;
  const char* text;
  int32_t argument;
};

inline std::string CaseName(const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>();
    std::string error;
    lib_ = engine_->Load((kBin / "vorndll.so").string(), &error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  engine::CallResult Call(const std::string& name, const std::vector<Value>& args) {
    return engine_->Call(name, args);
  }
  // The result of a call that must succeed, with memory balanced after it.
  Value Ok(const std::string& name, const std::vector<Value>& args) {
    engine::CallResult r = Call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << (r.error ? r.error->text : "no result");
    EXPECT_EQ(engine_->LiveBlocks(), 0u) << name;
    return r.value ? *r.value : Value();
  }
  std::vector<double> OkColumn(const std::string& name, const std::vector<Value>& args) {
    Value v = Ok(name, args);
    return v.is_matrix() ? v.matrix().re : std::vector<double>{v.real()};
  }
  void ExpectError(const std::string& name, const std::vector<Value>& args, const std::string& text,
                   int32_t argument) {
    engine::CallResult r = Call(name, args);
    EXPECT_FALSE(r.ok) << name;
    ASSERT_TRUE(r.error.has_value()) << name;
    EXPECT_EQ(r.error->text, text) << name;
    EXPECT_EQ(r.error->argument, argument) << name;
    EXPECT_EQ(engine_->LiveBlocks(), 0u) << name;
  }
  // Fails every allocation request of a call in turn (the engine kit's
  // sweep): each must end with "not enough memory" and nothing held.
  void SweepAllocations(const std::string& name, const std::vector<Value>& args) {
    SCOPED_TRACE(name);
    engine_testing::Sweep<engine_testing::AllocationFailure>(
        *engine_, [&] { return Call(name, args); },
        [](const engine::CallResult& r, uint64_t) {
          ASSERT_TRUE(r.error.has_value());
          EXPECT_EQ(r.error->text, "not enough memory");
        });
  }
  // A user break at each poll of a call in turn: each must end with
  // "interrupted", no argument blamed, and nothing held. The clock rushes
  // so that every poll of the pack reaches the engine.
  void SweepInterrupts(const std::string& name, const std::vector<Value>& args) {
    SCOPED_TRACE(name);
    RushingClock clock;
    parvane::SetClock(&clock);
    engine_testing::Sweep<engine_testing::UserBreak>(
        *engine_, [&] { return Call(name, args); },
        [](const engine::CallResult& r, uint64_t) {
          ASSERT_TRUE(r.error.has_value());
          EXPECT_EQ(r.error->text, "interrupted");
          EXPECT_EQ(r.error->argument, 0);
        });
    parvane::SetClock(nullptr);
  }
  std::unique_ptr<engine::Engine> engine_;
  engine::Library* lib_ = nullptr;
};

class Errors : public Bridge, public ::testing::WithParamInterface<ErrorCase> {};

}  // namespace summary
