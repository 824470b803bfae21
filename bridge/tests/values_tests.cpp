// Every argument and result type, fetched from the engine and stored back,
// and the errors of calls: decoding, blame, refused registrations.
#include <cmath>
#include <limits>
#include <optional>

#include "bridge/src/globals.h"
#include "scenario.h"

namespace bridge_test {
namespace {

using engine::Matrix;
using engine::Value;

// Values compare exactly; a real matrix equals a complex one only when both
// have no imaginary part.
::testing::AssertionResult Same(const Value& want, const Value& got) {
  // A scalar never equals a matrix here: a 1 x 1 matrix returned where a scalar is expected fails
  // with "kind differs".
  if (want.is_scalar() && got.is_scalar()) {
    if (want.scalar() == got.scalar()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "scalar " << got.scalar() << " for " << want.scalar();
  }
  if (want.is_matrix() && got.is_matrix()) {
    const Matrix &a = want.matrix(), &b = got.matrix();
    if (a.rows != b.rows || a.cols != b.cols) return ::testing::AssertionFailure() << "dimensions " << b.rows << "x" << b.cols;
    if (a.re != b.re) return ::testing::AssertionFailure() << "real part differs";
    if (a.complex() != b.complex() || (a.complex() && a.im != b.im))
      return ::testing::AssertionFailure() << "imaginary part differs";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "kind differs";
}

// One call of a main pack function. When result holds a value, message and argument are ignored;
// when it is empty, the call must fail with exactly that pair.
struct Case {
  // Becomes the test's name through the lambdas below, so it must be unique within its suite and
  // hold only letters, digits and underscores.
  std::string label;
  std::string fn;
  std::vector<Value> args;
  std::optional<Value> result;  // expected value, or
  int32_t message = -1;         // expected message index
  // 0 blames the call as a whole; arguments count from 1.
  int32_t argument = 0;         // and blamed argument
};

Case Ok(std::string label, std::string fn, std::vector<Value> args, Value result) {
  return Case{std::move(label), std::move(fn), std::move(args), std::move(result)};
}
Case Refused(std::string label, std::string fn, std::vector<Value> args, int32_t message, int32_t argument) {
  return Case{std::move(label), std::move(fn), std::move(args), std::nullopt, message, argument};
}

class ValueTest : public BridgeTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ValueTest, Call) {
  const Case& c = GetParam();
  // Each case gets a fresh engine and its own copy of the bridge, so no state passes from one case
  // to the next.
  Start({"mainpack"});
  auto r = Call(c.fn, c.args);
  if (c.result) {
    ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "no result");
    ASSERT_TRUE(r.value);
    EXPECT_TRUE(Same(*c.result, *r.value));
  } else {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Error(r), std::make_pair(c.message, c.argument));
  }
  // Holds for refused calls too: an error must not leave arguments or a half-built result on the
  // engine's stack.
  EXPECT_EQ(engine_->StackSize(), 0u);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Long enough for the bridge to refuse it as a file name.
const std::string kLong(2000, 'n');

// Serves as an argument of the wrong kind; the refusal comes without the function being needed.
Value Fun() {
  return Value(Fn(1, [](const std::vector<Value>& a) { return a[0]; }));
}

// The kind is matched strictly: even a 1 x 1 matrix is no scalar (message 3), and a complex value
// is refused with 17 where a real one is needed. For integers both ends of the 32-bit range are
// themselves refused: 2147483646 passes but 2147483647 gives 19, and -2147483647 passes but
// -2147483648 gives 20. NaN counts as not an integer (13), while infinity counts as too large
// (19).
INSTANTIATE_TEST_SUITE_P(
    Scalars, ValueTest,
    ::testing::Values(
        Ok("real", "id_rs", {Value(2.5)}, Value(2.5)),
        Refused("real_from_complex", "id_rs", {Value(std::complex<double>(1, 2))}, 17, 1),
        Refused("real_from_string", "id_rs", {Value("a")}, 3, 1),
        Refused("real_from_matrix", "id_rs", {Real(1, 1, {1})}, 3, 1),
        Refused("real_from_function", "id_rs", {Fun()}, 3, 1),
        Ok("complex", "id_cs", {Value(std::complex<double>(1, -2))}, Value(std::complex<double>(1, -2))),
        Ok("complex_imaginary_only", "id_cs", {Value(std::complex<double>(0, 3))}, Value(std::complex<double>(0, 3))),
        Ok("complex_from_real", "id_cs", {Value(4.0)}, Value(4.0)),
        Refused("complex_from_matrix", "id_cs", {Complex(1, 1, {1}, {1})}, 3, 1),
        Ok("integer", "id_int", {Value(2.0)}, Value(2.0)),
        Ok("integer_near", "id_int", {Value(-7.0 * (1 + 1e-16))}, Value(-7.0)),
        Refused("integer_half", "id_int", {Value(2.5)}, 13, 1),
        Ok("integer_largest", "id_int", {Value(2147483646.0)}, Value(2147483646.0)),
        Refused("integer_too_large", "id_int", {Value(2147483647.0)}, 19, 1),
        Ok("integer_smallest", "id_int", {Value(-2147483647.0)}, Value(-2147483647.0)),
        Refused("integer_too_small", "id_int", {Value(-2147483648.0)}, 20, 1),
        Refused("integer_nan", "id_int", {Value(kNaN)}, 13, 1),
        Refused("integer_infinite", "id_int", {Value(kInf)}, 19, 1),
        Refused("integer_complex", "id_int", {Value(std::complex<double>(1, 1))}, 17, 1)),
    [](const auto& info) { return info.param.label; });

// Data is listed column by column, and pad adds unused rows below each column. Scalars widen to 1
// x 1 matrices or vectors, but a row is no vector (message 5). The two stride cases show when a
// pack sees the engine's own memory: 3 rows with 2 of padding give 5 in place, while
// EfiFlagMustCopy forces a compact copy with stride 3. An imaginary flag without imaginary data
// still counts as real, and a result may point into an argument or have columns that lie apart.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ValueTest,
    ::testing::Values(
        Ok("real_matrix", "id_rm", {Real(2, 3, {1, 2, 3, 4, 5, 6})}, Real(2, 3, {1, 2, 3, 4, 5, 6})),
        Ok("real_matrix_padded", "id_rm", {Real(2, 3, {1, 2, 3, 4, 5, 6}, 3)}, Real(2, 3, {1, 2, 3, 4, 5, 6})),
        Ok("real_matrix_must_copy", "id_rm", {Real(2, 2, {1, 2, 3, 4}, 1, EfiFlagMustCopy)}, Real(2, 2, {1, 2, 3, 4})),
        Ok("real_matrix_freeable", "id_rm", {Real(2, 2, {1, 2, 3, 4}, 0, EfiFlagFreeable)}, Real(2, 2, {1, 2, 3, 4})),
        Ok("real_matrix_from_scalar", "id_rm", {Value(4.0)}, Real(1, 1, {4})),
        Ok("real_matrix_imag_flag_without_data", "id_rm", {Real(2, 1, {1, 2}, 0, EfiFlagImag)}, Real(2, 1, {1, 2})),
        Refused("real_matrix_from_complex", "id_rm", {Complex(1, 2, {1, 2}, {0, 1})}, 17, 1),
        Refused("real_matrix_from_complex_scalar", "id_rm", {Value(std::complex<double>(1, 1))}, 17, 1),
        Refused("real_matrix_from_string", "id_rm", {Value("s")}, 4, 1),
        Ok("complex_matrix", "id_cm", {Complex(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}, 2)},
           Complex(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8})),
        Ok("complex_matrix_from_real", "id_cm", {Real(1, 2, {1, 2})}, Real(1, 2, {1, 2})),
        Ok("complex_matrix_from_scalar", "id_cm", {Value(std::complex<double>(1, 2))}, Complex(1, 1, {1}, {2})),
        Ok("complex_matrix_from_real_scalar", "has_imag", {Value(3.0)}, Value(0.0)),
        Ok("complex_matrix_keeps_imag", "has_imag", {Complex(1, 1, {1}, {2})}, Value(1.0)),
        Ok("real_vector", "id_rv", {Real(3, 1, {1, 2, 3}, 2)}, Real(3, 1, {1, 2, 3})),
        Ok("real_vector_from_scalar", "id_rv", {Value(5.0)}, Real(1, 1, {5})),
        Refused("real_vector_from_row", "id_rv", {Real(1, 3, {1, 2, 3})}, 5, 1),
        Refused("real_vector_from_complex", "id_rv", {Complex(2, 1, {1, 2}, {1, 1})}, 17, 1),
        Ok("complex_vector", "id_cv", {Complex(2, 1, {1, 2}, {3, 4})}, Complex(2, 1, {1, 2}, {3, 4})),
        Refused("complex_vector_from_matrix", "id_cv", {Complex(2, 2, {1, 2, 3, 4}, {1, 1, 1, 1})}, 5, 1),
        Ok("in_place_keeps_engine_stride", "stride", {Real(3, 2, {1, 2, 3, 4, 5, 6}, 2)}, Value(5.0)),
        Ok("must_copy_is_copied", "stride", {Real(3, 2, {1, 2, 3, 4, 5, 6}, 2, EfiFlagMustCopy)}, Value(3.0)),
        Ok("result_pointing_into_argument", "pass_rm", {Real(3, 2, {1, 2, 3, 4, 5, 6}, 1)},
           Real(3, 2, {1, 2, 3, 4, 5, 6})),
        Ok("result_columns_one_by_one", "scattered", {Value(1.0)}, Real(2, 3, {1, 1.5, 2, 2.5, 3, 3.5})),
        Ok("result_imaginary_only", "imag_only", {Value(3.0)}, Complex(1, 1, {0}, {3}))),
    [](const auto& info) { return info.param.label; });

