/*
 * Moves numbers between engine values and the solvers' work arrays, and evaluates worksheet
 * functions for the solvers. An evaluation pushes x and y, calls the function, fetches the result
 * from the top of the stack, checks and copies it, and drops it. Failures found from the fetch
 * onwards travel as message numbers, with -1 for none, so that the result is dropped before
 * anything is raised. The callback table in g_engine must be set before any of this runs.
 */
#include "packs/ode/efi_glue.h"

#include <cmath>
#include <limits>

#include "packs/ode/call_memory.h"
#include "packs/ode/ode_error.h"
#include "platform/base/fpenv.h"

namespace ode {

// Filled afresh for each call by RunFunction, which fetches and checks every argument before the
// handler reads them.
EfiValue g_args[kMaxArguments];
int32_t g_arg_count = 0;

namespace {

const EfiCallbackTable& Cb() { return *g_engine.cb; }

constexpr EfiResultSpec kVectorResult{kit::kVector, kit::kReal}, kScalarResult{kit::kScalar, kit::kReal};
constexpr EfiArgCheck kRealVector{kit::kVector, kit::kReal, kit::kAnySign, 0};
constexpr EfiArgCheck kRealMatrix{kit::kMatrix, kit::kReal, kit::kAnySign, 0};

// Copies min(rows, hi - lo + 1) elements, polling before each; returns the
// first failure (-1 when none). `finite` refuses NaN and infinite elements
// (a worksheet function's result).
int32_t CopyVectorInTry(double* work, int64_t lo, int64_t hi, const EfiValue& v,
                        const EfiArgCheck& c, bool finite) {
  // The shorter of the two lengths wins, so neither the value nor the work array is overrun; an
  // empty range copies nothing.
  const int64_t count = std::min<int64_t>(v.rows, hi - lo + 1);
  bool nonzero = false, differ = false;
  for (int64_t i = 0; i < count; ++i) {
    if (Cb().EfiPollUserBreak(1)) return kMsgInterrupted;
    const double e = v.re[i];
    if (finite && !std::isfinite(e)) return kMsgFloatingPoint;
    work[lo + i] = e;
    // The element is already stored when its own rule is tested, so after a failure the work array
    // is partly filled.
    const int32_t m = kit::CheckElement(c, e);
    if (m >= 0) return m;
    if (e != 0.0) nonzero = true;
    // Comparing with the first element is enough: if none differs from it, all are equal.
    if (e != v.re[0]) differ = true;
  }
  // Rules about the vector as a whole can be judged only after the last element.
  return kit::CheckElements(c, nonzero, differ);
}

// Pushes (x, y[1..n]) as the arguments of a worksheet function.
void PushPoint(double x, const double* y, int32_t n, void* blame) {
  EfiValue xv, yv;
  ClearValue(xv, blame);
  ClearValue(yv, blame);
  xv.scalar_re = x;
  yv.rows = n;
  // The block for y is obtained before anything is pushed, so a failed allocation leaves the stack
  // as it was. An n of 0 is refused here too, as a vector without rows.
  AllocResultArray(yv, kVectorResult);
  CopyVectorOut(y, 1, n, yv);
  // x goes first and y second, which leaves y on top as the last argument.
  StoreResult(xv, kScalarResult);
  StoreResult(yv, kVectorResult);
}

// The engine evaluates with every exception masked; what it computed is
// checked here (a non-finite element is this pack's floating-point error).
void Evaluate(EfiValue& f) {
  int32_t status;
  {
    // The inner scope ends before the status is examined, so an error is raised only after
    // engine_settings has been destroyed.
    parvane::fp::MaskedCallOut engine_settings;
    Cb().EfiCallFunction(&f.function);
    status = Cb().EfiCallStatus(0);
  }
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

// Works out the element count from the extents that the kind uses, then allocates one block, or
// two for complex results. A scalar needs no block, and an unlisted kind returns with the value
// untouched.
void AllocResultArray(EfiValue& v, const EfiResultSpec& spec) {
  if (spec.kind == kit::kScalar) {
    v.byte_size = 0;
    return;
  }
  uint64_t elements = 0;
  const auto rows = static_cast<uint64_t>(v.rows), cols = static_cast<uint64_t>(v.cols),
             pages = static_cast<uint64_t>(v.pages);
  // Tells whether a * b fits in 64 bits without computing it; the test for zero avoids a division
  // by zero.
  auto fits = [](uint64_t a, uint64_t b) { return b == 0 || a <= std::numeric_limits<uint64_t>::max() / b; };
  if (spec.kind == kit::kVector) {
    elements = rows;
  } else if (spec.kind == kit::kMatrix) {
    if (cols == 0) RaiseEfiError(kMsgColumnDims, v.blame);
    if (!fits(rows, cols)) RaiseEfiError(kMsgNoMemory, v.blame);
    elements = rows * cols;
  } else if (spec.kind == kit::kThreeExtents) {
    if (pages == 0) RaiseEfiError(kMsgTensorDims, v.blame);
    if (cols == 0) RaiseEfiError(kMsgColumnDims, v.blame);
    if (!fits(rows, cols) || !fits(rows * cols, pages)) RaiseEfiError(kMsgNoMemory, v.blame);
    elements = rows * cols * pages;
  } else {
    return;
  }
  // Zero columns or pages were refused above, so a zero product here means zero rows.
  if (elements == 0) RaiseEfiError(kMsgRowDims, v.blame);
  if (elements > std::numeric_limits<size_t>::max() / 8u) RaiseEfiError(kMsgNoMemory, v.blame);
  // A real 3 x 4 matrix has 12 elements and takes 96 bytes.
  const size_t size = static_cast<size_t>(elements) * 8u;
  v.re = static_cast<double*>(Cb().EfiAllocate(size));
  if (!v.re) RaiseEfiError(kMsgNoMemory, v.blame);
  if (spec.domain == kit::kComplex) {
    v.im = static_cast<double*>(Cb().EfiAllocate(size));
    if (!v.im) {
      // Raising leaves the function, so the real block must be given back first, and the pointer
      // cleared so that nobody frees it again.
      Cb().EfiFree(v.re, size);
      v.re = nullptr;
      RaiseEfiError(kMsgNoMemory, v.blame);
    }
  }
  // This is the size of one block, not of both together; ReleaseFetched passes it once for each
  // block.
  v.byte_size = size;
  v.padding = 0;
  if (spec.kind == kit::kVector || spec.kind == kit::kMatrix) v.pages = 1;
  if (spec.kind == kit::kVector) v.cols = 1;
}

void StoreResult(EfiValue& v, const EfiResultSpec& spec) {
  const EfiCallbackTable& cb = Cb();
  if (spec.kind == kit::kScalar) {
    // A complex scalar goes out in its simplest form: 0+2i as imaginary, 3+0i as real, 3+2i as
    // complex. Zero in both parts meets the first test and is pushed as imaginary.
    if (spec.domain == kit::kComplex && v.scalar_re == 0.0)
      cb.EfiPushImaginary(v.scalar_im);
    else if (spec.domain == kit::kComplex && v.scalar_im == 0.0)
      cb.EfiPushReal(v.scalar_re);
    else if (spec.domain == kit::kComplex)
      cb.EfiPushComplex(v.scalar_re, v.scalar_im);
    else
      cb.EfiPushReal(v.scalar_re);
    return;
  }
  if (spec.kind != kit::kVector && spec.kind != kit::kMatrix) return;
  if (spec.kind == kit::kVector) v.cols = 1;
  // Clearing im keeps the imaginary flag out of the EfiMakeArray call for a real result.
  if (spec.domain != kit::kComplex) v.im = nullptr;
  if (!v.re && !v.im) RaiseEfiError(kMsgNullPointer, v.blame);
  v.pages = 1;
  cb.EfiPushReal(0.0);
  cb.EfiMakeArray(EfiFlagFreeable | EfiFlagArray | (v.re ? EfiFlagReal : 0u) | (v.im ? EfiFlagImag : 0u),
                  v.re, v.im, v.byte_size, static_cast<uint32_t>(v.rows), static_cast<uint32_t>(v.cols));
}

// Does nothing for a value the engine does not own. Clearing the fields and the ownership flag
// makes a second call harmless, but also loses the extents, so callers must read rows and cols
// beforehand.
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
  // An interrupt concerns the whole call and carries no blame; other failures point at the
  // argument.
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, v.blame);
}

void CopyVectorOut(const double* work, int64_t lo, int64_t hi, EfiValue& v) {
  const int64_t count = std::min<int64_t>(v.rows, hi - lo + 1);
  for (int64_t i = 0; i < count; ++i) v.re[i] = work[lo + i];
}

void CopyMatrixIn(double** work, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi, const EfiValue& v,
                  const EfiArgCheck& c) {
  // Indexed by the sign rule. Entry 0 is -1, the same value that means no rule was broken.
  static constexpr int32_t kMatrixSign[5] = {-1, kMsgMatAllGe0, kMsgMatAllGt0, kMsgMatAllLe0, kMsgMatAllLt0};
  const int64_t rows = std::min<int64_t>(v.rows, rhi - rlo + 1);
  const int64_t cols = std::min<int64_t>(v.cols, chi - clo + 1);
  bool nonzero = false, differ = false;
  int32_t broken = -1;
  // A broken rule ends both loops and is raised after them, ahead of the rules on the whole
  // matrix.
  for (int64_t i = 0; i < rows && broken < 0; ++i) {
    PollInterrupt();
    for (int64_t j = 0; j < cols; ++j) {
      PollInterrupt();
      const double e = v.re[kit::ElementIndex(v, static_cast<size_t>(i), static_cast<size_t>(j))];
      work[rlo + i][clo + j] = e;
      if (kit::BreaksSignRule(c.sign_rule, e)) {
        broken = kMatrixSign[c.sign_rule];
        break;
      }
      if (e != 0.0) nonzero = true;
      if (e != v.re[0]) differ = true;
    }
  }
  if (broken >= 0) RaiseEfiError(broken, v.blame);
  if ((c.extra & kit::kOneNonzero) && !nonzero) RaiseEfiError(kMsgMatOneNonzero, v.blame);
  if ((c.extra & kit::kNotAllEqual) && !differ) RaiseEfiError(kMsgInvalidArray, v.blame);
}

// The result is stored column by column while the work matrix is addressed by row: with 3 rows,
// the element at i = 1, j = 2 goes to re[7]. The stride is v.rows alone, which matches the zero
// padding set by AllocResultArray.
void CopyMatrixOut(double* const* work, int64_t rlo, int64_t rhi, int64_t clo, int64_t chi, EfiValue& v) {
  const int64_t rows = std::min<int64_t>(v.rows, rhi - rlo + 1);
  const int64_t cols = std::min<int64_t>(v.cols, chi - clo + 1);
  for (int64_t j = 0; j < cols; ++j)
    for (int64_t i = 0; i < rows; ++i) v.re[i + static_cast<int64_t>(v.rows) * j] = work[rlo + i][clo + j];
}


namespace {

// Evaluates fn at (x, in[1..in_len]) and copies its real-vector result into
// out[1..out_len]; a result of another length is refused with "array size
// mismatch". out_len < 0 takes any length, copies nothing and leaves the
// length in *rows. Returns the first failure (-1 when none); a non-finite
// element is kMsgFloatingPoint.
int32_t EvaluateVector(const EfiValue& fn_arg, double x, const double* in, int32_t in_len, double* out,
                       int32_t out_len, int32_t* rows = nullptr) {
  EfiValue& fn = const_cast<EfiValue&>(fn_arg);
  PushPoint(x, in, in_len, fn.blame);
  Evaluate(fn);
  EfiValue r;
  ClearValue(r, fn.blame);
  int32_t m = TryFetch(r, kRealVector, 1);
  // The length is read before DropResult, which may zero r.rows. If the fetch failed, the other
  // branch runs, but both of its tests are skipped and the fetch's message is kept.
  if (m < 0 && out_len < 0) {
    *rows = r.rows;
  } else {
    if (m < 0 && r.rows != out_len) m = kMsgSizeMismatch;
    if (m < 0) m = CopyVectorInTry(out, 1, out_len, r, kRealVector, true);
  }
  DropResult(r);
  return m;
}

void RaiseFor(int32_t m, const EfiValue& fn) {
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, fn.blame);
}

}  // namespace

