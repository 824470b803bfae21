// Work arrays, result arrays, conversions, integer helpers and the throttled
// interrupt poll, against the recording BridgeTable.
#include <gtest/gtest.h>

#include "fake_bridge.h"
#include "packs/stats/framework/arrays.h"

namespace {

using namespace vornp1;

// Resets the fake engine on both sides of a test, so that request counts start at zero and a
// planned failure cannot reach the next test.
class Arrays : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }
};

TEST_F(Arrays, VectorsKeepOneSpareElementAheadOfTheirLowerBound) {
  double* v = nullptr;
  // The range 1..0 is empty and is refused before the engine is asked.
  EXPECT_EQ(AllocRealVector(&v, 1, 0), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(fake::S().requests, 0u);
  ASSERT_EQ(AllocRealVector(&v, 1, 1), 1);
  // One element plus the spare one: 2 x 8 bytes.
  EXPECT_EQ(fake::S().request_sizes.back(), 16u);
  v[1] = 3.5;  // the whole range is usable
  FreeRealVector(v, 1, 1);
  EXPECT_EQ(v, nullptr);
  int32_t* iv = nullptr;
  ASSERT_EQ(AllocIntVector(&iv, -3, 3), 1);
  // -3..3 holds seven elements, and the spare makes eight of 4 bytes.
  EXPECT_EQ(fake::S().request_sizes.back(), 8u * 4u);
  for (int i = -3; i <= 3; ++i) iv[i] = i;
  FreeIntVector(iv, -3, 3);
  double(*cv)[2] = nullptr;
  ASSERT_EQ(AllocComplexVector(&cv, 0, 9), 1);
  EXPECT_EQ(fake::S().request_sizes.back(), 11u * 16u);
  cv[9][1] = 1;
  FreeComplexVector(cv, 0, 9);
  EXPECT_TRUE(fake::S().live.empty());
}

TEST_F(Arrays, FailedAllocationGivesNullAndKeepsNothing) {
  fake::S().fail_allocation_at = 1;
  // Starts from a value other than null, so the check below proves that the failure path writes
  // the pointer.
  double* v = reinterpret_cast<double*>(1);
  EXPECT_EQ(AllocRealVector(&v, 1, 10), 0);
  EXPECT_EQ(v, nullptr);
  // Contiguous matrix: the data block fails after the row pointers.
  fake::Reset();
  fake::S().fail_allocation_at = 2;
  double** m = nullptr;
  EXPECT_EQ(AllocRealMatrix(&m, 1, 10, 1, 10), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(fake::S().live.empty());
}

TEST_F(Arrays, ContiguousMatrixIsOneDataBlock) {
  double** m = nullptr;
  ASSERT_EQ(AllocRealMatrix(&m, 1, 1000, 1, 1000), 1);
  ASSERT_EQ(fake::S().request_sizes.size(), 2u);
  EXPECT_EQ(fake::S().request_sizes[0], 1001u * sizeof(double*));
  EXPECT_EQ(fake::S().request_sizes[1], 1000001u * sizeof(double));
  m[1][1] = 1;
  m[1000][1000] = 2;
  // Neighbouring rows lie exactly one row length apart, which shows that they share one block
  // without gaps.
  EXPECT_EQ(&m[2][1] - &m[1][1], 1000);
  FreeRealMatrix(m, 1, 1000, 1, 1000);
  EXPECT_TRUE(fake::S().live.empty());
}

// Row by row once rows x cols + 1 reaches 0x1FFFFFFF, with the count taken in
// 64 bits: a product that wraps in 32 bits (65,536 x 65,537) must not give
// a tiny contiguous block. Rows get addresses that are never touched.
TEST_F(Arrays, LargeMatricesGoRowByRowEvenWhenTheCountWrapsIn32Bits) {
  // 23171 squared is 536,895,241, just above the limit of 536,870,911, while 23170 squared would
  // still fit. 65,536 x 65,537 is 4,295,032,832, which cut to 32 bits leaves 65,536.
  struct Case {
    int32_t rows, cols;
  } const cases[] = {{23171, 23171}, {65536, 65537}};
  for (const Case& c : cases) {
    fake::Reset();
    fake::S().only_first_real = true;
    double** m = nullptr;
    ASSERT_EQ(AllocRealMatrix(&m, 1, c.rows, 1, c.cols), 1);
    const auto& sizes = fake::S().request_sizes;
    // One request for the row pointers and one for each row.
    ASSERT_EQ(sizes.size(), size_t(c.rows) + 1);
    EXPECT_EQ(sizes[0], (uint64_t(c.rows) + 1) * sizeof(double*));
    EXPECT_EQ(sizes[1], (uint64_t(c.cols) + 1) * sizeof(double));
    FreeRealMatrix(m, 1, c.rows, 1, c.cols);
    EXPECT_TRUE(fake::S().live.empty());
  }
  // A row that fails gives back the rows made so far and the pointers.
  fake::Reset();
  fake::S().only_first_real = true;
  // Request 1 is the pointer block and request 2 the first row, so the fourth row fails with three
  // rows already held.
  fake::S().fail_allocation_at = 5;
  double** m = nullptr;
  EXPECT_EQ(AllocRealMatrix(&m, 1, 23171, 1, 23171), 0);
  EXPECT_TRUE(fake::S().live.empty());
}

TEST_F(Arrays, ResultArraysAreCappedAndEmptyDimensionsNeedNoMemory) {
  PackArray a{0, 5, nullptr, nullptr};
  EXPECT_EQ(AllocArray(&a, true, true), 1);
  EXPECT_EQ(a.real, nullptr);
  EXPECT_EQ(a.imag, nullptr);
  // 4000 x 2001 is 8,004,000 elements and is refused without a request; the 8,000,000 of 4000 x
  // 2000 below are still accepted.
  a = PackArray{4000, 2001, nullptr, nullptr};
  EXPECT_EQ(AllocArray(&a, true, false), 0);
  EXPECT_EQ(fake::S().requests, 0u);
  fake::S().only_first_real = true;  // only the column pointers are written
  a = PackArray{4000, 2000, nullptr, nullptr};
  ASSERT_EQ(AllocArray(&a, true, false), 1);
  // The distance between neighbouring pointers is the number of rows, so each pointer leads to a
  // column.
  EXPECT_EQ(a.real[1] - a.real[0], 4000);
  FreeArray(&a);
  EXPECT_TRUE(fake::S().live.empty());
  EXPECT_EQ(a.rows, 0u);

  fake::Reset();
  fake::S().fail_allocation_at = 3;  // the imaginary part's pointers
  a = PackArray{3, 3, nullptr, nullptr};
  EXPECT_EQ(AllocArray(&a, true, true), 0);
  EXPECT_TRUE(fake::S().live.empty());

  fake::Reset();
  RealVector rv{8000001, nullptr};
  EXPECT_EQ(AllocResultVector(&rv), 0);
  rv.length = 0;
  EXPECT_EQ(AllocResultVector(&rv), 1);
  EXPECT_EQ(rv.data, nullptr);
  PackVector pv{8000001, nullptr, nullptr};
  EXPECT_EQ(AllocVector(&pv, true, true), 0);
  EXPECT_EQ(fake::S().requests, 0u);
  pv.length = 4;
  // The second request fails while the block from the first is held, and that block has to be
  // given back.
  fake::S().fail_allocation_at = 2;
  EXPECT_EQ(AllocVector(&pv, true, true), 0);
  EXPECT_TRUE(fake::S().live.empty());
}

TEST_F(Arrays, ComplexConversionsPadAndRefuseMissingParts) {
  double re[3] = {1, 2, 3}, im[3] = {-1, -2, -3};
  PackVector src{3, re, im};
  double(*cv)[2] = nullptr;
  ASSERT_EQ(AllocComplexVector(&cv, 1, 5), 1);
  // The filler makes the padding visible: elements 4 and 5 have no source and must change from 99
  // to 0.
  for (int i = 1; i <= 5; ++i) cv[i][0] = cv[i][1] = 99;
  EXPECT_EQ(PackVectorToComplex(cv, 1, 5, &src), 0u);
  EXPECT_EQ(cv[3][0], 3);
  EXPECT_EQ(cv[3][1], -3);
  EXPECT_EQ(cv[4][0], 0);
  EXPECT_EQ(cv[5][1], 0);
  EXPECT_EQ(PackVectorToComplex(nullptr, 1, 5, &src), 27u);
  EXPECT_EQ(PackVectorToComplex(cv, 5, 1, &src), 27u);

  double out[4] = {7, 7, 7, 7};
  PackVector dst{4, out, nullptr};
  EXPECT_EQ(ComplexToPackVector(&dst, cv, 1, 5), 27u);  // imaginary parts without storage
  // Elements 4 and 5 already have zero imaginary parts from the padding. With these three cleared
  // as well, a destination without imaginary storage is accepted.
  cv[1][1] = cv[2][1] = cv[3][1] = 0;
  EXPECT_EQ(ComplexToPackVector(&dst, cv, 1, 2), 0u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);  // beyond the copied range
  EXPECT_EQ(out[3], 0);
  FreeComplexVector(cv, 1, 5);
}

struct IntegerCase {
  double x;
  int not_integer;
};

class IsNotIntegerCases : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IsNotIntegerCases, Classifies) { EXPECT_EQ(IsNotInteger(GetParam().x), GetParam().not_integer) << GetParam().x; }

// The table covers a tiny deviation that still counts as an integer, and both ends of the 32-bit
// range: -2147483648 fits, whereas 2147483648 and -2147483649 are whole numbers but count as not
// integer.
INSTANTIATE_TEST_SUITE_P(Table, IsNotIntegerCases,
                         ::testing::Values(IntegerCase{3.00000000001, 0}, IntegerCase{3.001, 1},
                                           IntegerCase{2147483648.0, 1}, IntegerCase{-2147483648.0, 0},
                                           IntegerCase{-2147483649.0, 1}, IntegerCase{1e307, 1},
                                           IntegerCase{-7.0, 0}, IntegerCase{0.5, 1}));

TEST(RoundToIntTest, RoundsHalfUpAndSaturates) {
  EXPECT_EQ(RoundToInt(2.5), 3);
  // Halves go towards positive infinity, not away from zero, so -2.5 gives -2 and not -3.
  EXPECT_EQ(RoundToInt(-2.5), -2);
  EXPECT_EQ(RoundToInt(1e300), INT32_MAX);
  EXPECT_EQ(RoundToInt(-1e300), INT32_MIN);
}

TEST_F(Arrays, InterruptPollAsksTheEngineAtMostEvery500Milliseconds) {
  parvane::ManualClock clock(10000);
  parvane::SetClock(&clock);
  ResetInterruptPoll();
  PollUserInterrupt();
  EXPECT_EQ(fake::S().polls, 1u);
  clock.Advance(100);
  PollUserInterrupt();
  EXPECT_EQ(fake::S().polls, 1u);
  // 100 + 399 is 499 ms since the question, one short of the limit; the next single millisecond
  // reaches 500 and allows the second poll.
  clock.Advance(399);
  PollUserInterrupt();
  EXPECT_EQ(fake::S().polls, 1u);
  clock.Advance(1);
  fake::S().break_at_poll = 2;
  EXPECT_NE(PollUserInterrupt(), 0);
  EXPECT_EQ(fake::S().polls, 2u);
  // A tick count that wrapped below the last question asks at once.
  parvane::ManualClock wrapped(50);
  parvane::SetClock(&wrapped);
  PollUserInterrupt();
  EXPECT_EQ(fake::S().polls, 3u);
  // The clocks are local to this test, so the pointer to them must be withdrawn before they go out
  // of scope.
  parvane::SetClock(nullptr);
}

}  // namespace
