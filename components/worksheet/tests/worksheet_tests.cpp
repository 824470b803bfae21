/*
 * Tests the worksheet component through COM, together with the document server it computes with. A
 * test writes a small worksheet file, makes it the component's document, puts numbers into the
 * input queues, runs a step and reads the output queues. A site object records whether the step
 * completed or which message it reported. Further tests cover the port commands, both stored
 * layouts, the pictures, the dialogs, the wizard and the type library; the dialogs are answered by
 * scripts that are queued before the call that opens them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "components/worksheet/vorn.h"
#include "components/worksheet/wizard.h"
#include "hosts/sheetapp/sheetapp.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/com/guid.h"
#include "platform/com/runnable.h"
#include "platform/com/typeinfo.h"
#include "platform/gui/common.h"
#include "platform/gui/dialog.h"
#include "platform/gui/testkit/golden.h"

namespace {

using parvane::com::ComPtr;

// Set by the first suite and shared by the later ones; empty means that nothing has been
// registered yet.
std::string g_home;

// Records how the component's steps ended.
struct Site final : IQVNodeSite {
  // Answers just for the two interfaces it has. No reference is counted here, because the fixture
  // owns the object.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IQVNodeSite) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The site is a member of the fixture, so these answer fixed numbers and delete nothing.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP StepComplete() override {
    ++completed;
    return S_OK;
  }
  STDMETHODIMP FatalError(const char* text) override {
    messages.push_back(text);
    return S_OK;
  }
  int completed = 0;
  std::vector<std::string> messages;
};

// A worksheet component made through COM, with queues on the ports the
// test connects: `feed` puts values into its inputs, `take` reads its outputs.
class Worksheet : public ::testing::Test {
 protected:
  // The derived fixtures inherit this function and each of their suites calls it. Only the first
  // call makes a home and registers.
  static void SetUpTestSuite() {
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-vorn-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    // Must come before the registration command, whose process inherits the variable. Otherwise
    // the libraries would be registered for another home than the one the tests read.
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    // The directory serves all suites of the process, so it is removed at exit. The handler can
    // still use g_home, which was constructed earlier and is therefore destroyed later.
    std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
    std::string bin = PARVANE_BIN_DIR;
    // The document server is registered along with the component, since a step needs a document to
    // compute in.
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/SHEETAPP.so " + bin +
                      "/QVVORN.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }
  void SetUp() override {
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo_.OutVoid()), S_OK);
    ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.QVVorn", IID_IQVNode, node_.OutVoid()), S_OK);
    // The object lives in this process, so the interface pointer can be cast down to its class.
    // node_ holds the reference; ctrl_ is a plain pointer and ends with it.
    ctrl_ = static_cast<CQVVornCtrl*>(static_cast<CQVOleControl*>(node_.get()));
    node_->SetSite(&site_);
    factory_.Init();
    // Four is the largest number of ports a component can have, so these ends fit whatever a test
    // connects.
    feed_.SetSize(4);
    take_.SetSize(4);
  }
  // The ports are counted again because tests change their number. The component drops its queues
  // and the site first, then is released, and the queues are deleted when nothing uses them.
  void TearDown() override {
    LONG ins = 0, outs = 0;
    node_->GetNumPorts(&ins, &outs);
    for (LONG i = 0; i < ins; ++i) node_->ConnectInput(i, nullptr);
    for (LONG i = 0; i < outs; ++i) node_->ConnectOutput(i, nullptr);
    node_->SetSite(nullptr);
    node_.Reset();
    for (IQVQueuePeek* q : queues_) fifo_->DeleteQueue(q);
  }
  void Ports(LONG ins, LONG outs) {
    // The counts are set as named properties in text form, the way a stored setting arrives, and
    // not through the control's members.
    ASSERT_EQ(node_->SetProperty("Inputs", std::to_string(ins).c_str()), S_OK);
    ASSERT_EQ(node_->SetProperty("Outputs", std::to_string(outs).c_str()), S_OK);
  }
  IQVQueuePeek* Queue() {
    IQVQueuePeek* q = nullptr;
    EXPECT_EQ(fifo_->CreateQueue(&q), S_OK);
    // Remembered so that TearDown can delete it, whatever the test does with it.
    queues_.push_back(q);
    return q;
  }
  void ConnectInput(LONG i) {
    IQVQueuePeek* q = Queue();
    // The test's output i and the component's input i share one queue, so a value sent by Feed
    // waits there for the component.
    feed_.Connect(i, q);
    ASSERT_EQ(node_->ConnectInput(i, q), S_OK);
  }
  void ConnectOutput(LONG i) {
    IQVQueuePeek* q = Queue();
    // The other direction: the component writes to this queue, and the test receives from it
    // through take_.
    take_.Connect(i, q);
    ASSERT_EQ(node_->ConnectOutput(i, q), S_OK);
  }
  // A worksheet file of these lines, made the component's document.
  void Sheet(const std::string& text) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterized test holds a slash, as in
    // "ReportTheirMessageAndDoNotComplete/LineFails". Left in, it would name a directory that
    // doesn't exist.
    std::replace(name.begin(), name.end(), '/', '_');
    std::string path = g_home + "/" + name + ".vrn";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the component is told of it.
    std::ofstream(path) << text;
    ASSERT_EQ(node_->SetProperty("Document", path.c_str()), S_OK);
  }
  void Feed(LONG i, double x) {
    // The matching queue must already exist, so ConnectInput(i) comes before Feed(i, x).
    CQVDataValue v;
    ASSERT_TRUE(factory_.CreateScalar(v, x));
    ASSERT_TRUE(feed_.Send(i, v));
  }
  bool Step() { return node_->ExecStep() == S_OK; }
  // A variable of the component's document (nullopt when it has none).
  std::optional<double> DocumentVariable(const std::string& name) {
    // Reads through a driver of its own, attached to the component's document. A missing document,
    // a failed attachment and an undefined name all give nullopt.
    IUnknown* doc = ctrl_->GetBuddyDocument();
    if (!doc) return std::nullopt;
    CWorksheetDriver d;
    CQVDataValue v;
    if (!d.Attach(doc) || !d.GetValue(name, v)) return std::nullopt;
    double x = 0;
    v.GetAt(0, 0, &x);
    return x;
  }

  ComPtr<IQVFifoKeep> fifo_;
  ComPtr<IQVNode> node_;
  CQVVornCtrl* ctrl_ = nullptr;
  Site site_;
  CQVDataFactory factory_;
  CQVOutPorts feed_;
  CQVInPorts take_;
  std::vector<IQVQueuePeek*> queues_;
};

// The four names per side exist from the start, although there is just one port each. Ports added
// later find their names ready.
TEST_F(Worksheet, ANewComponentHasOnePortEachAndFixedNames) {
  LONG ins = 0, outs = 0, style = -1;
  node_->GetNumPorts(&ins, &outs);
  node_->GetStyle(&style);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(outs, 1);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(ctrl_->m_inNames, (std::vector<std::string>{"in0", "in1", "in2", "in3"}));
  EXPECT_EQ(ctrl_->m_outNames, (std::vector<std::string>{"out0", "out1", "out2", "out3"}));
  EXPECT_EQ(ctrl_->m_buddyFlags, kBuddyNewDocument);
  EXPECT_EQ(ctrl_->m_buddyPath, "");
  EXPECT_EQ(ctrl_->m_buddyClsid, sheetapp::kDocumentClsid);
}

// With in0 = 4 the matrix is [4, 1; 1, 4]. Its lower Cholesky factor is [2, 0; 0.5, sqrt(3.75)],
// as 4 - 0.5 * 0.5 = 3.75.
TEST_F(Worksheet, AMatrixGoesThroughAPackFormula) {
  Sheet("a := [in0, 1; 1, in0]\nout0 := cholesky(a)\n");
  ConnectInput(0);
  ConnectOutput(0);
  EXPECT_EQ(node_->ExecStepEnabled(), S_FALSE);  // no value waits yet
  Feed(0, 4);
  ASSERT_EQ(node_->ExecStepEnabled(), S_OK);
  ASSERT_TRUE(Step());
  EXPECT_EQ(site_.completed, 1);
  CQVDataValue got;
  ASSERT_TRUE(take_.Recv(0, got));
  ASSERT_EQ(got.Rows(), 2);
  ASSERT_EQ(got.Columns(), 2);
  double l[4];
  // Reads column by column: k = 1 is row 1, column 0 and holds 0.5, while k = 2 is row 0, column 1
  // and holds the zero above the diagonal.
  for (int k = 0; k < 4; ++k) got.GetAt(k % 2, k / 2, &l[k]);
  EXPECT_EQ(l[0], 2);
  EXPECT_EQ(l[1], 0.5);
  EXPECT_EQ(l[2], 0);
  EXPECT_DOUBLE_EQ(l[3], std::sqrt(3.75));
}

TEST_F(Worksheet, OnlyTheConnectedPortsVariablesAreSet) {
  Ports(3, 2);
  Sheet("out0 := in0 + in2\nout1 := in0 * in2\n");
  ConnectInput(0);
  ConnectInput(2);
  ConnectOutput(0);
  ConnectOutput(1);
  // An open input keeps the step disabled. The test calls the step all the same, to see which
  // variables it sets.
  EXPECT_EQ(node_->ExecStepEnabled(), S_FALSE);  // input 1 is not connected
  Feed(0, 3);
  Feed(2, 5);
  ASSERT_TRUE(Step());
  CQVDataValue a, b;
  ASSERT_TRUE(take_.Recv(0, a));
  ASSERT_TRUE(take_.Recv(1, b));
  double x = 0, y = 0;
  a.GetAt(0, 0, &x);
  b.GetAt(0, 0, &y);
  // 3 + 5 and 3 * 5 show that port 2 was matched with in2 and not with the second connected name.
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 15);
  // The unconnected port's variable must stay undefined, and not become zero.
  EXPECT_FALSE(DocumentVariable("in1"));
}

TEST_F(Worksheet, WithoutPortsItIsAlwaysEnabledAndOnlyRecalculates) {
  Ports(0, 0);
  LONG style = 0;
  node_->GetStyle(&style);
  // A component without inputs counts as a source, which its style tells the host.
  EXPECT_EQ(style, kQVStyleNoInputs);
  Sheet("n := 7 * 6\n");
  EXPECT_EQ(node_->ExecStepEnabled(), S_OK);
  // Naming the document calculates nothing yet. The variable appears with the step's
  // recalculation.
  EXPECT_FALSE(DocumentVariable("n"));
  ASSERT_TRUE(Step());
  EXPECT_EQ(DocumentVariable("n"), 42.0);
}

// Each failure of a step and the message it reports.
struct FailureCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique.
  const char* name;
  const char* sheet;          // nullptr: a document file that does not exist
  const char* input_name;     // the name of input 0
  const char* output_name;    // the name of output 0
  const char* message;        // "" for the one silent failure
  // Whether a value waits at input 0. Just the last case turns it off.
  bool feed = true;
};

class StepFailures : public Worksheet, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StepFailures, ReportTheirMessageAndDoNotComplete) {
  const FailureCase& c = GetParam();
  if (c.sheet) {
    Sheet(c.sheet);
  } else {
    ASSERT_EQ(node_->SetProperty("Document", (g_home + "/none.vrn").c_str()), S_OK);
  }
  // The names are written straight into the members, so that an empty or invalid one reaches the
  // step unchecked.
  ctrl_->m_inNames[0] = c.input_name;
  ctrl_->m_outNames[0] = c.output_name;
  ConnectInput(0);
  ConnectOutput(0);
  // A case without a value still runs the step, which must then fail without a message.
  if (c.feed) Feed(0, 1.5);
  EXPECT_FALSE(Step());
  EXPECT_EQ(site_.completed, 0);
  if (*c.message) {
    // Comparing the whole list also proves that a failure is reported once and not followed by a
    // second message.
    EXPECT_EQ(site_.messages, std::vector<std::string>{c.message});
  } else {
    EXPECT_TRUE(site_.messages.empty());
  }
  CQVDataValue none;
  EXPECT_FALSE(take_.Recv(0, none));  // nothing was sent
}

// With the input 1.5 the failing line takes the Cholesky factor of -3.5, which has none. Two cases
// share a message: an output that is undefined and one that holds a text can't be told apart by
// it. The function at the end takes each test's name from its case.
INSTANTIATE_TEST_SUITE_P(
    Messages, StepFailures,
    ::testing::Values(
        FailureCase{"NoDocument", nullptr, "in0", "out0", "A connection could not be established with Tabulon."},
        FailureCase{"NoInputName", "out0 := in0", "", "out0", "An input variable name was not specified."},
        FailureCase{"InputNameRefused", "out0 := 1", "2x", "out0", "The input variable name could not be set."},
        FailureCase{"LineFails", "out0 := cholesky(in0 - 5)", "in0", "out0",
                    "The Tabulon worksheet could not be recalculated."},
        FailureCase{"NoOutputName", "out0 := in0", "in0", "", "An output variable name was not specified."},
        FailureCase{"OutputUndefined", "y := in0", "in0", "out0", "The output variable name could not be retrieved."},
        FailureCase{"OutputNotANumber", "out0 := \"text\"", "in0", "out0",
                    "The output variable name could not be retrieved."},
        FailureCase{"NothingToReceive", "out0 := in0", "in0", "out0", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worksheet, ANameMissingFromALoadedArrayCountsAsEmpty) {
  Sheet("out0 := in0");
  // Stands for a stored form whose array is shorter than the number of ports. The step must treat
  // the lacking entry as an empty name and not read past the end.
  ctrl_->m_inNames.clear();
  ConnectInput(0);
  ConnectOutput(0);
  Feed(0, 1);
  EXPECT_FALSE(Step());
  EXPECT_EQ(site_.messages, std::vector<std::string>{"An input variable name was not specified."});
}

TEST_F(Worksheet, ADocumentNotRunningIsStartedOnceAndAskedAgain) {
  ComPtr<IUnknown> doc;
  ASSERT_EQ(parvane::com::CreateByProgId(sheetapp::kDocumentProgId, IID_IUnknown, doc.OutVoid()), S_OK);
  // The first driver finds the document not running and has to start it, which it counts. The
  // second finds it running and starts nothing. A null document is refused.
  CWorksheetDriver first;
  ASSERT_TRUE(first.Attach(doc.get()));
  EXPECT_EQ(first.ServerStarts(), 1);
  CWorksheetDriver second;
  ASSERT_TRUE(second.Attach(doc.get()));
  EXPECT_EQ(second.ServerStarts(), 0);
  CWorksheetDriver none;
  EXPECT_FALSE(none.Attach(nullptr));
}

// ---- context menu ----

struct MenuCase {
  // The port counts to set, followed by whether each command should then be enabled.
  LONG ins, outs;
  bool add_in, add_out, remove_in, remove_out;
};

class ContextMenu : public Worksheet, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenu, CommandsAreEnabledWithinZeroToFourPorts) {
  const MenuCase& c = GetParam();
  // Set before the commands are asked about, since the answers depend on the current counts.
  Ports(c.ins, c.outs);
  EXPECT_EQ(ctrl_->IsCommandEnabled(ID_ADD_INPUT), c.add_in);
  EXPECT_EQ(ctrl_->IsCommandEnabled(ID_ADD_OUTPUT), c.add_out);
  EXPECT_EQ(ctrl_->IsCommandEnabled(ID_REMOVE_INPUT), c.remove_in);
  EXPECT_EQ(ctrl_->IsCommandEnabled(ID_REMOVE_OUTPUT), c.remove_out);
  // A disabled command changes nothing.
  for (UINT id : {ID_ADD_INPUT, ID_ADD_OUTPUT, ID_REMOVE_INPUT, ID_REMOVE_OUTPUT}) {
    // The enabled commands would change the counts, so they are left to the next test.
    if (ctrl_->IsCommandEnabled(id)) continue;
    // Cleared first, so that a refused command that still marked the control as modified would be
    // noticed.
    ctrl_->SetModifiedFlag(FALSE);
    EXPECT_FALSE(ctrl_->OnInvokeCommand(id));
    LONG ins = 0, outs = 0;
    node_->GetNumPorts(&ins, &outs);
    EXPECT_EQ(ins, c.ins);
    EXPECT_EQ(outs, c.outs);
    EXPECT_FALSE(ctrl_->IsModified());
  }
}

// Nothing can be removed at 0 and nothing added at 4. The case of 4 inputs and 0 outputs shows
// that each side is judged by its own count.
INSTANTIATE_TEST_SUITE_P(Ports, ContextMenu,
                         ::testing::Values(MenuCase{0, 0, true, true, false, false},
                                           MenuCase{1, 1, true, true, true, true},
                                           MenuCase{4, 4, false, false, true, true},
                                           MenuCase{4, 0, false, true, true, false}));

// The inputs go 1, 0, 1, 2, 1. The style must be kQVStyleNoInputs at zero and nothing else, so
// removing an input that isn't the last leaves it at 0.
TEST_F(Worksheet, RemovingTheLastInputMakesASourceAndAddingOneUndoesIt) {
  LONG style = -1, ins = 0, outs = 0;
  // The new component is marked unmodified, so the flag checked below comes from the command.
  ctrl_->SetModifiedFlag(FALSE);
  ASSERT_TRUE(ctrl_->OnInvokeCommand(ID_REMOVE_INPUT));
  node_->GetStyle(&style);
  node_->GetNumPorts(&ins, &outs);
  EXPECT_EQ(ins, 0);
  EXPECT_EQ(style, kQVStyleNoInputs);
  EXPECT_TRUE(ctrl_->IsModified());
  ASSERT_TRUE(ctrl_->OnInvokeCommand(ID_ADD_INPUT));
  ASSERT_TRUE(ctrl_->OnInvokeCommand(ID_ADD_INPUT));
  node_->GetStyle(&style);
  node_->GetNumPorts(&ins, &outs);
  EXPECT_EQ(ins, 2);
  EXPECT_EQ(style, 0);
  ASSERT_TRUE(ctrl_->OnInvokeCommand(ID_REMOVE_INPUT));
  node_->GetStyle(&style);
  EXPECT_EQ(style, 0);  // one input is left
  ASSERT_TRUE(ctrl_->OnInvokeCommand(ID_ADD_OUTPUT));
  node_->GetNumPorts(&ins, &outs);
  EXPECT_EQ(outs, 2);
}

// ---- stored form ----

std::vector<unsigned char> Store(CQVVornCtrl* c) {
  // Serialize writes the control's data and then the component's own part, so the result holds
  // both.
  CMemFile f;
  CArchive ar(&f, CArchive::store);
  c->Serialize(ar);
  return f.Bytes();
}

void Load(CQVVornCtrl* c, std::vector<unsigned char> bytes) {
  // The file takes over the bytes and the archive reads from their start. An exception from
  // Serialize goes through to the caller.
  CMemFile f(std::move(bytes));
  CArchive ar(&f, CArchive::load);
  c->Serialize(ar);
}

// The part the component writes after the control's own data.
size_t ControlDataSize(CQVVornCtrl* c) {
  // Writes the control's data alone and counts the bytes, which gives the offset of the
  // component's own part. That offset can change with the settings, so it is taken again after
  // they are changed.
  CMemFile f;
  CArchive ar(&f, CArchive::store);
  c->SerializeControl(ar);
  return f.Bytes().size();
}

TEST_F(Worksheet, AStoredComponentReloadsUnchanged) {
  Ports(2, 3);
  // Values other than the defaults are used, since a field that was not loaded would otherwise
  // look right.
  ctrl_->m_reservedWord = -17;
  ctrl_->m_reservedString = "kept";
  ctrl_->m_inNames[1] = "pressure";
  ASSERT_EQ(node_->SetProperty("Document", "/some/sheet.vrn"), S_OK);
  std::vector<unsigned char> bytes = Store(ctrl_);

  // The component's own part: version 0x10001, the word, the string, the arrays.
  size_t at = ControlDataSize(ctrl_);
  ASSERT_GE(bytes.size(), at + 4);
  // Both numbers are stored with the low byte first: 0x10001 is 01 00 01 00, and -17 is
  // 0xFFFFFFEF, that is EF FF FF FF.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + at, bytes.begin() + at + 8),
            (std::vector<unsigned char>{0x01, 0x00, 0x01, 0x00, 0xEF, 0xFF, 0xFF, 0xFF}));

  // Loading goes into a second component, which starts with the defaults and can't have the values
  // from before.
  ComPtr<IQVNode> other;
  ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.QVVorn", IID_IQVNode, other.OutVoid()), S_OK);
  auto* copy = static_cast<CQVVornCtrl*>(static_cast<CQVOleControl*>(other.get()));
  Load(copy, bytes);
  EXPECT_EQ(copy->m_reservedWord, -17);
  EXPECT_EQ(copy->m_reservedString, "kept");
  EXPECT_EQ(copy->m_inNames, ctrl_->m_inNames);
  EXPECT_EQ(copy->m_outNames, ctrl_->m_outNames);
  EXPECT_EQ(copy->m_buddyPath, "/some/sheet.vrn");
  LONG ins = 0, outs = 0;
  other->GetNumPorts(&ins, &outs);
  EXPECT_EQ(ins, 2);
  EXPECT_EQ(outs, 3);
  // Storing the copy must give the same bytes again. This also covers fields that aren't compared
  // one by one above.
  EXPECT_EQ(Store(copy), bytes);
}

TEST_F(Worksheet, TheOlderLayoutIsReadAndSetsTheStyleFromTheInputs) {
  for (LONG ins : {0, 2}) {
    Ports(ins, 1);
    // The control's data as stored now, then version 1's layout by hand.
    std::vector<unsigned char> bytes = Store(ctrl_);
    // Cuts off the component's own part and keeps the control's data, so that the older layout can
    // be put behind it.
    bytes.resize(ControlDataSize(ctrl_));
    CMemFile tail;
    {
      // The inner block ends the archive before the bytes of the tail are read.
      CArchive ar(&tail, CArchive::store);
      // The last number is the extra word of version 1. A reader that didn't skip it would take it
      // for the start of the input names.
      ar << DWORD{1} << int32_t{5} << std::string("old") << int32_t{12345};
      ar.WriteStringArray({"a", "b"});
      ar.WriteStringArray({"z"});
    }
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    // A style that loading wouldn't give, so the check below shows that loading sets it from the
    // number of inputs.
    ctrl_->SetQVObjectStyle(99);
    Load(ctrl_, bytes);
    EXPECT_EQ(ctrl_->m_reservedWord, 5);
    EXPECT_EQ(ctrl_->m_reservedString, "old");
    EXPECT_EQ(ctrl_->m_inNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ctrl_->m_outNames, (std::vector<std::string>{"z"}));
    EXPECT_EQ(ctrl_->GetQVObjectStyle(), ins == 0 ? kQVStyleNoInputs : 0) << ins;
    // The loaded array has one name, so index 2 lies behind its end and must give an empty name.
    EXPECT_EQ(ctrl_->OutputName(2), "");  // beyond the loaded array: no name
  }
}

TEST_F(Worksheet, AnUnknownVersionOrAShortStreamIsRefusedAndChangesNothing) {
  std::vector<unsigned char> good = Store(ctrl_);
  size_t at = ControlDataSize(ctrl_);
  // Changed after the good bytes were stored. A load that got as far as this field would overwrite
  // it, and the check at the end would see that.
  ctrl_->m_reservedString = "before";
  // These are the neighbours of the two accepted versions, 1 and 0x10001, which a comparison by
  // range would let through.
  for (DWORD version : {0u, 2u, 0x10000u, 0x10002u}) {
    std::vector<unsigned char> bad = good;
    // The version is the first field of the component's own part, so four bytes at this offset
    // replace it.
    std::memcpy(bad.data() + at, &version, 4);
    EXPECT_THROW(Load(ctrl_, bad), CArchiveException) << version;
  }
  // The cuts fall inside the version, inside the reserved word and before the very last byte. The
  // last one shows that the fields are taken over only when everything has been read.
  for (size_t cut : {at + 2, at + 6, good.size() - 1}) {
    EXPECT_THROW(Load(ctrl_, std::vector<unsigned char>(good.begin(), good.begin() + cut)), CArchiveException) << cut;
  }
  EXPECT_EQ(ctrl_->m_reservedString, "before");
  EXPECT_EQ(ctrl_->m_inNames[0], "in0");
}


// The component's face (the white control) and its node icon, against
// committed PNGs (PARVANE_UPDATE_GOLDEN=1 rewrites them).
TEST_F(Worksheet, PicturesMatchTheCommittedOnes) {
  // Checked first, because without an icon the second picture would show just the background.
  ASSERT_TRUE(ctrl_->GetQVIcon());
  for (const char* name : {"worksheet_face", "worksheet_icon"}) {
    parvane::gui::Raster got = parvane::gui::testkit::Render(48, 40, [&](HDC dc, const RECT& all) {
      // The grey ground lets the edge of the white control and the transparent parts of the icon
      // show in the picture.
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      RECT face{4, 4, 44, 36};
      if (std::string(name) == "worksheet_face")
        EXPECT_EQ(node_->Draw(dc, &face), S_OK);
      else
        DrawIcon(dc, 8, 4, ctrl_->GetQVIcon());
    });
    parvane::gui::testkit::ExpectGolden(got, VORN_GOLDEN_DIR, name);
  }
}

// The toolbox bitmap its registration names (bitmap 1 of the library), at
// the toolbox's button size.
TEST_F(Worksheet, TheLibraryHoldsItsToolboxBitmap) {
  // The registered value names the library file and the number of the bitmap in it.
  auto named = parvane::RegGetString(HKEY_CLASSES_ROOT,
                                     "CLSID\\" + parvane::com::GuidToString(kVornClsid) + "\\ToolboxBitmap32");
  ASSERT_TRUE(named);
  EXPECT_NE(named->find("QVVORN.so, 1"), std::string::npos) << *named;
  // The bitmap is loaded from the library itself, so it proves that the registered number leads to
  // a picture of the right size.
  HMODULE module = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/QVVORN.so").c_str());
  ASSERT_NE(module, nullptr);
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(1));
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 15);
  DeleteObject(bitmap);
  FreeLibrary(module);
}

// ---- the About box and the Properties verb ----

std::string WindowText(HWND w) {
  // Starts as zeros, so a window without text gives an empty string. Longer texts are cut at 255
  // characters.
  char buf[256] = {};
  GetWindowText(w, buf, sizeof buf);
  return buf;
}

// The AboutBox method, as a container calls it, shows dialog 1 of the
// library (whichever module is the resource module then) until OK.
TEST_F(Worksheet, TheAboutBoxMethodShowsTheLibrarysDialog) {
  ComPtr<IDispatch> disp;
  ASSERT_EQ(node_->QueryInterface(IID_IDispatch, disp.OutVoid()), S_OK);
  std::string caption;
  std::vector<std::string> texts;
  bool icon = false;
  // The script is queued before the method is called, because the dialog is modal and Invoke
  // returns only when the script has pressed OK. The findings are kept in variables outside and
  // checked afterwards.
  parvane::gui::ScriptDialogs({[&](HWND d) {
    caption = WindowText(d);
    for (HWND w = GetWindow(d, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      // The child with id 1001 shows the icon. It is asked for its picture and left out of the
      // texts.
      if (GetDlgCtrlID(w) == 1001) {
        icon = SendMessage(w, STM_GETICON, 0, 0) != 0;
        continue;
      }
      // The OK button is left out as well, so the list holds the static texts in the order of the
      // dialog.
      if (GetDlgCtrlID(w) != IDOK) texts.push_back(WindowText(w));
    }
    parvane::gui::ClickItem(d, IDOK);
  }});
  // The method takes no arguments, so the call passes an empty parameter block.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(disp->Invoke(DISPID_ABOUTBOX, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                         nullptr),
            S_OK);
  EXPECT_EQ(caption, "About Tabulon Control");
  EXPECT_EQ(texts, (std::vector<std::string>{"Tabulon Control, Version 1.0", "Worksheet OLE Control Module"}));
  EXPECT_TRUE(icon);  // the node's icon group 129
}

// The class library's Properties verb: a frame titled with the registered
// type name holding the stock page, made through its class object; it
// answers the verb whichever button ends it.
class PropertiesVerb : public Worksheet, public ::testing::WithParamInterface<int> {};

TEST_P(PropertiesVerb, ShowsTheStockGeneralPage) {
  std::string caption, tab_text;
  LRESULT tabs = -1;
  // Stays at -1 when no page window is found, which tells a missing page from one without
  // controls.
  int page_children = -1;
  parvane::gui::ScriptDialogs({[&](HWND s) {
    caption = WindowText(s);
    HWND tab = GetDlgItem(s, AFX_IDC_TAB_CONTROL);
    ASSERT_TRUE(tab);
    tabs = SendMessage(tab, TCM_GETITEMCOUNT, 0, 0);
    char buf[64] = {};
    // The caller supplies the buffer and its size, and the tab control writes the label into it.
    TCITEM ti{TCIF_TEXT, 0, 0, buf, sizeof buf, 0, 0};
    SendMessage(tab, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&ti));
    tab_text = buf;
    for (HWND w = GetWindow(s, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      // The tab control and the OK and Cancel buttons belong to the frame. What is left and isn't
      // another button is taken to be the page, and its children are counted.
      if (w == tab || GetDlgCtrlID(w) == IDOK || GetDlgCtrlID(w) == IDCANCEL) continue;
      char cls[32] = {};
      GetClassName(w, cls, sizeof cls);
      if (std::string(cls) != WC_BUTTON) {
        page_children = 0;
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++page_children;
      }
    }
    parvane::gui::ClickItem(s, GetParam());
  }});
  // The verb counts as done for both buttons. Nothing was edited, so the control must not be
  // marked as modified after OK either.
  EXPECT_TRUE(ctrl_->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr));
  EXPECT_EQ(caption, "Tabulon Properties");
  EXPECT_EQ(tabs, 1);
  EXPECT_EQ(tab_text, "General");
  EXPECT_EQ(page_children, 0);  // the stock page has no controls
  EXPECT_FALSE(ctrl_->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PropertiesVerb, ::testing::Values(IDOK, IDCANCEL));

// ---- the wizard ----

class Wizard : public Worksheet {
 protected:
  // The base comes first, as it makes the component that InitControl later fills in. The wizard is
  // an object of its own, made by its own ProgID.
  void SetUp() override {
    Worksheet::SetUp();
    ASSERT_EQ(parvane::com::CreateByProgId(kVornWizardProgId, IID_IUnknown, object_.OutVoid()), S_OK);
    // Points into the object that object_ holds, so it is good only as long as that reference
    // lasts.
    wizard_ = &static_cast<CQVVornWizardObject*>(object_.get())->m_wizard;
    // The wizard hands out its sheet through this callback. sheet_ is null until then, so Page1
    // and Page2 belong in the dialog steps.
    wizard_->on_sheet = [this](CWizardPropSheet& s) { sheet_ = &s; };
  }
  HWND Page1() const { return sheet_->m_page1.m_hWnd; }
  HWND Page2() const { return sheet_->m_page2.m_hWnd; }
  bool Enabled(HWND page, int id) const { return IsWindowEnabled(GetDlgItem(page, id)); }

  ComPtr<IUnknown> object_;
  CQVVornWizard* wizard_ = nullptr;
  CWizardPropSheet* sheet_ = nullptr;
};

TEST_F(Wizard, NextNeedsAnEmptyWorksheetOrAPathAndFinishChecksTheRanges) {
  const std::string model = g_home + "/model.vrn";
  std::ofstream(model) << "out0 := in0\n";
  // The answer for Browse is queued beforehand, like the steps of the dialog.
  parvane::gui::ScriptFileDialogs({parvane::gui::FileAnswer{model}});
  // Each function serves one display of a wizard page: the first page, the second page with a bad
  // number, and the second page again.
  parvane::gui::ScriptDialogs({
      [this, model](HWND s) {
        EXPECT_EQ(IsDlgButtonChecked(Page1(), 201), BST_CHECKED);
        EXPECT_EQ(sheet_->GetWizardButtons(), PSWIZB_NEXT);
        EXPECT_FALSE(Enabled(Page1(), 203));
        EXPECT_FALSE(Enabled(Page1(), 204));
        parvane::gui::ClickItem(Page1(), 202);  // from a file, no path yet: no button
        EXPECT_EQ(sheet_->GetWizardButtons(), 0u);
        EXPECT_TRUE(Enabled(Page1(), 203));
        EXPECT_TRUE(Enabled(Page1(), 204));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZNEXT)));
        // One character is enough for Next and clearing the text takes it away again. "x" names no
        // existing file, so the path isn't checked at this point.
        parvane::gui::TypeInto(Page1(), 203, "x");
        EXPECT_EQ(sheet_->GetWizardButtons(), PSWIZB_NEXT);
        parvane::gui::TypeInto(Page1(), 203, "");
        EXPECT_EQ(sheet_->GetWizardButtons(), 0u);
        // Back at the empty worksheet, Next no longer depends on the path, and the edit for it is
        // disabled.
        parvane::gui::ClickItem(Page1(), 201);  // back to an empty worksheet
        EXPECT_EQ(sheet_->GetWizardButtons(), PSWIZB_NEXT);
        EXPECT_FALSE(Enabled(Page1(), 203));
        parvane::gui::ClickItem(Page1(), 202);
        parvane::gui::ClickItem(Page1(), 204);  // Browse fills the edit
        char text[300] = {};
        GetDlgItemText(Page1(), 203, text, sizeof text);
        EXPECT_EQ(text, model);
        EXPECT_EQ(sheet_->GetWizardButtons(), PSWIZB_NEXT);
        // This choice shows up as kBuddyDisplayAsIcon in the flags checked after the wizard has
        // ended.
        parvane::gui::ClickItem(Page1(), 205);
        parvane::gui::ClickItem(s, ID_WIZNEXT);
      },
      [this](HWND s) {
        EXPECT_EQ(sheet_->GetWizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
        EXPECT_EQ(GetDlgItemInt(Page2(), 207, nullptr, FALSE), 1u);
        EXPECT_EQ(GetDlgItemInt(Page2(), 208, nullptr, FALSE), 1u);
        // Five is above the limit of four, so Finish must leave the wizard open. The next step can
        // run only because the page is still there.
        parvane::gui::TypeInto(Page2(), 207, "5");  // out of range: Finish stops
        parvane::gui::ClickItem(s, ID_WIZFINISH);
      },
      [this](HWND s) {
        parvane::gui::TypeInto(Page2(), 207, "3");
        // Zero is within the range, so a component without outputs is accepted.
        parvane::gui::TypeInto(Page2(), 208, "0");
        parvane::gui::ClickItem(s, ID_WIZFINISH);
      },
  });
  CLSID made{};
  ASSERT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kDone);
  // No step is left over, which proves that the wizard stopped once at the bad number and went on
  // after the good ones.
  EXPECT_EQ(parvane::gui::PendingDialogSteps(), 0u);
  CLSID component{};
  ASSERT_EQ(parvane::com::ClsidFromProgId("Quorbit.QVVorn", &component), S_OK);
  // The wizard answers with the class to be made and doesn't make the component itself. The caller
  // creates it and passes it to InitControl.
  EXPECT_EQ(made, component);
  EXPECT_EQ(wizard_->m_nInputs, 3);
  EXPECT_EQ(wizard_->m_nOutputs, 0);
  EXPECT_EQ(wizard_->m_strPath, model);
  EXPECT_EQ(wizard_->m_dwFlags, kBuddyDisplayAsIcon);

  // Copies the choices into the component: the path, the flags and the port counts.
  ASSERT_EQ(wizard_->InitControl(node_.get()), 1);
  LONG ins = 0, outs = 0, style = -1;
  node_->GetNumPorts(&ins, &outs);
  node_->GetStyle(&style);
  EXPECT_EQ(ins, 3);
  EXPECT_EQ(outs, 0);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(ctrl_->m_buddyPath, model);
  EXPECT_EQ(ctrl_->m_buddyFlags, kBuddyDisplayAsIcon);
  EXPECT_TRUE(wizard_->OnPostInitObject());
}

// The first page is left at its default, an empty worksheet. Setting the inputs to 0 must then
// also give the component the style of a source.
TEST_F(Wizard, AnEmptyWorksheetWithNoInputsMakesASource) {
  parvane::gui::ScriptDialogs({
      [](HWND s) { parvane::gui::ClickItem(s, ID_WIZNEXT); },
      [this](HWND s) {
        parvane::gui::TypeInto(Page2(), 207, "0");
        parvane::gui::ClickItem(s, ID_WIZFINISH);
      },
  });
  CLSID made{};
  ASSERT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kDone);
  EXPECT_EQ(wizard_->m_strPath, "");
  EXPECT_EQ(wizard_->m_dwFlags, kBuddyNewDocument);
  ASSERT_EQ(wizard_->InitControl(node_.get()), 1);
  LONG style = -1;
  node_->GetStyle(&style);
  EXPECT_EQ(style, kQVStyleNoInputs);
  // Without a component there is nothing to fill in, and the answer is 0 instead of 1.
  EXPECT_EQ(wizard_->InitControl(nullptr), 0);
}

TEST_F(Wizard, CancellingPlacesNothing) {
  parvane::gui::ScriptDialogs({});  // the wizard is cancelled
  // Set to a known value, so the check shows that a cancelled wizard doesn't fill in a class.
  CLSID made = GUID_NULL;
  EXPECT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kCancelled);
  EXPECT_EQ(made, GUID_NULL);
}

}  // namespace

namespace {

// The stock page is made by its registered ProgID: template 100 without
// controls, captioned by string 100.
TEST_F(Worksheet, TheStockPageIsMadeByItsProgId) {
  // Made by name through the registry, so the test also covers the page's entry and its branch in
  // DllGetClassObject.
  parvane::com::ComPtr<IParvanePropertyPage> page;
  ASSERT_EQ(parvane::com::CreateByProgId("QVVORN.QVVornPropPage.1", IParvanePropertyPage::iid, page.OutVoid()),
            S_OK);
  COlePropertyPage* p = page->GetPage();
  // The cast shows that the factory made the page class of this library and not merely some
  // property page.
  ASSERT_NE(dynamic_cast<CQVVornPropPage*>(p), nullptr);
  EXPECT_EQ(p->m_strCaption, "General");
  EXPECT_GT(p->Template().cx, 0);
  EXPECT_TRUE(p->Template().items.empty());
}

}  // namespace

namespace {

// The registered type library: _DQVVorn holds AboutBox alone, _DQVVornEvents
// nothing; the control answers type-information requests from it.
TEST_F(Worksheet, ItsTypeLibraryDescribesAboutBoxAlone) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(kVornTypeLib, 1, 0, 0x409, lib.Out()), S_OK);
  // The expected name and number of functions for each interface. Variables are expected in
  // neither.
  struct Want {
    IID iid;
    const char* name;
    WORD functions;
  };
  for (const Want& w : {Want{IID_DQVVorn, "_DQVVorn", 1}, Want{IID_DQVVornEvents, "_DQVVornEvents", 0}}) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(w.iid, info.Out()), S_OK) << w.name;
    BSTR n = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(parvane::com::Utf8FromBstr(n), w.name);
    // The string and the attributes belong to the caller: the one is freed, the other returned to
    // the type information.
    SysFreeString(n);
    TYPEATTR* a = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->cFuncs, w.functions) << w.name;
    EXPECT_EQ(a->cVars, 0) << w.name;
    info->ReleaseTypeAttr(a);
    // Just the dispatch interface has a function to look at; asking the event interface for its
    // first function would fail.
    if (w.functions) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
      // The number comes from the control's dispatch table, which DescribeLibrary reads, so this
      // ties the library to the method the About box test calls.
      EXPECT_EQ(f->memid, DISPID_ABOUTBOX);
      info->ReleaseFuncDesc(f);
    }
  }
  ComPtr<IDispatch> d;
  ASSERT_EQ(node_->QueryInterface(IID_IDispatch, d.OutVoid()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(d->GetTypeInfo(0, 0x409, info.Out()), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
  // Type information from the running control must describe its dispatch interface, and not the
  // event interface or the class.
  EXPECT_EQ(a->guid, IID_DQVVorn);
  info->ReleaseTypeAttr(a);
}

}  // namespace
