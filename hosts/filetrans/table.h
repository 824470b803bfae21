// What the file-translation library holds of one data set: a rectangle of
// cells, read whole from a file or built record by record for writing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace statrn {

struct Cell {
  enum Kind : uint8_t { kEmpty, kNumber, kText } kind = kEmpty;
  double re = 0, im = 0;
  uint32_t text = 0;  // index into Table::texts for kText
};

struct Table {
  int32_t columns = 0;
  int32_t lead_rows = 0;  // empty rows before the data (worksheets, text)
  bool complex = false;
  std::vector<std::vector<Cell>> rows;
  std::vector<std::string> texts;
  std::vector<std::string> names;  // variable names, when the file has them

  void AddText(Cell& c, std::string s) {
    c.kind = Cell::kText;
    c.text = static_cast<uint32_t>(texts.size());
    texts.push_back(std::move(s));
  }
};

struct TextOptions {
  int32_t delimiter = 0;  // 0: sense it from the first line
  bool names_row = false;
  int32_t precision = 15;
};

// Our own formats; each answers an empty string or the reason for refusing.
std::string ParseText(std::string_view data, const TextOptions& options, Table& out);
std::string FormatText(const Table& table, const TextOptions& options, std::string& out);
// Lotus 1-2-3 (.wk1, .wks) and Quattro Pro (.wq1) worksheets share their
// record layout; `quattro` picks the version mark written.
std::string ParseWorksheet(std::string_view data, Table& out);
std::string FormatWorksheet(const Table& table, bool quattro, std::string& out);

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
// An ODBC source: a data source name, or a whole connect string.
std::string ReadOdbc(const std::string& source, Table& out);
std::string WriteOdbc(const std::string& source, const std::string& table, const Table& data);

}  // namespace statrn
