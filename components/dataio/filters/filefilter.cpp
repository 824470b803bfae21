/*
 * Reads a data file into a matrix value and writes one back, through a statistics transfer library
 * loaded at run time. A filter checks its name and format, translates the format into a library
 * code and drives a session through open, row transfer and close. The session owns one library
 * environment and throws CStatTranException on read errors, which the filters turn into numbered
 * messages in m_error. The loaded function table is shared by the sessions for the life of the
 * process. File choosers and registry-backed defaults supply the name and format the filters start
 * from.
 */
#include "components/dataio/filters/filefilter.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/modules.h"
#include "platform/gui/common.h"

namespace {

struct FormatEntry {
  const char* name;
  int32_t library;
};
// The index is the format number used by the filters, and the second field is the library's code
// for it. Formats 1, 19, 20 and 21 share code 18 and differ by the delimiter set when writing.
// Code 0 belongs to Lotus 1-2-3, so a missing code has to be tested against kNoLibraryCode, not
// against zero.
constexpr FormatEntry kFormats[kFormatCount] = {
    {"No Format Selected", kNoLibraryCode}, {"Text (auto-sense)", 18}, {"Matlab", 29},
    {"MS Excel", 7}, {"Lotus 1-2-3", 0}, {"Quattro Pro", 11}, {"dBase III", 6}, {"Quillo", 17},
    {"SPSS Portable", 13}, {"SPSS Data", 22}, {"SAS Export", 12}, {"SAS Data", 20},
    {"MS Access", 23}, {"ODBC", 24}, {"Paradox", 10}, {"Gauss", 9}, {"Stata", 14},
    {"Systat", 16}, {"Sigma Plot", 21}, {"Text (Tab Delimited)", 18},
    {"Text (Space Delimited)", 18}, {"Text (Comma Delimited)", 18},
};

// The position of each entry, counted from 1, is also its format number: Excel is third and is
// format 3. ChooseFile for reading relies on this and converts nothing, so a new entry must keep
// the two in step.
constexpr const char* kFilterRead =
    "Text Files (*.dat,*.csv,*.prn,*.txt)|*.dat;*.csv;*.prn;*.txt|Matlab MAT-file (*.mat)|*.mat|"
    "Excel Files (*.xl*)|*.xl*|Lotus 1-2-3 Files (*.wks;*.wk1;*.wk*)|*.wks;*.wk1;*.wk*|"
    "Quattro Pro Files (*.wq?;*.wb?)|*.wq?;*.wb?|dBase III Files (*.dbf)|*.dbf|Quillo Files (*)|*||";
// These entries are not in format order; kWriteFormats maps a position here to its format number,
// and both must change together.
constexpr const char* kFilterWrite =
    "Formatted Text (*.prn)|*.prn|Tab Delimited Text (*.dat,*.txt)|*.dat;*.txt|"
    "Comma Separated Values (*.csv)|*.csv|Matlab MAT-file (*.mat)|*.mat|Excel Files (*.xl*)|*.xl*|"
    "Lotus 1-2-3 Files (*.wks;*.wk1;*.wk*)|*.wks;*.wk1;*.wk*|"
    "Quattro Pro Files (*.wq?;*.wb?)|*.wq?;*.wb?|dBase III Files (*.dbf)|*.dbf|Quillo Files (*)|*||";

constexpr const char* kRegistryBase = "SOFTWARE\\Parvane\\Plexora";
constexpr const char* kRegistrySection = "FileIOComponent";

// A static inside the function exists from the first call on, whatever order the static objects of
// other files are built in.
std::string& FolderSetting() {
  static std::string folder;
  return folder;
}

int32_t AlwaysGoOn() { return 1; }

// "a|b|" -> "a\0b\0\0", the dialog's form.
std::string DialogFilter(const char* text) {
  // The string's own terminator supplies the last null of the double null that ends the list.
  std::string s(text);
  for (char& c : s)
    if (c == '|') c = '\0';
  return s;
}

}  // namespace

// Indexed by the write dialog's filter position, which counts from 1, so entry 0 only fills the
// unused place. Position 2, tab delimited text, gives format 19.
const std::array<int32_t, 14> kWriteFormats = {0, 20, 19, 21, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const char* FormatName(int32_t format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].name : "Unknown Format";
}

