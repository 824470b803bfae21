// Excel workbooks of the zip form (.xlsx): the first sheet of the workbook,
// its numbers and texts (shared strings, inline strings, formula results).
// The zip is opened by libzip and each part parsed by expat as it inflates.
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

constexpr uint32_t kMaxRows = 1048576, kMaxColumns = 16384;
constexpr uint64_t kMaxCells = uint64_t{1} << 28;
constexpr uint64_t kMaxPart = uint64_t{1} << 28;  // inflated bytes of one part

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The local name of an element or attribute ("x:sheet" -> "sheet").
std::string_view Local(const XML_Char* name) {
  std::string_view s(name);
  size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

const XML_Char* Attribute(const XML_Char** atts, std::string_view name) {
  for (size_t i = 0; atts[i]; i += 2)
    if (Local(atts[i]) == name) return atts[i + 1];
  return nullptr;
}

// A part parser: elements and text are given to a handler object.
class Part {
 public:
  virtual ~Part() = default;
  virtual void Start(std::string_view, const XML_Char**) {}
  virtual void End(std::string_view) {}
  virtual void Text(std::string_view) {}
  std::string error;  // set by a handler to stop the parse

  // Parses the named part of the zip; an empty answer when it parsed.
  std::string Parse(zip_t* zip, const std::string& name, bool required) {
    zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0) return required ? "The workbook lacks its part " + name + "." : std::string();
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0));
    if (!file) return "The workbook's part " + name + " cannot be opened.";
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, ':'),
                                                                         XML_ParserFree);
    if (!parser) return "The workbook cannot be read.";
    XML_Parser p = parser.get();
    parser_ = p;
    XML_SetUserData(p, this);
    XML_SetElementHandler(
        p, [](void* self, const XML_Char* n, const XML_Char** a) { static_cast<Part*>(self)->OnStart(n, a); },
        [](void* self, const XML_Char* n) { static_cast<Part*>(self)->OnEnd(n); });
    XML_SetCharacterDataHandler(p, [](void* self, const XML_Char* s, int len) {
      static_cast<Part*>(self)->Text(std::string_view(s, static_cast<size_t>(len)));
    });
    // A workbook part has no document type: one that declares any is refused.
    XML_SetStartDoctypeDeclHandler(p, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      static_cast<Part*>(self)->Stop("The workbook's part declares a document type.");
    });
    char buf[1 << 16];
    uint64_t total = 0;
    for (;;) {
      zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
      if (n < 0) return "The workbook's part " + name + " is damaged.";
      total += static_cast<uint64_t>(n);
      if (total > kMaxPart) return "The workbook's part " + name + " is too large.";
      bool last = n == 0;
      if (XML_Parse(p, buf, static_cast<int>(n), last) != XML_STATUS_OK) {
        if (!error.empty()) return error;
        return "The workbook's part " + name + " is not well-formed: " + XML_ErrorString(XML_GetErrorCode(p));
      }
      if (last) break;
    }
    return error;
  }

 protected:
  void Stop(std::string why) {
    if (error.empty()) error = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

 private:
  void OnStart(const XML_Char* name, const XML_Char** atts) {
    if (error.empty()) Start(Local(name), atts);
  }
  void OnEnd(const XML_Char* name) {
    if (error.empty()) End(Local(name));
  }
  XML_Parser parser_ = nullptr;
};

// xl/workbook.xml: the relation id of the first sheet.
class Workbook : public Part {
 public:
  std::string first;
  void Start(std::string_view name, const XML_Char** atts) override {
    if (name != "sheet" || !first.empty()) return;
    const XML_Char* id = Attribute(atts, "id");
    first = id ? id : "";
  }
};

