// Delimited and formatted text: one record a line.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

// Turns delimited text into a Table and back. ParseText goes over the lines twice: CountFields
// finds the widest line so that the cells can be laid out once, then Split cuts each line and
// SetField decides whether a field is a number, text or missing. Split yields views into the
// caller's data, not copies. FormatText writes one line a record, either with a delimiter or in
// right-aligned columns.
constexpr size_t kMaxColumns = 1 << 20;
constexpr size_t kMaxCells = size_t{1} << 28;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void SetField(std::string_view field, Table& table, size_t r, size_t c) {
  field = Trim(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    table.SetText(r, c, std::string(field.substr(1, field.size() - 2)));
    return;
  }
  // Returns without a write, relying on the cells that Resize made being empty.
  if (field.empty()) return;  // missing
  // The usual decimal form without a copy; anything else through strtod.
  double quick = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), quick);
  if (ec == std::errc() && ptr == field.data() + field.size()) {
    table.SetNumber(r, c, quick);
    return;
  }
  // Reached by what from_chars does not take whole, such as +5 or 0x1F, which strtod accepts.
  // 12abc is not used up and 1e999 sets ERANGE, so both stay text. strtod needs the terminator
  // that a view lacks, and errno is cleared first because a success does not reset it.
  std::string s(field);
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() + s.size() && errno != ERANGE)
    table.SetNumber(r, c, v);
  else
    table.SetText(r, c, std::move(s));
}

// Quotes stay on the fields for SetField to see. With a blank as delimiter, a run of blanks and
// tabs is one separator and no field is empty; with another one, 1,,3, gives four fields, two of
// them empty.
void Split(std::string_view line, int32_t delimiter, std::vector<std::string_view>& fields) {
  fields.clear();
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
    return;
  }
  // Without quotes a line splits at each delimiter.
  if (line.find('"') == std::string_view::npos) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (;;) {
      const char* d = static_cast<const char*>(std::memchr(p, delimiter, static_cast<size_t>(end - p)));
      if (!d) break;
      fields.emplace_back(p, static_cast<size_t>(d - p));
      p = d + 1;
    }
    fields.emplace_back(p, static_cast<size_t>(end - p));
    return;
  }
  size_t start = 0;
  bool quoted = false;
  // The index runs up to the line's end, which closes the last field as a delimiter would.
  // Delimiters inside quotes are passed over: 1,"a,b",2 gives three fields.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (!quoted && line[i] == static_cast<char>(delimiter))) {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
}

// How many fields Split finds in a line.
size_t CountFields(std::string_view line, int32_t delimiter, std::vector<std::string_view>& scratch) {
  // The count must agree with Split: ParseText sizes the records by it, and a field beyond the
  // width would land in the next record. Without quotes, three commas mean four fields.
  if (delimiter != ' ' && line.find('"') == std::string_view::npos)
    return static_cast<size_t>(std::count(line.begin(), line.end(), static_cast<char>(delimiter))) + 1;
  Split(line, delimiter, scratch);
  return scratch.size();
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
    // A tab wins over a comma, so 1,5 and 2 with a tab between them are two fields.
    delimiter = l.find('\t') != std::string_view::npos ? '\t'
                : l.find(',') != std::string_view::npos ? ','
                                                        : ' ';
  }
  if (delimiter == 0) delimiter = ' ';
  // First the widest line, so that the records are laid out once.
  std::vector<std::string_view> fields;
  size_t columns = 0, records = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;  // blank lines inside the data carry nothing
    size_t n = CountFields(lines[i], delimiter, fields);
    if (n > kMaxColumns) return "The text file has too many columns.";
    columns = std::max(columns, n);
    ++records;
  }
  // The names line counts towards the width but is no record.
  if (options.names_row && records > 0) --records;
  // Dividing keeps the test from overflowing: 1000 columns allow 268435 records.
  if (records >= static_cast<size_t>(INT32_MAX) || (columns && records > kMaxCells / columns))
    return "The text file is too large.";
  out.columns = static_cast<int32_t>(columns);
  out.Resize(records);
  bool names = options.names_row;
  size_t r = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    // Skips the same lines as the counting pass, so that r stays below records.
    if (Trim(lines[i]).empty()) continue;
    Split(lines[i], delimiter, fields);
    if (names) {
      for (auto f : fields) out.names.emplace_back(Trim(f));
      names = false;
      continue;
    }
    // A line shorter than the widest leaves its last cells empty.
    for (size_t c = 0; c < fields.size(); ++c) SetField(fields[c], out, r, c);
    ++r;
  }
  return {};
}

std::string FormatText(const Table& table, const TextOptions& options, std::string& out) {
  out.clear();
  // Below 1 means the default of 15; 17 digits are enough to give back any finite double.
  int precision = options.precision < 1 ? 15 : std::min(options.precision, 17);
  char delimiter = options.delimiter == 0 ? '\t' : static_cast<char>(options.delimiter);
  size_t rows = table.Rows(), cols = static_cast<size_t>(table.columns);
  out.reserve(rows * cols * (static_cast<size_t>(precision) + 8));
  char buf[64];
  std::string field;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      field.clear();
      switch (table.Kind(r, c)) {
        case Cell::kNumber: {
          // The same digits as printf's %.*g.
          auto res = std::to_chars(buf, buf + sizeof buf, table.Re(r, c), std::chars_format::general, precision);
          field.assign(buf, res.ptr);
          break;
        }
        case Cell::kText: field = "\"" + table.Text(r, c) + "\""; break;
        case Cell::kEmpty: break;
      }
      if (delimiter == ' ') {
        // Formatted text: right-aligned columns.
        size_t width = static_cast<size_t>(precision) + 8;
        // A blank field would vanish among the separators and shift the later columns on reading,
        // so an empty cell is written as 0.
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
