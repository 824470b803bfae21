// Spreadsheets and databases: MS Excel (FreeXL reads .xls, libxlsxwriter
// writes .xlsx) and ODBC data sources (unixODBC).
#include <freexl.h>
#include <sql.h>
#include <sqlext.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hosts/filetrans/table.h"

namespace statrn {
namespace {
// Moves data sets between a Table and outside stores: .xls workbooks are read, .xlsx workbooks
// written, and ODBC tables both read and written. The readers start from an empty Table and call
// Resize before they fill cells, since the setters write only into cells that exist already. They
// refuse more than kMaxCells, 2^28 or 268435456 cells. The ODBC functions keep an Odbc object on
// the stack, whose destructor releases the handles on whatever path they return. An empty string
// means success.
constexpr uint64_t kMaxCells = uint64_t{1} << 28;
}

std::string ReadXls(const std::string& path, Table& out) {
  out = Table{};
  const void* h = nullptr;
  if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
    if (h) freexl_close(h);
    return "The file is not an Excel workbook that can be read (.xls).";
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  // One factor is widened to 64 bits so that the product cannot wrap: 65536 rows by 256 columns
  // give 16777216 cells and pass.
  if (freexl_select_active_worksheet(h, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK ||
      static_cast<uint64_t>(rows) * cols > kMaxCells) {
    freexl_close(h);
    return "The workbook's first sheet cannot be read.";
  }
  // The first and last rows that hold a cell bound the data set.
  auto get = [&](unsigned int r, unsigned short c, FreeXL_CellValue& v) {
    return freexl_get_cell_value(h, r, c, &v) == FREEXL_OK;
  };
  int64_t first = -1, last = -1;
  // Rows are visited in ascending order, so the first filled cell sets first and the latest one
  // last. Filled cells in rows 3 to 9, counted from 0, give lead_rows 3 and 7 records.
  for (unsigned int r = 0; r < rows; ++r)
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue v;
      if (!get(r, c, v)) {
        freexl_close(h);
        return "A cell of the workbook cannot be read.";
      }
      if (v.type == FREEXL_CELL_NULL) continue;
      if (first < 0) first = r;
      last = r;
    }
  if (first < 0) {
    freexl_close(h);
    return {};
  }
  out.lead_rows = static_cast<int32_t>(first);
  out.columns = cols;
  out.Resize(static_cast<size_t>(last - first + 1));
  for (int64_t r = first; r <= last; ++r)
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue v;
      get(static_cast<unsigned int>(r), c, v);
      size_t at = static_cast<size_t>(r - first);
      switch (v.type) {
        case FREEXL_CELL_INT: out.SetNumber(at, c, v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: out.SetNumber(at, c, v.value.double_value); break;
        // FreeXL hands dates and times over as text, and they are stored so. The string is copied
        // here, before the handle is closed.
        case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME:
          out.SetText(at, c, v.value.text_value ? v.value.text_value : "");
          break;
        default: break;
      }
    }
  freexl_close(h);
  return {};
}

std::string WriteXlsx(const std::string& path, const Table& table) {
  if (table.Rows() > 1048576 || table.columns > 16384)
    return "The data does not fit on a sheet of 1048576 rows and 16384 columns.";
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) return "The workbook could not be created.";
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  bool ok = ws != nullptr;
  for (size_t r = 0; ok && r < table.Rows(); ++r)
    for (size_t c = 0; ok && c < static_cast<size_t>(table.columns); ++c)
      if (table.Kind(r, c) == Cell::kNumber)
        ok = worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), table.Re(r, c),
                                    nullptr) == LXW_NO_ERROR;
  // Closing is what writes the file and frees the workbook, so it also runs after a failed cell,
  // and its own result counts.
  bool closed = workbook_close(wb) == LXW_NO_ERROR;
  return ok && closed ? std::string() : "The workbook could not be written.";
}

// ---------------------------------------------------------------- ODBC

namespace {

// Owns one environment, one connection and at most one statement at a time. Connect comes before
// NewStatement and Exec. A copy would release the same handles twice, so pass it by reference.
class Odbc {
 public:
  // Children go before their parents: statement, connection, environment. ODBC wants a connection
  // closed before its handle is freed.
  ~Odbc() {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc) {
      if (connected) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  std::string Connect(const std::string& source) {
    // An equals sign marks a whole connect string: sales becomes DSN=sales, while DSN=sales;UID=x
    // is passed on as it stands.
    std::string connect = source.find('=') != std::string::npos ? source : "DSN=" + source;
    // The version has to be set before a connection handle can be allocated. Handles made before a
    // failure are left to the destructor.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
      return "The ODBC environment could not be made.";
    SQLCHAR outstr[1024];
    SQLSMALLINT outlen = 0;
    SQLRETURN r = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, outstr, sizeof outstr,
                                   &outlen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) return "The data source could not be opened: " + Diag(SQL_HANDLE_DBC, dbc);
    connected = true;
    return {};
  }
  std::string Diag(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6], text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len)))
      return reinterpret_cast<char*>(text);
    return "no details";
  }
  // Freeing the old statement also drops its result set and bindings. The null keeps the
  // destructor from freeing it again if the allocation fails.
  bool NewStatement() {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = nullptr;
    return SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
  }
  bool Exec(const std::string& sql) {
    return NewStatement() && SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
  }
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  bool connected = false;
};

std::string Diag(class Odbc& db);