// xl/_rels/workbook.xml.rels: relation ids and their targets; the shared
// strings' part by its relation type.
class Relations : public Part {
 public:
  std::map<std::string, std::string> targets;
  std::string strings;
  void Start(std::string_view name, const XML_Char** atts) override {
    if (name != "Relationship") return;
    const XML_Char* id = Attribute(atts, "Id");
    const XML_Char* target = Attribute(atts, "Target");
    const XML_Char* type = Attribute(atts, "Type");
    if (id && target) targets.emplace(id, target);
    std::string_view t = type ? type : "";
    if (target && t.size() >= 14 && t.substr(t.size() - 14) == "/sharedStrings") strings = target;
  }
};

// xl/sharedStrings.xml: the texts that cells refer to by index; phonetic
// runs are not part of a text.
class SharedStrings : public Part {
 public:
  std::vector<std::string> texts;
  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      texts.emplace_back();
      in_si_ = true;
    } else if (name == "rPh") {
      in_phonetic_ = true;
    } else if (name == "t" && in_si_ && !in_phonetic_) {
      in_t_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "si") in_si_ = false;
    if (name == "rPh") in_phonetic_ = false;
    if (name == "t") in_t_ = false;
  }
  void Text(std::string_view s) override {
    if (!in_t_) return;
    if (texts.back().size() + s.size() > (1u << 20)) return Stop("A shared text of the workbook is too long.");
    texts.back().append(s);
  }

 private:
  bool in_si_ = false, in_phonetic_ = false, in_t_ = false;
};

// A cell's reference ("BC12") as zero-based row and column.
bool CellReference(const char* ref, uint32_t& row, uint32_t& col) {
  uint32_t c = 0, r = 0;
  const char* p = ref;
  for (; *p >= 'A' && *p <= 'Z'; ++p) {
    c = c * 26 + static_cast<uint32_t>(*p - 'A' + 1);
    if (c > kMaxColumns) return false;
  }
  if (p == ref || *p < '1' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    r = r * 10 + static_cast<uint32_t>(*p - '0');
    if (r > kMaxRows) return false;
  }
  if (*p) return false;
  row = r - 1;
  col = c - 1;
  return true;
}

// A cell found: a number, or the index of its text.
struct FoundCell {
  uint32_t row, col;
  double value;
  Cell::Kind kind;
};

// A worksheet part: its cells, where they stand.
class Sheet : public Part {
 public:
  std::vector<std::string> texts;  // the shared strings, then the cells' own texts
  size_t shared = 0;
  std::vector<FoundCell> cells;

  void Start(std::string_view name, const XML_Char** atts) override {
    if (name == "row") {
      const XML_Char* r = Attribute(atts, "r");
      if (r) {
        char* end = nullptr;
        unsigned long v = std::strtoul(r, &end, 10);
        if (*end || v < 1 || v > kMaxRows) return Stop("A row of the workbook is outside the sheet.");
        row_ = static_cast<uint32_t>(v - 1);
      } else {
        row_ = rows_seen_ ? row_ + 1 : 0;
      }
      if (row_ >= kMaxRows) return Stop("A row of the workbook is outside the sheet.");
      rows_seen_ = true;
      next_col_ = 0;
    } else if (name == "c") {
      const XML_Char* r = Attribute(atts, "r");
      const XML_Char* t = Attribute(atts, "t");
      uint32_t row = row_, col = next_col_;
      if (r && !CellReference(r, row, col)) return Stop("A cell of the workbook has a bad reference.");
      if (col >= kMaxColumns) return Stop("A cell of the workbook is outside the sheet.");
      if (r) row_ = row;
      next_col_ = col + 1;
      cell_ = FoundCell{row, col, 0, Cell::kEmpty};
      type_ = t ? t : "n";
      value_.clear();
      in_cell_ = true;
    } else if (in_cell_ && (name == "v" || (name == "t" && type_ == "inlineStr"))) {
      in_value_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "v" || name == "t") in_value_ = false;
    if (name != "c" || !in_cell_) return;
    in_cell_ = false;
    if (type_ == "s") {
      char* end = nullptr;
      unsigned long i = std::strtoul(value_.c_str(), &end, 10);
      if (value_.empty() || *end || i >= shared) return Stop("A cell of the workbook names a text it does not hold.");
      cell_.kind = Cell::kText;
      cell_.value = static_cast<double>(i);
    } else if (type_ == "inlineStr" || type_ == "str" || type_ == "e" || type_ == "d") {
      cell_.kind = Cell::kText;
      cell_.value = static_cast<double>(texts.size());
      texts.push_back(value_);
    } else if (!value_.empty()) {  // "n", "b" and numbers styled as dates
      char* end = nullptr;
      double v = std::strtod(value_.c_str(), &end);
      if (*end) return Stop("A cell of the workbook holds a bad number.");
      cell_.kind = Cell::kNumber;
      cell_.value = v;
    }
    if (cell_.kind == Cell::kEmpty) return;
    if (cells.size() >= kMaxCells) return Stop("The workbook's first sheet is too large.");
    cells.push_back(cell_);
  }
  void Text(std::string_view s) override {
    if (!in_value_) return;
    if (value_.size() + s.size() > (1u << 20)) return Stop("A cell of the workbook is too long.");
    value_.append(s);
  }

