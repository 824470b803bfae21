/*
 * Moves values between the engine's stack and the solvers' 1-based arrays. Arguments come in
 * through TryFetch, which reads the type flags and returns a message code or -1, and FetchArgument
 * turns such a code into a raised error. For a worksheet function the path is PushPoint, Evaluate,
 * TryFetch on the result, a copy into the solver's array, then DropResult. The engine link and the
 * running call are globals that must be set before anything here is used.
 */
#include "packs/ode/efi_glue.h"

#include <cmath>
#include <limits>

#include "packs/ode/call_memory.h"
#include "packs/ode/ode_error.h"

namespace ode {

EngineLink g_engine;
CurrentCall g_call;
EfiValue g_args[kMaxArguments];
int32_t g_arg_count = 0;

namespace {

// Flags that rule out reading a non-array value as a 1 by 1 array.
constexpr uint32_t kNotANumberBits = EfiFlagOther100 | EfiFlagFunction | EfiFlagOther400 | EfiFlagString;

const EfiCallbackTable& Cb() { return *g_engine.cb; }

int32_t SignRuleMessage(int32_t rule) {
  switch (rule) {
    case 1: return kMsgMustBeNonNegative;
    case 2: return kMsgMustBePositive;
    case 3: return kMsgMustBeNonPositive;
    case 4: return kMsgMustBeNegative;
  }
  return -1;
}

// Each comparison is false for a NaN, so a NaN breaks no rule here; FetchScalar refuses it before
// asking.
bool BreaksSignRule(int32_t rule, double x) {
  switch (rule) {
    case 1: return x < 0;
    case 2: return x <= 0;
    case 3: return x > 0;
    case 4: return x >= 0;
  }
  return false;
}

// Accepts a plain number as a 1 by 1 array. In that case re and im point into v itself, so v must
// stay where it is while they are in use.
int32_t FetchArray(EfiValue& v, const EfiArgCheck& c, int32_t depth, uint32_t flags) {
  const EfiCallbackTable& cb = Cb();
  if (flags & EfiFlagArray) {
    v.byte_size = cb.EfiByteSizeAt(depth);
    v.cols = cb.EfiColsAt(depth);
    v.rows = cb.EfiRowsAt(depth);
    // An empty array, or one whose byte size does not cover its elements,
    // has no column stride to speak of.
    if (v.rows == 0 || v.cols == 0) return kMsgTooFewElements;
    const uint64_t per_col = static_cast<uint64_t>(v.rows) * 8u;
    // The division keeps the product per_col * cols from overflowing; the zero test above has
    // already kept cols from being 0 as a divisor.
    if (per_col > std::numeric_limits<size_t>::max() / v.cols ||
        v.byte_size < per_col * v.cols)
      return kMsgWrongSize;
    // Spare bytes are spread evenly over the columns. With 3 rows, 2 columns and 64 bytes, 48 are
    // elements and 16 remain, which gives a padding of 1 and a column stride of 4.
    v.padding = (v.byte_size - per_col * v.cols) / (static_cast<uint64_t>(v.cols) * 8u);
    v.re = cb.EfiRealDataAt(depth);
    if (flags & EfiFlagImag) v.im = cb.EfiImagDataAt(depth);
    // Set before the remaining checks, so that a result refused by one of them still has its
    // blocks given back by DropResult. The must-copy flag has to be clear.
    v.engine_owned = (flags & (EfiFlagMustCopy | EfiFlagFreeable | EfiFlagArray)) ==
                     (EfiFlagFreeable | EfiFlagArray);
    if (c.kind == 2 && v.cols != 1) return kMsgMustBeVector;
    if (c.domain != 2 && v.im) return kMsgMustBeReal;
    if (!v.re) return kMsgNullPointer;
    return -1;
  }
  if (flags & kNotANumberBits) return kMsgMustBeArray;
  v.rows = v.cols = 1;
  v.byte_size = 8;
  v.padding = 0;
  v.scalar_re = cb.EfiRealAt(depth);
  v.re = &v.scalar_re;
  if (flags & EfiFlagImag) {
    v.scalar_im = cb.EfiImagAt(depth);
    // A zero imaginary part leaves im null, so such a number still passes as real.
    if (v.scalar_im != 0.0) v.im = &v.scalar_im;
  }
  if (c.domain != 2 && v.im) return kMsgMustBeReal;
  return -1;
}

int32_t FetchScalar(EfiValue& v, const EfiArgCheck& c, int32_t depth, uint32_t flags) {
  const EfiCallbackTable& cb = Cb();
  if (flags & (EfiFlagArray | EfiFlagFunction | EfiFlagOther400 | EfiFlagString))
    return kMsgMustBeScalar;
  v.scalar_re = cb.EfiRealAt(depth);
  if (flags & EfiFlagImag) v.scalar_im = cb.EfiImagAt(depth);
  if (c.domain != 2 && v.scalar_im != 0.0) return kMsgMustBeReal;
  // A NaN passes every ordered comparison as false, and would fault in the
  // first one made with the exceptions unmasked: refuse it here, by its
  // sign rule when there is one.
  if (std::isnan(v.scalar_re)) {
    const int32_t m = SignRuleMessage(c.sign_rule);
    return m >= 0 ? m : kMsgFloatingPoint;
  }
  // Bounds the value to the signed 32-bit range; a fraction is not refused at this step.
  if (c.domain == 3) {
    if (v.scalar_re > 2147483647.0) return kMsgIntegerTooLarge;
    if (v.scalar_re < -2147483648.0) return kMsgIntegerMagnitude;
  }
  if (BreaksSignRule(c.sign_rule, v.scalar_re)) return SignRuleMessage(c.sign_rule);
  if (c.extra == 1 && v.scalar_re == 0.0 && v.scalar_im == 0.0) return kMsgMustBeNonZero;
  return -1;
}

// Copies min(rows, hi - lo + 1) elements, polling before each; returns the
// first failure (-1 when none). `finite` refuses NaN and infinite elements
// (a worksheet function's result).
int32_t CopyVectorInTry(double* work, int64_t lo, int64_t hi, const EfiValue& v,
                        const EfiArgCheck& c, bool finite) {
  // The smaller of the two lengths bounds the loop, so neither the source nor lo..hi is overrun.
  // On a failure the elements copied so far stay in work.
  const int64_t count = std::min<int64_t>(v.rows, hi - lo + 1);
  bool broken = false, nonzero = false, differ = false;
  for (int64_t i = 0; i < count; ++i) {
    if (Cb().EfiPollUserBreak(1)) return kMsgInterrupted;
    const double e = v.re[i];
    if (finite && !std::isfinite(e)) return kMsgFloatingPoint;
    work[lo + i] = e;
    if (BreaksSignRule(c.sign_rule, e)) {
      broken = true;
      break;
    }
    if (e != 0.0) nonzero = true;
    if (e != v.re[0]) differ = true;
  }
  if (broken) {
    switch (c.sign_rule) {
      case 1: return kMsgVecAllGe0;
      case 2: return kMsgVecAllGt0;
      case 3: return kMsgVecAllLe0;
      case 4: return kMsgVecAllLt0;
    }
  }
  // Both array rules need the whole vector, so they are judged after the loop. {0, 0, 5} satisfies
  // bit 0; {4, 4, 4} fails bit 8, as does a single element, which has nothing to differ from.
  if ((c.extra & 1) && !nonzero) return kMsgVecOneNonzero;
  if ((c.extra & 0x100) && !differ) return kMsgInvalidArray;
  return -1;
}

// Pushes (x, y[1..n]) as the arguments of a worksheet function.
void PushPoint(double x, const double* y, int32_t n, void* blame) {
  EfiValue xv, yv;
  ClearValue(xv, blame);
  ClearValue(yv, blame);
  xv.scalar_re = x;
  yv.rows = static_cast<uint32_t>(n);
  const EfiResultSpec vec{2, 1}, scalar{1, 1};
  // The one step here that can run out of memory comes before both pushes, so a raise from it
  // leaves no lone x on the stack.
  AllocResultArray(yv, vec);
  CopyVectorOut(y, 1, n, yv);
  StoreResult(xv, scalar);
  StoreResult(yv, vec);
}

// A status of -1 means success; anything else is raised against the function value's blame handle.
void Evaluate(EfiValue& f) {
  Cb().EfiCallFunction(&f.function);
  const int32_t status = Cb().EfiCallStatus(0);
  if (status != -1) RaiseEngineStatus(status, f.blame);
}

// Drops a worksheet function's result from the stack, whatever its checks
// said. Blocks this library may free are given back while the value still
// holds them: once popped, the engine has taken them back itself.
void DropResult(EfiValue& r) {
  ReleaseFetched(r);
  Cb().EfiPop(1);
  Cb().EfiPushReal(0.0);
  Cb().EfiPop(1);
}

}  // namespace

void ClearValue(EfiValue& v, void* blame) {
  v = EfiValue{};
  v.blame = blame;
}

// Expects v fresh from ClearValue, because only the fields that apply are written. A stale im or
// engine_owned would mislead the checks and ReleaseFetched.
int32_t TryFetch(EfiValue& v, const EfiArgCheck& c, int32_t depth) {
  const uint32_t flags = Cb().EfiTypeFlagsAt(depth);
  switch (c.kind) {
    case 2:
    case 3:
      return FetchArray(v, c, depth, flags);
    case 4:
      if (!(flags & EfiFlagFunction)) return kMsgMustBeFunction;
      Cb().EfiFunctionAt(depth, &v.function);
      // extra is the number of arguments the solver will pass. With extra 2, a function of 3
      // parameters gives "too many arguments" and one of 1 parameter "too few".
      if (c.extra < v.function.param_count) return kMsgTooManyArguments;
      if (c.extra > v.function.param_count) return kMsgTooFewArguments;
      return -1;
    case 6:
      if (flags & EfiFlagOther100) return kMsgMustBeScalar;
      return FetchScalar(v, c, depth, flags);
    case 1:
      return FetchScalar(v, c, depth, flags);
  }
  return -1;
}

void FetchArgument(EfiValue& v, const EfiArgCheck& c, int32_t depth) {
  const int32_t m = TryFetch(v, c, depth);
  if (m >= 0) RaiseEfiError(m, v.blame);
}

// Needs rows, and for the larger kinds cols and pages, set beforehand. The blocks come straight
// from the engine and are not in the call memory, so FreeTrackedMemory does not release them.
void AllocResultArray(EfiValue& v, const EfiResultSpec& spec) {
  if (spec.kind == 1) {
    v.byte_size = 0;
    return;
  }
  uint64_t elements = 0;
  const uint64_t rows = v.rows, cols = v.cols, pages = v.pages;
  auto fits = [](uint64_t a, uint64_t b) { return b == 0 || a <= std::numeric_limits<uint64_t>::max() / b; };
  if (spec.kind == 2) {
    elements = rows;
  } else if (spec.kind == 3) {
    if (cols == 0) RaiseEfiError(kMsgColumnDims, v.blame);
    if (!fits(rows, cols)) RaiseEfiError(kMsgNoMemory, v.blame);
    elements = rows * cols;
  } else if (spec.kind == 5) {
    if (pages == 0) RaiseEfiError(kMsgTensorDims, v.blame);
    if (cols == 0) RaiseEfiError(kMsgColumnDims, v.blame);
    // The second test multiplies rows by cols, so it may only run once the first has shown that
    // this product fits.
    if (!fits(rows, cols) || !fits(rows * cols, pages)) RaiseEfiError(kMsgNoMemory, v.blame);
    elements = rows * cols * pages;
  } else {
    return;
  }
  if (elements == 0) RaiseEfiError(kMsgRowDims, v.blame);
  if (elements > std::numeric_limits<size_t>::max() / 8u) RaiseEfiError(kMsgNoMemory, v.blame);
  const size_t size = static_cast<size_t>(elements) * 8u;
  v.re = static_cast<double*>(Cb().EfiAllocate(size));
  if (!v.re) RaiseEfiError(kMsgNoMemory, v.blame);
  if (spec.domain == 2) {
    v.im = static_cast<double*>(Cb().EfiAllocate(size));
    if (!v.im) {
      // Nothing else tracks the first block, so it is released by hand before the raise.
      Cb().EfiFree(v.re, size);
      v.re = nullptr;
      RaiseEfiError(kMsgNoMemory, v.blame);
    }
  }
  v.byte_size = size;
  v.padding = 0;
  if (spec.kind == 2 || spec.kind == 3) v.pages = 1;
  if (spec.kind == 2) v.cols = 1;
}

void StoreResult(EfiValue& v, const EfiResultSpec& spec) {
  const EfiCallbackTable& cb = Cb();
  if (spec.kind == 1) {
    // A complex scalar with a zero part is pushed in its simpler form. The real part is tested
    // first, so 0 + 0i goes out as an imaginary zero.
    if (spec.domain == 2 && v.scalar_re == 0.0)
      cb.EfiPushImaginary(v.scalar_im);
    else if (spec.domain == 2 && v.scalar_im == 0.0)
      cb.EfiPushReal(v.scalar_re);
    else if (spec.domain == 2)
      cb.EfiPushComplex(v.scalar_re, v.scalar_im);
    else
      cb.EfiPushReal(v.scalar_re);
    return;
  }
  if (spec.kind != 2 && spec.kind != 3) return;
  if (spec.kind == 2) v.cols = 1;
  if (spec.domain != 2) v.im = nullptr;
  if (!v.re && !v.im) RaiseEfiError(kMsgNullPointer, v.blame);
  v.pages = 1;
  cb.EfiPushReal(0.0);
  // The freeable flag hands the blocks over to the engine; v must not release them afterwards.
  cb.EfiMakeArray(EfiFlagFreeable | EfiFlagArray | (v.re ? EfiFlagReal : 0u) | (v.im ? EfiFlagImag : 0u),
                  v.re, v.im, v.byte_size, v.rows, v.cols);
}

// Does nothing for values the engine keeps or for a number read as 1 by 1, whose re points into v.
// Clearing the fields makes a second call harmless, but rows and data are gone, so finish reading
// first.
void ReleaseFetched(EfiValue& v) {
  if (!v.engine_owned) return;
  if (v.re) Cb().EfiFree(v.re, v.byte_size);
  if (v.im) Cb().EfiFree(v.im, v.byte_size);
  v.rows = v.cols = 0;
  v.re = v.im = nullptr;
  v.byte_size = v.padding = 0;
  v.engine_owned = false;
}

void CopyVectorIn(double* work, int64_t lo, int64_t hi, const EfiValue& v, const EfiArgCheck& c) {
  const int32_t m = CopyVectorInTry(work, lo, hi, v, c, false);
  // An interrupt is no fault of the argument, so it is raised without the argument's blame handle.
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, v.blame);
}

