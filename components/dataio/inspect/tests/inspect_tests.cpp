#include <gtest/gtest.h>
#include <stdlib.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/dataio/grid/helpfile.h"
#include "components/dataio/inspect/inspect.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"

namespace {

using parvane::com::ComPtr;
using Z = std::complex<double>;

std::string g_home;

class Components : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-inspect-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(g_home); });
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/QVDATAIO.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(f_.Init());
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo_.OutVoid()), S_OK);
    ASSERT_EQ(fifo_->CreateQueue(&q_), S_OK);
  }
  void TearDown() override {
    if (node_) node_->ConnectInput(0, nullptr), node_->ConnectOutput(0, nullptr);
    node_.Reset();
    fifo_->DeleteQueue(q_);
  }
  CInspectorCtrl* Inspector() {
    EXPECT_EQ(parvane::com::CreateByProgId("Quorbit.Inspector.OCX", IID_IQVNode, node_.OutVoid()), S_OK);
    feed_.SetSize(1);
    feed_.Connect(0, q_);
    EXPECT_EQ(node_->ConnectInput(0, q_), S_OK);
    return static_cast<CInspectorCtrl*>(static_cast<CQVOleControl*>(node_.get()));
  }
  // A row of values, real unless one has an imaginary part.
  void Send(const std::vector<Z>& row) {
    bool complex = false;
    for (Z z : row) complex = complex || z.imag() != 0;
    CQVDataValue v;
    LONG n = static_cast<LONG>(row.size());
    ASSERT_TRUE(complex ? f_.CreateComplexMatrix(v, 1, n) : f_.CreateRealMatrix(v, 1, n));
    for (LONG c = 0; c < n; ++c) {
      double re = row[c].real(), im = row[c].imag();
      v.SetAt(0, c, &re);
      if (complex) v.SetAtImag(0, c, &im);
    }
    ASSERT_TRUE(feed_.Send(0, v));
    ASSERT_EQ(node_->ExecStep(), S_OK);
  }
  static std::vector<std::vector<Z>> Shown(const CQVDataValue& v) {
    std::vector<std::vector<Z>> m;
    if (!v.IsValid()) return m;
    for (LONG r = 0; r < v.Rows(); ++r) {
      m.emplace_back();
      for (LONG c = 0; c < v.Columns(); ++c) {
        double re = 0, im = 0;
        v.GetAt(r, c, &re);
        if (v.IsComplex()) v.GetAtImag(r, c, &im);
        m.back().push_back({re, im});
      }
    }
    return m;
  }
  CQVDataFactory f_;
  ComPtr<IQVFifoKeep> fifo_;
  ComPtr<IQVNode> node_;
  IQVQueuePeek* q_ = nullptr;
  CQVOutPorts feed_;
};

struct Accumulation {
  const char* what;
  int rows, cols;
  bool row_first;
  std::vector<std::vector<Z>> sent;
  std::vector<std::vector<Z>> shown;  // after the last value
};

class Accumulate : public Components, public ::testing::WithParamInterface<Accumulation> {};

