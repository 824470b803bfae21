// Argument values of the engine's stack and their checks, as the directly
// loaded packs fetch them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "efi/efi.h"

namespace kit {

// One argument or result. Element (i, j), both from 0, lies at index
// i + (rows + padding) * j of a part's data. Extents fit in int32_t.
struct Value {
  int32_t rows, cols, pages;
  size_t byte_size;  // of one part's data block
  size_t padding;
  double* re;
  double* im;
  double scalar_re, scalar_im;
  EfiFunctionRef function;
  void* blame;        // the engine handle an error about this value names
  bool engine_owned;  // fetched array whose blocks the pack may give back
};

// What a check asks of an argument.
enum Kind : int32_t {
  kScalar = 1,
  kVector = 2,
  kMatrix = 3,
  kFunction = 4,
  kThreeExtents = 5,  // results only: rows x cols x pages
  kStrictScalar = 6,  // a scalar that also refuses EfiFlagOther100
};
enum Domain : int32_t { kAnyDomain = 0, kReal = 1, kComplex = 2, kInteger = 3 };
enum SignRule : int32_t { kAnySign = 0, kNonNegative = 1, kPositive = 2, kNonPositive = 3, kNegative = 4 };
// `extra`: for a scalar, kNonzero; for an array, a mask of kOneNonzero and
// kNotAllEqual (checked by CheckElements); for a function, its parameter count.
enum : int32_t { kNonzero = 1, kOneNonzero = 0x1, kNotAllEqual = 0x100 };

struct ArgCheck {
  int32_t kind, domain, sign_rule, extra;
};

// A result's shape: kScalar, kVector, kMatrix or kThreeExtents, and its domain.
struct ResultSpec {
  int32_t kind, domain;
};

void ClearValue(Value& v, void* blame);

// Reads the value at `depth` and checks it: the pack's message of the first
// failed check, or -1.
int32_t TryFetch(Value& v, const ArgCheck& check, int32_t depth);
// The same, raising the message with v's blame.
void Fetch(Value& v, const ArgCheck& check, int32_t depth);

// Whether `x` breaks a sign rule (a NaN breaks none).
bool BreaksSignRule(int32_t rule, double x);
// Checks one element of an array against the check's sign rule: the pack's
// message, or -1.
int32_t CheckElement(const ArgCheck& check, double x);
// The array-wide rules of `extra` once every element was seen.
int32_t CheckElements(const ArgCheck& check, bool any_nonzero, bool any_differs);

// Index of element (i, j), 0-based, in a value's data.
inline size_t ElementIndex(const Value& v, size_t i, size_t j) {
  return i + (static_cast<size_t>(v.rows) + v.padding) * j;
}

}  // namespace kit
