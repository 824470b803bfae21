// Lotus 1-2-3 and Quattro Pro worksheets: a sequence of records, each an
// opcode and a length (16 bits, little-endian) and its body.
#include <cstring>
#include <map>
#include <string>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

// Reads and writes worksheets as a stream of records. ParseWorksheet walks from the opening record
// to the end record, gathers the cells in a map because their extent is known only then, and
// copies them to a Table that starts at the first filled row. FormatWorksheet writes the opening
// record, the dimensions, one record for each cell that is not empty, and the end record.
enum : uint16_t {
  kOpBof = 0x00, kOpEof = 0x01, kOpDimensions = 0x06, kOpInteger = 0x0D, kOpNumber = 0x0E,
  kOpLabel = 0x0F, kOpFormula = 0x10,
};
constexpr uint16_t kVersionWk1 = 0x0406, kVersionWks = 0x0404, kVersionWq1 = 0x5120;
constexpr uint32_t kMaxRows = 8192, kMaxColumns = 256;  // the formats' sheet size

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
double F64(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);  // the file's doubles are little-endian, as ours are
  return d;
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// The length field has 16 bits, so a body must stay below 65536 bytes; the longest one written
// here is a label of 246.
void PutRecord(std::string& s, uint16_t op, const std::string& body) {
  Put16(s, op);
  Put16(s, static_cast<uint16_t>(body.size()));
  s += body;
}

}  // namespace

std::string ParseWorksheet(std::string_view data, Table& out) {
  out = Table{};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size(), pos = 0;
  if (n < 6 || U16(p) != kOpBof || U16(p + 2) != 2) return "The file is not a worksheet.";
  uint16_t version = U16(p + 4);
  if (version != kVersionWk1 && version != kVersionWks && version != 0x0405 && version != kVersionWq1)
    return "The worksheet version is not supported.";
  pos = 6;
  struct Found {
    Cell::Kind kind;
    double value;
    std::string text;
  };
  std::map<std::pair<uint32_t, uint32_t>, Found> cells;  // (row, column)
  bool ended = false;
  while (pos + 4 <= n) {
    uint16_t op = U16(p + pos), len = U16(p + pos + 2);
    pos += 4;
    // pos is at most n here, so the subtraction cannot wrap.
    if (len > n - pos) return "The worksheet is truncated.";
    const unsigned char* b = p + pos;
    pos += len;
    if (op == kOpEof) {
      ended = true;
      break;
    }
    if (op != kOpInteger && op != kOpNumber && op != kOpLabel && op != kOpFormula) continue;
    // A cell body opens with a format byte, the column and the row: five bytes before the value.
    if (len < 5) return "The worksheet holds a damaged cell.";
    uint32_t col = U16(b + 1), row = U16(b + 3);
    if (col >= kMaxColumns || row >= kMaxRows) return "The worksheet holds a cell outside the sheet.";
    Found cell{Cell::kNumber, 0, {}};
    if (op == kOpInteger) {
      if (len < 7) return "The worksheet holds a damaged cell.";
      // The cast restores the sign: the bytes FF FF mean -1, not 65535.
      cell.value = static_cast<int16_t>(U16(b + 5));
    } else if (op == kOpNumber || op == kOpFormula) {
      if (len < 13) return "The worksheet holds a damaged cell.";
      // For a formula this is its stored result; the bytes after it are not read.
      cell.value = F64(b + 5);
    } else {
      std::string_view text(reinterpret_cast<const char*>(b + 5), len - 5);
      text = text.substr(0, text.find('\0'));
      // A label starts with its alignment mark.
      if (!text.empty() && std::strchr("'\"^\\|", text.front())) text.remove_prefix(1);
      cell.kind = Cell::kText;
      cell.text = text;
    }
    // A second record for the same cell replaces the first.
    cells[{row, col}] = std::move(cell);
  }
  if (!ended) return "The worksheet ends before its end record.";
  if (cells.empty()) return {};
  // The map is ordered by row, so its two ends give the row range, but the widest column needs a
  // scan. Cells in rows 2 and 5 with 3 as the highest column give lead_rows 2, 4 records and 4
  // columns.
  uint32_t first = cells.begin()->first.first, last = cells.rbegin()->first.first, columns = 0;
  for (const auto& [rc, c] : cells) columns = std::max(columns, rc.second + 1);
  out.lead_rows = static_cast<int32_t>(first);
  out.columns = static_cast<int32_t>(columns);
  out.Resize(last - first + 1);
  for (auto& [rc, c] : cells) {
    if (c.kind == Cell::kNumber)
      out.SetNumber(rc.first - first, rc.second, c.value);
    else
      out.SetText(rc.first - first, rc.second, std::move(c.text));
  }
  return {};
}

std::string FormatWorksheet(const Table& table, bool quattro, std::string& out) {
  out.clear();
  size_t rows = table.Rows();
  if (rows > kMaxRows || static_cast<uint32_t>(table.columns) > kMaxColumns)
    return "The data does not fit on a worksheet of 8192 rows and 256 columns.";
  std::string body;
  Put16(body, quattro ? kVersionWq1 : kVersionWk1);
  PutRecord(out, kOpBof, body);
  body.clear();
  // An empty table gets 0 here, since rows - 1 would wrap.
  uint16_t last_row = static_cast<uint16_t>(rows == 0 ? 0 : rows - 1);
  uint16_t last_col = static_cast<uint16_t>(table.columns > 0 ? table.columns - 1 : 0);
  Put16(body, 0);
  Put16(body, 0);
  Put16(body, last_col);
  Put16(body, last_row);
  PutRecord(out, kOpDimensions, body);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < static_cast<size_t>(table.columns); ++c) {
      Cell::Kind kind = table.Kind(r, c);
      if (kind == Cell::kEmpty) continue;
      body.assign(1, static_cast<char>(0xFF));  // format: the sheet's default
      Put16(body, static_cast<uint16_t>(c));
      Put16(body, static_cast<uint16_t>(r));
      if (kind == Cell::kNumber) {
        char d[8];
        double v = table.Re(r, c);
        std::memcpy(d, &v, 8);
        body.append(d, 8);
        PutRecord(out, kOpNumber, body);
      } else {
        std::string text = table.Text(r, c).substr(0, 239);
        // The mark is written even before a text that starts with one itself: ParseWorksheet takes
        // off a single mark, so ^abc comes back whole.
        body += '\'';
        body += text;
        body += '\0';
        PutRecord(out, kOpLabel, body);
      }
    }
  }
  // ParseWorksheet refuses a worksheet without this record.
  PutRecord(out, kOpEof, {});
  return {};
}

}  // namespace statrn
