/*
 * Edits an Inspector's accumulation settings through a copy held in the page. ReadFromControl
 * fills that copy and remembers the control, and must run before the dialog opens, because
 * OnInitDialog uses what it read. DoDataExchange moves the copy to and from the dialog items, and
 * OnOK writes it back to the remembered control.
 */
#include "components/dataio/inspect/accumulatepage.h"

#include "platform/gui/controls.h"
#include "platform/gui/window.h"

CAccumulatePage::CAccumulatePage(std::string help_file)
    : CQVPropertyPage(kTemplate), m_helpFile(std::move(help_file)) {
  m_psp.dwFlags |= PSP_HASHELP;
}

void CAccumulatePage::ReadFromControl(CQVOleControl* control) {
  auto* c = dynamic_cast<CInspectorCtrl*>(control);
  if (!c) return;
  m_inspector = c;
  m_switchEnabled = !c->InVornContainer();
  m_accumulate = c->m_Accumulate ? 1 : 0;
  m_order = c->m_AccumulateRowFirst ? 0 : 1;
  if (m_accumulate) {
    m_rows = c->m_AccumulateRows;
    m_cols = c->m_AccumulateCols;
    m_hadOutput = false;
  } else {
    // Not accumulating: offer the shown size, and keep an output port the
    // user added.
    m_rows = c->m_Height;
    m_cols = c->m_Width;
    m_hadOutput = c->m_outPorts.GetSize() > 0;
  }
}

void CAccumulatePage::ApplyToControl(CQVOleControl* control) {
  auto* c = dynamic_cast<CInspectorCtrl*>(control);
  if (!c) return;
  c->m_Accumulate = m_accumulate ? TRUE : FALSE;
  c->m_AccumulateRowFirst = m_order == 0 ? TRUE : FALSE;
  c->m_AccumulateRows = m_rows;
  c->m_AccumulateCols = m_cols;
  // The port follows the switch unless the user had added one before accumulating: with
  // m_hadOutput false, switching off ends with 0 ports; with it true, the port count is left
  // alone.
  if (!m_hadOutput) {
    c->m_Outputs = m_accumulate ? 1 : 0;
    c->SetNumOutputs(c->m_Outputs);
  }
  c->SetModifiedFlag();
}

void CAccumulatePage::DoDataExchange(CDataExchange* dx) {
  CQVPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, 209, m_accumulate);
  DDX_Text(dx, 205, m_rows);
  // 0 passes here and is taken as 1 when values are collected; 1001 is refused and the sheet stays
  // open.
  DDV_MinMaxInt(dx, m_rows, 0, 1000);
  DDX_Text(dx, 206, m_cols);
  DDV_MinMaxInt(dx, m_cols, 0, 1000);
  DDX_Radio(dx, 207, m_order);
}

void CAccumulatePage::EnableControls() {
  // Asks the check box itself, since m_accumulate is only brought up to date by a data exchange.
  BOOL on = ::IsDlgButtonChecked(m_hWnd, 209) == BST_CHECKED;
  for (int id = 205; id <= 208; ++id) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

BOOL CAccumulatePage::OnInitDialog() {
  BOOL r = CQVPropertyPage::OnInitDialog();
  ::EnableWindow(::GetDlgItem(m_hWnd, 209), m_switchEnabled ? TRUE : FALSE);
  EnableControls();
  return r;
}

BOOL CAccumulatePage::OnCommand(WPARAM w, LPARAM l) {
  BOOL r = CQVPropertyPage::OnCommand(w, l);
  if (LOWORD(w) == 209 && HIWORD(w) == BN_CLICKED) EnableControls();
  return r;
}

BOOL CAccumulatePage::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(l);
  if (nm && nm->code == PSN_HELP) {
    ::WinHelp(m_hWnd, m_helpFile.c_str(), HELP_CONTEXT, 2900);
    return TRUE;
  }
  return CQVPropertyPage::OnNotify(w, l, result);
}

void CAccumulatePage::OnOK() { ApplyToControl(m_inspector); }
