// What QVDATAIO's components offer the framework besides their steps: their
// property pages (through the framework's Properties verb) and their About
// boxes, each loaded from the module itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/framework/qvfc.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/mfc/olepage.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window.h"

namespace {

using parvane::com::ComPtr;

std::string g_home;

class Offers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Other suites of this program may have moved the home meanwhile.
    if (!g_home.empty()) {
      setenv("PARVANE_HOME", g_home.c_str(), 1);
      return;
    }
    char tmpl[] = "/tmp/parvane-offers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(g_home); });
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/QVDATAIO.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }
  CQVOleControl* Make(const char* progid) {
    EXPECT_EQ(parvane::com::CreateByProgId(progid, IID_IQVNode, node_.OutVoid()), S_OK) << progid;
    return node_ ? static_cast<CQVOleControl*>(node_.get()) : nullptr;
  }
  // A property as the control stores it.
  std::string Stored(const char* name) {
    CTextPropExchange px(false);
    static_cast<CQVOleControl*>(node_.get())->DoPropExchange(&px);
    return px.m_values[name];
  }
  static HWND Tab(HWND sheet) { return GetDlgItem(sheet, AFX_IDC_TAB_CONTROL); }
  static std::vector<std::string> Tabs(HWND sheet) {
    std::vector<std::string> names;
    LRESULT n = SendMessage(Tab(sheet), TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[64] = {};
      TCITEM item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessage(Tab(sheet), TCM_GETITEM, i, reinterpret_cast<LPARAM>(&item));
      names.push_back(text);
    }
    return names;
  }
  static void SelectTab(HWND sheet, int i) {
    SendMessage(Tab(sheet), TCM_SETCURSEL, i, 0);
    NMHDR h{Tab(sheet), static_cast<UINT_PTR>(AFX_IDC_TAB_CONTROL), TCN_SELCHANGE};
    SendMessage(sheet, WM_NOTIFY, AFX_IDC_TAB_CONTROL, reinterpret_cast<LPARAM>(&h));
  }
  // The sheet's page that holds control `id`.
  static HWND PageWith(HWND sheet, int id) {
    for (HWND w = GetWindow(sheet, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, id)) return w;
    return nullptr;
  }
  ComPtr<IQVNode> node_;
};

struct PageList {
  const char* name;
  const char* progid;
  std::vector<UINT> templates;
};

class OfferedPages : public Offers, public ::testing::WithParamInterface<PageList> {};

