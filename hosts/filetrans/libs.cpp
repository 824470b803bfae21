// Formats read and written through the Debian libraries of their field:
// MAT-files (matio), SPSS, SAS and Stata (ReadStat), dBase (shapelib).
#include <matio.h>
#include <readstat.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hosts/filetrans/table.h"
#include "include/statrn/statrn.h"

namespace statrn {
namespace {

// Four library-backed readers and writers share one contract: an empty string means success,
// anything else is the sentence to show the user. The readers empty the caller's Table first and
// then fill it cell by cell or in bulk. MAT-files store columns together while the Table stores
// records together, so both MAT functions transpose. ReadStat pushes data instead: its parser
// calls OnMetadata, OnVariable and OnValue, which share one StatRead. The limit below, 2^31 cells,
// is tested before a table is sized from counts found in a file.
constexpr size_t kMaxElements = size_t{1} << 31;

// Column-major elements of class T into a table's records (every `stride`
// doubles, from `offset`), in tiles so that both sides stay in cache.
template <typename T>
void ToRecords(const void* data, size_t rows, size_t cols, double* out, size_t stride, size_t offset) {
  const T* p = static_cast<const T*>(data);
  constexpr size_t kTile = 32;
  for (size_t c0 = 0; c0 < cols; c0 += kTile)
    for (size_t r0 = 0; r0 < rows; r0 += kTile) {
      size_t c1 = std::min(cols, c0 + kTile), r1 = std::min(rows, r0 + kTile);
      // With 2 rows, 3 columns, stride 2 and offset 1, the element at r = 0, c = 1 is read from
      // p[0 + 1 * 2] = p[2] and goes to out[(0 * 3 + 1) * 2 + 1] = out[3].
      for (size_t c = c0; c < c1; ++c)
        for (size_t r = r0; r < r1; ++r) out[(r * cols + c) * stride + offset] = static_cast<double>(p[r + c * rows]);
    }
}

// Turns the run-time class of a matrix into the template's element type. False means the class is
// not one of these ten, and then nothing has been written to `out`.
bool ToRecords(matio_classes cls, const void* data, size_t rows, size_t cols, double* out, size_t stride,
               size_t offset) {
  switch (cls) {
    case MAT_C_DOUBLE: ToRecords<double>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_SINGLE: ToRecords<float>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_INT8: ToRecords<int8_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_UINT8: ToRecords<uint8_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_INT16: ToRecords<int16_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_UINT16: ToRecords<uint16_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_INT32: ToRecords<int32_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_UINT32: ToRecords<uint32_t>(data, rows, cols, out, stride, offset); return true;
    // A double holds integers exactly only up to 2^53, so larger 64-bit values are rounded:
    // 9007199254740993 becomes 9007199254740992.
    case MAT_C_INT64: ToRecords<int64_t>(data, rows, cols, out, stride, offset); return true;
    case MAT_C_UINT64: ToRecords<uint64_t>(data, rows, cols, out, stride, offset); return true;
    default: return false;
  }
}

// With this deleter and the next, every return path releases what matio handed out. Variables are
// declared after the file they come from, so they are freed before it is closed.
struct MatCloser {
  void operator()(mat_t* m) const { Mat_Close(m); }
};
struct VarFreer {
  void operator()(matvar_t* v) const { Mat_VarFree(v); }
};

}  // namespace

// Walks the variable headers until one qualifies, then loads that variable's data. Whichever error
// is returned, `out` is an empty table.
std::string ReadMat(const std::string& path, Table& out) {
  out = Table{};
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) return "The file is not a MAT-file.";
  // The first numeric matrix of the file is the data set.
  for (;;) {
    // Reads only the header, so variables that are passed over cost no memory for their data. Null
    // ends the search.
    std::unique_ptr<matvar_t, VarFreer> info(Mat_VarReadNextInfo(mat.get()));
    if (!info) return "The MAT-file holds no numeric matrix.";
    if (info->rank != 2 || info->class_type == MAT_C_CELL ||
        info->class_type == MAT_C_STRUCT || info->class_type == MAT_C_CHAR ||
        info->class_type == MAT_C_SPARSE || info->class_type == MAT_C_OBJECT ||
        info->class_type == MAT_C_FUNCTION || info->class_type == MAT_C_EMPTY || !info->name)
      continue;
    size_t rows = info->dims[0], cols = info->dims[1];
    // An empty matrix is passed over so that a later one can still be the data set. This also
    // keeps zero out of the division below.
    if (rows == 0 || cols == 0) continue;
    // Dividing instead of multiplying keeps the test itself from overflowing. With 32768 columns
    // the quotient is 65536, so 65536 rows pass and 65537 are refused.
    if (rows > INT32_MAX || cols > INT32_MAX || rows > kMaxElements / cols)
      return "The MAT-file's matrix is too large.";
    std::unique_ptr<matvar_t, VarFreer> var(Mat_VarRead(mat.get(), info->name));
    if (!var || !var->data) return "The MAT-file's matrix could not be read.";
    // Columns and the complex flag come before Resize, which is told only the number of rows.
    out.columns = static_cast<int32_t>(cols);
    out.complex = var->isComplex != 0;
    out.Resize(rows);
    // The copy below writes values directly and not through SetNumber, so the cells must be marked
    // as numbers here.
    std::fill(out.kinds.begin(), out.kinds.end(), Cell::kNumber);
    size_t stride = out.Stride();
    bool ok;
    if (var->isComplex) {
      // Complex data is two separate arrays, not pairs. Real parts go to offset 0 and imaginary
      // parts to offset 1 of each cell, so with stride 2 cell 3 fills values 6 and 7.
      auto* split = static_cast<mat_complex_split_t*>(var->data);
      ok = split->Re && split->Im &&
           ToRecords(var->class_type, split->Re, rows, cols, out.values.data(), stride, 0) &&
           ToRecords(var->class_type, split->Im, rows, cols, out.values.data(), stride, 1);
    } else {
      ok = ToRecords(var->class_type, var->data, rows, cols, out.values.data(), stride, 0);
    }
    // The real parts may already be in place when the imaginary ones fail, so the table is emptied
    // rather than left half filled.
    if (!ok) {
      out = Table{};
      return "The MAT-file's matrix could not be read.";
    }
    return {};
  }
}

