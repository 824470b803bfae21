// The data viewer bar: its one-line description of real data values, and
// its creation, showing and hiding in a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framebars/viewer/peekpane.h"
#include "platform/com/com.h"
#include "platform/com/dispatch.h"
#include "platform/mfc/olectl.h"

namespace {

// Empty until the first set-up has run, and so also the mark that the set-up is done.
std::string g_home;

class Viewer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The framework calls this once for each suite derived from the fixture. The second suite
    // finds the folder made and the libraries registered, and leaves both alone.
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-peekpane-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    // A plain function pointer is wanted here, so the lambda captures nothing and reads the
    // global. It is registered after g_home was constructed and therefore runs before g_home is
    // destroyed.
    std::atexit([] { std::filesystem::remove_all(g_home); });
    std::string bin = PARVANE_BIN_DIR;
    ASSERT_EQ(std::system((bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/QVDATAIO.so > /dev/null").c_str()), 0);
    CoInitialize(nullptr);
  }
  void SetUp() override { ASSERT_TRUE(f_.Init()); }
  CQVDataFactory f_;
};

struct FormatCase {
  const char* name;
  int rows, columns;  // 0, 0: no value
  bool complex;
  // Used for the 1 x 1 cases only. Matrices are made without setting elements, because their text
  // gives just size and kind.
  double re, im;
  const char* text;
};
class FormatTest : public Viewer, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, DescribesTheValueInOneLine) {
  const FormatCase& c = GetParam();
  CPeekPaneDlg bar;
  CQVDataValue v;
  // Size picks the maker: 1 x 1 becomes a scalar and any other positive row count a matrix. With 0
  // x 0 nothing is made, and Format is expected to take its null branch.
  if (c.rows == 1 && c.columns == 1) {
    ASSERT_TRUE(c.complex ? f_.CreateScalar(v, c.re, c.im) : f_.CreateScalar(v, c.re));
  } else if (c.rows > 0) {
    ASSERT_TRUE(c.complex ? f_.CreateComplexMatrix(v, c.rows, c.columns) : f_.CreateRealMatrix(v, c.rows, c.columns));
  }
  IQVDataType* p = v.GetInterface();
  // Release returns the count that remains, so the pair reads the current count without changing
  // it: 1 goes to 2 and back to 1, and the expression yields 1.
  ULONG refs = p ? (p->AddRef(), p->Release()) : 0;
  EXPECT_EQ(bar.Format(p), c.text);
  if (p) {
    EXPECT_EQ((p->AddRef(), p->Release()), refs);  // the caller's reference is left as it was
  }
}

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatTest,
    ::testing::Values(FormatCase{"None", 0, 0, false, 0, 0, "(no data)"},
                      FormatCase{"RealScalar", 1, 1, false, 2.5, 0, "2.5"},
                      FormatCase{"SmallScalar", 1, 1, false, 1e-7, 0, "1e-07"},
                      FormatCase{"ComplexScalar", 1, 1, true, 1, -2, "1+-2i"},
                      FormatCase{"ComplexMatrix", 2, 3, true, 0, 0, "2 x 3 complex matrix"},
                      FormatCase{"RealColumn", 3, 1, false, 0, 0, "3 x 1 real vector"},
                      FormatCase{"RealMatrix", 4, 2, false, 0, 0, "4 x 2 real matrix"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a visible frame to hold the bar. The bar is a local of the test body, so it is
// destroyed before TearDown destroys the frame.
class BarInFrame : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    ASSERT_TRUE(frame_.Create(nullptr, "Plexora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 608, 426)));
    frame_.EnableDocking(CBRS_ALIGN_ANY);
  }
  void TearDown() override {
    // The factory is shared by the whole process. Clearing it keeps one test's replacement from
    // reaching the next.
    parvane::gui::SetDialogControlFactory(nullptr);
    frame_.DestroyWindow();
    parvane::gui::PumpMessages();
  }
  CFrameWnd frame_;
};

TEST_F(BarInFrame, WithoutTheComponentCreationFailsCleanly) {
  // Returning no window for the template's items must make Create report FALSE. Format still
  // answers afterwards, as it uses no window.
  parvane::gui::SetDialogControlFactory([](HWND, const parvane::gui::DialogItem&, const RECT&) -> HWND { return nullptr; });
  CPeekPaneDlg bar;
  EXPECT_FALSE(bar.Create(&frame_));
  EXPECT_EQ(bar.Format(nullptr), "(no data)");
}

TEST_F(BarInFrame, WatchShowsTheValueInTheRealInspector) {
  AfxEnableControlContainer();
  CPeekPaneDlg bar;
  ASSERT_TRUE(bar.Create(&frame_));
  auto* inspector = dynamic_cast<COleControl*>(CWnd::FromHandlePermanent(::GetDlgItem(bar.m_hWnd, 1005)));
  ASSERT_NE(inspector, nullptr);
  IDispatch* d = static_cast<IDispatch*>(inspector);
  // Reads straight from the component, not through the wrapper under test. Converting to a double
  // lets one helper serve numbers and booleans. VARIANT_TRUE is -1 and becomes -1.0, which is why
  // the label check below compares with 0 and not with 1.
  auto property = [d](DISPID id) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(parvane::com::GetProperty(d, id, &v), S_OK);
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_R8), S_OK);
    VariantClear(&v);
    return out.dblVal;
  };
  // The DISPIDs the viewer puts name those properties of the component.
  for (auto [name, id] : {std::pair{"Value", CInspector::kValue}, {"IValue", CInspector::kIValue},
                          {"ShowIndexLabels", CInspector::kShowIndexLabels}, {"Height", CInspector::kHeight},
                          {"Width", CInspector::kWidth}}) {
    // The names are plain ASCII, so widening each char by itself gives correct UTF-16.
    std::u16string wide(name, name + std::strlen(name));
    LPOLESTR names[] = {wide.data()};
    DISPID got = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &got), S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
  EXPECT_EQ(property(CInspector::kWidth), 4);  // set as the bar is made
  EXPECT_EQ(property(CInspector::kHeight), 8);

