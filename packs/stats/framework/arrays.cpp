/*
 * Provides the memory, conversion and polling helpers that the numerical code rests on. Requests
 * for memory go through the bridge's allocator, so g_bridge must be set before anything is
 * allocated or freed. Work vectors and matrices are indexed from a caller's lower bound and must
 * be freed with the bounds they were allocated with, while result arrays start at 0 and carry
 * their own size. The allocation functions that return int give 1 for success and 0 for failure.
 */
#include "packs/stats/framework/arrays.h"

#include <cmath>
#include <cstring>

#include "platform/base/clock.h"

namespace vornp1 {

// While this is null, Allocate returns null and Free does nothing.
const BridgeTable* g_bridge = nullptr;
HMODULE g_module = nullptr;

namespace {

// Sizes are checked in 64-bit arithmetic before anything is asked for; the
// engine's allocator takes a size_t, so nothing may wrap on the way.
constexpr uint64_t kMaxBytes = uint64_t(1) << 46;

// Tick count, in milliseconds, at which PollUserInterrupt last got past its time limit.
uint32_t g_last_question = 0;

// A pointer that addresses element `lo` at block + 1 (one spare ahead).
template <typename T>
T* Offset(T* block, int32_t lo) {
  // Worked out on integers because the shifted pointer may lie outside the block, where pointer
  // arithmetic is undefined. For doubles and lo = 5 the result is block + 1 less 40 bytes, so v[5]
  // is block[1].
  return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(block + 1) -
                              static_cast<intptr_t>(lo) * static_cast<intptr_t>(sizeof(T)));
}
template <typename T>
T* Base(T* v, int32_t lo) {
  // Exact inverse of Offset: v moved up by lo elements is block + 1, and one less is the block the
  // allocator returned.
  return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(v) +
                              static_cast<intptr_t>(lo) * static_cast<intptr_t>(sizeof(T))) - 1;
}

template <typename T>
int AllocWorkVector(T** out, int32_t lo, int32_t hi) {
  *out = nullptr;
  if (hi < lo) return 0;
  // The element count plus one spare, widened first because hi - lo can exceed 32 bits. Bounds 1
  // to 10 ask for 11 elements, and v[1] to v[10] are block[1] to block[10].
  uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 2;
  T* block = static_cast<T*>(Allocate(n * sizeof(T)));
  if (!block) return 0;
  *out = Offset(block, lo);
  return 1;
}

template <typename T>
void FreeWorkVector(T*& v, int32_t lo) {
  // lo must be the value used for allocation, or Base yields an address the allocator did not hand
  // out.
  if (v) Free(Base(v, lo));
  v = nullptr;
}

// Allocation and release both call this to choose the matrix layout, which is recorded nowhere
// else. Different bounds at release could pick the other branch and free the wrong blocks.
bool ContiguousLayout(int32_t rl, int32_t rh, int32_t cl, int32_t ch) {
  uint64_t rows = static_cast<uint64_t>(static_cast<int64_t>(rh) - rl + 1);
  uint64_t cols = static_cast<uint64_t>(static_cast<int64_t>(ch) - cl + 1);
  return rows * cols + 1 < kContiguousLimit;
}

}  // namespace

void* Allocate(uint64_t bytes) {
  // Zero bytes count as a failure, so callers deal with empty sizes before they come here.
  if (!g_bridge || !g_bridge->TabulonAllocate || bytes == 0 || bytes > kMaxBytes) return nullptr;
  return g_bridge->TabulonAllocate(static_cast<size_t>(bytes));
}

void Free(void* block) {
  if (block && g_bridge && g_bridge->TabulonFree) g_bridge->TabulonFree(block);
}

int AllocIntVector(int32_t** out, int32_t lo, int32_t hi) { return AllocWorkVector(out, lo, hi); }
int AllocRealVector(double** out, int32_t lo, int32_t hi) { return AllocWorkVector(out, lo, hi); }
int AllocComplexVector(double (**out)[2], int32_t lo, int32_t hi) { return AllocWorkVector(out, lo, hi); }
void FreeIntVector(int32_t*& v, int32_t lo, int32_t) { FreeWorkVector(v, lo); }
void FreeRealVector(double*& v, int32_t lo, int32_t) { FreeWorkVector(v, lo); }
void FreeComplexVector(double (*&v)[2], int32_t lo, int32_t) { FreeWorkVector(v, lo); }

