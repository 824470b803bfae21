/*
 * Carries four number-format settings between a grid control and a property page: the grid's
 * values are copied into the page's fields, exchanged with the dialog's controls, and handed back
 * in a single call on OK. Reading comes first, because it also stores the grid that OK writes to.
 */
#include "components/dataio/grid/displaypage.h"

#include "platform/gui/controls.h"
#include "platform/gui/window.h"

CDisplayPage::CDisplayPage(bool inspector, std::string help_file)
    : CQVPropertyPage(kTemplate), m_inspector(inspector), m_helpFile(std::move(help_file)) {
  m_psp.dwFlags |= PSP_HASHELP;
}

void CDisplayPage::ReadFromControl(CQVOleControl* control) {
  // A control of another kind casts to null and leaves the fields and m_grid as they were.
  auto* g = dynamic_cast<CGridCtrl*>(control);
  if (!g) return;
  m_grid = g;
  m_precision = g->m_DisplayPrecision;
  m_threshold = g->m_ExponentThreshold;
  m_tolerance = g->m_ZeroTolerance;
  m_labels = g->m_ShowGridLabels ? 1 : 0;
}

void CDisplayPage::ApplyToControl(CQVOleControl* control) {
  auto* g = dynamic_cast<CGridCtrl*>(control);
  if (!g) return;
  g->ApplyDisplaySettings(m_precision, m_threshold, m_tolerance, m_labels ? TRUE : FALSE);
}

void CDisplayPage::DoDataExchange(CDataExchange* dx) {
  CQVPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, 1007, m_precision);
  // Each check follows its own exchange directly, since a failed check returns the focus to the
  // field exchanged last.
  DDV_MinMaxInt(dx, m_precision, 0, 15);
  DDX_Text(dx, 1010, m_threshold);
  DDV_MinMaxInt(dx, m_threshold, 0, 15);
  DDX_Text(dx, 1012, m_tolerance);
  DDV_MinMaxInt(dx, m_tolerance, 0, 307);
  DDX_Check(dx, 1009, m_labels);
}

BOOL CDisplayPage::OnInitDialog() {
  BOOL r = CQVPropertyPage::OnInitDialog();
  // The spins take the ranges the validation allows.
  ::SendMessage(::GetDlgItem(m_hWnd, 1008), UDM_SETRANGE32, 0, 15);
  ::SendMessage(::GetDlgItem(m_hWnd, 1011), UDM_SETRANGE32, 0, 15);
  ::SendMessage(::GetDlgItem(m_hWnd, 1013), UDM_SETRANGE32, 0, 307);
  return r;
}

BOOL CDisplayPage::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(l);
  if (nm && nm->code == PSN_HELP) {
    ::WinHelp(m_hWnd, m_helpFile.c_str(), HELP_CONTEXT, m_inspector ? 2300 : 2200);
    return TRUE;
  }
  return CQVPropertyPage::OnNotify(w, l, result);
}

// Before a successful read m_grid is null, and the cast in ApplyToControl then makes this a no-op.
void CDisplayPage::OnOK() { ApplyToControl(m_grid); }
