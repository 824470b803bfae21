/*
 * Exercises the file components as registered objects, created by ProgID and wired to real queues,
 * and also through the plexora program. The fixture registers the modules once in a temporary
 * home, then gives each test a fresh pair of nodes: values sent on feed_ reach File Write, and
 * what File Read sends arrives at take_. The format tests run once for each listed format, writing
 * a file and reading it back. The others cover a refused overwrite, a failing read, caption
 * shortening and the automation properties.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "components/dataio/fileio/fileio.h"
#include "platform/com/oleauto.h"
#include "platform/base/msgbox.h"
#include "platform/com/com.h"

namespace {

using parvane::com::ComPtr;
namespace fs = std::filesystem;

// Shared by the fixtures in this file. It is empty until the first set-up has made the directory,
// and an exit handler removes the directory.
std::string g_home;

class FileIO : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // gtest calls this for FileIO and again for FileIOFormats; the second call finds the home
    // ready and leaves it alone.
    if (!g_home.empty()) return;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/parvane-fileio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    // Set before regsvr is started, because child processes inherit it; registration then lands in
    // the temporary home.
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    std::atexit([] { fs::remove_all(g_home); });
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/QVDATAIO.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
    CStatTranLibrary::SetFolder(PARVANE_BIN_DIR);  // for the test's own filters
  }
  void SetUp() override {
    ASSERT_TRUE(f_.Init());
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo_.OutVoid()), S_OK);
    ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.FileIOWrite.OCX", IID_IQVNode, write_.OutVoid()), S_OK);
    ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.FileIORead.OCX", IID_IQVNode, read_.OutVoid()), S_OK);
    // feed -> File Write; File Read -> take
    ASSERT_EQ(fifo_->CreateQueue(&in_), S_OK);
    ASSERT_EQ(fifo_->CreateQueue(&out_), S_OK);
    // The test's own ends of the queues have one port each, to match the single port of each node.
    feed_.SetSize(1);
    take_.SetSize(1);
    feed_.Connect(0, in_);
    ASSERT_EQ(write_->ConnectInput(0, in_), S_OK);
    ASSERT_EQ(read_->ConnectOutput(0, out_), S_OK);
    take_.Connect(0, out_);
  }
  void TearDown() override {
    // The nodes let go of the queues and are released before fifo_ deletes what they were
    // connected to.
    write_->ConnectInput(0, nullptr);
    read_->ConnectOutput(0, nullptr);
    write_.Reset();
    read_.Reset();
    fifo_->DeleteQueue(in_);
    fifo_->DeleteQueue(out_);
  }
  // A failed ASSERT leaves only this helper, so the calling test carries on after it.
  void Set(IQVNode* n, const char* name, const std::string& value) {
    ASSERT_EQ(n->SetProperty(name, value.c_str()), S_OK) << name;
  }
  // Binary mode keeps the line ends as written. A file that cannot be opened gives an empty
  // string.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  CQVDataFactory f_;
  ComPtr<IQVFifoKeep> fifo_;
  ComPtr<IQVNode> write_, read_;
  IQVQueuePeek *in_ = nullptr, *out_ = nullptr;
  CQVOutPorts feed_;
  CQVInPorts take_;
};

struct Format {
  int32_t code;
  const char* file;
};
class FileIOFormats : public FileIO, public ::testing::WithParamInterface<Format> {};

// A value written by File Write comes back from File Read, for every
// format that is written and read.
TEST_P(FileIOFormats, WrittenValueIsReadBack) {
  std::string path = g_home + "/" + GetParam().file;
  // Both nodes get the same code and path, under the names that ExchangeFilter stores them by.
  for (IQVNode* n : {write_.get(), read_.get()}) {
    Set(n, "_FileFilterType", std::to_string(GetParam().code));
    Set(n, "_FileFilterFileName", path);
  }
  CQVDataValue v;
  // Two rows by three columns, so that a format that swapped the dimensions would be caught.
  ASSERT_TRUE(f_.CreateRealMatrix(v, 2, 3));
  // A fraction, a negative and a large number go into row 1, and the same row is checked after the
  // read.
  double row[3] = {1.5, -2, 3e5};
  ASSERT_TRUE(v.SetAt(1, 0, row, 3));
  ASSERT_TRUE(feed_.Send(0, v));
  // Needed before the step: it is what allows writing. OverWrite is on by default, so no question
  // is asked.
  write_->ExecStart();
  ASSERT_EQ(write_->ExecStepEnabled(), S_OK);
  ASSERT_EQ(write_->ExecStep(), S_OK);
  read_->ExecStart();
  ASSERT_EQ(read_->ExecStepEnabled(), S_OK);
  ASSERT_EQ(read_->ExecStep(), S_OK);
  CQVDataValue back;
  ASSERT_TRUE(take_.Recv(0, back));
  ASSERT_EQ(back.Rows(), 2);
  ASSERT_EQ(back.Columns(), 3);
  double got[3] = {};
  ASSERT_TRUE(back.GetAt(1, 0, got, 3));
  EXPECT_EQ(got[0], 1.5);
  EXPECT_EQ(got[1], -2);
  EXPECT_EQ(got[2], 3e5);
}

// Each entry pairs a format code with a file name of its own. Adding one here runs both TEST_P
// bodies with it.
INSTANTIATE_TEST_SUITE_P(Served, FileIOFormats,
                         ::testing::Values(Format{20, "a.prn"}, Format{19, "a.dat"}, Format{21, "a.csv"},
                                           Format{2, "a.mat"}, Format{4, "a.wk1"}, Format{5, "a.wq1"},
                                           Format{6, "a.dbf"}, Format{8, "a.por"}, Format{9, "a.sav"},
                                           Format{10, "a.xpt"}, Format{11, "a.sas7bdat"},
                                           Format{14, "a.db"}, Format{16, "a.dta"}, Format{3, "a.xlsx"}));

// The same through plexora: one diagram writes the file, a second reads it.
TEST_P(FileIOFormats, DiagramsWriteAndReadTheFile) {
  // A directory per format code keeps the diagrams, outputs and data files of the cases apart.
  std::string bin = PARVANE_BIN_DIR, dir = g_home + "/plx-" + std::to_string(GetParam().code);
  fs::create_directories(dir);
  std::string path = dir + "/" + GetParam().file, code = std::to_string(GetParam().code);
  // The temporary stream closes at the end of the statement, so the diagram is complete on disk
  // before plexora opens it.
  std::ofstream(dir + "/w.plx") << "component src Parvane.Sample.Source\nset src Rows 3\nset src Columns 2\n"
                                   "set src Count 2\ncomponent write Quorbit.FileIOWrite.OCX\n"
                                   "set write _FileFilterType " << code << "\nset write _FileFilterFileName "
                                << path << "\nwire src 0 -> write 0\n";
  std::ofstream(dir + "/r.plx") << "component read Quorbit.FileIORead.OCX\nset read _FileFilterType " << code
                                << "\nset read _FileFilterFileName " << path
                                << "\nset read StartRow 2\ncomponent sink Parvane.Sample.Sink\n"
                                   "wire read 0 -> sink 0\n";
  std::string reg = bin + "/regsvr " + bin + "/PXSAMPLE.so > /dev/null";
  ASSERT_EQ(std::system(reg.c_str()), 0);
  std::string run = bin + "/plexora run " + dir + "/w.plx --steps 5 > " + dir + "/w.out";
  ASSERT_EQ(std::system(run.c_str()), 0);
  // The source has two values to give, so the run ends after step 2 although five were allowed.
  EXPECT_EQ(Get(dir + "/w.out"), "step 1: src, write\nstep 2: src, write\nrun ended: no component can step\n");
  run = bin + "/plexora run " + dir + "/r.plx --steps 2 > " + dir + "/r.out";
  ASSERT_EQ(std::system(run.c_str()), 0);
  // File Read waits for no input and could step forever, so here the step limit ends the run.
  EXPECT_EQ(Get(dir + "/r.out"), "step 1: read, sink\nstep 2: read, sink\nrun ended: step limit reached\n");
  CFileFilterRead r;
  r.m_fileName = path;
  r.m_format = GetParam().code;
  CQVDataValue v;
  // Reads the whole file directly, without the diagram's StartRow. Two 3 by 2 values were written;
  // 3 rows and not 6 show that the second replaced the first.
  ASSERT_TRUE(r.Read(v, 1, 1, -1, -1));
  EXPECT_EQ(v.Rows(), 3);
  EXPECT_EQ(v.Columns(), 2);
}

TEST_F(FileIO, RefusedOverwritePassesValuesOnAndLeavesTheFile) {
  std::string path = g_home + "/kept.csv";
  std::ofstream(path) << "9,9\n";
  Set(write_.get(), "_FileFilterType", "21");
  Set(write_.get(), "_FileFilterFileName", path);
  // Turns the question on; with the default, OnExecStart would not look for an existing file.
  Set(write_.get(), "OverWrite", "0");
  parvane::ClearMessageBoxLog();
  // The answer is queued before ExecStart, which shows the message box and takes it.
  parvane::ScriptMessageBoxAnswers({IDNO});
  write_->ExecStart();
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].text, "The file " + path + " exists. Overwrite it?");
  // Two steps after one refusal: both succeed, and neither 0 nor 1 reaches the file.
  for (int k = 0; k < 2; ++k) {
    CQVDataValue v;
    ASSERT_TRUE(f_.CreateScalar(v, k));
    ASSERT_TRUE(feed_.Send(0, v));
    ASSERT_EQ(write_->ExecStep(), S_OK);
  }
  EXPECT_EQ(Get(path), "9,9\n");
}

TEST_F(FileIO, ReadFailureFailsTheStepWithTheFilterMessage) {
  Set(read_.get(), "_FileFilterType", "2");
  // The home exists but this file does not, so the filter's Read is what fails.
  Set(read_.get(), "_FileFilterFileName", g_home + "/missing.mat");
  read_->ExecStart();
  EXPECT_NE(read_->ExecStep(), S_OK);
  CQVDataValue v;
  // Nothing was queued, because the step returns before its Send.
  EXPECT_FALSE(take_.Recv(0, v));
}

TEST(FileIOCaption, LongNamesAreShortened) {
  struct Case {
    const char* in;
    const char* out;
  };
  // One case for each way through ShortenPath: a drive path that is cut, one short enough to keep,
  // a server path, a name without a backslash, and one whose only backslash is both first and
  // last.
  for (const Case& c : {Case{"D:\\data\\runs\\first\\name.dat", "D:\\..\\name.dat"},
                        Case{"C:\\short\\name.dat", "C:\\short\\name.dat"},
                        Case{"\\\\server\\share\\deep\\er\\file.dat", "\\\\server\\..\\file.dat"},
                        Case{"averyveryverylongnamewithoutanyfolder.dat", "averyveryverylongnamewithoutanyfolder.dat"},
                        Case{"D:\\averyveryverylongnamewithoutfolder.dat", "D:\\averyveryverylongnamewithoutfolder.dat"}})
    EXPECT_EQ(ShortenPath(c.in), c.out) << c.in;
}


// FileName, FilterType, Inputs and Outputs through IDispatch on both
// components: the name reaches the filter and the caption, the port counts
// read back as the node has them and take only what they may.
TEST_F(FileIO, AutomationReachesTheFilterAndThePorts) {
  struct Case {
    IQVNode* node;
    LONG ins, outs;
  };
  // File Read starts with no input and one output, File Write with the reverse.
  for (const Case& c : {Case{read_.get(), 0, 1}, Case{write_.get(), 1, 0}}) {
    ComPtr<IDispatch> d;
    ASSERT_EQ(c.node->QueryInterface(IID_IDispatch, d.OutVoid()), S_OK);
    // Gives the C++ object behind the interface, so that the filter and caption can be compared
    // with what automation reports. The cast holds because both nodes derive from CFileIOCtrl.
    auto* ctl = static_cast<CFileIOCtrl*>(COleControl::FromUnknown(d.get()));
    for (const auto& [name, id] : {std::pair{"FileName", 1}, {"FilterType", 2}, {"Inputs", 3}, {"Outputs", 4}}) {
      // Widens character by character, which is enough for these plain ASCII names.
      std::u16string wide(name, name + std::strlen(name));
      LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
      DISPID got = 0;
      EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &got), S_OK);
      EXPECT_EQ(got, id) << name;
    }
    auto get_long = [&](DISPID id) {
      VARIANT r;
      EXPECT_EQ(parvane::com::GetProperty(d.get(), id, &r), S_OK);
      EXPECT_EQ(r.vt, VT_I4);
      return r.lVal;
    };
    auto put = [&](DISPID id, VARIANT v) { return parvane::com::PutProperty(d.get(), id, v); };
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = parvane::com::BstrFromUtf8("D:\\data\\runs\\first\\name.dat");
    ASSERT_EQ(put(1, v), S_OK);
    // Frees the test's string and empties v, which the get below fills again.
    VariantClear(&v);
    EXPECT_EQ(ctl->Filter().m_fileName, "D:\\data\\runs\\first\\name.dat");
    EXPECT_EQ(ctl->GetCaption(), "D:\\..\\name.dat");
    EXPECT_TRUE(ctl->IsModified());
    ASSERT_EQ(parvane::com::GetProperty(d.get(), 1, &v), S_OK);
    EXPECT_EQ(parvane::com::Utf8FromBstr(v.bstrVal), "D:\\data\\runs\\first\\name.dat");
    VariantClear(&v);

    v.vt = VT_I4;
    v.lVal = 7;
    ASSERT_EQ(put(2, v), S_OK);
    // The setter stores any code unchecked; no step runs here that would use it.
    EXPECT_EQ(ctl->Filter().m_format, 7);
    EXPECT_EQ(get_long(2), 7);

    EXPECT_EQ(get_long(3), c.ins);
    EXPECT_EQ(get_long(4), c.outs);
    v.lVal = 5;
    EXPECT_EQ(put(3, v), S_OK);  // ignored
    EXPECT_EQ(put(4, v), S_OK);  // ignored: only 0 or 1
    EXPECT_EQ(get_long(3), c.ins);
    EXPECT_EQ(get_long(4), c.outs);
    // Both controls accept both counts, whichever they started with: 1 gives File Write an output,
    // and 0 takes away File Read's.
    for (LONG n : {1L, 0L}) {
      v.lVal = n;
      ASSERT_EQ(put(4, v), S_OK);
      EXPECT_EQ(get_long(4), n);
    }
  }
}

}  // namespace
