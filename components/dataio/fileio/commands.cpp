// The context-menu commands of File Read and File Write.
#include "components/dataio/fileio/fileio.h"
#include "components/dataio/menucmds.h"
#include "platform/base/modules.h"

// The filter is left alone while the control is paused, and an id not known here counts as
// disabled.
bool CFileIOCtrl::IsCommandEnabled(UINT id) const { return id == dataio::ID_CHOOSE_FILE && !IsPaused(); }

void CFileIOCtrl::OnQueryContextMenu(HMENU menu) {
  dataio::EnableCommand(menu, dataio::ID_CHOOSE_FILE, IsCommandEnabled(dataio::ID_CHOOSE_FILE));
}

BOOL CFileIOCtrl::OnInvokeCommand(UINT id) {
  // IsCommandEnabled is virtual, so a derived control's rule applies here too. Testing it again
  // refuses a command that arrives after the control was paused.
  if (id != dataio::ID_CHOOSE_FILE || !IsCommandEnabled(id)) return FALSE;
  ChooseFile();
  return TRUE;
}

// RunChooser puts the chosen name into the derived control's filter, so the caption can be taken
// from Filter() afterwards. A chooser that answers FALSE leaves the caption and the modified flag
// as they were.
BOOL CFileIOCtrl::ChooseFile() {
  if (!RunChooser(dataio::MainWindow())) return FALSE;
  SetCaptionFromName(Filter().m_fileName);
  SetModifiedFlag();
  return TRUE;
}

// The component has no window of its own to open: the file is chosen instead.
HRESULT CFileIOCtrl::OnOpen(BOOL, HWND, LPCRECT) {
  ChooseFile();
  return S_OK;
}

bool CFileIOWriteCtrl::IsCommandEnabled(UINT id) const {
  switch (id) {
    case dataio::ID_ADD_OUTPUT_PORT:
    case dataio::ID_REMOVE_OUTPUT_PORT: return dataio::PortCommandEnabled(*this, id);
    // The worksheet application answers for its own files.
    case dataio::ID_OVERWRITE_FILE: return !IsPaused() && !InVornContainer();
    default: return CFileIOCtrl::IsCommandEnabled(id);
  }
}

void CFileIOWriteCtrl::OnQueryContextMenu(HMENU menu) {
  CFileIOCtrl::OnQueryContextMenu(menu);
  dataio::QueryPortCommands(*this, menu, ThisModule());
  dataio::EnableCommand(menu, dataio::ID_OVERWRITE_FILE, IsCommandEnabled(dataio::ID_OVERWRITE_FILE));
  // OnInvokeCommand only flips m_overwrite, so the check mark is brought up to date here, when the
  // menu is queried.
  CheckMenuItem(menu, dataio::ID_OVERWRITE_FILE, MF_BYCOMMAND | (m_overwrite ? MF_CHECKED : MF_UNCHECKED));
}

BOOL CFileIOWriteCtrl::OnInvokeCommand(UINT id) {
  // Choose File must not fall through to SetModifiedFlag below: ChooseFile sets the flag itself,
  // and only when a file was chosen.
  if (id == dataio::ID_CHOOSE_FILE) return CFileIOCtrl::OnInvokeCommand(id);
  if (!IsCommandEnabled(id)) return FALSE;
  switch (id) {
    case dataio::ID_ADD_OUTPUT_PORT: SetNumOutputs(1); break;
    case dataio::ID_REMOVE_OUTPUT_PORT: SetNumOutputs(0); break;
    case dataio::ID_OVERWRITE_FILE: m_overwrite = !m_overwrite; break;
  }
  SetModifiedFlag();
  return TRUE;
}
