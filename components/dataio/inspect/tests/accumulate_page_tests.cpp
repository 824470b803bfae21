// The Accumulate page driven through a scripted property sheet.
#include <gtest/gtest.h>

#include <string>

#include "components/dataio/inspect/accumulatepage.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window.h"

namespace {

struct AccumulateCase {
  const char* name;
  BOOL accumulate;     // the Inspector's state when the page opens
  int32_t outputs;     // its output ports then
  bool click_switch;   // the user toggles "Accumulate Data"
  const char* rows;    // typed into 205, nullptr: left alone
  bool by_columns;     // the user picks 208
  // expected
  const char* shown_rows;  // what 205 shows on opening
  bool edits_enabled;      // 205..208 enabled after the clicks
  bool applied;
  BOOL accumulate_after;
  int32_t rows_after;
  int32_t outputs_after;
};

class AccumulatePage : public ::testing::TestWithParam<AccumulateCase> {};

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

TEST_P(AccumulatePage, ReadsAppliesAndEnablesItsControls) {
  const AccumulateCase& c = GetParam();
  auto* ins = new CInspectorCtrl;
  ins->m_Height = 3;
  ins->m_Width = 4;
  ins->m_Accumulate = c.accumulate;
  ins->m_AccumulateRows = 5;
  ins->m_AccumulateCols = 6;
  ins->m_Outputs = c.outputs;
  ins->SetNumOutputs(c.outputs);
  ins->SetModifiedFlag(FALSE);

  CAccumulatePage page("C:\\Plexory.hlp");
  page.ReadFromControl(ins);
  CPropertySheet sheet("Inspector Properties");
  sheet.AddPage(&page);
  parvane::gui::ClearHelpRequests();
  parvane::gui::ScriptDialogs({[&](HWND s) {
    HWND p = nullptr;
    for (HWND w = GetWindow(s, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, 209)) p = w;
    ASSERT_TRUE(p);
    char text[32] = {};
    GetDlgItemText(p, 205, text, sizeof text);
    EXPECT_STREQ(text, c.shown_rows);
    EXPECT_TRUE(Enabled(p, 209));
    EXPECT_EQ(Enabled(p, 206), c.accumulate != FALSE);
    if (c.click_switch) parvane::gui::ClickItem(p, 209);
    for (int id = 205; id <= 208; ++id) EXPECT_EQ(Enabled(p, id), c.edits_enabled) << id;
    if (c.rows) parvane::gui::TypeInto(p, 205, c.rows);
    if (c.by_columns) parvane::gui::ClickItem(p, 208);
    parvane::gui::ClickItem(s, IDHELP);
    parvane::gui::ClickItem(s, IDOK);
  }});
  INT_PTR rc = sheet.DoModal();
  ASSERT_FALSE(parvane::gui::HelpRequests().empty());
  EXPECT_EQ(parvane::gui::HelpRequests().back().data, 2900u);
  if (!c.applied) {
    EXPECT_NE(rc, IDOK);
    EXPECT_EQ(ins->m_Accumulate, c.accumulate);
    EXPECT_FALSE(ins->IsModified());
  } else {
    EXPECT_EQ(rc, IDOK);
    EXPECT_EQ(ins->m_Accumulate, c.accumulate_after);
    EXPECT_EQ(ins->m_AccumulateRows, c.rows_after);
    EXPECT_EQ(ins->m_AccumulateRowFirst, c.by_columns ? FALSE : TRUE);
    EXPECT_EQ(ins->m_outPorts.GetSize(), c.outputs_after);
    EXPECT_TRUE(ins->IsModified());
  }
  ins->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccumulatePage,
    ::testing::Values(
        // Switching on from the shown size: the output port appears.
        AccumulateCase{"SwitchOn", FALSE, 0, true, nullptr, false, "3", true, true, TRUE, 3, 1},
        // An output port added while not accumulating stays when switching on.
        AccumulateCase{"KeepsAddedPort", FALSE, 1, true, "7", true, "3", true, true, TRUE, 7, 1},
        // Switching off drops the port accumulation made.
        AccumulateCase{"SwitchOff", TRUE, 1, true, nullptr, false, "5", false, true, FALSE, 5, 0},
        AccumulateCase{"ByColumns", TRUE, 1, false, "1000", true, "5", true, true, TRUE, 1000, 1},
        // Out of range: the sheet stays open and nothing changes.
        AccumulateCase{"TooManyRows", TRUE, 1, false, "1001", false, "5", true, false, TRUE, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
