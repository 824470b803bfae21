/*
 * Tests the framework's values, ports, controls, property sheets, wizard and registry helpers,
 * with the data and queue servers registered in a temporary home directory. The Framework fixture
 * prepares that home once per process and gives each test an initialised factory; Ports adds one
 * queue wired to an output and an input. Tests that need neither use plain GoogleTest fixtures
 * with small stub classes that log calls or count references. Dialogs are modal, so their clicks
 * are scripted before the call that opens them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "hosts/framework/qvfc.h"
#include "platform/base/msgbox.h"
#include "platform/com/com.h"
#include "platform/com/stream.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace {

using parvane::com::ComPtr;

class Framework : public ::testing::Test {
 protected:
  // GoogleTest calls this once for each suite built on the fixture, so also for FromText and
  // Ports. The static home lets the later calls return at once, leaving one registration for the
  // whole process.
  static void SetUpTestSuite() {
    static std::string home;
    if (!home.empty()) return;
    char tmpl[] = "/tmp/parvane-qvfc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    // Must be set before the regsvr command runs, because the child process takes its environment
    // from this one.
    setenv("PARVANE_HOME", home.c_str(), 1);
    // The lambda can use home without a capture because it is static. The handler is registered
    // after home was constructed, so it runs before home is destroyed.
    std::atexit([] { std::system(("rm -rf '" + home + "'").c_str()); });
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so " +
                      PARVANE_BIN_DIR + "/FIFOKEEP.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can take an
  // initialised factory for granted.
  void SetUp() override { ASSERT_TRUE(f.Init()); }
  // A rows x columns value with element (r, c) = 10 r + c (and -(10 r + c) imaginary).
  void Numbered(CQVDataValue& v, LONG rows, LONG cols, bool complex) {
    ASSERT_TRUE(complex ? f.CreateComplexMatrix(v, rows, cols) : f.CreateRealMatrix(v, rows, cols));
    for (LONG r = 0; r < rows; ++r)
      for (LONG c = 0; c < cols; ++c) {
        // Row and column can be read off the number: (1, 2) holds 12, and a swapped index would
        // show 21. This works for up to ten columns; with more, (0, 10) and (1, 0) would both be
        // 10.
        double x = 10.0 * r + c, y = -x;
        ASSERT_TRUE(v.SetAt(r, c, &x));
        if (complex) {
          ASSERT_TRUE(v.SetAtImag(r, c, &y));
        }
      }
  }
  CQVDataFactory f;
};

TEST_F(Framework, FactoryMakesZeroValuesOfTheAskedShape) {
  CQVDataValue v;
  EXPECT_FALSE(v.IsValid());
  ASSERT_TRUE(f.CreateRealMatrix(v, 3, 2));
  EXPECT_TRUE(v.IsValid());
  EXPECT_FALSE(v.IsComplex());
  EXPECT_EQ(v.Rows(), 3);
  EXPECT_EQ(v.Columns(), 2);
  EXPECT_TRUE(v.IsVector() == FALSE && v.IsScalar() == FALSE);
  // Filled with 7 so that the zeros checked below must have been written by GetAt.
  double row[2] = {7, 7};
  ASSERT_TRUE(v.GetAt(2, 0, row, 2));
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 0);

  ASSERT_TRUE(f.CreateScalar(v, 1.5, -2));  // replaces the held value
  EXPECT_TRUE(v.IsComplex());
  EXPECT_TRUE(v.IsScalar());
  double re = 0, im = 0;
  ASSERT_TRUE(v.GetAt(0, 0, &re));
  ASSERT_TRUE(v.GetAtImag(0, 0, &im));
  EXPECT_EQ(re, 1.5);
  EXPECT_EQ(im, -2);

  CQVDataValue bad;
  // A shape without rows is refused, and the holder passed in stays empty.
  EXPECT_FALSE(f.CreateRealMatrix(bad, 0, 3));
  EXPECT_FALSE(bad.IsValid());
  // Without Init both class factory pointers are still null, so creation must answer FALSE.
  CQVDataFactory uninit;
  EXPECT_FALSE(uninit.CreateScalar(bad, 1));
}

TEST_F(Framework, ElementsLieColumnByColumnAndSpansStayInside) {
  CQVDataValue v;
  Numbered(v, 2, 3, true);
  const double* d = v.Lock();
  ASSERT_NE(d, nullptr);
  // 1 + 2 * 2 = 5, the last of the six elements of a 2 x 3 value.
  EXPECT_EQ(d[1 + 2 * 2], 12);  // (1, 2) at r + c * rows
  v.Unlock();
  const double* di = v.LockImaginary();
  ASSERT_NE(di, nullptr);
  EXPECT_EQ(di[1 + 2 * 2], -12);
  v.UnlockImaginary();
  double row[3];
  ASSERT_TRUE(v.GetAt(1, 0, row, 3));
  EXPECT_EQ(row[2], 12);
  // Three elements from column 1 would need columns 1 to 3, but the last column is 2. The whole
  // span is refused instead of being shortened.
  EXPECT_FALSE(v.GetAt(1, 1, row, 3));  // leaves the row
  // Row 2 is one past the end of a value with two rows; the negative row below is the other edge.
  EXPECT_FALSE(v.GetAt(2, 0, row, 1));
  EXPECT_FALSE(v.SetAt(-1, 0, row, 1));

  CQVDataValue real;
  Numbered(real, 1, 1, false);
  // A real value has no imaginary part: it is refused, not read as zeros.
  EXPECT_FALSE(real.GetAtImag(0, 0, row));
  EXPECT_EQ(real.LockImaginary(), nullptr);
}

TEST_F(Framework, CloneIsDeepAndDetachHandsTheReferenceBack) {
  CQVDataValue v, c;
  Numbered(v, 2, 2, false);
  ASSERT_TRUE(v.Clone(c));
  double x = 99;
  // Written to the copy only. The original must still read 0 at (0, 0), or the two would share
  // storage.
  ASSERT_TRUE(c.SetAt(0, 0, &x));
  double y = -1;
  ASSERT_TRUE(v.GetAt(0, 0, &y));
  EXPECT_EQ(y, 0);
  // From here the test owns the reference. The constructor of back adopts it without adding one,
  // so back's destructor makes the matching release.
  IQVDataType* raw = c.Detach();
  EXPECT_FALSE(c.IsValid());
  CQVDataValue back(raw);
  ASSERT_TRUE(back.GetAt(0, 0, &y));
  EXPECT_EQ(y, 99);
  CQVDataValue empty, out;
  // Cloning an empty holder is a failure, not an empty copy.
  EXPECT_FALSE(empty.Clone(out));
}

TEST_F(Framework, VariantsCarryBothPartsBothWays) {
  CQVDataValue v;
  Numbered(v, 2, 3, true);
  VARIANT re, im;
  ASSERT_TRUE(v.CopyToVariant(&re, &im));
  ASSERT_EQ(re.vt, VT_ARRAY | VT_R8);
  // Row first, then column, both counted from 0: element (1, 2) of the numbered value is 12.
  LONG idx[2] = {1, 2};
  double x = 0;
  ASSERT_EQ(SafeArrayGetElement(re.parray, idx, &x), S_OK);
  EXPECT_EQ(x, 12);
  CQVDataValue back;
  ASSERT_TRUE(f.CreateFromVariant(back, re, &im));
  EXPECT_TRUE(back.IsComplex());
  EXPECT_EQ(back.Rows(), 2);
  EXPECT_EQ(back.Columns(), 3);
  ASSERT_TRUE(back.GetAtImag(1, 2, &x));
  EXPECT_EQ(x, -12);
  // Parts of different shapes are refused.
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_R8;
  one.dblVal = 4;
  // The real part is 2 x 3 and the imaginary part a single number. The scalar is not spread over
  // the matrix.
  EXPECT_FALSE(f.CreateFromVariant(back, re, &one));
  EXPECT_TRUE(back.IsComplex());  // the holder kept its value
  // Frees the arrays the variants own; re is filled again below and would otherwise lose its
  // array.
  VariantClear(&re);
  VariantClear(&im);

  CQVDataValue s;
  ASSERT_TRUE(f.CreateFromVariant(s, one));
  ASSERT_TRUE(s.CopyToVariant(&re));
  // A single element comes back as a plain number, not as a 1 x 1 array.
  EXPECT_EQ(re.vt, VT_R8);
  EXPECT_EQ(re.dblVal, 4);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // The variant owns this string, and the VariantClear below frees it. Text is refused even though
  // the variant itself is well formed.
  text.bstrVal = SysAllocString(u"abc");
  EXPECT_FALSE(f.CreateFromVariant(s, text));
  VariantClear(&text);
}

TEST_F(Framework, ArchiveStorageKeepsTheValueAndRefusesBadBytes) {
  for (bool complex : {false, true}) {
    CQVDataValue v;
    Numbered(v, 3, 2, complex);
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
    ASSERT_EQ(v.Save(s.get()), S_OK);
    // Save leaves the position behind the last byte written, and Load reads from the current
    // position, so the stream must be rewound.
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    CQVDataValue back;
    ASSERT_EQ(back.Load(s.get()), S_OK);
    EXPECT_EQ(back.IsComplex(), complex ? TRUE : FALSE);
    double x = 0;
    ASSERT_TRUE(back.GetAt(2, 1, &x));
    // The last element, row 2 and column 1: 10 * 2 + 1 = 21.
    EXPECT_EQ(x, 21);
  }
  // No value stores one flag byte; a bad flag keeps the held value.
  CQVDataValue none, kept;
  Numbered(kept, 1, 1, false);
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  ASSERT_EQ(none.Save(s.get()), S_OK);
  // The first byte is the flag. 7 is none of the stored forms 0, 1 and 3, so the load must fail
  // whatever follows.
  const unsigned char junk[] = {7, 1, 2, 3};
  ComPtr<IStream> bad;
  ASSERT_EQ(parvane::com::CreateMemoryStream(junk, sizeof junk, bad.Out()), S_OK);
  EXPECT_TRUE(FAILED(kept.Load(bad.get())));
  EXPECT_TRUE(kept.IsValid());
  const unsigned char cut[] = {1, 0, 0};  // a real value whose stream ends at once
  ComPtr<IStream> short_stream;
  ASSERT_EQ(parvane::com::CreateMemoryStream(cut, sizeof cut, short_stream.Out()), S_OK);
  EXPECT_TRUE(FAILED(kept.Load(short_stream.get())));
  EXPECT_TRUE(kept.IsValid());
}

// A text and the table expected from it. last_re and last_im are the parts of the bottom right
// element, which lands in the wrong place when rows and columns are mixed up. With ok false the
// remaining fields are not read.
struct TextCase {
  const char* text;
  bool ok;
  LONG rows, cols;
  bool complex;
  double last_re, last_im;
};
// Framework already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FromText : public Framework, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FromText, ReadsTablesOfNumbersOnly) {
  const TextCase& c = GetParam();
  CQVDataValue v;
  ASSERT_EQ(f.CreateFromText(v, c.text), c.ok ? TRUE : FALSE) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(v.Rows(), c.rows);
  EXPECT_EQ(v.Columns(), c.cols);
  EXPECT_EQ(v.IsComplex(), c.complex ? TRUE : FALSE);
  double re = 0, im = 0;
  ASSERT_TRUE(v.GetAt(c.rows - 1, c.cols - 1, &re));
  EXPECT_EQ(re, c.last_re);
  // The imaginary part is asked for only here, since GetAtImag answers FALSE for a real value.
  if (c.complex) {
    ASSERT_TRUE(v.GetAtImag(c.rows - 1, c.cols - 1, &im));
    EXPECT_EQ(im, c.last_im);
  }
}

// Blank lines are skipped, so "\n5\n\n6\n" is a 2 x 1 table. One complex element makes the whole
// table complex. Rows of unequal length, a word among the numbers and an empty text are refused.
INSTANTIATE_TEST_SUITE_P(Cases, FromText,
                         ::testing::Values(TextCase{"1\t2\r\n3\t4\r\n", true, 2, 2, false, 4, 0},
                                           TextCase{"1, 2, 3\n", true, 1, 3, false, 3, 0},
                                           TextCase{"1\t3+4i\n", true, 1, 2, true, 3, 4},
                                           TextCase{"\n5\n\n6\n", true, 2, 1, false, 6, 0},
                                           TextCase{"1\t2\n3\n", false, 0, 0, false, 0, 0},
                                           TextCase{"1\tabc\n", false, 0, 0, false, 0, 0},
                                           TextCase{"", false, 0, 0, false, 0, 0}));

TEST_F(Framework, TheClipboardCarriesAValueBothWays) {
  CQVDataValue v;
  Numbered(v, 2, 2, true);
  ASSERT_TRUE(v.CopyToData());
  // Every row ends in CR LF, the last one too. Element (0, 0) has the imaginary part -0.0, as
  // Numbered negates 0, and is still written as "+0i".
  EXPECT_EQ(parvane::gui::ClipboardText(), "0+0i\t1-1i\r\n10-10i\t11-11i\r\n");
  EXPECT_TRUE(CQVDataFactory::IsDataAvailable());
  CQVDataValue back;
  ASSERT_TRUE(f.CreateFromData(back));
  double im = 0;
  ASSERT_TRUE(back.GetAtImag(1, 1, &im));
  EXPECT_EQ(im, -11);
}

// A text and the number expected from it; ok false stands for nullopt, a number too large for a
// double.
struct NumberCase {
  const char* text;
  bool ok;
  double re, im;
  bool complex;
};
class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, ParsesTheGridsTextForm) {
  const NumberCase& c = GetParam();
  auto n = ParseQVNumber(c.text);
  ASSERT_EQ(n.has_value(), c.ok) << c.text;
  // Nothing to compare without a value, so the numbers and the complex flag of a refused case are
  // ignored.
  if (!c.ok) return;
  EXPECT_EQ(n->re, c.re) << c.text;
  EXPECT_EQ(n->im, c.im) << c.text;
  EXPECT_EQ(n->complex, c.complex) << c.text;
}

// Parsing stops at the first character that does not fit: "12abc" gives 12, "1,5" gives 1 and
// "0x10" gives 0. "inf" contains an "i" and so takes the complex form, with both parts 0, while
// "nan" stays real. Too small a number such as "1e-400" becomes 0; only one that is too large
// yields no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, Number,
    ::testing::Values(NumberCase{"3+4i", true, 3, 4, true}, NumberCase{"-i", true, 0, -1, true},
                      NumberCase{"4i", true, 0, 4, true}, NumberCase{"i", true, 0, 1, true},
                      NumberCase{"+i", true, 0, 1, true}, NumberCase{"  -2.5e1-1.5i ", true, -25, -1.5, true},
                      NumberCase{"1.5-i", true, 1.5, -1, true}, NumberCase{"2.5", true, 2.5, 0, false},
                      NumberCase{" -1E3 ", true, -1000, 0, false}, NumberCase{"12abc", true, 12, 0, false},
                      NumberCase{"abc", true, 0, 0, false}, NumberCase{"", true, 0, 0, false},
                      // Only decimal numbers in the C locale.
                      NumberCase{"nan", true, 0, 0, false}, NumberCase{"inf", true, 0, 0, true},
                      NumberCase{"0x10", true, 0, 0, false}, NumberCase{"1,5", true, 1, 0, false},
                      NumberCase{"1e-400", true, 0, 0, false},
                      // Beyond a double: no value.
                      NumberCase{"1e999", false, 0, 0, false}, NumberCase{"1e999i", false, 0, 0, true}));

// ---- ports ----

class Ports : public Framework {
 protected:
  // Both ends share the one queue, so what output 0 sends arrives at input 0. The second input is
  // left unconnected on purpose, for the tests of that case.
  void SetUp() override {
    Framework::SetUp();
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo.OutVoid()), S_OK);
    ASSERT_EQ(fifo->CreateQueue(&q), S_OK);
    out.SetSize(1);
    in.SetSize(2);
    out.Connect(0, q);
    in.Connect(0, q);
  }
  // The queue is deleted through the keeper, so this must happen before the keeper is released.
  // The ports still hold the pointer afterwards, but their destructors do not use it.
  void TearDown() override {
    fifo->DeleteQueue(q);
    fifo.Reset();
  }
  ComPtr<IQVFifoKeep> fifo;
  IQVQueuePeek* q = nullptr;
  CQVOutPorts out;
  CQVInPorts in;
};

TEST_F(Ports, ValuesTravelThroughAQueueAndTheSenderKeepsItsOwn) {
  EXPECT_TRUE(in.IsConnected(0));
  EXPECT_FALSE(in.IsConnected(1));
  // An index beyond the two inputs answers like an unconnected port.
  EXPECT_FALSE(in.IsConnected(5));
  EXPECT_FALSE(in.IsReady(0));
  EXPECT_TRUE(out.IsReady(0));
  CQVDataValue v, got;
  Numbered(v, 2, 2, false);
  ASSERT_TRUE(out.Send(0, v));
  EXPECT_TRUE(v.IsValid());
  // One pending value fills the queue: the output is blocked until the input has taken it.
  EXPECT_FALSE(out.IsReady(0));
  EXPECT_TRUE(in.IsReady(0));
  // A second value would replace the pending one: it is not sent.
  EXPECT_FALSE(out.Send(0, v));
  ASSERT_TRUE(in.Recv(0, got));
  // Send puts a clone, so the receiver gets another object than the sender's, with equal contents.
  EXPECT_NE(got.GetInterface(), v.GetInterface());
  double x = 0;
  ASSERT_TRUE(got.GetAt(1, 1, &x));
  EXPECT_EQ(x, 11);
  EXPECT_FALSE(in.Recv(0, got));  // nothing left; the holder keeps what it had
  EXPECT_TRUE(got.IsValid());
  EXPECT_FALSE(in.Recv(1, got));
  CQVDataValue empty;
  // The queue is empty again by now, so these two calls fail because of the empty holder and the
  // index 3, not because of a full queue.
  EXPECT_FALSE(out.Send(0, empty));
  EXPECT_FALSE(out.Send(3, v));
}

// ---- the control's node ----

class Recorder final : public IQVNodeSite {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  // The recorder lives on the test's stack, so the counts are fixed numbers and no Release can
  // delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The comma operator appends to the log first and then answers S_OK. The order of entries in the
  // log is the order of the calls.
  STDMETHODIMP StepComplete() override { return log += "ok;", S_OK; }
  STDMETHODIMP FatalError(const char* text) override { return log += std::string("fatal ") + text + ";", S_OK; }
  std::string log;
};

// A control with one input, one output and a property of each exchanged type. A negative gain
// makes its step fail, so one class serves both the success and the failure path.
class Probe final : public CQVOleControl {
 public:
  Probe() {
    SetNumInputs(1);
    SetNumOutputs(1);
  }
  // The same exchange serves SetProperty, which finds a property by its name here, and the stream
  // storage. A property left out of this list could be neither set nor saved.
  void DoPropExchange(CPropExchange* px) override {
    CQVOleControl::DoPropExchange(px);
    PX_Long(px, "Width", width, 1);
    PX_Bool(px, "Labels", labels, FALSE);
    PX_Double(px, "Gain", gain, 1.0);
    PX_String(px, "File", file, "");
  }
  BOOL OnExecStep() override {
    if (gain < 0) {
      FatalErrorMsg("negative gain");
      StepComplete();  // after a failure no completion is reported
      return FALSE;
    }
    StepComplete();
    StepComplete();  // once per step
    return TRUE;
  }
  int32_t width = 1;
  BOOL labels = FALSE;
  double gain = 1;
  std::string file;
};

// A property name, the text to set and the result expected from SetProperty.
struct PropCase {
  const char* name;
  const char* value;
  HRESULT hr;
};
class Property : public ::testing::TestWithParam<PropCase> {};

TEST_P(Property, IsSetByNameOrRefusedLeavingTheOthers) {
  const PropCase& c = GetParam();
  // Made with one reference, which the Release at the end gives up; the control then deletes
  // itself.
  auto* p = new Probe;
  // Both differ from the defaults 1 and "" in DoPropExchange, so a refused call that reset the
  // other properties would be noticed.
  p->width = 7;
  p->file = "a.txt";
  EXPECT_EQ(p->SetProperty(c.name, c.value), c.hr) << c.name << "=" << c.value;
  if (c.hr != S_OK) {
    EXPECT_EQ(p->width, 7);
    EXPECT_EQ(p->file, "a.txt");
    // A refusal must not mark the control as changed either, or its container would be asked to
    // save it for nothing.
    EXPECT_FALSE(p->IsModified());
  } else {
    EXPECT_TRUE(p->IsModified());
  }
  p->Release();
}

// "12x" fails on its tail and "99999999999" exceeds the 32-bit maximum of 2147483647. "nan" is
// refused because a double must be finite. "Height" is not exchanged by Probe, which is reported
// as an unknown name and not as an unsuitable text.
INSTANTIATE_TEST_SUITE_P(Cases, Property,
                         ::testing::Values(PropCase{"Width", "12", S_OK}, PropCase{"Labels", "true", S_OK},
                                           PropCase{"Gain", "-2.5e-3", S_OK}, PropCase{"File", "b c.txt", S_OK},
                                           PropCase{"Width", "12x", DISP_E_TYPEMISMATCH},
                                           PropCase{"Width", "99999999999", DISP_E_TYPEMISMATCH},
                                           PropCase{"Labels", "maybe", DISP_E_TYPEMISMATCH},
                                           PropCase{"Gain", "nan", DISP_E_TYPEMISMATCH},
                                           PropCase{"Height", "3", DISP_E_UNKNOWNNAME}));

TEST(Control, StepsReportOnceThroughTheSiteAndPortsGateTheDefault) {
  auto* p = new Probe;
  Recorder site;
  // The site is a local object, so it has to outlive its use by the control; the SetSite(nullptr)
  // below ends that use.
  p->SetSite(&site);
  LONG ins = 0, outs = 0;
  ASSERT_EQ(p->GetNumPorts(&ins, &outs), S_OK);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(outs, 1);
  // With one input only index 0 exists. The index is refused even though the queue is null.
  EXPECT_EQ(p->ConnectInput(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(p->ExecStepEnabled(), S_FALSE);  // its input is not connected
  EXPECT_EQ(p->ExecStart(), S_OK);
  EXPECT_FALSE(p->IsPaused());
  // ExecStep runs the step without asking ExecStepEnabled, which has just answered S_FALSE.
  EXPECT_EQ(p->ExecStep(), S_OK);
  p->gain = -1;
  EXPECT_EQ(p->ExecStep(), S_FALSE);
  // The first step calls StepComplete twice but logs one "ok;". The second reports its fatal
  // error, and the StepComplete after it is dropped. That the second step reports at all shows
  // that the once-only rule starts afresh with each step.
  EXPECT_EQ(site.log, "ok;fatal negative gain;");
  p->ExecStop();
  p->SetSite(nullptr);
  p->Release();
}

// ---- registry, message box ----

TEST_F(Framework, RegistryValuesUnderTheBasePath) {
  CRegistry reg(HKEY_CURRENT_USER, "Software\\Parvane\\Test");
  // Nothing has been written yet, so the default comes back; the temporary home is new for each
  // process, which keeps results of earlier runs out.
  EXPECT_EQ(reg.GetInt("Sizes", "Width", 42), 42);
  EXPECT_EQ(reg.GetString("AppSettings", "HelpDir", "C:\\"), "C:\\");
  ASSERT_TRUE(reg.WriteInt("Sizes", "Width", -3));
  EXPECT_EQ(reg.GetInt("Sizes", "Width", 42), -3);
  // Reads the raw value past CRegistry: the stored DWORD is the two's complement form of -3.
  EXPECT_EQ(parvane::RegGetDword(HKEY_CURRENT_USER, "Software\\Parvane\\Test\\Sizes", "Width"), DWORD(-3));
  ASSERT_TRUE(reg.WriteString("AppSettings", "HelpDir", "D:\\help"));
  EXPECT_EQ(reg.GetString("AppSettings", "HelpDir", "C:\\"), "D:\\help");
  std::string longer(300, 'k');
  CRegistry cut(HKEY_CURRENT_USER, longer.c_str());
  // The empty section addresses the base key itself. The value must therefore turn up under
  // exactly 255 times "k", as the next check reads it.
  ASSERT_TRUE(cut.WriteInt("", "n", 5));
  EXPECT_EQ(parvane::RegGetDword(HKEY_CURRENT_USER, std::string(255, 'k'), "n"), DWORD(5));
  CSysInfo info;
  EXPECT_FALSE(info.m_bWin32s);
  EXPECT_TRUE(info.m_bWinNT);
}

TEST(MessageBox, IsCaptionedByTheEnvironmentAndAnswered) {
  // The log is shared by the whole process, and the count of two below needs it to start empty.
  parvane::ClearMessageBoxLog();
  // One answer for two boxes: the first consumes IDNO, the second finds no script and is answered
  // with IDOK.
  parvane::ScriptMessageBoxAnswers({IDNO});
  EXPECT_EQ(PxrMessageBox("The file a exists. Overwrite it?", MB_YESNO), IDNO);
  EXPECT_EQ(PxrMessageBox("Done"), IDOK);
  ASSERT_EQ(parvane::MessageBoxLog().size(), 2u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].caption, "Plexora");
  EXPECT_EQ(parvane::MessageBoxLog()[1].text, "Done");
}

}  // namespace

namespace {

// ---- the control classes over the class library ----

TEST(Control, IsOneObjectThroughItsNodeAndItsOleInterfaces) {
  // Goes from the node to IDispatch and back to the node. Getting the same pointer shows that both
  // interfaces belong to one object, which COM requires of QueryInterface.
  auto* p = new Probe;
  ComPtr<IDispatch> disp;
  ASSERT_EQ(static_cast<IQVNode*>(p)->QueryInterface(IID_IDispatch, disp.OutVoid()), S_OK);
  ComPtr<IQVNode> node;
  ASSERT_EQ(disp->QueryInterface(IID_IQVNode, node.OutVoid()), S_OK);
  EXPECT_EQ(node.get(), static_cast<IQVNode*>(p));
  ComPtr<IPersistStreamInit> persist;
  EXPECT_EQ(node->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()), S_OK);
  // Properties set by name are the ones the control persists.
  ASSERT_EQ(node->SetProperty("Gain", "0.25"), S_OK);
  ComPtr<IStream> s;
  // TRUE lets the stream free its memory when the last reference goes.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  ASSERT_EQ(persist->Save(s.get(), TRUE), S_OK);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  // A fresh control starts with gain 1, so 0.25 can only have come from the stream.
  auto* q = new Probe;
  ComPtr<IPersistStreamInit> qp;
  ASSERT_EQ(static_cast<IQVNode*>(q)->QueryInterface(IID_IPersistStreamInit, qp.OutVoid()), S_OK);
  ASSERT_EQ(qp->Load(s.get()), S_OK);
  EXPECT_EQ(q->gain, 0.25);
  EXPECT_FALSE(q->LoadQVResources(nullptr, 4711));  // no such icon
  // The interface pointers hold references to the controls. They are emptied first, so that the
  // plain Release calls drop the last ones.
  qp.Reset();
  q->Release();
  node.Reset();
  disp.Reset();
  persist.Reset();
  p->Release();
}

class Buddy final : public CQVBuddyControl {};

// A stand-alone document object that only counts. It starts at 1 for the test's own reference and
// never deletes itself, as it lives on the stack.
class Counted final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(BuddyControl, KeepsItsDocumentUntilItGoes) {
  auto* b = new Buddy;
  EXPECT_EQ(b->m_pBuddyUnknown, nullptr);
  constexpr CLSID doc = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  b->SetBuddyInfo(doc, "/tmp/a.txt", 8);
  EXPECT_EQ(b->m_buddyClsid, doc);
  EXPECT_EQ(b->m_buddyFlags, 8u);
  // Declared before the control is released, so both are still alive when its destructor gives up
  // the document it holds.
  Counted d1, d2;
  b->OnSetBuddyObject(&d1);
  // The control has added its own reference: 1 + 1 = 2.
  EXPECT_EQ(d1.refs, 2u);
  b->OnSetBuddyObject(&d2);
  // Taking the second document gives back the first one's reference, so d1 falls from 2 to 1.
  EXPECT_EQ(d1.refs, 1u);
  b->Release();
  // The destructor of the control has released the document it still held.
  EXPECT_EQ(d2.refs, 1u);
}

class WizardPage final : public CQVPropertyPage {
 public:
  WizardPage() {
    parvane::gui::DialogTemplate t;
    // The template is parsed from text, so the page needs no resource module. EXPECT is used
    // because GoogleTest's ASSERT macros return from the function and cannot stand in a
    // constructor.
    EXPECT_TRUE(parvane::gui::ParseDialogTemplate(
        "DIALOG 0, 0, 120, 40\nSTYLE WS_CHILD\nCAPTION \"Only\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n"
        " LTEXT \"x\", -1, 7, 7, 50, 8\nEND\n",
        &t));
    SetTemplate(t);
  }
  BOOL OnSetActive() override {
    // Set on activation, when the page already belongs to a sheet and GetSheet has something to
    // return. The scripted click needs the Finish button.
    GetSheet()->SetWizardButtons(PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  void ReadFromControl(CQVOleControl*) override {}
  void ApplyToControl(CQVOleControl*) override {}
};

TEST(Wizard, FinishIsDoneWithTheClassAndCancelIsCancelled) {
  CQVWizard w;
  CLSID out = GUID_NULL;
  EXPECT_EQ(w.RunWizard(nullptr, &out), CQVWizard::kCancelled);  // no sheet
  WizardPage page;
  CPropertySheet sheet("New component");
  sheet.AddPage(&page);
  w.m_sheet = &sheet;
  w.m_clsid = CLSID_RealMatrix;
  // Queued before RunWizard, which does not return until the sheet is closed.
  parvane::gui::ScriptDialogs({[](HWND s) { parvane::gui::ClickItem(s, ID_WIZFINISH); }});
  EXPECT_EQ(w.RunWizard(nullptr, &out), CQVWizard::kDone);
  EXPECT_EQ(out, CLSID_RealMatrix);
  parvane::gui::ScriptDialogs({[](HWND s) { parvane::gui::ClickItem(s, IDCANCEL); }});
  // Reset so that the check after Cancel is not fooled by the CLSID of the first run.
  out = GUID_NULL;
  EXPECT_EQ(w.RunWizard(nullptr, &out), CQVWizard::kCancelled);
  EXPECT_EQ(out, GUID_NULL);
}

TEST(Bitmap, WithoutAResourceDrawsNothing) {
  CQVBitmap b;
  EXPECT_FALSE(b.Create(nullptr, 9));
  EXPECT_EQ(b.GetSize().cx, 0);
  // The null device context does no harm because Draw does nothing without a bitmap.
  b.Draw(nullptr, RECT{0, 0, 5, 5});
}

}  // namespace

// ---- the Properties verb over the component's pages ----

namespace {

// Counts the pages in existence, raised by the constructor of WidthPage and lowered by its
// destructor, so that a leaked page shows as a number above 0.
int g_pages_alive = 0;

// A control whose Properties sheet holds `page_count` width pages.
class Paged final : public CQVOleControl {
 public:
  int ConstructPropPages(std::vector<CQVPropertyPage*>& pages) override;
  void OnPropertiesApply() override { ++applied; }
  int page_count = 1;
  int32_t width = 3;
  int applied = 0;
};

// A page with one number field (edit 1001) that edits the control's width.
class WidthPage final : public CQVPropertyPage {
 public:
  WidthPage() {
    ++g_pages_alive;
    parvane::gui::DialogTemplate t;
    EXPECT_TRUE(parvane::gui::ParseDialogTemplate(
        "DIALOG 0, 0, 120, 40\nSTYLE WS_CHILD\nCAPTION \"Width\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n"
        " EDITTEXT 1001, 7, 7, 50, 12\nEND\n",
        &t));
    SetTemplate(t);
  }
  ~WidthPage() override { --g_pages_alive; }
  // Copies between the edit field and width in either direction, as dx says. It is the middle link
  // of the chain: the control's width goes to the page's, then to the edit text, and on OK the
  // same way back.
  void DoDataExchange(CDataExchange* dx) override {
    CQVPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, 1001, width);
  }
  // The cast holds because these pages are made only by Paged::ConstructPropPages, so the control
  // of their sheet is a Paged.
  void ReadFromControl(CQVOleControl* c) override { width = static_cast<Paged*>(c)->width; }
  void ApplyToControl(CQVOleControl* c) override { static_cast<Paged*>(c)->width = width; }
  int32_t width = 0;
};

// Defined after WidthPage because it needs the complete class. The pages are handed over as plain
// pointers, and the framework deletes them.
int Paged::ConstructPropPages(std::vector<CQVPropertyPage*>& pages) {
  for (int i = 0; i < page_count; ++i) pages.push_back(new WidthPage);
  return static_cast<int>(pages.size());
}

// One run of the Properties verb: how many pages the control offers, which button is clicked and
// what must be left afterwards.
struct SheetCase {
  const char* name;
  int pages;
  int button;       // IDOK or IDCANCEL
  BOOL verb;        // what the verb answers
  int32_t width;    // the control's width afterwards
  int applied;      // OnPropertiesApply calls
};
class PropertiesVerb : public ::testing::TestWithParam<SheetCase> {};

TEST_P(PropertiesVerb, ShowsTheComponentsPagesAndAppliesThemOnOK) {
  const SheetCase& c = GetParam();
  auto* ctl = new Paged;
  ctl->page_count = c.pages;
  std::string shown;
  // Runs inside OnDoVerb once the sheet is open, so capturing the locals by reference is enough.
  // The sheet has other child windows besides the page, hence the search for the child that
  // contains edit 1001.
  parvane::gui::ScriptDialogs({[&](HWND s) {
    HWND page = nullptr;
    for (HWND w = GetWindow(s, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, 1001)) page = w;
    ASSERT_TRUE(page);
    shown = std::to_string(GetDlgItemInt(page, 1001, nullptr, FALSE));
    parvane::gui::TypeInto(page, 1001, "17");
    parvane::gui::ClickItem(s, c.button);
  }});
  EXPECT_EQ(ctl->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr), c.verb);
  // Without pages no sheet opens, the script does not run and shown stays empty.
  if (c.pages) {
    EXPECT_EQ(shown, "3");  // read from the control first
  }
  // After OK the typed 17 has reached the control. After Cancel it keeps 3, although the verb
  // answers TRUE there too, since the sheet was shown.
  EXPECT_EQ(ctl->width, c.width);
  EXPECT_EQ(ctl->applied, c.applied);
  EXPECT_EQ(g_pages_alive, 0);  // the framework deleted them
  ctl->Release();
}

// The lambda names each case after its first field. GoogleTest accepts only letters, digits and
// underscores there, so the names have no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, PropertiesVerb,
                         ::testing::Values(SheetCase{"OkApplies", 1, IDOK, TRUE, 17, 1},
                                           SheetCase{"CancelKeeps", 1, IDCANCEL, TRUE, 3, 0},
                                           SheetCase{"NoPagesNoSheet", 0, IDOK, FALSE, 3, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
