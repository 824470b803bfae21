// How `tabulon` prints values.
//
// Text: numbers in their shortest form that reads back to the same double
// ("0.1", "1e+20"); non-finite numbers as NaN, Infinity, -Infinity; complex
// numbers as "3+4i", "-2i"; strings as they are; arrays one row per line,
// elements right-aligned in columns two spaces apart.
//
// JSON: one value per line. A real scalar is a number, a complex scalar
// {"re": x, "im": y}, an array a list of its rows (so a column vector is
// [[1], [2], [3]]) whose elements are complex objects when the array has an
// imaginary part, a string a JSON string. Numbers have 17 significant digits
// so that they round-trip; non-finite ones are the strings "NaN",
// "Infinity", "-Infinity". A function value is {"function": name,
// "parameters": n}. A failed line is {"error": text, "argument": k}.
#pragma once
#include <complex>
#include <string>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/worksheet.h"

namespace tabulon {

std::string FormatNumber(double x);                // shortest round-trip text
std::string FormatComplex(std::complex<double> z);
std::string FormatText(const engine::Value& v);    // no trailing newline
std::string FormatFailure(const Failure& f);       // "message (argument k)"

std::string JsonNumber(double x);                  // %.17g or a string for non-finite
std::string JsonString(const std::string& s);
std::string FormatJson(const engine::Value& v);
std::string FormatJson(const Failure& f);

}  // namespace tabulon
