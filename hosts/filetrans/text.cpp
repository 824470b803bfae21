// Delimited and formatted text: one record a line.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

constexpr size_t kMaxColumns = 1 << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void SetField(std::string_view field, Table& table, Cell& cell) {
  field = Trim(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    table.AddText(cell, std::string(field.substr(1, field.size() - 2)));
    return;
  }
  if (field.empty()) return;  // missing
  // The usual decimal form without a copy; anything else through strtod.
  double quick = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), quick);
  if (ec == std::errc() && ptr == field.data() + field.size()) {
    cell.kind = Cell::kNumber;
    cell.re = quick;
    return;
  }
  std::string s(field);
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() + s.size() && errno != ERANGE) {
    cell.kind = Cell::kNumber;
    cell.re = v;
  } else {
    table.AddText(cell, std::move(s));
  }
}

std::vector<std::string_view> Split(std::string_view line, int32_t delimiter) {
  std::vector<std::string_view> fields;
  if (delimiter == ' ') {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i == line.size()) break;
      size_t j = i;
      if (line[i] == '"') {  // a quoted field may hold blanks
        j = line.find('"', i + 1);
        j = j == std::string_view::npos ? line.size() : j + 1;
      }
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      fields.push_back(line.substr(i, j - i));
      i = j;
    }
    return fields;
  }
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (!quoted && line[i] == static_cast<char>(delimiter))) {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

std::string ParseText(std::string_view data, const TextOptions& options, Table& out) {
  out = Table{};
  if (data.find('\0') != std::string_view::npos) return "The file is not a text file.";
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < data.size();) {
    size_t nl = data.find('\n', pos);
    if (nl == std::string_view::npos) nl = data.size();
    std::string_view line = data.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  size_t first = 0;
  while (first < lines.size() && Trim(lines[first]).empty()) ++first;
  if (first >= static_cast<size_t>(INT32_MAX)) return "The text file is too large.";
  out.lead_rows = static_cast<int32_t>(first);
  int32_t delimiter = options.delimiter;
  if (delimiter == 0 && first < lines.size()) {
    std::string_view l = lines[first];
    delimiter = l.find('\t') != std::string_view::npos ? '\t'
                : l.find(',') != std::string_view::npos ? ','
                                                        : ' ';
  }
  if (delimiter == 0) delimiter = ' ';
  size_t columns = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;  // blank lines inside the data carry nothing
    auto fields = Split(lines[i], delimiter);
    if (fields.size() > kMaxColumns) return "The text file has too many columns.";
    if (options.names_row && out.names.empty() && out.rows.empty()) {
      for (auto f : fields) out.names.emplace_back(Trim(f));
      columns = std::max(columns, fields.size());
      continue;
    }
    if (out.rows.size() >= static_cast<size_t>(INT32_MAX)) return "The text file is too large.";
    std::vector<Cell> row(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) SetField(fields[c], out, row[c]);
    columns = std::max(columns, fields.size());
    out.rows.push_back(std::move(row));
  }
  for (auto& row : out.rows) row.resize(columns);
  out.columns = static_cast<int32_t>(columns);
  return {};
}

std::string FormatText(const Table& table, const TextOptions& options, std::string& out) {
  out.clear();
  int precision = options.precision < 1 ? 15 : std::min(options.precision, 17);
  char delimiter = options.delimiter == 0 ? '\t' : static_cast<char>(options.delimiter);
  char buf[64];
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      const Cell& cell = row[c];
      std::string field;
      if (cell.kind == Cell::kNumber) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, cell.re);
        field = buf;
      } else if (cell.kind == Cell::kText) {
        field = "\"" + table.texts[cell.text] + "\"";
      }
      if (delimiter == ' ') {
        // Formatted text: right-aligned columns.
        size_t width = static_cast<size_t>(precision) + 8;
        if (field.empty()) field = "0";
        out.append(c == 0 ? 0 : 1, ' ');
        if (field.size() < width) out.append(width - field.size(), ' ');
        out += field;
      } else {
        if (c) out += delimiter;
        out += field;
      }
    }
    out += '\n';
  }
  return {};
}

}  // namespace statrn