void CallDerivative(void* ctx, double x, const double* y, double* dydx) {
  auto& wf = *static_cast<WorksheetFunctions*>(ctx);
  RaiseFor(EvaluateVector(*wf.F, x, y, wf.nvar, dydx, wf.nvar), *wf.F);
}

bool TryDerivative(void* ctx, double x, const double* y, double* dydx) {
  auto& wf = *static_cast<WorksheetFunctions*>(ctx);
  const int32_t m = EvaluateVector(*wf.F, x, y, wf.nvar, dydx, wf.nvar);
  // Only a non-finite element becomes false; an interrupt, a wrong length or a failed fetch still
  // raises. On false, dydx may already hold some new elements.
  if (m == kMsgFloatingPoint) return false;
  RaiseFor(m, *wf.F);
  return true;
}

void CallLoad(WorksheetFunctions& wf, double x, const double* v, double* y) {
  RaiseFor(EvaluateVector(*wf.load, x, v, wf.load_length, y, wf.nvar), *wf.load);
}

void CallLoad1(WorksheetFunctions& wf, double x, const double* v, double* y) {
  const EfiValue* load = wf.load;
  const int32_t length = wf.load_length;
  // CallLoad reads both the function and its length from wf, so the two must be swapped together.
  wf.load = wf.L1;
  wf.load_length = wf.n1;
  CallLoad(wf, x, v, y);
  wf.load = load;
  wf.load_length = length;
}