// Writes the whole table as one matrix of doubles named "x". The column names of the table are not
// part of it.
std::string WriteMat(const std::string& path, const Table& table) {
  size_t rows = table.Rows(), cols = static_cast<size_t>(table.columns), stride = table.Stride();
  // Both vectors start as zeros, which is what gives skipped cells their 0. `im` stays empty for a
  // real table and must not be indexed then.
  std::vector<double> re(rows * cols), im(table.complex ? rows * cols : 0);
  // Records into column-major order, in tiles; cells that are not numbers are 0.
  constexpr size_t kTile = 32;
  for (size_t r0 = 0; r0 < rows; r0 += kTile)
    for (size_t c0 = 0; c0 < cols; c0 += kTile) {
      size_t r1 = std::min(rows, r0 + kTile), c1 = std::min(cols, c0 + kTile);
      for (size_t r = r0; r < r1; ++r)
        for (size_t c = c0; c < c1; ++c) {
          // With 3 rows and 2 columns, the cell at r = 2, c = 0 is number 4 in the table and lands
          // in re[2]. In a complex table its parts are values 8 and 9.
          size_t at = r * cols + c;
          if (table.kinds[at] != Cell::kNumber) continue;
          re[r + c * rows] = table.values[at * stride];
          if (table.complex) im[r + c * rows] = table.values[at * stride + 1];
        }
    }
  std::unique_ptr<mat_t, MatCloser> mat(Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5));
  if (!mat) return "The MAT-file could not be created.";
  size_t dims[2] = {rows, cols};
  // MAT_F_DONT_COPY_DATA below makes matio keep these pointers, so `re`, `im` and `split` must
  // outlive `var`. Declaring them earlier ensures that.
  mat_complex_split_t split{re.data(), im.data()};
  void* data = table.complex ? static_cast<void*>(&split) : static_cast<void*>(re.data());
  std::unique_ptr<matvar_t, VarFreer> var(Mat_VarCreate("x", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, data,
                                                        MAT_F_DONT_COPY_DATA |
                                                            (table.complex ? MAT_F_COMPLEX : 0)));
  if (!var) return "The MAT-file's matrix could not be made.";
  if (Mat_VarWrite(mat.get(), var.get(), MAT_COMPRESSION_NONE) != 0)
    return "The MAT-file could not be written.";
  return {};
}

