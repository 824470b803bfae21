/*
 * Computes with worksheet values, which are scalars, matrices, strings or functions. Binary sorts
 * its operands by shape and passes them to ScalarOp, Product or MatrixPower, or applies ScalarOp
 * element by element. Matrices are stored by columns with separate real and imaginary parts, and
 * an empty imaginary part means a real matrix; results that may have turned out real go through
 * Normalize to get back to that form. The elementary functions come from one table that serves
 * both the listing in Builtins and the lookup in ApplyBuiltin. Apart from tables built once on
 * first use, nothing is kept between calls.
 */
#include "hosts/engine/tabulon/values.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace tabulon {

using engine::Matrix;
using engine::Value;
using cd = std::complex<double>;

namespace {

std::string Dims(const Matrix& m) { return std::to_string(m.rows) + "x" + std::to_string(m.cols); }

// Must come before any use of scalar() or matrix() on an operand of unknown kind; what names the
// operation in the message.
void RequireNumeric(const Value& v, const std::string& what) {
  if (v.is_string() || v.is_function())
    throw ValueError(what + " needs numbers, not " + KindName(v));
}

Matrix Sized(uint64_t rows, uint64_t cols, bool complex) {
  // Checked before anything is allocated. Dividing the limit by rows tests the product: 16384 rows
  // allow 2^27 / 2^14 = 8192 columns and no more. The test on rows keeps a matrix without rows
  // from dividing by zero, so empty sizes are accepted.
  if (rows > UINT32_MAX || cols > UINT32_MAX || (rows && cols > kMaxElements / rows))
    throw ValueError("matrix of " + std::to_string(rows) + "x" + std::to_string(cols) + " elements is too large");
  Matrix m;
  m.rows = static_cast<uint32_t>(rows);
  m.cols = static_cast<uint32_t>(cols);
  m.re.assign(rows * cols, 0.0);
  if (complex) m.im.assign(rows * cols, 0.0);
  return m;
}

Matrix AsMatrix(const Value& v) {
  if (v.is_matrix()) return v.matrix();
  Matrix m = Sized(1, 1, v.scalar().imag() != 0);
  m.re[0] = v.scalar().real();
  if (m.complex()) m.im[0] = v.scalar().imag();
  return m;
}

// Silently drops the imaginary part of z if m is real, so the caller must have sized m as complex
// whenever z can need it.
void Put(Matrix& m, size_t k, cd z) {
  m.re[k] = z.real();
  if (m.complex()) m.im[k] = z.imag();
}

cd At(const Matrix& m, size_t k) { return {m.re[k], m.im.empty() ? 0.0 : m.im[k]}; }

// The finite test is needed because infinity equals its own floor.
bool IsWhole(double x) { return std::isfinite(x) && std::floor(x) == x; }

// z^n by repeated squaring, so that (1i)^2 is exactly -1.
cd IntegerPower(cd z, double n) {
  // n must be whole. For n = 5: k = 5 is odd, so result is z and base becomes z^2; k = 2 is even
  // and base becomes z^4; k = 1 is odd, so result is z^5. An n of 0 skips the loop and gives 1,
  // and a negative n takes the reciprocal at the end.
  bool negative = n < 0;
  double k = std::fabs(n);
  cd result(1, 0), base = z;
  while (k > 0) {
    double half = std::floor(k / 2);
    if (k != 2 * half) result *= base;
    k = half;
    if (k > 0) base *= base;
  }
  return negative ? cd(1, 0) / result : result;
}

// One scalar operation. Real operands use real arithmetic, so that 1/0 is
// Infinity and not a complex NaN; a real power with no real value (a
// negative base, a fractional exponent) is computed in complex.
cd ScalarOp(char op, cd a, cd b) {
  bool real = a.imag() == 0 && b.imag() == 0;
  double x = a.real(), y = b.real();
  switch (op) {
    case '+': return real ? cd(x + y, 0) : a + b;
    case '-': return real ? cd(x - y, 0) : a - b;
    case '*': return real ? cd(x * y, 0) : a * b;
    case '/': return real ? cd(x / y, 0) : a / b;
    case '^':
      // NaN operands are sent here as well, so that they give a real answer and not a complex NaN.
      // (-8)^2 also stops here, while -8 to the power 1/3 goes on to std::pow below and gives
      // about 1 + 1.732i.
      if (real && (x >= 0 || IsWhole(y) || std::isnan(x) || std::isnan(y))) return {std::pow(x, y), 0};
      // A whole exponent beyond 1024 in size is left to std::pow, whose result may be slightly
      // rounded.
      if (b.imag() == 0 && IsWhole(y) && std::fabs(y) <= 1024) return IntegerPower(a, y);
      // A zero base gets this far only with a complex exponent. It is answered here because
      // std::pow may work through the logarithm of 0.
      if (a == cd(0, 0) && b.real() > 0) return {0, 0};
      return std::pow(a, b);
  }
  throw ValueError(std::string("unknown operator ") + op);
}

Value Scalar(cd z) { return Value(z); }

Matrix Elementwise(const Matrix& m, const std::function<cd(cd)>& f) {
  // Sized as complex even for real input, since f can leave the real line, as the square root of
  // -4 does. Normalize drops the imaginary part if it was not needed.
  Matrix out = Sized(m.rows, m.cols, true);
  for (size_t k = 0; k < m.re.size(); ++k) Put(out, k, f(At(m, k)));
  return Normalize(std::move(out));
}

// The result is a matrix even when it is 1 x 1. If the inner dimension is 0 the sums are empty and
// every element is 0.
Matrix Product(const Matrix& a, const Matrix& b) {
  if (a.cols != b.rows)
    throw ValueError("matrix product needs as many columns on the left as rows on the right, not " + Dims(a) +
                     " * " + Dims(b));
  bool complex = a.complex() || b.complex();
  Matrix out = Sized(a.rows, b.cols, complex);
  for (uint32_t j = 0; j < b.cols; ++j) {
    for (uint32_t i = 0; i < a.rows; ++i) {
      // Two real factors need neither complex arithmetic nor storage for an imaginary part, so
      // this case also skips Normalize.
      if (!complex) {
        double s = 0;
        for (uint32_t k = 0; k < a.cols; ++k) s += a.at(i, k) * b.at(k, j);
        out.re[i + static_cast<size_t>(j) * a.rows] = s;
      } else {
        cd s(0, 0);
        for (uint32_t k = 0; k < a.cols; ++k) s += a.cat(i, k) * b.cat(k, j);
        Put(out, i + static_cast<size_t>(j) * a.rows, s);
      }
    }
  }
  return complex ? Normalize(std::move(out)) : out;
}

Matrix MatrixPower(const Matrix& m, cd e) {
  if (m.rows != m.cols) throw ValueError("matrix power needs a square matrix, not " + Dims(m));
  // Negative powers are refused, as no inverse is computed here; infinite and NaN exponents fail
  // IsWhole.
  if (e.imag() != 0 || !IsWhole(e.real()) || e.real() < 0)
    throw ValueError("a matrix can be raised only to a whole number >= 0");
  // Starts from the identity, which is also the answer for exponent 0. For 6 the loop finds k = 6
  // even, then k = 3 odd and takes base = m^2, then k = 1 odd and multiplies by m^4, giving m^6.
  Matrix result = Sized(m.rows, m.cols, false);
  for (uint32_t i = 0; i < m.rows; ++i) result.re[i + static_cast<size_t>(i) * m.rows] = 1;
  Matrix base = m;
  double k = e.real();
  while (k > 0) {
    double half = std::floor(k / 2);
    if (k != 2 * half) result = Product(result, base);
    k = half;
    // Skipped after the last bit, where the square would be a whole matrix product for nothing.
    if (k > 0) base = Product(base, base);
  }
  return result;
}

}  // namespace