void CopyVectorOut(const double* work, int64_t lo, int64_t hi, EfiValue& v) {
  const int64_t count = std::min<int64_t>(v.rows, hi - lo + 1);
  for (int64_t i = 0; i < count; ++i) v.re[i] = work[lo + i];
}

void PollInterrupt() {
  if (Cb().EfiPollUserBreak(1)) RaiseCallError(kMsgInterrupted);
}

// Engine codes travel negated so that they stay apart from this library's own messages, which are
// 0 or more. Status 5 is raised as -5, and ReportError turns it back into engine error 5.
void RaiseEngineStatus(int32_t status, void* blame) {
  if (status < -1) RaiseEfiError(kMsgIllegalFunction, blame);
  RaiseEfiError(-status, blame);  // 0: "floating point error"; s >= 1: the engine's code s
}

// Compares x with its nearest whole number: 2.5 is 0.5 away and counts as not integral, while
// 3.00000000001 lies within the tolerance. Values from 1e307 up are answered before any rounding.
bool IsNotIntegral(double x) { return x >= 1e307 || std::fabs(x - std::floor(x + 0.5)) > 1e-10; }

void ReportError(int32_t code, void* blame) {
  // Errors raised without a handle fall back to the argument context of the running call.
  if (!blame) blame = g_call.argument_context;
  if (code >= 0)
    Cb().EfiReportError(g_call.call_context, blame, code, g_engine.library_context);
  else
    Cb().EfiReportEngineError(g_call.call_context, blame, -code, g_engine.library_context);
}

