// MS Access databases through mdbtools: the first user table of the
// catalog, its numbers taken from the stored bytes (mdbtools' own text
// form keeps 16 digits only) and its texts as mdbtools renders them.
// glib first: mdbtools.h would include it inside its extern "C" block.
#include <glib.h>
#include <mdbtools.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {

constexpr uint64_t kMaxCells = uint64_t{1} << 28;

struct HandleCloser {
  void operator()(MdbHandle* m) const { mdb_close(m); }
};
struct TableFreer {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

template <typename T>
T Load(const MdbField& f) {
  T v;
  std::memcpy(&v, f.value, sizeof v);  // stored little-endian, as ours
  return v;
}

// One field into the cell; false when its bytes do not fit its type.
bool SetField(MdbHandle* mdb, const MdbColumn* col, const MdbField& f, Table& t, size_t r, size_t c) {
  if (col->col_type == MDB_BOOL) {  // held in the null mask: set is true
    t.SetNumber(r, c, f.is_null ? 0 : 1);
    return true;
  }
  if (f.is_null) return true;
  auto fits = [&](size_t n) { return f.value && f.siz >= 0 && static_cast<size_t>(f.siz) >= n; };
  switch (col->col_type) {
    case MDB_BYTE: if (!fits(1)) return false; t.SetNumber(r, c, Load<uint8_t>(f)); return true;
    case MDB_INT: if (!fits(2)) return false; t.SetNumber(r, c, Load<int16_t>(f)); return true;
    case MDB_LONGINT: if (!fits(4)) return false; t.SetNumber(r, c, Load<int32_t>(f)); return true;
    case MDB_FLOAT: if (!fits(4)) return false; t.SetNumber(r, c, Load<float>(f)); return true;
    case MDB_DOUBLE: case MDB_DATETIME:  // a date is a count of days
      if (!fits(8)) return false;
      t.SetNumber(r, c, Load<double>(f));
      return true;
    case MDB_MONEY:  // ten-thousandths
      if (!fits(8)) return false;
      t.SetNumber(r, c, static_cast<double>(Load<int64_t>(f)) / 10000.0);
      return true;
    case MDB_TEXT: case MDB_MEMO: case MDB_NUMERIC: {
      char* s = mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz);
      if (!s) return false;
      std::string text(s);
      g_free(s);
      char* end = nullptr;
      double v = col->col_type == MDB_NUMERIC ? std::strtod(text.c_str(), &end) : 0;
      if (col->col_type == MDB_NUMERIC && end != text.c_str() && *end == 0)
        t.SetNumber(r, c, v);
      else
        t.SetText(r, c, std::move(text));
      return true;
    }
    default:  // binary, OLE objects and the like carry no number
      return true;
  }
}

std::string ReadDatabase(MdbHandle* handle, Table& out) {
  std::unique_ptr<MdbHandle, HandleCloser> mdb(handle);
  if (!mdb) return "The file is not an MS Access database.";
  GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
  if (!catalog) return "The database's catalog cannot be read.";
  MdbCatalogEntry* entry = nullptr;
  for (unsigned i = 0; i < catalog->len && !entry; ++i) {
    auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
    if (e->object_type == MDB_TABLE && !mdb_is_system_table(e) && std::strncmp(e->object_name, "MSys", 4) != 0)
      entry = e;
  }
  if (!entry) return "The database holds no table.";
  std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
  if (!table || !mdb_read_columns(table.get()) || !table->columns) return "The database's table cannot be read.";
  // Rows are found through the table's usage map (a type byte and at least
  // one page number): mdbtools reads it unchecked, and a damaged file can
  // leave it missing.
  if (!table->usage_map || table->map_sz < 5) return "The database's table cannot be read.";
  size_t cols = table->columns->len;
  if (cols == 0 || cols > 4096) return "The database's table cannot be read.";
  std::vector<const MdbColumn*> columns(cols);
  for (size_t c = 0; c < cols; ++c) {
    columns[c] = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, c));
    out.names.emplace_back(columns[c]->name);
  }
  out.columns = static_cast<int32_t>(cols);
  std::vector<MdbField> fields(cols);
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    // The row just fetched, cracked again for its bytes.
    int start = 0;
    size_t len = 0;
    if (table->cur_row == 0 || mdb_find_row(mdb.get(), static_cast<int>(table->cur_row - 1), &start, &len) != 0 ||
        mdb_crack_row(table.get(), start & 0x1FFF, len, fields.data()) < 0)
      return "A row of the database's table cannot be read.";
    size_t r = out.Rows();
    if ((r + 1) * cols > kMaxCells) return "The database's table is too large.";
    out.Resize(r + 1);
    for (size_t c = 0; c < cols; ++c)
      if (!SetField(mdb.get(), columns[c], fields[c], out, r, c)) return "A row of the database's table is damaged.";
  }
  return {};
}

}  // namespace

std::string ReadAccess(const std::string& path, Table& out) {
  out = Table{};
  std::string why = ReadDatabase(mdb_open(path.c_str(), MDB_NOFLAGS), out);
  if (!why.empty()) out = Table{};
  return why;
}

std::string ParseAccess(std::string_view data, Table& out) {
  out = Table{};
  std::vector<char> copy(data.begin(), data.end());  // the buffer is read as a stream
  if (copy.empty()) return "The file is not an MS Access database.";
  std::string why = ReadDatabase(mdb_open_buffer(copy.data(), copy.size(), MDB_NOFLAGS), out);
  if (!why.empty()) out = Table{};
  return why;
}

}  // namespace statrn