// The hundreds of each result tell which kind the pack was handed, and the rest comes from the
// value or its size. A real scalar 2.5 gives 400 + 2.5, a real vector of length 3 gives 600 + 3,
// and a 2 x 3 real matrix gives 500 + 23. A matrix with one column arrives as a vector, so 3 x 1
// gives 603 and not 531.
INSTANTIATE_TEST_SUITE_P(
    AnyValues, ValueTest,
    ::testing::Values(Ok("real_scalar", "any", {Value(2.5)}, Value(402.5)),
                      Ok("complex_scalar", "any", {Value(std::complex<double>(1, 2))}, Value(100.0)),
                      Ok("real_vector", "any", {Real(3, 1, {1, 2, 3})}, Value(603.0)),
                      Ok("complex_vector", "any", {Complex(3, 1, {1, 2, 3}, {1, 1, 1})}, Value(303.0)),
                      Ok("real_matrix", "any", {Real(2, 3, {1, 2, 3, 4, 5, 6})}, Value(523.0)),
                      Ok("complex_matrix", "any", {Complex(2, 2, {1, 2, 3, 4}, {1, 1, 1, 1})}, Value(222.0)),
                      Refused("string", "any", {Value("s")}, 4, 1)),
    [](const auto& info) { return info.param.label; });

