// The bridge's temporary memory, context stack and service allocators,
// driven directly (this program links its own copy of the bridge's code).
#include "bridge/src/globals.h"
#include "bridge/src/memory.h"
#include "hosts/engine/engine.h"
#include <gtest/gtest.h>

namespace {

class InternalsTest : public ::testing::Test {
 protected:
  void SetUp() override { vorn::g.callbacks = engine_.Callbacks(); }
  void TearDown() override {
    vorn::g_temp.ReleaseAll();
    EXPECT_EQ(engine_.LiveBlocks(), 0u);
    EXPECT_TRUE(engine_.Faults().empty());
    vorn::g.callbacks = nullptr;
  }
  engine::Engine engine_;
};

// A mark stays valid when the node it was taken at is freed and its memory
// reused: release frees exactly what came after the mark.
TEST_F(InternalsTest, MarkSurvivesTheFreeOfItsNode) {
  auto& t = vorn::g_temp;
  void* outer = t.Allocate(8);
  void* at_mark = t.Allocate(8);
  auto mark = t.TakeMark();
  t.Free(at_mark);
  for (int k = 0; k < 4; ++k) t.Allocate(8);
  t.ReleaseTo(mark);
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.SizeOf(outer), 8u);
  EXPECT_EQ(engine_.LiveBlocks(), 1u);
}

TEST_F(InternalsTest, DetachedBlocksAreNotFreed) {
  auto& t = vorn::g_temp;
  double** set = t.AllocateColumnSet(3, 2);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set[2], set[0] + 4);
  t.DetachColumnSet(set);
  void* block = set[0];
  t.ReleaseAll();
  EXPECT_EQ(engine_.LiveBlocks(), 1u);  // the detached data block
  engine_.Callbacks()->EfiFree(block, 6 * sizeof(double));
}

TEST_F(InternalsTest, ContextStackPopsOnlyItsOwnNode) {
  vorn::CallContextStack s;
  void *c = nullptr, *a = nullptr;
  EXPECT_FALSE(s.Top(&c, &a));
  int x, y;
  auto* outer = s.Push(&x, &y);
  // A nested call whose push failed pops nothing; one with the same pair
  // pops its own node, not the outer one.
  s.PopNode(nullptr);
  auto* inner = s.Push(&x, &y);
  s.PopNode(inner);
  ASSERT_TRUE(s.Top(&c, &a));
  EXPECT_EQ(c, &x);
  s.PopNode(outer);
  ASSERT_TRUE(s.Top(&c, &a));
  EXPECT_EQ(c, nullptr);  // the sentinel
  EXPECT_EQ(a, nullptr);
}

struct CapCase {
  uint32_t rows, cols;
  int32_t ok;
};

class CapTest : public InternalsTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(CapTest, ServiceArraysHoldAtMostEightMillionElements) {
  const CapCase& c = GetParam();
  PackArray a{};
  EXPECT_EQ(vorn::AllocateComplexArray(&a, c.rows, c.cols, true, false), c.ok);
  if (c.ok && c.rows && c.cols) {
    ASSERT_NE(a.real, nullptr);
    EXPECT_EQ(a.imag, nullptr);
    a.real[c.cols - 1][c.rows - 1] = 1;  // the whole block is there
  }
  if (c.rows == 0 || c.cols == 0) {
    EXPECT_EQ(a.real, nullptr);
  }
  vorn::g_temp.ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Caps, CapTest,
                         ::testing::Values(CapCase{4000, 2001, 0}, CapCase{4000, 2000, 1}, CapCase{0, 5, 1},
                                           CapCase{5, 0, 1}, CapCase{65536, 65536, 0},
                                           CapCase{0xFFFFFFFFu, 0xFFFFFFFFu, 0}));

TEST_F(InternalsTest, VectorCap) {
  PackVector v{};
  EXPECT_EQ(vorn::AllocateComplexVector(&v, 8000001, true, true), 0);
  EXPECT_EQ(vorn::AllocateComplexVector(&v, 8000000, true, false), 1);
  EXPECT_NE(v.real, nullptr);
  EXPECT_EQ(v.imag, nullptr);
  // A failing second part gives back the first.
  engine_.FailAllocationAt(2);
  PackVector w{};
  EXPECT_EQ(vorn::AllocateComplexVector(&w, 10, true, true), 0);
  vorn::g_temp.ReleaseAll();
  EXPECT_EQ(engine_.LiveBlocks(), 0u);
}

}  // namespace
