// The bridge's temporary memory, context stack and service allocators,
// driven directly (this program links its own copy of the bridge's code).
#include "bridge/src/globals.h"
#include "bridge/src/memory.h"
#include "bridge/src/call.h"
#include "bridge/src/registry.h"
#include "bridge/src/values.h"

#include <cmath>
#include <limits>
#include <vector>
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
  s.Reset();
  EXPECT_FALSE(s.Top(&c, &a));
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

namespace vorn {
PackFunctionRecord* RegFunctionEx(HMODULE, const char*, int32_t, const char*, const char*, PackEntryPoint, int32_t,
                                  uint8_t, const int32_t*, uint8_t, uint8_t);
int32_t RegArgumentFunction(HMODULE, PackFunctionRecord*, int32_t, int32_t, uint8_t, const int32_t*);
int32_t RegMessageTable(HMODULE, int32_t, const char* const*);
}  // namespace vorn

namespace {

// Prototypes go only to function-valued arguments of the current pack's
// own records.
TEST(RegistrationTest, PrototypeRules) {
  vorn::LoadedPack a(23), b(40);
  static const int32_t types[] = {15, 4, 15};
  static const int32_t proto[] = {4};
  vorn::g.current_pack = &a;
  PackFunctionRecord* r = vorn::RegFunctionEx(nullptr, "f", 13, "", "", nullptr, 4, 3, types, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error_base, 23);
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, 0, 4, 1, proto), 1);
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, 2, 4, 1, proto), 1);
  EXPECT_NE(r->prototypes[0], nullptr);
  EXPECT_EQ(r->prototypes[1], nullptr);
  EXPECT_NE(r->prototypes[2], nullptr);
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, 3, 4, 1, proto), 0);   // index = count
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, 1, 4, 1, proto), 0);   // not a function argument
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, -1, 4, 1, proto), 0);
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, nullptr, 0, 4, 1, proto), 0);
  vorn::g.current_pack = &b;
  EXPECT_EQ(vorn::RegArgumentFunction(nullptr, r, 0, 4, 1, proto), 0);   // another pack's record
  // A message table must have its texts.
  EXPECT_EQ(vorn::RegMessageTable(nullptr, -1, nullptr), 0);
  EXPECT_EQ(vorn::RegMessageTable(nullptr, 3, nullptr), 0);
  EXPECT_EQ(vorn::RegMessageTable(nullptr, 0, nullptr), 1);
  vorn::g.current_pack = nullptr;
  EXPECT_EQ(vorn::RegFunctionEx(nullptr, "g", 13, "", "", nullptr, 4, 1, types, 0, 0), nullptr);
  EXPECT_EQ(a.function_count, 1);
  EXPECT_EQ(b.function_count, 0);
}

}  // namespace

