/*
 * Builds arrays with chosen lower bounds out of tracked blocks, and on top of them the 1-based
 * vectors and matrices of the pack. Each dimension has one block: pointer levels first, then a
 * single contiguous data block, with every stored pointer shifted back so that the caller's own
 * indices work directly. The Make functions allocate or resize through smartAlloc and smartRealloc
 * and turn a null result into a raised error; the FromData functions start from an emptied struct
 * and fill it. Whoever frees or resizes an array must repeat the element size and lower bounds it
 * was allocated with, since neither is stored in it.
 */
#include "packs/matrix/containers.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "packs/matrix/call.h"
#include "packs/matrix/messages.h"

namespace vornp2 {

namespace {

// Largest block smartAlloc asks for; sizes are checked against it in 64 bits
// before anything is allocated.
constexpr uint64_t kMaxBlockBytes = uint64_t{1} << 44;

// Pointer shifted by a signed byte count. The 1-based arrays keep pointers
// ahead of their blocks; integer arithmetic keeps that well defined.
inline void* Shift(void* p, int64_t bytes) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

// Both ends are inclusive: 1..3 has extent 3, and 5..4 has extent 0, which callers reject.
struct Range {
  int64_t lo, hi;
  int64_t extent() const { return hi - lo + 1; }
};

// Levels of an n-dimensional array: entries per level and entry size.
struct Layout {
  int n;
  Range r[5];
  // Running product of the extents, not the extent of one level: 1..3 by 1..4 gives 3 and 12.
  uint64_t entries[5];
  size_t entry_size[5];
};

// Fills entries and entry_size from the ranges. Extents must already be known to be at least 1,
// because a negative one would turn into a huge unsigned count. For 3 by 4 doubles it plans 24
// bytes of pointers and 96 bytes of data.
bool Plan(Layout* L, size_t element_size) {
  uint64_t count = 1;
  for (int k = 0; k < L->n; ++k) {
    if (!CheckedProduct(count, static_cast<uint64_t>(L->r[k].extent()), kMaxBlockBytes, &count))
      return false;
    L->entries[k] = count;
    L->entry_size[k] = k + 1 == L->n ? element_size : sizeof(void*);
    uint64_t bytes;
    if (!CheckedProduct(count, L->entry_size[k], kMaxBlockBytes, &bytes)) return false;
  }
  return true;
}

// All or nothing: when one level cannot be allocated, the levels before it are given back and the
// result is null.
void* AllocLayout(const Layout& L) {
  void* block[5] = {};
  for (int k = 0; k < L.n; ++k) {
    block[k] = TrackedAlloc(L.entries[k] * L.entry_size[k]);
    if (!block[k]) {
      for (int j = 0; j < k; ++j) TrackedFree(block[j]);
      return nullptr;
    }
  }
  // Wire each pointer level to the next, shifted by the next lower bound.
  for (int k = L.n - 2; k >= 0; --k) {
    void** ptr = static_cast<void**>(block[k]);
    int64_t next_extent = L.r[k + 1].extent();
    int64_t next_size = static_cast<int64_t>(L.entry_size[k + 1]);
    // For 1..3 by 1..4 doubles, entry 0 points 8 bytes ahead of the data and entry 1 points (4 -
    // 1) * 8 = 24 bytes into it, so a[2][1] lands on byte 32, right after the four values of row
    // 1.
    for (uint64_t e = 0; e < L.entries[k]; ++e)
      ptr[e] = Shift(block[k + 1],
                     (static_cast<int64_t>(e) * next_extent - L.r[k + 1].lo) * next_size);
  }
  return Shift(block[0], -L.r[0].lo * static_cast<int64_t>(L.entry_size[0]));
}

// Works without upper bounds, because the first entry of a level leads to the start of the next
// block once that level's shift is undone. The entry has to be read before its own block is freed.
void FreeLayout(void* array, const Layout& L) {
  void* level = array;
  for (int k = 0; k < L.n && level; ++k) {
    void* base = Shift(level, L.r[k].lo * static_cast<int64_t>(L.entry_size[k]));
    void* next = k + 1 < L.n ? *static_cast<void**>(base) : nullptr;
    TrackedFree(base);
    level = next;
  }
}

// The address of element (i1, ..., in) of an array.
void* ElementAt(void* array, int n, const int64_t* idx, size_t element_size) {
  // Indices are in the array's own bounds and are not checked.
  void* p = array;
  for (int k = 0; k + 1 < n; ++k) p = static_cast<void**>(p)[idx[k]];
  return Shift(p, idx[n - 1] * static_cast<int64_t>(element_size));
}

}  // namespace

// The variable arguments are n pairs of int, lower then upper bound; a wider integer type would be
// misread. Returns null for bad bounds, a zero element size, a size over the limit or no memory.
void* smartAlloc(size_t element_size, int n, ...) {
  if (n < 1 || n > 5) {
    std::fputs("smartAlloc: Bad number of dimensions.\n", stderr);
    return nullptr;
  }
  Layout L{};
  L.n = n;
  va_list ap;
  va_start(ap, n);
  for (int k = 0; k < n; ++k) {
    L.r[k].lo = va_arg(ap, int);
    L.r[k].hi = va_arg(ap, int);
  }
  va_end(ap);
  for (int k = 0; k < n; ++k)
    if (L.r[k].extent() < 1) {
      std::fputs("smartAlloc: Indices out of order.\n", stderr);
      return nullptr;
    }
  if (element_size == 0 || !Plan(&L, element_size)) return nullptr;
  return AllocLayout(L);
}

// Takes one lower bound per dimension, not the pairs that smartAlloc takes. Null is accepted and
// ignored.
void smartFree(void* array, size_t element_size, int n, ...) {
  if (!array) return;
  if (element_size == 0) {
    std::fputs("smartFree: Bad type size.\n", stderr);
    return;
  }
  if (n < 1 || n > 5) {
    std::fputs("smartFree: Bad number of dimensions.\n", stderr);
    return;
  }
  Layout L{};
  L.n = n;
  va_list ap;
  va_start(ap, n);
  for (int k = 0; k < n; ++k) L.r[k].lo = va_arg(ap, int);
  va_end(ap);
  for (int k = 0; k < n; ++k) L.entry_size[k] = k + 1 == n ? element_size : sizeof(void*);
  FreeLayout(array, L);
}

// The variable arguments are all old bound pairs, then all new ones, for one or two dimensions.
// Elements keep their indices, not their offsets. When null is returned the old array is still
// valid and still belongs to the caller.
void* smartRealloc(void* array, size_t element_size, int n, ...) {
  if (n < 1 || n > 2 || element_size == 0) return nullptr;
  Layout old_l{}, new_l{};
  old_l.n = new_l.n = n;
  va_list ap;
  va_start(ap, n);
  for (int k = 0; k < n; ++k) {
    old_l.r[k].lo = va_arg(ap, int);
    old_l.r[k].hi = va_arg(ap, int);
  }
  for (int k = 0; k < n; ++k) {
    new_l.r[k].lo = va_arg(ap, int);
    new_l.r[k].hi = va_arg(ap, int);
  }
  va_end(ap);
  for (int k = 0; k < n; ++k)
    if (new_l.r[k].extent() < 1 || old_l.r[k].extent() < 1) {
      std::fputs("smartAlloc: Indices out of order.\n", stderr);
      return nullptr;
    }
  // The old layout is planned too: its entry counts give the old byte size below, and FreeLayout
  // needs its entry sizes.
  if (!Plan(&old_l, element_size) || !Plan(&new_l, element_size)) return nullptr;
  // A null array makes this a plain allocation, yet the old bounds must still have passed the
  // checks above.
  if (!array) return AllocLayout(new_l);

  if (n == 1 && old_l.r[0].lo == new_l.r[0].lo) {
    // Same origin: grow the one block in place (or keep it), clear the tail.
    void* base = Shift(array, old_l.r[0].lo * static_cast<int64_t>(element_size));
    size_t old_bytes = old_l.entries[0] * element_size;
    size_t new_bytes = new_l.entries[0] * element_size;
    // Running out of memory here raises a call error; it does not return null as the other paths
    // do.
    void* grown = TrackedResize(base, new_bytes);
    if (new_bytes > old_bytes && grown == base) {
      // TrackedResize kept the block: it was already large enough.
      std::memset(Shift(grown, static_cast<int64_t>(old_bytes)), 0, new_bytes - old_bytes);
    } else if (new_bytes > old_bytes) {
      std::memset(Shift(grown, static_cast<int64_t>(old_bytes)), 0, new_bytes - old_bytes);
    } else if (new_bytes < old_bytes) {
      // Shrinking leaves the block at its full size and clears the surplus: going from 10 doubles
      // to 6 zeroes bytes 48 to 79.
      std::memset(Shift(grown, static_cast<int64_t>(new_bytes)), 0, old_bytes - new_bytes);
    }
    return Shift(grown, -new_l.r[0].lo * static_cast<int64_t>(element_size));
  }

  // The new array is complete before the old one is touched, so a failure loses nothing.
  void* fresh = AllocLayout(new_l);
  if (!fresh) return nullptr;
  // Copy the common index range element by element.
  int64_t lo[2], hi[2];
  // Old 1..3 and new 2..5 share 2..3. Ranges that do not meet give lo > hi, and nothing is copied.
  for (int k = 0; k < n; ++k) {
    lo[k] = std::max(old_l.r[k].lo, new_l.r[k].lo);
    hi[k] = std::min(old_l.r[k].hi, new_l.r[k].hi);
  }
  if (n == 1) {
    for (int64_t i = lo[0]; i <= hi[0]; ++i)
      std::memcpy(ElementAt(fresh, 1, &i, element_size), ElementAt(array, 1, &i, element_size),
                  element_size);
  } else {
    for (int64_t i = lo[0]; i <= hi[0]; ++i)
      for (int64_t j = lo[1]; j <= hi[1]; ++j) {
        int64_t idx[2] = {i, j};
        std::memcpy(ElementAt(fresh, 2, idx, element_size), ElementAt(array, 2, idx, element_size),
                    element_size);
      }
  }
  FreeLayout(array, old_l);
  return fresh;
}

namespace {

// Reuses the storage when the length is unchanged, leaving the old values in place, and otherwise
// resizes it, keeping the common elements. The current length and data must agree, so a struct has
// to be zeroed before its first use. The fields change only after the allocation has succeeded.
template <class T>
T* MakeVector(int32_t* length, T** data, int32_t* tag, int32_t n, int32_t new_tag) {
  if (n < 1) FailWithError(kMsgInvalidDimension);
  void* p;
  if (*data && *length != n)
    p = smartRealloc(*data, sizeof(T), 1, 1, *length, 1, n);
  else if (*data)
    p = *data;
  else
    p = smartAlloc(sizeof(T), 1, 1, n);
  if (!p) FailWithError(kMsgNoMemory);
  *data = static_cast<T*>(p);
  *length = n;
  *tag = new_tag;
  return *data;
}

// Any change of shape moves the matrix, even 2 by 3 to 3 by 2 with its equal element count, so row
// pointers taken earlier become invalid. Elements present in both shapes stay at their (i, j).
template <class T>
T** MakeMatrix(int32_t* rows, int32_t* cols, T*** row, int32_t r, int32_t c) {
  if (r < 1 || c < 1) FailWithError(kMsgInvalidDimension);
  void* p;
  if (*row && (*rows != r || *cols != c))
    p = smartRealloc(*row, sizeof(T), 2, 1, *rows, 1, *cols, 1, r, 1, c);
  else if (*row)
    p = *row;
  else
    p = smartAlloc(sizeof(T), 2, 1, r, 1, c);
  if (!p) FailWithError(kMsgNoMemory);
  *row = static_cast<T**>(p);
  *rows = r;
  *cols = c;
  return *row;
}

}  // namespace

// The returned pointer is 1-based: elements are d[1] to d[n], and d[0] lies ahead of the block.
double* MakeRealVector(RealVector* v, int32_t n, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  return MakeVector(&v->length, &v->data, &v->tag, n, tag);
}
Complex* MakeComplexVector(ComplexVector* v, int32_t n, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  return MakeVector(&v->length, &v->data, &v->tag, n, tag);
}
int32_t* MakeIndexVector(IndexVector* v, int32_t n, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  return MakeVector(&v->length, &v->data, &v->tag, n, tag);
}
double** MakeRealMatrix(RealMatrix* m, int32_t rows, int32_t cols) {
  if (!m) FailWithError(kMsgInternalNull);
  return MakeMatrix(&m->rows, &m->cols, &m->row, rows, cols);
}
Complex** MakeComplexMatrix(ComplexMatrix* m, int32_t rows, int32_t cols) {
  if (!m) FailWithError(kMsgInternalNull);
  return MakeMatrix(&m->rows, &m->cols, &m->row, rows, cols);
}

// The struct is emptied without freeing what it held; such a block stays tracked until the call's
// memory is released. That also lets *v arrive uninitialised. src counts from 0, so src[0] goes to
// d[1], and a null src copies nothing.
double* RealVectorFromData(RealVector* v, int32_t n, const double* src, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  *v = RealVector{};
  double* d = MakeRealVector(v, n, tag);
  if (src) std::memcpy(d + 1, src, static_cast<size_t>(n) * sizeof(double));
  return d;
}
Complex* ComplexVectorFromData(ComplexVector* v, int32_t n, const Complex* src, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  *v = ComplexVector{};
  Complex* d = MakeComplexVector(v, n, tag);
  if (src) std::memcpy(d + 1, src, static_cast<size_t>(n) * sizeof(Complex));
  return d;
}
int32_t* IndexVectorFromData(IndexVector* v, int32_t n, const int32_t* src, int32_t tag) {
  if (!v) FailWithError(kMsgInternalNull);
  *v = IndexVector{};
  int32_t* d = MakeIndexVector(v, n, tag);
  if (src) std::memcpy(d + 1, src, static_cast<size_t>(n) * sizeof(int32_t));
  return d;
}

double** RealMatrixFromData(RealMatrix* m, int32_t rows, int32_t cols, const double* src,
                            bool identity) {
  if (!m) FailWithError(kMsgInternalNull);
  *m = RealMatrix{};
  double** a = MakeRealMatrix(m, rows, cols);
  if (src) {
    // src holds the rows one after another: for 2 by 3, a[2][1] comes from src[3]. When src is
    // given, identity has no effect.
    for (int32_t i = 1; i <= rows; ++i)
      std::memcpy(&a[i][1], src + static_cast<size_t>(i - 1) * cols, static_cast<size_t>(cols) * sizeof(double));
  } else if (identity) {
    // Blocks arrive cleared; only the diagonal is written.
    for (int32_t i = 1; i <= std::min(rows, cols); ++i) a[i][i] = 1.0;
  }
  return a;
}

Complex** ComplexMatrixFromData(ComplexMatrix* m, int32_t rows, int32_t cols, const Complex* src,
                                bool identity) {
  if (!m) FailWithError(kMsgInternalNull);
  *m = ComplexMatrix{};
  Complex** a = MakeComplexMatrix(m, rows, cols);
  if (src) {
    for (int32_t i = 1; i <= rows; ++i)
      std::memcpy(&a[i][1], src + static_cast<size_t>(i - 1) * cols, static_cast<size_t>(cols) * sizeof(Complex));
  } else if (identity) {
    // A matrix that is not square gets ones up to its shorter side: 2 by 3 sets (1,1) and (2,2).
    for (int32_t i = 1; i <= std::min(rows, cols); ++i) a[i][i] = {1.0, 0.0};
  }
  return a;
}

// The lower bound 1 matches the one used by MakeVector. Emptying the struct afterwards makes a
// second free harmless.
void FreeRealVector(RealVector* v) {
  if (!v) return;
  smartFree(v->data, sizeof(double), 1, 1);
  *v = RealVector{};
}
void FreeComplexVector(ComplexVector* v) {
  if (!v) return;
  smartFree(v->data, sizeof(Complex), 1, 1);
  *v = ComplexVector{};
}
void FreeIndexVector(IndexVector* v) {
  if (!v) return;
  smartFree(v->data, sizeof(int32_t), 1, 1);
  *v = IndexVector{};
}
// Two lower bounds are passed because both the row pointer block and the data block go back.
void FreeRealMatrix(RealMatrix* m) {
  if (!m) return;
  smartFree(m->row, sizeof(double), 2, 1, 1);
  *m = RealMatrix{};
}
void FreeComplexMatrix(ComplexMatrix* m) {
  if (!m) return;
  smartFree(m->row, sizeof(Complex), 2, 1, 1);
  *m = ComplexMatrix{};
}

// Values of one column lie a whole row apart in memory, so they are gathered one by one.
void RealMatrixColumn(const RealMatrix& a, int32_t j, RealVector* out) {
  if (!a.row || !out) FailWithError(kMsgInternalNull);
  if (j < 1 || j > a.cols) FailWithError(kMsgIndexOutOfBounds);
  double* d = RealVectorFromData(out, a.rows, nullptr);
  for (int32_t i = 1; i <= a.rows; ++i) d[i] = a.row[i][j];
}

// out must not be a itself: emptying it would wipe the fields of a before the loop reads them.
void TransposeRealMatrix(const RealMatrix& a, RealMatrix* out) {
  if (!a.row || !out) FailWithError(kMsgInternalNull);
  double** t = RealMatrixFromData(out, a.cols, a.rows, nullptr);
  for (int32_t i = 1; i <= a.rows; ++i)
    for (int32_t j = 1; j <= a.cols; ++j) t[j][i] = a.row[i][j];
}

void CopyRealMatrix(const RealMatrix& a, RealMatrix* out) {
  if (!a.row || !out) FailWithError(kMsgInternalNull);
  // One copy source suffices because the rows lie back to back from element (1,1); a matrix with
  // separately allocated rows would not work here.
  RealMatrixFromData(out, a.rows, a.cols, &a.row[1][1]);
}

void CopyComplexMatrix(const ComplexMatrix& a, ComplexMatrix* out) {
  if (!a.row || !out) FailWithError(kMsgInternalNull);
  ComplexMatrixFromData(out, a.rows, a.cols, &a.row[1][1]);
}

// Squares are summed without scaling: 3 and 4 give the root of 25, which is 5.
double EuclideanLength(const RealVector& v) {
  if (!v.data) FailWithError(kMsgInternalNull);
  double s = 0;
  for (int32_t i = 1; i <= v.length; ++i) s += v.data[i] * v.data[i];
  return std::sqrt(s);
}

void ZeroColumnFrom(RealMatrix* m, int32_t col, int32_t from_row) {
  if (!m || !m->row) FailWithError(kMsgInternalNull);
  if (col < 1 || col > m->cols) FailWithError(kMsgIndexOutOfBounds);
  // A from_row below 1 means the whole column, and one past the last row clears nothing. With 4
  // rows and from_row 3, rows 3 and 4 are cleared.
  for (int32_t i = std::max(from_row, 1); i <= m->rows; ++i) m->row[i][col] = 0.0;
}

void RealToComplexVector(const RealVector& v, ComplexVector* out) {
  if (!v.data || !out) FailWithError(kMsgInternalNull);
  // The tag of the source vector is carried over to the result.
  Complex* d = ComplexVectorFromData(out, v.length, nullptr, v.tag);
  for (int32_t i = 1; i <= v.length; ++i) d[i] = {v.data[i], 0.0};
}

void RealToComplexMatrix(const RealMatrix& a, ComplexMatrix* out) {
  if (!a.row || !out) FailWithError(kMsgInternalNull);
  Complex** c = ComplexMatrixFromData(out, a.rows, a.cols, nullptr);
  for (int32_t i = 1; i <= a.rows; ++i)
    for (int32_t j = 1; j <= a.cols; ++j) c[i][j] = {a.row[i][j], 0.0};
}

// The column index comes first, a[c][r], unlike the row-first matrices above, so each column is
// contiguous. Bounds are inclusive, and any null from smartAlloc, reversed bounds included, is
// raised as kMsgNoMemory.
double** ColumnArray(int32_t c1, int32_t c2, int32_t r1, int32_t r2) {
  void* p = smartAlloc(sizeof(double), 2, c1, c2, r1, r2);
  if (!p) FailWithError(kMsgNoMemory);
  return static_cast<double**>(p);
}

// c1 and r1 must be the lower bounds given to ColumnArray.
void FreeColumnArray(double** a, int32_t c1, int32_t r1) { smartFree(a, sizeof(double), 2, c1, r1); }

}  // namespace vornp2