int32_t LibraryFormatCode(int32_t format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].library : kNoLibraryCode;
}

// Ids match the values put in m_error. A "%1" stands for the format name, filled in by
// CFileFilter::GetErrorText; an id without a text, 0 included, answers null.
const char* FilterMessage(int32_t id) {
  switch (id) {
    case 103: return "No file name was specified.";
    case 104: return "No filter is associated with the file.";
    case 106: return "The file format is unknown.";
    case 107: return "There was not enough memory to read the data set.";
    case 108: return "The %1 file could not be opened for reading. Make sure the file is not in use by another application.";
    case 109: return "No data was found in the specified file.";
    case 110: return "An error occurred while reading from the %1 file.";
    case 111: return "An error occurred while writing to the %1 file.";
    case 112: return "The %1 file could not be opened for writing. Make sure the file is not in use by another application.";
    case 113: return "The required file STATRN32.DLL was not found. The application may not be properly installed.";
    case 116: return "The starting row exceeds the size of the data.";
    case 117: return "The starting column exceeds the size of the data.";
    default: return nullptr;
  }
}

// Copies the attributes except the password ones, comparing keys without regard to case or
// surrounding spaces. "DSN=x;PWD={a;b};UID=u" becomes "DSN=x;UID=u".
std::string SafeConnectString(const std::string& connect) {
  // Attributes are KEY=value pairs separated by ';'; a value may be braced.
  std::string out;
  size_t i = 0;
  while (i < connect.size()) {
    size_t eq = connect.find('=', i);
    size_t end;
    // Inside braces a ';' is part of the value, so the search for the separator starts at the
    // closing brace. Without this, "PWD={a;b}" would be cut after "a" and "b}" would be copied
    // out. An unclosed brace takes the rest of the string.
    if (eq != std::string::npos && eq + 1 < connect.size() && connect[eq + 1] == '{') {
      size_t close = connect.find('}', eq + 2);
      end = close == std::string::npos ? connect.size() : connect.find(';', close);
    } else {
      end = connect.find(';', i);
    }
    if (end == std::string::npos) end = connect.size();
    std::string pair = connect.substr(i, end - i);
    std::string key = pair.substr(0, pair.find('='));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    // Empty pairs are dropped too, so "a=1;;b=2" comes out with a single separator.
    if (key != "PWD" && key != "PASSWORD" && !pair.empty()) {
      if (!out.empty()) out += ';';
      out += pair;
    }
    i = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------- library

void CStatTranLibrary::SetFolder(const std::string& folder) { FolderSetting() = folder; }

// An explicitly set folder wins; otherwise the library is looked for beside this module. The
// answer is used once, when the table is first made, so SetFolder has an effect only before the
// first call of Get.
std::string CStatTranLibrary::Folder() {
  if (!FolderSetting().empty()) return FolderSetting();
  std::string self = ModuleFileName(ThisModule());
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

CStatTranLibrary::CStatTranLibrary() {
  std::string path = Folder() + "/STATRN32.so";
  module = LoadLibrary(path.c_str());
  if (!module) return;
  // The table counts as available only if every entry point resolves. With one name missing the
  // module stays loaded, but sessions open no environment and the filters report error 113.
  bool all = true;
#define STATRN_RESOLVE(name, ret, args)                                   \
  name = reinterpret_cast<ret(*) args>(GetProcAddress(module, #name)); \
  all = all && name != nullptr;
  STATRN_ENTRY_POINTS(STATRN_RESOLVE)
#undef STATRN_RESOLVE
  available = all;
}

CStatTranLibrary::~CStatTranLibrary() {
  if (module) FreeLibrary(module);
}

const CStatTranLibrary& CStatTranLibrary::Get() {
  static CStatTranLibrary table;  // made on first use, freed at process end
  return table;
}

// Copies at most size - 1 characters and always terminates: a size of 4 turns "abcdef" into "abc".
// The result says whether there is a text, not whether it fitted.
BOOL CStatTranException::GetErrorMessage(char* buffer, UINT size) const {
  if (!buffer || size == 0) return !m_text.empty();
  size_t n = std::min<size_t>(size - 1, m_text.size());
  std::memcpy(buffer, m_text.data(), n);
  buffer[n] = 0;
  return !m_text.empty();
}

int CStatTranException::ReportError(UINT flags) const { return PxrMessageBox(m_text.c_str(), flags); }

// ---------------------------------------------------------------- session

CStatTranSession::CStatTranSession() : m_lib(CStatTranLibrary::Get()) { Start(); }

// Gives the session a fresh environment with nothing open; used by the constructor and again by
// Close, so one session can open several files in turn. In m_mode 0 means no file, 1 reading and 2
// writing, while m_vars of -1 means that no variables are known yet.
void CStatTranSession::Start() {
  if (!m_lib.available) return;
  m_env = m_lib.ST_OpenEnvironment();
  if (!m_env) return;
  m_lib.ST_SetCallbackFunc(m_env, 1, 0, AlwaysGoOn);
  m_lib.ST_SetWindowHandle(m_env, nullptr);
  m_lib.ST_OleNoInit(m_env);
  m_lib.ST_SetWksRetNullRows(m_env, 1);
  m_lib.ST_SetWksUseNullCol(m_env, 1);
  m_name.clear();
  m_mode = 0;
  m_vars = -1;
  m_complex = FALSE;
  m_startRow = 0;
  m_record = 0;
}

CStatTranSession::~CStatTranSession() {
  if (!m_env) return;
  // An output file not ended by Close is unfinished: closing the environment
  // alone drops it and leaves the old file.
  if (m_mode == 1) m_lib.ST_CloseFiles(m_env);
  m_lib.ST_CloseEnvironment(m_env);
}

void CStatTranSession::Raise() { throw CStatTranException(m_lib.ST_GetErrorMsg(m_env)); }

// Opening for writing only records name and code; the output file itself is opened by
// DefineVariables, once the variables are known. A session that already has a file refuses until
// Close.
BOOL CStatTranSession::Open(const std::string& name, int32_t code, int32_t mode) {
  if (!IsAvailable() || m_mode != 0 || (mode != 1 && mode != 2)) return FALSE;
  if (mode == 1 && m_lib.ST_OpenInputFile(m_env, code, name.c_str()) < 0) Raise();
  m_name = name;
  m_code = code;
  // Set before PrepareRead, which may throw: the destructor then sees mode 1 and closes the input
  // file.
  m_mode = mode;
  if (mode == 1) PrepareRead();
  return TRUE;
}

void CStatTranSession::PrepareRead() {
  if (m_code == statrn::kText) {
    m_lib.ST_TxtReadVnames(m_env, 0);
    m_lib.ST_TxtDelimiter(m_env, 0);
  } else {
    m_lib.ST_SetWksRetNullRows(m_env, 1);
    m_lib.ST_SetWksNameRow(m_env, 1, 0);
  }
  // The options above must be in place before the dictionary is read. Its result is the variable
  // count that later bounds each row.
  m_vars = m_lib.ST_ReadDict(m_env);
  if (m_vars < 0) Raise();
  m_startRow = m_lib.ST_GetWksStartRow(m_env);
  m_record = 0;
  if (m_code == statrn::kMatlab) m_complex = m_lib.ST_ComplexFileGet(m_env) != 0;
  m_lib.ST_SelectAllVars(m_env);
  m_lib.ST_InitReadOnly(m_env);
}

// Steps to the next record. The first m_startRow records are made up here without asking the
// library: with a start row of 2, two calls yield blank records and the third fetches the first
// real one. This keeps row numbers in step with the sheet.
BOOL CStatTranSession::ReadRecord() {
  if (m_mode != 1) return FALSE;
  if (m_record < m_startRow) {
    ++m_record;
    m_blank = true;
    return TRUE;
  }
  int32_t r = m_lib.ST_ReadRecord(m_env);
  if (r == statrn::kEndOfData) return FALSE;
  if (r < 0) Raise();
  m_blank = false;
  ++m_record;
  return TRUE;
}

// Everything that has no number reads as 0: blank records, missing values, other types and text
// that strtod cannot parse. Types 1 and 4 are taken as doubles, 2 and 64 as strings.
double CStatTranSession::GetValue(int32_t index) {
  if (m_blank) return 0;
  const void* data = nullptr;
  int32_t type = 0;
  int32_t r = m_lib.ST_GetVarData(m_env, index, &data, &type);
  if (r < 0) Raise();
  if (r == statrn::kMissing || !data) return 0;
  if (type == 1 || type == 4) return *static_cast<const double*>(data);
  if (type == 2 || type == 64) return std::strtod(static_cast<const char*>(data), nullptr);
  return 0;
}

// Stricter than the real form: a variable that is not of type 1 returns FALSE, which makes the
// whole ReadRow fail. Blank and missing values still succeed as 0 + 0i. The library's data is a
// pair of doubles, real part first.
BOOL CStatTranSession::GetValue(int32_t index, double& re, double& im) {
  re = im = 0;
  if (!m_complex) return FALSE;
  if (m_blank) return TRUE;
  const void* data = nullptr;
  int32_t type = 0;
  int32_t r = m_lib.ST_GetVarData(m_env, index, &data, &type);
  if (r < 0) Raise();
  if (r == statrn::kMissing) return TRUE;
  if (type != 1 || !data) return FALSE;
  re = static_cast<const double*>(data)[0];
  im = static_cast<const double*>(data)[1];
  return TRUE;
}

BOOL CStatTranSession::ReadRow(double* values, int32_t first, int32_t n) {
  if (!IsAvailable() || !ReadRecord()) return FALSE;
  // `first` counts from 0. With 5 variables, first 3 and n 4, just two values are stored and the
  // rest of the buffer is left alone.
  int32_t count = std::min(m_vars - first, n);
  for (int32_t i = 0; i < count; ++i) values[i] = GetValue(first + i);
  return TRUE;
}

BOOL CStatTranSession::ReadRow(double* re, double* im, int32_t first, int32_t n) {
  if (!IsAvailable() || !ReadRecord()) return FALSE;
  int32_t count = std::min(m_vars - first, n);
  for (int32_t i = 0; i < count; ++i)
    if (!GetValue(first + i, re[i], im[i])) return FALSE;
  return TRUE;
}

// Counts rows including the blank leading ones: 10 cases with a start row of 2 give 12. For the
// listed library codes, or when the library gives no count, the records are read through to the
// end.
int32_t CStatTranSession::GetRecordCount() {
  if (m_mode != 1) return -1;
  if (m_code != 0 && m_code != 1 && m_code != 7 && m_code != 11 && m_code != 15) {
    int32_t n = m_lib.ST_GetNCases(m_env);
    if (n >= 0) return n + m_startRow;  // the blank leading records come first
  }
  try {
    int32_t n = 0;
    while (ReadRecord()) ++n;
    // Counting has used up the records, so the file is opened again to let the caller read from
    // the first one.
    if (!Rewind()) return -1;
    return n;
  } catch (const CStatTranException&) {
    return -1;
  }
}

// The name, code and mode are copied first because Close resets them through Start. The new
// environment also loses any options set on the old one.
BOOL CStatTranSession::Rewind() {
  std::string name = m_name;
  int32_t code = m_code, mode = m_mode;
  Close();
  return Open(name, code, mode);
}

// Declares the columns and then opens the output file; allowed once per file, in write mode. A
// flag of 1024 asks for complex columns, accepted for Matlab alone, and is turned into the
// ordinary flag 1 with m_complex set.
BOOL CStatTranSession::DefineVariables(int32_t count, int32_t width, int32_t decimals, int32_t flag) {
  if (m_mode != 2 || m_vars >= 0) return FALSE;
  if (flag == 1024) {
    if (m_code != statrn::kMatlab) return FALSE;
    m_complex = TRUE;
    flag = 1;
  }
  if (m_lib.ST_InitUserDict(m_env, count) < 0) return FALSE;
  if (m_code == statrn::kAccess) {
    for (int32_t i = 0; i < count; ++i) {
      std::string name = "Column" + std::to_string(i + 1);
      m_lib.ST_AddUserVar(m_env, i, name.c_str(), flag, width, decimals);
    }
    if (m_lib.ST_DBSetParm(m_env, 2, 5, "Output Table") < 0) return FALSE;
  } else {
    if (m_code == statrn::kMatlab) m_lib.ST_ComplexFileSet(m_env, m_complex);
    for (int32_t i = 0; i < count; ++i) m_lib.ST_AddUserVar(m_env, i, "", flag, width, decimals);
  }
  if (m_code == statrn::kText) {
    m_lib.ST_TxtWriteSchema(m_env, 0);
    m_lib.ST_TxtWritePrecision(m_env, 15);
  } else {
    m_lib.ST_SetWksNoVnames(m_env, 1);
  }
  if (m_lib.ST_OpenOutFile(m_env, m_code, m_name.c_str()) < 0) return FALSE;
  // Set only when the output file is open; WriteRow takes a negative count as a sign that it may
  // not write yet.
  m_vars = count;
  return TRUE;
}

BOOL CStatTranSession::WriteRow(const double* values, int32_t n) {
  if (m_mode != 2 || m_vars < 0) return FALSE;
  int32_t count = std::min(m_vars, n);
  for (int32_t i = 0; i < count; ++i) {
    // The zero second half serves as the imaginary part should the file have been defined as
    // complex.
    double pair[2] = {values[i], 0};
    m_lib.ST_SetVarData(m_env, i, pair);
  }
  return m_lib.ST_WriteRecord(m_env) >= 0;
}

BOOL CStatTranSession::WriteRow(const double* re, const double* im, int32_t n) {
  if (m_mode != 2 || m_vars < 0 || !m_complex || m_code != statrn::kMatlab) return FALSE;
  int32_t count = std::min(m_vars, n);
  for (int32_t i = 0; i < count; ++i) {
    double pair[2] = {re[i], im[i]};
    m_lib.ST_SetVarData(m_env, i, pair);
  }
  return m_lib.ST_WriteRecord(m_env) >= 0;
}

BOOL CStatTranSession::SetTextDelimiter(char c) {
  return IsAvailable() && m_lib.ST_TxtDelimiter(m_env, c) >= 0;
}

// Ends the files explicitly and reports whether that worked, since this is the step that completes
// an output file. The environment is replaced even when it fails.
BOOL CStatTranSession::Close() {
  if (!m_env) return FALSE;
  BOOL ok = m_lib.ST_CloseFiles(m_env) >= 0;
  m_lib.ST_CloseEnvironment(m_env);
  m_env = nullptr;
  Start();
  return ok;
}

// ---------------------------------------------------------------- filters

BOOL CFileFilter::Validate() {
  if (m_fileName.empty()) {
    m_error = 103;
    return FALSE;
  }
  // Only format 0 is caught here. Other unusable numbers, such as -1, pass and are reported as 106
  // when the library code is looked up.
  if (m_format == 0) {
    m_error = 104;
    return FALSE;
  }
  return TRUE;
}

BOOL CFileFilter::GetErrorText(std::string& out) const {
  const char* text = FilterMessage(m_error);
  if (m_error == 0 || !text) return FALSE;
  out = text;
  size_t at = out.find("%1");
  if (at != std::string::npos) out.replace(at, 2, FormatName(m_format));
  return TRUE;
}

BOOL CFileFilter::FileExists() const {
  struct stat st;
  return !m_fileName.empty() && ::stat(m_fileName.c_str(), &st) == 0;
}

CFileFilterRead::CFileFilterRead() {
  m_format = LastReadFormat();
  m_factory.Init();
}

CFileFilterWrite::CFileFilterWrite() { m_format = LastWriteFormat(); }

// Rows and columns count from 1 and both ends are included; an end of 0 or less means to the last
// one. `out` is assigned only after the whole block has been read, so a failure leaves it as it
// was.
BOOL CFileFilterRead::Read(CQVDataValue& out, int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
  m_error = 0;
  if (!Validate()) return FALSE;
  int32_t code = LibraryFormatCode(m_format);
  if (code == kNoLibraryCode) {
    m_error = 106;
    return FALSE;
  }
  // A start below the first row or column means the first.
  r0 = std::max(r0, 1);
  c0 = std::max(c0, 1);
  CStatTranSession session;
  if (!session.IsAvailable()) {
    m_error = 113;
    return FALSE;
  }
  int32_t rows = 0, cols = 0;
  try {
    if (!session.Open(m_fileName, code, 1)) {
      m_error = 108;
      return FALSE;
    }
    cols = session.GetVariableCount();
    rows = session.GetRecordCount();
  } catch (const CStatTranException&) {
    m_error = 108;
    return FALSE;
  }
  if (rows < 1 || cols < 1) {
    m_error = 109;
    return FALSE;
  }
  if (rows < r0 || (r1 > 0 && r1 < r0)) {
    m_error = 116;
    return FALSE;
  }
  if (cols < c0 || (c1 > 0 && c1 < c0)) {
    m_error = 117;
    return FALSE;
  }
  int32_t last_row = r1 < 0 ? rows : std::min(r1, rows);
  int32_t last_col = c1 < 0 ? cols : std::min(c1, cols);
  // An end of 0 reads to the end as well.
  if (r1 == 0) last_row = rows;
  if (c1 == 0) last_col = cols;
  // With 10 rows, r0 of 3 and r1 of 0 this gives 8 rows; with r1 of 5 it gives 3. The checks above
  // ensure both sizes are at least 1.
  int32_t nr = last_row - r0 + 1, nc = last_col - c0 + 1;
  bool complex = session.IsComplex();
  CQVDataValue value;
  if (!(complex ? m_factory.CreateComplexMatrix(value, nr, nc) : m_factory.CreateRealMatrix(value, nr, nc))) {
    m_error = 107;
    return FALSE;
  }
  // From here on the value is locked, so the loops below record failures in m_error instead of
  // returning, and both parts are unlocked in one place after the catch.
  double* re = value.Lock();
  double* im = complex ? value.LockImaginary() : nullptr;
  if (!re || (complex && !im)) {
    if (re) value.Unlock();
    if (im) value.UnlockImaginary();
    m_error = 107;
    return FALSE;
  }
  std::vector<double> row_re(nc), row_im(complex ? nc : 0);
  try {
    // There is no seeking, so the records before r0 are read and discarded: an r0 of 3 skips two.
    for (int32_t i = 1; i < r0 && !m_error; ++i)
      if (!session.ReadRecord()) m_error = 110;
    for (int32_t r = 0; r < nr && !m_error; ++r) {
      BOOL ok = complex ? session.ReadRow(row_re.data(), row_im.data(), c0 - 1, nc)
                        : session.ReadRow(row_re.data(), c0 - 1, nc);
      // Fewer records than counted is a failure, never a silently short value.
      if (!ok) {
        m_error = 110;
        break;
      }
      for (int32_t c = 0; c < nc; ++c) {
        // The matrix is stored column by column while the file comes row by row. With 3 rows, the
        // item at row 1, column 2 (from 0) lands at 1 + 2 * 3 = 7.
        size_t at = static_cast<size_t>(r) + static_cast<size_t>(c) * static_cast<size_t>(nr);
        re[at] = row_re[c];
        if (complex) im[at] = row_im[c];
      }
    }
  } catch (const CStatTranException&) {
    m_error = 110;
  }
  value.Unlock();
  if (complex) value.UnlockImaginary();
  if (m_error) return FALSE;
  out.Attach(value.Detach());
  return TRUE;
}

// Nothing is written to disk until DefineVariables, so a bad name, format or empty value is
// reported before an output file is opened.
BOOL CFileFilterWrite::Write(const CQVDataValue& value) {
  m_error = 0;
  if (!Validate()) return FALSE;
  int32_t code = LibraryFormatCode(m_format);
  if (code == kNoLibraryCode) {
    m_error = 106;
    return FALSE;
  }
  CStatTranSession session;
  if (!session.IsAvailable()) {
    m_error = 113;
    return FALSE;
  }
  try {
    if (!session.Open(m_fileName, code, 2)) {
      m_error = 112;
      return FALSE;
    }
  } catch (const CStatTranException&) {
    m_error = 112;
    return FALSE;
  }
  LONG rows = value.IsValid() ? value.Rows() : 0, cols = value.IsValid() ? value.Columns() : 0;
  if (rows < 1 || cols < 1) {
    m_error = 109;
    return FALSE;
  }
  // The delimiter goes in before DefineVariables opens the output file. Format 19 writes tabs, 20
  // spaces and the remaining text formats commas.
  if (code == statrn::kText)
    session.SetTextDelimiter(m_format == 19 ? '\t' : m_format == 20 ? ' ' : ',');
  // Imaginary parts are written for Matlab only; in other formats a complex value is written by
  // its real part.
  bool complex = value.IsComplex() && code == statrn::kMatlab;
  if (!session.DefineVariables(cols, 7, 4, complex ? 1024 : 1)) {
    m_error = 112;
    return FALSE;
  }
  std::vector<double> re(cols), im(complex ? cols : 0);
  try {
    for (LONG r = 0; r < rows; ++r) {
      BOOL ok = value.GetAt(r, 0, re.data(), cols);
      if (ok && complex) ok = value.GetAtImag(r, 0, im.data(), cols);
      if (ok) ok = complex ? session.WriteRow(re.data(), im.data(), cols) : session.WriteRow(re.data(), cols);
      if (!ok) {
        m_error = 111;
        return FALSE;  // the session drops the unfinished file
      }
    }
  } catch (const CStatTranException&) {
    m_error = 111;
    return FALSE;
  }
  // The file takes the place of the old one only now; a failure leaves it.
  if (!session.Close()) {
    m_error = 111;
    return FALSE;
  }
  return TRUE;
}

namespace {

// `name` and `index` carry the starting choice in and the user's choice out, and `index` counts
// the filters from 1. It loops at most twice: cancelling reports no extended error and returns,
// and once the name has been cleared a second refusal returns as well.
BOOL RunFileDialog(bool save, std::string& name, DWORD& index, const char* filter, const char* title,
                   HWND parent) {
  std::string filters = DialogFilter(filter);
  for (;;) {
    std::vector<char> buf(4096, 0);
    std::snprintf(buf.data(), buf.size(), "%s", name.c_str());
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = index;
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = static_cast<DWORD>(buf.size());
    ofn.lpstrTitle = title;
    ofn.Flags = save ? (OFN_LONGNAMES | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
                     : (OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    if (ok) {
      name = buf.data();
      index = ofn.nFilterIndex;
      return TRUE;
    }
    // A name the dialog refused is dropped and the dialog opens again.
    if (CommDlgExtendedError() == 0 || name.empty()) return FALSE;
    name.clear();
  }
}

}  // namespace

BOOL CFileFilterRead::ChooseFile(HWND parent) {
  m_error = 0;
  // A negative format becomes 0, which selects no entry of the list in advance.
  DWORD index = static_cast<DWORD>(std::max(m_format, 0));
  if (!RunFileDialog(false, m_fileName, index, kFilterRead, "Read from File", parent)) return FALSE;
  m_format = static_cast<int32_t>(index);
  SetLastReadFormat(m_format);
  return TRUE;
}

BOOL CFileFilterWrite::ChooseFile(HWND parent) {
  m_error = 0;
  // The reverse lookup of the format's position. Format 21 gives position 3, while a format
  // missing from the table leaves 0.
  DWORD index = 0;
  for (size_t i = 0; i < kWriteFormats.size(); ++i)
    if (kWriteFormats[i] == m_format) index = static_cast<DWORD>(i);
  if (!RunFileDialog(true, m_fileName, index, kFilterWrite, "Write to File", parent)) return FALSE;
  // The bounds check keeps an index from outside the table from being used; such an answer, or 0,
  // becomes format 0, which Validate later rejects with 104.
  m_format = index > 0 && index < 14 ? kWriteFormats[index] : 0;
  SetLastWriteFormat(m_format);
  return TRUE;
}

// Without a stored value, reading starts with format 1, the text files, and writing with 20,
// formatted text. Both are the first entry of their dialog list.
int32_t LastReadFormat() {
  return CRegistry(HKEY_LOCAL_MACHINE, kRegistryBase).GetInt(kRegistrySection, "ReadFilter", 1);
}
int32_t LastWriteFormat() {
  return CRegistry(HKEY_LOCAL_MACHINE, kRegistryBase).GetInt(kRegistrySection, "WriteFilter", 20);
}
void SetLastReadFormat(int32_t format) {
  CRegistry(HKEY_LOCAL_MACHINE, kRegistryBase).WriteInt(kRegistrySection, "ReadFilter", format);
}
void SetLastWriteFormat(int32_t format) {
  CRegistry(HKEY_LOCAL_MACHINE, kRegistryBase).WriteInt(kRegistrySection, "WriteFilter", format);
}
