// Unit tests of the containers, smartAlloc and the error raising, on a
// minimal service table: an allocator that counts its blocks and can refuse
// the k-th request, and a recorder of error reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "packs/matrix/call.h"
#include "packs/matrix/containers.h"
#include "packs/matrix/eigen.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/numerics.h"
#include "packs/matrix/values.h"

namespace vornp2 {
namespace {

// Keeps the state behind the service callbacks. Those take no context argument, so they reach the
// current instance through `g_fake`. `live` maps each outstanding block to its requested size,
// `faults` collects bad frees, and `fail_at` is an absolute request number, with 0 meaning that
// nothing is refused.
struct FakeEngine {
  std::map<void*, size_t> live;
  std::vector<std::string> faults;
  std::vector<int32_t> reports;
  uint64_t requests = 0, fail_at = 0;
  int32_t break_now = 0;
};
FakeEngine* g_fake = nullptr;

void* Allocate(size_t bytes) {
  ++g_fake->requests;
  // The refused request has already been counted, so exactly one request fails and later ones
  // succeed again.
  if (g_fake->fail_at && g_fake->requests == g_fake->fail_at) return nullptr;
  void* p = std::calloc(1, bytes);
  g_fake->live[p] = bytes;
  return p;
}
// A free must name a live block and its original size. An unknown pointer is recorded but not
// handed to `std::free`, so the test fails with a message instead of corrupting the heap.
void Free(void* p, size_t bytes) {
  auto it = g_fake->live.find(p);
  if (it == g_fake->live.end()) {
    g_fake->faults.push_back("unknown block");
    return;
  }
  if (it->second != bytes) g_fake->faults.push_back("wrong size");
  g_fake->live.erase(it);
  std::free(p);
}
void Report(void*, void*, int32_t message, void*) { g_fake->reports.push_back(message); }
int32_t Poll(int32_t) { return g_fake->break_now; }

// One array value "on the stack", as the argument tests describe it.
struct FakeArray {
  uint32_t flags = EfiFlagReal | EfiFlagArray;
  uint32_t rows = 2, cols = 2;
  size_t bytes = 32;
  double* re = nullptr;
  double* im = nullptr;
} g_array;
// The position is ignored in all six accessors, so any argument index describes the current
// `g_array`.
uint32_t FlagsAt(int32_t) { return g_array.flags; }
uint32_t RowsAt(int32_t) { return g_array.rows; }
uint32_t ColsAt(int32_t) { return g_array.cols; }
size_t BytesAt(int32_t) { return g_array.bytes; }
double* RealDataAt(int32_t) { return g_array.re; }
double* ImagDataAt(int32_t) { return g_array.im; }

class NumericsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    std::memset(&table, 0, sizeof(table));
    table.EfiAllocate = Allocate;
    table.EfiFree = Free;
    table.EfiReportError = Report;
    table.EfiReportEngineError = Report;
    table.EfiPollUserBreak = Poll;
    table.EfiTypeFlagsAt = FlagsAt;
    table.EfiRowsAt = RowsAt;
    table.EfiColsAt = ColsAt;
    table.EfiByteSizeAt = BytesAt;
    table.EfiRealDataAt = RealDataAt;
    table.EfiImagDataAt = ImagDataAt;
    g_engine.cb = &table;
    StartTrackedMemory();
  }
  void TearDown() override {
    FreeTrackedMemory();
    EXPECT_TRUE(fake.live.empty()) << fake.live.size() << " blocks left";
    EXPECT_TRUE(fake.faults.empty()) << fake.faults.front();
    g_engine.cb = nullptr;
  }
  // Runs f at a call frame; it must raise `message`, reported once.
  template <class F>
  void Raises(F f, int32_t message) {
    fake.reports.clear();
    EXPECT_FALSE(kit::Reported(f)) << "no raise";
    ASSERT_EQ(fake.reports.size(), 1u);
    EXPECT_EQ(fake.reports[0], message);
    EXPECT_EQ(TrackedCount(), 0u) << "a raise gives back the call memory";
  }
  FakeEngine fake;
  EfiCallbackTable table;
};

TEST_F(NumericsTest, MatrixFromRowMajorDataAndIdentity) {
  const double src[] = {1, 2, 3, 4, 5, 6};
  RealMatrix m;
  RealMatrixFromData(&m, 2, 3, src);
  // Indices start at 1: element (2,1) of a 2x3 matrix is `src[1 * 3 + 0]`, which is 4.
  EXPECT_EQ(m.row[2][1], 4);
  EXPECT_EQ(m.row[1][3], 3);
  RealMatrix id;
  RealMatrixFromData(&id, 2, 3, nullptr, true);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(id.row[i][j], i == j ? 1 : 0);
  FreeRealMatrix(&m);
  FreeRealMatrix(&id);
  EXPECT_EQ(TrackedCount(), 0u);
}