TEST_P(Accumulate, FillsTheBufferAndShowsItWhenFull) {
  const Accumulation& c = GetParam();
  CInspectorCtrl* insp = Inspector();
  ASSERT_EQ(node_->SetProperty("Accumulate", "1"), S_OK);
  ASSERT_EQ(node_->SetProperty("AccumulateRowFirst", c.row_first ? "1" : "0"), S_OK);
  ASSERT_EQ(node_->SetProperty("AccumulateRows", std::to_string(c.rows).c_str()), S_OK);
  ASSERT_EQ(node_->SetProperty("AccumulateCols", std::to_string(c.cols).c_str()), S_OK);
  node_->ExecStart();
  for (size_t i = 0; i < c.sent.size(); ++i) {
    Send(c.sent[i]);
    if (i + 1 < c.sent.size()) {
      EXPECT_TRUE(Shown(insp->m_value).empty()) << c.what << ": shown before full";
    }
  }
  EXPECT_EQ(Shown(insp->m_value), c.shown) << c.what;
  EXPECT_EQ(insp->m_filled, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Inspector, Accumulate,
    ::testing::Values(
        Accumulation{"row first", 2, 2, true, {{1}, {2}, {3}, {4}}, {{1, 2}, {3, 4}}},
        Accumulation{"column first", 2, 2, false, {{1}, {2}, {3}, {4}}, {{1, 3}, {2, 4}}},
        Accumulation{"rest dropped", 2, 3, true, {{1, 2}, {3, 4}, {5, 6, 7}}, {{1, 2, 3}, {4, 5, 6}}},
        Accumulation{"real turns complex", 2, 2, true, {{1}, {2}, {Z(3, 1)}, {4}}, {{1, 2}, {Z(3, 1), 4}}},
        Accumulation{"column first complex", 2, 2, false, {{Z(1, 2), 3}, {4, 5}}, {{Z(1, 2), 4}, {3, 5}}},
        Accumulation{"size 0 holds one element", 0, 0, true, {{7, 8}}, {{7}}}));

TEST_F(Components, UnfinishedBufferIsDroppedAtTheNextRun) {
  CInspectorCtrl* insp = Inspector();
  ASSERT_EQ(node_->SetProperty("Accumulate", "1"), S_OK);
  node_->ExecStart();
  Send({1, 2, 3});
  node_->ExecStop();
  node_->ExecStart();
  Send({5, 6});
  Send({7, 8});
  EXPECT_EQ(Shown(insp->m_value), (std::vector<std::vector<Z>>{{5, 6}, {7, 8}}));
}

TEST_F(Components, ShowingReplacesTheValueEachStep) {
  CInspectorCtrl* insp = Inspector();
  node_->ExecStart();
  Send({1, 2});
  EXPECT_EQ(Shown(insp->m_value), (std::vector<std::vector<Z>>{{1, 2}}));
  EXPECT_EQ(insp->m_complexLayout, 0);
  Send({Z(0, 1)});
  EXPECT_EQ(Shown(insp->m_value), (std::vector<std::vector<Z>>{{Z(0, 1)}}));
  EXPECT_EQ(insp->m_complexLayout, 1);
  EXPECT_NE(node_->ExecStep(), S_OK);  // nothing waiting: no step
}

TEST_F(Components, InputSendsItsValueEveryStep) {
  ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.Constant.OCX", IID_IQVNode, node_.OutVoid()), S_OK);
  auto* input = static_cast<CConstantCtrl*>(static_cast<CQVOleControl*>(node_.get()));
  LONG ins = -1, outs = -1, style = -1;
  node_->GetNumPorts(&ins, &outs);
  node_->GetStyle(&style);
  EXPECT_EQ(ins, 0);
  EXPECT_EQ(outs, 1);
  EXPECT_EQ(style, 8);
  CQVInPorts take;
  take.SetSize(1);
  take.Connect(0, q_);
  ASSERT_EQ(node_->ConnectOutput(0, q_), S_OK);
  node_->ExecStart();
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(node_->ExecStepEnabled(), S_OK);
    ASSERT_EQ(node_->ExecStep(), S_OK);
    CQVDataValue v;
    ASSERT_TRUE(take.Recv(0, v));
    EXPECT_EQ(Shown(v), (std::vector<std::vector<Z>>{{0}}));
  }
  input->m_value.Destroy();  // nothing to send: the step fails
  EXPECT_NE(node_->ExecStep(), S_OK);
}

// Registering twice succeeds both times and leaves one set of entries;
// unregistering removes every class with its framework entries.
TEST_F(Components, RegisteredTwiceThenUnregisteredClean) {
  std::string bin = PARVANE_BIN_DIR;  // registered once by the suite already
  std::string reg = bin + "/regsvr " + bin + "/QVDATAIO.so > /dev/null";
  ASSERT_EQ(std::system(reg.c_str()), 0);
  struct Entry {
    const char* progid;
    const char* palette;
    const char* sheet;
  };
  for (const Entry& e : {Entry{"Quorbit.Constant.OCX", "Input", "Input Table"},
                         Entry{"Quorbit.Inspector.OCX", "Inspector", "Output Table"},
                         Entry{"Quorbit.FileIORead.OCX", nullptr, nullptr},
                         Entry{"Quorbit.FileIOWrite.OCX", nullptr, nullptr}}) {
    std::string key = std::string(e.progid) + "\\Plexora";
    EXPECT_TRUE(parvane::RegGetString(HKEY_CLASSES_ROOT, std::string(e.progid) + "\\CLSID")) << e.progid;
    EXPECT_EQ(parvane::RegGetDword(HKEY_CLASSES_ROOT, key, "CtrlFlags"), std::optional<DWORD>(0)) << e.progid;
    if (e.palette) {
      EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, key, "Palette"), std::optional<std::string>(e.palette));
      EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, key, "Vorn"), std::optional<std::string>(e.sheet));
    } else {
      EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, key, "Palette")) << e.progid;
    }
  }
  std::string unreg = bin + "/regsvr -u " + bin + "/QVDATAIO.so > /dev/null";
  ASSERT_EQ(std::system(unreg.c_str()), 0);
  for (const char* progid : {"Quorbit.Constant.OCX", "Quorbit.Inspector.OCX", "Quorbit.FileIORead.OCX",
                             "Quorbit.FileIOWrite.OCX", "Quorbit.FileIO.Wizard", "QVDATAIO.FileIOPropPage.1",
                             "INSPECTOR.InspectorPropPage.1"}) {
    EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, std::string(progid) + "\\CLSID")) << progid;
    EXPECT_FALSE(parvane::RegGetDword(HKEY_CLASSES_ROOT, std::string(progid) + "\\Plexora", "CtrlFlags")) << progid;
  }
  ASSERT_EQ(std::system(reg.c_str()), 0);  // for the suite's other cases
}


