// File Read's range page driven through a scripted property sheet.
#include <gtest/gtest.h>

#include <string>

#include "components/dataio/fileio/fileoptspage.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window.h"

namespace {

// One visit to the page: the end row it opens with, what the user does, and the range the control
// should hold afterwards. When applied is false the last two fields are not looked at.
struct RangeCase {
  const char* name;
  int32_t end_row;          // File Read's end row when the page opens
  const char* shown_end;    // what 211 shows then
  bool click_rows_to_end;   // the user toggles 213
  const char* start_row;    // typed into 210, nullptr: left alone
  bool applied;
  int32_t start_after, end_after;
};

class FileOptsPage : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FileOptsPage, ReadsAppliesAndDisablesCheckedEnds) {
  const RangeCase& c = GetParam();
  // Reference counted, so it is given up with Release at the end.
  auto* reader = new CFileIOReadCtrl;
  reader->m_startRow = 2;
  reader->m_endRow = c.end_row;
  reader->m_startCol = 3;
  reader->m_endCol = 9;
  // Cleared so that IsModified later tells only whether the page applied its values.
  reader->SetModifiedFlag(FALSE);

  CFileOptsPage page("C:\\Plexory.hlp");
  // Also hands the page the reader that its OnOK writes to.
  page.ReadFromControl(reader);
  CPropertySheet sheet("File Read Properties");
  sheet.AddPage(&page);
  parvane::gui::ClearHelpRequests();
  // The script runs inside DoModal, so the reader's final values are checked after that returns.
  parvane::gui::ScriptDialogs({[&](HWND s) {
    HWND p = nullptr;
    // The page is the child of the sheet that contains edit 210.
    for (HWND w = GetWindow(s, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, 210)) p = w;
    ASSERT_TRUE(p);
    char text[32] = {};
    GetDlgItemText(p, 211, text, sizeof text);
    EXPECT_STREQ(text, c.shown_end);
    bool rows_to_end = c.end_row < 0;
    EXPECT_EQ(IsDlgButtonChecked(p, 213) == BST_CHECKED, rows_to_end);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(p, 211)) != FALSE, !rows_to_end);
    // The end column is 9, a fixed end, so its edit stays enabled in every case.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p, 215)));
    if (c.click_rows_to_end) {
      parvane::gui::ClickItem(p, 213);
      // One click reverses the state: an end row of -1 opens with 211 disabled and now has it
      // enabled, while 7 goes the other way.
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(p, 211)) != FALSE, rows_to_end);
    }
    if (c.start_row) parvane::gui::TypeInto(p, 210, c.start_row);
    parvane::gui::ClickItem(s, IDHELP);
    parvane::gui::ClickItem(s, IDOK);
  }});
  INT_PTR rc = sheet.DoModal();
  ASSERT_FALSE(parvane::gui::HelpRequests().empty());
  // The context number that OnNotify passes to WinHelp.
  EXPECT_EQ(parvane::gui::HelpRequests().back().data, 2600u);
  // The refused starts, 0 and 10001, lie just outside the accepted 1 to 10000. The control must
  // then keep its old start and stay unmodified.
  if (!c.applied) {
    EXPECT_NE(rc, IDOK);
    EXPECT_EQ(reader->m_startRow, 2);
    EXPECT_FALSE(reader->IsModified());
  } else {
    EXPECT_EQ(rc, IDOK);
    EXPECT_EQ(reader->m_startRow, c.start_after);
    EXPECT_EQ(reader->m_endRow, c.end_after);
    EXPECT_EQ(reader->m_startCol, 3);
    EXPECT_EQ(reader->m_endCol, 9);
    EXPECT_TRUE(reader->IsModified());
  }
  reader->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileOptsPage,
    ::testing::Values(RangeCase{"ToTheEndKept", -1, "1", false, "4", true, 4, -1},
                      // Unchecking the end box reads up to the edit's row.
                      RangeCase{"ToTheEndCleared", -1, "1", true, nullptr, true, 2, 1},
                      RangeCase{"FixedEndChecked", 7, "7", true, nullptr, true, 2, -1},
                      RangeCase{"StartZeroRefused", 7, "7", false, "0", false, 0, 0},
                      RangeCase{"StartTooLargeRefused", 7, "7", false, "10001", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