// infile and infile_ext answer with the length of the name they receive: "abc" gives 3, or 7 once
// a four-character extension is added, while "abc.txt" stays at 7. outfile answers 1000 times the
// length plus its two numbers, so "out.txt", 1 and 2 give 7003. An empty name is refused for input
// with message 10, blaming no argument, but is passed on for output, where it gives 0 + 3.
INSTANTIATE_TEST_SUITE_P(
    FileNames, ValueTest,
    ::testing::Values(Ok("input", "infile", {Value("abc")}, Value(3.0)),
                      Ok("input_default_extension", "infile_ext", {Value("abc")}, Value(7.0)),
                      Ok("input_own_extension", "infile_ext", {Value("abc.txt")}, Value(7.0)),
                      Refused("input_empty_is_not_called", "infile", {Value("")}, 10, 0),
                      Refused("input_not_a_string", "infile", {Value(1.0)}, 21, 1),
                      Refused("input_too_long", "infile", {Value(kLong)}, 21, 1),
                      Ok("output", "outfile", {Value("out.txt"), Value(1.0), Value(2.0)}, Value(7003.0)),
                      Ok("output_empty_is_accepted", "outfile", {Value(""), Value(1.0), Value(2.0)}, Value(3.0))),
    [](const auto& info) { return info.param.label; });