// The array origin a function receives, from what the engine answers for
// it: rounded to the nearest integer, and 0 when no int32 holds it. A
// minimal engine stands in: one real scalar argument, results recorded.
namespace origin_test {

double g_origin_value = 0;
double g_pushed = -1;
int32_t g_reported = -1;

uint32_t Flags(int32_t) { return EfiFlagReal; }
double Zero(int32_t) { return 0.0; }
void* Argument(int32_t, int32_t, void* ctx) { return ctx; }
int32_t System(void*, void*, int32_t index, double* out) {
  if (index != EfiSystemArrayOrigin) return 0;
  *out = g_origin_value;
  return 1;
}
void MakeArray(uint32_t, double*, double*, size_t, uint32_t, uint32_t) {}
void Pop(int32_t) {}
void Push(double x) { g_pushed = x; }
void Report(void*, void*, int32_t message, void*) { g_reported = message; }

PackErrorCode Org(double* r, double*, int32_t origin) {
  *r = origin;
  return 0;
}

struct OriginCase {
  double engine;
  double received;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, RoundedOrZero) {
  EfiCallbackTable cb{};
  cb.EfiTypeFlagsAt = Flags;
  cb.EfiRealAt = Zero;
  cb.EfiImagAt = Zero;
  cb.EfiArgumentAt = Argument;
  cb.EfiSystemValue = System;
  cb.EfiMakeArray = MakeArray;
  cb.EfiPop = Pop;
  cb.EfiPushReal = Push;
  cb.EfiReportError = Report;
  vorn::g.callbacks = &cb;
  static const int32_t types[] = {PackRealScalar};
  static const int32_t no_messages = 0;
  PackFunctionRecord r{};
  r.arg_count = 1;
  r.arg_types = types;
  r.result_type = PackRealScalar;
  r.entry = PackEntry(&Org);
  r.error_base = 23;
  r.pack_message_count = &no_messages;
  r.default_extension = "";
  r.uses_origin = 1;
  g_origin_value = GetParam().engine;
  g_pushed = -1;
  g_reported = -1;
  int context = 0;
  vorn::ExecuteCall(&context, &context, &r);
  EXPECT_EQ(g_reported, -1);
  EXPECT_EQ(g_pushed, GetParam().received);
  vorn::g_contexts.Reset();
  vorn::g.callbacks = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Origins, OriginTest,
                         ::testing::Values(OriginCase{1.0, 1}, OriginCase{-0.5, 0}, OriginCase{0.49, 0},
                                           OriginCase{2.5, 3}, OriginCase{-7.0, -7},
                                           OriginCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                           OriginCase{1e12, 0}, OriginCase{-1e12, 0}));

}  // namespace origin_test

namespace kinds_test {

// Each type code makes the value object of its own kind: exactly one of the
// family's predicates answers 1 (none for an any value that holds nothing).
struct KindCase {
  int32_t code;
  int predicate;  // index into Predicates(), -1 for none
};

std::vector<int32_t> Predicates(vorn::cVORNDataType* v) {
  return {v->IsRealVector(),    v->IsRealMatrix(),  v->IsRealScalar(),    v->IsSignedInteger(),
          v->IsComplexVector(), v->IsComplexMatrix(), v->IsComplexScalar(), v->IsArgumentFunction(),
          v->IsReserved(),      v->IsInFile(),       v->IsOutFile()};
}

class KindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTest, AnswersOnlyItsOwnPredicate) {
  vorn::cVORNStackType holder(nullptr);
  int32_t message = 0;
  vorn::cVORNDataType* v = vorn::MakeValue(GetParam().code, &holder, vorn::ValuePlace{nullptr, 1}, "dat", nullptr,
                                           nullptr, &message);
  ASSERT_NE(v, nullptr) << message;
  std::vector<int32_t> want(11, 0);
  if (GetParam().predicate >= 0) want[GetParam().predicate] = 1;
  EXPECT_EQ(Predicates(v), want);
  delete v;
}

INSTANTIATE_TEST_SUITE_P(Codes, KindTest,
                         ::testing::Values(KindCase{PackAny, -1}, KindCase{PackRealVector, 0},
                                           KindCase{PackRealMatrix, 1}, KindCase{PackRealScalar, 2},
                                           KindCase{PackInteger, 3}, KindCase{PackComplexVector, 4},
                                           KindCase{PackComplexMatrix, 5}, KindCase{PackComplexScalar, 6},
                                           KindCase{PackInFile, 9}, KindCase{PackOutFile, 10}));

TEST(KindTest, CodesWithoutAClassAreInvalidPrototypes) {
  vorn::cVORNStackType holder(nullptr);
  for (int32_t code : {8, 12, 16}) {
    int32_t message = 0;
    EXPECT_EQ(vorn::MakeValue(code, &holder, vorn::ValuePlace{nullptr, 1}, nullptr, nullptr, nullptr, &message),
              nullptr);
    EXPECT_EQ(message, vorn::kMsgInvalidPrototype) << code;
  }
}

}  // namespace kinds_test
