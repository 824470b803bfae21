// Checks shared by the eigenvalue tests: eigenvalue sets compared up to
// order, residuals of eigenvector columns, the columns' normalization.
#pragma once
#include <cmath>
#include <optional>

#include "packs/matrix/tests/pack_fixture.h"

namespace vornp2_test {

constexpr double kEigenEps = 2.220446049250313e-16;
#define kEps kEigenEps

inline std::vector<cplx> Values(const Value& v) {
  const Matrix& m = v.matrix();
  std::vector<cplx> out;
  for (uint32_t i = 0; i < m.rows; ++i) out.push_back(m.cat(i, 0));
  return out;
}

// Largest distance from a value of x to its nearest unused value of y
// (infinite when the counts differ).
inline double SetDistance(std::vector<cplx> x, std::vector<cplx> y) {
  if (x.size() != y.size()) return INFINITY;
  double worst = 0;
  for (const cplx& a : x) {
    size_t best = 0;
    double d = INFINITY;
    for (size_t k = 0; k < y.size(); ++k)
      if (std::abs(a - y[k]) < d) d = std::abs(a - y[k]), best = k;
    worst = std::max(worst, d);
    y.erase(y.begin() + long(best));
  }
  return worst;
}

inline cplx At(const Matrix& m, uint32_t i, uint32_t j) { return m.cat(i, j); }

// vᴴ·A·v for each unit column v: the eigenvalue the column belongs to.
inline std::vector<cplx> RayleighQuotients(const Matrix& a, const Matrix& v) {
  std::vector<cplx> w;
  for (uint32_t j = 0; j < v.cols; ++j) {
    cplx s = 0;
    for (uint32_t i = 0; i < a.rows; ++i) {
      cplx av = 0;
      for (uint32_t k = 0; k < a.cols; ++k) av += At(a, i, k) * At(v, k, j);
      s += std::conj(At(v, i, j)) * av;
    }
    w.push_back(s);
  }
  return w;
}

// max over columns of |A·v - λ·B·v| / ((|A| + |λ|·|B|)·|v|), B = I when absent.
inline double MaxResidual(const Matrix& a, const Matrix& v, const std::vector<cplx>& w, const Matrix* b) {
  uint32_t n = a.rows;
  double na = MaxAbs(a) * n, nb = b ? MaxAbs(*b) * n : 1.0;
  double worst = 0;
  for (uint32_t j = 0; j < v.cols; ++j) {
    double r = 0, len = 0;
    for (uint32_t i = 0; i < n; ++i) {
      cplx s = 0;
      for (uint32_t k = 0; k < n; ++k) s += At(a, i, k) * At(v, k, j) - w[j] * (b ? At(*b, i, k) : cplx(i == k)) * At(v, k, j);
      r += std::norm(s);
      len += std::norm(At(v, i, j));
    }
    worst = std::max(worst, std::sqrt(r / len) / (na + std::abs(w[j]) * nb));
  }
  return worst;
}

// Each column has length 1; with `largest_real`, an element of largest
// modulus (of those equal up to roundoff) is real and positive.
inline void ExpectUnitColumns(const Matrix& v, bool largest_real = true) {
  for (uint32_t j = 0; j < v.cols; ++j) {
    double len = 0, best = 0;
    for (uint32_t i = 0; i < v.rows; ++i) {
      len += std::norm(At(v, i, j));
      best = std::max(best, std::abs(At(v, i, j)));
    }
    EXPECT_NEAR(std::sqrt(len), 1, 8 * kEps) << "column " << j;
    if (!largest_real) continue;
    bool found = false;
    for (uint32_t i = 0; i < v.rows; ++i) {
      cplx z = At(v, i, j);
      if (std::abs(z) >= best * (1 - 1e-12) && z.real() > 0 && std::abs(z.imag()) <= 1e-15) found = true;
    }
    EXPECT_TRUE(found) << "column " << j << ": no real positive element of largest modulus";
  }
}

}  // namespace vornp2_test
