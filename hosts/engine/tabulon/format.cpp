/*
 * Turns engine values and failures into the command's two forms of output, plain text and JSON.
 * FormatText and FormatJson test a value in the same order, string, function, scalar and then
 * matrix, and pass its numbers down to FormatNumber or JsonNumber, which deal with NaN and the
 * infinities before converting digits. Text lays a matrix out in aligned columns, while JSON nests
 * one list per row. Nothing here prints or keeps state; callers get a string back.
 */
#include "hosts/engine/tabulon/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tabulon {

using engine::Matrix;
using engine::Value;

std::string FormatNumber(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  // to_chars writes no terminating NUL, so the end of the text comes from r.ptr.
  return std::string(buf, r.ptr);
}

std::string FormatComplex(std::complex<double> z) {
  double x = z.real(), y = z.imag();
  // This also holds for -0, so a negative zero imaginary part is dropped.
  if (y == 0) return FormatNumber(x);
  std::string im = FormatNumber(y);  // "1i", never "i", which would read back as a name
  if (x == 0) return im + "i";  // -(2i) prints "-2i", not "-0-2i"
  // A negative part brings its own minus, so 3 and -2 give "3-2i". NaN prints without a sign
  // whatever its sign bit says, so it needs the plus.
  std::string sign = (std::signbit(y) && !std::isnan(y)) ? "" : "+";
  return FormatNumber(x) + sign + im + "i";
}

std::string FormatText(const Value& v) {
  if (v.is_string()) return v.string();
  if (v.is_function()) {
    const auto& f = v.function();
    return "function " + (f.name.empty() ? std::string("(unnamed)") : f.name) + " of " +
           std::to_string(f.param_count) + (f.param_count == 1 ? " parameter" : " parameters");
  }
  if (v.is_scalar()) return FormatComplex(v.scalar());
  const Matrix& m = v.matrix();
  if (m.rows == 0 || m.cols == 0)
    return "empty " + std::to_string(m.rows) + "x" + std::to_string(m.cols) + " matrix";
  // All cells are formatted first, because a column's width is known only after its last row. For
  // [1, 10; 100, 2] the widths are 3 and 2, which gives "  1  10" and "100   2".
  std::vector<std::string> cells(static_cast<size_t>(m.rows) * m.cols);
  std::vector<size_t> width(m.cols, 0);
  for (uint32_t j = 0; j < m.cols; ++j)
    for (uint32_t i = 0; i < m.rows; ++i) {
      std::string& c = cells[i + static_cast<size_t>(j) * m.rows];
      c = FormatComplex(m.cat(i, j));
      width[j] = std::max(width[j], c.size());
    }
  std::string out;
  for (uint32_t i = 0; i < m.rows; ++i) {
    if (i) out += '\n';
    for (uint32_t j = 0; j < m.cols; ++j) {
      const std::string& c = cells[i + static_cast<size_t>(j) * m.rows];
      if (j) out += "  ";
      out.append(width[j] - c.size(), ' ');
      out += c;
    }
  }
  return out;
}

std::string FormatFailure(const Failure& f) {
  std::string s = f.message;
  if (f.argument > 0) s += " (argument " + std::to_string(f.argument) + ")";
  return s;
}

std::string JsonNumber(double x) {
  if (std::isnan(x)) return "\"NaN\"";
  if (std::isinf(x)) return x > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not valid UTF-8.
size_t Utf8Length(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the string is refused before its missing bytes are read.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  uint32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  // Refuses overlong forms, surrogates and values past 10FFFF: ED A0 80 decodes to D800 and
  // returns 0.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

std::string JsonComplex(std::complex<double> z) {
  return "{\"re\": " + JsonNumber(z.real()) + ", \"im\": " + JsonNumber(z.imag()) + "}";
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      // Valid UTF-8 passes through; any other byte is read as Latin-1, so
      // that the output stays valid JSON and no byte is lost.
      size_t n = Utf8Length(s, i);
      if (n) {
        out.append(s, i, n);
        i += n;
        // i already stands past the sequence, so the increment at the end of the loop must be
        // skipped.
        continue;
      }
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

std::string FormatJson(const Value& v) {
  if (v.is_string()) return JsonString(v.string());
  if (v.is_function()) {
    const auto& f = v.function();
    return "{\"function\": " + JsonString(f.name) + ", \"parameters\": " + std::to_string(f.param_count) + "}";
  }
  if (v.is_scalar()) {
    auto z = v.scalar();
    // A scalar with zero imaginary part prints as a plain number, whereas in a complex matrix
    // every element stays an object.
    return z.imag() == 0 ? JsonNumber(z.real()) : JsonComplex(z);
  }
  const Matrix& m = v.matrix();
  // No rows give "[]"; two rows without columns give "[[], []]".
  std::string out = "[";
  for (uint32_t i = 0; i < m.rows; ++i) {
    if (i) out += ", ";
    out += '[';
    for (uint32_t j = 0; j < m.cols; ++j) {
      if (j) out += ", ";
      out += m.complex() ? JsonComplex(m.cat(i, j)) : JsonNumber(m.at(i, j));
    }
    out += ']';
  }
  return out + "]";
}

std::string FormatJson(const Failure& f) {
  return "{\"error\": " + JsonString(f.message) + ", \"argument\": " + std::to_string(f.argument) + "}";
}

}  // namespace tabulon
