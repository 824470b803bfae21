// The file wizard as the environment reaches it: made from its ProgID in
// QVDATAIO, run as a scripted wizard sheet, and setting up the component
// made from the CLSID it answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "components/dataio/fileio/fileio.h"
#include "components/dataio/fileio/wizard.h"
#include "components/dataio/filters/filefilter.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/gui/common.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window.h"

namespace {

using parvane::com::ComPtr;

std::string g_home;

class FileWizard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Other suites of this program may have moved the home meanwhile.
    if (!g_home.empty()) {
      setenv("PARVANE_HOME", g_home.c_str(), 1);
      return;
    }
    char tmpl[] = "/tmp/parvane-filewizard-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(g_home); });
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + bin + "/QVDATA.so " + bin + "/FIFOKEEP.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Register("");
    CoInitialize(nullptr);
  }
  static void Register(const char* flags) {
    std::string bin = PARVANE_BIN_DIR;
    std::string cmd = bin + "/regsvr " + flags + bin + "/QVDATAIO.so > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void SetUp() override {
    ASSERT_EQ(parvane::com::CreateByProgId(kFileIOWizardProgId, IID_IUnknown, object_.OutVoid()), S_OK);
    wizard_ = &static_cast<CFileIOWizardObject*>(object_.get())->m_wizard;
    wizard_->on_sheet = [this](CFileIOPropertySheet& s) { sheet_ = &s; };
    // Last used: Matlab both ways.
    SetLastReadFormat(2);
    SetLastWriteFormat(2);
  }
  HWND Page1() const { return sheet_->m_page1.m_hWnd; }
  HWND Page2() const { return sheet_->m_page2.m_hWnd; }
  HWND Combo() const { return GetDlgItem(Page2(), 216); }
  void Pick(int row) {
    SendMessage(Combo(), CB_SETCURSEL, row, 0);
    SendMessage(Page2(), WM_COMMAND, MAKEWPARAM(216, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Combo()));
  }
  static std::string Text(HWND w, int id) {
    char text[512] = {};
    GetDlgItemText(w, id, text, sizeof text);
    return text;
  }
  static CFileIOCtrl* Control(IQVNode* node) { return dynamic_cast<CFileIOCtrl*>(COleControl::FromUnknown(node)); }

  ComPtr<IUnknown> object_;
  CFileIOWizard* wizard_ = nullptr;
  CFileIOPropertySheet* sheet_ = nullptr;
};

struct FinishCase {
  const char* name;
  bool write;
  int row;  // chosen in the format combo
  int32_t format;
  const char* progid;  // of the component the wizard asks for
};

class FileWizardFinish : public FileWizard, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FileWizardFinish, AnswersTheComponentAndSetsItUp) {
  const FinishCase& c = GetParam();
  const std::string name = "D:\\data\\runs\\first\\name.dat";
  std::string caption;
  parvane::gui::ScriptDialogs({[&](HWND s) {
    char text[64] = {};
    GetWindowText(s, text, sizeof text);
    caption = text;
    if (c.write) parvane::gui::ClickItem(Page1(), 202);
    parvane::gui::ClickItem(s, ID_WIZNEXT);
    Pick(c.row);
    parvane::gui::TypeInto(Page2(), 202, name);
    parvane::gui::ClickItem(s, ID_WIZFINISH);
  }});
  CLSID made = GUID_NULL;
  ASSERT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kDone);
  EXPECT_EQ(caption, "Wizard");
  CLSID expected{};
  ASSERT_EQ(parvane::com::ClsidFromProgId(c.progid, &expected), S_OK);
  EXPECT_EQ(made, expected);
  EXPECT_EQ(wizard_->m_write != FALSE, c.write);
  EXPECT_EQ(wizard_->m_format, c.format);
  EXPECT_EQ(wizard_->m_fileName, name);

  // The environment makes the component and lets the wizard set it up.
  ComPtr<IQVNode> node;
  ASSERT_EQ(CoCreateInstance(made, nullptr, CLSCTX_INPROC_SERVER, IID_IQVNode, node.OutVoid()), S_OK);
  CFileIOCtrl* file = Control(node.get());
  ASSERT_TRUE(file);
  file->SetModifiedFlag(FALSE);
  ASSERT_EQ(wizard_->InitControl(node.get()), 1);
  EXPECT_EQ(file->Filter().m_format, c.format);
  EXPECT_EQ(file->Filter().m_fileName, name);
  EXPECT_EQ(file->GetCaption(), "D:\\..\\name.dat");
  EXPECT_TRUE(file->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWizardFinish,
                         ::testing::Values(FinishCase{"ReadText", false, 0, 1, "Quorbit.FileIORead.OCX"},
                                           FinishCase{"ReadDBase", false, 5, 6, "Quorbit.FileIORead.OCX"},
                                           FinishCase{"WriteCsv", true, 2, 21, "Quorbit.FileIOWrite.OCX"},
                                           FinishCase{"WriteExcel", true, 4, 3, "Quorbit.FileIOWrite.OCX"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileWizard, ALongNameIsKeptWhole) {
  const std::string name = "/tmp/" + std::string(3000, 'n') + ".dat";
  parvane::gui::ScriptDialogs({[&](HWND s) {
    parvane::gui::ClickItem(s, ID_WIZNEXT);
    SetDlgItemText(Page2(), 202, name.c_str());
    parvane::gui::ClickItem(s, ID_WIZFINISH);
  }});
  CLSID made = GUID_NULL;
  ASSERT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kDone);
  EXPECT_EQ(wizard_->m_fileName, name);
}

TEST_F(FileWizard, CancelAnswersNothing) {
  for (bool from_page2 : {false, true}) {
    parvane::gui::ScriptDialogs({[&](HWND s) {
      if (from_page2) {
        parvane::gui::ClickItem(s, ID_WIZNEXT);
        parvane::gui::TypeInto(Page2(), 202, "/tmp/never.dat");
      }
      parvane::gui::ClickItem(s, IDCANCEL);
    }});
    CLSID made = GUID_NULL;
    EXPECT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kCancelled);
    EXPECT_EQ(made, GUID_NULL);
    EXPECT_EQ(parvane::gui::PendingDialogSteps(), 0u);
  }
  EXPECT_EQ(LastReadFormat(), 2);  // a cancelled wizard stores no format
}