// ---------------------------------------------------------------- ReadStat

namespace {

// The context that ReadStat passes back to each handler. It lives on the stack of ReadStatFile and
// is valid only during the parse.
struct StatRead {
  Table* table;
  bool defined_missing = false;  // the format may define values as missing
  int64_t rows = 0;
  int32_t vars = 0;
  // Tells an abort for size, made by the handlers here, from the library's own errors.
  bool failed = false;
};

// Sizes the table before any value arrives. OnValue relies on the column count set here.
int OnMetadata(readstat_metadata_t* m, void* ctx) {
  auto* s = static_cast<StatRead*>(ctx);
  s->rows = readstat_get_row_count(m);
  s->vars = readstat_get_var_count(m);
  // Rows are limited to INT32_MAX before the product is taken, so it stays below 2^62 and cannot
  // wrap.
  if (s->vars < 0 || s->rows > INT32_MAX ||
      (s->rows > 0 && s->vars > 0 && static_cast<uint64_t>(s->rows) * s->vars > kMaxElements)) {
    s->failed = true;
    return READSTAT_HANDLER_ABORT;
  }
  s->table->columns = s->vars;
  // A format that does not know its row count gives none here. The table then keeps no rows, and
  // OnValue adds them.
  if (s->rows > 0) s->table->Resize(static_cast<size_t>(s->rows));
  return READSTAT_HANDLER_OK;
}

int OnVariable(int index, readstat_variable_t* v, const char*, void* ctx) {
  auto* s = static_cast<StatRead*>(ctx);
  const char* name = readstat_variable_get_name(v);
  // The list grows to the highest index seen, and any gap is filled with empty names.
  if (index >= 0 && static_cast<size_t>(index) >= s->table->names.size())
    s->table->names.resize(index + 1);
  if (index >= 0) s->table->names[index] = name ? name : "";
  return READSTAT_HANDLER_OK;
}

// Stores one cell. Returning early with OK skips the value and lets the parse go on, while ABORT
// ends it.
int OnValue(int obs, readstat_variable_t* v, readstat_value_t value, void* ctx) {
  auto* s = static_cast<StatRead*>(ctx);
  Table& t = *s->table;
  int index = readstat_variable_get_index(v);
  if (obs < 0 || index < 0 || index >= t.columns) return READSTAT_HANDLER_OK;
  // Files that do not tell their row count grow as values arrive.
  if (static_cast<size_t>(obs) >= t.Rows()) {
    // With 3 columns, observation 715827881 still fits (2147483646 cells), but 715827882 would
    // make 2147483649 and is refused.
    if (static_cast<uint64_t>(obs + 1) * static_cast<uint64_t>(t.columns) > kMaxElements) {
      s->failed = true;
      return READSTAT_HANDLER_ABORT;
    }
    t.Resize(static_cast<size_t>(obs) + 1);
  }
  // Missing values: the system's and tagged ones everywhere, values defined
  // as missing only in SPSS files (the only ones that define them).
  if (value.is_system_missing || value.is_tagged_missing ||
      (s->defined_missing && readstat_value_is_defined_missing(value, v)))
    return READSTAT_HANDLER_OK;
  // Only present values get here. A missing one has returned already, leaving its cell as Resize
  // made it.
  switch (value.type) {
    case READSTAT_TYPE_DOUBLE: t.SetNumber(obs, index, value.v.double_value); break;
    case READSTAT_TYPE_STRING: case READSTAT_TYPE_STRING_REF: {
      const char* text = readstat_string_value(value);
      t.SetText(obs, index, text ? text : "");
      break;
    }
    // The smaller integer types and float are widened to double by the library.
    default: t.SetNumber(obs, index, readstat_double_value(value)); break;
  }
  return READSTAT_HANDLER_OK;
}

// ReadStat's output hook; `ctx` is the FILE* given to the begin_writing call. A count below `len`
// tells the library that the write failed.
ssize_t WriteBytes(const void* data, size_t len, void* ctx) {
  return static_cast<ssize_t>(std::fwrite(data, 1, len, static_cast<FILE*>(ctx)));
}

}  // namespace