std::string KindName(const Value& v) {
  if (v.is_string()) return "a string";
  if (v.is_function()) return "a function";
  if (v.is_matrix()) return "a matrix";
  return "a number";
}

Matrix Normalize(Matrix m) {
  if (m.complex()) {
    bool zero = true;
    // A NaN is not equal to 0 and so keeps the imaginary part, while -0.0 counts as zero.
    for (double y : m.im) zero = zero && y == 0;
    if (zero) m.im.clear();
  }
  return m;
}

// v must be a scalar or a matrix, and the indices must already be in range: they are not checked
// here, and a scalar ignores them.
cd ElementAt(const Value& v, uint64_t r, uint64_t c) {
  if (v.is_scalar()) return v.scalar();
  const Matrix& m = v.matrix();
  return m.cat(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
}

Value Negate(const Value& a) {
  RequireNumeric(a, "negation");
  if (a.is_scalar()) {
    cd z = a.scalar();
    // Negating a zero imaginary part would give -0.0, so a real number keeps a plain 0.
    return Scalar({-z.real(), z.imag() == 0 ? 0.0 : -z.imag()});
  }
  Matrix m = a.matrix();
  for (double& x : m.re) x = -x;
  for (double& y : m.im) y = -y;
  return Value(std::move(m));
}

// The order of the tests matters. Once scalar pairs, powers, matrix products and division by a
// matrix are dealt with, two matrices can only mean + or -, and the last part needs to handle just
// one scalar with one matrix.
Value Binary(char op, const Value& a, const Value& b) {
  std::string what = std::string("'") + op + "'";
  RequireNumeric(a, what);
  RequireNumeric(b, what);
  if (a.is_scalar() && b.is_scalar()) return Scalar(ScalarOp(op, a.scalar(), b.scalar()));

  if (op == '^') {
    // A 1 x 1 product such as [1, 2] * [3; 4] serves as an exponent.
    if (b.is_matrix() && b.matrix().rows == 1 && b.matrix().cols == 1)
      return Binary(op, a, Value(b.matrix().cat(0, 0)));
    if (a.is_matrix() && b.is_scalar()) return Value(MatrixPower(a.matrix(), b.scalar()));
    // Reached when the exponent is a matrix larger or smaller than 1 x 1, as in 2 ^ M.
    throw ValueError("'^' needs a square matrix and a whole number, not " + KindName(a) + " ^ " + KindName(b));
  }
  if (op == '*' && a.is_matrix() && b.is_matrix()) return Value(Product(a.matrix(), b.matrix()));
  if (op == '/' && b.is_matrix()) throw ValueError("cannot divide by a matrix");

  if (a.is_matrix() && b.is_matrix()) {  // + or - of equal sizes
    const Matrix &x = a.matrix(), &y = b.matrix();
    if (x.rows != y.rows || x.cols != y.cols)
      throw ValueError(what + " needs arrays of equal size, not " + Dims(x) + " and " + Dims(y));
    Matrix out = Sized(x.rows, x.cols, x.complex() || y.complex());
    for (size_t k = 0; k < out.re.size(); ++k) Put(out, k, ScalarOp(op, At(x, k), At(y, k)));
    return Value(Normalize(std::move(out)));
  }
  // One scalar, one array: element by element.
  const Matrix& m = a.is_matrix() ? a.matrix() : b.matrix();
  cd s = a.is_matrix() ? b.scalar() : a.scalar();
  // Keeps the operands in their written order, which matters for - and /: 10 - [1, 2] is [9, 8],
  // not [-9, -8].
  bool scalar_left = !a.is_matrix();
  Matrix out = Sized(m.rows, m.cols, m.complex() || s.imag() != 0);
  for (size_t k = 0; k < out.re.size(); ++k)
    Put(out, k, scalar_left ? ScalarOp(op, s, At(m, k)) : ScalarOp(op, At(m, k), s));
  return Value(Normalize(std::move(out)));
}

namespace {

using RealFn = double (*)(double);

// A function with a real branch for the arguments where the real result
// exists and a complex branch elsewhere.
struct Elementary {
  const char* name;
  const char* description;
  std::function<cd(cd)> apply;
};

constexpr double kPi = std::numbers::pi;

// The parameter types choose between the overloads when a caller passes std::sin twice: the first
// becomes the double version, the second the complex one. A real argument thus gets an imaginary
// part of exactly 0.
cd RealOr(cd z, RealFn f, cd (*g)(const cd&)) {
  if (z.imag() == 0) return {f(z.real()), 0};
  return g(z);
}

const std::vector<Elementary>& Table() {
  static const std::vector<Elementary> table = {
      {"sin", "The sine of x (radians).", [](cd z) { return RealOr(z, std::sin, std::sin); }},
      {"cos", "The cosine of x (radians).", [](cd z) { return RealOr(z, std::cos, std::cos); }},
      {"tan", "The tangent of x (radians).", [](cd z) { return RealOr(z, std::tan, std::tan); }},
      {"exp", "e raised to the power x.", [](cd z) { return RealOr(z, std::exp, std::exp); }},
      {"ln", "The natural logarithm of x; complex for x < 0.",
       [](cd z) {
         // Written as not less than 0 so that NaN takes the real branch too. Zero also goes this
         // way and gives -Infinity.
         if (z.imag() == 0 && !(z.real() < 0)) return cd(std::log(z.real()), 0);
         if (z.imag() == 0) return cd(std::log(-z.real()), kPi);
         return std::log(z);
       }},
      {"log", "The base-10 logarithm of x; complex for x < 0.",
       [](cd z) {
         if (z.imag() == 0 && !(z.real() < 0)) return cd(std::log10(z.real()), 0);
         // The imaginary part is pi converted to base 10, so -100 gives about 2 + 1.364i.
         if (z.imag() == 0) return cd(std::log10(-z.real()), kPi / std::numbers::ln10);
         return std::log10(z);
       }},
      {"sqrt", "The square root of x; sqrt(-4) is 2i.",
       [](cd z) {
         if (z.imag() == 0 && !(z.real() < 0)) return cd(std::sqrt(z.real()), 0);
         // A -0.0 imaginary part also equals 0 and lands here, so -4 gives +2i in either case,
         // where the complex std::sqrt would follow the sign of that zero.
         if (z.imag() == 0) return cd(0, std::sqrt(-z.real()));
         return std::sqrt(z);
       }},
      {"abs", "The absolute value (modulus) of x.",
       [](cd z) { return z.imag() == 0 ? cd(std::fabs(z.real()), 0) : cd(std::abs(z), 0); }},
      {"re", "The real part of x.", [](cd z) { return cd(z.real(), 0); }},
      {"im", "The imaginary part of x.", [](cd z) { return cd(z.imag(), 0); }},
  };
  return table;
}

}  // namespace

const std::vector<Builtin>& Builtins() {
  // A new row in Table() shows up here by itself. The three names added below are not in that
  // table and each have their own code in ApplyBuiltin.
  static const std::vector<Builtin> all = [] {
    std::vector<Builtin> b;
    for (const auto& e : Table()) b.push_back({e.name, e.description});
    b.push_back({"rows", "The number of rows of x (1 for a scalar)."});
    b.push_back({"cols", "The number of columns of x (1 for a scalar)."});
    b.push_back({"length", "The number of elements of a vector (1 for a scalar), or of bytes of a string."});
    return b;
  }();
  return all;
}

bool IsBuiltin(const std::string& name) {
  for (const auto& b : Builtins())
    if (name == b.name) return true;
  return false;
}

Value ApplyBuiltin(const std::string& name, const Value& x) {
  // The functions that look at shape come first because they take the value as a whole; those from
  // the table work on each element.
  if (name == "rows" || name == "cols") {
    RequireNumeric(x, name);
    if (x.is_scalar()) return Value(1.0);
    return Value(static_cast<double>(name == "rows" ? x.matrix().rows : x.matrix().cols));
  }
  if (name == "length") {
    if (x.is_string()) return Value(static_cast<double>(x.string().size()));
    RequireNumeric(x, name);
    if (x.is_scalar()) return Value(1.0);
    const Matrix& m = x.matrix();
    // Only a matrix with more than one row and more than one column is refused. An empty one
    // passes and has length 0.
    if (m.rows > 1 && m.cols > 1) throw ValueError("length needs a vector, not a " + Dims(m) + " matrix");
    return Value(static_cast<double>(static_cast<uint64_t>(m.rows) * m.cols));
  }
  for (const auto& e : Table()) {
    if (name != e.name) continue;
    RequireNumeric(x, name);
    if (x.is_scalar()) return Scalar(e.apply(x.scalar()));
    return Value(Elementwise(x.matrix(), e.apply));
  }
  throw ValueError("unknown function '" + name + "'");
}

Value Assemble(const std::vector<std::vector<Value>>& blocks) {
  // Sizes first, so that nothing is allocated for blocks that do not fit.
  uint64_t total_rows = 0, total_cols = 0;
  bool complex = false;
  // Example: a 2 x 2 and a 2 x 1 block above the scalars 1, 2, 3. The first row has height 2 and
  // width 3, the second height 1 and width 3, so the result is 3 x 3.
  for (size_t r = 0; r < blocks.size(); ++r) {
    uint64_t row_height = 0, row_width = 0;
    for (size_t c = 0; c < blocks[r].size(); ++c) {
      const Value& v = blocks[r][c];
      if (v.is_string() || v.is_function())
        throw ValueError("a matrix element must be a number or an array, not " + KindName(v));
      uint64_t h = v.is_matrix() ? v.matrix().rows : 1, w = v.is_matrix() ? v.matrix().cols : 1;
      // A single complex block makes the whole result complex, as Put would otherwise lose its
      // imaginary part.
      complex = complex || (v.is_matrix() ? v.matrix().complex() : v.scalar().imag() != 0);
      if (c == 0) row_height = h;
      else if (h != row_height)
        throw ValueError("elements of matrix row " + std::to_string(r + 1) + " have different numbers of rows");
      row_width += w;
    }
    if (r == 0) total_cols = row_width;
    else if (row_width != total_cols)
      throw ValueError("matrix row " + std::to_string(r + 1) + " has " + std::to_string(row_width) +
                       (row_width == 1 ? " column" : " columns") + " where row 1 has " +
                       std::to_string(total_cols));
    total_rows += row_height;
  }
  Matrix out = Sized(total_rows, total_cols, complex);
  uint64_t top = 0;
  for (const auto& row : blocks) {
    uint64_t left = 0, height = 0;
    for (const Value& v : row) {
      // The block's corner goes to (top, left) of the result. In the 3 x 3 example the 2 x 1 block
      // has top = 0 and left = 2, so its second element lands at 1 + 2 * 3 = 7.
      Matrix b = AsMatrix(v);
      for (uint32_t j = 0; j < b.cols; ++j)
        for (uint32_t i = 0; i < b.rows; ++i)
          Put(out, (top + i) + (left + j) * total_rows, b.cat(i, j));
      left += b.cols;
      // Any block of the row would do, since the first pass made sure that they are all equally
      // high.
      height = b.rows;
    }
    top += height;
  }
  return Value(Normalize(std::move(out)));
}

}  // namespace tabulon
