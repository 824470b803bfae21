/*
 * Drives the read and write filters against real files in one scratch folder, and below them calls
 * the library's entry points and the table parsers directly. The Filters fixture registers the
 * data component and names the library's folder before anything loads the library; the suites
 * derived from it share that setup and the folder. A typical test makes a value with the fixture's
 * factory, sets a filter's public file name and format, calls Write, Read or ChooseFile, and
 * checks the value, the bytes on disk or the error number with its text. Parameter tables at file
 * scope supply the formats, damaged workbooks and failures.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/dataio/filters/filefilter.h"
#include "hosts/filetrans/table.h"
#include "platform/com/com.h"
#include "platform/gui/common.h"

namespace {

namespace fs = std::filesystem;

// Empty until the first suite has been set up, so it also serves as the mark that setup is done.
// The helpers outside the fixture build their paths from it too.
std::string g_dir;

// Base of all the suites here, plain and parameterised. Googletest builds a new object for each
// test, so the factory is fresh every time, while the scratch folder and the process environment
// carry over; file names must therefore not clash between tests.
class Filters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Googletest calls this once for each suite that derives from the fixture. Only the first call
    // may go on: a later one would make a second folder and call SetFolder after the library may
    // already have been loaded, which its contract rules out.
    if (!g_dir.empty()) return;
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/parvane-filters-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dir = tmpl;
    // Set before the command below is started, so that regsvr inherits it and works in the same
    // home as this process.
    setenv("PARVANE_HOME", g_dir.c_str(), 1);
    // The folder has to outlive the suite that made it, so it goes at process exit and not in a
    // suite teardown. The handler is registered after g_dir was constructed and thus runs before
    // g_dir is destroyed.
    std::atexit([] { fs::remove_all(g_dir); });
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
    // Must come before the first CStatTranLibrary::Get, which loads the library from this folder
    // for the rest of the process.
    CStatTranLibrary::SetFolder(PARVANE_BIN_DIR);
  }
  void SetUp() override { ASSERT_TRUE(f.Init()); }
  std::string Path(const std::string& name) { return g_dir + "/" + name; }
  // rows x cols with element (r, c) = 10 r + c - 2.25 (imaginary: its negative).
  void Numbered(CQVDataValue& v, LONG rows, LONG cols, bool complex) {
    // A failed ASSERT returns from this helper only; the calling test carries on with whatever the
    // value holds by then.
    ASSERT_TRUE(complex ? f.CreateComplexMatrix(v, rows, cols) : f.CreateRealMatrix(v, rows, cols));
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) {
        // Quarters are exact in binary, so a difference after a round trip comes from the file and
        // not from this sum. Element (0, 0) is -2.25 and (2, 3) is 20.75, which gives both signs;
        // up to ten columns no two elements are equal.
        double x = 10.0 * r + c - 2.25, y = -x;
        ASSERT_TRUE(v.SetAt(r, c, &x));
        if (complex) {
          ASSERT_TRUE(v.SetAtImag(r, c, &y));
        }
      }
  }
  // Starts from NaN, which equals nothing, so a failed fetch cannot pass a later comparison by
  // chance.
  static double At(const CQVDataValue& v, LONG r, LONG c, bool imag = false) {
    double x = NAN;
    EXPECT_TRUE(imag ? v.GetAtImag(r, c, &x) : v.GetAt(r, c, &x));
    return x;
  }
  // Replaces an existing file. The stream is a temporary, closed at the end of the statement, so
  // the bytes are on disk before a filter opens the path.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Reads raw bytes, white space included. A file that cannot be opened gives an empty string and
  // no failure of its own.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Expects the filter to have an error text. It is mostly streamed into an assertion, and
  // googletest evaluates that part only when the assertion has failed, so a successful call is not
  // asked for a message.
  std::string Error(const CFileFilter& filter) {
    std::string text;
    EXPECT_TRUE(filter.GetErrorText(text));
    return text;
  }
  CQVDataFactory f;
};

TEST_F(Filters, FormatTableNamesAndLibraryCodes) {
  EXPECT_STREQ(FormatName(0), "No Format Selected");
  EXPECT_STREQ(FormatName(21), "Text (Comma Delimited)");
  // 22 equals kFormatCount and is the first number past the table; it and negative numbers get a
  // name of their own instead of an access out of range.
  EXPECT_STREQ(FormatName(22), "Unknown Format");
  EXPECT_STREQ(FormatName(-1), "Unknown Format");
  EXPECT_EQ(LibraryFormatCode(0), kNoLibraryCode);
  EXPECT_EQ(LibraryFormatCode(22), kNoLibraryCode);
  EXPECT_EQ(LibraryFormatCode(-5), kNoLibraryCode);
  // Indexed by format. Formats 1, 19, 20 and 21 share library code 18, so a code does not lead
  // back to one format. Code 0 is a real one, that of format 4, which is why "none" is -1.
  const int32_t codes[kFormatCount] = {-1, 18, 29, 7, 0, 11, 6, 17, 13, 22, 12,
                                       20, 23, 24, 10, 9, 14, 16, 21, 18, 18, 18};
  for (int32_t i = 0; i < kFormatCount; ++i) EXPECT_EQ(LibraryFormatCode(i), codes[i]) << i;
}

// ---------------------------------------------------------------- round trips

struct Served {
  int32_t format;
  const char* file;
  // Whether the imaginary part is expected back; if not, a complex value must return as a real one
  // with its real part intact.
  bool keeps_imaginary;
};

class RoundTrip : public Filters, public ::testing::WithParamInterface<Served> {};

TEST_P(RoundTrip, WrittenValueReadsBackWhole) {
  const Served& s = GetParam();
  for (bool complex : {false, true}) {
    CQVDataValue v, back;
    Numbered(v, 3, 4, complex);
    CFileFilterWrite w;
    // The prefix keeps the real and the complex file of a format apart, so the second pass cannot
    // read what the first one left.
    w.m_fileName = Path(std::string(complex ? "c_" : "r_") + s.file);
    w.m_format = s.format;
    ASSERT_TRUE(w.Write(v)) << Error(w);
    CFileFilterRead r;
    r.m_fileName = w.m_fileName;
    r.m_format = s.format;
    // Rows and columns count from 1 here, and -1 as the last row or column means up to the end of
    // the data.
    ASSERT_TRUE(r.Read(back, 1, 1, -1, -1)) << Error(r);
    ASSERT_EQ(back.Rows(), 3);
    ASSERT_EQ(back.Columns(), 4);
    EXPECT_EQ(bool(back.IsComplex()), complex && s.keeps_imaginary);
    for (LONG i = 0; i < 3; ++i)
      for (LONG j = 0; j < 4; ++j) {
        // Tolerates four units in the last place, which leaves room for formats that convert the
        // number on the way.
        EXPECT_DOUBLE_EQ(At(back, i, j), At(v, i, j)) << i << "," << j;
        if (back.IsComplex()) {
          EXPECT_DOUBLE_EQ(At(back, i, j, true), At(v, i, j, true));
        }
      }
  }
}

// Format 2 is the only row that expects the imaginary part back. The file names must differ from
// one another, since prefix and name alone make up the path in the shared folder.
INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    ::testing::Values(Served{20, "a.prn", false}, Served{19, "a.dat", false}, Served{21, "a.csv", false},
                      Served{1, "auto.txt", false}, Served{2, "a.mat", true}, Served{4, "a.wk1", false},
                      Served{5, "a.wq1", false}, Served{6, "a.dbf", false}, Served{8, "a.por", false},
                      Served{9, "a.sav", false}, Served{10, "a.xpt", false}, Served{11, "a.sas7bdat", false},
                      Served{16, "a.dta", false}, Served{14, "a.db", false}, Served{3, "a.xlsx", false}));

TEST_F(Filters, ExcelIsWrittenAsAWorkbook) {
  CQVDataValue v;
  Numbered(v, 2, 2, true);
  CFileFilterWrite w;
  w.m_fileName = Path("book.xlsx");
  w.m_format = 3;
  ASSERT_TRUE(w.Write(v)) << Error(w);
  EXPECT_EQ(Get(w.m_fileName).substr(0, 2), "PK");  // a zip package
}

// Files written by outside programs (tools/filetrans_outside.py).
TEST_F(Filters, FilesOfOutsideWritersRead) {
  // The real parts that every sample file below holds, four rows by three columns.
  const double m[4][3] = {{1.5, -2.0, 3.25}, {4.0, 5.125, -6.0}, {7.0, 8.0, 9.5}, {1e-3, 2.5e6, -0.75}};
  struct Case {
    const char* file;
    int32_t format;
    bool complex;
  };
  for (const Case& c : {Case{"numpy.csv", 21, false}, Case{"scipy_complex.mat", 2, true},
                        Case{"pandas.dta", 16, false}, Case{"gnumeric.xls", 3, false},
                        Case{"gnumeric.xlsx", 3, false}, Case{"openpyxl.xlsx", 3, false},
                        // written by tools/filetrans_mdb.py, read alike by mdb-export
                        Case{"values.mdb", 12, false}}) {
    CFileFilterRead r;
    r.m_fileName = std::string(PARVANE_SOURCE_DIR) + "/components/dataio/filters/tests/data/" + c.file;
    r.m_format = c.format;
    // Checked apart from the read, because a file that is absent and one that cannot be parsed
    // would both show up as a failed Read.
    ASSERT_TRUE(fs::exists(r.m_fileName)) << c.file;
    CQVDataValue v;
    ASSERT_TRUE(r.Read(v, 1, 1, -1, -1)) << c.file << ": " << Error(r);
    ASSERT_EQ(v.Rows(), 4) << c.file;
    ASSERT_EQ(v.Columns(), 3) << c.file;
    EXPECT_EQ(bool(v.IsComplex()), c.complex) << c.file;
    for (LONG i = 0; i < 4; ++i)
      for (LONG j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(At(v, i, j), m[i][j]) << c.file;
        if (c.complex) {
          // The complex sample stores minus twice the real part as imaginary part: 1.5 goes with
          // -3. A reader that swapped the parts or lost a sign would be caught.
          EXPECT_DOUBLE_EQ(At(v, i, j, true), -2 * m[i][j]) << c.file;
        }
      }
  }
}

// An .xlsx written by openpyxl: two empty rows, a row of names, a text cell
// in the data, a second sheet that is not read.
TEST_F(Filters, WorkbookTextsAndLeadingRows) {
  std::string bytes = Get(std::string(PARVANE_SOURCE_DIR) + "/components/dataio/filters/tests/data/openpyxl_texts.xlsx");
  statrn::Table t;
  ASSERT_EQ(statrn::ParseXlsx(bytes, t), "");
  // Leading empty rows are counted and not stored. The five rows below begin at the row of names,
  // so table row 0 is the sheet's third row.
  EXPECT_EQ(t.lead_rows, 2);
  ASSERT_EQ(t.columns, 3);
  ASSERT_EQ(t.Rows(), 5u);
  ASSERT_EQ(t.Kind(0, 2), statrn::Cell::kText);
  EXPECT_EQ(t.Text(0, 2), "c");
  EXPECT_EQ(t.Re(1, 0), 1.5);
  EXPECT_EQ(t.Re(4, 2), -0.75);
  ASSERT_EQ(t.Kind(4, 1), statrn::Cell::kText);
  EXPECT_EQ(t.Text(4, 1), "text");
}

// A zip of the named parts, as a workbook's bytes.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string path = g_dir + "/parts.zip";
  fs::remove(path);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded above
  // and an empty string ends the work here.
  if (!z) return {};
  for (const auto& [name, body] : parts) {
    // The last argument 0 makes libzip neither free nor copy the buffer. It is read only when
    // zip_close writes the archive, so the bodies in parts must stay alive and unchanged until
    // then.
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Ties the sheet to its part only through r:id, so a reader has to look up rId7 in the relations;
// neither the sheet's name nor its sheetId leads to the file.
constexpr const char* kBook =
    "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
    "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
    "<sheets><sheet name='S' sheetId='1' r:id='rId7'/></sheets></workbook>";
// Holds both spellings of a target: the sheet's is relative to the xl folder, the shared texts' is
// absolute within the package. The workbook never mentions rId8, so the shared texts are known by
// their Type.
constexpr const char* kRels =
    "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
    "<Relationship Id='rId7' Target='worksheets/data.xml'/>"
    "<Relationship Id='rId8' Target='/xl/strings.xml' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings'/></Relationships>";
// Text 0 is "one". Text 1 is split into the runs "t" and "wo", which must be joined to "two",
// while the phonetic "x" in rPh must not be added.
constexpr const char* kStrings =
    "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>one</t></si>"
    "<si><r><t>t</t></r><r><t>wo</t></r><rPh><t>x</t></rPh></si></sst>";

// Puts the rows in as they stand, without escaping, so that a case can hand over broken markup.
std::string Sheet(const std::string& rows) {
  return "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// One worksheet body for the otherwise fixed workbook, and whether the parser must accept it.
struct BookCase {
  const char* what;
  std::string sheet;
  bool read;
};

class WorkbookParts : public Filters, public ::testing::WithParamInterface<BookCase> {};

// The first sheet through the workbook's relations, its shared and inline
// texts; damaged parts are refused and leave the table empty.
TEST_P(WorkbookParts, ReadOrRefused) {
  const BookCase& c = GetParam();
  std::string bytes = Zip({{"xl/workbook.xml", kBook}, {"xl/_rels/workbook.xml.rels", kRels},
                           {"xl/strings.xml", kStrings}, {"xl/worksheets/data.xml", c.sheet}});
  statrn::Table t;
  std::string why = statrn::ParseXlsx(bytes, t);
  // The parser reports by text: an empty string is success, anything else the reason for refusing.
  EXPECT_EQ(why.empty(), c.read) << c.what << ": " << why;
  if (!c.read) {
    EXPECT_TRUE(t.kinds.empty()) << c.what;
    return;
  }
  // Every readable case holds B2 = 2.5, C2 = "two" (shared), D3 = "in line".
  ASSERT_EQ(t.lead_rows, 1) << c.what;
  // Columns run from A to the furthest cell, D3 here. Column A holds nothing but still counts, so
  // B2 is found at column 1 and A2 is an empty cell.
  ASSERT_EQ(t.columns, 4) << c.what;
  ASSERT_EQ(t.Rows(), 2u) << c.what;
  EXPECT_EQ(t.Kind(0, 0), statrn::Cell::kEmpty) << c.what;
  EXPECT_EQ(t.Re(0, 1), 2.5) << c.what;
  EXPECT_EQ(t.Text(0, 2), "two") << c.what;
  EXPECT_EQ(t.Text(1, 3), "in line") << c.what;
}

// With t='s' the value is an index into the shared texts, so C2 with 1 stands for "two" and not
// for the number 1.
const std::string kCells =
    "<c r='B2'><v>2.5</v></c><c r='C2' t='s'><v>1</v></c>";
const std::string kInline = "<c r='D3' t='inlineStr'><is><t>in line</t></is></c>";

// The second case gives no cell references: each cell takes the next column, empty ones included,
// a row without a number follows the one before it, and a formula cell yields its stored value
// 2.5. The refused cases sit just past a limit where there is one: shared text 2 when the last is
// 1, column XFE after the last column XFD (16384), row 1048577 after the last row 1048576.
// Well-formed XML with a document type is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Filters, WorkbookParts,
    ::testing::Values(
        BookCase{"references", Sheet("<row r='2'>" + kCells + "</row><row r='3'>" + kInline + "</row>"), true},
        BookCase{"cells in order without references",
                 Sheet("<row r='2'><c/><c><f>1+1.5</f><v>2.5</v></c><c t='s'><v>1</v></c></row>"
                       "<row><c/><c/><c/><c t='inlineStr'><is><t>in line</t></is></c></row>"),
                 true},
        BookCase{"text index past the shared texts", Sheet("<row r='2'><c r='B2' t='s'><v>2</v></c></row>"), false},
        BookCase{"bad number", Sheet("<row r='2'><c r='B2'><v>2.5x</v></c></row>"), false},
        BookCase{"bad reference", Sheet("<row r='2'><c r='2B'><v>1</v></c></row>"), false},
        BookCase{"column past the sheet", Sheet("<row r='2'><c r='XFE2'><v>1</v></c></row>"), false},
        BookCase{"row past the sheet", Sheet("<row r='1048577'><c><v>1</v></c></row>"), false},
        BookCase{"not well-formed", Sheet("<row r='2'><c r='B2'><v>1</c></row>"), false},
        BookCase{"document type", "<!DOCTYPE x [<!ENTITY a 'aaaa'>]>" + Sheet(""), false}));

// The database's first user table through mdbtools, with the numbers as
// stored (mdbtools' own text form keeps 16 digits).
TEST_F(Filters, AccessTableKeepsEveryDigitAndItsNames) {
  statrn::Table t;
  std::string bytes = Get(std::string(PARVANE_SOURCE_DIR) + "/components/dataio/filters/tests/data/values.mdb");
  ASSERT_EQ(statrn::ParseAccess(bytes, t), "");
  ASSERT_EQ(t.columns, 3);
  ASSERT_EQ(t.Rows(), 4u);
  EXPECT_EQ(t.names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(t.Re(3, 1), 2.5e6);
  // A database cut short is refused and leaves nothing.
  statrn::Table cut;
  // Keeps only the first 6144 bytes. A separate table is used, so its emptiness shows that the
  // failed parse left no partial rows.
  EXPECT_NE(statrn::ParseAccess(bytes.substr(0, 2048 * 3), cut), "");
  EXPECT_TRUE(cut.kinds.empty());
}

TEST_F(Filters, WorkbookWithoutItsPartsIsRefused) {
  statrn::Table t;
  EXPECT_NE(statrn::ParseXlsx(Zip({{"xl/workbook.xml", kBook}}), t), "");          // no sheet
  EXPECT_NE(statrn::ParseXlsx(Zip({{"other.xml", "<a/>"}}), t), "");                // no workbook
  // Begins with a zip signature, so the refusal has to come from the missing archive structure and
  // not from the first bytes.
  EXPECT_NE(statrn::ParseXlsx(std::string("PK\3\4 not a zip"), t), "");     // no zip
}

// A cell never set is written as missing and read back as missing, through
// the library's own entry points.
class MissingCells : public Filters, public ::testing::WithParamInterface<std::pair<int32_t, const char*>> {};

// Shows the library's order of calls: the variables are defined before the output file is opened,
// each record is filled and then written, and the files are closed before the same environment
// opens the result for reading. There the dictionary is read before the first record.
TEST_P(MissingCells, ReadBackAsMissing) {
  const CStatTranLibrary& lib = CStatTranLibrary::Get();
  ASSERT_TRUE(lib.available);
  auto [code, name] = GetParam();
  std::string path = Path(name);
  statrn::Env env = lib.ST_OpenEnvironment();
  ASSERT_GE(lib.ST_InitUserDict(env, 2), 0);
  for (int32_t i = 0; i < 2; ++i) lib.ST_AddUserVar(env, i, "", 1, 7, 4);
  ASSERT_GE(lib.ST_OpenOutFile(env, code, path.c_str()), 0) << lib.ST_GetErrorMsg(env);
  for (double x : {1.5, 2.5}) {
    double pair[2] = {x, 0};
    // True for the second record only, so the file holds one record with a gap in its first cell
    // and one without.
    if (x > 2) lib.ST_SetVarData(env, 0, pair);  // the first record's first cell stays unset
    lib.ST_SetVarData(env, 1, pair);
    ASSERT_GE(lib.ST_WriteRecord(env), 0);
  }
  ASSERT_GE(lib.ST_CloseFiles(env), 0) << lib.ST_GetErrorMsg(env);
  ASSERT_GE(lib.ST_OpenInputFile(env, code, path.c_str()), 0) << lib.ST_GetErrorMsg(env);
  // The return value is the number of variables, not just a status.
  ASSERT_EQ(lib.ST_ReadDict(env), 2);
  for (double x : {1.5, 2.5}) {
    ASSERT_EQ(lib.ST_ReadRecord(env), 0);
    const void* data = nullptr;
    int32_t type = 0;
    ASSERT_EQ(lib.ST_GetVarData(env, 1, &data, &type), 0);
    EXPECT_EQ(*static_cast<const double*>(data), x) << name;
    // A gap is told by the return code and not by a special number in the data: kMissing for the
    // first record, 0 for the second. The second variable, read just above, must not be shifted by
    // it.
    EXPECT_EQ(lib.ST_GetVarData(env, 0, &data, &type), x > 2 ? 0 : statrn::kMissing) << name;
  }
  // A third read must report the end, which proves that exactly two records were written.
  EXPECT_EQ(lib.ST_ReadRecord(env), statrn::kEndOfData);
  lib.ST_CloseFiles(env);
  lib.ST_CloseEnvironment(env);
}

// These are library codes and not filter format numbers, since the test goes past the filters and
// their format table.
INSTANTIATE_TEST_SUITE_P(Formats, MissingCells,
                         ::testing::Values(std::pair{statrn::kStata, "m.dta"}, std::pair{statrn::kSpssData, "m.sav"},
                                           std::pair{statrn::kSpssPortable, "m.por"},
                                           std::pair{statrn::kSasExport, "m.xpt"},
                                           std::pair{statrn::kSasData, "m.sas7bdat"},
                                           std::pair{statrn::kDBase, "m.dbf"}, std::pair{statrn::kText, "m.csv"},
                                           std::pair{statrn::kLotus, "m.wk1"}, std::pair{statrn::kExcel, "m.xlsx"},
                                           std::pair{statrn::kParadox, "m.db"}));

// ---------------------------------------------------------------- ranges

TEST_F(Filters, RangesOfATextFile) {
  Put(Path("five.txt"), "1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\n");
  CFileFilterRead r;
  r.m_fileName = Path("five.txt");
  r.m_format = 1;
  struct Case {
    int32_t r0, c0, r1, c1;
    LONG rows, cols;
    double first;
  };
  // The first case asks for rows 2 to 10 of five: the end is cut to the data, which leaves rows 2
  // to 5 and 4 as first element. The second takes rows 1 to 2 of columns 2 to 3 and so begins at
  // 2. The last shows that a start of 0 works like 1 and gives the whole 5 by 3 block.
  for (const Case& c : {Case{2, 1, 10, -1, 4, 3, 4}, Case{1, 2, 2, 3, 2, 2, 2}, Case{3, 1, -1, 1, 3, 1, 7},
                        Case{5, 3, -1, -1, 1, 1, 15}, Case{0, 0, -1, -1, 5, 3, 1}}) {
    CQVDataValue v;
    ASSERT_TRUE(r.Read(v, c.r0, c.c0, c.r1, c.c1)) << Error(r) << " r0=" << c.r0;
    EXPECT_EQ(v.Rows(), c.rows) << c.r0;
    EXPECT_EQ(v.Columns(), c.cols) << c.r0;
    EXPECT_EQ(At(v, 0, 0), c.first) << c.r0;
  }
}

// A worksheet whose cells start at its third row.
std::string SheetStartingAtRow2() {
  statrn::Table t;
  t.columns = 2;
  t.Resize(4);
  // Rows 0 and 1 are never set and stay empty. The cells hold ten times the row plus the column,
  // counted from zero: 20 and 21, then 30 and 31.
  for (int r = 2; r < 4; ++r)
    for (int c = 0; c < 2; ++c) t.SetNumber(r, c, r * 10 + c);
  std::string bytes;
  EXPECT_EQ(statrn::FormatWorksheet(t, false, bytes), "");
  return bytes;
}

TEST_F(Filters, WorksheetLeadingRowsReadAsZeros) {
  Put(Path("lead.wk1"), SheetStartingAtRow2());
  CFileFilterRead r;
  r.m_fileName = Path("lead.wk1");
  r.m_format = 4;
  CQVDataValue v;
  ASSERT_TRUE(r.Read(v, 1, 1, -1, -1)) << Error(r);
  ASSERT_EQ(v.Rows(), 4);
  EXPECT_EQ(At(v, 0, 0), 0);
  EXPECT_EQ(At(v, 1, 1), 0);
  EXPECT_EQ(At(v, 2, 1), 21);
  // Leading empty rows count toward the start row, so starting at 3 skips exactly the two rows of
  // zeros. The value of the first read is replaced.
  ASSERT_TRUE(r.Read(v, 3, 1, -1, -1));
  ASSERT_EQ(v.Rows(), 2);
  EXPECT_EQ(At(v, 0, 0), 20);
  EXPECT_EQ(At(v, 1, 1), 31);
}

// A name, a quoted text and a missing cell all become 0, so after a read they cannot be told from
// a zero that was in the file. None of them makes the read fail or drops a row.
TEST_F(Filters, TextCellsThatAreNoNumbersReadAsZero) {
  Put(Path("mixed.csv"), "x,y\n1,\"a b\"\n,2.5\n");
  CFileFilterRead r;
  r.m_fileName = Path("mixed.csv");
  r.m_format = 21;
  CQVDataValue v;
  ASSERT_TRUE(r.Read(v, 1, 1, -1, -1)) << Error(r);
  ASSERT_EQ(v.Rows(), 3);
  EXPECT_EQ(At(v, 0, 0), 0);  // the names row is data here
  EXPECT_EQ(At(v, 1, 0), 1);
  EXPECT_EQ(At(v, 1, 1), 0);
  EXPECT_EQ(At(v, 2, 0), 0);  // missing
  EXPECT_EQ(At(v, 2, 1), 2.5);
}

// ---------------------------------------------------------------- messages

struct Refusal {
  const char* what;
  int32_t id;
  const char* text;
  // Performs the failing call and hands back the filter it used, since number and text of the
  // error are asked from that object afterwards.
  std::function<BOOL(Filters&, CFileFilter*&)> run;
};

class Messages : public Filters, public ::testing::WithParamInterface<Refusal> {};

BOOL ReadFile(Filters& t, CFileFilter*& out, const std::string& name, int32_t format, const std::string& bytes,
              int32_t r0 = 1, int32_t c0 = 1) {
  // Static, because the caller looks at the filter after this function has returned. The next call
  // destroys it, so only the pointer from the latest call is valid.
  static std::unique_ptr<CFileFilterRead> held;
  held = std::make_unique<CFileFilterRead>();
  CFileFilterRead& r = *held;
  std::string path = std::string(g_dir) + "/" + name;
  // Empty content means that no file is made, which is how the missing-file case works. A file of
  // blank lines has content and is written.
  if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
  r.m_fileName = name.empty() ? "" : path;
  r.m_format = format;
  out = &r;
  CQVDataValue v;
  (void)t;
  return r.Read(v, r0, c0, -1, -1);
}

BOOL WriteFile(Filters& t, CFileFilter*& out, const std::string& path, int32_t format, LONG rows, LONG cols) {
  static std::unique_ptr<CFileFilterWrite> held;
  held = std::make_unique<CFileFilterWrite>();
  CFileFilterWrite& w = *held;
  w.m_fileName = path;
  w.m_format = format;
  out = &w;
  CQVDataValue v;
  // Zero rows leave the value uncreated, which gives the case of an empty value. The factory is a
  // local one because the fixture's is protected and out of reach of a free function.
  if (rows > 0) {
    CQVDataFactory f;
    f.Init();
    f.CreateRealMatrix(v, rows, cols);
  }
  (void)t;
  return w.Write(v);
}

TEST_P(Messages, EachFailureHasItsMessage) {
  const Refusal& c = GetParam();
  CFileFilter* filter = nullptr;
  EXPECT_FALSE(c.run(*this, filter)) << c.what;
  // Stops here if the case never set the pointer, as the checks below go through it.
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->m_error, c.id) << c.what;
  EXPECT_EQ(Error(*filter), c.text) << c.what;
}

// Rows of the table sit close to the limits they test: 8193 rows is one more than the worksheet
// takes, and starting at row 3 or column 3 is one past a file of two rows and two columns. Formats
// 0 and 40 differ in their message: no filter chosen against a number outside the table.
INSTANTIATE_TEST_SUITE_P(
    Filters, Messages,
    ::testing::Values(
        Refusal{"no name", 103, "No file name was specified.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "", 1, ""); }},
        Refusal{"format 0", 104, "No filter is associated with the file.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "x.txt", 0, "1\n"); }},
        Refusal{"format 40", 106, "The file format is unknown.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "x.txt", 40, "1\n"); }},
        Refusal{"missing file", 108,
                "The Matlab file could not be opened for reading. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "none.mat", 2, ""); }},
        Refusal{"malformed worksheet", 108,
                "The Lotus 1-2-3 file could not be opened for reading. Make sure the file is not in use by "
                "another application.",
                [](Filters& t, CFileFilter*& f) {
                  // The length is given because the bytes contain zeros. Built from the bare
                  // literal, the string would end at the first byte and be empty; ReadFile would
                  // then create no file, and the case would pass with the same message for a
                  // missing file.
                  return ReadFile(t, f, "bad.wk1", 4, std::string("\0\0\2\0\6\4\x0e\0\x40\0", 10));
                }},
        Refusal{"malformed workbook", 108,
                "The MS Excel file could not be opened for reading. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "bad.xlsx", 3, "PK\x03\x04 and no more"); }},
        Refusal{"malformed database", 108,
                "The MS Access file could not be opened for reading. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) {
                  // Needs its explicit length for the same reason as the worksheet above: the
                  // first byte is a zero.
                  return ReadFile(t, f, "bad.mdb", 12, std::string("\0\1\0\0Standard Jet DB\0\0\0\0\0", 24));
                }},
        Refusal{"unserved format", 108,
                "The Quillo file could not be opened for reading. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "q.qdf", 7, "abc"); }},
        Refusal{"empty text", 109, "No data was found in the specified file.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "blank.txt", 1, "\n\n  \n"); }},
        Refusal{"empty value", 109, "No data was found in the specified file.",
                [](Filters& t, CFileFilter*& f) { return WriteFile(t, f, g_dir + "/e.txt", 19, 0, 0); }},
        Refusal{"too large for a worksheet", 111, "An error occurred while writing to the Quattro Pro file.",
                [](Filters& t, CFileFilter*& f) { return WriteFile(t, f, g_dir + "/big.wq1", 5, 8193, 1); }},
        Refusal{"no such folder", 112,
                "The Stata file could not be opened for writing. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) { return WriteFile(t, f, g_dir + "/no/such/a.dta", 16, 2, 2); }},
        Refusal{"unserved write", 112,
                "The Gauss file could not be opened for writing. Make sure the file is not in use by another "
                "application.",
                [](Filters& t, CFileFilter*& f) { return WriteFile(t, f, g_dir + "/g.dat", 15, 2, 2); }},
        Refusal{"start row", 116, "The starting row exceeds the size of the data.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "two.txt", 1, "1 2\n3 4\n", 3, 1); }},
        Refusal{"start column", 117, "The starting column exceeds the size of the data.",
                [](Filters& t, CFileFilter*& f) { return ReadFile(t, f, "two.txt", 1, "1 2\n3 4\n", 1, 3); }}));

TEST_F(Filters, FailedWriteLeavesTheOldFile) {
  std::string path = Path("keep.wk1");
  CQVDataValue small, big;
  Numbered(small, 2, 2, false);
  CFileFilterWrite w;
  w.m_fileName = path;
  w.m_format = 4;
  ASSERT_TRUE(w.Write(small));
  std::string before = Get(path);
  ASSERT_TRUE(f.CreateRealMatrix(big, 9000, 1));  // beyond the sheet, found only at the end
  EXPECT_FALSE(w.Write(big));
  // The error is the one for writing and not 112 for opening: the output was opened, and the size
  // is refused only when the file is finished.
  EXPECT_EQ(w.m_error, 111);
  EXPECT_EQ(Get(path), before);
  // No temporary file stays behind.
  int files = 0;
  // Counts names that begin with that of the target, so the file itself gives one, and a leftover
  // named after it with something appended would give two.
  for (const auto& e : fs::directory_iterator(g_dir))
    if (e.path().filename().string().rfind("keep.wk1", 0) == 0) ++files;
  EXPECT_EQ(files, 1);
}

// A written file has a new file's permissions, and a replaced one keeps its
// own, whichever library writes the format.
TEST_F(Filters, WrittenFilesKeepTheirPermissions) {
  // Fixes the process-wide mask so that the expected mode does not depend on the environment: 0666
  // without 022 is 0644. The old mask is put back at the end.
  mode_t mask = umask(022);
  CQVDataValue v;
  Numbered(v, 2, 2, false);
  for (auto [format, name] : {std::pair{21, "perm.csv"}, {2, "perm.mat"}, {6, "perm.dbf"}, {16, "perm.dta"},
                              {3, "perm.xlsx"}, {4, "perm.wk1"}}) {
    CFileFilterWrite w;
    w.m_fileName = Path(name);
    w.m_format = format;
    ASSERT_TRUE(w.Write(v)) << name << ": " << Error(w);
    EXPECT_EQ(fs::status(w.m_fileName).permissions(), fs::perms(0644)) << name;
    // 0640 is not what a new file would get under this mask, so finding it after the second write
    // proves that the mode was carried over.
    fs::permissions(w.m_fileName, fs::perms(0640));
    ASSERT_TRUE(w.Write(v)) << name << ": " << Error(w);
    EXPECT_EQ(fs::status(w.m_fileName).permissions(), fs::perms(0640)) << name;
  }
  umask(mask);
}

TEST_F(Filters, ComplexValuesKeepTheirImaginaryPartOnlyInMatFiles) {
  CQVDataValue v, back;
  Numbered(v, 2, 2, true);
  CFileFilterWrite w;
  w.m_fileName = Path("complex.csv");
  w.m_format = 21;
  ASSERT_TRUE(w.Write(v));
  // Just the real parts: -2.25 and -1.25 in row 0, ten more in row 1. The write succeeds although
  // the imaginary part is dropped.
  EXPECT_EQ(Get(w.m_fileName), "-2.25,-1.25\n7.75,8.75\n");
}

TEST_F(Filters, TextIsWrittenWithFifteenDigits) {
  CQVDataValue v;
  ASSERT_TRUE(f.CreateRealMatrix(v, 1, 2));
  double x[2] = {1.0 / 3, 2e-300};
  ASSERT_TRUE(v.SetAt(0, 0, x, 2));
  CFileFilterWrite w;
  w.m_fileName = Path("digits.dat");
  w.m_format = 19;
  ASSERT_TRUE(w.Write(v));
  // One third is cut to fifteen threes, and the tiny number keeps its exponent without padded
  // digits. Format 19 separates by a tab, where 21 uses a comma.
  EXPECT_EQ(Get(w.m_fileName), "0.333333333333333\t2e-300\n");
}

// ---------------------------------------------------------------- choosers

TEST_F(Filters, WriteChooserMapsItsEntriesToFormats) {
  CFileFilterWrite w;
  w.m_format = 2;  // Matlab: entry 4
  // Answers the next dialog with a path and filter entry 3. The write dialog offers only some of
  // the formats, so the entry goes through a table and comes out as format 21.
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{Path("chosen.csv"), 3}});
  ASSERT_TRUE(w.ChooseFile(nullptr));
  EXPECT_EQ(w.m_format, 21);
  EXPECT_EQ(w.m_fileName, Path("chosen.csv"));
  EXPECT_EQ(LastWriteFormat(), 21);
  // A new write filter starts from the format last chosen, which the chooser has stored.
  EXPECT_EQ(CFileFilterWrite().m_format, 21);
  // A dialog without an answer makes ChooseFile return FALSE and leaves the earlier choice as it
  // was.
  parvane::gui::ScriptFileDialogs({std::nullopt});
  EXPECT_FALSE(w.ChooseFile(nullptr));
  EXPECT_EQ(w.m_format, 21);
}

TEST_F(Filters, ReadChooserTakesTheEntryAsFormat) {
  // The file exists but is empty; choosing it succeeds, as the contents matter only to a later
  // Read.
  Put(Path("pick.mat"), "");
  CFileFilterRead r;
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{Path("pick.mat"), 2}});
  ASSERT_TRUE(r.ChooseFile(nullptr));
  // The read dialog lists the formats by their own numbers, so entry 2 is format 2, with no table
  // between as in the write chooser.
  EXPECT_EQ(r.m_format, 2);
  EXPECT_EQ(LastReadFormat(), 2);
}

TEST_F(Filters, ConnectStringsAreStoredWithoutPasswords) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The key is matched in either letter case, in its short and long form, and with spaces around
  // the equals sign. A value in braces may contain a semicolon: splitting {p;w} there would leave
  // "w}" behind. The separator goes with the removed part, so no stray semicolon remains at either
  // end.
  for (const Case& c : {Case{"DSN=data;UID=me;PWD=secret", "DSN=data;UID=me"},
                        Case{"pwd = x;DSN=a", "DSN=a"}, Case{"DSN=a;Password={p;w}", "DSN=a"},
                        Case{"DSN=a", "DSN=a"}, Case{"", ""}})
    EXPECT_EQ(SafeConnectString(c.in), c.out) << c.in;
}

TEST_F(Filters, LibraryExceptionTextIsCutToTheBuffer) {
  CStatTranException e("library text");
  char buf[5];
  EXPECT_TRUE(e.GetErrorMessage(buf, sizeof buf));
  // Five bytes hold four characters and the terminator.
  EXPECT_STREQ(buf, "libr");
  EXPECT_FALSE(CStatTranException("").GetErrorMessage(buf, sizeof buf));
  // The constructor cuts the text to 255 characters, whatever the size of the buffer used later.
  EXPECT_EQ(std::string(CStatTranException(std::string(400, 'x')).what()).size(), 255u);
}

}  // namespace
