// What the file-translation library holds of one data set: a rectangle of
// cells, read whole from a file or built record by record for writing.
// Cells are kept in flat arrays, one record after another, so that a record
// is handed out or filled in place: one kind byte a cell, and one double a
// cell (two, real and imaginary, in a complex table; a text cell's double
// holds the index of its text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace statrn {

// Cell kinds.
struct Cell {
  enum Kind : uint8_t { kEmpty, kNumber, kText };
};

struct Table {
  int32_t columns = 0;
  int32_t lead_rows = 0;  // empty rows before the data (worksheets, text)
  bool complex = false;   // set before the first Resize
  std::vector<uint8_t> kinds;
  std::vector<double> values;
  std::vector<std::string> texts;
  std::vector<std::string> names;  // variable names, when the file has them

  size_t Stride() const { return complex ? 2 : 1; }
  size_t Rows() const { return columns > 0 ? kinds.size() / static_cast<size_t>(columns) : 0; }
  size_t At(size_t r, size_t c) const { return r * static_cast<size_t>(columns) + c; }
  // Sets the number of records; new cells are empty.
  void Resize(size_t rows) {
    kinds.resize(rows * static_cast<size_t>(columns), Cell::kEmpty);
    values.resize(kinds.size() * Stride(), 0.0);
  }
  Cell::Kind Kind(size_t r, size_t c) const { return static_cast<Cell::Kind>(kinds[At(r, c)]); }
  double Re(size_t r, size_t c) const { return values[At(r, c) * Stride()]; }
  double Im(size_t r, size_t c) const { return complex ? values[At(r, c) * 2 + 1] : 0.0; }
  const double* Pair(size_t r, size_t c) const { return &values[At(r, c) * Stride()]; }
  const std::string& Text(size_t r, size_t c) const { return texts[static_cast<size_t>(Re(r, c))]; }
  void SetNumber(size_t r, size_t c, double re, double im = 0) {
    size_t at = At(r, c);
    kinds[at] = Cell::kNumber;
    values[at * Stride()] = re;
    if (complex) values[at * 2 + 1] = im;
  }
  void SetText(size_t r, size_t c, std::string s) {
    size_t at = At(r, c);
    kinds[at] = Cell::kText;
    values[at * Stride()] = static_cast<double>(texts.size());
    if (complex) values[at * 2 + 1] = 0;
    texts.push_back(std::move(s));
  }
  void SetEmpty(size_t r, size_t c) {
    size_t at = At(r, c);
    kinds[at] = Cell::kEmpty;
    values[at * Stride()] = 0;
    if (complex) values[at * 2 + 1] = 0;
  }
};

struct TextOptions {
  int32_t delimiter = 0;  // 0: sense it from the first line
  bool names_row = false;
  int32_t precision = 15;
  bool operator==(const TextOptions&) const = default;
};

// Our own formats; each answers an empty string or the reason for refusing.
std::string ParseText(std::string_view data, const TextOptions& options, Table& out);
std::string FormatText(const Table& table, const TextOptions& options, std::string& out);
// Lotus 1-2-3 (.wk1, .wks) and Quattro Pro (.wq1) worksheets share their
// record layout; `quattro` picks the version mark written.
std::string ParseWorksheet(std::string_view data, Table& out);
std::string FormatWorksheet(const Table& table, bool quattro, std::string& out);
// Excel workbooks of the zip form (.xlsx): the first sheet.
std::string ParseXlsx(std::string_view data, Table& out);

// Formats read and written through the libraries of their field.
std::string ReadMat(const std::string& path, Table& out);
std::string WriteMat(const std::string& path, const Table& table);
std::string ReadStatFile(int32_t code, const std::string& path, Table& out);
std::string WriteStatFile(int32_t code, const std::string& path, const Table& table);
std::string ReadDbf(const std::string& path, Table& out);
std::string WriteDbf(const std::string& path, const Table& table);
std::string ReadParadox(const std::string& path, Table& out);
std::string WriteParadox(const std::string& path, const Table& table);
std::string ReadXls(const std::string& path, Table& out);
std::string WriteXlsx(const std::string& path, const Table& table);
// MS Access databases (mdbtools): the first user table; from a file or
// from the file's bytes.
std::string ReadAccess(const std::string& path, Table& out);
std::string ParseAccess(std::string_view data, Table& out);
// An ODBC source: a data source name, or a whole connect string.
std::string ReadOdbc(const std::string& source, Table& out);
std::string WriteOdbc(const std::string& source, const std::string& table, const Table& data);

}  // namespace statrn
