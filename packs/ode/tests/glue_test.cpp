// Argument fetching against a scripted service table: array shapes that the
// engine stand-in never produces (no columns, a byte size short of the
// elements), which would otherwise divide by zero or make a huge stride.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "packs/ode/efi_glue.h"
#include "packs/ode/ode_error.h"

namespace ode {
namespace {

// What the table reports for the value at depth 1.
struct Scripted {
  uint32_t flags = 0, rows = 0, cols = 0;
  size_t bytes = 0;
  double real = 0, imag = 0;
  std::vector<double> data;
};
// The service table holds plain function pointers, so its lambdas cannot capture anything. They
// read the scripted value through this global instead, which the test must set before it calls
// TryFetch.
Scripted g_value;

EfiCallbackTable MakeTable() {
  // Value initialisation leaves the entries not assigned below null, so a fetch may use only the
  // services scripted here.
  EfiCallbackTable t{};
  t.EfiTypeFlagsAt = [](int32_t) { return g_value.flags; };
  t.EfiRowsAt = [](int32_t) { return g_value.rows; };
  t.EfiColsAt = [](int32_t) { return g_value.cols; };
  t.EfiByteSizeAt = [](int32_t) { return g_value.bytes; };
  // An empty vector stands for a null data pointer, which is how the NoData case gets a valid
  // shape with nothing behind it.
  t.EfiRealDataAt = [](int32_t) { return g_value.data.empty() ? nullptr : g_value.data.data(); };
  t.EfiImagDataAt = [](int32_t) -> double* { return nullptr; };
  t.EfiRealAt = [](int32_t) { return g_value.real; };
  t.EfiImagAt = [](int32_t) { return g_value.imag; };
  return t;
}

struct FetchCase {
  const char* name;
  Scripted value;
  EfiArgCheck check;
  int32_t message;  // -1: accepted
  size_t padding = 0;
};

class Fetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(Fetch, ChecksShapeAndValue) {
  // Static, because g_engine.cb keeps its address. The pointer is cleared again at the end of the
  // test.
  static const EfiCallbackTable table = MakeTable();
  g_engine.cb = &table;
  g_value = GetParam().value;
  EfiValue v;
  ClearValue(v, nullptr);
  EXPECT_EQ(TryFetch(v, GetParam().check, 1), GetParam().message);
  if (GetParam().message < 0 && (g_value.flags & EfiFlagArray)) {
    EXPECT_EQ(v.padding, GetParam().padding);
  }
  g_engine.cb = nullptr;
}

constexpr uint32_t kArray = EfiFlagArray | EfiFlagReal;
// The third number changes the answer to a NaN: kCount reports "must be positive", kStore "must be
// non-negative", and kReal a floating-point error.
constexpr EfiArgCheck kVector{2, 1, 0, 0}, kMatrix{3, 1, 0, 0}, kCount{1, 3, 2, 0}, kReal{1, 1, 0, 0},
    kStore{1, 3, 1, 0};

Scripted Array(uint32_t rows, uint32_t cols, size_t bytes) {
  Scripted s;
  s.flags = kArray;
  s.rows = rows;
  s.cols = cols;
  s.bytes = bytes;
  // The extra element keeps the data non-empty even for 0 bytes, so the NoColumns and NoRows cases
  // fail on their shape and not on a null pointer.
  s.data.assign(bytes / 8 + 1, 1.0);
  return s;
}
Scripted Scalar(double re, double im = 0) {
  Scripted s;
  // A zero imaginary part leaves EfiFlagImag clear, and -0.0 compares equal to 0 as well. A case
  // that needs the flag with a zero part sets it by hand.
  s.flags = EfiFlagReal | (im != 0 ? EfiFlagImag : 0u);
  s.real = re;
  s.imag = im;
  return s;
}

// Padding is the column stride less the rows. For 4 rows and 2 columns, 96 bytes give 48 per
// column, so 6 doubles and a padding of 2. 100 bytes give 50 per column, still 6 whole doubles. 40
// bytes fall short of the 64 that the elements need.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Fetch,
    ::testing::Values(FetchCase{"NoColumns", Array(3, 0, 0), kMatrix, kMsgTooFewElements},
                      FetchCase{"NoRows", Array(0, 1, 0), kVector, kMsgTooFewElements},
                      FetchCase{"ShortByteSize", Array(4, 2, 40), kMatrix, kMsgWrongSize},
                      FetchCase{"PaddedColumns", Array(4, 2, 96), kMatrix, -1, 2},
                      FetchCase{"UnevenPaddingRoundsDown", Array(4, 2, 100), kMatrix, -1, 2},
                      FetchCase{"TwoColumnsAsVector", Array(4, 2, 64), kVector, kMsgMustBeVector},
                      FetchCase{"NoData", [] { Scripted s = Array(2, 1, 16); s.data.clear(); return s; }(),
                                kVector, kMsgNullPointer},
                      FetchCase{"ScalarAsVector", Scalar(2.0), kVector, -1},
                      FetchCase{"NaNCount", Scalar(std::nan("")), kCount, kMsgMustBePositive},
                      FetchCase{"NaNStoreCount", Scalar(std::nan("")), kStore, kMsgMustBeNonNegative},
                      FetchCase{"NaNEndPoint", Scalar(std::nan("")), kReal, kMsgFloatingPoint},
                      FetchCase{"InfiniteCount", Scalar(HUGE_VAL), kCount, kMsgIntegerTooLarge},
                      FetchCase{"ComplexWithZeroImaginary", Scalar(1.0, 0.0), kReal, -1},
                      FetchCase{"ComplexWithNegativeZeroImaginary",
                                [] { Scripted s = Scalar(1.0); s.flags |= EfiFlagImag; s.imag = -0.0; return s; }(),
                                kReal, -1},
                      FetchCase{"OtherEngineKindAsScalar",
                                [] { Scripted s = Scalar(1.0); s.flags |= EfiFlagOther400; return s; }(), kReal,
                                kMsgMustBeScalar}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ode