 private:
  uint32_t row_ = 0, next_col_ = 0;
  bool rows_seen_ = false, in_cell_ = false, in_value_ = false;
  FoundCell cell_{};
  std::string type_, value_;
};

// A relation's target as a part name: relative to xl/ unless absolute.
std::string PartName(const std::string& target) {
  std::string name = target.empty() || target[0] != '/' ? "xl/" + target : target.substr(1);
  return name;
}

}  // namespace

std::string ParseXlsx(std::string_view data, Table& out) {
  out = Table{};
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    return "The workbook cannot be read.";
  }
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(src, ZIP_RDONLY, &err));
  zip_error_fini(&err);
  if (!zip) {
    zip_source_free(src);
    return "The file is not an Excel workbook that can be read (.xlsx).";
  }
  Workbook book;
  std::string why = book.Parse(zip.get(), "xl/workbook.xml", true);
  if (!why.empty()) return why;
  Relations rels;
  why = rels.Parse(zip.get(), "xl/_rels/workbook.xml.rels", false);
  if (!why.empty()) return why;
  std::string sheet_part = "xl/worksheets/sheet1.xml";
  auto found = rels.targets.find(book.first);
  if (found != rels.targets.end()) sheet_part = PartName(found->second);
  SharedStrings strings;
  std::string strings_part = rels.strings.empty() ? "xl/sharedStrings.xml" : PartName(rels.strings);
  why = strings.Parse(zip.get(), strings_part, false);
  if (!why.empty()) return why;
  Sheet sheet;
  sheet.shared = strings.texts.size();
  sheet.texts = std::move(strings.texts);
  why = sheet.Parse(zip.get(), sheet_part, true);
  if (!why.empty()) return why;
  if (sheet.cells.empty()) return {};
  // Rows from the first to the last that hold a cell; columns from the first.
  uint32_t first = kMaxRows, last = 0, columns = 0;
  for (const auto& c : sheet.cells) {
    first = std::min(first, c.row);
    last = std::max(last, c.row);
    columns = std::max(columns, c.col + 1);
  }
  uint64_t rows = uint64_t{last} - first + 1;
  if (rows * columns > kMaxCells) return "The workbook's first sheet is too large.";
  out.lead_rows = static_cast<int32_t>(first);
  out.columns = static_cast<int32_t>(columns);
  out.Resize(static_cast<size_t>(rows));
  out.texts = std::move(sheet.texts);
  for (const auto& c : sheet.cells) {
    size_t at = out.At(c.row - first, c.col);
    out.kinds[at] = c.kind;
    out.values[at] = c.value;  // a text cell's value is its text's index
  }
  return {};
}

}  // namespace statrn
