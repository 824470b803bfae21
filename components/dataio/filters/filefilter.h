// File filters of QVDATAIO: a component's data file (name, format, last
// error), reading a range of it into a value and writing a value as the
// whole file, through the file-translation library STATRN32.
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/framework/qvfc.h"
#include "include/statrn/statrn.h"

// The format table: format codes the filters keep, their names and the
// library's codes.
constexpr int32_t kFormatCount = 22;
constexpr int32_t kNoLibraryCode = -1;
const char* FormatName(int32_t format);
int32_t LibraryFormatCode(int32_t format);  // kNoLibraryCode for none
// The formats a write dialog offers, by filter index.
extern const std::array<int32_t, 14> kWriteFormats;

// The process-wide table of the library's entry points, loaded on first use
// from the folder of QVDATAIO itself, never searched for by bare name.
class CStatTranLibrary {
 public:
#define STATRN_MEMBER(name, ret, args) ret(*name) args = nullptr;
  STATRN_ENTRY_POINTS(STATRN_MEMBER)
#undef STATRN_MEMBER
  HMODULE module = nullptr;
  bool available = false;

  static const CStatTranLibrary& Get();
  // The folder the library is loaded from; before the first Get only.
  static void SetFolder(const std::string& folder);
  static std::string Folder();
  ~CStatTranLibrary();

 private:
  CStatTranLibrary();
};

// A failure that the library reported, with its own text (at most 255
// characters).
class CStatTranException : public std::exception {
 public:
  explicit CStatTranException(std::string text) : m_text(text.substr(0, 255)) {}
  const char* what() const noexcept override { return m_text.c_str(); }
  // Copies the text, cut to the buffer and terminated; whether it is not empty.
  BOOL GetErrorMessage(char* buffer, UINT size) const;
  int ReportError(UINT flags = 0) const;

 private:
  std::string m_text;
};

// One file opened through the library, in the order of calls it expects.
class CStatTranSession {
 public:
  CStatTranSession();
  ~CStatTranSession();
  CStatTranSession(const CStatTranSession&) = delete;
  CStatTranSession& operator=(const CStatTranSession&) = delete;

  BOOL IsAvailable() const { return m_lib.available && m_env != nullptr; }
  BOOL Open(const std::string& name, int32_t code, int32_t mode);  // may throw
  int32_t GetVariableCount() const { return m_mode == 1 ? m_vars : -1; }
  int32_t GetRecordCount();
  BOOL ReadRecord();
  double GetValue(int32_t index);
  BOOL GetValue(int32_t index, double& re, double& im);
  BOOL ReadRow(double* values, int32_t first, int32_t n);
  BOOL ReadRow(double* re, double* im, int32_t first, int32_t n);
  BOOL DefineVariables(int32_t count, int32_t width, int32_t decimals, int32_t flag);
  BOOL WriteRow(const double* values, int32_t n);
  BOOL WriteRow(const double* re, const double* im, int32_t n);
  BOOL SetTextDelimiter(char c);
  // Ends the file; FALSE when the library could not finish it (an output
  // file is then left as it was before).
  BOOL Close();
  BOOL Rewind();
  BOOL IsComplex() const { return m_complex; }

 private:
  void Start();
  void PrepareRead();
  [[noreturn]] void Raise();

  const CStatTranLibrary& m_lib;
  statrn::Env m_env = nullptr;
  std::string m_name;
  int32_t m_mode = 0;
  int32_t m_code = 0;
  int32_t m_vars = -1;
  BOOL m_complex = FALSE;
  int32_t m_startRow = 0;
  int32_t m_record = 0;
  bool m_blank = false;
};

class CFileFilter {
 public:
  virtual ~CFileFilter() = default;
  BOOL Validate();
  BOOL GetErrorText(std::string& out) const;
  BOOL FileExists() const;

  std::string m_fileName;  // for ODBC the data source name
  int32_t m_error = 0;
  int32_t m_format = 0;
  std::string m_tableName;
  std::string m_connect;
};

class CFileFilterRead : public CFileFilter {
 public:
  CFileFilterRead();
  BOOL ChooseFile(HWND parent);
  BOOL Read(CQVDataValue& out, int32_t r0, int32_t c0, int32_t r1, int32_t c1);

 private:
  CQVDataFactory m_factory;
};

class CFileFilterWrite : public CFileFilter {
 public:
  CFileFilterWrite();
  BOOL ChooseFile(HWND parent);
  BOOL Write(const CQVDataValue& value);
};

// Last used formats, kept in the machine registry.
int32_t LastReadFormat();
int32_t LastWriteFormat();
void SetLastReadFormat(int32_t format);
void SetLastWriteFormat(int32_t format);

// The text of a filter message (ids 103 to 117), "%1" left in place.
const char* FilterMessage(int32_t id);
// A connect string as it may be stored: without any password.
std::string SafeConnectString(const std::string& connect);
