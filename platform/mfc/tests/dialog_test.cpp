// Dialogs with data exchange, property sheets and a scripted wizard.
#include <gtest/gtest.h>

#include "platform/base/msgbox.h"
#include "platform/gui/dialog.h"
#include "platform/mfc/dialog.h"

namespace {

// Parses a template from text. A bad one is reported with the parser's message through
// EXPECT_TRUE, because a function that returns a value cannot use ASSERT_TRUE; the caller then
// gets whatever was parsed.
parvane::gui::DialogTemplate Template(const char* text) {
  parvane::gui::DialogTemplate t;
  std::string err;
  EXPECT_TRUE(parvane::gui::ParseDialogTemplate(text, &t, &err)) << err;
  return t;
}

class CTabStops : public CDialog {
 public:
  int32_t stops = 8;
  int wrap = 0;
  CTabStops() {
    SetTemplate(Template(
        "DIALOG 0, 0, 160, 60\nSTYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION\nCAPTION \"Set Tab Stops\"\n"
        "FONT 8, \"MS Sans Serif\"\nBEGIN\n EDITTEXT 1004, 60, 7, 40, 12\n AUTOCHECKBOX \"Wrap\", 1006, 7, 26, 60, 10\n"
        " DEFPUSHBUTTON \"OK\", IDOK, 103, 7, 50, 14\n PUSHBUTTON \"Cancel\", IDCANCEL, 103, 24, 50, 14\nEND\n"));
  }
  // Runs both ways: it fills the controls on opening and the members on OK. The range check stands
  // right after the DDX_Text of its field, because a failure puts the focus on the field exchanged
  // last.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1004, stops);
    DDV_MinMaxInt(dx, stops, 1, 16);
    DDX_Check(dx, 1006, wrap);
  }
};

// Two steps serve one DoModal: 17 is above the limit of 16, so the first OK leaves the dialog open
// and the second step corrects it to 4. The one logged message box comes from that refusal.
TEST(CDialogTest, ExchangesAndValidatesItsData) {
  // The log is shared by the process; without this the count below would include boxes of earlier
  // tests.
  parvane::ClearMessageBoxLog();
  CTabStops dlg;
  parvane::gui::ScriptDialogs({
      [](HWND d) {
        EXPECT_EQ(GetDlgItemInt(d, 1004, nullptr, FALSE), 8u);  // shown on opening
        parvane::gui::TypeInto(d, 1004, "17");
        parvane::gui::ClickItem(d, IDOK);
      },
      [](HWND d) {
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 1004));  // the failed field has the focus
        parvane::gui::TypeInto(d, 1004, "4");
        parvane::gui::ClickItem(d, 1006);
        parvane::gui::ClickItem(d, IDOK);
      },
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.stops, 4);
  EXPECT_EQ(dlg.wrap, 1);
  ASSERT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::MessageBoxLog()[0].text, "Please enter an integer between 1 and 16.");
  CTabStops untouched;
  EXPECT_EQ(untouched.DoModal(), IDCANCEL);  // no script: cancelled, data unchanged
  EXPECT_EQ(untouched.stops, 8);
}

// -1 is neither choice, so a 1 after the run shows that OnWizardNext has stored it.
int g_direction = -1;  // the first page's process-wide choice

class CChoicePage : public CPropertyPage {
 public:
  CChoicePage() {
    m_nTemplateId = 115;
    SetTemplate(Template(
        "DIALOG 0, 0, 200, 80\nSTYLE WS_CHILD\nCAPTION \"File Read or Write Wizard\"\nFONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n AUTORADIOBUTTON \"&Read\", 201, 7, 7, 100, 10, WS_GROUP\n AUTORADIOBUTTON \"&Write\", 202, 7, 20, 100, 10\nEND\n"));
  }
  BOOL OnInitDialog() override {
    CheckDlgButton(m_hWnd, 201, BST_CHECKED);
    return CPropertyPage::OnInitDialog();
  }
  // The wizard buttons belong to the sheet and are shared by its pages, so a page sets the ones it
  // needs when it becomes active.
  BOOL OnSetActive() override {
    GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
  }
  // Returning 0 lets the sheet go on to the next page. Read (201) checked gives 0, otherwise 1,
  // which is what the script's click on 202 leads to.
  LRESULT OnWizardNext() override {
    g_direction = IsDlgButtonChecked(m_hWnd, 201) ? 0 : 1;
    return 0;
  }
};

