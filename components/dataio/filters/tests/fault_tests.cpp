// Failures that no file provokes, through the library build whose faults
// are set by STATRN32_FAULT: a record that cannot be read and a data set
// too large for a value. Each fails with its message and leaves the value
// that the caller passed as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "components/dataio/filters/filefilter.h"
#include "platform/com/com.h"

namespace {

struct FaultCase {
  const char* fault;
  int32_t r0;
  int32_t error;
  const char* text;
};

class Faults : public ::testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/parvane-faults-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("PARVANE_HOME", dir_.c_str(), 1);
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
    CStatTranLibrary::SetFolder(std::string(PARVANE_BIN_DIR) + "/faulty");
    ASSERT_TRUE(CStatTranLibrary::Get().available);
    std::ofstream(dir_ + "/five.csv") << "1,2,3\n4,5,6\n7,8,9\n10,11,12\n13,14,15\n";
  }
  static void TearDownTestSuite() {
    unsetenv("STATRN32_FAULT");
    std::filesystem::remove_all(dir_);
  }
  static std::string dir_;
};
std::string Faults::dir_;

TEST_P(Faults, ReadFailsWithItsMessageAndKeepsTheValue) {
  const FaultCase& c = GetParam();
  CQVDataFactory f;
  ASSERT_TRUE(f.Init());
  CQVDataValue v;
  ASSERT_TRUE(f.CreateScalar(v, 42));
  CFileFilterRead r;
  r.m_fileName = dir_ + "/five.csv";
  r.m_format = 21;

  setenv("STATRN32_FAULT", "", 1);
  CQVDataValue whole;
  ASSERT_TRUE(r.Read(whole, c.r0, 1, -1, -1));  // the file itself is sound

  setenv("STATRN32_FAULT", c.fault, 1);
  EXPECT_FALSE(r.Read(v, c.r0, 1, -1, -1));
  EXPECT_EQ(r.m_error, c.error);
  std::string text;
  ASSERT_TRUE(r.GetErrorText(text));
  EXPECT_EQ(text, c.text);
  ASSERT_TRUE(v.IsValid());
  double x = 0;
  EXPECT_EQ(v.Rows(), 1);
  EXPECT_TRUE(v.GetAt(0, 0, &x));
  EXPECT_EQ(x, 42);
}

constexpr const char* kReadError = "An error occurred while reading from the Text (Comma Delimited) file.";
constexpr const char* kNoMemory = "There was not enough memory to read the data set.";

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(FaultCase{"record:1", 1, 110, kReadError},       // the first record
                      FaultCase{"record:4", 1, 110, kReadError},       // one inside the data
                      FaultCase{"record:5", 1, 110, kReadError},       // the last one
                      FaultCase{"record:2", 4, 110, kReadError},       // one passed over before the start row
                      FaultCase{"cases:6", 1, 110, kReadError},        // fewer records than counted
                      FaultCase{"cases:2147483647", 1, 107, kNoMemory},  // more elements than a value holds
                      FaultCase{"cases:1073741824", 2, 107, kNoMemory}));

}  // namespace