TEST_F(NumericsTest, ResizeKeepsCommonElements) {
  RealMatrix m;
  MakeRealMatrix(&m, 2, 2);
  m.row[1][1] = 1, m.row[1][2] = 2, m.row[2][1] = 3, m.row[2][2] = 4;
  // Rows grow while columns shrink: (1,1) and (2,1) survive, column 2 is dropped and the new (3,1)
  // reads as zero.
  MakeRealMatrix(&m, 3, 1);
  EXPECT_EQ(m.row[1][1], 1);
  EXPECT_EQ(m.row[2][1], 3);
  EXPECT_EQ(m.row[3][1], 0);
  RealVector v;
  MakeRealVector(&v, 2);
  v.data[1] = 5, v.data[2] = 6;
  MakeRealVector(&v, 40);
  EXPECT_EQ(v.data[2], 6);
  EXPECT_EQ(v.data[40], 0);
  MakeRealVector(&v, 1);
  EXPECT_EQ(v.data[1], 5);
  FreeRealVector(&v);
  FreeRealMatrix(&m);
  EXPECT_EQ(TrackedCount(), 0u);
}

TEST_F(NumericsTest, BadDimensionsAndMissingContainers) {
  RealMatrix m;
  Raises([&] { MakeRealMatrix(&m, 0, 3); }, kMsgInvalidDimension);
  EXPECT_EQ(m.rows, 0);  // never half made
  EXPECT_EQ(m.row, nullptr);
  Raises([&] { MakeRealVector(nullptr, 3); }, kMsgInternalNull);
  RealMatrix a;
  RealMatrixFromData(&a, 2, 2, nullptr);
  RealVector col;
  Raises([&] { RealMatrixColumn(a, 3, &col); }, kMsgIndexOutOfBounds);
}

TEST_F(NumericsTest, SmartAllocRanges) {
  testing::internal::CaptureStderr();
  // Arguments are element size, number of dimensions, then a lower and upper bound for each. Here
  // 5..3 is reversed; the next call asks for six dimensions. Both print to stderr and return null
  // rather than raise.
  EXPECT_EQ(smartAlloc(8, 1, 5, 3), nullptr);
  EXPECT_EQ(smartAlloc(8, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), nullptr);
  smartFree(reinterpret_cast<void*>(16), 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "smartAlloc: Indices out of order.\nsmartAlloc: Bad number of dimensions.\n"
            "smartFree: Bad type size.\n");
  // Any lower bounds, three dimensions.
  auto*** a = static_cast<double***>(smartAlloc(sizeof(double), 3, -2, 1, 0, 2, 5, 6));
  ASSERT_NE(a, nullptr);
  for (int i = -2; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = 5; k <= 6; ++k) a[i][j][k] = 100 * i + 10 * j + k;
  // The extreme corners check the index offsets: 100 * -2 + 0 + 5 = -195, and 100 + 20 + 6 = 126.
  EXPECT_EQ(a[-2][0][5], -195);
  EXPECT_EQ(a[1][2][6], 126);
  // Three dimensions take three tracked blocks, whatever the extents.
  EXPECT_EQ(TrackedCount(), 3u);
  // Freeing takes the lower bounds only, and they must match those given at allocation.
  smartFree(a, sizeof(double), 3, -2, 0, 5);
  EXPECT_EQ(TrackedCount(), 0u);
}

// Extents whose product or byte count passes any real block are refused
// before anything is allocated (no 32-bit wrap to a small block).
TEST_F(NumericsTest, SmartAllocRefusesOverflowingSizes) {
  uint64_t before = fake.requests;
  // The element count is about 2^62, so at 8 bytes each the size passes 64 bits; cut to 32 bits
  // the count would be just 1. In the next call 2^48 elements would wrap to 0.
  EXPECT_EQ(smartAlloc(8, 2, 1, 2147483647, 1, 2147483647), nullptr);
  EXPECT_EQ(smartAlloc(16, 3, 1, 65536, 1, 65536, 1, 65536), nullptr);
  EXPECT_EQ(fake.requests, before);
  RealMatrix m;
  // Through a container the same refusal becomes a raise instead of a null result.
  Raises([&] { MakeRealMatrix(&m, 2147483647, 2147483647); }, kMsgNoMemory);
}

