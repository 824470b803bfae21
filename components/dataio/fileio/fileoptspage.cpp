/*
 * Carries File Read's range between the control and the dialog. ReadFromControl splits each end
 * into a number and a "to the end" flag, DoDataExchange moves both through the dialog items, and
 * ApplyToControl joins them again, with -1 standing for the end of the data. ReadFromControl must
 * come first, because it also remembers the control that OnOK applies to.
 */
#include "components/dataio/fileio/fileoptspage.h"

#include "platform/gui/controls.h"
#include "platform/gui/window.h"

CFileOptsPage::CFileOptsPage(std::string help_file) : CQVPropertyPage(kTemplate), m_helpFile(std::move(help_file)) {
  // Enables the sheet's Help button for this page; its PSN_HELP arrives in OnNotify.
  m_psp.dwFlags |= PSP_HASHELP;
}

void CFileOptsPage::ReadFromControl(CQVOleControl* control) {
  auto* c = dynamic_cast<CFileIOReadCtrl*>(control);
  if (!c) return;
  m_reader = c;
  m_startRow = c->m_startRow;
  m_startCol = c->m_startCol;
  // An end below 0 reads to the end of the data; the edit then offers 1.
  m_rowsToEnd = c->m_endRow < 0 ? 1 : 0;
  // The edit gets 1 because the range check in DoDataExchange covers disabled edits too, and would
  // refuse -1.
  m_endRow = m_rowsToEnd ? 1 : c->m_endRow;
  m_colsToEnd = c->m_endCol < 0 ? 1 : 0;
  m_endCol = m_colsToEnd ? 1 : c->m_endCol;
}

void CFileOptsPage::ApplyToControl(CQVOleControl* control) {
  auto* c = dynamic_cast<CFileIOReadCtrl*>(control);
  if (!c) return;
  c->m_startRow = m_startRow;
  c->m_startCol = m_startCol;
  c->m_endRow = m_rowsToEnd ? -1 : m_endRow;
  c->m_endCol = m_colsToEnd ? -1 : m_endCol;
  c->SetModifiedFlag();
}

void CFileOptsPage::DoDataExchange(CDataExchange* dx) {
  CQVPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, 210, m_startRow);
  DDV_MinMaxInt(dx, m_startRow, 1, 10000);
  DDX_Check(dx, 213, m_rowsToEnd);
  DDX_Text(dx, 211, m_endRow);
  DDV_MinMaxInt(dx, m_endRow, 1, 10000);
  DDX_Text(dx, 212, m_startCol);
  DDV_MinMaxInt(dx, m_startCol, 1, 10000);
  DDX_Check(dx, 214, m_colsToEnd);
  DDX_Text(dx, 215, m_endCol);
  DDV_MinMaxInt(dx, m_endCol, 1, 10000);
}

void CFileOptsPage::EnableControls() {
  ::EnableWindow(::GetDlgItem(m_hWnd, 211), ::IsDlgButtonChecked(m_hWnd, 213) != BST_CHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, 215), ::IsDlgButtonChecked(m_hWnd, 214) != BST_CHECKED);
}

BOOL CFileOptsPage::OnInitDialog() {
  BOOL r = CQVPropertyPage::OnInitDialog();
  // Reads the check boxes from the dialog, so it has to follow the base call that fills them.
  EnableControls();
  return r;
}

BOOL CFileOptsPage::OnCommand(WPARAM w, LPARAM l) {
  BOOL r = CQVPropertyPage::OnCommand(w, l);
  if ((LOWORD(w) == 213 || LOWORD(w) == 214) && HIWORD(w) == BN_CLICKED) EnableControls();
  return r;
}

BOOL CFileOptsPage::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(l);
  if (nm && nm->code == PSN_HELP) {
    ::WinHelp(m_hWnd, m_helpFile.c_str(), HELP_CONTEXT, 2600);
    return TRUE;
  }
  return CQVPropertyPage::OnNotify(w, l, result);
}

// Without a reader the cast in ApplyToControl gives null, and nothing is applied.
void CFileOptsPage::OnOK() { ApplyToControl(m_reader); }
