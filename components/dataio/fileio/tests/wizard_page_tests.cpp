// The file wizard's pages in a scripted wizard sheet: the offered buttons,
// the read-or-write choice and the format list it selects.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/dataio/fileio/wizardpages.h"
#include "components/dataio/filters/filefilter.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window.h"

namespace {

struct WizardCase {
  bool write;
  int row;  // chosen in the format combo
  int32_t format;
  int rows;  // entries offered
};
// The last formats live in the registry: a home of the test's own.
class FileIOWizard : public ::testing::TestWithParam<WizardCase> {
 protected:
  static void SetUpTestSuite() {
    static std::string home;
    if (!home.empty()) return;
    char tmpl[] = "/tmp/parvane-wizard-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    setenv("PARVANE_HOME", home.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(home); });
  }
};

TEST_P(FileIOWizard, ChoiceSelectsTheListAndFinishKeepsFormatAndName) {
  const WizardCase& c = GetParam();
  // Last used: Matlab in both directions (row 1 read, row 3 write).
  SetLastReadFormat(2);
  SetLastWriteFormat(2);
  g_fileIOWizardWrite = TRUE;
  CFileIOWizardPage1 p1;
  EXPECT_FALSE(g_fileIOWizardWrite);
  CFileIOWizardPage2 p2;
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.SetWizardMode();
  parvane::gui::ScriptDialogs({[&](HWND s) {
    EXPECT_EQ(sheet.GetWizardButtons(), PSWIZB_NEXT);
    EXPECT_EQ(IsDlgButtonChecked(p1.m_hWnd, 201), BST_CHECKED);
    if (c.write) parvane::gui::ClickItem(p1.m_hWnd, 202);
    EXPECT_EQ(g_fileIOWizardWrite != FALSE, c.write);
    sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(sheet.GetWizardButtons(), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_FINISH));
    HWND combo = GetDlgItem(p2.m_hWnd, 216);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), c.rows);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), c.write ? 3 : 1);
    EXPECT_EQ(p2.m_format, 2);
    SendMessage(combo, CB_SETCURSEL, c.row, 0);
    SendMessage(p2.m_hWnd, WM_COMMAND, MAKEWPARAM(216, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    parvane::gui::TypeInto(p2.m_hWnd, 202, "/tmp/data.txt");
    (void)s;
    sheet.PressButton(PSBTN_FINISH);
  }});
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(p2.m_format, c.format);
  EXPECT_EQ(p2.m_fileName, "/tmp/data.txt");
  EXPECT_EQ(c.write ? LastWriteFormat() : LastReadFormat(), c.format);
  EXPECT_EQ(c.write ? LastReadFormat() : LastWriteFormat(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileIOWizard,
                         ::testing::Values(WizardCase{false, 0, 1, 7}, WizardCase{false, 6, 7, 7},
                                           WizardCase{true, 2, 21, 9}, WizardCase{true, 0, 20, 9}));

}  // namespace
