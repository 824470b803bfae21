/*
 * Asks on two wizard pages which worksheet to embed and how many ports it gets, then applies the
 * answers to a new component. The pages copy their controls into members as the user leaves them
 * or finishes, and RunWizard takes those members over only after Finish. InitControl later passes
 * the stored choices to the component, so RunWizard has to come first or the defaults apply. Page
 * 1 recomputes its enabled controls and the Next button whenever the radios or the path change.
 */
#include "components/worksheet/wizard.h"

#include "components/worksheet/vorn.h"
#include "hosts/sheetapp/sheetapp.h"
#include "platform/com/com.h"
#include "platform/gui/common.h"
#include "platform/gui/dialog.h"

constexpr CLSID kVornComponentClsid = {0x41814CFC, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

LONG CQVVornWizard::InitControl(IQVNode* node) {
  if (!node) return 0;
  // The node interface is the control's own: the component is ours.
  auto* ctrl = dynamic_cast<CQVVornCtrl*>(static_cast<CQVOleControl*>(node));
  // A node of some other component ends here with 0, before anything on it has been changed.
  if (!ctrl) return 0;
  ctrl->SetNumInputs(m_nInputs);
  ctrl->SetQVObjectStyle(m_nInputs == 0 ? kQVStyleNoInputs : 0);
  ctrl->SetNumOutputs(m_nOutputs);
  ctrl->SetBuddyInfo(sheetapp::kDocumentClsid, m_strPath.c_str(), m_dwFlags);
  return 1;
}

LONG CQVVornWizard::RunWizard(HWND, CLSID* component) {
  CWizardPropSheet sheet;
  // The hook must run before DoModal, which returns only once the wizard has closed.
  if (on_sheet) on_sheet(sheet);
  if (sheet.DoModal() != ID_WIZFINISH) return kCancelled;
  m_nInputs = sheet.m_page2.m_nInputs;
  m_nOutputs = sheet.m_page2.m_nOutputs;
  // Starts from the empty-worksheet case, and a file choice then replaces both path and flags. The
  // icon bit is added last so that it survives either way: empty with icon gives 8 | 1 = 9, file
  // with icon gives 0 | 1 = 1.
  m_dwFlags = kBuddyNewDocument;
  m_strPath.clear();
  if (sheet.m_page1.m_nChoice == 1) {
    m_strPath = sheet.m_page1.m_strPath;
    m_dwFlags = 0;
  }
  if (sheet.m_page1.m_bAsIcon) m_dwFlags |= kBuddyDisplayAsIcon;
  if (component) *component = kVornComponentClsid;
  return kDone;
}

// ---------------------------------------------------------------- pages

namespace {

parvane::gui::DialogTemplate Template(const char* text) {
  parvane::gui::DialogTemplate t;
  parvane::gui::ParseDialogTemplate(text, &t);
  return t;
}

const char* const kPage1 =
    "DIALOG 0, 0, 250, 110\nSTYLE WS_CHILD\nCAPTION \"Tabulon\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n"
    " AUTORADIOBUTTON \"Create an empty &Tabulon worksheet\", 201, 70, 10, 170, 10, WS_GROUP\n"
    " AUTORADIOBUTTON \"Create from &file:\", 202, 70, 26, 170, 10\n"
    " EDITTEXT 203, 80, 40, 120, 12, ES_AUTOHSCROLL\n"
    " PUSHBUTTON \"&Browse...\", 204, 204, 40, 40, 14\n"
    " AUTOCHECKBOX \"&Display as Icon\", 205, 70, 62, 100, 10\n"
    "END\n";

// UDS_AUTOBUDDY pairs a spin with the control just before it, so each spin must directly follow
// its edit.
const char* const kPage2 =
    "DIALOG 0, 0, 250, 110\nSTYLE WS_CHILD\nCAPTION \"Tabulon\"\nFONT 8, \"MS Sans Serif\"\nBEGIN\n"
    " LTEXT \"Number of &Inputs\", -1, 70, 12, 80, 8\n"
    " EDITTEXT 207, 150, 10, 30, 12, ES_NUMBER\n"
    " CONTROL \"\", 201, \"msctls_updown32\", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 180, 10, 10, 12\n"
    " LTEXT \"Number of &Outputs\", -1, 70, 32, 80, 8\n"
    " EDITTEXT 208, 150, 30, 30, 12, ES_NUMBER\n"
    " CONTROL \"\", 202, \"msctls_updown32\", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 180, 30, 10, 12\n"
    "END\n";

}  // namespace

CWizardPropertyPage1::CWizardPropertyPage1() : CPropertyPage(116) { SetTemplate(Template(kPage1)); }

BOOL CWizardPropertyPage1::OnInitDialog() {
  BOOL r = CPropertyPage::OnInitDialog();
  CheckRadioButton(m_hWnd, kEmpty, kFromFile, kEmpty);
  SendDlgItemMessage(m_hWnd, kPath, EM_LIMITTEXT, 255, 0);
  SetDlgItemText(m_hWnd, kPath, m_strPath.c_str());
  UpdateControls();
  return r;
}

BOOL CWizardPropertyPage1::OnSetActive() {
  BOOL r = CPropertyPage::OnSetActive();
  // The wizard buttons belong to the sheet, so coming back from page 2 would otherwise leave Back
  // and Finish showing here.
  UpdateControls();
  return r;
}

void CWizardPropertyPage1::UpdateControls() {
  bool file = IsDlgButtonChecked(m_hWnd, kFromFile) == BST_CHECKED;
  ::EnableWindow(::GetDlgItem(m_hWnd, kPath), file);
  ::EnableWindow(::GetDlgItem(m_hWnd, kBrowse), file);
  bool has_path = GetWindowTextLength(::GetDlgItem(m_hWnd, kPath)) > 0;
  // Next is withheld only when the file radio is checked and the path is empty.
  if (GetSheet()) GetSheet()->SetWizardButtons(!file || has_path ? PSWIZB_NEXT : 0);
}

void CWizardPropertyPage1::Browse() {
  std::string filter = VornString(IDS_FILE_FILTER);
  // The file dialog expects its filter parts separated by NULs, while the table string separates
  // them with bars.
  for (char& c : filter)
    if (c == '|') c = '\0';
  char file[260] = {};
  GetDlgItemText(m_hWnd, kPath, file, sizeof file);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Open Worksheet";
  ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  // Cancelling leaves the edit untouched. A chosen path raises EN_CHANGE, which brings Next up to
  // date through OnCommand.
  if (GetOpenFileName(&ofn)) SetDlgItemText(m_hWnd, kPath, file);
}

BOOL CWizardPropertyPage1::OnCommand(WPARAM w, LPARAM l) {
  int id = LOWORD(w), code = HIWORD(w);
  if ((id == kEmpty || id == kFromFile) && code == BN_CLICKED) {
    UpdateControls();
  } else if (id == kPath && code == EN_CHANGE) {
    UpdateControls();
  } else if (id == kBrowse && code == BN_CLICKED) {
    Browse();
    return TRUE;
  }
  return CPropertyPage::OnCommand(w, l);
}

LRESULT CWizardPropertyPage1::OnWizardNext() {
  m_nChoice = IsDlgButtonChecked(m_hWnd, kFromFile) == BST_CHECKED ? 1 : 0;
  return CPropertyPage::OnWizardNext();
}

BOOL CWizardPropertyPage1::OnKillActive() {
  char file[260] = {};
  GetDlgItemText(m_hWnd, kPath, file, sizeof file);
  // The path is kept even when the empty worksheet is chosen; RunWizard ignores it unless
  // m_nChoice is 1.
  m_strPath = file;
  m_bAsIcon = IsDlgButtonChecked(m_hWnd, kAsIcon) == BST_CHECKED;
  return CPropertyPage::OnKillActive();
}

CWizardPropertyPage2::CWizardPropertyPage2() : CPropertyPage(115) { SetTemplate(Template(kPage2)); }

BOOL CWizardPropertyPage2::OnInitDialog() {
  BOOL r = CPropertyPage::OnInitDialog();
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this means
  // 0 to 4.
  for (int spin : {201, 202}) SendDlgItemMessage(m_hWnd, spin, UDM_SETRANGE, 0, MAKELPARAM(4, 0));
  return r;
}

BOOL CWizardPropertyPage2::OnSetActive() {
  BOOL r = CPropertyPage::OnSetActive();
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return r;
}

void CWizardPropertyPage2::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, 207, m_nInputs);
  // Each range check must directly follow the DDX_Text of its own edit, since a failed check
  // returns the focus to the control exchanged last.
  DDV_MinMaxInt(dx, m_nInputs, 0, 4);
  DDX_Text(dx, 208, m_nOutputs);
  DDV_MinMaxInt(dx, m_nOutputs, 0, 4);
}

BOOL CWizardPropertyPage2::OnWizardFinish() {
  // Runs DoDataExchange; a number that is malformed or outside 0 to 4 keeps the wizard open.
  if (!UpdateData(TRUE)) return FALSE;
  return CPropertyPage::OnWizardFinish();
}

CWizardPropSheet::CWizardPropSheet() : CPropertySheet(VornString(103).c_str()) {
  SetWizardMode();
  AddPage(&m_page1);
  AddPage(&m_page2);
}
