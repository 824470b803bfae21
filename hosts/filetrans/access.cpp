// MS Access databases through mdbtools: the first user table of the
// catalog, its numbers taken from the stored bytes (mdbtools' own text
// form keeps 16 digits only) and its texts as mdbtools renders them.
// mdbtools may crash or end the process on a damaged file, so it reads in
// a child process that hands the table back through a pipe.
// glib first: mdbtools.h would include it inside its extern "C" block.
#include <glib.h>
#include <mdbtools.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The child's answer: a reason (empty when read), then the table.
void PutBytes(std::string& s, const void* p, size_t n) {
  if (n) s.append(static_cast<const char*>(p), n);
}
template <typename T>
void Put(std::string& s, T v) {
  PutBytes(s, &v, sizeof v);
}
void PutText(std::string& s, const std::string& t) {
  Put<uint32_t>(s, static_cast<uint32_t>(t.size()));
  s += t;
}

std::string Serialize(const std::string& why, const Table& t) {
  std::string s;
  PutText(s, why);
  if (!why.empty()) return s;
  Put<int32_t>(s, t.columns);
  Put<uint64_t>(s, t.Rows());
  Put<uint32_t>(s, static_cast<uint32_t>(t.names.size()));
  for (const auto& n : t.names) PutText(s, n);
  PutBytes(s, t.kinds.data(), t.kinds.size());
  PutBytes(s, t.values.data(), t.values.size() * sizeof(double));
  Put<uint64_t>(s, t.texts.size());
  for (const auto& x : t.texts) PutText(s, x);
  return s;
}

class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  bool Bytes(void* out, size_t n) {
    if (n == 0) return true;
    if (n > s_.size() - at_) return false;
    std::memcpy(out, s_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <typename T>
  bool Get(T& v) {
    return Bytes(&v, sizeof v);
  }
  bool Text(std::string& out) {
    uint32_t n;
    if (!Get(n) || n > s_.size() - at_) return false;
    out.assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Done() const { return at_ == s_.size(); }

 private:
  const std::string& s_;
  size_t at_ = 0;
};

// The child's answer read back, every count checked against what came.
std::string Deserialize(const std::string& s, Table& out) {
  const std::string damaged = "The database could not be read.";
  Reader in(s);
  std::string why;
  if (!in.Text(why)) return damaged;
  if (!why.empty()) return why;
  int32_t cols;
  uint64_t rows;
  uint32_t names;
  if (!in.Get(cols) || !in.Get(rows) || !in.Get(names) || cols < 0 || names > static_cast<uint32_t>(cols) ||
      (cols > 0 && rows > kMaxCells / static_cast<uint64_t>(cols)) || (cols == 0 && rows > 0))
    return damaged;
  out.columns = cols;
  out.names.resize(names);
  for (auto& n : out.names)
    if (!in.Text(n)) return damaged;
  out.Resize(static_cast<size_t>(rows));
  uint64_t texts;
  if (!in.Bytes(out.kinds.data(), out.kinds.size()) ||
      !in.Bytes(out.values.data(), out.values.size() * sizeof(double)) || !in.Get(texts) || texts > s.size())
    return damaged;
  out.texts.resize(static_cast<size_t>(texts));
  for (auto& x : out.texts)
    if (!in.Text(x)) return damaged;
  if (!in.Done()) return damaged;
  for (size_t i = 0; i < out.kinds.size(); ++i)
    if (out.kinds[i] > Cell::kText || (out.kinds[i] == Cell::kText && !(out.values[i] < out.texts.size())))
      return damaged;
  return {};
}

// Runs the reader in a child process; a child that fails, or that stays
// silent for a minute, refuses the file.
std::string Isolated(const std::function<MdbHandle*()>& open, Table& out) {
  out = Table{};
  int fds[2];
  if (::pipe(fds) != 0) return "The database reader could not be started.";
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "The database reader could not be started.";
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    try {
      Table t;
      std::string why = ReadDatabase(open(), t);
      answer = Serialize(why, t);
    } catch (...) {
      ::_exit(2);
    }
    for (size_t done = 0; done < answer.size();) {
      ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(3);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  bool silent = false;
  char buf[1 << 16];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, 60000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      silent = true;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (silent) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (silent || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "The database is damaged.";
  std::string why = Deserialize(answer, out);
  if (!why.empty()) out = Table{};
  return why;
}

}  // namespace

std::string ReadAccess(const std::string& path, Table& out) {
  return Isolated([&] { return mdb_open(path.c_str(), MDB_NOFLAGS); }, out);
}

std::string ParseAccess(std::string_view data, Table& out) {
  out = Table{};
  std::vector<char> copy(data.begin(), data.end());  // the buffer is read as a stream
  if (copy.empty()) return "The file is not an MS Access database.";
  return Isolated([&] { return mdb_open_buffer(copy.data(), copy.size(), MDB_NOFLAGS); }, out);
}

}  // namespace statrn
