// Running calls: the fault guard, temporary memory given back after every
// call, function-valued arguments and calls nested inside them.
#include <fenv.h>

#include <cmath>

#include "bridge/src/globals.h"
#include "scenario.h"

namespace bridge_test {
namespace {

using engine::Value;

class GuardTest : public BridgeTest, public ::testing::WithParamInterface<std::pair<const char*, int32_t>> {};

// Each faulting function takes a block first; the fault is reported as the
// built-in message on the whole call, the block is given back, and the
// bridge keeps working.
TEST_P(GuardTest, FaultIsReportedAndTheHostLives) {
  auto [fn, message] = GetParam();
  Start({"faultpack"});
  for (int round = 0; round < 2; ++round) {
    auto r = Call(fn, {Value(3.0)});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Error(r), std::make_pair(message, 0)) << fn;
    EXPECT_EQ(engine_->LiveBlocks(), 0u);
    auto fine = Call("fine", {Value(4.0)});
    ASSERT_TRUE(fine.ok);
    EXPECT_EQ(fine.value->real(), 8.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, GuardTest,
                         ::testing::Values(std::make_pair("fdiv", 0), std::make_pair("fovf", 0),
                                           std::make_pair("nullw", 1), std::make_pair("idiv", 0)),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(GuardTest, CallerFloatingPointStateIsKept) {
  Start({"faultpack"});
  fenv_t before;
  fegetenv(&before);
  Call("fdiv", {Value(1.0)});
  // Outside the call the exceptions are masked again: this must not trap.
  volatile double zero = 0.0;
  volatile double inf = 1.0 / zero;
  EXPECT_TRUE(std::isinf(inf));
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT) & ~FE_DIVBYZERO & ~FE_INEXACT, 0);
  fesetenv(&before);
}

class MemoryTest : public BridgeTest {};

TEST_F(MemoryTest, BlocksLeftByAPackGoBackAfterSuccessAndError) {
  Start({"mainpack"});
  auto r = Call("leak", {Value(1.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
  r = Call("leak_fail", {Value(1.0)});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 2, 0));
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

TEST_F(MemoryTest, ResultBlocksGoToTheEngineAndNothingElseStays) {
  Start({"mainpack"});
  uint64_t before = engine_->AllocationRequests();
  auto r = Call("id_cm", {Complex(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8})});
  ASSERT_TRUE(r.ok);
  EXPECT_GT(engine_->AllocationRequests(), before);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
  EXPECT_TRUE(engine_->Faults().empty());
}

TEST_F(MemoryTest, AllocationFailureWhileFetchingIsMessage15) {
  Start({"mainpack"});
  // The copy of a must-copy argument needs a pointer array and a block.
  for (uint64_t k : {1u, 2u}) {
    engine_->FailAllocationAt(k);
    auto r = Call("id_rm", {Real(2, 2, {1, 2, 3, 4}, 0, EfiFlagMustCopy)});
    EXPECT_EQ(Error(r), Reported(vorn::kMsgNoMemory, 1)) << k;
    EXPECT_EQ(engine_->LiveBlocks(), 0u);
  }
  engine_->FailAllocationAt(0);
  EXPECT_TRUE(Call("id_rm", {Real(2, 2, {1, 2, 3, 4}, 0, EfiFlagMustCopy)}).ok);
}

// --- function-valued arguments -------------------------------------------

class EvalTest : public BridgeTest {};

Value Square() {
  return Value(Fn(1, [](const std::vector<Value>& a) { return Value(a[0].real() * a[0].real()); }, "square"));
}
Value Ramp() {
  // x -> [x, x+1, x+2]
  return Value(Fn(1, [](const std::vector<Value>& a) {
    double x = a[0].real();
    return Value(engine::Matrix::Column({x, x + 1, x + 2}));
  }));
}

TEST_F(EvalTest, ScalarAndTwoPrototypes) {
  Start({"evalpack"});
  auto r = Call("evalf", {Square(), Value(3.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 10.0);
  auto neg = Value(Fn(1, [](const std::vector<Value>& a) { return Value(-a[0].real()); }));
  r = Call("eval2", {Square(), neg, Value(3.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 6.0);
}

TEST_F(EvalTest, VectorResultAndRepeatedEvaluation) {
  Start({"evalpack"});
  auto r = Call("evalv", {Ramp(), Value(1.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{1, 2, 3}));
  // Both results stay readable: 1+2+3 + 2+3+4.
  r = Call("eval_twice", {Ramp(), Value(1.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 15.0);
}

TEST_F(EvalTest, EvaluationIntoCallerStorage) {
  Start({"evalpack"});
  auto r = Call("eval_into", {Ramp(), Value(3.0), Value(5.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{5, 6, 7}));
  // Storage of the wrong size: message 16, recorded first, is the one
  // reported, blamed on the function argument.
  r = Call("eval_into", {Ramp(), Value(2.0), Value(5.0)});
  EXPECT_EQ(Error(r), Reported(vorn::kMsgIncompatibleDims, 1));
  // A real result into complex storage zeroes the imaginary part.
  auto pair = Value(Fn(1, [](const std::vector<Value>& a) {
    return Value(engine::Matrix::Real(2, 2, {a[0].real(), 1, 2, 3}));
  }));
  r = Call("eval_into_cm", {pair, Value(2.0), Value(9.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{9, 1, 2, 3}));
  EXPECT_TRUE(r.value->matrix().im.empty() ||
              r.value->matrix().im == (std::vector<double>{0, 0, 0, 0}));
  // Scalar results cannot be evaluated into storage.
  r = Call("eval_into_scalar", {Square(), Value(2.0)});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 1, 1));
}

TEST_F(EvalTest, AnyValueParameterAndMatrixParameter) {
  Start({"evalpack"});
  // x -> x (scalar) or its number of rows (array).
  auto shape = Value(Fn(1, [](const std::vector<Value>& a) {
    return Value(a[0].is_matrix() ? 1.0 * a[0].matrix().rows : a[0].real());
  }));
  auto r = Call("eval_any", {shape, Value(4.0)});
  ASSERT_TRUE(r.ok) << Error(r).first;
  EXPECT_EQ(r.value->real(), 4002.0);
  auto sum = Value(Fn(1, [](const std::vector<Value>& a) {
    double s = 0;
    for (double x : a[0].matrix().re) s += x;
    return Value(s + 100 * a[0].matrix().rows);
  }));
  // A padded in-place argument handed on as a parameter.
  r = Call("eval_mparam", {sum, Real(2, 2, {1, 2, 3, 4}, 3)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 210.0);
}

// Non-numbers met while the pack runs under the guard are the bridge's
// checks to make, not floating-point faults.
TEST_F(EvalTest, IntegerResultsCheckedInsideTheGuard) {
  Start({"evalpack"});
  auto constant = [](double c) { return Value(Fn(1, [c](const std::vector<Value>&) { return Value(c); })); };
  auto r = Call("eval_int", {constant(2.0), Value(0.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 2.0);
  const std::pair<double, int32_t> refused[] = {{std::nan(""), 13}, {INFINITY, 19}, {-INFINITY, 20}, {2.5, 13}};
  for (auto [value, message] : refused)
    EXPECT_EQ(Error(Call("eval_int", {constant(value), Value(0.0)})), std::make_pair(message, 1)) << value;
}

TEST_F(EvalTest, EngineErrorOfTheFunctionIsReportedAsSuch) {
  Start({"evalpack"});
  auto failing = Value(Fn(1, [](const std::vector<Value>&) -> Value { throw engine::EvaluationError{5, "five"}; }));
  auto r = Call("evalf", {failing, Value(1.0)});
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->engine_error);
  EXPECT_EQ(r.error->message, 5);
  EXPECT_EQ(r.error->argument, 1);
}

TEST_F(EvalTest, RefusedFunctionArguments) {
  Start({"evalpack"});
  // Not a function; a function of another parameter count; no prototype.
  EXPECT_EQ(Error(Call("evalf", {Value(2.0), Value(1.0)})), Reported(vorn::kMsgMustBeFunction, 1));
  auto two = Value(Fn(2, [](const std::vector<Value>& a) { return a[0]; }));
  EXPECT_EQ(Error(Call("evalf", {two, Value(1.0)})), Reported(vorn::kMsgIllegalContext, 1));
  EXPECT_EQ(Error(Call("eval_noproto", {Square(), Value(1.0)})), Reported(vorn::kMsgInvalidPrototype, 0));
  // A handle that names no function argument is refused, not followed.
  auto r = Call("eval_bogus", {Value(1.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 1.0);
}

TEST_F(EvalTest, NestedCallReleasesOnlyItsOwnMemory) {
  Start({"evalpack", "mainpack"});
  size_t live_inside = 0;
  engine::Library* lib = lib_;
  engine::Engine* e = engine_.get();
  // The function calls the bridge again: `leak` leaves three blocks that
  // its own call gives back, while the outer call's block stays.
  auto nested = Value(Fn(1, [&, lib, e](const std::vector<Value>& a) {
    auto inner = e->Call(*lib, lib->Find("leak"), {a[0]});
    live_inside = e->LiveBlocks();
    return inner.ok ? *inner.value : Value(-1.0);
  }));
  auto r = Call("eval_nested", {nested, Value(7.0)});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  EXPECT_EQ(r.value->real(), 7.0);
  EXPECT_EQ(live_inside, 1u);  // only the outer call's block
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

TEST_F(EvalTest, NestedFaultLeavesTheOuterCallRunning) {
  Start({"evalpack", "faultpack"});
  engine::Library* lib = lib_;
  engine::Engine* e = engine_.get();
  auto nested = Value(Fn(1, [lib, e](const std::vector<Value>& a) {
    auto inner = e->Call(*lib, lib->Find("fdiv"), {a[0]});
    return Value(inner.error ? 100.0 + inner.error->message : -1.0);
  }));
  auto r = Call("eval_nested", {nested, Value(7.0)});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  EXPECT_EQ(r.value->real(), 100.0);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace bridge_test