class CNamePage : public CPropertyPage {
 public:
  std::string name;
  int32_t format = 1;
  CNamePage() {
    m_nTemplateId = 116;
    SetTemplate(Template(
        "DIALOG 0, 0, 200, 80\nSTYLE WS_CHILD\nCAPTION \"Name\"\nFONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n EDITTEXT 202, 7, 7, 120, 12\n EDITTEXT 216, 7, 24, 40, 12\nEND\n"));
  }
  BOOL OnSetActive() override {
    GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 202, name);
    DDX_Text(dx, 216, format);
    DDV_MinMaxInt(dx, format, 0, 21);
  }
};

TEST(PropertySheetTest, AScriptedWizardRunsToFinish) {
  parvane::ClearMessageBoxLog();
  CChoicePage p1;
  CNamePage p2;
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.SetWizardMode();
  parvane::gui::ScriptDialogs({
      [](HWND s) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s, ID_WIZBACK)));  // only Next on the first page
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(s, ID_WIZFINISH)));
        // The page is found among the sheet's child windows by a control it holds. 202 is a radio
        // button on this page and an edit field on the next.
        HWND page = GetWindow(s, GW_CHILD);
        while (page && !GetDlgItem(page, 202)) page = GetWindow(page, GW_HWNDNEXT);
        ASSERT_TRUE(page);
        parvane::gui::ClickItem(page, 202);
        parvane::gui::ClickItem(s, ID_WIZNEXT);
      },
      [](HWND s) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(s, ID_WIZFINISH)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(s, ID_WIZNEXT)));
        HWND page = nullptr;
        // Looks for 216 because just the name page has it, while 202 is on both pages; the
        // visibility check skips a page that is not the current one.
        for (HWND c = GetWindow(s, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
          if (GetDlgItem(c, 216) && IsWindowVisible(c)) page = c;
        ASSERT_TRUE(page);
        parvane::gui::TypeInto(page, 202, "D:\\data\\runs.dat");
        parvane::gui::TypeInto(page, 216, "99");  // out of range: Finish is refused
        parvane::gui::ClickItem(s, ID_WIZFINISH);
      },
      [](HWND s) {
        HWND page = nullptr;
        for (HWND c = GetWindow(s, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
          if (GetDlgItem(c, 216) && IsWindowVisible(c)) page = c;
        ASSERT_TRUE(page);
        parvane::gui::TypeInto(page, 216, "20");
        parvane::gui::ClickItem(s, ID_WIZFINISH);
      },
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(g_direction, 1);
  EXPECT_EQ(p2.name, "D:\\data\\runs.dat");
  EXPECT_EQ(p2.format, 20);
  EXPECT_EQ(parvane::MessageBoxLog().size(), 1u);
  EXPECT_EQ(parvane::gui::PendingDialogSteps(), 0u);
}

class CCountingPage : public CNamePage {
 public:
  int applied = 0, reset = 0;
  BOOL OnApply() override {
    ++applied;
    return CNamePage::OnApply();
  }
  void OnReset() override { ++reset; }
  // Goes past CNamePage, whose version sets wizard buttons, to the base class: these sheets are
  // not wizards.
  BOOL OnSetActive() override { return CPropertyPage::OnSetActive(); }
};

TEST(PropertySheetTest, OkAppliesEveryCreatedPageAndCancelResetsThem) {
  CCountingPage a, b;
  CPropertySheet sheet("Properties");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  parvane::gui::ScriptDialogs({[](HWND s) {
    HWND tab = GetDlgItem(s, AFX_IDC_TAB_CONTROL);
    ASSERT_TRUE(tab);
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    RECT r;
    // The rectangle comes in the tab control's own coordinates, which ClickAt takes; a click in
    // its middle selects the second page.
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    parvane::gui::ClickAt(tab, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    parvane::gui::ClickItem(s, IDOK);
  }});
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(sheet.GetPageCount(), 2);
  EXPECT_EQ(a.applied, 1);
  EXPECT_EQ(b.applied, 1);  // made when its tab was chosen
  CCountingPage c;
  CPropertySheet other("Properties");
  other.AddPage(&c);
  // No steps are queued, so the dialog is cancelled; the page shown first exists by then and gets
  // the reset.
  EXPECT_EQ(other.DoModal(), IDCANCEL);
  EXPECT_EQ(c.reset, 1);
  EXPECT_EQ(c.applied, 0);
}

}  // namespace