// Browse runs the direction's file chooser from the current format and the
// typed name; a chosen file fills the name and selects its format.
struct BrowseCase {
  const char* name;
  bool write;
  bool cancel;         // the chooser is cancelled
  DWORD index;         // the chooser's answer; 0 keeps the format it was given
  const char* kind;    // of the chooser shown
  int32_t format;      // after Browse
  int row;             // selected after Browse
};

class FileWizardBrowse : public FileWizard, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(FileWizardBrowse, FillsTheNameAndTheFormat) {
  const BrowseCase& c = GetParam();
  // The open chooser takes an existing file, the save chooser a new one
  // (an existing one would ask before replacing it).
  const std::string typed = g_home + "/typed.dat", chosen = g_home + "/" + c.name + ".dat";
  if (!c.write) std::ofstream(chosen) << "1\t2\n";
  parvane::gui::ClearShownCommonDialogs();
  std::optional<parvane::gui::FileAnswer> answer;
  if (!c.cancel) answer = parvane::gui::FileAnswer{chosen, c.index};
  parvane::gui::ScriptFileDialogs({answer});
  const std::string after = c.cancel ? typed : chosen;
  parvane::gui::ScriptDialogs({[&](HWND s) {
    if (c.write) parvane::gui::ClickItem(Page1(), 202);
    parvane::gui::ClickItem(s, ID_WIZNEXT);
    parvane::gui::TypeInto(Page2(), 202, typed);
    parvane::gui::ClickItem(Page2(), 203);
    EXPECT_EQ(Text(Page2(), 202), after);
    EXPECT_EQ(SendMessage(Combo(), CB_GETCURSEL, 0, 0), c.row);
    parvane::gui::ClickItem(s, ID_WIZFINISH);
  }});
  CLSID made = GUID_NULL;
  ASSERT_EQ(wizard_->RunWizard(nullptr, &made), CQVWizard::kDone);
  ASSERT_EQ(parvane::gui::ShownCommonDialogs().size(), 1u);
  EXPECT_EQ(parvane::gui::ShownCommonDialogs()[0].kind, c.kind);
  EXPECT_EQ(parvane::gui::ShownCommonDialogs()[0].initial, typed);
  EXPECT_EQ(wizard_->m_format, c.format);
  EXPECT_EQ(wizard_->m_fileName, after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileWizardBrowse,
    ::testing::Values(
        // Read: the chooser's index is the format code.
        BrowseCase{"ReadChosen", false, false, 3, "open", 3, 2},
        BrowseCase{"ReadKeepsItsFormat", false, false, 0, "open", 2, 1},
        // Write: the chooser lists Formatted Text, Tab Delimited Text, ..., Matlab fourth.
        BrowseCase{"WriteChosen", true, false, 2, "save", 19, 1},
        BrowseCase{"WriteKeepsItsFormat", true, false, 0, "save", 2, 3},
        BrowseCase{"Cancelled", false, true, 0, "open", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileWizard, SetsUpOnlyFileComponents) {
  wizard_->m_format = 3;
  wizard_->m_fileName = "/tmp/x.xls";
  EXPECT_EQ(wizard_->InitControl(nullptr), 0);
  ComPtr<IQVNode> inspector;
  ASSERT_EQ(parvane::com::CreateByProgId("Quorbit.Inspector.OCX", IID_IQVNode, inspector.OutVoid()), S_OK);
  EXPECT_EQ(wizard_->InitControl(inspector.get()), 0);
}

// The wizard registers as a wizard class with its palette and worksheet
// application entries; registering again keeps them, unregistering removes
// them.
TEST_F(FileWizard, RegistrationAndRemoval) {
  Register("");
  const std::string key = std::string(kFileIOWizardProgId) + "\\Plexora";
  EXPECT_TRUE(parvane::RegGetString(HKEY_CLASSES_ROOT, std::string(kFileIOWizardProgId) + "\\CLSID"));
  for (const char* entry : {"Wizard", "Palette", "Vorn"})
    EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, key, entry), std::optional<std::string>("File Read or Write"))
        << entry;
  Register("-u ");
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, std::string(kFileIOWizardProgId) + "\\CLSID"));
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, key, "Wizard"));
  CLSID clsid{};
  EXPECT_NE(parvane::com::ClsidFromProgId(kFileIOWizardProgId, &clsid), S_OK);
  Register("");  // for the suite's other cases
}

}  // namespace