// Makes a delimited SQL identifier. A quote inside the name is doubled, so a"b becomes "a""b" and
// does not end the identifier early.
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Diag(Odbc& db) { return db.Diag(SQL_HANDLE_STMT, db.stmt); }

}  // namespace

std::string ReadOdbc(const std::string& source, Table& out) {
  out = Table{};
  Odbc db;
  std::string why = db.Connect(source);
  if (!why.empty()) return why;
  // The data set is the source's first table.
  if (!db.NewStatement() ||
      !SQL_SUCCEEDED(SQLTables(db.stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"TABLE", SQL_NTS)))
    return "The tables of the data source cannot be listed.";
  // The order of the listing does not matter: the smallest name by byte order wins, so orders and
  // clients give clients. The name is copied out because Exec below frees the statement that holds
  // the list.
  std::string table;
  while (SQL_SUCCEEDED(SQLFetch(db.stmt))) {
    char name[256];
    SQLLEN len = 0;
    if (SQL_SUCCEEDED(SQLGetData(db.stmt, 3, SQL_C_CHAR, name, sizeof name, &len)) && len > 0) {
      if (table.empty() || std::string(name) < table) table = name;
    }
  }
  if (table.empty()) return "The data source holds no table.";
  if (!db.Exec("SELECT * FROM " + Quoted(table))) return "The table cannot be read: " + Diag(db);
  SQLSMALLINT cols = 0;
  SQLNumResultCols(db.stmt, &cols);
  out.columns = cols;
  for (SQLSMALLINT c = 1; c <= cols; ++c) {
    char name[256] = {};
    SQLSMALLINT len = 0;
    SQLDescribeCol(db.stmt, c, (SQLCHAR*)name, sizeof name, &len, nullptr, nullptr, nullptr, nullptr);
    out.names.emplace_back(name);
  }
  for (;;) {
    SQLRETURN rc = SQLFetch(db.stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return "A row of the table cannot be read.";
    size_t r = out.Rows();
    if (static_cast<uint64_t>(r + 1) * (cols ? cols : 1) > kMaxCells) return "The table is too large.";
    out.Resize(r + 1);
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      char text[512];
      SQLLEN ind = 0;
      if (!SQL_SUCCEEDED(SQLGetData(db.stmt, c, SQL_C_CHAR, text, sizeof text, &ind)) || ind == SQL_NULL_DATA)
        continue;
      char* end = nullptr;
      double v = std::strtod(text, &end);
      // A number only if strtod used at least one character and the whole text: 12.5 is a number,
      // while 12 kg and an empty string are text.
      if (end != text && *end == 0)
        out.SetNumber(r, c - 1, v);
      else
        out.SetText(r, c - 1, text);
    }
  }
  return {};
}

std::string WriteOdbc(const std::string& source, const std::string& table, const Table& data) {
  Odbc db;
  std::string why = db.Connect(source);
  if (!why.empty()) return why;
  // One transaction: the old table stays until the new one is complete.
  SQLSetConnectAttr(db.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  auto fail = [&](const std::string& what) {
    std::string d = db.stmt ? Diag(db) : std::string();
    SQLEndTran(SQL_HANDLE_DBC, db.dbc, SQL_ROLLBACK);
    return what + (d.empty() ? "" : ": " + d);
  };
  // The result is not looked at: if the old table is still there, the CREATE TABLE below fails and
  // is reported.
  db.Exec("DROP TABLE IF EXISTS " + Quoted(table));
  // Both statements grow together, one entry a column. The names x and an empty one give ("x"
  // DOUBLE, "Column2" DOUBLE) and VALUES (?, ?).
  std::string create = "CREATE TABLE " + Quoted(table) + " (", insert = "INSERT INTO " + Quoted(table) + " VALUES (";
  for (int32_t c = 0; c < data.columns; ++c) {
    std::string name = data.names.size() > static_cast<size_t>(c) && !data.names[c].empty()
                           ? data.names[c]
                           : "Column" + std::to_string(c + 1);
    create += (c ? ", " : "") + Quoted(name) + " DOUBLE";
    insert += c ? ", ?" : "?";
  }
  if (!db.Exec(create + ")")) return fail("The table could not be made");
  if (!db.NewStatement() || !SQL_SUCCEEDED(SQLPrepare(db.stmt, (SQLCHAR*)(insert + ")").c_str(), SQL_NTS)))
    return fail("The rows could not be prepared");
  // The bindings hold the addresses of these elements, so both vectors get their full size first
  // and must not grow before the last SQLExecute.
  std::vector<double> values(data.columns);
  std::vector<SQLLEN> ind(data.columns);
  for (int32_t c = 0; c < data.columns; ++c)
    SQLBindParameter(db.stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                     &values[c], 0, &ind[c]);
  for (size_t r = 0; r < data.Rows(); ++r) {
    for (int32_t c = 0; c < data.columns; ++c) {
      bool number = data.Kind(r, c) == Cell::kNumber;
      // The columns are DOUBLE, so a text cell is stored as NULL just as an empty one is. The
      // indicator decides that, and the 0 is then ignored.
      values[c] = number ? data.Re(r, c) : 0;
      ind[c] = number ? 0 : SQL_NULL_DATA;
    }
    if (!SQL_SUCCEEDED(SQLExecute(db.stmt))) return fail("A row could not be written");
  }
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, db.dbc, SQL_COMMIT))) return fail("The table could not be stored");
  return {};
}

}  // namespace statrn