// Failing each request in turn, until the allocation goes through.
TEST_F(NumericsTest, SmartAllocGivesBackPartialLevels) {
  uint64_t k = 1;
  for (; k < 100; ++k) {
    fake.fail_at = fake.requests + k;
    if (smartAlloc(8, 2, 1, 3, 1, 3) != nullptr) break;
    EXPECT_EQ(TrackedCount(), 0u) << "failure at request " << k;
  }
  fake.fail_at = 0;
  EXPECT_GT(k, 2u) << "the levels take more than two requests";
  EXPECT_LT(k, 100u);
}

TEST_F(NumericsTest, InterruptRaisesAndFreesTheCallMemory) {
  RealMatrix m;
  RealMatrixFromData(&m, 3, 3, nullptr, true);
  // Set only after the matrix is built, so that `RealLU` is the call that meets the break.
  fake.break_now = 1;
  IndexVector p;
  Raises([&] { RealLU(&m, &p); }, kMsgInterrupted);
  fake.break_now = 0;
}

TEST_F(NumericsTest, TrackedResize) {
  void* p = TrackedAlloc(16);
  std::memset(p, 7, 16);
  // Shrinking keeps the block in place and its old contents intact: byte 15 is still 7 after the
  // later growth to 64, which moves the data and zeroes the rest.
  EXPECT_EQ(TrackedResize(p, 8), p);
  void* q = TrackedResize(p, 64);
  EXPECT_NE(q, p);
  EXPECT_EQ(static_cast<unsigned char*>(q)[15], 7);
  EXPECT_EQ(static_cast<unsigned char*>(q)[16], 0);
  TrackedFree(reinterpret_cast<void*>(8));  // unknown: ignored
  int local;
  // Unlike freeing, resizing a pointer that is not tracked raises.
  Raises([&] { TrackedResize(&local, 4); }, kMsgNoMemory);
}

TEST_F(NumericsTest, PackedTriangleLayout) {
  // The upper triangle is zero, so unpacking can reproduce the whole matrix from the six packed
  // elements.
  const double src[] = {1, 0, 0, 2, 3, 0, 4, 5, 6};
  RealMatrix a;
  RealMatrixFromData(&a, 3, 3, src);
  RealVector packed;
  PackLowerTriangle(a, &packed);
  // Column after column: (1,1) (2,1) (3,1) (2,2) (3,2) (3,3).
  std::vector<double> got(packed.data + 1, packed.data + 7);
  EXPECT_EQ(got, (std::vector<double>{1, 2, 4, 3, 5, 6}));
  RealMatrix back;
  UnpackLowerTriangle(packed, &back);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(back.row[i][j], a.row[i][j]);
  RealMatrix wide;
  RealMatrixFromData(&wide, 2, 3, nullptr);
  Raises([&] { PackLowerTriangle(wide, &packed); }, kMsgRealNotSquare);
}

TEST_F(NumericsTest, GivensRotationZeroesTheSecondComponent) {
  // Covers mixed signs, a zero in either place, and magnitudes whose squares would underflow or
  // overflow a double.
  const double cases[][2] = {{3, 4}, {4, 3}, {-3, 4}, {3, -4}, {0, 2}, {2, 0}, {1e-300, 1e300}};
  for (auto [x, y] : cases) {
    double c, s;
    GivensRotation(x, y, &c, &s);
    EXPECT_NEAR(c * c + s * s, 1, 1e-15);
    // RotateRows maps (x, y) to (s*y + c*x, c*y - s*x).
    EXPECT_NEAR((c * y - s * x) / std::max(std::abs(x), std::abs(y)), 0, 1e-15) << x << "," << y;
  }
  RealMatrix m;
  RealMatrixFromData(&m, 2, 2, nullptr);
  Raises([&] { RotateRows(1, 0, 1, 3, &m); }, kMsgWrongDimensions);
}

TEST_F(NumericsTest, CholeskyLengthCheck) {
  RealVector v;
  MakeRealVector(&v, 5);
  // A packed triangle of order 3 holds 3 * 4 / 2 = 6 elements, so five are refused.
  Raises([&] { CholeskyPacked(&v, 3); }, kMsgInvalidMatrixDimension);
}