void CallLoad2(WorksheetFunctions& wf, double x, const double* v, double* y) {
  const EfiValue* load = wf.load;
  const int32_t length = wf.load_length;
  wf.load = wf.L2;
  wf.load_length = wf.n2;
  CallLoad(wf, x, v, y);
  wf.load = load;
  wf.load_length = length;
}

void CallScore(WorksheetFunctions& wf, double x, const double* y, double* f) {
  RaiseFor(EvaluateVector(*wf.S, x, y, wf.nvar, f, wf.score_length), *wf.S);
}

int32_t ProbeLoadLength(WorksheetFunctions& wf, double x, const double* v) {
  int32_t rows = 0;
  // The -1 asks for the length alone, so the null output pointer is never written through.
  RaiseFor(EvaluateVector(*wf.load, x, v, wf.load_length, nullptr, -1, &rows), *wf.load);
  return rows;
}

void CallJacobian(void* ctx, double x, const double* y, double* dfdx, double** dfdy) {
  auto& wf = *static_cast<WorksheetFunctions*>(ctx);
  EfiValue& jf = const_cast<EfiValue&>(*wf.J);
  const int32_t n = wf.nvar;
  PushPoint(x, y, n, jf.blame);
  Evaluate(jf);
  EfiValue r;
  ClearValue(r, jf.blame);
  int32_t m = TryFetch(r, kRealMatrix, 1);
  // The result must have n rows and n + 1 columns: df/dx first, then one column per y. The sum is
  // taken in 64 bits so that it cannot overflow.
  if (m < 0 && (static_cast<int64_t>(r.rows) + 1 != r.cols || r.rows != n))
    m = kMsgSizeMismatch;
  if (m < 0) {
    // Columns may be padded, so stepping to the next one takes the rows plus the padding.
    const size_t stride = static_cast<size_t>(r.rows) + r.padding;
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
        // For n = 2 without padding, i = 1 and j = 2 read re[5] into dfdy[2][2], while j = 0 reads
        // re[1] into dfdx[2].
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
  // The inner breaks leave m set, which also stops the outer loop, so every outcome passes through
  // this drop before raising.
  DropResult(r);
  if (m == kMsgInterrupted) RaiseCallError(m);
  if (m >= 0) RaiseEfiError(m, jf.blame);
}

}  // namespace ode
