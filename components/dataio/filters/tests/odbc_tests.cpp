#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "components/dataio/filters/filefilter.h"
#include "platform/com/com.h"

// The SQLite ODBC driver keeps a few small blocks per connection that it
// never frees, and unixODBC unloads it before the leak check, so its
// frames cannot be named in a suppression. This program runs the ODBC path
// only and checks no leaks; every other format's tests do.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// A data source of the SQLite ODBC driver, by name, as a user sets one up.
TEST(Odbc, TableReadAndWrittenThroughADataSource) {
  char tmpl[] = "/tmp/parvane-odbc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  setenv("PARVANE_HOME", dir.c_str(), 1);
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CoInitialize(nullptr);
  CStatTranLibrary::SetFolder(PARVANE_BIN_DIR);
  std::ofstream(dir + "/odbc.ini") << "[parvane]\nDriver=SQLite3\nDatabase=" << dir << "/data.db\n";
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);

  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  auto numbered = [&](CQVDataValue& v, LONG rows, LONG cols) {
    ASSERT_TRUE(f.CreateRealMatrix(v, rows, cols));
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) {
        double x = 10.0 * r + c - 2.25;
        v.SetAt(r, c, &x);
      }
  };
  CQVDataValue v, back;
  numbered(v, 3, 2);
  CFileFilterWrite w;
  w.m_fileName = "parvane";
  w.m_format = 13;
  ASSERT_TRUE(w.Write(v));
  numbered(v, 4, 3);  // writing again replaces the table
  ASSERT_TRUE(w.Write(v));
  CFileFilterRead r;
  r.m_fileName = "parvane";
  r.m_format = 13;
  ASSERT_TRUE(r.Read(back, 2, 2, -1, -1));
  ASSERT_EQ(back.Rows(), 3);
  ASSERT_EQ(back.Columns(), 2);
  double x = 0;
  back.GetAt(0, 0, &x);
  EXPECT_EQ(x, 8.75);
  back.GetAt(2, 1, &x);
  EXPECT_EQ(x, 29.75);
  r.m_fileName = "no-such-source";
  EXPECT_FALSE(r.Read(back, 1, 1, -1, -1));
  EXPECT_EQ(r.m_error, 108);
  std::filesystem::remove_all(dir);
}

}  // namespace