// Array shapes that the byte size cannot hold, no columns, or a real part
// announced without data: refused as invalid arrays before any element is
// read. Padding comes from the byte size.
TEST_F(NumericsTest, FetchArgumentValidatesArrayShape) {
  double data[12] = {1, 2, 0, 3, 4, 0};
  struct Shape {
    uint32_t flags, rows, cols;
    size_t bytes;
    double* re;
    int32_t message;  // 0: accepted
    size_t padding;
  };
  const uint32_t real = EfiFlagReal | EfiFlagArray;
  // Padding is the spare elements per column: 48 bytes are 6 doubles, 3 per column, less 2 rows
  // leaves 1. Sizes of 24 and 40 bytes hold 3 and 5 doubles where 4 and 6 are needed.
  const Shape shapes[] = {
      {real, 2, 2, 32, data, 0, 0},
      {real, 2, 2, 48, data, 0, 1},
      {real, 2, 0, 0, data, kMsgInvalidArray, 0},
      {real, 0, 2, 0, data, kMsgInvalidArray, 0},
      {real, 2, 2, 24, data, kMsgInvalidArray, 0},
      {real, 3, 2, 40, data, kMsgInvalidArray, 0},
      {real, 2, 2, 32, nullptr, kMsgInvalidArray, 0},
      {EfiFlagImag | EfiFlagArray, 2, 2, 32, nullptr, kMsgMustBeReal, 0},
  };
  for (const Shape& sh : shapes) {
    g_array = {sh.flags, sh.rows, sh.cols, sh.bytes, sh.re, (sh.flags & EfiFlagImag) ? data : nullptr};
    EfiValue v;
    ClearValue(&v, reinterpret_cast<void*>(0x10));
    EfiArgCheck check{3, 1, 0, 0};
    if (sh.message == 0) {
      FetchArgument(&v, check, 1);
      EXPECT_EQ(v.padding, sh.padding);
      RealMatrix m;
      ToRealMatrix(v, &m);
      // Data is column after column. Unpadded, the second column starts at `data[2]` and (2,2) is
      // 3; with one padding element it starts at `data[3]` and (2,2) is 4.
      EXPECT_EQ(m.row[2][2], sh.padding ? 4 : 3);
      FreeRealMatrix(&m);
    } else {
      Raises([&] { FetchArgument(&v, check, 1); }, sh.message);
    }
  }
  // A complex argument without a real part reads its real part as zeros.
  g_array = {EfiFlagImag | EfiFlagArray, 2, 2, 32, nullptr, data};
  EfiValue v;
  ClearValue(&v, nullptr);
  // With 2 in the second field of the check the imaginary array is accepted; the loop above passes
  // 1 and gets `kMsgMustBeReal`.
  FetchArgument(&v, EfiArgCheck{3, 2, 0, 0}, 1);
  ComplexMatrix c;
  ToComplexMatrix(v, &c);
  EXPECT_EQ(c.row[2][1].re, 0);
  EXPECT_EQ(c.row[2][1].im, 2);
  FreeComplexMatrix(&c);
}