std::string ReadStatFile(int32_t code, const std::string& path, Table& out) {
  out = Table{};
  // Only the first two members are given; counts and the failure flag start from their defaults.
  StatRead s{&out, code == kSpssData || code == kSpssPortable};
  readstat_parser_t* parser = readstat_parser_init();
  if (!parser) return "The reader could not be made.";
  readstat_set_metadata_handler(parser, OnMetadata);
  readstat_set_variable_handler(parser, OnVariable);
  readstat_set_value_handler(parser, OnValue);
  // Starts as an error, so a code that matches no case is answered with a message and not with an
  // empty table.
  readstat_error_t e = READSTAT_ERROR_PARSE;
  switch (code) {
    case kStata: e = readstat_parse_dta(parser, path.c_str(), &s); break;
    case kSpssData: e = readstat_parse_sav(parser, path.c_str(), &s); break;
    case kSpssPortable: e = readstat_parse_por(parser, path.c_str(), &s); break;
    case kSasExport: e = readstat_parse_xport(parser, path.c_str(), &s); break;
    case kSasData: e = readstat_parse_sas7bdat(parser, path.c_str(), &s); break;
    default: break;
  }
  readstat_parser_free(parser);
  // Tested first, because an abort by a handler also leaves an error in `e`, whose text would not
  // mention the size. After either failure `out` may hold part of the data.
  if (s.failed) return "The data set is too large.";
  if (e != READSTAT_OK) return readstat_error_message(e);
  return {};
}

// Writes every column as a double, named V1, V2 and so on by position. Cells that are not numbers
// become missing values, and only the real part of a number is written.
std::string WriteStatFile(int32_t code, const std::string& path, const Table& table) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "The file could not be created.";
  readstat_writer_t* w = readstat_writer_init();
  readstat_set_data_writer(w, WriteBytes);
  // The inserts need these pointers. They belong to the writer and end with readstat_writer_free.
  std::vector<readstat_variable_t*> vars;
  for (int32_t c = 0; c < table.columns; ++c) {
    std::string name = "V" + std::to_string(c + 1);
    vars.push_back(readstat_add_variable(w, name.c_str(), READSTAT_TYPE_DOUBLE, 0));
  }
  // The row count is handed over before the first row, so it must equal the number of rows the
  // loop below writes.
  long rows = static_cast<long>(table.Rows());
  readstat_error_t e = READSTAT_ERROR_WRITE;
  switch (code) {
    case kStata: e = readstat_begin_writing_dta(w, f, rows); break;
    case kSpssData: e = readstat_begin_writing_sav(w, f, rows); break;
    case kSpssPortable: e = readstat_begin_writing_por(w, f, rows); break;
    case kSasExport:
      // Version 5, the transport form every SAS reader knows.
      readstat_writer_set_file_format_version(w, 5);
      e = readstat_begin_writing_xport(w, f, rows);
      break;
    case kSasData: e = readstat_begin_writing_sas7bdat(w, f, rows); break;
    default: break;
  }
  // `e` is part of both loop conditions, so the first error stops the writing and is the one
  // reported.
  for (size_t r = 0; e == READSTAT_OK && r < table.Rows(); ++r) {
    e = readstat_begin_row(w);
    for (int32_t c = 0; e == READSTAT_OK && c < table.columns; ++c) {
      e = table.Kind(r, c) == Cell::kNumber ? readstat_insert_double_value(w, vars[c], table.Re(r, c))
                                            : readstat_insert_missing_value(w, vars[c]);
    }
    if (e == READSTAT_OK) e = readstat_end_row(w);
  }
  if (e == READSTAT_OK) e = readstat_end_writing(w);
  readstat_writer_free(w);
  // fclose writes out what is still buffered, so a full disk may show only here. It runs after
  // errors too, and the library's message then takes precedence.
  bool closed = std::fclose(f) == 0;
  if (e != READSTAT_OK) return readstat_error_message(e);
  if (!closed) return "The file could not be written.";
  return {};
}

