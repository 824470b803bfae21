// Numerics containers of the matrix pack: 1-based vectors and matrices on the
// call's tracked memory, and smartAlloc, the allocator of arrays with any
// index ranges behind them. Whatever a failed call leaves in them goes back
// with the call memory.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vornp2 {

struct Complex {
  double re, im;
};

// Elements 1..length of data.
struct RealVector {
  int32_t length = 0;
  double* data = nullptr;
  int32_t tag = 0;
};
struct ComplexVector {
  int32_t length = 0;
  Complex* data = nullptr;
  int32_t tag = 0;
};
struct IndexVector {
  int32_t length = 0;
  int32_t* data = nullptr;
  int32_t tag = 0;
};
// Element (i, j), both from 1, is row[i][j]; rows lie one after the other in
// one block.
struct RealMatrix {
  int32_t rows = 0, cols = 0;
  double** row = nullptr;
};
struct ComplexMatrix {
  int32_t rows = 0, cols = 0;
  Complex** row = nullptr;
};

// Arrays of 1 to 5 dimensions: smartAlloc (element size, n, lo1, hi1, ...,
// lon, hin); smartFree (array, element size, n, lo1, ..., lon); smartRealloc
// (array, element size, n = 1 or 2, old lo/hi pairs, new lo/hi pairs).
// Bounds are ints. A refused range writes a line to standard error; every
// failure returns null.
void* smartAlloc(size_t element_size, int n, ...);
void smartFree(void* array, size_t element_size, int n, ...);
void* smartRealloc(void* array, size_t element_size, int n, ...);

// Make or resize; a container that holds data of other dimensions keeps the
// common elements. Raise 81 (no container), 84 (a dimension below 1) or 32.
double* MakeRealVector(RealVector* v, int32_t n, int32_t tag = 0);
Complex* MakeComplexVector(ComplexVector* v, int32_t n, int32_t tag = 0);
int32_t* MakeIndexVector(IndexVector* v, int32_t n, int32_t tag = 0);
double** MakeRealMatrix(RealMatrix* m, int32_t rows, int32_t cols);
Complex** MakeComplexMatrix(ComplexMatrix* m, int32_t rows, int32_t cols);

// Make afresh from row-major data (or none); with no data and `identity`,
// ones on the diagonal.
double* RealVectorFromData(RealVector* v, int32_t n, const double* src, int32_t tag = 0);
Complex* ComplexVectorFromData(ComplexVector* v, int32_t n, const Complex* src, int32_t tag = 0);
int32_t* IndexVectorFromData(IndexVector* v, int32_t n, const int32_t* src, int32_t tag = 0);
double** RealMatrixFromData(RealMatrix* m, int32_t rows, int32_t cols, const double* src,
                            bool identity = false);
Complex** ComplexMatrixFromData(ComplexMatrix* m, int32_t rows, int32_t cols, const Complex* src,
                                bool identity = false);

void FreeRealVector(RealVector* v);
void FreeComplexVector(ComplexVector* v);
void FreeIndexVector(IndexVector* v);
void FreeRealMatrix(RealMatrix* m);
void FreeComplexMatrix(ComplexMatrix* m);

// Column j of a into out (85 when j is not in 1..cols).
void RealMatrixColumn(const RealMatrix& a, int32_t j, RealVector* out);
void TransposeRealMatrix(const RealMatrix& a, RealMatrix* out);
void CopyRealMatrix(const RealMatrix& a, RealMatrix* out);
void CopyComplexMatrix(const ComplexMatrix& a, ComplexMatrix* out);
double EuclideanLength(const RealVector& v);
// Zeroes column `col` from row `from_row` to the last row.
void ZeroColumnFrom(RealMatrix* m, int32_t col, int32_t from_row);
void RealToComplexVector(const RealVector& v, ComplexVector* out);
void RealToComplexMatrix(const RealMatrix& a, ComplexMatrix* out);

// Columns c1..c2, each over rows r1..r2: a[c][r]. Raises 32.
double** ColumnArray(int32_t c1, int32_t c2, int32_t r1, int32_t r2);
void FreeColumnArray(double** a, int32_t c1, int32_t r1);

}  // namespace vornp2