// ---- automation ----

ComPtr<IDispatch> Dispatch(const char* progid) {
  ComPtr<IDispatch> d;
  EXPECT_EQ(parvane::com::CreateByProgId(progid, IID_IDispatch, d.OutVoid()), S_OK);
  return d;
}

DISPID IdOf(IDispatch* d, const std::string& name) {
  std::u16string wide(name.begin(), name.end());
  LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
  return id;
}

VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

LONG GetLong(IDispatch* d, DISPID id) {
  VARIANT r, l;
  VariantInit(&r);
  VariantInit(&l);
  EXPECT_EQ(parvane::com::GetProperty(d, id, &r), S_OK);
  EXPECT_EQ(VariantChangeType(&l, &r, 0, VT_I4), S_OK);
  VariantClear(&r);
  return l.lVal;
}

// A member of a component's dispatch interface: its DISPID, the value put
// and the value read back (different where the component forces it).
struct Member {
  const char* progid;
  const char* name;
  DISPID id;
  LONG put, got;
};

class Automation : public Components, public ::testing::WithParamInterface<Member> {};

TEST_P(Automation, MemberKeepsItsIdAndReadsBackWhatWasSet) {
  const Member& m = GetParam();
  ComPtr<IDispatch> d = Dispatch(m.progid);
  ASSERT_TRUE(d);
  EXPECT_EQ(IdOf(d.get(), m.name), m.id);
  ASSERT_EQ(parvane::com::PutProperty(d.get(), m.id, Long(m.put)), S_OK);
  EXPECT_EQ(GetLong(d.get(), m.id), m.got);
  EXPECT_TRUE(COleControl::FromUnknown(d.get())->IsModified());
}

constexpr const char* kInput = "Quorbit.Constant.OCX";
constexpr const char* kInspector = "Quorbit.Inspector.OCX";
INSTANTIATE_TEST_SUITE_P(
    Members, Automation,
    ::testing::Values(Member{kInput, "Inputs", 3, 2, 2}, Member{kInput, "Outputs", 4, 3, 1},
                      Member{kInput, "ShowIndexLabels", 5, 1, -1}, Member{kInput, "Height", 6, 4, 4},
                      Member{kInput, "Width", 7, 5, 5}, Member{kInput, "Continuous", 8, 1, -1},
                      Member{kInspector, "Inputs", 3, 0, 1}, Member{kInspector, "Outputs", 4, 3, 1},
                      Member{kInspector, "Outputs", 4, 0, 0}, Member{kInspector, "DisplayPrecision", 5, 6, 6},
                      Member{kInspector, "ExpThreshold", 6, 9, 9}, Member{kInspector, "ZeroTolerance", 7, 20, 20},
                      Member{kInspector, "ShowIndexLabels", 8, 1, -1}, Member{kInspector, "Height", 9, 8, 8},
                      Member{kInspector, "Width", 10, 4, 4}));

// The forced port counts reach the node's ports.
TEST_F(Components, PortCountsFollowTheirProperties) {
  ComPtr<IDispatch> d = Dispatch(kInspector);
  ASSERT_TRUE(d);
  ASSERT_EQ(parvane::com::PutProperty(d.get(), 4, Long(1)), S_OK);
  auto* ctl = static_cast<CQVOleControl*>(COleControl::FromUnknown(d.get()));
  LONG ins = -1, outs = -1;
  ctl->GetNumPorts(&ins, &outs);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(outs, 1);
  ASSERT_EQ(parvane::com::PutProperty(d.get(), 4, Long(0)), S_OK);
  ctl->GetNumPorts(&ins, &outs);
  EXPECT_EQ(outs, 0);
}

