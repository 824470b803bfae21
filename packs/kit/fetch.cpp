#include "packs/kit/fetch.h"

#include <cmath>
#include <limits>

#include "packs/kit/kit.h"
#include "packs/kit/memory.h"

namespace kit {
namespace {

// A value with any of these flags is no plain number (EfiFlagOther100 only
// for a strict scalar or an array).
constexpr uint32_t kNoScalarBits = EfiFlagArray | EfiFlagFunction | EfiFlagOther400 | EfiFlagString;
constexpr uint32_t kNoArrayBits = EfiFlagOther100 | EfiFlagFunction | EfiFlagOther400 | EfiFlagString;
constexpr double kIntMax = std::numeric_limits<int32_t>::max();
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr uint64_t kElementBytes = sizeof(double);

const EfiCallbackTable& Cb() { return *g_engine.cb; }
const FetchMessages& Msg() { return ThePack().fetch; }

int32_t SignMessage(const int32_t (&table)[5], int32_t rule) {
  return rule >= kNonNegative && rule <= kNegative ? table[rule] : -1;
}

int32_t FetchArray(Value& v, const ArgCheck& c, int32_t depth, uint32_t flags) {
  const FetchMessages& m = Msg();
  if (!(flags & EfiFlagArray)) {
    if (flags & kNoArrayBits) return m.must_be_array;
    // A scalar is a 1 x 1 array over the value's own scalar fields.
    v.rows = v.cols = v.pages = 1;
    v.byte_size = kElementBytes;
    v.padding = 0;
    v.scalar_re = Cb().EfiRealAt(depth);
    v.re = &v.scalar_re;
    if (flags & EfiFlagImag) {
      v.scalar_im = Cb().EfiImagAt(depth);
      if (v.scalar_im != 0.0) v.im = &v.scalar_im;
    }
    if (c.domain != kComplex && v.im) return m.must_be_real;
    return -1;
  }
  const uint32_t rows = Cb().EfiRowsAt(depth);
  const uint32_t cols = Cb().EfiColsAt(depth);
  const size_t bytes = Cb().EfiByteSizeAt(depth);
  if (rows == 0 || cols == 0) return m.empty_array;
  // The column stride is bytes / (8 * cols); a shape the bytes cannot hold
  // is no valid array.
  uint64_t needed = 0;
  if (rows > static_cast<uint32_t>(kIntMax) || cols > static_cast<uint32_t>(kIntMax) ||
      !CheckedProduct(uint64_t{rows} * kElementBytes, cols, std::numeric_limits<uint64_t>::max() / 2, &needed) ||
      bytes < needed)
    return m.wrong_size;
  v.rows = static_cast<int32_t>(rows);
  v.cols = static_cast<int32_t>(cols);
  v.pages = 1;
  v.byte_size = bytes;
  v.padding = bytes / (size_t{cols} * kElementBytes) - rows;
  v.re = (flags & EfiFlagReal) ? Cb().EfiRealDataAt(depth) : nullptr;
  v.im = (flags & EfiFlagImag) ? Cb().EfiImagDataAt(depth) : nullptr;
  v.engine_owned = (flags & (EfiFlagMustCopy | EfiFlagFreeable | EfiFlagArray)) == (EfiFlagFreeable | EfiFlagArray);
  if ((flags & EfiFlagReal) && !v.re) return m.null_data;
  if (c.kind == kVector && v.cols != 1) return m.must_be_vector;
  if (c.domain != kComplex && v.im) return m.must_be_real;
  if (!v.re && !v.im) return m.null_data;
  return -1;
}

int32_t FetchScalar(Value& v, const ArgCheck& c, int32_t depth, uint32_t flags) {
  const FetchMessages& m = Msg();
  if (flags & kNoScalarBits) return m.must_be_scalar;
  if (c.kind == kStrictScalar && (flags & EfiFlagOther100)) return m.must_be_scalar;
  v.scalar_re = Cb().EfiRealAt(depth);
  if (flags & EfiFlagImag) v.scalar_im = Cb().EfiImagAt(depth);
  if (c.domain != kComplex && v.scalar_im != 0.0) return m.must_be_real;
  const double x = v.scalar_re;
  // A NaN passes every ordered comparison as false, and would fault in the
  // first one made with the exceptions unmasked.
  if (std::isnan(x)) {
    if (c.domain == kInteger && m.nan_integer >= 0) return m.nan_integer;
    if (m.nan_by_sign_rule) {
      const int32_t s = SignMessage(m.sign, c.sign_rule);
      if (s >= 0) return s;
    }
    if (m.nan >= 0) return m.nan;
  }
  if (c.domain == kInteger) {
    if (x > kIntMax) return m.integer_too_large;
    if (x < kIntMin) return m.integer_too_small;
  }
  if (BreaksSignRule(c.sign_rule, x)) return SignMessage(m.sign, c.sign_rule);
  if (c.extra == kNonzero && v.scalar_re == 0.0 && v.scalar_im == 0.0) return m.must_be_nonzero;
  return -1;
}

}  // namespace

void ClearValue(Value& v, void* blame) {
  v = Value{};
  v.blame = blame;
}

bool BreaksSignRule(int32_t rule, double x) {
  switch (rule) {
    case kNonNegative: return x < 0;
    case kPositive: return x <= 0;
    case kNonPositive: return x > 0;
    case kNegative: return x >= 0;
    default: return false;
  }
}

int32_t CheckElement(const ArgCheck& check, double x) {
  return BreaksSignRule(check.sign_rule, x) ? SignMessage(Msg().elements_sign, check.sign_rule) : -1;
}

int32_t CheckElements(const ArgCheck& check, bool any_nonzero, bool any_differs) {
  if ((check.extra & kOneNonzero) && !any_nonzero) return Msg().elements_one_nonzero;
  if ((check.extra & kNotAllEqual) && !any_differs) return Msg().elements_not_all_equal;
  return -1;
}

int32_t TryFetch(Value& v, const ArgCheck& c, int32_t depth) {
  const uint32_t flags = Cb().EfiTypeFlagsAt(depth);
  switch (c.kind) {
    case kVector:
    case kMatrix:
      return FetchArray(v, c, depth, flags);
    case kFunction:
      if (!(flags & EfiFlagFunction)) return Msg().must_be_function;
      Cb().EfiFunctionAt(depth, &v.function);
      if (v.function.param_count > c.extra) return Msg().function_has_more;
      if (v.function.param_count < c.extra) return Msg().function_has_fewer;
      return -1;
    case kScalar:
    case kStrictScalar:
      return FetchScalar(v, c, depth, flags);
    default:
      return Msg().unknown_check;
  }
}

void Fetch(Value& v, const ArgCheck& check, int32_t depth) {
  const int32_t m = TryFetch(v, check, depth);
  if (m >= 0) RaiseError(m, v.blame);
}

}  // namespace kit
