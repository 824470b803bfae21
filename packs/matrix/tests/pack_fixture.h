// Shared helpers of the matrix pack's tests: the pack loaded into the engine
// stand-in, matrices written row by row, and the checks every call must pass
// (stack and allocator balanced, no protocol slip).
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"

namespace vornp2_test {

using engine::CallResult;
using engine::Engine;
using engine::FunctionValue;
using engine::Matrix;
using engine::Value;
using cplx = std::complex<double>;

inline const std::string kPackPath = std::string(PARVANE_BIN_DIR) + "/vornp2.so";

// Row-major literal -> engine matrix.
inline Matrix Rows(uint32_t rows, uint32_t cols, const std::vector<double>& row_major) {
  std::vector<double> cm(size_t(rows) * cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) cm[i + size_t(j) * rows] = row_major[size_t(i) * cols + j];
  return Matrix::Real(rows, cols, cm);
}

inline Matrix ComplexRows(uint32_t rows, uint32_t cols, const std::vector<cplx>& row_major) {
  std::vector<double> re(size_t(rows) * cols), im(size_t(rows) * cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) {
      cplx z = row_major[size_t(i) * cols + j];
      re[i + size_t(j) * rows] = z.real();
      im[i + size_t(j) * rows] = z.imag();
    }
  return Matrix::Complex(rows, cols, re, im);
}

inline Matrix RandomMatrix(uint32_t rows, uint32_t cols, uint64_t seed, double lo = -1, double hi = 1) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> cm(size_t(rows) * cols);
  for (double& x : cm) x = u(g);
  return Matrix::Real(rows, cols, cm);
}

inline std::shared_ptr<FunctionValue> Fn(int32_t params, std::function<Value(const std::vector<Value>&)> body) {
  return engine::MakeFunction(params, std::move(body));
}

// Column-major product of engine matrices (complex parts when present).
inline std::vector<cplx> Product(const Matrix& a, const Matrix& b) {
  std::vector<cplx> c(size_t(a.rows) * b.cols);
  for (uint32_t i = 0; i < a.rows; ++i)
    for (uint32_t j = 0; j < b.cols; ++j) {
      cplx s = 0;
      for (uint32_t k = 0; k < a.cols; ++k) s += a.cat(i, k) * b.cat(k, j);
      c[i + size_t(j) * a.rows] = s;
    }
  return c;
}

// Columns c0..c0+cols-1 (or rows r0..) of a matrix as a new one.
inline Matrix Block(const Matrix& m, uint32_t r0, uint32_t c0, uint32_t rows, uint32_t cols) {
  std::vector<double> re(size_t(rows) * cols), im;
  if (m.complex()) im.resize(re.size());
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) {
      re[i + size_t(j) * rows] = m.at(r0 + i, c0 + j);
      if (m.complex()) im[i + size_t(j) * rows] = m.im[(r0 + i) + size_t(c0 + j) * m.rows];
    }
  return m.complex() ? Matrix::Complex(rows, cols, re, im) : Matrix::Real(rows, cols, re);
}

inline Matrix Transpose(const Matrix& m) {
  std::vector<double> re(m.re.size());
  for (uint32_t i = 0; i < m.rows; ++i)
    for (uint32_t j = 0; j < m.cols; ++j) re[j + size_t(i) * m.cols] = m.at(i, j);
  return Matrix::Real(m.cols, m.rows, re);
}

inline double MaxAbs(const Matrix& m) {
  double b = 0;
  for (uint32_t i = 0; i < m.rows; ++i)
    for (uint32_t j = 0; j < m.cols; ++j) b = std::max(b, std::abs(m.cat(i, j)));
  return b;
}

// Largest |x - y| over two column-major arrays of equal shape.
inline double MaxDiff(const std::vector<cplx>& x, const Matrix& y) {
  double d = 0;
  for (uint32_t i = 0; i < y.rows; ++i)
    for (uint32_t j = 0; j < y.cols; ++j) d = std::max(d, std::abs(x[i + size_t(j) * y.rows] - y.cat(i, j)));
  return d;
}

class PackTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    lib = Load(kPackPath);
    ASSERT_NE(lib, nullptr);
  }

  // A call that must succeed: the result, with the engine left balanced.
  Value Ok(const std::string& name, const std::vector<Value>& args) {
    CallResult r = e.Call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << (r.error ? r.error->text : std::string("no error report"));
    ExpectClean(r);
    Value out;
    if (r.value) out = *r.value;
    return out;
  }

  // A call that must fail with this message blamed on this argument (from
  // 1; 0 = the whole call).
  void Fails(const std::string& name, const std::vector<Value>& args, int32_t message, int32_t argument) {
    CallResult r = e.Call(name, args);
    ASSERT_TRUE(r.error.has_value()) << name << " succeeded";
    EXPECT_FALSE(r.error->engine_error);
    EXPECT_EQ(r.error->message, message) << name << ": " << r.error->text;
    EXPECT_EQ(r.error->argument, argument) << name;
    EXPECT_EQ(r.reports.size(), 1u);
    ExpectClean(r);
  }

  void ExpectClean(const CallResult& r) {
    for (const std::string& p : r.problems) ADD_FAILURE() << "protocol slip: " << p;
    ExpectBalanced("after the call");
    EXPECT_EQ(e.StackSize(), 0u);
    EXPECT_EQ(e.StackBlocks(), 0u);
    EXPECT_EQ(fegetexcept(), 0) << "the engine's floating-point masks changed";
    e.ClearFaults();
  }

  Engine& e = engine();
  engine::Library* lib = nullptr;
};

}  // namespace vornp2_test
