// The protocol as the engine sees it: exports, the function table with its
// texts, the message table, the call guard (nested calls, faults, masks).
#include <dlfcn.h>

#include "platform/base/modules.h"

#include <cfenv>
#include <cstring>

#include "packs/matrix/tests/pack_fixture.h"

namespace vornp2_test {
namespace {

// One expected row of the function table. The length of `types` doubles as the expected argument
// count, so lsolve with {9, 6} also states that it takes two arguments. `tolerance` and `origin`
// are compared with the record's uses_tolerance and uses_origin; only geninv sets the first and
// only matrix the second.
struct TableRow {
  const char* name;
  const char* parameters;
  std::vector<uint8_t> types;
  uint8_t tolerance, origin;
  const char* description;
};

// Row order matters: the row number is the index passed to Parameters and Description, and
// InitDLLAgainRebuildsTheSameTables relies on it too (3 is eigenvals, 5 is lsolve). The rows run
// from 0 to 22, so adding one also moves the fixed index 23 that TextsOutsideTheTableAreNull
// probes as the first past the end.
const TableRow kTable[] = {
    {"qr", "A", {9}, 0, 0, "The matrices Q and R forming the QR decomposition of the input matrix Q*R=A."},
    {"svds", "A", {9}, 0, 0, "The vector of singular values of the input matrix."},
    {"svd", "A", {9}, 0, 0, "A matrix containing the complete singular value decomposition of the input matrix."},
    {"eigenvals", "M", {9}, 0, 0, "The eigenvalues of the input matrix."},
    {"eigenvecs", "M", {9}, 0, 0, "A matrix whose columns constitute a set of eigenvectors for the input matrix."},
    {"lsolve", "M,v", {9, 6}, 0, 0, "The solution to the linear system M*x=v."},
    {"lu", "M", {9}, 0, 0, "The matrices P, L and U forming the LU decomposition of the input matrix P*M=L*U."},
    {"norme", "M", {9}, 0, 0, "The Euclidean norm of the input matrix."},
    {"normi", "M", {9}, 0, 0, "The infinity norm of the input matrix."},
    {"norm1", "M", {9}, 0, 0, "The L1 norm of the input matrix."},
    {"norm2", "M", {9}, 0, 0, "The L2 norm of the input matrix."},
    {"conde", "M", {9}, 0, 0, "The condition number of the input matrix based on the Euclidean norm."},
    {"condi", "M", {9}, 0, 0, "The condition number of the input matrix based on the infinity norm."},
    {"cond1", "M", {9}, 0, 0, "The condition number of the input matrix based on the L1 norm."},
    {"cond2", "M", {9}, 0, 0, "The condition number of the input matrix based on the L2 norm."},
    {"rank", "A", {9}, 0, 0, "The rank of the input matrix."},
    {"geninv", "A", {9}, 1, 0, "The generalized inverse of the input matrix."},
    {"cholesky", "M", {9}, 0, 0, "The cholesky square root of the input matrix."},
    {"rref", "A", {9}, 0, 0, "The row-reduced echelon form of the input matrix."},
    {"genvals", "M1,M2", {9, 9}, 0, 0, "The eigenvalues for the generalized eigenvalue problem M1*v=lambda*M2*v."},
    {"genvecs", "M1,M2", {9, 9}, 0, 0, "A matrix of eigenvectors for the generalized eigenvalue problem M1*v=lambda*M2*v."},
    {"diag", "v", {6}, 0, 0, "A diagonal matrix having the input vector as its main diagonal."},
    {"matrix", "m,n,f", {2, 2, 10}, 0, 1,
     "An mxn matrix in which each element is given by f(i,j) where: \r\ni=0..m-1 and j=0..n-1."},
};

TEST_F(PackTest, FunctionTableRecordsAndTexts) {
  // Stops here on a size mismatch, because the loop indexes lib->functions by the rows of kTable.
  ASSERT_EQ(lib->functions.size(), std::size(kTable));
  for (size_t i = 0; i < std::size(kTable); ++i) {
    const TableRow& row = kTable[i];
    const EfiFunctionInfo& info = lib->functions[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(info.name, row.name);
    EXPECT_EQ(info.kind, 13);
    EXPECT_EQ(info.uses_tolerance, row.tolerance);
    EXPECT_EQ(info.uses_origin, row.origin);
    ASSERT_EQ(info.arg_count, row.types.size());
    // Checks the unused tail of the type bytes too: for lsolve they must read 9, 6 and then eleven
    // zeros, so a leftover byte after the last argument fails.
    for (size_t k = 0; k < 13; ++k)
      EXPECT_EQ(info.arg_types[k], k < row.types.size() ? row.types[k] : 0) << "type byte " << k;
    EXPECT_EQ(lib->Parameters(int32_t(i)), row.parameters);
    EXPECT_EQ(lib->Description(int32_t(i)), row.description);
  }
  EXPECT_FLOAT_EQ(lib->version, -5.0f);
}

TEST_F(PackTest, TextsOutsideTheTableAreNull) {
  // Starts as non-null text so that a null afterwards proves the export wrote it; it is set again
  // before each further call for the same reason.
  const char* text = "x";
  lib->get_parameters(int32_t(lib->functions.size()), &text);
  EXPECT_EQ(text, nullptr);
  text = "x";
  lib->get_description(-1, &text);
  EXPECT_EQ(text, nullptr);
  text = "x";
  lib->get_parameters(23, &text);
  EXPECT_EQ(text, nullptr);
}

TEST_F(PackTest, MessageTableSpotChecks) {
  // 383 messages means indexes 0 to 382, and the last spot below is the final entry. Being an
  // ASSERT, it also keeps the lookups below in range.
  ASSERT_EQ(lib->messages.size(), 383u);
  const std::pair<int, const char*> spots[] = {
      {0, "floating point error"},
      {8, " Tabulon Null Pointer error "},
      {25, " call to a function in the same efi"},
      {33, " must be square"},
      {40, "size too large"},
      {49, " no solution found"},
      {50, "invalid floating-point operation"},
      {91, " singular matrix"},
      {201, " Function evaluation error. "},
      {230, " The fft2 routine only handles 2-dimensional input.  This is an internal error."},
      {285, " Unknown Quasi - Newton Update type.\tTry UoptQN_BFGS"},
      {296, " Number of iterations with one and the same pseudo Jacobian has been changed to the more reasonable."},
      {298, " No convergence to the solution"},
      {299, " ERR_QUIRN_62"},
      {333, " ERR_QUIRN_96"},
      {334, " Invalid matrix dimension. The number of rows is less than the number of columns."},
      {337, " must be square"},
      {338, " The matrix dimensions are incompatible."},
      {339, " The maximum number of iterations has been exceeded."},
      {340, " singular matrix"},
      {343, " non-positive definite matrix"},
      {382, " E_SPECIAL"},
  };
  for (auto [i, text] : spots) EXPECT_EQ(lib->messages[i], text) << "message " << i;
  // The number in these texts is the index minus 237: 299 gives ERR_QUIRN_62 and 333 gives
  // ERR_QUIRN_96, the two ends also listed in the spots.
  for (int i = 299; i <= 333; ++i) EXPECT_EQ(lib->messages[i], " ERR_QUIRN_" + std::to_string(i - 237));
}

// The exports that the engine stand-in does not exercise, called directly.
TEST_F(PackTest, MinorExports) {
  auto verhand = reinterpret_cast<void (*)(void*, int32_t*)>(GetProcAddress(lib->module, "VerHand"));
  auto translation = reinterpret_cast<EfiGetTranslationTableFn>(GetProcAddress(lib->module, "GetTranslationTable"));
  auto version = reinterpret_cast<EfiVersionFn>(GetProcAddress(lib->module, "efi_version"));
  ASSERT_TRUE(verhand && translation && version);
  int32_t v = 0;
  verhand(nullptr, &v);
  EXPECT_EQ(v, 1);
  // Starts as a non-null pointer, so the null expected below shows that the export overwrote it.
  void* table = &v;
  translation(&table);
  EXPECT_EQ(table, nullptr);
  float f = 0;
  version(&f, 123.0f);
  uint32_t bits;
  // Compares exact bits, where EXPECT_FLOAT_EQ in the table test allows a few units in the last
  // place. 0xC0A00000 has the sign bit set, exponent 129 - 127 = 2 and significand 1.25, which
  // makes -1.25 * 4 = -5.0; the 123.0f passed in does not show in the result.
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0xC0A00000u);
}

// Before InitDLL no text pointer exists; checked in a fresh process so that
// no earlier load has initialized the library.
TEST(PackBeforeInit, TextsAreNullUntilInitDLL) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, so
  // libraries loaded by earlier tests are not inherited. A plain TEST is used because PackTest's
  // SetUp would load the pack first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each failure has its own exit code, which tells the steps apart: 2 for a failed load, 3 for a
  // non-null parameter text, 4 for a non-null description. Only 0 passes.
  EXPECT_EXIT(
      {
        void* h = dlopen(kPackPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) std::exit(2);
        auto gp = reinterpret_cast<EfiGetTextFn>(dlsym(h, "GetParameters"));
        auto gd = reinterpret_cast<EfiGetTextFn>(dlsym(h, "GetDescription"));
        const char* t = "x";
        gp(0, &t);
        if (t) std::exit(3);
        t = "x";
        gd(0, &t);
        if (t) std::exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Loads the same path again while the fixture's library is still loaded. Tables appended to
// instead of rebuilt would show as a larger function count or a longer message list. The closing
// call shows that the library still computes: the second row of {1, 2, 2, 4} is twice the first,
// so the rank is 1.
TEST_F(PackTest, InitDLLAgainRebuildsTheSameTables) {
  std::string err;
  engine::Library* again = e.Load(kPackPath, &err);
  ASSERT_NE(again, nullptr) << err;
  ASSERT_EQ(again->functions.size(), lib->functions.size());
  EXPECT_EQ(again->Parameters(3), "M");  // eigenvals, at its index of the full table
  EXPECT_EQ(again->Parameters(5), "M,v");
  EXPECT_EQ(again->messages, lib->messages);
  Value r = Ok("rank", {Rows(2, 2, {1, 2, 2, 4})});
  EXPECT_EQ(r.real(), 1);
}

// A function argument of `matrix` that calls back into this library: the
// inner call is refused with 25 (the whole call blamed) and the outer call
// completes.
TEST_F(PackTest, NestedCallIsRefusedWhileTheOuterGoesOn) {
  // Gets one entry per element, so the 2 x 3 matrix gives the 6 checked below. Inner results are
  // only collected during the callback and examined once the outer call has returned.
  std::vector<CallResult> inner;
  auto f = Fn(2, [&](const std::vector<Value>& a) {
    inner.push_back(Engine::Current()->Call("rank", {Rows(1, 1, {1})}));
    return Value(a[0].real() + a[1].real());
  });
  Value r = Ok("matrix", {Value(2.0), Value(3.0), Value(f)});
  ASSERT_EQ(inner.size(), 6u);
  for (const CallResult& c : inner) {
    ASSERT_TRUE(c.error.has_value());
    EXPECT_EQ(c.error->message, 25);
    EXPECT_EQ(c.error->argument, 0);
    EXPECT_FALSE(c.ok);
  }
  ASSERT_TRUE(r.is_matrix());
  const Matrix& m = r.matrix();
  EXPECT_FALSE(m.complex());
  ASSERT_EQ(m.rows, 2u);
  ASSERT_EQ(m.cols, 3u);
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(m.at(i, j), i + j);
  // The guard is clear afterwards.
  EXPECT_EQ(Ok("rank", {Rows(1, 1, {1})}).real(), 1);
}

// The function argument runs under the engine's floating-point settings:
// a division by zero inside it gives infinity rather than ending the call.
TEST_F(PackTest, FunctionArgumentRunsWithoutThePacksTraps) {
  auto f = Fn(2, [](const std::vector<Value>& a) {
    // volatile keeps the compiler from folding the division, so it really runs inside the
    // callback: any finite index times 0 is 0, and 1.0 / 0 gives infinity as long as division by
    // zero does not trap.
    volatile double zero = a[0].real() * 0;
    return Value(1.0 / zero);
  });
  Value r = Ok("matrix", {Value(1.0), Value(2.0), Value(f)});
  ASSERT_TRUE(r.is_matrix());
  EXPECT_TRUE(std::isinf(r.matrix().at(0, 1)));
}

// One faulting call and the message number it must end with. `args` is a function so that the
// matrices are built inside the running test rather than when the parameter list is created.
struct FaultCase {
  const char* label;
  const char* name;
  std::function<std::vector<Value>()> args;
  int32_t message;
};

class FaultTest : public PackTest, public ::testing::WithParamInterface<FaultCase> {};

// Floating-point faults inside the numerics end the call with their message;
// the masks and rounding of the caller are back afterwards and the next call
// runs normally.
TEST_P(FaultTest, FaultBecomesMessageAndMasksAreRestored) {
  const FaultCase& c = GetParam();
  // Saves the whole environment, since the rounding mode is changed below and the closing rank
  // call has to run under the original settings.
  fenv_t before;
  fegetenv(&before);
  int excepts_before = fegetexcept();
  // The exception flags are sticky, so they are cleared first; one found set after the call was
  // then raised in between.
  feclearexcept(FE_ALL_EXCEPT);
  // A mode other than the default makes the check meaningful: a call that merely reset rounding to
  // nearest would be caught.
  fesetround(FE_TOWARDZERO);
  Fails(c.name, c.args(), c.message, 0);
  EXPECT_EQ(fegetround(), FE_TOWARDZERO);
  EXPECT_EQ(fegetexcept(), excepts_before);
  // Flags are separate state from the trap masks, so both are checked. Inexact is left out, as
  // ordinary rounding sets it.
  EXPECT_EQ(fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
  fesetenv(&before);
  EXPECT_EQ(Ok("rank", {Rows(2, 2, {1, 0, 0, 1})}).real(), 2);
}

const double kInf = std::numeric_limits<double>::infinity();

// In cond2_overflow the singular values are 1e300 and 1e-10, whose ratio 1e310 exceeds the largest
// double, about 1.8e308. The other two cases feed an infinity and a NaN and expect 50, "invalid
// floating-point operation" in the message table. Labels become test name suffixes, so they must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"lsolve_inf", "lsolve", [] { return std::vector<Value>{Rows(2, 2, {kInf, 1, 1, 1}), Matrix::Column({1, 2})}; }, 50},
        FaultCase{"cond2_overflow", "cond2", [] { return std::vector<Value>{Rows(2, 2, {1e300, 0, 0, 1e-10})}; }, 36},
        FaultCase{"qr_nan", "qr", [] { return std::vector<Value>{Rows(2, 2, {NAN, 1, 1, 1})}; }, 50}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornp2_test