int AllocRealMatrix(double*** out, int32_t rl, int32_t rh, int32_t cl, int32_t ch) {
  *out = nullptr;
  if (rh < rl || ch < cl) return 0;
  const uint64_t rows = static_cast<uint64_t>(static_cast<int64_t>(rh) - rl + 1);
  const uint64_t cols = static_cast<uint64_t>(static_cast<int64_t>(ch) - cl + 1);
  if (ContiguousLayout(rl, rh, cl, ch)) {
    double** rowp = static_cast<double**>(Allocate((rows + 1) * sizeof(double*)));
    if (!rowp) return 0;
    double* data = static_cast<double*>(Allocate((rows * cols + 1) * sizeof(double)));
    if (!data) {
      Free(rowp);
      return 0;
    }
    double** m = Offset(rowp, rl);
    // The first row points into the data block, shifted by cl, and each later row starts cols
    // doubles after the one before. With columns 1 to 4, m[2] lies 32 bytes past m[1].
    m[rl] = Offset(data, cl);
    for (int64_t r = int64_t(rl) + 1; r <= rh; ++r)
      m[r] = reinterpret_cast<double*>(reinterpret_cast<intptr_t>(m[r - 1]) +
                                       static_cast<intptr_t>(cols * sizeof(double)));
    *out = m;
    return 1;
  }
  // Row by row: pointers and rows are indexed from 0, so the bounds must
  // not be negative.
  if (rl < 0 || cl < 0) return 0;
  // Pointers and rows are not shifted in this layout; slots below rl and cl are allocated but
  // unused. The loops therefore start at rl, since lower pointers are not set.
  double** m = static_cast<double**>(Allocate((uint64_t(rh) + 1) * sizeof(double*)));
  if (!m) return 0;
  for (int64_t r = rl; r <= rh; ++r) {
    m[r] = static_cast<double*>(Allocate((uint64_t(ch) + 1) * sizeof(double)));
    if (!m[r]) {
      // Undoes the rows made so far; *out is still null, so the caller sees nothing to free.
      for (int64_t k = r - 1; k >= rl; --k) Free(m[k]);
      Free(m);
      return 0;
    }
  }
  *out = m;
  return 1;
}

void FreeRealMatrix(double**& m, int32_t rl, int32_t rh, int32_t cl, int32_t ch) {
  if (!m) return;
  if (ContiguousLayout(rl, rh, cl, ch)) {
    // The data block is found through m[rl], so it must go before the row pointers.
    Free(Base(m[rl], cl));
    Free(Base(m, rl));
  } else {
    for (int64_t r = rl; r <= rh; ++r) Free(m[r]);
    Free(m);
  }
  m = nullptr;
}

uint32_t PackVectorToComplex(double (*dest)[2], int32_t lo, int32_t hi, const PackVector* source) {
  if (!dest || !source || hi < lo) return kMsgNullPointer;
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  const uint64_t n = std::min<uint64_t>(source->length, range);
  // Fills the whole range: elements past the source's length, and a part the source lacks, become
  // 0. A source of length 3 copied into 1 to 5 leaves dest[4] and dest[5] zero.
  for (uint64_t k = 0; k < range; ++k) {
    double* e = dest[lo + static_cast<int64_t>(k)];
    e[0] = (k < n && source->real) ? source->real[k] : 0.0;
    e[1] = (k < n && source->imag) ? source->imag[k] : 0.0;
  }
  return 0;
}

uint32_t ComplexToPackVector(PackVector* dest, const double (*source)[2], int32_t lo, int32_t hi) {
  if (!dest || !source || hi < lo) return kMsgNullPointer;
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  const uint64_t n = std::min<uint64_t>(dest->length, range);
  for (uint64_t k = 0; k < n; ++k) {
    const double* e = source[lo + static_cast<int64_t>(k)];
    // A part the destination lacks may be dropped only where it is zero. Elements before the
    // failing one have already been written by then.
    if (e[0] != 0.0 && !dest->real) return kMsgNullPointer;
    if (e[1] != 0.0 && !dest->imag) return kMsgNullPointer;
    if (dest->real) dest->real[k] = e[0];
    if (dest->imag) dest->imag[k] = e[1];
  }
  // A destination longer than the range is padded with zeros; source elements beyond its length
  // are left out.
  for (uint64_t k = n; k < dest->length; ++k) {
    if (dest->real) dest->real[k] = 0.0;
    if (dest->imag) dest->imag[k] = 0.0;
  }
  return 0;
}

namespace {

// One part of a result array: column pointers and one block of data.
double** AllocColumns(uint32_t rows, uint32_t cols) {
  // Data is stored column after column: with 3 rows, colp[2] starts at data[6]. Callers rule out
  // zero sizes and limit the product first.
  double** colp = static_cast<double**>(Allocate(uint64_t(cols) * sizeof(double*)));
  if (!colp) return nullptr;
  double* data = static_cast<double*>(Allocate(uint64_t(rows) * cols * sizeof(double)));
  if (!data) {
    Free(colp);
    return nullptr;
  }
  for (uint32_t c = 0; c < cols; ++c) colp[c] = data + uint64_t(c) * rows;
  return colp;
}

void FreeColumns(double**& colp) {
  if (colp) {
    // The first column pointer is the start of the data block, so it must be read before colp is
    // freed.
    Free(colp[0]);
    Free(colp);
  }
  colp = nullptr;
}

}  // namespace

