// Dense linear algebra of the matrix pack on 1-based containers: LU and
// Cholesky factorizations, solutions, inverses, norms and condition numbers,
// Givens QR, singular values, rank, generalized inverse and row echelon form.
// Every routine raises its messages at once (the whole call blamed).
#pragma once
#include <cstdint>

#include "packs/matrix/containers.h"

namespace vornp2 {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

// Modulus of a complex number without overflow or underflow of squares.
double Modulus(double re, double im);
Complex Divide(Complex a, Complex b);  // the scaled method, b != 0

// --- LU ---
void RealLU(RealMatrix* a, IndexVector* p);
void ComplexLU(ComplexMatrix* a, IndexVector* p);
void RealLUSolve(const RealMatrix& a, const IndexVector& p, RealVector* b);
void ComplexLUSolve(const ComplexMatrix& a, const IndexVector& p, ComplexVector* b);
void RealSolve(RealMatrix* a, RealVector* b);
void ComplexSolve(ComplexMatrix* a, ComplexVector* b);
// RealInverse factorizes `a` in place; ComplexInverse works on a copy.
void RealInverse(RealMatrix* a, RealMatrix* inverse);
void ComplexInverse(const ComplexMatrix& a, ComplexMatrix* inverse);

// --- Cholesky on the packed lower triangle ---
// Element (j, i), j >= i, of an n x n matrix is at j + (2n - i)(i - 1)/2.
void PackLowerTriangle(const RealMatrix& a, RealVector* packed);
void CholeskyPacked(RealVector* packed, int32_t n);
void UnpackLowerTriangle(const RealVector& packed, RealMatrix* out);

// --- norms of square matrices ---
double RealNorm1(const RealMatrix& a);
double RealNormInf(const RealMatrix& a);
double RealNormE(const RealMatrix& a);
double RealNorm2(const RealMatrix& a);
double ComplexNorm1(const ComplexMatrix& a);
double ComplexNormInf(const ComplexMatrix& a);
double ComplexNormE(const ComplexMatrix& a);
double ComplexNorm2(const ComplexMatrix& a);

// --- condition numbers of square matrices ---
double RealCond1(const RealMatrix& a);
double RealCondInf(const RealMatrix& a);
double RealCondE(const RealMatrix& a);
double RealCond2(const RealMatrix& a);
double ComplexCond1(const ComplexMatrix& a);
double ComplexCondInf(const ComplexMatrix& a);
double ComplexCondE(const ComplexMatrix& a);
double ComplexCond2(const ComplexMatrix& a);

// --- orthogonal factorizations ---
void GivensRotation(double x, double y, double* c, double* s);
void RotateRows(double c, double s, int32_t i, int32_t k, RealMatrix* m);
void GivensQR(const RealMatrix& a, RealMatrix* q, RealMatrix* r);
// Replaces a's diagonal by the singular values, largest first (rows >= cols).
void SingularValues(RealMatrix* a);
// The same values divided by 2^e, with e returned: a's largest element was
// scaled to [0.5, 1) first, so that ratios of values never over- or underflow.
int ScaledSingularValues(RealMatrix* a);
// a (m x n, m >= n) becomes U; w the singular values, largest first; v (n x n).
void SingularValueDecomposition(RealMatrix* a, RealMatrix* v, RealVector* w);
int32_t MatrixRank(const RealMatrix& a);
// x (n x m): singular values at or below `tolerance` count as zero.
void GeneralizedInverse(const RealMatrix& a, double tolerance, RealMatrix* x);
// Column array a[column][row] of m rows and n columns, reduced in place.
void RowEchelon(double** a, int32_t m, int32_t n, double threshold);

}  // namespace vornp2