// err(code, y) returns its first argument as the PackErrorCode; the main
// pack has 54 messages at base 23.
Case Code(std::string label, uint32_t code, int32_t message, int32_t argument) {
  // The code travels as a double, which holds every 32-bit value exactly.
  return Refused(std::move(label), "err", {Value(static_cast<double>(code)), Value(0.0)}, message, argument);
}

// The low 16 bits hold the message, counted from 1, and the high 16 bits the argument. 0x1001F is
// message 31 of argument 1, so the index is 23 + 31 - 1 = 53. Argument 3 does not exist for a
// function of two, so the blame falls back to 0 while message 5 still gives 27. Message 55 is past
// the pack's 54 and message 0 names none; both become 18, and the latter keeps its argument.
INSTANTIATE_TEST_SUITE_P(
    ErrorCodes, ValueTest,
    ::testing::Values(Code("first_message_first_argument", 0x00010001, 23, 1),
                      Code("message_31_argument_1", 0x1001F, 53, 1),
                      Code("last_message_second_argument", 0x00020036, 76, 2),
                      Code("argument_beyond_count_blames_call", 0x00030005, 27, 0),
                      Code("message_beyond_table", 55, 18, 0),
                      Code("message_zero_names_no_message", 0x00010000, 18, 1)),
    [](const auto& info) { return info.param.label; });

std::vector<Value> Twelve() { return std::vector<Value>(12, Value(1.0)); }

// These functions are registered and can be found by name; the refusal comes at the call. It
// blames argument 0 because the registration is at fault, not a value. Unknown type codes give 12,
// while too many arguments, a missing result type or a missing entry point give 9.
INSTANTIATE_TEST_SUITE_P(
    BadRegistrations, ValueTest,
    ::testing::Values(Refused("twelve_arguments", "twelve", Twelve(), 9, 0),
                      Refused("eleven_arguments", "eleven", std::vector<Value>(11, Value(1.0)), 9, 0),
                      Refused("unused_type_code", "bad_arg", {Value(1.0)}, 12, 0),
                      Refused("result_code_out_of_range", "bad_result", {Value(1.0)}, 12, 0),
                      Refused("result_code_zero", "no_result", {Value(1.0)}, 9, 0),
                      Refused("no_entry_point", "no_entry", {Value(1.0)}, 9, 0)),
    [](const auto& info) { return info.param.label; });

class PackMessageTest : public BridgeTest {};

TEST_F(PackMessageTest, MessageOffsetAndRangeOfTheSecondPack) {
  Start({"mainpack", "pack5"});
  // five_offset is registered with message offset 3: its message 1 is the
  // pack's fourth text.
  auto r = Call("five_offset", {Value(1.0), Value(0.0)});
  // pack5 starts at 77, so offset 3 and message 1 give 77 + 3 + 1 - 1 = 80.
  EXPECT_EQ(Error(r), std::make_pair(80, 0));
  EXPECT_EQ(r.error->text, "five four");
  r = Call("five_fail", {Value(6.0), Value(0.0)});
  // pack5 has five messages, so 6 is out of its range and must not be used as an index into the
  // merged table.
  EXPECT_EQ(Error(r), Reported(vorn::kMsgUnrecognized, 0));
  EXPECT_EQ(r.error->text, "unrecognized error");
}

struct FlagCase {
  const char* fn;
  double tolerance;
  int32_t origin;
  double expected;
};

class FlagTest : public BridgeTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTest, ToleranceAndOriginFollowTheArguments) {
  const FlagCase& c = GetParam();
  Start({"mainpack"});
  // Set after Start, which creates a new engine and would lose earlier settings.
  engine_->SetTolerance(c.tolerance);
  engine_->SetOrigin(c.origin);
  auto r = Call(c.fn, {Value(0.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_DOUBLE_EQ(r.value->real(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagTest,
                         ::testing::Values(FlagCase{"tol", 1e-5, 1, 1e-5}, FlagCase{"org", 1e-5, 1, 1},
                                           FlagCase{"org", 1e-5, 0, 0}, FlagCase{"org", 1e-5, -3, -3},
                                           FlagCase{"tolorg", 0.002, 1, 3}, FlagCase{"tolorg", 0.001, 0, 1}));

}  // namespace
}  // namespace bridge_test
