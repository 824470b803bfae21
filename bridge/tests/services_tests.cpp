// The services of the bridge table, used by packs inside calls and outside.
#include <cstdlib>

#include "bridge/src/globals.h"
#include "pack/pack.h"
#include "scenario.h"

namespace bridge_test {
namespace {

using engine::Value;

class ServiceTest : public BridgeTest {
 protected:
  const BridgeTable* Table(const char* pack = "mainpack") {
    HMODULE m = LoadLibrary(scenario_->Efi(0, pack).c_str());
    auto get = reinterpret_cast<const BridgeTable* (*)()>(GetProcAddress(m, "pack_table"));
    FreeLibrary(m);  // still loaded by the bridge
    return get ? get() : nullptr;
  }
};

TEST_F(ServiceTest, TransformForwardAndBack) {
  Start({"mainpack"});
  // Column sums and alternating sums do not depend on the sign convention.
  auto r = Call("shape_plus", {Real(4, 2, {1, 2, 3, 4, 1, 1, 1, 1}, 2)});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  const auto& m = r.value->matrix();
  ASSERT_EQ(m.rows, 4u);
  ASSERT_EQ(m.cols, 2u);
  EXPECT_NEAR(m.cat(0, 0).real(), 10, 1e-12);
  EXPECT_NEAR(m.cat(2, 0).real(), -2, 1e-12);
  EXPECT_NEAR(std::abs(m.cat(0, 1) - 4.0), 0, 1e-12);
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(std::abs(m.cat(k, 1)), 0, 1e-12);
  // The inverse of a spike is flat.
  r = Call("shape_minus_v", {Real(4, 1, {4, 0, 0, 0})});
  ASSERT_TRUE(r.ok);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(r.value->matrix().cat(k, 0) - 1.0), 0, 1e-12);
  r = Call("shape_bad_code", {Value(1.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 0.0);
}

TEST_F(ServiceTest, ScalarAndMatrixConversions) {
  Start({"mainpack"});
  auto r = Call("mat_to_scalar", {Real(1, 1, {5})});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 5.0);
  // Not 1 x 1: the service fails, the pack reports its message 4.
  r = Call("mat_to_scalar", {Real(2, 1, {5, 6})});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 3, 1));
  r = Call("scalar_to_mat", {Value(3.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().rows, 1u);
  EXPECT_EQ(r.value->matrix().cat(0, 0), std::complex<double>(3, 0));
}

TEST_F(ServiceTest, EngineNumbersForwardingAndPolls) {
  Start({"mainpack"});
  engine_->SetSeed(42);
  double a = Call("uniform", {Value(0.0)}).value->real();
  engine_->SetSeed(42);
  double b = Call("uniform", {Value(0.0)}).value->real();
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0.0);
  EXPECT_LT(a, 1.0);
  Call("forward", {Value(3.0), Value(4.0)});
  EXPECT_EQ(engine_->LastForwarded(), std::make_pair(intptr_t{3}, intptr_t{4}));
  EXPECT_EQ(Call("poll", {Value(10.0)}).value->real(), 10.0);
  engine_->BreakAtPoll(3);
  EXPECT_EQ(Call("poll", {Value(10.0)}).value->real(), 3.0);
}

TEST_F(ServiceTest, MemoryOutsideCalls) {
  Start({"mainpack"});
  const BridgeTable* t = Table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TabulonAllocate(0), nullptr);
  // A block of another allocator is ignored.
  void* foreign = std::malloc(16);
  t->TabulonFree(foreign);
  std::free(foreign);
  t->TabulonFree(nullptr);
  // A block taken outside any call survives calls until it is freed.
  void* kept = t->TabulonAllocate(64);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(Call("leak", {Value(1.0)}).ok);
  EXPECT_EQ(engine_->LiveBlocks(), 1u);
  t->TabulonFree(kept);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
  EXPECT_TRUE(engine_->Faults().empty());
}

TEST_F(ServiceTest, ContextServicesBeforeAnyCall) {
  Start({"mainpack"});
  const BridgeTable* t = Table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ContextService44(nullptr, nullptr), 0);
  EXPECT_EQ(t->ContextService45(nullptr, nullptr), 0);
  PackArray out{};
  double x = 1;
  EXPECT_EQ(t->ScalarToComplexMatrixService(&x, &out), 0);
  EXPECT_EQ(t->ShapeServicePlus(&out, &out, PackComplexMatrix), 0);
  EXPECT_EQ(engine_->StackSize(), 0u);
}

}  // namespace
}  // namespace bridge_test
