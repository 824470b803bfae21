// What the pack tests of vornp3 share: worksheet values made in C++ and the
// fixture that loads build/bin/vornp3.so into the engine stand-in and checks
// after every call that the engine's memory and stack are as before.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "packs/ode/messages.h"

namespace ode_test {

using engine::CallResult;
using engine::Engine;
using engine::EvaluationError;
using engine::FunctionValue;
using engine::Matrix;
using engine::Value;
using ode::kMsgInterrupted;
using ode::kMsgNoMemory;

inline const std::string kPack = std::string(PARVANE_BIN_DIR) + "/vornp3.so";

using Body = std::function<Value(const std::vector<Value>&)>;

inline Value Fn(int32_t params, Body body, std::string name = "F") {
  return Value(engine::MakeFunction(params, std::move(body), std::move(name)));
}

inline Value Vec(std::vector<double> v) { return Value(Matrix::Column(std::move(v))); }

// Element i of a vector argument (a scalar counts as a 1-vector).
inline double At(const Value& v, uint32_t i) { return v.is_scalar() ? v.real() : v.matrix().re[i]; }

class Pack : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    lib = Load(kPack);
    ASSERT_NE(lib, nullptr);
  }
  // The engine's memory balanced, the stack as before, no protocol slip.
  void ExpectClean(const CallResult& r) {
    EXPECT_EQ(e.StackSize(), 0u);
    EXPECT_EQ(e.StackBlocks(), 0u);
    ExpectBalanced();
    for (const auto& p : r.problems) ADD_FAILURE() << p;
  }
  CallResult Call(const std::string& name, const std::vector<Value>& args) {
    CallResult r = e.Call(name, args);
    ExpectClean(r);
    return r;
  }
  Matrix Solve(const std::string& name, const std::vector<Value>& args) {
    CallResult r = Call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << (r.error ? r.error->text : "no value");
    if (!r.ok || !r.value || !r.value->is_matrix()) return Matrix{};
    return r.value->matrix();
  }
  // The hardening suite breaks at every poll and refuses every allocation of
  // each function's call; this is what it does not see: that the call polls
  // at once (on the real clock) and asks for memory, and answers with the
  // pack's own message numbers, blaming no argument for the break.
  void ExpectBreakAndRefusalMessages(const std::string& name, const std::function<std::vector<Value>()>& args) {
    ASSERT_TRUE(Call(name, args()).ok);
    e.BreakAtPoll(1);
    CallResult broken = Call(name, args());
    e.BreakAtPoll(0);
    ASSERT_TRUE(broken.error) << "no poll reached the engine";
    EXPECT_EQ(broken.error->message, kMsgInterrupted);
    EXPECT_EQ(broken.error->argument, 0);
    e.FailAllocationAt(1);
    CallResult refused = Call(name, args());
    e.FailAllocationAt(0);
    ASSERT_TRUE(refused.error) << "nothing asked the engine for memory";
    EXPECT_EQ(refused.error->message, kMsgNoMemory);
    EXPECT_TRUE(Call(name, args()).ok);
  }
  Engine& e = engine();
  engine::Library* lib = nullptr;
};

}  // namespace ode_test