void CallDerivative(void* ctx, double x, const double* y, double* dydx) {
  auto& wf = *static_cast<WorksheetFunctions*>(ctx);
  // The engine call takes a non-const pointer to the function reference, hence the cast.
  EfiValue& f = const_cast<EfiValue&>(*wf.F);
  PushPoint(x, y, wf.nvar, f.blame);
  Evaluate(f);
  EfiValue r;
  ClearValue(r, f.blame);
  static constexpr EfiArgCheck kVector{2, 1, 0, 0};
  // Depth 1 is the top of the stack, where the result lies. From here failures are collected in m
  // instead of raised, so that DropResult runs on each of these paths before the error leaves.
  // With nvar 1 a plain number is accepted as the vector.
  int32_t m = TryFetch(r, kVector, 1);
  if (m < 0 && r.rows != static_cast<uint32_t>(wf.nvar)) m = kMsgSizeMismatch;
  if (m < 0) m = CopyVectorInTry(dydx, 1, wf.nvar, r, kVector, true);
  DropResult(r);
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, f.blame);
}

// J must return n rows and n + 1 columns: column 0 holds the derivatives by x, columns 1 to n
// those by y[1] to y[n].
void CallJacobian(void* ctx, double x, const double* y, double* dfdx, double** dfdy) {
  auto& wf = *static_cast<WorksheetFunctions*>(ctx);
  EfiValue& jf = const_cast<EfiValue&>(*wf.J);
  const int32_t n = wf.nvar;
  PushPoint(x, y, n, jf.blame);
  Evaluate(jf);
  EfiValue r;
  ClearValue(r, jf.blame);
  static constexpr EfiArgCheck kMatrix{3, 1, 0, 0};
  int32_t m = TryFetch(r, kMatrix, 1);
  // The sum is taken in 64 bits, so the largest 32-bit row count cannot wrap to 0.
  if (m < 0 && (static_cast<uint64_t>(r.rows) + 1 != r.cols || r.rows != static_cast<uint32_t>(n)))
    m = kMsgSizeMismatch;
  if (m < 0) {
    const size_t stride = r.rows + r.padding;
    // The breaks below leave only the inner loop; testing m here ends the outer one as well.
    for (int32_t i = 0; i < n && m < 0; ++i) {
      if (Cb().EfiPollUserBreak(1)) {
        m = kMsgInterrupted;
        break;
      }
      for (int32_t j = 0; j <= n; ++j) {
        if (Cb().EfiPollUserBreak(1)) {
          m = kMsgInterrupted;
          break;
        }
        // For n = 2 without padding, i = 1 and j = 2 read element 1 + 2 * 2 = 5, which is stored
        // in dfdy[2][2].
        const double e = r.re[i + stride * j];
        if (!std::isfinite(e)) {
          m = kMsgFloatingPoint;
          break;
        }
        if (j == 0)
          dfdx[i + 1] = e;
        else
          dfdy[i + 1][j] = e;
      }
    }
  }
  DropResult(r);
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, jf.blame);
}

}  // namespace ode
