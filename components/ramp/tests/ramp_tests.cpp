/*
 * Runs the registered ramp through COM and also looks at the control object behind the interface.
 * Registration goes to a temporary home directory that the whole test process shares. For each
 * test the fixture makes a queue store and a ramp; Connect puts a queue on the output, and Run
 * steps the ramp and reads each value back from that queue. The other tests cover the caption, the
 * property page, the picture, a failing step and the type library.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "components/ramp/ramp.h"
#include "platform/base/modules.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/com/typeinfo.h"
#include "platform/gui/gdi.h"
#include "platform/gui/testkit/golden.h"

namespace {

using parvane::com::ComPtr;

// Empty until the first suite has set up the home directory. It is a global because the exit
// handler needs it after the fixtures are gone.
std::string g_home;

class Ramp : public ::testing::Test {
 protected:
  // Captions inherits this function, so it runs once for each suite. The check of g_home makes the
  // later calls return before they register again.
  static void SetUpTestSuite() {
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-ramp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    // Set before the command below runs, because the child process inherits the environment and
    // must register into the same home as this process uses.
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    // The directory is removed at exit and not after a suite, since the next suite still needs it.
    // g_home was constructed before this handler was registered, so it is destroyed after the
    // handler has run.
    std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/ramp.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }
  void SetUp() override {
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IID_IQVFifoKeep, fifo_.OutVoid()), S_OK);
    ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.Rode.VAR", IID_IQVNode, node_.OutVoid()), S_OK);
    // The casts from the interface down to the class hold because the component lives in this
    // process. The pointer holds no reference of its own; node_ keeps the object alive.
    ctrl_ = static_cast<CRampCtrl*>(static_cast<CQVOleControl*>(node_.get()));
    take_.SetSize(1);
  }
  // The ramp lets go of its queue before the queue is deleted. q_ stays null in the tests that
  // don't call Connect.
  void TearDown() override {
    node_->ConnectOutput(0, nullptr);
    node_.Reset();
    if (q_) fifo_->DeleteQueue(q_);
  }
  void Connect() {
    // One queue joins both ends: the ramp writes to it through its output 0, and take_ reads from
    // it as input 0.
    ASSERT_EQ(fifo_->CreateQueue(&q_), S_OK);
    take_.Connect(0, q_);
    ASSERT_EQ(node_->ConnectOutput(0, q_), S_OK);
  }
  // Runs `steps` steps of a new run and answers what was sent.
  std::vector<double> Run(int steps) {
    // Each value is received right after its step, so the queue holds at most one and doesn't fill
    // up. ExecStart puts the ramp back to Start, which makes every call a new run.
    std::vector<double> out;
    node_->ExecStart();
    for (int k = 0; k < steps; ++k) {
      EXPECT_EQ(node_->ExecStepEnabled(), S_OK);
      EXPECT_EQ(node_->ExecStep(), S_OK);
      CQVDataValue v;
      EXPECT_TRUE(take_.Recv(0, v));
      EXPECT_TRUE(v.IsScalar());
      EXPECT_FALSE(v.IsComplex());
      // A read that fails leaves -1 in the list, which none of the expected runs contains.
      double x = -1;
      v.GetAt(0, 0, &x);
      out.push_back(x);
    }
    node_->ExecStop();
    return out;
  }
  void Set(const char* name, const char* value) { ASSERT_EQ(node_->SetProperty(name, value), S_OK); }

  ComPtr<IQVFifoKeep> fifo_;
  ComPtr<IQVNode> node_;
  CRampCtrl* ctrl_ = nullptr;
  IQVQueuePeek* q_ = nullptr;
  CQVInPorts take_;
};

// The defaults Start 0 and Step 1 give 0, 1, 2. Without a queue on the output the step is
// disabled, so that check must come before Connect.
TEST_F(Ramp, ANewRampIsASourceOfZeroOneTwo) {
  LONG ins = -1, outs = -1, style = -1;
  node_->GetNumPorts(&ins, &outs);
  node_->GetStyle(&style);
  EXPECT_EQ(ins, 0);
  EXPECT_EQ(outs, 1);
  EXPECT_EQ(style, 0);  // the ramp sets no node style
  EXPECT_EQ(ctrl_->GetCaption(), "Start=0.00, Step=1.00");
  EXPECT_EQ(node_->ExecStepEnabled(), S_FALSE);  // nothing connected
  Connect();
  EXPECT_EQ(Run(3), (std::vector<double>{0, 1, 2}));
}

// The first run sends 2 to 3.5 and leaves the current value at 4. The second begins at 2 again
// because ExecStart resets it.
TEST_F(Ramp, EveryRunStartsAgainAtStart) {
  Connect();
  Set("Start", "2");
  Set("Step", "0.5");
  EXPECT_EQ(Run(4), (std::vector<double>{2, 2.5, 3, 3.5}));
  EXPECT_EQ(Run(2), (std::vector<double>{2, 2.5}));
}

// -7.25 has an exact binary form, so the values can be compared for equality.
TEST_F(Ramp, StepZeroRepeatsStart) {
  Connect();
  Set("Start", "-7.25");
  Set("Step", "0");
  EXPECT_EQ(Run(3), (std::vector<double>{-7.25, -7.25, -7.25}));
}

TEST_F(Ramp, ValuesAreAccumulatedByRepeatedAddition) {
  Connect();
  Set("Step", "0.1");
  // The eleventh value has had ten additions behind it, the same number as the loop below makes.
  std::vector<double> got = Run(11);
  double sum = 0;
  for (int k = 0; k < 10; ++k) sum += 0.1;
  EXPECT_EQ(got[10], sum);  // bit for bit
  // Ten additions of 0.1 give 0.9999999999999999 in double arithmetic. A ramp that computed Start
  // + k * Step would send exactly 1 here and fail the test.
  EXPECT_NE(got[10], 1.0);  // which is not 10 x 0.1 rounded once
  EXPECT_EQ(got[3], 0.1 + 0.1 + 0.1);
}

// Nothing is read while the loop runs, so the queue must fill. The limit of 100000 turns a queue
// without a bound into a failure instead of an endless loop.
TEST_F(Ramp, ItWaitsWhileItsQueueIsFull) {
  Connect();
  node_->ExecStart();
  int sent = 0;
  while (node_->ExecStepEnabled() == S_OK && sent < 100000) {
    ASSERT_EQ(node_->ExecStep(), S_OK);
    ++sent;
  }
  EXPECT_LT(sent, 100000);
  CQVDataValue v;
  // Taking one value out makes room, and that alone must enable the step again.
  ASSERT_TRUE(take_.Recv(0, v));
  EXPECT_EQ(node_->ExecStepEnabled(), S_OK);
}

// Start and Step are texts because SetProperty takes them that way; the caption is what the
// control must show afterwards.
struct CaptionCase {
  const char* start;
  const char* step;
  const char* caption;
};

class Captions : public Ramp, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, FollowTheLoadedSettings) {
  Set("Start", GetParam().start);
  Set("Step", GetParam().step);
  EXPECT_EQ(ctrl_->GetCaption(), GetParam().caption);
}

// The double nearest to -1.005 lies a little closer to zero, so two decimals give -1.00 and not
// -1.01. A step of 1e-9 prints as 0.00, and 12345.678 is rounded up to 12345.68.
INSTANTIATE_TEST_SUITE_P(Settings, Captions,
                         ::testing::Values(CaptionCase{"2", "0.5", "Start=2.00, Step=0.50"},
                                           CaptionCase{"-1.005", "1e-9", "Start=-1.00, Step=0.00"},
                                           CaptionCase{"12345.678", "100", "Start=12345.68, Step=100.00"}));

// A text that isn't a number is refused and Step keeps its default of 1. The Start set before it
// stays too.
TEST_F(Ramp, AMissingOrBadPropertyKeepsTheSetting) {
  Set("Start", "3");
  EXPECT_EQ(node_->SetProperty("Step", "fast"), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ctrl_->m_start, 3);
  EXPECT_EQ(ctrl_->m_step, 1);
  EXPECT_EQ(ctrl_->GetCaption(), "Start=3.00, Step=1.00");
  // Loading from an exchange without entries must leave both members alone, as DoPropExchange
  // gives no defaults.
  CTextPropExchange px(true);  // nothing stored
  ctrl_->DoPropExchange(&px);
  EXPECT_EQ(ctrl_->m_start, 3);
  EXPECT_EQ(ctrl_->m_step, 1);
}

TEST_F(Ramp, ThePageReadsAndAppliesAndTheControlGrowsWithItsCaption) {
  // The constructor sizes the control to its first caption, so the two sizes agree before anything
  // is changed.
  SIZE before{0, 0};
  ctrl_->GetControlSize(&before.cx, &before.cy);
  EXPECT_EQ(before.cx, ctrl_->GetNaturalSize().cx);
  EXPECT_EQ(before.cy, ctrl_->GetNaturalSize().cy);
  std::vector<CQVPropertyPage*> pages;
  ASSERT_EQ(ctrl_->ConstructPropPages(pages), 1);
  ASSERT_EQ(pages.size(), 1u);
  // ConstructPropPages makes the page with new and keeps no pointer to it, so the test has to
  // delete it.
  std::unique_ptr<CQVPropertyPage> owned(pages[0]);
  CRampProps& page = dynamic_cast<CRampProps&>(*pages[0]);
  page.ReadFromControl(ctrl_);
  EXPECT_EQ(page.m_start, 0);
  EXPECT_EQ(page.m_step, 1);
  page.m_start = 12345.678;
  // Cleared here so that the last check proves that ApplyToControl set the flag.
  ctrl_->SetModifiedFlag(FALSE);
  page.ApplyToControl(ctrl_);
  EXPECT_EQ(ctrl_->m_start, 12345.678);
  EXPECT_EQ(ctrl_->GetCaption(), "Start=12345.68, Step=1.00");
  SIZE after{0, 0};
  ctrl_->GetControlSize(&after.cx, &after.cy);
  // The caption grows from 21 to 25 characters, which widens the control. The height stays, since
  // the bitmap and the number of lines are the same.
  EXPECT_GT(after.cx, before.cx);
  EXPECT_EQ(after.cy, before.cy);
  EXPECT_TRUE(ctrl_->IsModified());
}

TEST_F(Ramp, ThePictureShowsTheBitmapAboveTheCaption) {
  SIZE n = ctrl_->GetNaturalSize();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, n.cx * 2, n.cy * 2);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  // Drawing at twice the natural size makes the test depend on the scaling in DrawScaled, not just
  // on Draw.
  RECT r{0, 0, n.cx * 2, n.cy * 2};
  ASSERT_EQ(node_->Draw(dc, &r), S_OK);
  // The picture is scaled to the rectangle: the bitmap's colour near the
  // top centre, the window colour in the corners, text in the lower half.
  COLORREF window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(GetPixel(dc, 1, 1), window);
  EXPECT_EQ(GetPixel(dc, r.right - 2, r.bottom - 2), window);
  bool bitmap = false, text = false;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) {
      // Pixels in the window colour are background. Others count as bitmap above y = 70 and as
      // text from there down.
      if (GetPixel(dc, x, y) == window) continue;
      (y < 2 * 35 ? bitmap : text) = true;
    }
  EXPECT_TRUE(bitmap);
  EXPECT_TRUE(text);
  // The bitmap has to leave the device context before it is deleted, because a selected bitmap
  // can't be deleted.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

// A ramp whose value factory found no data values sends nothing, fails the
// step with a message, and stays where it was.
TEST_F(Ramp, AValueThatCannotBeMadeFailsTheStep) {
  // Loaded beforehand so that its own DllRegisterServer can be called to put back the entry
  // removed below.
  HMODULE qvdata = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/QVDATA.so").c_str());
  ASSERT_TRUE(qvdata);
  using Entry = HRESULT (*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(qvdata, "DllRegisterServer"));
  ASSERT_TRUE(reg);
  // The real matrices' server goes from the registry for a moment.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID\\{C98C5400-6331-11D0-A68D-00A024CF05D1}\\InprocServer32", &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key, ""), ERROR_SUCCESS);
  RegCloseKey(key);
  ComPtr<IQVNode> lost;
  // The result is kept and checked only after the registration is back. An assertion here would
  // leave the entry missing for the tests that follow.
  HRESULT made = parvane::com::CreateByProgId("Quorbit.Rode.VAR", IID_IQVNode, lost.OutVoid());
  ASSERT_EQ(reg(), S_OK);
  FreeLibrary(qvdata);
  ASSERT_EQ(made, S_OK);
  // This site lives on the stack, so AddRef and Release answer fixed numbers and delete nothing.
  // It counts completed steps and keeps the last error text.
  struct : IQVNodeSite {
    STDMETHODIMP QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP StepComplete() override {
      ++completed;
      return S_OK;
    }
    STDMETHODIMP FatalError(const char* text) override {
      message = text;
      return S_OK;
    }
    int completed = 0;
    std::string message;
  } site;
  lost->SetSite(&site);
  IQVQueuePeek* q = nullptr;
  ASSERT_EQ(fifo_->CreateQueue(&q), S_OK);
  CQVInPorts in;
  in.SetSize(1);
  in.Connect(0, q);
  lost->ConnectOutput(0, q);
  lost->ExecStart();
  // ExecStep is called directly. The failed CreateScalar makes OnExecStep return before it sends,
  // adds or reports completion.
  EXPECT_EQ(lost->ExecStep(), S_FALSE);
  EXPECT_EQ(site.completed, 0);
  EXPECT_EQ(site.message, "Ramp: not enough memory for the value.");
  // With the default Step of 1 a ramp that had moved on would stand at 1 here.
  EXPECT_EQ(static_cast<CRampCtrl*>(static_cast<CQVOleControl*>(lost.get()))->m_current, 0.0);
  CQVDataValue none;
  EXPECT_FALSE(in.Recv(0, none));
  // The ramp gives up the queue and the site before it is released, and the queue is deleted last.
  // The site goes out of scope at the end of the test, so no pointer to it may remain.
  lost->ConnectOutput(0, nullptr);
  lost->SetSite(nullptr);
  lost.Reset();
  fifo_->DeleteQueue(q);
}

// The picture at its natural size and stretched, against committed PNGs
// (PARVANE_UPDATE_GOLDEN=1 rewrites them).
TEST_F(Ramp, PicturesMatchTheCommittedOnes) {
  Set("Start", "2");
  Set("Step", "0.5");
  SIZE n = ctrl_->GetNaturalSize();
  // The second picture doubles the width alone, so it shows that the two directions are scaled
  // independently.
  for (auto [name, w, h] : {std::tuple{"ramp_natural", n.cx, n.cy}, std::tuple{"ramp_stretched", n.cx * 2, n.cy}}) {
    parvane::gui::Raster got = parvane::gui::testkit::Render(w, h, [&](HDC dc, RECT r) {
      EXPECT_EQ(node_->Draw(dc, &r), S_OK) << name;
    });
    parvane::gui::testkit::ExpectGolden(got, RAMP_GOLDEN_DIR, name);
  }
}

}  // namespace

namespace {

// The stock page is made by its registered ProgID from the library's
// template 100, which holds no controls.
TEST_F(Ramp, TheStockPageIsMadeByItsProgId) {
  // The request goes by ProgID through the registry, so it covers the page's registration and its
  // branch in DllGetClassObject as well.
  ComPtr<IParvanePropertyPage> page;
  ASSERT_EQ(parvane::com::CreateByProgId("RAMP.RampPropPage.1", IParvanePropertyPage::iid, page.OutVoid()), S_OK);
  COlePropertyPage* p = page->GetPage();
  ASSERT_NE(dynamic_cast<CRampPropPage*>(p), nullptr);
  EXPECT_GT(p->Template().cx, 0);
  EXPECT_TRUE(p->Template().items.empty());
}

}  // namespace

namespace {

// The registered type library names the two empty interfaces and the
// control answers type-information requests from it.
TEST_F(Ramp, ItsTypeLibraryDescribesTheEmptyInterfaces) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(kRampTypeLib, 1, 0, 0x409, lib.Out()), S_OK);
  // Both interfaces are looked up by IID in the registered library and must have their names and
  // no functions or variables.
  for (auto [iid, name] : {std::pair{IID_DRamp, "_DRamp"}, {IID_DRampEvents, "_DRampEvents"}}) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(iid, info.Out()), S_OK) << name;
    BSTR n = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(parvane::com::Utf8FromBstr(n), name);
    // The caller owns the returned string and frees it. The attributes below go back through the
    // type information that gave them.
    SysFreeString(n);
    TYPEATTR* a = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->typekind, TKIND_DISPATCH);
    EXPECT_EQ(a->cFuncs + a->cVars, 0) << name;
    info->ReleaseTypeAttr(a);
  }
  ComPtr<IDispatch> d;
  ASSERT_EQ(node_->QueryInterface(IID_IDispatch, d.OutVoid()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(d->GetTypeInfo(0, 0x409, info.Out()), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
  // The control answers for the interface whose IID its constructor put in m_dispatchIid.
  EXPECT_EQ(a->guid, IID_DRamp);
  info->ReleaseTypeAttr(a);
  // The dispatch interface has no members: not even the AboutBox method.
  EXPECT_EQ(parvane::com::CallMethod(d.get(), DISPID_ABOUTBOX, {}, nullptr), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