// ---------------------------------------------------------------- dBase

std::string ReadDbf(const std::string& path, Table& out) {
  out = Table{};
  DBFHandle h = DBFOpen(path.c_str(), "rb");
  if (!h) return "The file is not a dBase file.";
  int fields = DBFGetFieldCount(h), records = DBFGetRecordCount(h);
  // With no fields the product is not tested, since there are no cells to hold.
  if (fields < 0 || records < 0 ||
      (fields > 0 && static_cast<uint64_t>(records) * static_cast<uint64_t>(fields) > kMaxElements)) {
    DBFClose(h);
    return "The dBase file is damaged.";
  }
  out.columns = fields;
  out.Resize(static_cast<size_t>(records));
  std::vector<DBFFieldType> types(fields);
  for (int f = 0; f < fields; ++f) {
    // A field name takes 11 bytes in the format; the twelfth leaves room for the closing zero.
    char name[12] = {};
    types[f] = DBFGetFieldInfo(h, f, name, nullptr, nullptr);
    out.names.emplace_back(name);
  }
  for (int r = 0; r < records; ++r) {
    // A deleted record keeps its row, with no cell set, so row numbers still match record numbers:
    // 5 records with one deleted give 5 rows.
    if (DBFIsRecordDeleted(h, r)) continue;
    for (int f = 0; f < fields; ++f) {
      if (DBFIsAttributeNULL(h, r, f)) continue;
      // Other field types, such as dates and logical values, are kept as the text found in the
      // file.
      if (types[f] == FTDouble || types[f] == FTInteger) {
        out.SetNumber(r, f, DBFReadDoubleAttribute(h, r, f));
      } else {
        // shapelib reuses this string's buffer, so the pointer must not be kept beyond the next
        // read.
        const char* s = DBFReadStringAttribute(h, r, f);
        out.SetText(r, f, s ? s : "");
      }
    }
  }
  DBFClose(h);
  return {};
}

// `ok` stops both passes at the first failure, yet the handle is closed on every path after
// creation.
std::string WriteDbf(const std::string& path, const Table& table) {
  DBFHandle h = DBFCreate(path.c_str());
  if (!h) return "The dBase file could not be created.";
  bool ok = true;
  for (int32_t c = 0; ok && c < table.columns; ++c) {
    std::string name = "V" + std::to_string(c + 1);
    // 33 characters with 15 decimals hold magnitudes below 1e16; smaller
    // numbers keep 15 decimals, as the format stores fixed-point text.
    ok = DBFAddField(h, name.c_str(), FTDouble, 33, 15) >= 0;
  }
  for (size_t r = 0; ok && r < table.Rows(); ++r)
    for (int32_t c = 0; ok && c < table.columns; ++c) {
      int row = static_cast<int>(r);
      ok = table.Kind(r, c) == Cell::kNumber ? DBFWriteDoubleAttribute(h, row, c, table.Re(r, c))
                                             : DBFWriteNULLAttribute(h, row, c);
    }
  DBFClose(h);
  return ok ? std::string() : "The dBase file could not be written.";
}

}  // namespace statrn
