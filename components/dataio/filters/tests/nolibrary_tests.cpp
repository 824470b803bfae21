/*
 * Runs a read and a write of a text file through the filter classes while the conversion library
 * is absent from the folder they look in, and checks that each reports an error instead of giving
 * a result.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "components/dataio/filters/filefilter.h"
#include "platform/com/com.h"

namespace {

// QVDATAIO looks for the library in its own fixed folder only: a library
// elsewhere (here: on the search path) is never taken.
TEST(FiltersWithoutLibrary, ReadAndWriteReportTheMissingLibrary) {
  char tmpl[] = "/tmp/parvane-nolib-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  // regsvr below runs as a child process and inherits this variable, so it is set first.
  setenv("PARVANE_HOME", home.c_str(), 1);
  setenv("LD_LIBRARY_PATH", PARVANE_BIN_DIR, 1);
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CoInitialize(nullptr);
  CStatTranLibrary::SetFolder(home);
  EXPECT_FALSE(CStatTranLibrary::Get().available);

  CFileFilterRead r;
  r.m_fileName = home + "/x.txt";
  r.m_format = 1;
  CQVDataValue v;
  EXPECT_FALSE(r.Read(v, 1, 1, -1, -1));
  std::string text;
  ASSERT_TRUE(r.GetErrorText(text));
  EXPECT_EQ(text, "The required file STATRN32.DLL was not found. The application may not be properly installed.");

  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  // The write gets a real value here, so an empty one cannot be what makes it fail.
  ASSERT_TRUE(f.CreateScalar(v, 1));
  CFileFilterWrite w;
  w.m_fileName = home + "/x.txt";
  w.m_format = 19;
  EXPECT_FALSE(w.Write(v));
  EXPECT_EQ(w.m_error, 113);
  // A failed write must not leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(w.m_fileName));
  std::filesystem::remove_all(home);
}

}  // namespace
