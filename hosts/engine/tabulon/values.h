// Arithmetic and elementary functions on worksheet values. Every function
// throws ValueError for operands it cannot take; the evaluator adds where in
// the line it happened.
#pragma once
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"

namespace tabulon {

struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Most elements a matrix built here may hold (1 GiB of doubles per part).
constexpr uint64_t kMaxElements = uint64_t{1} << 27;

// Binary operators + - * / ^: scalar-scalar, scalar-array (element by
// element), array + - array of equal size, matrix products, array / scalar,
// square matrix ^ whole number >= 0.
engine::Value Binary(char op, const engine::Value& a, const engine::Value& b);
engine::Value Negate(const engine::Value& a);

// The built-in functions of one argument, in the order --list shows them.
struct Builtin {
  const char* name;
  const char* description;
};
const std::vector<Builtin>& Builtins();

// The built-in functions: sin cos tan exp ln log sqrt abs re im (element by
// element, complex where the real result does not exist, e.g. sqrt(-4) = 2i)
// and rows cols length. False when `name` is none of them.
bool IsBuiltin(const std::string& name);
engine::Value ApplyBuiltin(const std::string& name, const engine::Value& x);

// A matrix from a table of blocks (scalars or matrices) laid out in rows:
// blocks in a row must have equal rows, rows must have equal columns.
engine::Value Assemble(const std::vector<std::vector<engine::Value>>& blocks);

// Element of a value at zero-based (r, c); a scalar is a 1 x 1 array.
std::complex<double> ElementAt(const engine::Value& v, uint64_t r, uint64_t c);

// Drops an imaginary part that is zero throughout.
engine::Matrix Normalize(engine::Matrix m);

std::string KindName(const engine::Value& v);  // "a string", "a function", ...

}  // namespace tabulon
