// Eigenvalue routines of the matrix pack on 1-based containers: symmetric
// and Hermitian (tridiagonal reduction, implicit-shift QL), general real
// (balancing, elementary Hessenberg reduction, Francis double-shift QR),
// general complex (balancing, unitary Hessenberg reduction, shifted complex
// QR) and the generalized problem A·v = λ·B·v (QZ). Every routine raises
// its messages at once (the whole call blamed).
#pragma once
#include <cstdint>

#include "packs/matrix/containers.h"

namespace vornp2 {

// 1 when a is square and a(i, j) = a(j, i) exactly, else 0.
int32_t IsSymmetric(const RealMatrix& a);

// Eigenvalues in the order the QL iteration leaves them (unsorted).
void SymmetricEigenvalues(const RealMatrix& a, RealVector* values);
// a becomes the eigenvectors (column j for value j), each scaled so that its
// element of largest magnitude is exactly 1.
void SymmetricEigenvectors(RealMatrix* a, RealVector* values);
void HermitianEigenvalues(const ComplexMatrix& a, RealVector* values);

// Eigenvalues in the order of the quasi-triangular diagonal; a conjugate
// pair holds two neighbouring positions, positive imaginary part first.
// The matrix is not changed.
void RealEigenvalues(const RealMatrix& a, ComplexVector* values);
void RealEigenvectors(const RealMatrix& a, ComplexVector* values, ComplexMatrix* vectors);
void ComplexEigenvalues(const ComplexMatrix& a, ComplexVector* values);
void ComplexEigenvectors(const ComplexMatrix& a, ComplexVector* values, ComplexMatrix* vectors);

// A·v = λ·B·v for n x n matrices; a and b are overwritten. Infinite
// eigenvalues are left out: *count (possibly 0) says how many remain, and
// with a count of 0 nothing is made.
void GeneralizedEigenvalues(RealMatrix* a, RealMatrix* b, ComplexVector* values, int32_t* count);
void GeneralizedEigenvectors(RealMatrix* a, RealMatrix* b, ComplexVector* values, ComplexMatrix* vectors,
                             int32_t* count);

// The iteration limits of the routines: QL sweeps per eigenvalue, QR
// iterations per eigenvalue (real and complex), QZ iterations per
// eigenvalue. Tests lower them to reach the failure path.
struct IterationLimits {
  int32_t ql = 30, real_qr = 40, complex_qr = 30, qz = 50;
};
extern IterationLimits g_iteration_limits;

// Exponent e that brings the largest magnitude of the n x n block to
// [0.5, 1) by 2^-e, when that magnitude lies outside [2^-500, 2^500]
// (where products of elements could overflow or the convergence tests
// underflow); else 0.
int ExtremeExponent(double largest);

// Divides every column by its Euclidean length; zero columns stay as they are.
void NormalizeColumns(ComplexMatrix* m);

}  // namespace vornp2
