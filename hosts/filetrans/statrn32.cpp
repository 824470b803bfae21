// STATRN32: the file-translation library. An environment holds one input
// or output file. An input file is read whole when opened and handed out
// record by record; an output file is built record by record and written
// when the files are closed, to a temporary file beside the target that
// replaces it only when complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "hosts/filetrans/table.h"
#include "include/statrn/statrn.h"

// These are the exported C functions of the library, working on an Environment behind an opaque
// handle. `mode` decides which calls are allowed. Reading goes from ST_OpenInputFile through
// ST_ReadDict to ST_ReadRecord, with ST_GetVarData for the cells of the current record. Writing
// needs ST_InitUserDict before ST_OpenOutFile, then ST_SetVarData for cells and ST_WriteRecord to
// finish each record. ST_CloseFiles ends both and is what produces the output file. Failures
// answer -2, in many cases with a text for ST_GetErrorMsg.
#define ST_EXPORT extern "C" __attribute__((visibility("default")))

namespace statrn {
namespace {

// Reset clears the state from `mode` to `dict` but keeps the options and `error`, so settings
// carry over to the next file and a message can be fetched after closing.
struct Environment {
  // options
  int32_t null_rows = 0, null_cols = 0, no_vnames = 0, name_row = 0;
  TextOptions text;
  int32_t complex_out = 0;
  Callback callback = nullptr;
  void* window = nullptr;
  std::string db_table = "Output Table";
  // state
  std::string error;
  int32_t mode = 0;  // 0 none, 1 reading, 2 writing
  int32_t code = -1;
  // A `temp` that is not empty names a file on disk that Reset has to remove.
  std::string path, temp;
  Table table;
  TextOptions parsed;               // the options a text file was read with
  size_t next = 0;                 // reading: records handed out; writing: records written,
                                   // the one being built follows them in the table
  int32_t dict = -1;               // variables defined for writing
#ifdef STATRN32_FAULTS
  int32_t fail_record = 0, claim_cases = 0;
#endif
};

// The cast checks nothing, so the exported functions test `env` for null before using it.
Environment* E(Env env) { return static_cast<Environment*>(env); }

constexpr const char* kNoMemory = "There is not enough memory for the data set.";

// Lets a caller record the reason and return the failure code in one statement.
int32_t Fail(Environment* e, std::string text) {
  e->error = std::move(text);
  return -2;
}

// Must agree with ReadInput, which hands any code it does not name to ReadStat.
bool Readable(int32_t code) {
  switch (code) {
    case kLotus: case kQuattro: case kText: case kMatlab: case kDBase: case kStata:
    case kSpssData: case kSpssPortable: case kSasExport: case kSasData: case kExcel: case kOdbc: case kParadox:
    case kAccess:
      return true;
    default:
      return false;
  }
}

// The readable formats without kAccess, which can only be read. Commit relies on this test in the
// same way.
bool Writable(int32_t code) {
  switch (code) {
    case kLotus: case kQuattro: case kText: case kMatlab: case kDBase: case kStata:
    case kSpssData: case kSpssPortable: case kSasExport: case kSasData: case kExcel: case kOdbc: case kParadox:
      return true;
    default:
      return false;
  }
}

std::string Unserved(int32_t code) {
  return "No reader or writer of this system serves library format " + std::to_string(code) + ".";
}

bool Slurp(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // The size serves only to reserve memory. The loop below reads to the end, so pipes and files
  // that grow work as well.
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string Dump(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::strerror(errno);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands before `&& ok` so that it runs even after a failure. In the next line this
  // order is what keeps the file from staying open.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  return ok ? std::string() : "The file could not be written.";
}

std::string Reset(Environment* e) {
  // After a successful Commit `temp` is empty and nothing is removed. Otherwise the unfinished
  // file is deleted and the target stays as it was.
  if (!e->temp.empty()) ::unlink(e->temp.c_str());
  e->temp.clear();
  e->mode = 0;
  e->code = -1;
  e->path.clear();
  e->table = Table{};
  e->next = 0;
  e->dict = -1;
  return {};
}

// Writes the built table to the temporary file and renames it over the
// target.
std::string Commit(Environment* e) {
  // After three ST_WriteRecord calls `next` is 3 and the table has 4 rows; this cuts it back to 3.
  e->table.Resize(e->next);  // the record begun after the last one written is not part of it
  const Table& t = e->table;
  std::string why;
  // A database has no temporary file, so it must return before the rename below.
  if (e->code == kOdbc) return WriteOdbc(e->path, e->db_table, t);
  switch (e->code) {
    case kText: {
      std::string bytes;
      // The whole text is built in memory first, so a table that cannot be formatted writes
      // nothing.
      why = FormatText(t, e->text, bytes);
      if (why.empty()) why = Dump(e->temp, bytes);
      break;
    }
    case kLotus: case kQuattro: {
      std::string bytes;
      why = FormatWorksheet(t, e->code == kQuattro, bytes);
      if (why.empty()) why = Dump(e->temp, bytes);
      break;
    }
    case kMatlab: why = WriteMat(e->temp, t); break;
    case kDBase: why = WriteDbf(e->temp, t); break;
    case kExcel: why = WriteXlsx(e->temp, t); break;
    case kParadox: why = WriteParadox(e->temp, t); break;
    // Only the Stata, SPSS and SAS codes get here, because ST_OpenOutFile has refused whatever
    // Writable does not list.
    default: why = WriteStatFile(e->code, e->temp, t); break;
  }
  // The temporary name is the target's name plus a suffix, so both are in one folder and the
  // rename replaces the target in a single step.
  if (why.empty() && std::rename(e->temp.c_str(), e->path.c_str()) != 0) why = std::strerror(errno);
  if (why.empty()) e->temp.clear();
  return why;
}

// Reads a whole input file into `t`.
std::string ReadInput(Environment* e, int32_t code, const char* name, Table& t) {
  // These formats are parsed from memory; the rest are opened by name through their libraries.
  if (code == kText || code == kLotus || code == kQuattro || code == kExcel) {
    std::string bytes;
    if (!Slurp(name, bytes)) return std::string("The file could not be read: ") + name;
    if (code == kText) return ParseText(bytes, e->text, t);
    if (code != kExcel) return ParseWorksheet(bytes, t);
    // A workbook of the zip form, or the older binary one.
    return bytes.compare(0, 4, "PK\x03\x04") == 0 ? ParseXlsx(bytes, t) : ReadXls(name, t);
  }
  switch (code) {
    case kMatlab: return ReadMat(name, t);
    case kDBase: return ReadDbf(name, t);
    case kParadox: return ReadParadox(name, t);
    case kOdbc: return ReadOdbc(name, t);
    case kAccess: return ReadAccess(name, t);
    default: return ReadStatFile(code, name, t);
  }
}

}  // namespace
}  // namespace statrn

using namespace statrn;

ST_EXPORT Env ST_OpenEnvironment(void) {
  // Without memory this yields null rather than an exception, which a C caller could not catch.
  auto* e = new (std::nothrow) Environment;
#ifdef STATRN32_FAULTS
  // Test builds only: "record:N" fails the N-th ST_ReadRecord, "cases:N"
  // makes ST_GetNCases claim N records.
  if (const char* f = e ? std::getenv("STATRN32_FAULT") : nullptr) {
    if (!std::strncmp(f, "record:", 7)) e->fail_record = std::atoi(f + 7);
    if (!std::strncmp(f, "cases:", 6)) e->claim_cases = std::atoi(f + 6);
  }
#endif
  return e;
}

ST_EXPORT int32_t ST_CloseEnvironment(Env env) {
  if (!env) return -2;
  // Discards an output file that is still open: its temporary file is removed and nothing is
  // committed. Call ST_CloseFiles first to keep the data.
  Reset(E(env));
  delete E(env);
  return 0;
}

// Accepted without effect, as are the other setters that only test `env`, so callers that make
// these calls need no change.
ST_EXPORT int32_t ST_OleNoInit(Env env) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_SetWksUseNullCol(Env env, int32_t v) { return env ? (E(env)->null_cols = v, 0) : -2; }
ST_EXPORT int32_t ST_SetWksRetNullRows(Env env, int32_t v) { return env ? (E(env)->null_rows = v, 0) : -2; }
ST_EXPORT int32_t ST_SetWksNoVnames(Env env, int32_t v) { return env ? (E(env)->no_vnames = v, 0) : -2; }
ST_EXPORT int32_t ST_SetWksNameRow(Env env, int32_t v, int32_t) { return env ? (E(env)->name_row = v, 0) : -2; }
// For an open text file this still takes effect, as ST_ReadDict parses again when the text options
// differ.
ST_EXPORT int32_t ST_TxtReadVnames(Env env, int32_t v) { return env ? (E(env)->text.names_row = v != 0, 0) : -2; }
ST_EXPORT int32_t ST_TxtDelimiter(Env env, int32_t c) {
  // Only ASCII is taken. Line ends and the quote are refused because they already have a meaning
  // in delimited text.
  if (!env || c < 0 || c > 127 || c == '\n' || c == '\r' || c == '"') return -2;
  E(env)->text.delimiter = c;
  return 0;
}
ST_EXPORT int32_t ST_TxtMaxCols(Env env, int32_t) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_TxtMaxLineWidth(Env env, int32_t) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_TxtWriteSchema(Env env, int32_t) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_TxtWritePrecision(Env env, int32_t p) {
  if (!env || p < 1 || p > 17) return -2;
  E(env)->text.precision = p;
  return 0;
}
// Looked at only when ST_OpenOutFile opens a MAT-file, so it must be set before that call.
ST_EXPORT int32_t ST_ComplexFileSet(Env env, int32_t v) { return env ? (E(env)->complex_out = v, 0) : -2; }
// A yes-or-no answer: a null handle or an environment that is not reading gives 0, not -2.
ST_EXPORT int32_t ST_ComplexFileGet(Env env) { return env && E(env)->mode == 1 && E(env)->table.complex ? 1 : 0; }
ST_EXPORT int32_t ST_SetCallbackFunc(Env env, int32_t, int32_t, Callback cb) {
  // Called at the start of each ST_ReadRecord and ST_WriteRecord made in the right mode. Null
  // turns it off.
  return env ? (E(env)->callback = cb, 0) : -2;
}
ST_EXPORT int32_t ST_SetWindowHandle(Env env, void* w) { return env ? (E(env)->window = w, 0) : -2; }

// The pointer is good until the next failure replaces the text or the environment is closed. A
// successful call does not clear the message.
ST_EXPORT const char* ST_GetErrorMsg(Env env) { return env ? E(env)->error.c_str() : ""; }

ST_EXPORT int32_t ST_OpenInputFile(Env env, int32_t code, const char* name) {
  if (!env || !name) return -2;
  Environment* e = E(env);
  if (e->mode != 0) return Fail(e, "A file is open already.");
  if (!Readable(code)) return Fail(e, Unserved(code));
  // Read into a local table, so a failure changes nothing in the environment but the message.
  Table t;
  std::string why;
  try {
    why = ReadInput(e, code, name, t);
  } catch (const std::bad_alloc&) {
    why = kNoMemory;
  }
  if (!why.empty()) return Fail(e, why);
  e->table = std::move(t);
  e->parsed = e->text;
  e->mode = 1;
  e->code = code;
  e->path = name;
  e->next = 0;
  return 0;
}

ST_EXPORT int32_t ST_ReadDict(Env env) {
  if (!env) return -2;
  Environment* e = E(env);
  if (e->mode != 1) return Fail(e, "No input file is open.");
  // For text the options may have changed since opening: then parse again.
  if (e->code == kText && !(e->parsed == e->text)) {
    std::string bytes;
    Table t;
    std::string why;
    try {
      why = Slurp(e->path, bytes) ? ParseText(bytes, e->text, t) : "The file could not be read.";
    } catch (const std::bad_alloc&) {
      why = kNoMemory;
    }
    if (!why.empty()) return Fail(e, why);
    e->table = std::move(t);
    e->parsed = e->text;
  }
  return e->table.columns;
}

ST_EXPORT int32_t ST_SelectAllVars(Env env) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_InitReadOnly(Env env) { return env ? 0 : -2; }

ST_EXPORT int32_t ST_GetWksStartRow(Env env) {
  return env && E(env)->mode == 1 ? E(env)->table.lead_rows : 0;
}

ST_EXPORT int32_t ST_GetNCases(Env env) {
  if (!env || E(env)->mode != 1) return -2;
#ifdef STATRN32_FAULTS
  if (E(env)->claim_cases > 0) return E(env)->claim_cases;
#endif
  return static_cast<int32_t>(E(env)->table.Rows());
}

ST_EXPORT int32_t ST_ReadRecord(Env env) {
  if (!env) return -2;
  Environment* e = E(env);
  if (e->mode != 1) return Fail(e, "No input file is open.");
  // Also runs on the call that finds the end of the data.
  if (e->callback) e->callback();
  if (e->next >= e->table.Rows()) return kEndOfData;
#ifdef STATRN32_FAULTS
  if (e->fail_record > 0 && e->next + 1 == static_cast<size_t>(e->fail_record))
    return Fail(e, "The record could not be read (fault set by STATRN32_FAULT).");
#endif
  // The whole file is in memory, so reading a record only moves the counter. `next` is then the
  // one-based number of the current record.
  ++e->next;
  return 0;
}

ST_EXPORT int32_t ST_GetVarData(Env env, int32_t index, const void** data, int32_t* type) {
  if (!env || !data || !type) return -2;
  Environment* e = E(env);
  // Before the first ST_ReadRecord `next` is 0, and `next - 1` below would wrap around.
  if (e->mode != 1 || e->next == 0) return Fail(e, "No record has been read.");
  if (index < 0 || index >= e->table.columns) return Fail(e, "No such variable.");
  // The record's cells are handed out in place.
  size_t r = e->next - 1;
  switch (e->table.Kind(r, index)) {
    case Cell::kEmpty:
      *data = nullptr;
      *type = kTypeDouble;
      // An empty cell has its own code, so callers must test the result before they follow the
      // null pointer.
      return kMissing;
    case Cell::kText:
      *data = e->table.Text(r, index).c_str();
      *type = kTypeText;
      return 0;
    case Cell::kNumber:
      *data = e->table.Pair(r, index);
      *type = kTypeDouble;
      return 0;
  }
  return -2;
}

ST_EXPORT int32_t ST_InitUserDict(Env env, int32_t n) {
  if (!env) return -2;
  Environment* e = E(env);
  // Refused while a file is open, because the table is shared with reading and would be lost. A
  // second call before opening starts the dictionary afresh.
  if (n < 1 || e->mode != 0) return Fail(e, "The dictionary cannot be made.");
  e->dict = n;
  e->table = Table{};
  e->table.columns = n;
  e->table.names.assign(n, {});
  return 0;
}

ST_EXPORT int32_t ST_AddUserVar(Env env, int32_t index, const char* name, int32_t, int32_t, int32_t) {
  if (!env) return -2;
  Environment* e = E(env);
  if (index < 0 || index >= e->dict) return Fail(e, "No such variable.");
  e->table.names[index] = name ? name : "";
  return 0;
}

ST_EXPORT int32_t ST_DBSetParm(Env env, int32_t, int32_t, const char* v) {
  // Whichever parameter number is given, the value becomes the table name used for database
  // output.
  return env ? (E(env)->db_table = v ? v : "", 0) : -2;
}
ST_EXPORT int32_t ST_DBGetParm(Env env, int32_t, int32_t, char* out, int32_t size) {
  if (!env || !out || size < 1) return -2;
  // Cuts the name to fit and always ends it with a zero: with size 5, "Output Table" comes back as
  // "Outp".
  std::snprintf(out, static_cast<size_t>(size), "%s", E(env)->db_table.c_str());
  return 0;
}
ST_EXPORT int32_t ST_DBReadSources(Env env) { return env ? 0 : -2; }
ST_EXPORT int32_t ST_DBGetSource(Env env, int32_t, char* out, int32_t size) {
  if (!env || !out || size < 1) return -2;
  out[0] = 0;
  // The list of sources is always empty. -1 says so, while -2 is kept for bad arguments.
  return -1;
}

ST_EXPORT int32_t ST_OpenOutFile(Env env, int32_t code, const char* name) {
  if (!env || !name) return -2;
  Environment* e = E(env);
  if (e->mode != 0) return Fail(e, "A file is open already.");
  if (e->dict < 1) return Fail(e, "No variables are defined.");
  if (!Writable(code)) return Fail(e, Unserved(code));
  if (code == kOdbc) {  // a database: written in one transaction at close
    e->mode = 2;
    e->code = code;
    e->path = name;
    // Row 0 must exist before the first ST_SetVarData, as it is the record being built.
    e->table.Resize(1);
    return 0;
  }
  // The temporary file is made now, so a folder that cannot take the file
  // fails here rather than at the end.
  std::string temp = std::string(name) + ".~XXXXXX";
  // shapelib gives the files it creates the extension .dbf. The temporary name must end in it too,
  // or the data would go to a file other than the one renamed.
  if (code == kDBase) temp += ".dbf";
  // mkstemp writes the chosen characters over the X's, so it needs a buffer it may change.
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back(0);
  // The 4 is the length of ".dbf", which follows the X's and must be left alone.
  int fd = code == kDBase ? ::mkstemps(buf.data(), 4) : ::mkstemp(buf.data());
  if (fd < 0) return Fail(e, std::string("The file could not be created: ") + std::strerror(errno));
  // The file that takes the target's place keeps the target's permissions,
  // or has those of a new file (mkstemp makes it private).
  struct stat st;
  mode_t mode;
  if (::stat(name, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  // Only the name is kept. The writers open the file again by it.
  e->temp = buf.data();
  e->mode = 2;
  e->code = code;
  e->path = name;
  e->table.complex = code == kMatlab && e->complex_out != 0;
  e->table.Resize(1);  // the record being built
  return 0;
}

ST_EXPORT int32_t ST_SetVarData(Env env, int32_t index, const double* v) {
  if (!env || !v) return -2;
  Environment* e = E(env);
  if (e->mode != 2) return Fail(e, "No output file is open.");
  if (index < 0 || index >= e->dict) return Fail(e, "No such variable.");
  // v[1] is read only for a complex file, so for other files `v` may point to a single double.
  // Setting the same cell again replaces its value.
  e->table.SetNumber(e->next, index, v[0], e->table.complex ? v[1] : 0);
  return 0;
}

ST_EXPORT int32_t ST_WriteRecord(Env env) {
  if (!env) return -2;
  Environment* e = E(env);
  if (e->mode != 2) return Fail(e, "No output file is open.");
  if (e->callback) e->callback();
  if (e->next >= static_cast<size_t>(INT32_MAX)) return Fail(e, "Too many records.");
  try {
    // Room for the finished records, the one just completed and the one begun now. On the first
    // call `next` is 0 and the table gets 2 rows: row 0 is done and row 1 is being built.
    e->table.Resize(e->next + 2);
  } catch (const std::bad_alloc&) {
    return Fail(e, kNoMemory);
  }
  // Counted only after the resize has worked, so on lack of memory the record is not taken as
  // written.
  ++e->next;
  return 0;
}

ST_EXPORT int32_t ST_CloseFiles(Env env) {
  if (!env) return -2;
  Environment* e = E(env);
  std::string why;
  try {
    if (e->mode == 2) why = Commit(e);
  } catch (const std::bad_alloc&) {
    why = kNoMemory;
  }
  // Runs after success and failure alike and must come after Commit, which needs the path and the
  // table. It also drops the dictionary, so another output file needs ST_InitUserDict again.
  Reset(e);
  if (!why.empty()) return Fail(e, why);
  return 0;
}
