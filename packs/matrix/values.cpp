/*
 * Copies numbers between the engine's 0-based column-major arrays and the 1-based numerics
 * containers, and hands results to the engine. The To... functions fill a container from an
 * argument. The container Store... functions go through BeginArray, which records shape, kind and
 * domain in g_result and allocates its blocks, then copy the data and free the container.
 * StoreResult pushes the value and gives the blocks away; until then g_result owns them, and a
 * failing call must release them. All calls share these globals.
 */
#include "packs/matrix/values.h"

#include <cmath>
#include <cstring>

#include "packs/matrix/call.h"
#include "packs/matrix/messages.h"

namespace vornp2 {

EfiValue g_args[kMaxArguments];
EfiValue g_result;
int32_t g_result_kind = 0, g_result_domain = 0;

namespace {

const EfiCallbackTable& Cb() { return *g_engine.cb; }

// Largest data block of one result part: 2^31 elements.
constexpr uint64_t kMaxResultBytes = (uint64_t{1} << 31) * 8;

}  // namespace

// Result blocks are not tracked; a failing call gives them back here.
void ReleaseResultOnError() { ReleaseResultBlocks(&g_result); }

// The caller sets v->rows and v->cols first. v->re and v->im must be null, point at v's own scalar
// fields, or hold blocks from EfiAllocate, because old blocks are released here.
void AllocResultArray(EfiValue* v, int32_t kind, int32_t domain) {
  if (kind == kKindScalar) {
    v->byte_size = 0;
    return;
  }
  uint64_t size = 0;
  if (kind == kKindVector) {
    if (v->rows <= 0) RaiseCallError(kMsgRowDims);
    // Needs no overflow check: an int32_t row count times 8 stays below 2^34.
    size = uint64_t(v->rows) * 8;
  } else {
    if (v->cols <= 0) RaiseCallError(kMsgColumnDims);
    if (v->rows <= 0) RaiseCallError(kMsgRowDims);
    // Bounds each part on its own: 65536 x 65536 elements would need 2^35 bytes, over the 2^34
    // limit.
    if (!CheckedProduct(uint64_t(v->rows) * 8, uint64_t(v->cols), kMaxResultBytes, &size))
      RaiseCallError(kMsgSizeTooLarge);
  }
  // Must come before byte_size changes, since the old blocks are freed with their old size.
  ReleaseResultBlocks(v);
  v->re = static_cast<double*>(Cb().EfiAllocate(size));
  if (!v->re) RaiseCallError(kMsgNoMemory);
  v->byte_size = size;
  if (domain == kDomainComplex) {
    v->im = static_cast<double*>(Cb().EfiAllocate(size));
    if (!v->im) RaiseCallError(kMsgNoMemory);  // the real block goes back on the error path
  }
  v->pages = 1;
  v->padding = 0;
  if (kind == kKindVector) v->cols = 1;
}

void ReleaseResultBlocks(EfiValue* v) {
  if (!g_engine.cb) return;
  // A part may point at the value's own scalar field, which did not come from the allocator.
  // Nulling both pointers afterwards makes a second release harmless.
  if (v->re && v->re != &v->scalar_re) Cb().EfiFree(v->re, v->byte_size);
  if (v->im && v->im != &v->scalar_im) Cb().EfiFree(v->im, v->byte_size);
  v->re = v->im = nullptr;
}

void StoreResult(EfiValue* v, int32_t kind, int32_t domain) {
  if (kind == kKindScalar) {
    // Examples: 0+3i is pushed as imaginary 3, 2+3i as complex, and 2+0i as real 2.
    if (domain == kDomainComplex && v->scalar_re == 0)
      Cb().EfiPushImaginary(v->scalar_im);
    else if (domain == kDomainComplex && v->scalar_im != 0)
      Cb().EfiPushComplex(v->scalar_re, v->scalar_im);
    else
      Cb().EfiPushReal(v->scalar_re);
    return;
  }
  if (kind == kKindVector) v->cols = 1;
  // Drops the imaginary block when the result was allocated as complex but its domain is now real.
  if (domain != kDomainComplex && v->im) {
    Cb().EfiFree(v->im, v->byte_size);
    v->im = nullptr;
  }
  if (!v->re && !v->im) RaiseCallError(kMsgNullPointer);
  v->pages = 1;
  uint32_t flags = EfiFlagFreeable | EfiFlagArray | (v->re ? uint32_t{EfiFlagReal} : 0u) | (v->im ? uint32_t{EfiFlagImag} : 0u);
  // Local copies let v's pointers be cleared before the hand-over, so a later release cannot free
  // blocks the engine holds.
  double* re = v->re;
  double* im = v->im;
  // The engine owns the blocks from here on.
  v->re = v->im = nullptr;
  Cb().EfiPushReal(0.0);
  Cb().EfiMakeArray(flags, re, im, v->byte_size, static_cast<uint32_t>(v->rows),
                    static_cast<uint32_t>(v->cols));
}

// An argument without a real block gives zeros. Polling on every third element keeps a long copy
// interruptible.
void ToRealVector(const EfiValue& v, RealVector* out) {
  double* d = RealVectorFromData(out, v.rows, nullptr);
  for (int32_t i = 1; i <= v.rows; ++i) {
    if (i % 3 == 0) PollInterrupt();
    d[i] = v.re ? v.re[i - 1] : 0.0;
  }
}

void ToComplexVector(const EfiValue& v, ComplexVector* out) {
  Complex* d = ComplexVectorFromData(out, v.rows, nullptr);
  for (int32_t i = 1; i <= v.rows; ++i) {
    if (i % 3 == 0) PollInterrupt();
    d[i] = {v.re ? v.re[i - 1] : 0.0, v.im ? v.im[i - 1] : 0.0};
  }
}

void ToRealMatrix(const EfiValue& v, RealMatrix* out) {
  double** a = RealMatrixFromData(out, v.rows, v.cols, nullptr);
  for (int32_t i = 1; i <= v.rows; ++i) {
    PollInterrupt();
    // Without a real block the rows stay as RealMatrixFromData made them.
    if (!v.re) continue;
    for (int32_t j = 1; j <= v.cols; ++j) a[i][j] = v.re[ElementIndex(v, i - 1, j - 1)];
  }
}

void ToComplexMatrix(const EfiValue& v, ComplexMatrix* out) {
  Complex** a = ComplexMatrixFromData(out, v.rows, v.cols, nullptr);
  for (int32_t i = 1; i <= v.rows; ++i) {
    PollInterrupt();
    for (int32_t j = 1; j <= v.cols; ++j) {
      size_t k = ElementIndex(v, i - 1, j - 1);
      a[i][j] = {v.re ? v.re[k] : 0.0, v.im ? v.im[k] : 0.0};
    }
  }
}

namespace {

// Shape goes in first because AllocResultArray reads it; an empty container therefore raises a
// dimension error here.
void BeginArray(int32_t kind, int32_t domain, int32_t rows, int32_t cols) {
  g_result.rows = rows;
  g_result.cols = cols;
  g_result_kind = kind;
  g_result_domain = domain;
  AllocResultArray(&g_result, kind, domain);
}

// Copies a container's columns into the result from column `col0` on.
void PutReal(const RealMatrix& m, int32_t row0, int32_t col0) {
  // The stride is the height of the whole result, not of m. Stacking one row under two gives ld =
  // 3 and row0 = 2, so its first two elements land at 2 and 5.
  size_t ld = static_cast<size_t>(g_result.rows);
  for (int32_t i = 1; i <= m.rows; ++i) {
    PollInterrupt();
    for (int32_t j = 1; j <= m.cols; ++j)
      g_result.re[size_t(row0 + i - 1) + ld * size_t(col0 + j - 1)] = m.row[i][j];
  }
}

void PutComplex(const ComplexMatrix& m, int32_t col0) {
  size_t ld = static_cast<size_t>(g_result.rows);
  for (int32_t i = 1; i <= m.rows; ++i) {
    PollInterrupt();
    for (int32_t j = 1; j <= m.cols; ++j) {
      size_t k = size_t(i - 1) + ld * size_t(col0 + j - 1);
      g_result.re[k] = m.row[i][j].re;
      g_result.im[k] = m.row[i][j].im;
    }
  }
}

}  // namespace

void StoreRealVector(RealVector* v) {
  BeginArray(kKindVector, kDomainReal, v->length, 1);
  for (int32_t i = 1; i <= v->length; ++i) {
    if (i % 3 == 0) PollInterrupt();
    g_result.re[i - 1] = v->data[i];
  }
  FreeRealVector(v);
}

void StoreComplexVector(ComplexVector* v) {
  BeginArray(kKindVector, kDomainComplex, v->length, 1);
  for (int32_t i = 1; i <= v->length; ++i) {
    if (i % 3 == 0) PollInterrupt();
    g_result.re[i - 1] = v->data[i].re;
    g_result.im[i - 1] = v->data[i].im;
  }
  FreeComplexVector(v);
}

void StoreRealMatrix(RealMatrix* m) {
  BeginArray(kKindMatrix, kDomainReal, m->rows, m->cols);
  PutReal(*m, 0, 0);
  FreeRealMatrix(m);
}

void StoreComplexMatrix(ComplexMatrix* m) {
  BeginArray(kKindMatrix, kDomainComplex, m->rows, m->cols);
  PutComplex(*m, 0);
  FreeComplexMatrix(m);
}

// Both parts must have the same number of rows, as the height comes from a. With two 2 x 2 parts,
// b starts at element 0 + 2 * 2 = 4.
void StoreSideBySide(RealMatrix* a, RealMatrix* b) {
  BeginArray(kKindMatrix, kDomainReal, a->rows, a->cols + b->cols);
  PutReal(*a, 0, 0);
  PutReal(*b, 0, a->cols);
  FreeRealMatrix(a);
  FreeRealMatrix(b);
}

// Widths must match here, since the column count comes from a.
void StoreStacked(RealMatrix* a, RealMatrix* b) {
  BeginArray(kKindMatrix, kDomainReal, a->rows + b->rows, a->cols);
  PutReal(*a, 0, 0);
  PutReal(*b, a->rows, 0);
  FreeRealMatrix(a);
  FreeRealMatrix(b);
}

// All three need a's row count. For 3 x 3 parts the starting columns are 0, 3 and 6.
void StoreThreeComplex(ComplexMatrix* a, ComplexMatrix* b, ComplexMatrix* c) {
  BeginArray(kKindMatrix, kDomainComplex, a->rows, a->cols + b->cols + c->cols);
  PutComplex(*a, 0);
  PutComplex(*b, a->cols);
  PutComplex(*c, a->cols + b->cols);
  FreeComplexMatrix(a);
  FreeComplexMatrix(b);
  FreeComplexMatrix(c);
}

void ClearScalarResult() {
  ReleaseResultBlocks(&g_result);
  g_result.rows = g_result.cols = g_result.pages = 0;
  // Also covers the case where ReleaseResultBlocks returned early without an engine table and left
  // the pointers set.
  g_result.re = g_result.im = nullptr;
  g_result.scalar_re = g_result.scalar_im = 0;
  g_result_kind = kKindScalar;
  g_result_domain = kDomainReal;
}

}  // namespace vornp2