// A 2 x 3 matrix as a VARIANT array, through the factory's own form.
VARIANT Matrix(CQVDataFactory& f, const std::vector<std::vector<double>>& m) {
  CQVDataValue v;
  EXPECT_TRUE(f.CreateRealMatrix(v, static_cast<LONG>(m.size()), static_cast<LONG>(m[0].size())));
  for (LONG r = 0; r < v.Rows(); ++r)
    for (LONG c = 0; c < v.Columns(); ++c) v.SetAt(r, c, &m[r][c]);
  VARIANT out;
  VariantInit(&out);
  EXPECT_TRUE(v.CopyToVariant(&out));
  return out;
}

// What the data viewer does: Value, then IValue (empty for a real value).
TEST_F(Components, ValueAndImaginaryPartThroughAutomation) {
  for (const char* progid : {kInput, kInspector}) {
    SCOPED_TRACE(progid);
    ComPtr<IDispatch> d = Dispatch(progid);
    ASSERT_TRUE(d);
    auto* grid = static_cast<CGridCtrl*>(COleControl::FromUnknown(d.get()));
    VARIANT re = Matrix(f_, {{1, 2, 3}, {4, 5, 6}}), im = Matrix(f_, {{-1, 0, 1}, {7, 8, 9}});
    ASSERT_EQ(parvane::com::PutProperty(d.get(), 1, re), S_OK);
    VARIANT empty;
    VariantInit(&empty);
    ASSERT_EQ(parvane::com::PutProperty(d.get(), 2, empty), S_OK);  // stays real
    EXPECT_EQ(Shown(grid->m_value), (std::vector<std::vector<Z>>{{1, 2, 3}, {4, 5, 6}}));
    ASSERT_EQ(parvane::com::PutProperty(d.get(), 2, im), S_OK);
    EXPECT_EQ(Shown(grid->m_value), (std::vector<std::vector<Z>>{{{1, -1}, {2, 0}, {3, 1}}, {{4, 7}, {5, 8}, {6, 9}}}));
    if (std::string(progid) == kInspector) {
      EXPECT_EQ(grid->m_complexLayout, 1);
    }

    // Reading back gives the two parts.
    VARIANT got_re, got_im;
    ASSERT_EQ(parvane::com::GetProperty(d.get(), 1, &got_re), S_OK);
    ASSERT_EQ(parvane::com::GetProperty(d.get(), 2, &got_im), S_OK);
    CQVDataValue back;
    ASSERT_TRUE(f_.CreateFromVariant(back, got_re, &got_im));
    EXPECT_EQ(Shown(back), Shown(grid->m_value));

    // Mismatched shapes or a non-number are refused and lose nothing.
    VARIANT small = Matrix(f_, {{1}}), text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"x");
    EXPECT_EQ(parvane::com::PutProperty(d.get(), 2, small), DISP_E_TYPEMISMATCH);
    EXPECT_NE(parvane::com::PutProperty(d.get(), 1, text), S_OK);
    EXPECT_EQ(Shown(grid->m_value), Shown(back));

    // An empty Value clears it; the Inspector then reads empty.
    ASSERT_EQ(parvane::com::PutProperty(d.get(), 1, empty), S_OK);
    EXPECT_FALSE(grid->m_value.IsValid());
    VARIANT none;
    ASSERT_EQ(parvane::com::GetProperty(d.get(), 1, &none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);
    ASSERT_EQ(parvane::com::GetProperty(d.get(), 2, &none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);
    for (VARIANT* v : {&re, &im, &got_re, &got_im, &small, &text}) VariantClear(v);
  }
}


// The help directory from the machine's settings, with the separator it
// may lack; unset, the root folder "C:\".
TEST_F(Components, HelpFileFollowsTheHelpDirectory) {
  CRegistry settings(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parvane\\Plexora");
  EXPECT_EQ(dataio::ReadHelpFilePath(), "C:\\Plexory.hlp");
  EXPECT_EQ(dataio::HelpFilePath(), "C:\\Plexory.hlp");
  std::string long_dir(300, 'h');
  struct Case {
    std::string dir, path;
  };
  for (const Case& c : {Case{"D:\\Help", "D:\\Help\\Plexory.hlp"}, Case{"D:\\Help\\", "D:\\Help\\Plexory.hlp"},
                        Case{long_dir, long_dir.substr(0, 255) + "\\Plexory.hlp"}}) {
    ASSERT_TRUE(settings.WriteString("AppSettings", "HelpDir", c.dir.c_str()));
    EXPECT_EQ(dataio::ReadHelpFilePath(), c.path) << c.dir;
  }
  EXPECT_EQ(dataio::HelpFilePath(), "C:\\Plexory.hlp");  // read once, kept
}

}  // namespace