// The eigenvalue routines' own checks, in their order, and the iteration
// limits: each routine lowered to a limit of 0 iterations raises 339 at its
// first unconverged step. A raise gives back the call memory, so each case
// makes its own matrices.
TEST_F(NumericsTest, EigenRoutineChecksAndIterationLimits) {
  static const double a3[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  static const double s3[] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  static const double g4[] = {1, 2, 3, 4, 4, 3, 2, 1, 0, 1, 5, 2, 1, 0, 1, 3};
  static const double b4[] = {2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 3, 1, 1, 0, 0, 1};
  auto real = [](const double* d, int32_t r, int32_t c) {
    RealMatrix m;
    RealMatrixFromData(&m, r, c, d);
    return m;
  };
  auto cplx = [&](const double* d) {
    RealMatrix m = real(d, 3, 3);
    ComplexMatrix c;
    RealToComplexMatrix(m, &c);
    return c;
  };
  RealVector d;
  ComplexVector w;
  ComplexMatrix v;
  int32_t count = 0;
  Raises([&] { RealEigenvalues(RealMatrix{}, &w); }, kMsgInvalidParameter);
  Raises([&] { RealEigenvalues(real(a3, 2, 3), &w); }, kMsgNotSquare);
  Raises([&] { SymmetricEigenvalues(real(a3, 2, 3), &d); }, kMsgNotSquare);
  Raises([&] { HermitianEigenvalues(ComplexMatrix{}, &d); }, kMsgInvalidParameter);
  Raises([&] {
    RealMatrix a = real(a3, 3, 3), b = real(s3, 3, 3);
    GeneralizedEigenvectors(&a, &b, &w, nullptr, &count);
  }, kMsgInvalidParameter);
  Raises([&] {
    RealMatrix a = real(a3, 2, 3), b = real(s3, 3, 3);
    GeneralizedEigenvalues(&a, &b, &w, &count);
  }, kMsgNotSquare);
  Raises([&] {
    RealMatrix a = real(a3, 3, 3), b = real(s3, 2, 2);
    GeneralizedEigenvalues(&a, &b, &w, &count);
  }, kMsgIncompatibleMatrix);

  const IterationLimits saved = g_iteration_limits;
  g_iteration_limits = {0, 0, 0, 0};
  Raises([&] { SymmetricEigenvalues(real(s3, 3, 3), &d); }, kMsgTooManyIterations);
  Raises([&] {
    RealMatrix s = real(s3, 3, 3);
    SymmetricEigenvectors(&s, &d);
  }, kMsgTooManyIterations);
  Raises([&] { HermitianEigenvalues(cplx(s3), &d); }, kMsgTooManyIterations);
  Raises([&] { RealEigenvalues(real(a3, 3, 3), &w); }, kMsgTooManyIterations);
  Raises([&] { RealEigenvectors(real(a3, 3, 3), &w, &v); }, kMsgTooManyIterations);
  Raises([&] { ComplexEigenvalues(cplx(a3), &w); }, kMsgTooManyIterations);
  Raises([&] { ComplexEigenvectors(cplx(a3), &w, &v); }, kMsgTooManyIterations);
  Raises([&] {
    RealMatrix a = real(g4, 4, 4), b = real(b4, 4, 4);
    GeneralizedEigenvalues(&a, &b, &w, &count);
  }, kMsgTooManyIterations);
  g_iteration_limits = saved;
}

// A = I, B = diag(1, 0): the infinite eigenvalue is skipped and the one
// finite eigenvalue 1 remains, with its vector.
TEST_F(NumericsTest, GeneralizedSkipsTheInfiniteEigenvalue) {
  const double i2[] = {1, 0, 0, 1}, b2[] = {1, 0, 0, 0};
  RealMatrix a, b;
  RealMatrixFromData(&a, 2, 2, i2);
  RealMatrixFromData(&b, 2, 2, b2);
  ComplexVector w;
  ComplexMatrix v;
  int32_t count = 0;
  GeneralizedEigenvectors(&a, &b, &w, &v, &count);
  ASSERT_EQ(count, 1);
  EXPECT_NEAR(w.data[1].re, 1, 1e-15);
  EXPECT_EQ(w.data[1].im, 0);
  ASSERT_EQ(v.cols, 1);
  EXPECT_NEAR(std::fabs(v.row[1][1].re), 1, 1e-15);
  EXPECT_EQ(v.row[2][1].re, 0);
}

// A complex pair beside an infinite eigenvalue: the pair stays together as
// λ = ±i with the conjugate vectors x ± iy, the infinite one is skipped.
TEST_F(NumericsTest, GeneralizedKeepsPairsTogetherAndSkipsInfinity) {
  const double a3[] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, b3[] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
  RealMatrix a, b;
  RealMatrixFromData(&a, 3, 3, a3);
  RealMatrixFromData(&b, 3, 3, b3);
  ComplexVector w;
  ComplexMatrix v;
  int32_t count = 0;
  GeneralizedEigenvectors(&a, &b, &w, &v, &count);
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(w.data[1].re, 0, 1e-15);
  EXPECT_NEAR(w.data[1].im, 1, 1e-15);
  EXPECT_EQ(w.data[2].re, w.data[1].re);
  EXPECT_EQ(w.data[2].im, -w.data[1].im);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(v.row[i][2].re, v.row[i][1].re);
    EXPECT_EQ(v.row[i][2].im, -v.row[i][1].im);
  }
  // A·x = i·B·x for the first column: rows 1 and 2 of [[0, -1], [1, 0]]·x = i·x.
  Complex x1 = v.row[1][1], x2 = v.row[2][1];
  EXPECT_NEAR(-x2.re, -x1.im, 1e-15);
  EXPECT_NEAR(-x2.im, x1.re, 1e-15);
  EXPECT_EQ(v.row[3][1].re, 0);
}

// Columns of length 1; a zero column is left as it is rather than divided
// by its zero length.
TEST_F(NumericsTest, NormalizeColumnsLeavesZeroColumns) {
  const Complex data[] = {{3, 0}, {0, 0}, {0, 4}, {0, 0}};
  ComplexMatrix m;
  ComplexMatrixFromData(&m, 2, 2, data);
  NormalizeColumns(&m);
  EXPECT_DOUBLE_EQ(m.row[1][1].re, 0.6);
  EXPECT_DOUBLE_EQ(m.row[2][1].im, 0.8);
  EXPECT_EQ(m.row[1][2].re, 0);
  EXPECT_EQ(m.row[2][2].im, 0);
  EXPECT_FALSE(std::isnan(m.row[1][2].re));
}

}  // namespace
}  // namespace vornp2