  CQVDataValue v;
  // Two different parts show that Watch does not swap the real and imaginary properties.
  ASSERT_TRUE(f_.CreateScalar(v, 2.5, -1.0));
  IQVDataType* p = v.GetInterface();
  ULONG refs = (p->AddRef(), p->Release());
  bar.Watch(p, "x");
  EXPECT_EQ((p->AddRef(), p->Release()), refs);
  EXPECT_EQ(property(CInspector::kValue), 2.5);
  EXPECT_EQ(property(CInspector::kIValue), -1.0);

  // Clicking the check box twice turns the index labels on and off again.
  bar.EnableDocking(CBRS_ALIGN_ANY);
  bar.Show();
  parvane::gui::PumpMessages();
  // The first click checks the box and the second clears it. Comparing the component's property as
  // well covers the whole path from the message map through OnIndexLabels to Put.
  for (bool on : {true, false}) {
    parvane::gui::ClickItem(bar.m_hWnd, CPeekPaneDlg::kCheckLabels);
    parvane::gui::PumpMessages();
    EXPECT_EQ(::IsDlgButtonChecked(bar.m_hWnd, CPeekPaneDlg::kCheckLabels) == BST_CHECKED, on);
    EXPECT_EQ(property(CInspector::kShowIndexLabels) != 0, on);
  }
}

TEST_F(BarInFrame, ShowFloatsADockedBarOnceAndHideHidesIt) {
  // A stand-in window where the component goes: the bar's own steps only.
  parvane::gui::SetDialogControlFactory([](HWND dialog, const parvane::gui::DialogItem& item, const RECT& r) {
    // For a child window the menu argument carries its id. Passing item.id there is what lets
    // GetDlgItem find the window as 1005.
    return CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
  });
  CPeekPaneDlg bar;
  ASSERT_TRUE(bar.Create(&frame_));
  EXPECT_EQ(bar.GetDlgCtrlID(), 1234);
  EXPECT_FALSE(bar.IsWindowVisible());
  // The static window has no permanent object yet, so Create went through Attach and the wrapper
  // now holds the handle.
  EXPECT_EQ(bar.m_inspector.m_hWnd, ::GetDlgItem(bar.m_hWnd, 1005));
  EXPECT_EQ(bar.m_inspector.SetWidth(4), E_NOINTERFACE);  // no component behind the stand-in

  bar.EnableDocking(CBRS_ALIGN_ANY);
  // Docks the bar first, so that Show has to turn a docked bar into a floating one.
  frame_.DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
  bar.Show();
  ASSERT_TRUE(bar.IsFloating());
  CFrameWnd* mini = bar.GetParentFrame();
  ASSERT_NE(mini, &frame_);
  CRect at;
  mini->GetWindowRect(&at);
  EXPECT_EQ(at.TopLeft(), CPoint(250, 250));
  EXPECT_TRUE(bar.IsWindowVisible());
  // Moves the small frame away from 250, 250. If the second Show floated the bar again, it would
  // jump back there and the last position check would fail.
  mini->MoveWindow(300, 320, at.Width(), at.Height());
  bar.Hide();
  EXPECT_FALSE(bar.IsWindowVisible());
  bar.Show();  // already floating: stays where it was put
  mini->GetWindowRect(&at);
  EXPECT_EQ(at.TopLeft(), CPoint(300, 320));
  EXPECT_TRUE(bar.IsWindowVisible());
}

}  // namespace