int AllocArray(PackArray* array, bool real, bool imaginary) {
  array->real = nullptr;
  array->imag = nullptr;
  // An empty array succeeds with null pointers, which FreeArray accepts.
  if (array->rows == 0 || array->cols == 0) return 1;
  if (uint64_t(array->rows) * array->cols > kPackMaxElements) return 0;
  if (real && !(array->real = AllocColumns(array->rows, array->cols))) return 0;
  if (imaginary && !(array->imag = AllocColumns(array->rows, array->cols))) {
    // Releases the real part so that a failure leaves neither part behind.
    FreeColumns(array->real);
    return 0;
  }
  return 1;
}

void FreeArray(PackArray* array) {
  FreeColumns(array->real);
  FreeColumns(array->imag);
  array->rows = array->cols = 0;
}

// Only the leading three words of the record may exist here.
int AllocRealArray(PackArray* array) {
  array->real = nullptr;
  if (array->rows == 0 || array->cols == 0) return 1;
  if (uint64_t(array->rows) * array->cols > kPackMaxElements) return 0;
  array->real = AllocColumns(array->rows, array->cols);
  return array->real ? 1 : 0;
}

// Leaves imag alone for the same reason as AllocRealArray.
void FreeRealArray(PackArray* array) {
  FreeColumns(array->real);
  array->rows = array->cols = 0;
}

int AllocVector(PackVector* vector, bool real, bool imaginary) {
  vector->real = nullptr;
  vector->imag = nullptr;
  if (vector->length == 0) return 1;
  if (vector->length > kPackMaxElements) return 0;
  const uint64_t bytes = uint64_t(vector->length) * sizeof(double);
  if (real && !(vector->real = static_cast<double*>(Allocate(bytes)))) return 0;
  if (imaginary && !(vector->imag = static_cast<double*>(Allocate(bytes)))) {
    Free(vector->real);
    vector->real = nullptr;
    return 0;
  }
  return 1;
}

void FreeVector(PackVector* vector) {
  Free(vector->real);
  Free(vector->imag);
  vector->real = vector->imag = nullptr;
  vector->length = 0;
}

// The caller sets the length first. A failure leaves it as it was, with data null, so the caller
// must reset it.
int AllocResultVector(RealVector* vector) {
  vector->data = nullptr;
  if (vector->length == 0) return 1;
  if (vector->length > kPackMaxElements) return 0;
  vector->data = static_cast<double*>(Allocate(uint64_t(vector->length) * sizeof(double)));
  return vector->data ? 1 : 0;
}

void FreeResultVector(RealVector* vector) {
  Free(vector->data);
  vector->data = nullptr;
  vector->length = 0;
}

int32_t RoundToInt(double x) {
  // Out of range values saturate rather than convert (which would trap).
  double r = std::floor(x + 0.5);
  // Written as a negation so that a NaN also lands here and gives INT32_MIN. Halves round upward:
  // 2.5 gives 3 and -2.5 gives -2.
  if (!(r > -2147483649.0)) return INT32_MIN;
  if (!(r < 2147483648.0)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

int IsNotInteger(double x) {
  if (std::isnan(x)) return 1;
  // Must precede the rounding, since RoundToInt saturates outside this range.
  if (x > 2147483647.0 || x < -2147483648.0 || x >= 1e307 || x <= -1e307) return 1;
  // Allows for small rounding errors: 3 + 1e-11 counts as an integer, 3.001 does not.
  return std::fabs(x - RoundToInt(x)) > 1e-10 ? 1 : 0;
}

int PollUserInterrupt() {
  const uint32_t now = GetTickCount();
  // Asks the host at most about twice a second: after a question at tick 1000, tick 1400 returns 0
  // and tick 1500 asks again. When the tick counter wraps round, now is below the stored value and
  // the question is asked at once.
  if (now >= g_last_question && now - g_last_question < 500) return 0;
  g_last_question = now;
  if (!g_bridge || !g_bridge->IsUserInterrupted) return 0;
  return g_bridge->IsUserInterrupted() != 0;
}

// Lets the next poll reach the host without waiting out the interval, provided the tick count is
// at least 500.
void ResetInterruptPoll() { g_last_question = 0; }

}  // namespace vornp1