TEST_P(OfferedPages, ListTheComponentsPagesWithHelp) {
  const PageList& c = GetParam();
  CQVOleControl* ctrl = Make(c.progid);
  ASSERT_TRUE(ctrl);
  std::vector<CQVPropertyPage*> pages;
  EXPECT_EQ(ctrl->ConstructPropPages(pages), static_cast<int>(c.templates.size()));
  std::vector<std::unique_ptr<CQVPropertyPage>> owned(pages.begin(), pages.end());
  std::vector<UINT> templates;
  for (CQVPropertyPage* p : pages) {
    templates.push_back(p->m_nTemplateId);
    EXPECT_TRUE(p->m_psp.dwFlags & PSP_HASHELP) << p->m_nTemplateId;
  }
  EXPECT_EQ(templates, c.templates);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfferedPages,
                         ::testing::Values(PageList{"Input", "Quorbit.Constant.OCX", {129}},
                                           PageList{"Inspector", "Quorbit.Inspector.OCX", {129, 106}},
                                           PageList{"FileRead", "Quorbit.FileIORead.OCX", {131}},
                                           PageList{"FileWrite", "Quorbit.FileIOWrite.OCX", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The framework's Properties verb shows the pages read from the control;
// only OK applies them.
TEST_F(Offers, InspectorPropertiesApplyOnOkOnly) {
  for (bool ok : {false, true}) {
    CQVOleControl* ctrl = Make("Quorbit.Inspector.OCX");
    ASSERT_TRUE(ctrl);
    std::vector<std::string> tabs;
    parvane::gui::ScriptDialogs({[&](HWND s) {
      tabs = Tabs(s);
      SelectTab(s, 1);
      HWND page = PageWith(s, 209);
      ASSERT_TRUE(page);
      EXPECT_EQ(IsDlgButtonChecked(page, 209), BST_UNCHECKED);
      parvane::gui::ClickItem(page, 209);
      parvane::gui::TypeInto(page, 205, "3");
      parvane::gui::ClickItem(s, ok ? IDOK : IDCANCEL);
    }});
    EXPECT_TRUE(ctrl->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr));
    EXPECT_EQ(parvane::gui::PendingDialogSteps(), 0u);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Display", "Accumulate"}));
    LONG ins = 0, outs = 0;
    node_->GetNumPorts(&ins, &outs);
    EXPECT_EQ(Stored("Accumulate"), ok ? "1" : "0");
    EXPECT_EQ(Stored("AccumulateRows"), ok ? "3" : "2");
    EXPECT_EQ(outs, ok ? 1 : 0);
  }
}

TEST_F(Offers, FileReadPropertiesSetTheRange) {
  CQVOleControl* ctrl = Make("Quorbit.FileIORead.OCX");
  ASSERT_TRUE(ctrl);
  std::vector<std::string> tabs;
  parvane::gui::ScriptDialogs({[&](HWND s) {
    tabs = Tabs(s);
    HWND page = PageWith(s, 210);
    ASSERT_TRUE(page);
    parvane::gui::TypeInto(page, 210, "3");
    parvane::gui::ClickItem(s, IDOK);
  }});
  EXPECT_TRUE(ctrl->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr));
  EXPECT_EQ(tabs, (std::vector<std::string>{"File Options"}));
  EXPECT_EQ(Stored("StartRow"), "3");
  EXPECT_EQ(Stored("EndRow"), "-1");
  EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(Offers, WithoutPagesThereIsNoPropertiesSheet) {
  CQVOleControl* ctrl = Make("Quorbit.FileIOWrite.OCX");
  ASSERT_TRUE(ctrl);
  parvane::gui::ScriptDialogs({[](HWND s) { parvane::gui::ClickItem(s, IDOK); }});
  EXPECT_FALSE(ctrl->OnDoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr));
  EXPECT_EQ(parvane::gui::PendingDialogSteps(), 1u);  // nothing was shown
  parvane::gui::ScriptDialogs({});
}

struct About {
  const char* name;
  const char* progid;
  const char* caption;
};

class AboutBox : public Offers, public ::testing::WithParamInterface<About> {};

TEST_P(AboutBox, OpensModallyThroughAutomationAndCloses) {
  const About& c = GetParam();
  ComPtr<IDispatch> d;
  ASSERT_EQ(parvane::com::CreateByProgId(c.progid, IID_IDispatch, d.OutVoid()), S_OK);
  std::string caption;
  parvane::gui::ScriptDialogs({[&](HWND dlg) {
    char text[64] = {};
    GetWindowText(dlg, text, sizeof text);
    caption = text;
    parvane::gui::ClickItem(dlg, IDOK);
  }});
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(d->Invoke(DISPID_ABOUTBOX, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                      nullptr),
            S_OK);
  EXPECT_EQ(parvane::gui::PendingDialogSteps(), 0u);
  EXPECT_EQ(caption, c.caption);
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutBox,
                         ::testing::Values(About{"Input", "Quorbit.Constant.OCX", "About Input Control"},
                                           About{"Inspector", "Quorbit.Inspector.OCX", "About Inspector Control"},
                                           About{"FileRead", "Quorbit.FileIORead.OCX", "About QVDataIO Control"},
                                           About{"FileWrite", "Quorbit.FileIOWrite.OCX", "About QVDataIO Control"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two stock pages: empty "General" pages made by their ProgIDs, which
// a sheet can show.
struct Stock {
  const char* name;
  const char* progid;
  const char* type_name;
};

class StockPage : public Offers, public ::testing::WithParamInterface<Stock> {};

TEST_P(StockPage, IsAnEmptyGeneralPageASheetCanShow) {
  const Stock& c = GetParam();
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, c.progid, ""), std::optional<std::string>(c.type_name));
  ComPtr<IParvanePropertyPage> made;
  ASSERT_EQ(parvane::com::CreateByProgId(c.progid, IParvanePropertyPage::iid, made.OutVoid()), S_OK);
  COlePropertyPage* page = made->GetPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->m_strCaption, "General");
  EXPECT_GT(page->Template().cx, 0);
  EXPECT_TRUE(page->Template().items.empty());
  std::vector<std::string> tabs;
  bool placed = false;
  parvane::gui::ScriptDialogs({[&](HWND s) {
    tabs = Tabs(s);
    placed = page->m_hWnd != nullptr && GetWindow(page->m_hWnd, GW_CHILD) == nullptr;
    parvane::gui::ClickItem(s, IDOK);
  }});
  {
    CPropertySheet sheet("Properties");
    sheet.AddPage(page);
    EXPECT_EQ(sheet.DoModal(), IDOK);
  }
  EXPECT_EQ(tabs, (std::vector<std::string>{"General"}));
  EXPECT_TRUE(placed);
}

INSTANTIATE_TEST_SUITE_P(Cases, StockPage,
                         ::testing::Values(Stock{"FileIO", "QVDATAIO.FileIOPropPage.1",
                                                 "File Read or Write Property Page"},
                                           Stock{"Inspector", "INSPECTOR.InspectorPropPage.1",
                                                 "Inspector Property Page"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
