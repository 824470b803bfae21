// The Gauss-Jordan elimination the nonlinear fit calls, on work matrices
// from the fake bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "packs/stats/framework/arrays.h"
#include "packs/stats/regression/gauss_jordan.h"
#include "packs/stats/tests/fake_bridge.h"

namespace {

using vornp1::AllocRealMatrix;
using vornp1::FreeRealMatrix;
using vornp1::GaussJordanEliminate;

constexpr PackErrorCode kSingular = PackError(0, 64);

// Copies 0-based vectors into 1-based work matrices, so A[0][0] lands in a[1][1]. The width of b
// is read from B[0], so B needs at least one row. The destructor has to free with the same bounds
// the constructor allocated with.
struct System {
  int32_t n, m;
  double** a = nullptr;
  double** b = nullptr;
  System(const std::vector<std::vector<double>>& A, const std::vector<std::vector<double>>& B)
      : n(int32_t(A.size())), m(int32_t(B[0].size())) {
    EXPECT_TRUE(AllocRealMatrix(&a, 1, n, 1, n));
    EXPECT_TRUE(AllocRealMatrix(&b, 1, n, 1, m));
    for (int32_t i = 1; i <= n; ++i) {
      for (int32_t j = 1; j <= n; ++j) a[i][j] = A[i - 1][j - 1];
      for (int32_t j = 1; j <= m; ++j) b[i][j] = B[i - 1][j - 1];
    }
  }
  ~System() {
    FreeRealMatrix(a, 1, n, 1, n);
    FreeRealMatrix(b, 1, n, 1, m);
  }
};

class GaussJordan : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  // Runs after the test body's local System objects are destroyed, so an empty live set also shows
  // that the elimination gave back its own work arrays, on the failing paths too.
  void TearDown() override { EXPECT_TRUE(fake::S().live.empty()); }
};

TEST_F(GaussJordan, SolvesAndInvertsWithPivoting) {
  // A zero on the diagonal needs the pivot search; two right-hand sides.
  const std::vector<std::vector<double>> A = {{0, 2, 1}, {1, 1, 0}, {3, 0, 1}};
  // The same right-hand sides stored by column, kept apart because the call overwrites s.b with
  // the solutions. The first column solves to (1.4, 1.6, 1.8): row one gives 2 * 1.6 + 1.8 = 5.
  const double rhs[2][3] = {{5, 3, 6}, {1, 0, 2}};
  {
    System s(A, {{5, 1}, {3, 0}, {6, 2}});
    ASSERT_EQ(GaussJordanEliminate(s.a, 3, s.b, 2, kSingular), 0u);
    // A x = b for both columns.
    for (int32_t col = 1; col <= 2; ++col)
      for (int32_t i = 0; i < 3; ++i) {
        double sum = 0;
        for (int32_t j = 0; j < 3; ++j) sum += A[i][j] * s.b[j + 1][col];
        EXPECT_NEAR(sum, rhs[col - 1][i], 1e-14);
      }
    // a is now the inverse: A a = I.
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t k = 1; k <= 3; ++k) {
        double sum = 0;
        for (int32_t j = 0; j < 3; ++j) sum += A[i][j] * s.a[j + 1][k];
        EXPECT_NEAR(sum, i + 1 == k ? 1.0 : 0.0, 1e-14);
      }
  }
}

struct SingularCase {
  const char* name;
  std::vector<std::vector<double>> a;
};

class GaussJordanSingular : public GaussJordan, public ::testing::WithParamInterface<SingularCase> {};

// In dependent_rows the second row is twice the first, so eliminating one leaves zeros in the
// other. With all_nan every ordered comparison is false, and the call must still end with the code
// passed in.
TEST_P(GaussJordanSingular, ReportsTheCallersMessage) {
  System s(GetParam().a, std::vector<std::vector<double>>(GetParam().a.size(), {1.0}));
  EXPECT_EQ(GaussJordanEliminate(s.a, s.n, s.b, 1, kSingular), kSingular);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, GaussJordanSingular,
    ::testing::Values(SingularCase{"zero", {{0, 0}, {0, 0}}}, SingularCase{"dependent_rows", {{1, 2}, {2, 4}}},
                      SingularCase{"all_nan", {{NAN, NAN}, {NAN, NAN}}},
                      SingularCase{"zero_column", {{1, 0, 2}, {3, 0, 1}, {4, 0, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GaussJordan, MemoryAndInterrupt) {
  System s({{2, 1}, {1, 3}}, {{1}, {2}});
  const uint64_t before = fake::S().requests;
  // Counted from the requests System has already made, so the second request inside the
  // elimination fails while the first has been granted. Code 7 is one above the index of "not
  // enough memory" in the message table, as 26 below is for "interrupted".
  fake::S().fail_allocation_at = before + 2;
  EXPECT_EQ(GaussJordanEliminate(s.a, 2, s.b, 1, kSingular), 7u);
  fake::S().fail_allocation_at = 0;
  parvane::SetClock(nullptr);
  fake::RushingClock clock;
  parvane::SetClock(&clock);
  fake::S().break_at_poll = fake::S().polls + 2;
  EXPECT_EQ(GaussJordanEliminate(s.a, 2, s.b, 1, kSingular), 26u);
  // The clock is a local and must be unhooked before it goes out of scope. EXPECT, unlike ASSERT,
  // lets a failed check still reach this line.
  parvane::SetClock(nullptr);
}

}  // namespace
